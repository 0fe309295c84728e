// The ANSI escape interpreter: ESC "[" parameters and a final letter, on top
// of the window library's teletype output.
#include "screen/ansi.h"

#include <algorithm>

#include "platform/bios.h"
#include "screen/colour.h"

ansi_interpreter ansi_terminal;
ansi_interpreter ansi_input{.cursor_follows = true};

namespace {

constexpr uint8_t ESC = 27;
constexpr uint8_t BLANK = ' ';

// An "m" code: the attribute becomes (attr AND mask) OR value.
struct rendition {
    uint8_t code;
    uint8_t mask;
    uint8_t value;
};

constexpr rendition RENDITIONS[] = {
    {0, 0x00, 0x00},  // the instance's default colour, which stands in for the value
    {1, 0xFF, 0x08},  // bright foreground
    {4, 0xF8, 0x01},  // blue foreground, underline on a monochrome screen
    {5, 0xFF, 0x80},  // blink
    {7, 0xF8, 0x70},  // reverse
    {8, 0x88, 0x00},  // hidden: colours cleared, intensity and blink kept
    {30, 0xF8, 0x00}, {31, 0xF8, 0x04}, {32, 0xF8, 0x02}, {33, 0xF8, 0x06}, {34, 0xF8, 0x01}, {35, 0xF8, 0x05},
    {36, 0xF8, 0x03}, {37, 0xF8, 0x07}, {40, 0x8F, 0x00}, {41, 0x8F, 0x40}, {42, 0x8F, 0x20}, {43, 0x8F, 0x60},
    {44, 0x8F, 0x10}, {45, 0x8F, 0x50}, {46, 0x8F, 0x30}, {47, 0x8F, 0x70},
};

// Stores a byte in the parameter slot being collected. A sequence with more
// than 208 parameter or quoted bytes, or an empty quoted string at the start
// (which leaves the slot at -1), reaches outside the array: the byte is
// dropped there and never written past it.
void param_store(ansi_interpreter& in, uint8_t value) {
    if (in.count >= 0 && in.count < ANSI_PARAM_BYTES) in.params[in.count] = value;
}

// The parameter byte of a slot; slots outside the array read as 0.
uint8_t param(const ansi_interpreter& in, int slot) {
    return slot >= 0 && slot < ANSI_PARAM_BYTES ? in.params[slot] : 0;
}

// v moved into lo..hi; lo when the range is empty (a window without rows or columns).
int keep_between(int v, int lo, int hi) { return hi < lo || v < lo ? lo : std::min(v, hi); }

// Sets the window cursor, kept inside the window: row 0 to rows - 1 and
// column 0 to last_col (cols - 1 for a move, cols for a restored cursor, which
// may have been saved just after a write in the last column). Every cursor
// command goes through here, so that a cursor from another window (the saved
// one after Alt-Z changed the terminal window) or from a parameter beyond the
// edge never leaves the window.
void set_cursor(window* w, int row, int col, int last_col) {
    w->cur_row = static_cast<int16_t>(keep_between(row, 0, w->rows - 1));
    w->cur_col = static_cast<int16_t>(keep_between(col, 0, last_col));
}

void move_cursor(window* w, int row, int col) { set_cursor(w, row, col, w->cols - 1); }

// Puts the hardware cursor on the window cursor.
void follow_cursor(const window* w) { bios_set_cursor(w->left + w->cur_col, w->top + w->cur_row); }

// Blanks a row in attr from a column to the window's right edge; only cells
// inside the window are written.
void blank_to_row_end(window* w, int row, int col, uint8_t attr) {
    if (row < 0 || row >= w->rows) return;
    for (int c = std::max(col, 0); c < w->cols; ++c) window_write_cell(w, c, row, BLANK, attr);
}

// The relative moves stop at the window's edges; a cursor that was outside
// the window comes back inside whichever way it moves. "A" and "B" leave the
// column as it is (it may be cols just after a write in the last column).
void cursor_up(ansi_interpreter&, window* w, int n) { set_cursor(w, w->cur_row - n, w->cur_col, w->cols); }

void cursor_down(ansi_interpreter&, window* w, int n) { set_cursor(w, w->cur_row + n, w->cur_col, w->cols); }

void cursor_right(ansi_interpreter&, window* w, int n) { move_cursor(w, w->cur_row, w->cur_col + n); }

void cursor_left(ansi_interpreter&, window* w, int n) { move_cursor(w, w->cur_row, w->cur_col - n); }

// "H" and "f": row params[0] (0 counts as 1) and column params[1], both kept inside the window.
void cursor_position(ansi_interpreter& in, window* w, int) {
    int row = std::max<int>(in.params[0], 1) - 1;
    int col = in.count >= 1 ? param(in, 1) - 1 : 0;
    move_cursor(w, row, col);
}

// "J": 2 clears the window and homes the cursor, no parameter clears from the
// cursor to the end of the window; other values do nothing.
void erase_display(ansi_interpreter& in, window* w, int) {
    if (in.params[0] == 2) {
        fill_attr_scope fill(static_cast<uint8_t>(in.attr));
        window_clear(w);
        move_cursor(w, 0, 0);
    } else if (in.params[0] == 0) {
        blank_to_row_end(w, w->cur_row, w->cur_col, static_cast<uint8_t>(in.attr));
        for (int row = w->cur_row + 1; row < w->rows; ++row) blank_to_row_end(w, row, 0, static_cast<uint8_t>(in.attr));
    }
}

// "K": blanks from the cursor to the end of its row, whatever the parameter.
void erase_line(ansi_interpreter& in, window* w, int) {
    blank_to_row_end(w, w->cur_row, w->cur_col, static_cast<uint8_t>(in.attr));
}

// "m": every parameter collected, in order, through the rendition table;
// codes not in it leave the attribute as it is.
void select_rendition(ansi_interpreter& in, window*, int) {
    for (int slot = 0; slot <= in.count && slot < ANSI_PARAM_BYTES; ++slot) {
        for (const rendition& r : RENDITIONS) {
            if (r.code != in.params[slot]) continue;
            uint8_t value = r.code == 0 ? in.default_attr : r.value;
            in.attr = static_cast<uint16_t>((in.attr & r.mask) | value);
            break;
        }
    }
}

void save_cursor(ansi_interpreter& in, window* w, int) {
    in.saved_col = w->cur_col;
    in.saved_row = w->cur_row;
}

// "u": the saved cursor, kept inside the window it is restored into, which
// need not be the one it was saved in (Alt-Z changes the terminal window).
void restore_cursor(ansi_interpreter& in, window* w, int) { set_cursor(w, in.saved_row, in.saved_col, w->cols); }

// A final letter, its action (n is params[0], or 1 when that is 0) and
// whether the input window's hardware cursor follows afterwards.
struct command {
    uint8_t letter;
    void (*run)(ansi_interpreter&, window*, int n);
    bool moves_cursor;
};

constexpr command COMMANDS[] = {
    {'A', cursor_up, true},    {'B', cursor_down, true},     {'C', cursor_right, true},
    {'D', cursor_left, true},  {'H', cursor_position, true}, {'J', erase_display, true},
    {'K', erase_line, false},  {'f', cursor_position, true}, {'m', select_rendition, false},
    {'s', save_cursor, false}, {'u', restore_cursor, true},
};

// Ends a sequence: runs the command of its final character; others are dropped.
void run_command(ansi_interpreter& in, window* w, uint8_t letter) {
    int n = in.params[0] == 0 ? 1 : in.params[0];
    for (const command& c : COMMANDS) {
        if (c.letter != letter) continue;
        c.run(in, w, n);
        if (c.moves_cursor && in.cursor_follows) follow_cursor(w);
        return;
    }
}

// Outside a sequence: ESC starts one, anything else is shown.
void feed_normal(ansi_interpreter& in, window* w, uint8_t ch) {
    if (ch == ESC) in.state = ANSI_ESCAPE;
    else window_tty_char(w, ch, static_cast<uint8_t>(in.attr), in.cursor_follows);
}

// After ESC: "[" opens the parameters; any other character drops the ESC and is shown.
void feed_escape(ansi_interpreter& in, window* w, uint8_t ch) {
    if (ch != '[') {
        in.state = ANSI_NORMAL;
        feed_normal(in, w, ch);
        return;
    }
    in.state = ANSI_PARAMS;
    in.count = 0;
    in.quote = 0;
    in.params[0] = 0;
}

// Inside the parameters: digits, ";", "=", "?" and quotes; any other character ends the sequence.
void feed_params(ansi_interpreter& in, window* w, uint8_t ch) {
    if (ch == ';') {
        ++in.count;
        param_store(in, 0);
    } else if (ch >= '0' && ch <= '9') {
        param_store(in, static_cast<uint8_t>(param(in, in.count) * 10 + (ch - '0')));
    } else if (ch == '=' || ch == '?') {
        // ignored
    } else if (ch == '"' || ch == '\'') {
        in.state = ANSI_QUOTED;
        in.quote = ch;
    } else {
        in.state = ANSI_NORMAL;
        run_command(in, w, ch);
    }
}

// Inside a quoted string: the characters are collected, the closing quote returns to the parameters.
void feed_quoted(ansi_interpreter& in, uint8_t ch) {
    if (ch == in.quote) {
        in.state = ANSI_PARAMS;
        --in.count;
        return;
    }
    param_store(in, ch);
    ++in.count;
    param_store(in, 0);
}

// One character through an interpreter, by its state.
void ansi_feed(ansi_interpreter& in, window* w, uint8_t ch) {
    switch (in.state) {
    case ANSI_NORMAL: feed_normal(in, w, ch); break;
    case ANSI_ESCAPE: feed_escape(in, w, ch); break;
    case ANSI_PARAMS: feed_params(in, w, ch); break;
    case ANSI_QUOTED: feed_quoted(in, ch); break;
    }
}

// Appends the bytes of text above 31, a stretch of them at a time.
void append_printable(std::string& to, std::string_view text) {
    auto control = [](char c) { return static_cast<uint8_t>(c) <= 31; };
    while (!text.empty()) {
        size_t n = static_cast<size_t>(std::find_if(text.begin(), text.end(), control) - text.begin());
        to.append(text.substr(0, n));
        text.remove_prefix(std::min(n + 1, text.size()));
    }
}

void reset_instance(ansi_interpreter& in, uint8_t colour) {
    in.state = ANSI_NORMAL;
    in.count = 0;
    in.quote = 0;
    in.attr = colour;
    in.default_attr = colour;
}

}  // namespace

void ansi_reset() {
    reset_instance(ansi_terminal, colour_set.tnc_text);
    reset_instance(ansi_input, colour_set.user_text);
}

void ansi_write_char(window* w, uint8_t ch) { ansi_feed(ansi_terminal, w, ch); }

void ansi_write_text(window* w, std::string_view text, std::string* printable) {
    ansi_interpreter& in = ansi_terminal;
    while (!text.empty()) {
        if (in.state != ANSI_NORMAL) {
            ansi_feed(in, w, static_cast<uint8_t>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        size_t run = std::min(text.find(static_cast<char>(ESC)), text.size());
        window_tty_text(w, text.substr(0, run), static_cast<uint8_t>(in.attr), in.cursor_follows);
        if (printable) append_printable(*printable, text.substr(0, run));
        if (run < text.size()) in.state = ANSI_ESCAPE;
        text.remove_prefix(std::min(run + 1, text.size()));
    }
}

void ansi_echo_char(window* w, uint8_t ch) { ansi_feed(ansi_input, w, ch); }

bool ansi_in_sequence(const ansi_interpreter& instance) { return instance.state != ANSI_NORMAL; }

void ansi_interpreters_reset() {
    ansi_terminal = ansi_interpreter{};
    ansi_input = ansi_interpreter{.cursor_follows = true};
}
