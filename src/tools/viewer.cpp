// The file viewer. It owns the whole text screen while it runs: row 0 is the
// status line, rows 1 to 24 the page, written straight into video memory and
// scrolled with the BIOS; keys come from the BIOS keyboard.
#include "tools/viewer.h"

#include <cstdint>
#include <new>

#include "base/format.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/keys.h"
#include "screen/window.h"
#include "terminal/screens.h"

namespace {

constexpr int PAGE_ROWS = 24;
constexpr int32_t HEX_ROW = 16;                    // bytes on a hex row
constexpr int32_t HEX_PAGE = PAGE_ROWS * HEX_ROW;  // 384
constexpr int HEX_AREA = 48;                       // characters of the hex digits of a row
constexpr int LINE_MAX = 255;                      // characters of an indexed line
constexpr int16_t INDEX_LINES = 5000;
constexpr int SHOWN_MAX = 79;  // characters of a text line on the screen
constexpr int32_t H_STEP = 20;
constexpr int16_t MODE_TEXT = 1;
constexpr int16_t MODE_HEX = 2;
constexpr int MARKERS = 10;

// The file being viewed and where the view stands in it.
struct viewer_state {
    DosFile* view_file = nullptr;
    int32_t view_size = 0;
    int16_t view_mode = MODE_TEXT;
    bool text_allowed = true;
    int32_t* line_index = nullptr;  // INDEX_LINES + 1 start offsets
    int16_t line_count = 0;
    int32_t view_top = 0;     // text: the line on row 1; hex: the offset on row 1
    int32_t view_bottom = 0;  // the line or offset of the last row drawn
    int32_t h_offset = 0;     // text: leading characters not shown
    int32_t markers[MARKERS] = {};
};

viewer_state viewer;

// ---- The screen ----------------------------------------------------------------

// Writes text from column 0 of a screen row (at most the row's width), control
// characters as their glyphs.
void put_text(int row, const std::string& text, uint8_t attr) {
    uint16_t* cells = pc_video_ram(video_segment) + row * VIDEO_COLS;
    for (size_t i = 0; i < text.size() && i < VIDEO_COLS; ++i)
        cells[i] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(text[i]));
}

// The BIOS scroll of screen rows top to bottom over the full width: function
// 6 (up) or 7 (down) by lines, or blanked when lines is 0.
void bios_scroll_rows(uint8_t function, uint8_t lines, int top, int bottom, uint8_t attr) {
    Regs r;
    r.set_ah(function);
    r.set_al(lines);
    r.set_bh(attr);
    r.set_ch(static_cast<uint8_t>(top));
    r.set_dh(static_cast<uint8_t>(bottom));
    r.set_dl(VIDEO_COLS - 1);
    bios_int10(r);
}

void clear_page() { bios_scroll_rows(6, 0, 1, PAGE_ROWS, colour_set.viewer_text); }

// A key code from the BIOS keyboard, waiting for one.
int viewer_key() {
    Regs r;
    r.set_ah(0);
    bios_int16(r);
    return r.al() != 0 ? r.al() : -r.ah();
}

void draw_status() {
    bios_set_cursor(0, 0);
    std::string text =
        viewer.view_mode == MODE_TEXT
            ? format(" %c %c %c %c  G)oto  H)ex  S)et  PgUp  PgDn  Home  End  Return [Lines = %05ld:%05ld]", 27, 24, 25,
                     26, static_cast<long>(viewer.line_count), static_cast<long>(viewer.view_top) + 1)
            : format(" %c %c %c %c  G)oto  H)ex  S)et  PgUp  PgDn  Home  End  Return                      ", 27, 24, 25,
                     26);
    put_text(0, text, colour_set.viewer_header);
    bios_set_cursor(0, 0);
}

// ---- Text pages ------------------------------------------------------------------

// Notes where each line starts, at most INDEX_LINES of at most LINE_MAX
// characters (a longer line counts as several).
void build_index() {
    std::string line;
    viewer.line_count = 0;
    dos_rewind(viewer.view_file);
    while (viewer.line_count < INDEX_LINES) {
        viewer.line_index[viewer.line_count] = static_cast<int32_t>(dos_ftell(viewer.view_file));
        if (dos_fgets(line, LINE_MAX + 1, viewer.view_file) == DOS_EOF) break;
        ++viewer.line_count;
    }
}

// Text line number line on a screen row, without its line end, from viewer.h_offset on.
void draw_line(int row, int32_t line) {
    std::string text;
    dos_fseek(viewer.view_file, viewer.line_index[line], DOS_SEEK_SET);
    dos_fgets(text, LINE_MAX + 1, viewer.view_file);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (static_cast<size_t>(viewer.h_offset) < text.size())
        put_text(row, text.substr(static_cast<size_t>(viewer.h_offset), SHOWN_MAX), colour_set.viewer_text);
}

// Keeps the page inside the content: the last page is always full when
// there is enough for one, and nothing starts before 0.
void clamp_top(int32_t end, int32_t page) {
    if ((viewer.view_top > 0 && viewer.view_top + page >= end) || viewer.view_top >= end) viewer.view_top = end - page;
    if (viewer.view_top < 0) viewer.view_top = 0;
}

void draw_text_page() {
    clear_page();
    clamp_top(viewer.line_count, PAGE_ROWS);
    for (int row = 1; row <= PAGE_ROWS && viewer.view_top + row - 1 < viewer.line_count; ++row) {
        viewer.view_bottom = viewer.view_top + row - 1;
        draw_line(row, viewer.view_bottom);
    }
}

// ---- Hex pages -------------------------------------------------------------------

// The 16 bytes (or fewer at the end) from offset on a screen row: offset,
// hex digits, and the characters, "." for those that show nothing.
void draw_hex_row(int row, int32_t offset) {
    uint8_t bytes[HEX_ROW];
    dos_fseek(viewer.view_file, offset, DOS_SEEK_SET);
    size_t n = dos_fread(bytes, 1, HEX_ROW, viewer.view_file);
    std::string text = format(" %08lx   ", static_cast<long>(offset));
    std::string hex, chars;
    for (size_t i = 0; i < n; ++i) {
        hex += format("%02x ", bytes[i]);
        uint8_t c = bytes[i] & 0x7F;
        chars += c < 32 || c == 127 ? '.' : static_cast<char>(c);
    }
    hex.resize(HEX_AREA, ' ');
    put_text(row, text + hex + "  " + chars, colour_set.viewer_text);
}

void draw_hex_page() {
    clear_page();
    clamp_top(viewer.view_size, HEX_PAGE);
    for (int row = 1; row <= PAGE_ROWS && viewer.view_top + HEX_ROW * (row - 1) < viewer.view_size; ++row) {
        viewer.view_bottom = viewer.view_top + HEX_ROW * (row - 1);
        draw_hex_row(row, viewer.view_bottom);
    }
}

// ---- Keys ------------------------------------------------------------------------

bool text_mode() { return viewer.view_mode == MODE_TEXT; }

void draw_page() {
    if (text_mode()) draw_text_page();
    else draw_hex_page();
}

// One row of the page: a text line or a hex row.
void draw_row(int row, int32_t at) {
    if (text_mode()) draw_line(row, at);
    else draw_hex_row(row, at);
}

// The step of one row and of one page, in lines or bytes.
int32_t row_step() { return text_mode() ? 1 : HEX_ROW; }
int32_t page_step() { return text_mode() ? PAGE_ROWS : HEX_PAGE; }
// Where the content ends: the line count or the file size.
int32_t content_end() { return text_mode() ? viewer.line_count : viewer.view_size; }

void switch_mode() {
    if (!viewer.text_allowed) return;
    viewer.view_mode = text_mode() ? MODE_HEX : MODE_TEXT;
    viewer.view_top = 0;
    draw_page();
}

// A marker number asked on the status line; other keys are ignored.
int ask_marker(const char* prompt) {
    put_text(0, format("%80s", ""), colour_set.viewer_header);
    put_text(0, prompt, colour_set.viewer_header);
    for (;;) {
        int k = viewer_key();
        if (k >= '0' && k <= '9') return k - '0';
    }
}

void set_marker() { viewer.markers[ask_marker(" Set marker [0..9] ? ")] = viewer.view_top; }

void goto_marker() {
    viewer.view_top = viewer.markers[ask_marker(" Goto marker [0..9] ? ")];
    draw_page();
}

void go_home() {
    if (viewer.view_top == 0) return;
    viewer.view_top = 0;
    draw_page();
}

// One row back: the page scrolls down and the new first row is drawn.
void row_up() {
    if (viewer.view_top < row_step()) return;
    viewer.view_top -= row_step();
    viewer.view_bottom -= row_step();
    bios_scroll_rows(7, 1, 1, PAGE_ROWS, colour_set.viewer_text);
    draw_row(1, viewer.view_top);
}

// One row on, unless the last is already shown: the page scrolls up and the
// new last row is drawn.
void row_down() {
    if (viewer.view_bottom + row_step() >= content_end()) return;
    viewer.view_top += row_step();
    viewer.view_bottom += row_step();
    bios_scroll_rows(6, 1, 1, PAGE_ROWS, colour_set.viewer_text);
    draw_row(PAGE_ROWS, viewer.view_bottom);
}

void page_up() {
    if (viewer.view_top <= 0) return;
    viewer.view_top -= page_step();
    draw_page();
}

void page_down() {
    if (viewer.view_bottom + row_step() >= content_end()) return;
    viewer.view_top += page_step();
    draw_page();
}

void go_end() {
    int32_t top = content_end() - page_step();
    if (top < 0) return;
    viewer.view_top = top;
    draw_page();
}

void shift_left() {
    if (!text_mode() || viewer.h_offset <= 0) return;
    viewer.h_offset -= H_STEP;
    draw_page();
}

void shift_right() {
    if (!text_mode()) return;
    viewer.h_offset += H_STEP;
    draw_page();
}

struct viewer_action {
    int key;
    void (*action)();
};

// The keys and what they do; Enter leaves, every other key is ignored.
constexpr viewer_action VIEWER_KEYS[] = {
    {'H', switch_mode},  {'h', switch_mode},    {'S', set_marker},      {'s', set_marker},        {'G', goto_marker},
    {'g', goto_marker},  {KEY_HOME, go_home},   {KEY_END, go_end},      {KEY_UP, row_up},         {KEY_DOWN, row_down},
    {KEY_PGUP, page_up}, {KEY_PGDN, page_down}, {KEY_LEFT, shift_left}, {KEY_RIGHT, shift_right},
};

void viewer_keys() {
    for (;;) {
        draw_status();
        int k = viewer_key();
        if (k == KEY_ENTER) return;
        for (const viewer_action& entry : VIEWER_KEYS)
            if (entry.key == k) entry.action();
    }
}

void clear_whole_screen() { bios_scroll_rows(6, 0, 0, VIDEO_ROWS - 1, colour_set.viewer_text); }

}  // namespace

void view_file_show(const std::string& path) {
    video_detect();
    viewer.view_file = dos_fopen(path, "rb");
    viewer.view_size = viewer.view_file ? static_cast<int32_t>(dos_filelength(viewer.view_file)) : 0;
    if (viewer.view_size <= 0) {
        if (viewer.view_file) dos_fclose(viewer.view_file);
        clear_screen();
        return;
    }
    clear_whole_screen();
    put_text(0, format("%-80s", "Please Wait ..."), colour_set.viewer_header);
    viewer.line_index = new (std::nothrow) int32_t[INDEX_LINES + 1];
    viewer.text_allowed = viewer.line_index != nullptr;
    viewer.view_mode = viewer.text_allowed ? MODE_TEXT : MODE_HEX;
    viewer.view_top = viewer.view_bottom = viewer.h_offset = 0;
    for (int32_t& m : viewer.markers) m = 0;
    if (viewer.text_allowed) build_index();
    draw_page();
    viewer_keys();
    dos_fclose(viewer.view_file);
    delete[] viewer.line_index;
    viewer.line_index = nullptr;
    clear_whole_screen();
}

void viewer_reset() {
    delete[] viewer.line_index;
    viewer = {};
}
