// Dialog building blocks: the fatal error box and the field splitter.
#include "screen/dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/bios.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/menu.h"
#include "screen/window.h"

namespace {

const std::string SYSTEM_ERROR = "System Error";

// The splitter's copy holds at most 255 characters, as the 256-byte buffer holds them.
constexpr size_t SPLIT_COPY_MAX = 255;

struct dialog_state {
    window* fatal_box = nullptr;  // the fatal error box, which stays on the screen as the program ends
    std::string split_copy;       // the splitter's copy of the text being split
    size_t split_pos = 0;         // where its next field starts
    bool split_left = false;      // whether a field is left
};

dialog_state dialog;

}  // namespace

void fatal_error(const std::string& message) {
    int w = static_cast<int>(std::max(SYSTEM_ERROR.size(), message.size())) + 2;
    dialog.fatal_box = menu_box(3, w);
    window_print(dialog.fatal_box, SYSTEM_ERROR, 1, centred_col(w, SYSTEM_ERROR), colour_set.menu_header);
    window_print(dialog.fatal_box, message, 2, centred_col(w, message), colour_set.menu_text);
    window_open(dialog.fatal_box, 10, 40 - w / 2);
    bios_set_cursor(1, 23);
    // The screen goes when the program ends; the console keeps the message readable.
    pc_console_write(message + "\n");
    pc_exit(1);
}

std::optional<std::string> next_field(const char* text, char delimiter) {
    dialog_state& d = dialog;
    if (text) {
        d.split_copy.assign(text, strnlen(text, SPLIT_COPY_MAX));
        d.split_pos = 0;
        d.split_left = true;
    } else if (!d.split_left) {
        return std::nullopt;
    }
    size_t at = d.split_copy.find(delimiter, d.split_pos);
    std::string field;
    if (at != std::string::npos) {
        field = d.split_copy.substr(d.split_pos, at - d.split_pos);
        d.split_pos = at + 1;
    } else {
        field = d.split_copy.substr(d.split_pos);
        d.split_left = false;
    }
    if (!field.empty() && field.back() == '\n') field.pop_back();
    return field;
}

void dialog_reset() { dialog = {}; }
