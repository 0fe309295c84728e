// The single-line input fields: one editing loop, three sets of accepted
// characters.
#include "screen/input.h"

#include "screen/colour.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"

namespace {

// With no file picker installed a pattern picks nothing.
void no_browser(std::string& pattern) { pattern.clear(); }

struct input_state {
    InputBrowser browser = no_browser;
};

input_state input;

bool token_char(int k) { return k >= 33 && k <= 126; }
bool field_char(int k) { return k >= 32 && k <= 126; }
bool digit_char(int k) { return k >= '0' && k <= '9'; }

// Edits buffer from its current end until Enter (1) or Esc (0, buffer emptied);
// accepted characters are echoed in the menu text colour, every other key is ignored.
int input_edit(window* w, std::string& buffer, input_place at, bool (*accepted)(int)) {
    for (;;) {
        int count = static_cast<int>(buffer.size());
        window_goto(w, at.row, at.col + count);
        int k = menu_wait_key();
        if (k == KEY_ENTER) return 1;
        if (k == KEY_ESC) {
            buffer.clear();
            return 0;
        }
        if (k == KEY_BACKSPACE && count > 0) {
            window_print(w, " ", at.row, at.col + count - 1, colour_set.menu_text);
            buffer.pop_back();
        } else if (accepted(k) && count < at.max) {
            buffer += static_cast<char>(k);
            window_print(w, buffer.substr(static_cast<size_t>(count)), at.row, at.col + count, colour_set.menu_text);
        }
    }
}

// A file-name field left empty asks for every file; a name with a wildcard
// is a pattern, from which the operator picks a file in the file picker (or
// none, with Esc). No field hands back a wildcard as a name.
void input_pick_file(std::string& buffer) {
    if (buffer.empty()) buffer = "*.*";
    if (buffer.find_first_of("*?") != std::string::npos) input.browser(buffer);
}

}  // namespace

void input_token(window* w, std::string& buffer, input_place at, input_browse browse) {
    buffer.clear();
    if (input_edit(w, buffer, at, token_char) && browse == input_browse::FILE_NAME) input_pick_file(buffer);
}

void input_field(window* w, std::string& buffer, input_place at, input_browse browse) {
    if (input_edit(w, buffer, at, field_char) && browse == input_browse::FILE_NAME) input_pick_file(buffer);
}

void input_digits(window* w, std::string& buffer, input_place at) { input_edit(w, buffer, at, digit_char); }

void input_browser_set(InputBrowser browser) { input.browser = browser ? browser : no_browser; }
