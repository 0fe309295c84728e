// The window library: save-buffer windows over the 80 x 25 text screen, cell
// output straight to video memory or through the BIOS, teletype output, and
// single-line box drawing that joins new lines to the lines already there.
#include "screen/window.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/bios.h"
#include "platform/pc.h"
#include "screen/dialog.h"

uint16_t video_segment = VIDEO_SEG_COLOUR;
int bios_output = 0;
uint16_t fill_attr = FILL_ATTR_REST;
uint16_t saved_cursor_shape = 0;

namespace {

// Every window created and not yet destroyed, so that a machine switched
// off can give back the windows of a program stopped in a dialog.
std::vector<window*> live_windows;

constexpr uint8_t BLANK = ' ';
constexpr uint16_t OUTSIDE_CELL = 0x0720;  // what a read outside the window gives: a blank in 7
constexpr uint8_t MODE_MONO = 7;
constexpr int TAB_WIDTH = 8;

// A single-line box glyph of the PC character set and its strokes from the
// cell's centre, as JOIN_ bits.
struct box_glyph {
    uint8_t code;
    uint8_t strokes;
};

constexpr uint8_t U = JOIN_UP, R = JOIN_RIGHT, D = JOIN_DOWN, L = JOIN_LEFT;

constexpr box_glyph BOX_GLYPHS[] = {
    {0xB3, U | D},          // │
    {0xB4, U | D | L},      // ┤
    {0xBF, L | D},          // ┐
    {0xC0, U | R},          // └
    {0xC1, U | L | R},      // ┴
    {0xC2, L | R | D},      // ┬
    {0xC3, U | D | R},      // ├
    {0xC4, L | R},          // ─
    {0xC5, U | D | L | R},  // ┼
    {0xD9, U | L},          // ┘
    {0xDA, D | R},          // ┌
};

// The glyph drawn for each set of strokes; a single stroke is the straight
// line of its direction.
constexpr uint8_t GLYPH_FOR_STROKES[16] = {
    BLANK,  // no stroke: a line cell always has one of its own
    0xB3,   // U        │
    0xC4,   // R        ─
    0xC0,   // U R      └
    0xB3,   // D        │
    0xB3,   // U D      │
    0xDA,   // R D      ┌
    0xC3,   // U R D    ├
    0xC4,   // L        ─
    0xD9,   // U L      ┘
    0xC4,   // R L      ─
    0xC1,   // U R L    ┴
    0xBF,   // D L      ┐
    0xB4,   // U D L    ┤
    0xC2,   // R D L    ┬
    0xC5,   // U R D L  ┼
};

// A neighbour of a cell: where it lies, the stroke it must have to point back
// at the cell, and the mask bit it sets.
struct neighbour {
    int dcol, drow;
    uint8_t stroke;
    uint8_t join;
};

constexpr neighbour NEIGHBOURS[] = {
    {0, -1, D, JOIN_UP},
    {1, 0, L, JOIN_RIGHT},
    {0, 1, U, JOIN_DOWN},
    {-1, 0, R, JOIN_LEFT},
};

// The strokes of a character; characters other than the single-line glyphs have none.
uint8_t strokes_of(uint8_t ch) {
    for (const box_glyph& g : BOX_GLYPHS)
        if (g.code == ch) return g.strokes;
    return 0;
}

uint16_t make_cell(uint8_t ch, uint8_t attr) { return static_cast<uint16_t>(attr << 8 | ch); }

// True when 0 <= v < limit; wide, so that no coordinate a caller passes can overflow.
bool within(int64_t v, int64_t limit) { return v >= 0 && v < limit; }

// v moved into lo..hi; lo when the range is empty.
int64_t clamp_to(int64_t v, int64_t lo, int64_t hi) {
    if (hi < lo || v < lo) return lo;
    return v > hi ? hi : v;
}

// A cell (col, row), 0-based, of the window as it is now, and of the save buffer it was made with.
bool in_window(const window* w, int64_t col, int64_t row) {
    return within(col, w->cols) && within(row, w->rows) && row * w->cols + col < w->buffer_cells;
}

// A cell of a shown window that lies on the 80 x 25 screen.
bool on_screen(const window* w, int64_t col, int64_t row) {
    return within(w->left + col, VIDEO_COLS) && within(w->top + row, VIDEO_ROWS);
}

// Whether the cell operations may touch (col, row): inside the window and, while shown, on the screen.
bool cell_allowed(const window* w, int64_t col, int64_t row) {
    return in_window(w, col, row) && (!w->shown || on_screen(w, col, row));
}

// The video memory word of a shown window's cell.
uint16_t& screen_word(const window* w, int col, int row) {
    return pc_video_ram(video_segment)[(w->top + row) * VIDEO_COLS + w->left + col];
}

// Writes a character and attribute at a screen position through the BIOS,
// leaving the hardware cursor there.
void bios_write_cell(int col, int row, uint8_t ch, uint8_t attr) {
    bios_set_cursor(col, row);
    Regs r;
    r.set_ah(0x09);
    r.set_al(ch);
    r.set_bh(0);
    r.set_bl(attr);
    r.cx = 1;
    bios_int10(r);
}

// Reads the cell at a screen position through the BIOS, leaving the hardware cursor there.
uint16_t bios_read_cell(int col, int row) {
    bios_set_cursor(col, row);
    Regs r;
    r.set_ah(0x08);
    r.set_bh(0);
    bios_int10(r);
    return r.ax;
}

// Swaps the save buffer with the screen under a shown window, cell by cell,
// row by row. A cell off the screen is left alone: its buffer cell keeps the
// window's own content.
void exchange(window* w) {
    for (int row = 0; row < w->rows; ++row) {
        for (int col = 0; col < w->cols; ++col) {
            if (!cell_allowed(w, col, row)) continue;
            uint16_t& saved = w->save_buffer[row * w->cols + col];
            uint16_t taken = saved;
            saved = window_read_cell(w, col, row);
            window_write_cell(w, col, row, static_cast<uint8_t>(taken), static_cast<uint8_t>(taken >> 8));
        }
    }
}

// Starts the next line, scrolling the window up when the cursor is on its
// last row or below it (a cursor set from outside the window is brought back
// to the last row); a cursor above the window comes back to row 0.
void tty_line_feed(window* w, uint8_t attr) {
    if (w->cur_row >= w->rows - 1) {
        window_scroll(w, SCROLL_UP, attr);
        w->cur_row = static_cast<int16_t>(std::max(w->rows - 1, 0));
    } else {
        w->cur_row = static_cast<int16_t>(std::max(w->cur_row + 1, 0));
    }
    w->cur_col = 0;
}

// Scrolls a hidden window's own content, in its save buffer, by one line.
void scroll_buffer(window* w, int direction, uint8_t attr) {
    int rows = w->rows;
    for (int i = 0; i + 1 < rows; ++i) {
        int row = direction == SCROLL_UP ? i : rows - 1 - i;
        int from = direction == SCROLL_UP ? row + 1 : row - 1;
        for (int col = 0; col < w->cols; ++col) {
            uint16_t cell = window_read_cell(w, col, from);
            window_write_cell(w, col, row, static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8));
        }
    }
    int freed = direction == SCROLL_UP ? rows - 1 : 0;
    for (int col = 0; col < w->cols; ++col) window_write_cell(w, col, freed, BLANK, attr);
}

// Writes one cell of a line: its own strokes joined to the lines around it.
void draw_line_cell(window* w, int col, int row, uint8_t own) {
    uint8_t strokes = own | junction_mask(w, col, row);
    window_write_cell(w, col, row, GLYPH_FOR_STROKES[strokes], static_cast<uint8_t>(fill_attr));
}

// The cells first to last (0-based, first <= last) of a line on row or column
// at, clipped to the window: a cell outside is neither drawn nor visited, and
// the cells inside keep the strokes they have in the whole line.
void draw_run(window* w, bool horizontal, int64_t at, int64_t first, int64_t last) {
    int64_t along = horizontal ? w->cols : w->rows;
    if (!within(at, horizontal ? w->rows : w->cols)) return;
    uint8_t own_first = horizontal ? R : D, own_inner = horizontal ? L | R : U | D, own_last = horizontal ? L : U;
    auto draw = [&](int64_t i, uint8_t own) {
        int a = static_cast<int>(at), b = static_cast<int>(i);
        if (horizontal) draw_line_cell(w, b, a, own);
        else draw_line_cell(w, a, b, own);
    };
    for (int64_t i = std::max<int64_t>(first, 0); i < last && i < along; ++i)
        draw(i, i == first ? own_first : own_inner);
    if (within(last, along)) draw(last, own_last);
}

}  // namespace

uint8_t attr_inverse(uint8_t attr) { return static_cast<uint8_t>((attr & 0x07) << 4 | (attr >> 4 & 0x07)); }

// The text screen's segment by video mode, or the shadow buffer that DESQview
// keeps for the program when it answers the probe.
void video_detect() {
    video_segment = bios_video_mode() == MODE_MONO ? VIDEO_SEG_MONO : VIDEO_SEG_COLOUR;
    Regs probe;
    probe.ax = 0x2B01;
    probe.cx = 0x4445;  // "DE"
    probe.dx = 0x5351;  // "SQ"
    dos_int21(probe);
    if (probe.al() == 0xFF) return;
    Regs shadow;
    shadow.set_ah(0xFE);
    shadow.es = video_segment;
    shadow.di = 0;
    bios_int10(shadow);
    if (shadow.di == 0) video_segment = shadow.es;
}

// Allocates a hidden window of rows x cols cleared in fill_attr.
void window_create(int rows, int cols, window*& out) {
    video_detect();
    window* w = new (std::nothrow) window;
    if (!w) fatal_error("Out of Memory");
    w->save_buffer = new (std::nothrow) uint16_t[static_cast<size_t>(rows) * static_cast<size_t>(cols)];
    if (!w->save_buffer) fatal_error("Out of Memory");
    w->rows = static_cast<int16_t>(rows);
    w->cols = static_cast<int16_t>(cols);
    w->buffer_cells = rows * cols;
    window_clear(w);
    live_windows.push_back(w);
    out = w;
}

window* window_filled(int rows, int cols, uint8_t fill) {
    fill_attr_scope in_fill(fill);
    window* w;
    window_create(rows, cols, w);
    return w;
}

window* window_box(int rows, int cols, uint8_t fill, uint8_t border) {
    window* box = window_filled(rows, cols, fill);
    fill_attr_scope in_border(border);
    window_draw_box(box, 1, 1, rows, cols);
    return box;
}

// Shows a hidden window with its top-left cell at screen (row, col), 1-based.
void window_open(window* w, int row, int col) {
    if (w->shown) return;
    w->shown = 1;
    w->left = static_cast<int16_t>(col - 1);
    w->top = static_cast<int16_t>(row - 1);
    exchange(w);
}

// Hides a shown window: the screen gets back what lay under it.
void window_close(window* w) {
    if (!w->shown) return;
    exchange(w);
    w->shown = 0;
}

void window_destroy(window* w) {
    window_close(w);
    live_windows.erase(std::remove(live_windows.begin(), live_windows.end(), w), live_windows.end());
    delete[] w->save_buffer;
    delete w;
}

void window_release_all() {
    for (window* w : live_windows) {
        delete[] w->save_buffer;
        delete w;
    }
    live_windows.clear();
}

// Blanks every cell in fill_attr; the cursor stays.
void window_clear(window* w) {
    for (int row = 0; row < w->rows; ++row)
        for (int col = 0; col < w->cols; ++col) window_write_cell(w, col, row, BLANK, static_cast<uint8_t>(fill_attr));
}

// Writes text from (row, col), 1-based, moving the window cursor along; no
// wrapping. Characters that fall outside the window are not written, and the
// cursor ends inside the window (row 0 to rows - 1, column 0 to cols).
void window_print(window* w, const std::string& text, int row, int col, uint8_t attr) {
    int64_t r = int64_t{row} - 1, c = int64_t{col} - 1;
    for (size_t i = 0; i < text.size(); ++i) {
        int64_t at = c + static_cast<int64_t>(i);
        if (at >= w->cols) break;
        if (within(at, w->cols) && within(r, w->rows))
            window_write_cell(w, static_cast<int>(at), static_cast<int>(r), static_cast<uint8_t>(text[i]), attr);
    }
    w->cur_row = static_cast<int16_t>(clamp_to(r, 0, w->rows - 1));
    w->cur_col = static_cast<int16_t>(clamp_to(c + static_cast<int64_t>(text.size()), 0, w->cols));
}

int centred_col(int width, const std::string& text) { return (width - static_cast<int>(text.size())) / 2 + 1; }

int centred_on(int centre, const std::string& text) { return centre - static_cast<int>(text.size()) / 2; }

void window_print_centred(window* w, const std::string& text, int row, uint8_t attr) {
    window_print(w, text, row, centred_on(w->cols / 2 + 1, text), attr);
}

// Moves the window cursor to (row, col), 1-based, and the hardware cursor
// with it while shown; positions outside the window (beyond the right or
// bottom edge, or before row or column 1) are ignored.
void window_goto(window* w, int row, int col) {
    if (col < 1 || row < 1 || col > w->cols || row > w->rows) return;
    w->cur_row = static_cast<int16_t>(row - 1);
    w->cur_col = static_cast<int16_t>(col - 1);
    if (w->shown) bios_set_cursor(w->left + w->cur_col, w->top + w->cur_row);
}

// Teletype output of one byte: backspace, tab, line feed and form feed act,
// every other byte is shown; the wrap comes before a byte that no longer fits.
void window_tty_char(window* w, uint8_t ch, uint8_t attr, bool move_cursor) {
    switch (ch) {
    case 8:  // backspace
        if (w->cur_col >= 1) {
            --w->cur_col;
            window_write_cell(w, w->cur_col, w->cur_row, BLANK, attr);
        }
        break;
    case 9:  // tab: blanks up to the next multiple of 8 or the right edge
        if (w->cur_col < w->cols) {
            do {
                window_write_cell(w, w->cur_col, w->cur_row, BLANK, attr);
                ++w->cur_col;
            } while (w->cur_col % TAB_WIDTH != 0 && w->cur_col < w->cols);
        }
        break;
    case 10:  // line feed, which also returns the carriage
        tty_line_feed(w, attr);
        break;
    case 12: {  // form feed
        fill_attr_scope fill(attr);
        window_clear(w);
        w->cur_row = 0;
        w->cur_col = 0;
        break;
    }
    default:
        if (w->cur_col >= w->cols) tty_line_feed(w, attr);
        window_write_cell(w, w->cur_col, w->cur_row, ch, attr);
        ++w->cur_col;
        break;
    }
    if (move_cursor) bios_set_cursor(w->left + w->cur_col, w->top + w->cur_row);
}

namespace {

// Whether a byte is one that teletype output acts on rather than shows.
bool tty_control(uint8_t ch) { return ch <= 12 && (ch == 8 || ch == 9 || ch == 10 || ch == 12); }

// Writes shown bytes from the cursor along its row, at most to the right
// edge, and moves the cursor past them: a run whose ends are both allowed
// goes straight into the cells, another cell by cell.
void tty_row_run(window* w, std::string_view run, uint8_t attr) {
    int col = w->cur_col, row = w->cur_row, n = static_cast<int>(run.size());
    if (bios_output || !cell_allowed(w, col, row) || !cell_allowed(w, col + n - 1, row)) {
        for (int i = 0; i < n; ++i)
            window_write_cell(w, col + i, row, static_cast<uint8_t>(run[static_cast<size_t>(i)]), attr);
    } else {
        uint16_t* cells = w->shown ? &screen_word(w, col, row) : &w->save_buffer[row * w->cols + col];
        for (int i = 0; i < n; ++i) cells[i] = make_cell(static_cast<uint8_t>(run[static_cast<size_t>(i)]), attr);
    }
    w->cur_col = static_cast<int16_t>(col + n);
}

}  // namespace

void window_tty_text(window* w, std::string_view text, uint8_t attr, bool move_cursor) {
    while (!text.empty()) {
        if (tty_control(static_cast<uint8_t>(text[0]))) {
            window_tty_char(w, static_cast<uint8_t>(text[0]), attr, false);
            text.remove_prefix(1);
            continue;
        }
        if (w->cur_col >= w->cols) tty_line_feed(w, attr);
        size_t n = std::min<size_t>(text.size(), static_cast<size_t>(std::max(w->cols - w->cur_col, 1)));
        size_t end = 1;
        while (end < n && !tty_control(static_cast<uint8_t>(text[end]))) ++end;
        n = end;
        tty_row_run(w, text.substr(0, n), attr);
        text.remove_prefix(n);
    }
    if (move_cursor) bios_set_cursor(w->left + w->cur_col, w->top + w->cur_row);
}

// Scrolls a shown window by one line through the BIOS; the freed line is
// blank in attr. The rectangle is the part of the window on the 80 x 25
// screen; a window wholly off it scrolls nothing. A hidden window scrolls its
// own content in its save buffer, never the screen where it last stood.
void window_scroll(window* w, int direction, uint8_t attr) {
    if (!w->shown) {
        scroll_buffer(w, direction, attr);
        return;
    }
    int top = std::max<int>(w->top, 0), left = std::max<int>(w->left, 0);
    int bottom = std::min(w->top + w->rows - 1, VIDEO_ROWS - 1),
        right = std::min(w->left + w->cols - 1, VIDEO_COLS - 1);
    if (top > bottom || left > right) return;
    Regs r;
    r.set_ah(direction == SCROLL_UP ? 0x06 : 0x07);
    r.set_al(1);
    r.set_bh(attr);
    r.set_ch(static_cast<uint8_t>(top));
    r.set_cl(static_cast<uint8_t>(left));
    r.set_dh(static_cast<uint8_t>(bottom));
    r.set_dl(static_cast<uint8_t>(right));
    bios_int10(r);
}

// Re-colours count cells of a row from (row, col), 1-based; the characters
// stay. Only the part of the span inside the window is touched.
void window_set_attrs(window* w, int row, int col, int count, uint8_t attr) {
    int64_t r = int64_t{row} - 1;
    if (!within(r, w->rows)) return;
    int64_t first = std::max<int64_t>(int64_t{col} - 1, 0);
    int64_t end = std::min<int64_t>(int64_t{col} - 1 + count, w->cols);
    for (int64_t c = first; c < end; ++c) {
        int cc = static_cast<int>(c), rr = static_cast<int>(r);
        window_write_cell(w, cc, rr, static_cast<uint8_t>(window_read_cell(w, cc, rr)), attr);
    }
}

// Draws a horizontal or vertical single line in fill_attr between two points,
// 1-based and in either order, joined to the lines already in the window.
// Each cell's junctions are taken as the window holds it at that moment, so
// the cell just drawn before it already counts. A single-cell line gets the
// last-cell strokes. Cells outside the window are left out; the part inside
// is drawn as it would be in the whole line.
void window_draw_line(window* w, int row1, int col1, int row2, int col2) {
    if (row1 == row2)
        draw_run(w, true, int64_t{row1} - 1, int64_t{std::min(col1, col2)} - 1, int64_t{std::max(col1, col2)} - 1);
    else if (col1 == col2)
        draw_run(w, false, int64_t{col1} - 1, int64_t{std::min(row1, row2)} - 1, int64_t{std::max(row1, row2)} - 1);
}

// Top, right, bottom and left edges in this order, so that the corners come out as corner glyphs.
void window_draw_box(window* w, int top, int left, int bottom, int right) {
    window_draw_line(w, top, left, top, right);
    window_draw_line(w, top, right, bottom, right);
    window_draw_line(w, bottom, left, bottom, right);
    window_draw_line(w, top, left, bottom, left);
}

void window_draw_rule(window* w, int row, uint8_t attr) {
    fill_attr_scope fill(attr);
    window_draw_line(w, row, 1, row, w->cols);
}

// Writes a cell at (col, row), 0-based: to the screen while shown, to the
// save buffer while hidden. A position outside the window, or off the screen
// while shown, is refused: nothing is written.
void window_write_cell(window* w, int col, int row, uint8_t ch, uint8_t attr) {
    if (!cell_allowed(w, col, row)) return;
    if (!w->shown) w->save_buffer[row * w->cols + col] = make_cell(ch, attr);
    else if (bios_output) bios_write_cell(w->left + col, w->top + row, ch, attr);
    else screen_word(w, col, row) = make_cell(ch, attr);
}

// Reads the cell at (col, row), 0-based, by the same rule as
// window_write_cell; a refused position reads as a blank in attribute 7.
uint16_t window_read_cell(const window* w, int col, int row) {
    if (!cell_allowed(w, col, row)) return OUTSIDE_CELL;
    if (!w->shown) return w->save_buffer[row * w->cols + col];
    if (bios_output) return bios_read_cell(w->left + col, w->top + row);
    return screen_word(w, col, row);
}

uint8_t junction_mask(const window* w, int col, int row) {
    uint8_t mask = 0;
    for (const neighbour& n : NEIGHBOURS) {
        int c = col + n.dcol, r = row + n.drow;
        if (c < 0 || c >= w->cols || r < 0 || r >= w->rows) continue;
        if (strokes_of(static_cast<uint8_t>(window_read_cell(w, c, r))) & n.stroke) mask |= n.join;
    }
    return mask;
}

// ---- BIOS cursor and video mode --------------------------------------------

// Keeps the cursor shape the program started with.
void cursor_save() {
    Regs r;
    r.set_ah(0x03);
    r.set_bh(0);
    bios_int10(r);
    saved_cursor_shape = r.cx;
}

void cursor_set_shape(uint16_t shape) {
    Regs r;
    r.set_ah(0x01);
    r.cx = shape;
    bios_int10(r);
}

// Start and end line 15, below the character cell: no cursor shows.
void cursor_hide() { cursor_set_shape(0x0F0F); }

void cursor_restore() { cursor_set_shape(saved_cursor_shape); }

uint8_t bios_video_mode() {
    Regs r;
    r.set_ah(0x0F);
    bios_int10(r);
    return r.al();
}

void window_reset() {
    window_release_all();
    video_segment = VIDEO_SEG_COLOUR;
    bios_output = 0;
    fill_attr = FILL_ATTR_REST;
    saved_cursor_shape = 0;
}
