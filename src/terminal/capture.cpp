#include "terminal/capture.h"

#include "platform/dos.h"
#include "screen/colour.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "terminal/screens.h"

capture_state capture;

namespace {

constexpr int END_OF_FILE_MARK = 0x1A;  // ends capture files and dumps
constexpr int MARK_COL = 47;            // the capture or upload mark of the status line
constexpr int COUNT_COL = 52;           // the byte count field, written from column 53

// The capture or upload mark: ">OFF>", "<ON< ", or "<ON<" blinking while paused.
void show_mark(bool on, bool paused = false) {
    uint8_t on_attr = attr_inverse(colour_set.flag_text);
    if (!on) window_print(status_line, ">OFF>", 1, MARK_COL, colour_set.flag_text);
    else if (paused) window_print(status_line, "<ON<", 1, MARK_COL, static_cast<uint8_t>(on_attr | 0x80));
    else window_print(status_line, "<ON< ", 1, MARK_COL, on_attr);
}

// The mark off and the byte count blanked.
void show_off() {
    show_mark(false);
    window_print(status_line, "        ", 1, COUNT_COL, colour_set.main_text);
}

// The seven cells of the word "Capture" on the key help line.
void colour_capture_word(uint8_t attr) { window_set_attrs(main_frame, 25, 7, 7, attr); }

// Runs the pending menu items in a shown box, starting on start, then removes
// the box. Returns the chosen item or -1.
int run_box(window* box, int start) {
    int choice = menu_run(box, start);
    window_destroy(box);
    return choice;
}

bool file_exists(const std::string& name) {
    DosFile* f = dos_fopen(name, "r");
    if (!f) return false;
    dos_fclose(f);
    return true;
}

// "File Exists - Overwrite ?": true only for "Yes".
bool overwrite_confirmed() {
    window* box = menu_box(5, 30, "", 0);
    window_draw_rule(box, 3, colour_set.menu_border);
    const std::string question = "File Exists - Overwrite ?";
    window_print(box, question, 2, 16 - static_cast<int>(question.size()) / 2, colour_set.menu_text);
    window_open(box, 10, 25);
    menu_add(10, 4, "Yes", "");
    menu_add(20, 4, "No", "");
    return run_box(box, 0) == 0;
}

// The capture ends: marks off, the file closed with its end mark.
void capture_stop() {
    show_off();
    colour_capture_word(colour_set.help_bar);
    dos_fputc(END_OF_FILE_MARK, capture.capture_file);
    dos_fclose(capture.capture_file);
    capture.capture_file = nullptr;
}

// "Are You Sure ?": anything but "No", Esc included, goes on with the dump.
bool dump_confirmed() {
    window* box = menu_box(4, 25, " Screen Dump ", 7);
    window_print(box, "Are You Sure ?  Yes  No", 2, 2, colour_set.menu_text);
    window_open(box, 10, 28);
    menu_add(18, 2, "Yes", "Dump Screen");
    menu_add(23, 2, "No", "Ignore Screen Dump");
    return run_box(box, 0) != 1;
}

// Where the dump goes: the printer stream (also for Esc), a file created in
// text mode, or nullptr when the file is not named or cannot be created.
DosFile* dump_output() {
    window* box = menu_box(3, 29, " Output ", 11);
    window_print(box, "Send Dump To : Printer Disc", 2, 2, colour_set.menu_text);
    window_open(box, 10, 25);
    menu_add(17, 2, "Printer", "");
    menu_add(25, 2, "Disc", "");
    if (run_box(box, 0) != 1) return dos_stdprn();
    std::string name = file_name_dialog("", 0);
    return name.empty() ? nullptr : dos_fopen(name, "wt");
}

// The last column of a window row holding a character other than a blank;
// column 0 even when it is blank.
int last_used_col(const window* w, int row, int cols) {
    int col = cols - 1;
    while (col > 0 && static_cast<uint8_t>(window_read_cell(w, col, row)) == ' ') --col;
    return col;
}

}  // namespace

void capture_toggle() {
    if (capture.capture_active) {
        capture_end();
        return;
    }
    capture.capture_paused = 0;
    std::string name = file_name_dialog(" Download File ", 33);
    if (!name.empty() && (!file_exists(name) || overwrite_confirmed())) capture_open(name);
}

int capture_open(const std::string& name) {
    capture.capture_paused = 0;
    capture.capture_file = dos_fopen(name, "wt");
    capture.capture_active = capture.capture_file ? 1 : 0;
    if (!capture.capture_file) return 1;
    show_mark(true);
    colour_capture_word(colour_set.help_footer);
    return 0;
}

void capture_end() {
    capture.capture_paused = 0;
    if (!capture.capture_active) return;
    capture_stop();
    capture.capture_active = 0;
}

void capture_pause() {
    if (!capture.capture_active) return;
    capture.capture_paused = !capture.capture_paused;
    show_mark(true, capture.capture_paused);
}

void upload_toggle() {
    capture.upload_active = !capture.upload_active;
    if (!capture.upload_active) {
        upload_stop();
        return;
    }
    // The keyboard, not a file, types the name.
    capture.upload_active = 0;
    std::string name = file_name_dialog(" Upload File ", 34);
    capture.upload_active = 1;
    capture.upload_file = name.empty() ? nullptr : dos_fopen(name, "rt");
    if (!capture.upload_file) {
        capture.upload_active = 0;
        return;
    }
    show_mark(true);
    capture.upload_length = static_cast<int32_t>(dos_filelength(capture.upload_file));
}

void upload_stop() {
    if (capture.upload_file) dos_fclose(capture.upload_file);
    capture.upload_file = nullptr;
    capture.upload_active = 0;
    show_off();
}

std::string file_name_dialog(const std::string& title, int title_col) {
    window* box = menu_box(3, 80, title, title_col);
    window_print(box, "Enter Filename > ", 2, 2, colour_set.menu_text);
    window_open(box, 10, 1);
    std::string name;
    input_token(box, name, {2, 19, 60}, input_browse::FILE_NAME);
    window_destroy(box);
    cursor_to_input_window();
    return name;
}

void screen_dump(window* w, int rows, int cols) {
    if (!dump_confirmed()) return;
    DosFile* out = dump_output();
    if (!out) return;
    bool printer = out == dos_stdprn();
    for (int row = 0; row < rows; ++row) {
        int last = last_used_col(w, row, cols);
        for (int col = 0; col <= last; ++col) dos_fputc(static_cast<uint8_t>(window_read_cell(w, col, row)), out);
        dos_fputc('\n', out);
        if (printer) dos_fputc('\r', out);
    }
    if (printer) return;
    dos_fputc(END_OF_FILE_MARK, out);
    dos_fclose(out);
}

void capture_reset() { capture = {}; }
