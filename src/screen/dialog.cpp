// Dialog building blocks: the fatal error box and the field splitter.
#include "screen/dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/bios.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

const std::string SYSTEM_ERROR = "System Error";

// The fatal error box, which stays on the screen as the program ends.
window* fatal_box = nullptr;

// The splitter's copy of the text being split, at most 255 characters as the
// 256-byte buffer holds them, and where the next field starts.
constexpr size_t SPLIT_COPY_MAX = 255;
std::string split_copy;
size_t split_pos = 0;
bool split_left = false;

}  // namespace

void fatal_error(const std::string& message) {
    int title_len = static_cast<int>(SYSTEM_ERROR.size()), len = static_cast<int>(message.size());
    int w = std::max(title_len, len) + 2;
    fatal_box = window_box(3, w, colour_set.menu_text, colour_set.menu_border);
    window_print(fatal_box, SYSTEM_ERROR, 1, (w - title_len) / 2 + 1, colour_set.menu_header);
    window_print(fatal_box, message, 2, (w - len) / 2 + 1, colour_set.menu_text);
    window_open(fatal_box, 10, 40 - w / 2);
    bios_set_cursor(1, 23);
    // The screen goes when the program ends; the console keeps the message readable.
    pc_console_write(message + "\n");
    pc_exit(1);
}

std::optional<std::string> next_field(const char* text, char delimiter) {
    if (text) {
        split_copy.assign(text, strnlen(text, SPLIT_COPY_MAX));
        split_pos = 0;
        split_left = true;
    } else if (!split_left) {
        return std::nullopt;
    }
    size_t at = split_copy.find(delimiter, split_pos);
    std::string field;
    if (at != std::string::npos) {
        field = split_copy.substr(split_pos, at - split_pos);
        split_pos = at + 1;
    } else {
        field = split_copy.substr(split_pos);
        split_left = false;
    }
    if (!field.empty() && field.back() == '\n') field.pop_back();
    return field;
}

void dialog_reset() {
    fatal_box = nullptr;
    split_copy.clear();
    split_pos = 0;
    split_left = false;
}
