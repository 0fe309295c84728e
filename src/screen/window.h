// The window library: rectangular text windows with their own save buffers,
// the cell and line-drawing operations on them, and the BIOS cursor and video
// mode calls the rest of the program uses.
//
// Text and drawing operations take row first and count from 1; the two cell
// operations take column first and count from 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One window. While hidden, save_buffer holds the window's own content; while
// shown, it holds what lay on the screen under the window.
struct window {
    int16_t shown = 0;                // 1 while on the screen
    uint16_t* save_buffer = nullptr;  // rows x cols cells, row by row: char low byte, attribute high byte
    int16_t left = 0;                 // 0-based screen column of the first column; set when shown
    int16_t top = 0;                  // 0-based screen row of the first row; set when shown
    int16_t cols = 0;
    int16_t rows = 0;          // an owner may lower it while shown, never raise it
    int16_t cur_row = 0;       // 0-based cursor inside the window
    int16_t cur_col = 0;       // may equal cols after a write in the last column
    int32_t buffer_cells = 0;  // cells the save buffer was made for; no cell beyond is touched
};

// Segment of the text screen: B000h in video mode 7, B800h otherwise, or the
// DESQview shadow buffer.
extern uint16_t video_segment;
// Set by "-W": cells of shown windows go through the BIOS rather than video memory.
extern int bios_output;
// Attribute for clearing and line drawing; FILL_ATTR_REST at rest. Code that
// needs another sets it through a fill_attr_scope, never by hand.
extern uint16_t fill_attr;
// Cursor start and end lines (BIOS CX) kept at start-up.
extern uint16_t saved_cursor_shape;

// The value of fill_attr at rest, to which every drawing step puts it back.
constexpr uint16_t FILL_ATTR_REST = 7;

// Sets fill_attr for as long as the object lives, then puts it back at rest:
// `fill_attr_scope fill(colour_set.menu_border);` before the lines it draws.
struct fill_attr_scope {
    explicit fill_attr_scope(uint8_t attr) { fill_attr = attr; }
    ~fill_attr_scope() { fill_attr = FILL_ATTR_REST; }
    fill_attr_scope(const fill_attr_scope&) = delete;
    fill_attr_scope& operator=(const fill_attr_scope&) = delete;
};

constexpr int SCROLL_UP = 0;
constexpr int SCROLL_DOWN = 1;

// Neighbours of a cell whose line strokes point at it; the same bits serve
// as the strokes of a box glyph (up, right, down, left).
constexpr uint8_t JOIN_UP = 1;
constexpr uint8_t JOIN_RIGHT = 2;
constexpr uint8_t JOIN_DOWN = 4;
constexpr uint8_t JOIN_LEFT = 8;

// Foreground and background swapped, intensity and blink dropped.
uint8_t attr_inverse(uint8_t attr);

// Finds the segment of the text screen for the current video mode.
void video_detect();

void window_create(int rows, int cols, window*& out);
// A hidden window of rows x cols cleared in fill.
window* window_filled(int rows, int cols, uint8_t fill);
// The first steps of every box: a hidden window of rows x cols filled in
// fill and framed in border, with fill_attr back at rest afterwards.
window* window_box(int rows, int cols, uint8_t fill, uint8_t border);
void window_open(window* w, int row, int col);
void window_close(window* w);
void window_destroy(window* w);
// Frees every window not yet destroyed, as when the machine is switched off
// under a program stopped in a dialog. The windows' pointers are void after.
void window_release_all();
void window_clear(window* w);
void window_print(window* w, const std::string& text, int row, int col, uint8_t attr);
// The column from which text stands centred in a row width columns wide:
// (width - length) / 2 + 1.
int centred_col(int width, const std::string& text);
// The column from which text stands centred on column centre: centre -
// length / 2. The two round apart for an even width and an odd length.
int centred_on(int centre, const std::string& text);
// Writes text centred on the middle column of a window's row (cols / 2 + 1).
void window_print_centred(window* w, const std::string& text, int row, uint8_t attr);
void window_goto(window* w, int row, int col);
void window_tty_char(window* w, uint8_t ch, uint8_t attr, bool move_cursor);
// Teletype output of a text, as window_tty_char byte by byte would show it,
// with each run of shown bytes written to the window's cells at once.
void window_tty_text(window* w, std::string_view text, uint8_t attr, bool move_cursor);
void window_scroll(window* w, int direction, uint8_t attr);
void window_set_attrs(window* w, int row, int col, int count, uint8_t attr);
void window_draw_line(window* w, int row1, int col1, int row2, int col2);
void window_draw_box(window* w, int top, int left, int bottom, int right);
// A line in attr across the whole width of a window on row, joined to the
// frame at both ends: the separator under a box's title.
void window_draw_rule(window* w, int row, uint8_t attr);
// The cell operations refuse a position outside the window (0 <= col < cols,
// 0 <= row < rows) or, for a shown window, outside the 80 x 25 screen: a write
// there does nothing and a read gives a blank in attribute 7.
void window_write_cell(window* w, int col, int row, uint8_t ch, uint8_t attr);
uint16_t window_read_cell(const window* w, int col, int row);

// The JOIN_ bits of the neighbours of cell (col, row), 0-based, that hold a
// line stroke pointing at it; neighbours outside the window count as nothing.
uint8_t junction_mask(const window* w, int col, int row);

// The cursor shape and the video mode, page 0 (the position is
// bios_set_cursor's and bios_get_cursor's, platform/bios.h).
void cursor_save();
void cursor_set_shape(uint16_t shape);
void cursor_hide();
void cursor_restore();
uint8_t bios_video_mode();

// The window library as at start: every window freed (window_release_all),
// the colour segment, direct output, fill attribute 7.
void window_reset();
