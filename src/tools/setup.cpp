// The setup menu: its four dialogs and the rewrite of the main settings file.
#include "tools/setup.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/settings.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "screen/colour.h"
#include "screen/colour_edit.h"
#include "screen/input.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "terminal/screens.h"

namespace {

// The longest help text typed here: the help screen's column holds more from the file.
constexpr int FKEY_HELP_TYPED = 14;
constexpr int TEMPORARY_NAMES = 10000;

struct setup_state {
    int last_option = 0;  // the entry chosen last, where the menu starts the next time
};

setup_state setup;

void cursor_to_input() { window_goto(input_window, input_window->cur_row + 1, input_window->cur_col + 1); }

// A box in the menu colours with a line across its row 3, not yet shown.
window* box_with_separator(int rows, int cols) {
    window* box = menu_box(rows, cols);
    window_draw_rule(box, 3, colour_set.menu_border);
    return box;
}

// "GMT Settings": the offset edited where it is shown; Esc keeps it.
void gmt_settings() {
    window* box = menu_box(3, 29);
    window_print(box, "Enter Adjustment Hours > ", 2, 2, colour_set.menu_text);
    std::string value = format("%d", cfg.gmt_offset);
    window_print(box, value, 2, 27, colour_set.menu_text);
    window_open(box, 8, 25);
    input_digits(box, value, {2, 27, 2});
    window_destroy(box);
    if (!value.empty()) cfg.gmt_offset = static_cast<int16_t>(std::atoi(value.c_str()));
    cursor_to_input();
}

void blank_key_rows(window* box) {
    for (int row : {4, 5}) window_print(box, format("%-78s", ""), row, 2, colour_set.menu_text);
}

// The text and help of one key's Shift or Ctrl pair, edited in the box; Esc
// in a field empties that value.
void edit_key_pair(window* box, const char* side, int n, std::string& text, std::string& help) {
    blank_key_rows(box);
    window_print(box, format("%s F%2d Text >", side, n), 4, 2, colour_set.menu_text);
    window_print(box, format("%s F%2d Help >", side, n), 5, 2, colour_set.menu_text);
    window_print(box, text, 4, 15, colour_set.menu_text);
    window_print(box, help, 5, 15, colour_set.menu_text);
    input_field(box, text, {4, 15, static_cast<int>(FKEY_TEXT_MAX)});
    input_field(box, help, {5, 15, FKEY_HELP_TYPED});
    blank_key_rows(box);
    cursor_to_input();
}

// "Function Keys": Shift-Fn and Ctrl-Fn choose the pair to edit, Esc leaves.
void function_keys() {
    window* box = box_with_separator(6, 80);
    window_print(box, " Press Function Key To Redefine ", 2, 25, colour_set.menu_header);
    window_print(box, " ESC To Exit ", 6, 34, colour_set.menu_footer);
    window_open(box, 8, 1);
    for (int k; (k = menu_wait_key()) != KEY_ESC;) {
        if (k <= KEY_SHIFT_F1 && k >= KEY_SHIFT_F10) {
            fkey_entry& key = cfg.fkey_def[KEY_SHIFT_F1 - k];
            edit_key_pair(box, "S", KEY_SHIFT_F1 - k + 1, key.shift_text, key.shift_help);
        } else if (k <= KEY_CTRL_F1 && k >= KEY_CTRL_F10) {
            fkey_entry& key = cfg.fkey_def[KEY_CTRL_F1 - k];
            edit_key_pair(box, "C", KEY_CTRL_F1 - k + 1, key.ctrl_text, key.ctrl_help);
        }
    }
    window_destroy(box);
}

// "Connect Log": Yes or No, the light bar on the setting; Esc keeps it.
void connect_log() {
    window* box = box_with_separator(5, 26);
    window_print(box, " Generate Connect Log ", 2, 3, colour_set.menu_header);
    window_open(box, 8, 27);
    menu_add(8, 4, "Yes", "");
    menu_add(19, 4, "No", "");
    int choice = menu_run(box, cfg.connect_log_on ? 0 : 1);
    window_destroy(box);
    if (choice >= 0) cfg.connect_log_on = choice == 0;
}

// The dialogs in the order of the menu's entries.
constexpr void (*SETUP_DIALOGS[])() = {gmt_settings, function_keys, video_colours, connect_log};

bool file_exists(const std::string& path) {
    DosFile* f = dos_fopen(path, "r");
    if (!f) return false;
    dos_fclose(f);
    return true;
}

// A name in the home directory that no file has, or empty when all are taken.
std::string temporary_name() {
    for (int n = 0; n < TEMPORARY_NAMES; ++n) {
        std::string path = program.home_dir + format("vorn%04d.$$$", n);
        if (!file_exists(path)) return path;
    }
    return "";
}

// The settings, one value a line, as the start-up reads them; false when a
// write failed.
bool write_settings(DosFile* f) {
    bool written = dos_fprintf(f, "%d\n", link_io.link_port) >= 0;
    written = dos_fprintf(f, "%d\n", cfg.gmt_offset) >= 0 && written;
    written = dos_fprintf(f, "%s\n", cfg.cfg_line3.c_str()) >= 0 && written;
    written = dos_fprintf(f, "%s\n", cfg.cfg_line4.c_str()) >= 0 && written;
    for (const fkey_entry& key : cfg.fkey_def)
        written = dos_fprintf(f, "\"%s\",\"%s\",\"%s\",\"%s\"\n", key.shift_text.c_str(), key.shift_help.c_str(),
                              key.ctrl_text.c_str(), key.ctrl_help.c_str()) >= 0 &&
                  written;
    written = dos_fputs(cfg.connect_log_on ? "Y\n" : "N\n", f) != DOS_EOF && written;
    return written && !dos_ferror(f);
}

// Writes the settings into a new file that takes the old one's place in one
// step, so that a failed write or a stop on the way leaves the old file
// whole. Without the old file nothing is written.
void rewrite_settings() {
    std::string path = program.home_dir + program.cfg_name;
    DosFile* old = dos_fopen(path, "rt");
    if (!old) return;
    std::string temp_path = temporary_name();
    DosFile* temp = temp_path.empty() ? nullptr : dos_fopen(temp_path, "wt");
    if (!temp) {
        dos_fclose(old);
        return;
    }
    bool written = write_settings(temp);
    written = dos_fclose(temp) == 0 && written;
    dos_fclose(old);
    if (!written || dos_replace(temp_path, path) != 0) dos_unlink(temp_path);
}

}  // namespace

void setup_menu() {
    for (;;) {
        int choice = ask_choice(setup.last_option, "Select Option",
                                {"GMT Settings", "Function Keys", "Video Colours", "Connect Log"});
        if (choice < 0) break;
        setup.last_option = choice;
        SETUP_DIALOGS[choice]();
    }
    rewrite_settings();
}

void setup_reset() { setup = {}; }
