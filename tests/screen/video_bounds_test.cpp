// Received text never writes outside its window nor past the 80 x 25 video
// memory: a cursor saved in the full window and restored in the smaller
// terminal window, cursor commands with huge parameters, and the window
// library's writers given positions outside the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/settings.h"
#include "harness/vm.h"
#include "platform/bios.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/screens.h"

namespace {

constexpr uint8_t TNC = 0x1E;
constexpr uint16_t CURSOR_SHAPE = 0x0607;

uint16_t* screen() { return pc_video_ram(VIDEO_SEG_COLOUR); }

std::vector<uint16_t> screen_cells() { return {screen(), screen() + VIDEO_CELLS}; }

// A pattern in every cell, so that any cell written shows.
void paint_background() {
    for (int i = 0; i < VIDEO_CELLS; ++i) screen()[i] = static_cast<uint16_t>(0x0200 | ('a' + i % 26));
}

void set_video_mode(uint8_t mode) {
    Regs r;
    r.set_ah(0x00);
    r.set_al(mode);
    bios_int10(r);
}

// The machine's state that lies next to video memory: a write past its last
// cell would change it.
struct beyond_video {
    uint16_t cursor_shape;
    uint8_t video_mode;
    bool operator==(const beyond_video&) const = default;
};

beyond_video next_to_video() { return {pc_screen().cursor_shape, pc_screen().video_mode}; }

// Fails unless every screen cell outside the 0-based rectangle (top, left,
// rows, cols) is as it was.
void expect_unchanged_outside(const std::vector<uint16_t>& before, int top, int left, int rows, int cols) {
    std::vector<uint16_t> now = screen_cells();
    for (int i = 0; i < VIDEO_CELLS; ++i) {
        int row = i / VIDEO_COLS, col = i % VIDEO_COLS;
        if (row >= top && row < top + rows && col >= left && col < left + cols) continue;
        ASSERT_EQ(now[static_cast<size_t>(i)], before[static_cast<size_t>(i)])
            << "outside the window at screen row " << row << " column " << col;
    }
}

void feed(window* w, const std::string& bytes) {
    for (char c : bytes) ansi_write_char(w, static_cast<uint8_t>(c));
}

class VideoBoundsTest : public testing::Test {
protected:
    void SetUp() override {
        set_video_mode(3);
        cursor_set_shape(CURSOR_SHAPE);
        bios_output = 0;
        fill_attr = 7;
        colour_set.tnc_text = TNC;
        ansi_reset();
    }
    void TearDown() override {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) window_destroy(*it);
        bios_output = 0;
    }
    window* make(int rows, int cols) {
        window* w = nullptr;
        window_create(rows, cols, w);
        windows_.push_back(w);
        return w;
    }

    VirtualMachine vm;

private:
    std::vector<window*> windows_;
};

// ---- The full-screen toggle and the saved cursor ------------------------------------

// The terminal windows as the program lays them out: the split screen's 11
// rows at screen row 6, the full screen's 24 rows from the top. The cursor is
// saved on the full window's last row and restored in the split window, as
// Alt-Z, "ESC[24;1H", "ESC[s", Alt-Z, "ESC[u" do.
TEST_F(VideoBoundsTest, CursorSavedInTheFullWindowStaysInsideTheSplitWindow) {
    paint_background();
    window* split = make(11, 80);
    window* full = make(24, 80);
    window_open(split, 6, 1);
    window_open(full, 1, 1);
    feed(full, "\x1b[24;1H\x1b[s");
    EXPECT_EQ(ansi_terminal.saved_row, 23);
    window_close(full);
    std::vector<uint16_t> before = screen_cells();
    beyond_video around = next_to_video();
    feed(split, "\x1b[u");
    EXPECT_EQ(split->cur_row, 10) << "restored onto the last row";
    EXPECT_EQ(split->cur_col, 0);
    for (int i = 1; i <= 3500; ++i) {
        feed(split, "line " + std::to_string(i) + "\n");
        ASSERT_LE(split->cur_row, split->rows - 1) << "after line " << i;
    }
    EXPECT_EQ(next_to_video(), around) << "nothing written past video memory";
    expect_unchanged_outside(before, 5, 0, 11, 80);
    EXPECT_EQ(vm.row(14).substr(0, 10), "line 3499 ");
    EXPECT_EQ(vm.row(15).substr(0, 10), "line 3500 ") << "the text scrolls in the window";
    EXPECT_EQ(vm.row(16), std::string(80, ' ')) << "above the cursor on the window's last row";
    EXPECT_EQ(split->cur_row, 10);
}

// ---- Positions outside the window -------------------------------------------------------

// One out-of-window action on a 5 x 10 window and where the window cursor
// must end (row, col; -1 where the action leaves the cursor where it was).
struct OutsideCase {
    const char* name;
    std::function<void(window*)> act;
    int row, col;
};

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

constexpr int ROWS = 5, COLS = 10;
constexpr int START_ROW = 2, START_COL = 3;  // the cursor before the action

void restore(window* w, int row, int col, const std::string& text) {
    ansi_terminal.saved_row = static_cast<int16_t>(row);
    ansi_terminal.saved_col = static_cast<int16_t>(col);
    feed(w, "\x1b[u" + text);
}

void put_cursor(window* w, int row, int col) {
    w->cur_row = static_cast<int16_t>(row);
    w->cur_col = static_cast<int16_t>(col);
}

// clang-format off
const OutsideCase OUTSIDE_CASES[] = {
    {"RestoreBeyondBottom", [](window* w) { restore(w, 40, 3, ""); }, ROWS - 1, 3},
    {"RestoreBeyondBottomThenText", [](window* w) { restore(w, 40, 3, "ab\ncd\n\nef"); }, ROWS - 1, 2},
    {"RestoreBeyondRight", [](window* w) { restore(w, 1, 200, "xyz"); }, 2, 3},
    {"RestoreAtTheRightEdgeKeepsIt", [](window* w) { restore(w, 1, COLS, ""); }, 1, COLS},
    {"RestoreBeforeTopLeft", [](window* w) { restore(w, -7, -3, "q"); }, 0, 1},
    {"PositionHuge", [](window* w) { feed(w, "\x1b[255;255Hxy"); }, ROWS - 1, 1},
    {"UpHugeFromBelow", [](window* w) { put_cursor(w, 40, 4); feed(w, "\x1b[255A"); }, 0, 4},
    {"UpHugeFromFarBelow", [](window* w) { put_cursor(w, 300, 4); feed(w, "\x1b[255A"); }, ROWS - 1, 4},
    {"UpOneFromBelow", [](window* w) { put_cursor(w, 300, 4); feed(w, "\x1b[Az"); }, ROWS - 1, 5},
    {"DownHuge", [](window* w) { feed(w, "\x1b[255Bz"); }, ROWS - 1, START_COL + 1},
    {"RightHuge", [](window* w) { feed(w, "\x1b[255Cz"); }, START_ROW, COLS},
    {"RightFromBeyondTheEdge", [](window* w) { put_cursor(w, 1, 500); feed(w, "\x1b[C"); }, 1, COLS - 1},
    {"LeftHugeFromBeforeTheEdge", [](window* w) { put_cursor(w, -4, -9); feed(w, "\x1b[255Dz"); }, 0, 1},
    {"EraseFromBelow", [](window* w) { put_cursor(w, 40, 2); feed(w, "\x1b[J\x1b[K"); }, 40, 2},
    {"LineFeedFromBelow", [](window* w) { put_cursor(w, 40, 2); feed(w, "\n"); }, ROWS - 1, 0},
    {"TextFromBelow", [](window* w) { put_cursor(w, 40, 2); feed(w, std::string(30, 'x')); }, ROWS - 1, 2},
    {"TabAndBackspaceFromBeyond",
     [](window* w) { put_cursor(w, 1, 300); window_tty_char(w, 8, 0x07, false); window_tty_char(w, 9, 0x07, false); },
     1, 299},
    {"TabFromBeforeTheLeftEdge", [](window* w) { put_cursor(w, 1, -5); window_tty_char(w, 9, 0x07, false); }, 1, 0},
    {"PrintAtRowZero", [](window* w) { window_print(w, "abc", 0, 1, 0x70); }, 0, 3},
    {"PrintAtColumnZero", [](window* w) { window_print(w, "abc", 1, 0, 0x70); }, 0, 2},
    {"PrintBelowTheWindow", [](window* w) { window_print(w, "abc", ROWS + 1, 1, 0x70); }, ROWS - 1, 3},
    {"PrintPastTheRightEdge", [](window* w) { window_print(w, std::string(40, 'p'), 2, COLS - 1, 0x70); }, 1, COLS},
    {"PrintFarOff", [](window* w) { window_print(w, "abc", -30000, 2000000000, 0x70); }, 0, COLS},
    {"SetAttrsPastTheRightEdge", [](window* w) { window_set_attrs(w, 2, COLS - 2, 1000, 0x70); }, -1, -1},
    {"SetAttrsFromColumnZero", [](window* w) { window_set_attrs(w, 2, -5, 8, 0x70); }, -1, -1},
    {"SetAttrsOnRowZeroAndBelow",
     [](window* w) { window_set_attrs(w, 0, 1, COLS, 0x70); window_set_attrs(w, ROWS + 1, 1, COLS, 0x70); }, -1, -1},
    {"CellsJustOutside",
     [](window* w) {
         const std::pair<int, int> cells[] = {{-1, 0}, {COLS, 0}, {0, -1}, {0, ROWS}, {COLS, ROWS - 1}, {-1, ROWS}};
         for (auto [col, row] : cells) window_write_cell(w, col, row, '#', 0x70);
     },
     -1, -1},
    {"CellsFarOff", [](window* w) { window_write_cell(w, 5000, 40000, '#', 0x70); }, -1, -1},
    {"GotoRowOrColumnZero", [](window* w) { window_goto(w, 0, 1); window_goto(w, 1, 0); }, -1, -1},
    {"LinesThroughAndOutsideTheWindow",
     [](window* w) {
         window_draw_line(w, 0, 1, 0, COLS);
         window_draw_line(w, 2, -5, 2, 50);
         window_draw_line(w, -3, 4, 40, 4);
         window_draw_box(w, 0, 0, ROWS + 1, COLS + 1);
     },
     -1, -1},
    {"ScrollBothWays",
     [](window* w) { window_scroll(w, SCROLL_UP, 0x70); window_scroll(w, SCROLL_DOWN, 0x70); }, -1, -1},
};
// clang-format on

class VideoBoundsOutside : public VideoBoundsTest, public testing::WithParamInterface<std::tuple<OutsideCase, bool>> {};

// The window shown at screen (8, 20) over a painted screen, or hidden: nothing
// outside it changes (on a hidden window, nothing on the screen at all), and
// the cursor ends where the case says: inside the window after every cursor
// command and every write, where it was after the others.
TEST_P(VideoBoundsOutside, NothingOutsideTheWindowChanges) {
    const auto& [c, shown] = GetParam();
    paint_background();
    window* w = make(ROWS, COLS);
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLS; ++col) window_write_cell(w, col, row, static_cast<uint8_t>('0' + col), 0x07);
    if (shown) window_open(w, 8, 20);
    put_cursor(w, START_ROW, START_COL);
    std::vector<uint16_t> before = screen_cells();
    beyond_video around = next_to_video();
    c.act(w);
    EXPECT_EQ(next_to_video(), around) << "nothing written past video memory";
    if (shown) expect_unchanged_outside(before, 7, 19, ROWS, COLS);
    else EXPECT_EQ(screen_cells(), before) << "a hidden window writes nothing on the screen";
    EXPECT_EQ(w->rows, ROWS);
    std::pair<int, int> cursor{w->cur_row, w->cur_col};
    if (c.row >= 0) EXPECT_EQ(cursor, std::make_pair(c.row, c.col));
    else EXPECT_EQ(cursor, std::make_pair(START_ROW, START_COL));
}

INSTANTIATE_TEST_SUITE_P(Positions, VideoBoundsOutside,
                         testing::Combine(testing::ValuesIn(OUTSIDE_CASES), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<OutsideCase, bool>>& test_info) {
                             return std::string(std::get<0>(test_info.param).name) +
                                    (std::get<1>(test_info.param) ? "Shown" : "Hidden");
                         });

// What the writers still do inside the window when given a span that reaches out of it.
TEST_F(VideoBoundsTest, WritersKeepThePartInsideTheWindow) {
    window* w = make(3, 6);
    window_print(w, "abcdefgh", 1, 3, 0x07);
    window_print(w, "xyz", 2, 0, 0x07);
    window_set_attrs(w, 3, -1, 4, 0x70);
    auto text = [&](int row) {
        std::string s;
        for (int col = 0; col < 6; ++col) s += static_cast<char>(window_read_cell(w, col, row));
        return s;
    };
    EXPECT_EQ(text(0), "  abcd") << "the print is cut at the right edge, not wrapped";
    EXPECT_EQ(text(1), "yz    ") << "the character before column 1 is dropped";
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(window_read_cell(w, col, 2) >> 8, col < 2 ? 0x70 : 0x07) << "column " << col;
    EXPECT_EQ(window_read_cell(w, 6, 0), 0x0720) << "a cell outside reads as a blank";
    window_draw_line(w, 2, -3, 2, 20);
    EXPECT_EQ(text(1), std::string(6, '\xC4')) << "a clipped line keeps its inner strokes to the edges";
}

// A hidden window scrolls its own content, not the screen where it last stood.
TEST_F(VideoBoundsTest, HiddenWindowScrollsItsBuffer) {
    paint_background();
    window* w = make(3, 4);
    window_print(w, "aaaa", 1, 1, 0x07);
    window_print(w, "bbbb", 2, 1, 0x07);
    window_print(w, "cccc", 3, 1, 0x07);
    std::vector<uint16_t> before = screen_cells();
    put_cursor(w, 2, 4);
    window_tty_char(w, 10, 0x4E, false);
    EXPECT_EQ(screen_cells(), before);
    EXPECT_EQ(window_read_cell(w, 0, 0), 0x0762);
    EXPECT_EQ(window_read_cell(w, 0, 1), 0x0763);
    EXPECT_EQ(window_read_cell(w, 3, 2), 0x4E20);
    window_scroll(w, SCROLL_DOWN, 0x1F);
    EXPECT_EQ(window_read_cell(w, 0, 0), 0x1F20);
    EXPECT_EQ(window_read_cell(w, 0, 1), 0x0762);
    EXPECT_EQ(window_read_cell(w, 0, 2), 0x0763);
}

// A window shown where part of it lies off the screen: its cells there are
// neither written nor read, it scrolls only the part on the screen, and
// hiding it gives the screen back as it was.
TEST_F(VideoBoundsTest, WindowHangingOffTheScreenStaysOnIt) {
    paint_background();
    std::vector<uint16_t> before = screen_cells();
    beyond_video around = next_to_video();
    window* w = make(5, 10);
    window_open(w, 23, 76);
    feed(w, "one\ntwo\nthree");
    EXPECT_EQ(vm.row(25).substr(75, 5), "three");
    feed(w, "\nfour\nfive\n");
    EXPECT_EQ(vm.row(23).substr(75, 5), "two  ") << "the part on the screen scrolls";
    EXPECT_EQ(vm.row(24).substr(75, 5), "three");
    EXPECT_EQ(vm.row(25).substr(75, 5), "     ") << "the row below it comes up blank";
    for (int i = 0; i < 200; ++i) feed(w, "hanging " + std::to_string(i) + "\n");
    window_draw_box(w, 1, 1, 5, 10);
    EXPECT_EQ(next_to_video(), around);
    expect_unchanged_outside(before, 22, 75, 3, 5);
    EXPECT_EQ(vm.row(23).substr(75, 5), "\xDA\xC4\xC4\xC4\xC4");
    EXPECT_EQ(vm.char_at(24, 76), 0xB3);
    window_close(w);
    EXPECT_EQ(screen_cells(), before);
}

// ---- On the running program -----------------------------------------------------------

// The screen with the clock and the connection timer blanked, which move on by themselves.
std::vector<std::string> still_screen(const VirtualMachine& vm) {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(vm.row(r));
    rows[1].replace(1, 8, 8, ' ');
    rows[1].replace(71, 8, 8, ' ');
    return rows;
}

// Alt-Z, the cursor saved on the full screen's last row, Alt-Z, the cursor
// restored and thousands of lines: the text scrolls in the split screen's
// terminal window and nothing else on the screen changes.
TEST(VideoBoundsProgram, CursorSavedInTheFullScreenAndRestoredInTheSplitScreen) {
    VirtualMachine vm;
    vm.node().set_own_call("G0ABC");
    vm.write_file("vorn.cfg", main_settings());
    vm.start_vorn({"-C"});
    ASSERT_TRUE(vm.expect_main_screen());
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(10);
    window* split = terminal_window;
    vm.press("Alt-Z");
    vm.run_for(1);
    ASSERT_EQ(terminal_window, full_window);
    vm.send(s, "\x1b[24;1H\x1b[s");
    vm.run_for(1);
    vm.press("Alt-Z");
    vm.run_for(1);
    ASSERT_EQ(terminal_window, split);
    std::vector<std::string> before = still_screen(vm);
    beyond_video around = next_to_video();
    vm.send(s, "\x1b[u");
    std::string lines;
    for (int i = 1; i <= 3500; ++i) lines += "line " + std::to_string(i) + "\r";
    vm.send(s, lines + "the end\r");
    ASSERT_TRUE(vm.expect_screen("the end", 60));
    vm.run_for(1);
    EXPECT_EQ(next_to_video(), around) << "nothing written past video memory";
    EXPECT_LE(terminal_window->cur_row, terminal_window->rows - 1);
    std::vector<std::string> after = still_screen(vm);
    int first = split->top, last = split->top + split->rows - 1;  // 0-based screen rows of the window
    for (int r = 0; r < 25; ++r) {
        if (r >= first && r <= last) continue;
        EXPECT_EQ(after[static_cast<size_t>(r)], before[static_cast<size_t>(r)]) << "screen row " << r + 1;
    }
    EXPECT_EQ(after[static_cast<size_t>(last - 2)].substr(0, 10), "line 3500 ");
    EXPECT_EQ(after[static_cast<size_t>(last - 1)].substr(0, 8), "the end ");
    EXPECT_EQ(terminal_window->cur_row, terminal_window->rows - 1);
}

}  // namespace
