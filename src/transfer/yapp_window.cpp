// The YAPP status window, and the terminal's F4 and F5: the prompt for a
// file name and the transfer of that file under the window.
#include "transfer/yapp_window.h"

#include "base/format.h"
#include "platform/dos.h"
#include "screen/colour.h"
#include "screen/input.h"
#include "screen/window.h"
#include "transfer/yapp.h"

namespace {

// The window's state: the status window while a transfer runs.
struct yapp_window_state {
    window* status_window = nullptr;
};
yapp_window_state yapp_window;

void show_field(int row, int col, int blank, const std::string& text) {
    window_print(yapp_window.status_window, std::string(static_cast<size_t>(blank), ' '), row, col,
                 colour_set.yapp_messages);
    window_print(yapp_window.status_window, text, row, col, colour_set.yapp_messages);
}

// The prompt of F4 and F5: the path the operator names, empty when none
// (Esc, or a wildcard still standing after the directory pick).
std::string ask_path(const char* title, int title_col, window* input) {
    window* w = window_box(3, 80, colour_set.menu_text, colour_set.menu_border);
    window_print(w, title, 1, title_col, colour_set.menu_header);
    window_print(w, "Enter Filename > ", 2, 2, colour_set.menu_text);
    window_open(w, 10, 1);
    std::string path;
    input_token(w, path, {2, 19, 60}, input_browse::FILE_NAME);
    window_destroy(w);
    window_goto(input, input->cur_row + 1, input->cur_col + 1);
    if (path.find_first_of("*?") != std::string::npos) path.clear();
    return path;
}

// Fills the context for a transfer of an open file and runs it.
void run_terminal_transfer(uint16_t state, DosFile* file, const std::string& path) {
    yapp_set_state(state);
    yapp.result = YAPP_NOT_COMPLETED;
    yapp.file = file;
    yapp.path = path;
    yapp.name = yapp_file_name(path).substr(0, YAPP_NAME_MAX);
    yapp_transfer(false);
    if (yapp.file) dos_fclose(yapp.file);
    yapp.file = nullptr;
}

}  // namespace

void yapp_window_open() {
    window* w = window_box(12, 43, colour_set.yapp_text, colour_set.yapp_border);
    window_print(w, "     YAPP File Transfer Protocol      ", 2, 3, colour_set.yapp_header);
    window_print(w, "Header:", 4, 4, colour_set.yapp_text);
    window_print(w, "Bytes:", 5, 5, colour_set.yapp_text);
    window_print(w, "STATE:", 6, 5, colour_set.yapp_text);
    window_print(w, "         Press <ESC> to Abort         ", 10, 3, colour_set.yapp_text);
    window_open(w, 4, 36);
    yapp_window.status_window = w;
}

void yapp_window_close() {
    window_destroy(yapp_window.status_window);
    yapp_window.status_window = nullptr;
}

void yapp_show_message(const char* message) { show_field(8, 3, 38, format("%-38s", message)); }

void yapp_show_state_name(const char* name) { show_field(6, 12, 31, format("%-10s", name)); }

void yapp_show_bytes(int32_t bytes) {
    window_print(yapp_window.status_window, format("%ld", static_cast<long>(bytes)), 5, 12, colour_set.yapp_messages);
}

void yapp_show_header(const std::string& header_text) {
    std::string name(header_text.c_str());
    size_t nul = header_text.find('\0');
    std::string size = nul == std::string::npos ? std::string() : std::string(header_text.c_str() + nul + 1);
    window_print(yapp_window.status_window, format("%-15s %s", yapp_file_name(name).c_str(), size.c_str()), 4, 12,
                 colour_set.yapp_messages);
}

void yapp_download(window* input) {
    std::string path = ask_path(" Download Yapp File ", 30, input);
    if (path.empty()) return;
    DosFile* file = dos_fopen(path, "wb");
    if (!file) return;
    run_terminal_transfer(YAPP_RCV_WAIT, file, path);
    // A time-out keeps what came, unless some of it never reached the disc.
    if (yapp.result == YAPP_NOT_COMPLETED || yapp.write_failed) dos_unlink(path);
}

void yapp_upload(window* input) {
    std::string path = ask_path(" Upload Yapp File ", 31, input);
    if (path.empty()) return;
    DosFile* file = dos_fopen(path, "rb");
    if (!file) return;
    run_terminal_transfer(YAPP_SEND_INIT, file, path);
}

void yapp_window_reset() { yapp_window = {}; }
