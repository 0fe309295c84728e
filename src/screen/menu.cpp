// Light-bar menus and the choice dialog.
#include "screen/menu.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/keys.h"
#include "screen/window.h"

menu_state menu;

namespace {

// The pending item at index i.
const menu_item& item(int i) { return menu.menu_items[static_cast<size_t>(i)]; }

// What a key does in a menu; any key not in the table searches by first letter.
enum class menu_action { CHOOSE, CANCEL, NEXT, PREVIOUS, FIRST, LAST, HELP };

struct menu_key {
    int code;
    menu_action action;
};

constexpr menu_key MENU_KEYS[] = {
    {KEY_ENTER, menu_action::CHOOSE},  {KEY_SPACE, menu_action::CHOOSE}, {KEY_ESC, menu_action::CANCEL},
    {KEY_DOWN, menu_action::NEXT},     {KEY_RIGHT, menu_action::NEXT},   {KEY_UP, menu_action::PREVIOUS},
    {KEY_LEFT, menu_action::PREVIOUS}, {KEY_HOME, menu_action::FIRST},   {KEY_END, menu_action::LAST},
    {KEY_F1, menu_action::HELP},
};

// A line of the menu help box: text, row, column.
struct help_line {
    std::string text;
    int row, col;
};

// Longest title and option of the choice dialog, and its narrowest width.
constexpr size_t ASK_TEXT_MAX = 29;
constexpr size_t ASK_MIN_WIDTH = 11;

// The entry of a key in the key table, or nullptr.
const menu_key* menu_key_find(int k) {
    for (const menu_key& entry : MENU_KEYS)
        if (entry.code == k) return &entry;
    return nullptr;
}

// Where an item's help text starts on the help line: centred on the window.
int help_col(const window* w, const menu_item& item) { return centred_on(w->cols / 2 + 1, item.help); }

// The light bar on an item, with its help text on the last row inside the frame.
void highlight(window* w, const menu_item& item) {
    window_print(w, item.help, w->rows - 1, help_col(w, item), colour_set.menu_text);
    window_print(w, item.text, item.row, item.col, attr_inverse(colour_set.menu_text));
}

// Takes the light bar off an item and blanks its help text.
void unhighlight(window* w, const menu_item& item) {
    window_print(w, std::string(item.help.size(), ' '), w->rows - 1, help_col(w, item), colour_set.menu_text);
    window_print(w, item.text, item.row, item.col, colour_set.menu_text);
}

// The first non-blank character of an item's text, upper-cased; 0 when it has none.
int first_letter(const menu_item& item) {
    for (char c : item.text)
        if (c != ' ') return toupper(static_cast<unsigned char>(c));
    return 0;
}

// The item that a key names by its first letter: searched from the item after
// current round to the first, the current one last. -1 when none matches.
int letter_search(int k, int current) {
    if (k < 1 || k > 255) return -1;
    int wanted = toupper(k);
    int count = static_cast<int>(menu.menu_items.size());
    for (int step = 1; step <= count; ++step) {
        int i = (current + step) % count;
        if (first_letter(item(i)) == wanted) return i;
    }
    return -1;
}

// The item a movement key leads to; before the first comes the last and after the last the first.
int menu_move(menu_action action, int current) {
    int count = static_cast<int>(menu.menu_items.size());
    switch (action) {
    case menu_action::NEXT: return (current + 1) % count;
    case menu_action::PREVIOUS: return (current + count - 1) % count;
    case menu_action::FIRST: return 0;
    case menu_action::LAST: return count - 1;
    default: return current;
    }
}

// The F1 box that tells how a menu works; any key closes it.
void menu_help_box() {
    const help_line lines[] = {
        {format("Use %c and %c to position the Light Bar", 27, 26), 2, 7},
        {"The bottom line will show a description", 3, 6},
        {"of the function the item will perform", 4, 7},
        {"Press <ENTER> to select the item.", 5, 9},
        {"Press <ESC> to exit the menu", 6, 11},
    };
    window* box = window_box(7, 49, colour_set.help_text, colour_set.help_border);
    window_print(box, "Menu Help", 1, 3, colour_set.help_header);
    for (const help_line& line : lines) window_print(box, line.text, line.row, line.col, colour_set.help_text);
    window_open(box, 10, 15);
    menu_wait_key();
    window_destroy(box);
}

}  // namespace

window* menu_box(int rows, int cols, const std::string& title, int title_col) {
    window* box = window_box(rows, cols, colour_set.menu_text, colour_set.menu_border);
    if (!title.empty()) window_print(box, title, 1, title_col, colour_set.menu_header);
    return box;
}

int menu_wait_key() {
    for (;;) {
        int k = read_key();
        if (k != 0) return k;
        pc_idle();
    }
}

void menu_add(int col, int row, const std::string& text, const std::string& help) {
    menu.menu_items.push_back({static_cast<int16_t>(col), static_cast<int16_t>(row), text.substr(0, MENU_TEXT_MAX),
                               help.substr(0, MENU_TEXT_MAX)});
}

int menu_run(window* w, int start) {
    if (menu.menu_items.empty()) return -1;
    cursor_hide();
    for (const menu_item& item : menu.menu_items) window_print(w, item.text, item.row, item.col, colour_set.menu_text);
    int current = start;
    highlight(w, item(current));
    int result = -1;
    for (bool done = false; !done;) {
        int k = menu_wait_key();
        const menu_key* entry = menu_key_find(k);
        if (!entry) {
            // A first letter chooses at once; the bar leaves the old item first.
            int found = letter_search(k, current);
            if (found >= 0) {
                unhighlight(w, item(current));
                current = result = found;
                done = true;
            }
            continue;
        }
        switch (entry->action) {
        case menu_action::CHOOSE:
            result = current;
            done = true;
            break;
        case menu_action::CANCEL: done = true; break;
        case menu_action::HELP: menu_help_box(); break;
        default:
            unhighlight(w, item(current));
            current = menu_move(entry->action, current);
            highlight(w, item(current));
            break;
        }
    }
    unhighlight(w, item(current));
    menu.menu_items.clear();
    cursor_restore();
    return result;
}

int ask_choice(int start, const std::string& title, const std::vector<std::string>& options) {
    std::string head = title.substr(0, ASK_TEXT_MAX);
    std::vector<std::string> texts;
    size_t width = std::max(ASK_MIN_WIDTH, head.size());
    for (const std::string& option : options) {
        texts.push_back(option.substr(0, ASK_TEXT_MAX));
        width = std::max(width, texts.back().size());
    }
    int w = static_cast<int>(width), rows = static_cast<int>(texts.size()) + 4, cols = w + 4;
    window* box = menu_box(rows, cols);
    window_draw_rule(box, 3, colour_set.menu_border);
    window_print_centred(box, head, 2, colour_set.menu_header);
    window_print(box, "ESC To Exit", rows, cols / 2 - 4, colour_set.menu_footer);
    // Each option stands centred in a field of blanks as wide as the inside of the box.
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string field(width + 2, ' ');
        field.replace((width + 2) / 2 - texts[i].size() / 2, texts[i].size(), texts[i]);
        menu_add(2, 4 + static_cast<int>(i), field, "");
    }
    window_open(box, 6, 41 - cols / 2);
    int result = menu_run(box, start);
    window_destroy(box);
    return result;
}

void menu_reset() { menu = {}; }
