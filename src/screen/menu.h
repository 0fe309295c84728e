// Light-bar menus and the choice dialog: items placed anywhere in a shown
// window, one pending menu at a time, run until the operator chooses or
// leaves with Esc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct window;

// Longest item and help texts, in characters.
constexpr size_t MENU_TEXT_MAX = 79;

// One item of the menu being built.
struct menu_item {
    int16_t col;       // 1-based window column of the item text
    int16_t row;       // 1-based window row of the item text
    std::string text;  // as shown, at most MENU_TEXT_MAX characters
    std::string help;  // shown while the item is current; may be empty
};

// The menu being built.
struct menu_state {
    std::vector<menu_item> menu_items;  // the pending menu, in order of adding; menu_run consumes it
};

extern menu_state menu;

// Appends an item to the pending menu; texts longer than MENU_TEXT_MAX are cut.
void menu_add(int col, int row, const std::string& text, const std::string& help);
// Runs the light bar over the pending items in the shown window w, starting on
// item start (0-based). Returns the chosen item's number, or -1 for Esc or
// when no item was added. Empties the pending menu.
int menu_run(window* w, int start);
// A hidden box of rows x cols in the menu colours, framed, with title on its
// top border from column title_col unless title is empty.
window* menu_box(int rows, int cols, const std::string& title = "", int title_col = 0);
// A boxed list of the options under a title; returns the chosen option's
// number (0-based) or -1. start is the option first under the light bar.
int ask_choice(int start, const std::string& title, const std::vector<std::string>& options);
// The next key code, waiting for one: every dialog's key wait.
int menu_wait_key();

// Forgets the pending menu.
void menu_reset();
