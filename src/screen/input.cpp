// The single-line input fields: one editing loop, three sets of accepted
// characters.
#include "screen/input.h"

#include "screen/colour.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "tools/browser.h"
#include "screen/keys.h"

namespace {


bool token_char(int k) { return k >= 33 && k <= 126; }
bool field_char(int k) { return k >= 32 && k <= 126; }
bool digit_char(int k) { return k >= '0' && k <= '9'; }

// Edits buffer from its current end until Enter (1) or Esc (0, buffer emptied);
// accepted characters are echoed in the menu text colour, every other key is ignored.
int input_edit(window* w, std::string& buffer, int row, int col, int max, bool (*accepted)(int)) {
    for (;;) {
        int count = static_cast<int>(buffer.size());
        window_goto(w, row, col + count);
        int k = menu_wait_key();
        if (k == KEY_ENTER) return 1;
        if (k == KEY_ESC) {
            buffer.clear();
            return 0;
        }
        if (k == KEY_BACKSPACE && count > 0) {
            window_print(w, " ", row, col + count - 1, colour_set.menu_text);
            buffer.pop_back();
        } else if (accepted(k) && count < max) {
            buffer += static_cast<char>(k);
            window_print(w, buffer.substr(count), row, col + count, colour_set.menu_text);
        }
    }
}

// A file-name field left empty asks for every file; a name with a wildcard
// is a pattern, from which the operator picks a file in the directory
// browser (or none, with Esc). No field hands back a wildcard as a name.
void input_browse(std::string& buffer) {
    if (buffer.empty()) buffer = "*.*";
    if (buffer.find_first_of("*?") != std::string::npos) dir_browser(buffer, 1);
}

}  // namespace

void input_token(window* w, std::string& buffer, int row, int col, int max, int browse) {
    buffer.clear();
    if (input_edit(w, buffer, row, col, max, token_char) && browse == 1) input_browse(buffer);
}

void input_field(window* w, std::string& buffer, int row, int col, int max, int browse) {
    if (input_edit(w, buffer, row, col, max, field_char) && browse == 1) input_browse(buffer);
}

void input_digits(window* w, std::string& buffer, int row, int col, int max) {
    input_edit(w, buffer, row, col, max, digit_char);
}
