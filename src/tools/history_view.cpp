// The history view: paging, the backward search, the marked block and its
// dump, and the page copied into a saved screen.
#include "tools/history_view.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/format.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "screen/colour.h"
#include "screen/help.h"
#include "screen/input.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "terminal/capture.h"
#include "terminal/notepad.h"
#include "terminal/screens.h"

namespace {

constexpr int VIEW_ROWS = 24;
constexpr int VIEW_COLS = 80;
constexpr int LAST_TOP = HISTORY_LINES - VIEW_ROWS;  // the page of the newest lines
constexpr int PAGE_STEP = 20;                        // lines moved by PgUp and PgDn
constexpr int SEARCH_MAX = 24;
constexpr int END_OF_FILE_MARK = 26;

// The view while it is open: its page, its status line, the first shown
// line and the last search text.
struct history_state {
    window* page = nullptr;
    window* status = nullptr;
    int top = LAST_TOP;
    std::string search;
};

bool block_marked() { return screens.mark_start != -1 && screens.mark_end != -1; }

// A history line in its colour: inverse inside the marked block.
uint8_t line_attr(int line) {
    bool marked = block_marked() && line >= screens.mark_start && line <= screens.mark_end;
    return marked ? attr_inverse(colour_set.swap_text) : colour_set.swap_text;
}

// Draws history line top + row - 1 on row row (1 to 24) of the page.
void draw_line(const history_state& h, int row) {
    int line = h.top + row - 1;
    window_print(h.page, format("%-80s", history_line(line).c_str()), row, 1, line_attr(line));
}

void draw_page(const history_state& h) {
    for (int row = 1; row <= VIEW_ROWS; ++row) draw_line(h, row);
}

// The first shown line and the marked block on the status line.
void show_status(const history_state& h) {
    window_print(h.status, format("%03d:%03d", h.top + 1, HISTORY_LINES), 1, 73, colour_set.help_bar);
    std::string marks =
        block_marked() ? format("M = %03d:%03d", screens.mark_start + 1, screens.mark_end + 1) : std::string(11, ' ');
    window_print(h.status, marks, 1, 60, colour_set.help_bar);
}

// One line back: the page moves down and only the line that comes in is drawn.
void line_up(history_state& h) {
    if (h.top == 0) return;
    --h.top;
    window_scroll(h.page, SCROLL_DOWN, colour_set.swap_text);
    draw_line(h, 1);
}

void line_down(history_state& h) {
    if (h.top == LAST_TOP) return;
    ++h.top;
    window_scroll(h.page, SCROLL_UP, colour_set.swap_text);
    draw_line(h, VIEW_ROWS);
}

void page_up(history_state& h) {
    for (int i = 0; i < PAGE_STEP; ++i) line_up(h);
}

void page_down(history_state& h) {
    for (int i = 0; i < PAGE_STEP; ++i) line_down(h);
}

void go_oldest(history_state& h) {
    while (h.top > 0) line_up(h);
}

void go_newest(history_state& h) {
    while (h.top < LAST_TOP) line_down(h);
}

// The newest line older than the page that holds the text (any case), or -1.
int search_back(int top, const std::string& text) {
    std::string wanted = text_upper(text);
    for (int line = top - 1; line >= 0; --line)
        if (text_upper(history_line(line)).find(wanted) != std::string::npos) return line;
    return -1;
}

// F: asks for a text and makes the nearest older line holding it the first
// of the page; the lines on the page and after it are never searched.
void find_text(history_state& h) {
    cursor_restore();
    window* box = menu_box(3, 40);
    window_print(box, "Enter Text > ", 2, 2, colour_set.menu_text);
    window_print(box, h.search, 2, 15, colour_set.menu_text);
    window_open(box, 10, 20);
    input_field(box, h.search, {2, 15, SEARCH_MAX});
    cursor_hide();
    window_destroy(box);
    if (h.search.empty()) return;
    window_print(h.status, "Searching ...", 1, 67, colour_set.help_bar);
    int found = search_back(h.top, h.search);
    if (found >= 0) {
        h.top = found;
        fill_attr_scope fill(colour_set.swap_text);
        window_clear(h.page);
        draw_page(h);
    }
    window_print(h.status, std::string(13, ' '), 1, 67, colour_set.help_bar);
}

// A light bar over the page, from the mark when it is on the page: Enter
// gives the line under it, Esc gives -1 and takes the bar off.
int history_pick_line(const history_state& h, int mark) {
    int row = mark != -1 && mark >= h.top && mark < h.top + VIEW_ROWS ? mark - h.top : 0;
    auto bar = [&](bool on) {
        window_set_attrs(h.page, row + 1, 1, VIEW_COLS,
                         on ? attr_inverse(colour_set.swap_text) : line_attr(h.top + row));
    };
    bar(true);
    for (;;) {
        int k = menu_wait_key();
        if (k == KEY_ENTER) return h.top + row;
        if (k == KEY_ESC) {
            bar(false);
            return -1;
        }
        int moved = k == KEY_UP ? row - 1 : k == KEY_DOWN ? row + 1 : row;
        if (moved == row || moved < 0 || moved >= VIEW_ROWS) continue;
        bar(false);
        row = moved;
        bar(true);
    }
}

// After one mark was picked both are set, the start the smaller; a mark left
// with Esc takes the other's value.
void order_marks() {
    if (screens.mark_start == -1) screens.mark_start = screens.mark_end;
    else if (screens.mark_end == -1) screens.mark_end = screens.mark_start;
    else if (screens.mark_start > screens.mark_end) std::swap(screens.mark_start, screens.mark_end);
}

void pick_start(history_state& h) {
    screens.mark_start = static_cast<int16_t>(history_pick_line(h, screens.mark_start));
    order_marks();
    draw_page(h);
}

void pick_end(history_state& h) {
    screens.mark_end = static_cast<int16_t>(history_pick_line(h, screens.mark_end));
    order_marks();
    draw_page(h);
}

void clear_marks(history_state& h) {
    screens.mark_start = screens.mark_end = -1;
    draw_page(h);
}

// A box of rows x cols in the menu colours with its title and text, shown at
// row 10, and two light-bar items on its text row. The chosen item or -1.
int ask_two(int rows, int cols, int col, const std::string& title, int title_col, const std::string& text,
            const menu_item& first, const menu_item& second) {
    window* box = menu_box(rows, cols, title, title_col);
    window_print(box, text, 2, 2, colour_set.menu_text);
    window_open(box, 10, col);
    for (const menu_item& item : {first, second}) menu_add(item.col, item.row, item.text, item.help);
    int choice = menu_run(box, 0);
    window_destroy(box);
    return choice;
}

// Writes the marked lines to the printer or a file, after "Are You Sure ?"
// (which only "No" ends); Esc at the output chooses the printer.
void block_dump() {
    if (!block_marked()) return;
    if (ask_two(4, 25, 28, " Block Dump ", 7, "Are You Sure ?  Yes  No", {18, 2, "Yes", "Dump Block"},
                {23, 2, "No", "Ignore Block Dump"}) == 1)
        return;
    int output =
        ask_two(3, 29, 25, " Output ", 11, "Send Dump To : Printer Disc", {17, 2, "Printer", ""}, {25, 2, "Disc", ""});
    DosFile* out = dos_stdprn();
    if (output == 1) {
        std::string name = file_name_dialog("", 0);
        out = name.empty() ? nullptr : dos_fopen(name, "wt");
        if (!out) return;
    }
    for (int line = screens.mark_start; line <= screens.mark_end; ++line)
        dos_fprintf(out, "%s\n", history_line(line).c_str());
    if (out == dos_stdprn()) return;
    dos_fputc(END_OF_FILE_MARK, out);
    dos_fclose(out);
}

void dump_block(history_state&) {
    block_dump();
    cursor_hide();
}

void dump_page(history_state& h) {
    screen_dump(h.page, VIEW_ROWS, VIEW_COLS);
    cursor_hide();
}

void show_help(history_state&) {
    help_screen();
    cursor_hide();
}

void open_notepad(history_state&) {
    cursor_restore();
    notepad();
    cursor_hide();
}

// Alt-F5 to Alt-F8: the page with its colours into the first 24 rows of
// saved screen 1 to 4, and the bell.
void save_page(const history_state& h, int n) {
    window* saved = saved_screens[n - 1];
    for (int row = 0; row < VIEW_ROWS; ++row)
        for (int col = 0; col < VIEW_COLS; ++col) {
            uint16_t cell = window_read_cell(h.page, col, row);
            window_write_cell(saved, col, row, static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8));
        }
    pc_console_write("\a");
}

struct history_key {
    int code;
    void (*action)(history_state&);
};

// The keys of the view; any other key leaves it.
constexpr history_key HISTORY_KEYS[] = {
    {'F', find_text},          {'f', find_text},          {KEY_UP, line_up},         {KEY_DOWN, line_down},
    {KEY_PGUP, page_up},       {KEY_PGDN, page_down},     {KEY_HOME, go_oldest},     {KEY_END, go_newest},
    {KEY_F10, dump_page},      {KEY_ALT_F1, show_help},   {KEY_ALT_F2, pick_start},  {KEY_ALT_F3, pick_end},
    {KEY_ALT_F4, clear_marks}, {KEY_ALT_F10, dump_block}, {KEY_ALT_N, open_notepad},
};

// Acts on a key; false when the key leaves the view.
bool history_key_press(history_state& h, int k) {
    if (k <= KEY_ALT_F5 && k >= KEY_ALT_F8) {
        save_page(h, KEY_ALT_F5 - k + 1);
        return true;
    }
    for (const history_key& entry : HISTORY_KEYS)
        if (entry.code == k) {
            entry.action(h);
            return true;
        }
    return false;
}

}  // namespace

void history_view() {
    cursor_hide();
    history_state h;
    h.page = window_filled(VIEW_ROWS, VIEW_COLS, colour_set.swap_text);
    h.status = window_filled(1, VIEW_COLS, colour_set.help_bar);
    window_print(h.status, " F - Find Text ", 1, 1, colour_set.help_bar);
    window_open(h.page, 1, 1);
    window_open(h.status, 25, 1);
    draw_page(h);
    for (bool open = true; open;) {
        show_status(h);
        open = history_key_press(h, menu_wait_key());
    }
    window_destroy(h.status);
    window_destroy(h.page);
    window_goto(input_window, input_window->cur_row + 1, input_window->cur_col + 1);
    cursor_restore();
}
