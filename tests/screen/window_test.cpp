// The window library on the virtual machine: show and hide, teletype output,
// line drawing and junctions, the cursor calls and the BIOS output path.
#include "screen/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "harness/vm.h"
#include "platform/bios.h"
#include "platform/pc.h"

namespace {

// Sets the video mode through the BIOS, which also blanks the screen.
void set_video_mode(uint8_t mode) {
    // The AH and AL halves go into one register block, so both must be set before the interrupt
    // call: function 0 of interrupt 10h selects the mode given in AL.
    Regs r;
    r.set_ah(0x00);
    r.set_al(mode);
    bios_int10(r);
}

// This returns colour text memory whatever mode is set, so the helpers built on it suit the tests
// that run in mode 3.
uint16_t* screen() { return pc_video_ram(VIDEO_SEG_COLOUR); }

// The vector holds a copy of the cells, so a snapshot taken before an action keeps its values
// while the screen goes on changing.
std::vector<uint16_t> screen_cells() { return {screen(), screen() + VIDEO_CELLS}; }

// Fills the screen with a pattern that shows whether each cell came back.
void paint_background() {
    // The letters repeat every 26 cells while a row has 80, so each row starts two letters on from
    // the row above: cell 0 is 'a' and cell 80 is 'c'. A block put back one row or one column off
    // therefore differs from the snapshot.
    for (int i = 0; i < VIDEO_CELLS; ++i) screen()[i] = static_cast<uint16_t>(0x0200 | ('a' + i % 26));
}

// The attribute is the high byte and the character the low one, as in text mode memory: cell('a',
// 0x1F) is 0x1F61.
uint16_t cell(uint8_t ch, uint8_t attr) { return static_cast<uint16_t>(attr << 8 | ch); }

// The hardware cursor as (row, col), 0-based.
std::pair<int, int> hardware_cursor() {
    // The BIOS helper fills in the column first, while the returned pair has the row first to
    // match the (row, col) order of the expectations.
    int col, row;
    bios_get_cursor(col, row);
    return {row, col};
}

// A window row (0-based) as text, with the single-line box glyphs as their
// Unicode characters and every other character as it is.
std::string glyph_row(const window* w, int row) {
    static const std::pair<uint8_t, const char*> GLYPHS[] = {
        {0xB3, "│"}, {0xB4, "┤"}, {0xBF, "┐"}, {0xC0, "└"}, {0xC1, "┴"}, {0xC2, "┬"},
        {0xC3, "├"}, {0xC4, "─"}, {0xC5, "┼"}, {0xD9, "┘"}, {0xDA, "┌"},
    };
    std::string text;
    for (int col = 0; col < w->cols; ++col) {
        // The cast keeps the low byte of the cell and so drops the attribute; colours have to be
        // checked apart from the glyphs.
        uint8_t ch = static_cast<uint8_t>(window_read_cell(w, col, row));
        std::string shown(1, static_cast<char>(ch));
        for (const auto& [code, glyph] : GLYPHS)
            if (code == ch) shown = glyph;
        // A box glyph adds several bytes to the text, so the string's length is not the number of
        // columns. Compare whole rows and don't cut them by position.
        text += shown;
    }
    return text;
}

std::vector<std::string> glyph_rows(const window* w) {
    std::vector<std::string> rows;
    for (int row = 0; row < w->rows; ++row) rows.push_back(glyph_row(w, row));
    return rows;
}

// Every test starts on a blank colour screen with the library at rest.
class WindowTest : public testing::Test {
protected:
    // The output path and the fill attribute are globals that outlive a test, so they are put back
    // here and do not depend on what ran before.
    void SetUp() override {
        set_video_mode(3);
        bios_output = 0;
        fill_attr = 7;
    }
    // This runs before the fixture's members are destroyed, so the virtual machine still exists
    // while the windows go. The output path is reset only after that, so the windows are destroyed
    // through the path the test chose.
    void TearDown() override {
        for (window* w : windows_) window_destroy(w);
        bios_output = 0;
    }
    // The new window comes back through the third argument and is recorded for TearDown, which
    // destroys it. A test must not destroy a window it got from here, or it would be destroyed
    // twice.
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

// ---- Creating and the video segment -------------------------------------------

TEST_F(WindowTest, NewWindowIsHiddenAndBlankInFillAttr) {
    paint_background();
    std::vector<uint16_t> before = screen_cells();
    // The fill attribute is changed just for the creation and put back before the checks, so the
    // expected 0x1E20 (a space in attribute 0x1E) can only have been taken when the window was
    // made.
    fill_attr = 0x1E;
    window* w = make(3, 4);
    fill_attr = 7;
    EXPECT_EQ(w->shown, 0);
    EXPECT_EQ(w->rows, 3);
    EXPECT_EQ(w->cols, 4);
    EXPECT_EQ(w->cur_row, 0);
    EXPECT_EQ(w->cur_col, 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(w->save_buffer[i], 0x1E20) << "cell " << i;
    EXPECT_EQ(screen_cells(), before) << "a hidden window leaves the screen alone";
}

struct SegmentCase {
    uint8_t mode;
    uint16_t segment;
};

// The mode is a uint8_t, which a stream would print as a character, hence the conversion to int.
void PrintTo(const SegmentCase& c, std::ostream* os) { *os << "mode " << int(c.mode); }

class WindowVideoSegment : public WindowTest, public testing::WithParamInterface<SegmentCase> {};

TEST_P(WindowVideoSegment, FollowsTheVideoModeWithoutDesqview) {
    set_video_mode(GetParam().mode);
    // Clearing the segment first makes sure that the value checked below was set while creating
    // the window and is not left over from earlier. The one-cell window is made for that effect
    // alone.
    video_segment = 0;
    make(1, 1);
    EXPECT_EQ(video_segment, GetParam().segment);
}

INSTANTIATE_TEST_SUITE_P(WindowModes, WindowVideoSegment,
                         testing::Values(SegmentCase{7, 0xB000}, SegmentCase{3, 0xB800}, SegmentCase{2, 0xB800}));

// ---- Showing and hiding ----------------------------------------------------------

TEST_F(WindowTest, OpenShowsTheContentAndCloseRestoresTheScreen) {
    paint_background();
    std::vector<uint16_t> before = screen_cells();
    window* w = make(2, 3);
    window_print(w, "abc", 1, 1, 0x1F);
    window_print(w, "def", 2, 1, 0x2E);
    // The position is given from 1 and stored from 0, so row 5, column 10 becomes top 4, left 9.
    // The checks on vm.row() count rows from 1 but cut the text from 0.
    window_open(w, 5, 10);
    EXPECT_EQ(w->top, 4);
    EXPECT_EQ(w->left, 9);
    EXPECT_EQ(vm.row(5).substr(9, 3), "abc");
    EXPECT_EQ(vm.row(6).substr(9, 3), "def");
    EXPECT_EQ(vm.attr_at(5, 10), 0x1F);
    EXPECT_EQ(vm.attr_at(6, 12), 0x2E);
    // Opening swaps the window's content with the screen beneath it, so a single buffer serves
    // both purposes. Code that reads the buffer directly must know whether the window is shown.
    EXPECT_EQ(w->save_buffer[0], before[4 * VIDEO_COLS + 9]) << "the buffer holds what lay under the window";
    window_close(w);
    EXPECT_EQ(screen_cells(), before);
    EXPECT_EQ(w->save_buffer[0], cell('a', 0x1F)) << "the buffer keeps the window's content";
    // The buffer is row by row without gaps: row 1, column 2 of a window 3 wide is cell 1 * 3 + 2
    // = 5.
    EXPECT_EQ(w->save_buffer[5], cell('f', 0x2E));
}

TEST_F(WindowTest, OpeningTwiceOrClosingAHiddenWindowChangesNothing) {
    paint_background();
    window* w = make(2, 3);
    window_print(w, "xyz", 1, 1, 0x1F);
    window_close(w);
    EXPECT_EQ(w->save_buffer[0], cell('x', 0x1F)) << "closing a hidden window keeps its content";
    window_open(w, 2, 2);
    std::vector<uint16_t> shown = screen_cells();
    // A second open has to be ignored completely: another exchange of buffer and screen would mix
    // up the content and the saved background, and a changed position would make the close restore
    // the wrong place.
    window_open(w, 10, 10);
    EXPECT_EQ(screen_cells(), shown);
    EXPECT_EQ(w->top, 1);
    EXPECT_EQ(w->left, 1);
    window_close(w);
    std::vector<uint16_t> hidden = screen_cells();
    window_close(w);
    EXPECT_EQ(screen_cells(), hidden);
    EXPECT_EQ(w->save_buffer[0], cell('x', 0x1F));
}

TEST_F(WindowTest, ReopenedElsewhereShowsTheSameContentAndRestoresBoth) {
    paint_background();
    std::vector<uint16_t> before = screen_cells();
    window* w = make(2, 4);
    window_print(w, "box!", 1, 1, 0x4F);
    window_open(w, 2, 2);
    window_close(w);
    window_open(w, 10, 30);
    EXPECT_EQ(vm.row(10).substr(29, 4), "box!");
    EXPECT_EQ(vm.attr_at(10, 30), 0x4F);
    std::vector<uint16_t> now = screen_cells();
    // The first position was row 2, columns 2 to 5, which is screen row 1, columns 1 to 4 counted
    // from 0. The background must be back there while the window stands elsewhere.
    for (size_t col = 1; col < 5; ++col) EXPECT_EQ(now[VIDEO_COLS + col], before[VIDEO_COLS + col]);
    window_close(w);
    EXPECT_EQ(screen_cells(), before);
}

TEST_F(WindowTest, CellsGoToTheBufferWhileHiddenAndTheScreenWhileShown) {
    window* w = make(3, 5);
    // Cell access takes the column before the row, both from 0, whereas printing takes the row
    // first and counts from 1. Column 4, row 2 of a window 5 wide is buffer cell 14.
    window_write_cell(w, 4, 2, 'Q', 0x1E);
    EXPECT_EQ(w->save_buffer[2 * 5 + 4], cell('Q', 0x1E));
    EXPECT_EQ(window_read_cell(w, 4, 2), cell('Q', 0x1E));
    window_open(w, 4, 20);
    window_write_cell(w, 0, 1, 'R', 0x2F);
    EXPECT_EQ(vm.char_at(5, 20), 'R');
    EXPECT_EQ(vm.attr_at(5, 20), 0x2F);
    // The same call now reads the screen, since opening moved the content there; callers get the
    // same answer without asking whether the window is shown.
    EXPECT_EQ(window_read_cell(w, 4, 2), cell('Q', 0x1E));
    EXPECT_EQ(vm.char_at(6, 24), 'Q');
}

TEST_F(WindowTest, ClearBlanksInFillAttrAndKeepsTheCursor) {
    window* w = make(2, 3);
    window_open(w, 1, 1);
    // Three characters fill the second row, which leaves the cursor at column 3, one past the last
    // cell. Clearing must keep even that position.
    window_print(w, "abc", 2, 1, 0x07);
    fill_attr = 0x30;
    window_clear(w);
    fill_attr = 7;
    for (int row = 1; row <= 2; ++row)
        for (int col = 1; col <= 3; ++col) EXPECT_EQ(screen()[(row - 1) * VIDEO_COLS + col - 1], 0x3020);
    EXPECT_EQ(vm.char_at(1, 4), ' ');
    EXPECT_EQ(vm.attr_at(1, 4), 0x07) << "only the window is cleared";
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 3);
}

TEST_F(WindowTest, SetAttrsRecoloursAndKeepsTheCharacters) {
    window* w = make(1, 6);
    window_print(w, "abcdef", 1, 1, 0x07);
    // Row and column count from 1 and the third number is a count of cells, so columns 1 to 3 from
    // 0 change and their neighbours 0 and 4 do not.
    window_set_attrs(w, 1, 2, 3, 0x70);
    EXPECT_EQ(window_read_cell(w, 0, 0), cell('a', 0x07));
    EXPECT_EQ(window_read_cell(w, 1, 0), cell('b', 0x70));
    EXPECT_EQ(window_read_cell(w, 3, 0), cell('d', 0x70));
    EXPECT_EQ(window_read_cell(w, 4, 0), cell('e', 0x07));
}

// ---- Cursor --------------------------------------------------------------------

TEST_F(WindowTest, GotoMovesTheHardwareCursorOnlyWhileShown) {
    window* w = make(5, 10);
    // The hardware cursor is parked in the bottom right corner, so that any move made for the
    // hidden window would show.
    bios_set_cursor(79, 24);
    window_goto(w, 3, 4);
    EXPECT_EQ(w->cur_row, 2);
    EXPECT_EQ(w->cur_col, 3);
    EXPECT_EQ(hardware_cursor(), std::make_pair(24, 79));
    window_open(w, 6, 11);
    window_goto(w, 5, 10);
    // Window position (5, 10) is (4, 9) from 0; added to top 5 and left 10 it gives screen
    // position (9, 19).
    EXPECT_EQ(hardware_cursor(), std::make_pair(5 + 4, 10 + 9));
}

TEST_F(WindowTest, GotoPastTheRightOrBottomEdgeIsIgnored) {
    window* w = make(5, 10);
    window_open(w, 1, 1);
    window_goto(w, 2, 3);
    // One coordinate out of range drops the whole call. The position is not clamped to the edge,
    // and the valid coordinate is not applied on its own, so the cursor stays at (1, 2).
    window_goto(w, 2, 11);
    window_goto(w, 6, 1);
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 2);
    EXPECT_EQ(hardware_cursor(), std::make_pair(1, 2));
}

TEST_F(WindowTest, GotoBeforeTheFirstRowOrColumnIsIgnored) {
    window* w = make(5, 10);
    window_open(w, 3, 3);
    window_goto(w, 2, 3);
    window_goto(w, 0, 3);
    window_goto(w, 2, 0);
    window_goto(w, -40, -40);
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 2);
    EXPECT_EQ(hardware_cursor(), std::make_pair(2 + 1, 2 + 2));
}

TEST_F(WindowTest, CursorShapeSavedHiddenAndRestored) {
    cursor_set_shape(0x0607);
    // Saving has to come before hiding, because hiding replaces the current shape with 0x0F0F and
    // a later save would keep that one.
    cursor_save();
    EXPECT_EQ(saved_cursor_shape, 0x0607);
    cursor_hide();
    EXPECT_EQ(pc_screen().cursor_shape, 0x0F0F);
    cursor_restore();
    EXPECT_EQ(pc_screen().cursor_shape, 0x0607);
}

TEST_F(WindowTest, BiosCursorTakesColumnThenRow) {
    bios_set_cursor(70, 20);
    EXPECT_EQ(pc_screen().cursor_row, 20);
    EXPECT_EQ(pc_screen().cursor_col, 70);
    int col = 0, row = 0;
    bios_get_cursor(col, row);
    EXPECT_EQ(col, 70);
    EXPECT_EQ(row, 20);
    set_video_mode(7);
    EXPECT_EQ(bios_video_mode(), 7);
}

TEST(WindowAttr, InverseSwapsColoursAndDropsIntensityAndBlink) {
    struct Case {
        uint8_t attr, inverse;
    };
    // Each colour loses its top bit and the two change places: in 0x1E the foreground 0xE becomes
    // 6 and the background is 1, giving 0x61. In 0x88 both halves become 0, so the result is 0x00.
    for (Case c : {Case{0x07, 0x70}, Case{0x1E, 0x61}, Case{0xF0, 0x07}, Case{0x4F, 0x74}, Case{0x88, 0x00}})
        EXPECT_EQ(attr_inverse(c.attr), c.inverse) << std::hex << int(c.attr);
}

// ---- Teletype output --------------------------------------------------------------

struct TabCase {
    // Both columns count from 0, and the end is where the cursor must stand afterwards. It may
    // equal the width, which is the position after the last cell.
    int start;
    int end;
};

void PrintTo(const TabCase& c, std::ostream* os) { *os << "from column " << c.start; }

class WindowTab : public WindowTest, public testing::WithParamInterface<TabCase> {};

TEST_P(WindowTab, BlanksUpToTheNextStop) {
    window* w = make(1, 80);
    for (int col = 0; col < 80; ++col) window_write_cell(w, col, 0, 'x', 0x07);
    w->cur_col = static_cast<int16_t>(GetParam().start);
    window_tty_char(w, 9, 0x1F, false);
    EXPECT_EQ(w->cur_col, GetParam().end);
    for (int col = 0; col < 80; ++col) {
        // The blanked cells run from the start up to but not including the end: from column 5
        // these are 5, 6 and 7. A start of 80 gives an empty range, so nothing is blanked and the
        // row does not wrap.
        bool blanked = col >= GetParam().start && col < GetParam().end;
        EXPECT_EQ(window_read_cell(w, col, 0), blanked ? cell(' ', 0x1F) : cell('x', 0x07)) << "column " << col;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowStops, WindowTab,
                         testing::Values(TabCase{5, 8}, TabCase{8, 16}, TabCase{0, 8}, TabCase{77, 80}, TabCase{79, 80},
                                         TabCase{80, 80}));

TEST_F(WindowTest, TabStopsAtARightEdgeBetweenStops) {
    window* w = make(2, 12);
    for (int i = 0; i < 24; ++i) w->save_buffer[i] = cell('x', 0x07);
    // The next stop after column 9 would be 16, beyond this window of 12 columns, so the tab
    // blanks columns 9 to 11 and leaves the cursor at 12 on the same row.
    w->cur_col = 9;
    window_tty_char(w, 9, 0x1F, false);
    EXPECT_EQ(w->cur_col, 12);
    EXPECT_EQ(w->cur_row, 0);
    for (int col = 0; col < 12; ++col)
        EXPECT_EQ(window_read_cell(w, col, 0), col >= 9 ? cell(' ', 0x1F) : cell('x', 0x07));
    for (int col = 0; col < 12; ++col) EXPECT_EQ(window_read_cell(w, col, 1), cell('x', 0x07)) << "the next row stays";
}

TEST_F(WindowTest, ByteThatNoLongerFitsWrapsFirst) {
    window* w = make(3, 10);
    // Ten bytes fill the row and leave the cursor at column 10, a valid resting place equal to the
    // width. The wrap waits for the next byte, so text that exactly fills the last row does not
    // scroll it away.
    for (char c : std::string("0123456789")) window_tty_char(w, static_cast<uint8_t>(c), 0x07, false);
    EXPECT_EQ(w->cur_row, 0) << "filling the last column does not wrap yet";
    EXPECT_EQ(w->cur_col, 10);
    EXPECT_EQ(window_read_cell(w, 0, 1), cell(' ', 0x07));
    window_tty_char(w, 'Z', 0x1E, false);
    EXPECT_EQ(window_read_cell(w, 0, 1), cell('Z', 0x1E));
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 1);
}

TEST_F(WindowTest, LineFeedOnTheLastRowScrollsTheWindowOnly) {
    paint_background();
    std::vector<uint16_t> before = screen_cells();
    window* w = make(3, 4);
    window_open(w, 5, 10);
    window_print(w, "aaaa", 1, 1, 0x07);
    window_print(w, "bbbb", 2, 1, 0x07);
    window_print(w, "cccc", 3, 1, 0x07);
    // Starting away from column 0 shows that the line feed also returns the cursor to the start of
    // the row.
    w->cur_col = 2;
    // The attribute passed with the line feed colours the row that comes up, so it differs here
    // from the 0x07 of the text.
    window_tty_char(w, 10, 0x4E, false);
    EXPECT_EQ(w->cur_row, 2);
    EXPECT_EQ(w->cur_col, 0);
    EXPECT_EQ(vm.row(5).substr(9, 4), "bbbb");
    EXPECT_EQ(vm.row(6).substr(9, 4), "cccc");
    for (int col = 10; col <= 13; ++col) {
        EXPECT_EQ(vm.char_at(7, col), ' ');
        EXPECT_EQ(vm.attr_at(7, col), 0x4E);
    }
    std::vector<uint16_t> now = screen_cells();
    for (int i = 0; i < VIDEO_CELLS; ++i) {
        int row = i / VIDEO_COLS, col = i % VIDEO_COLS;
        // Window position (5, 10) with 3 rows and 4 columns covers rows 4 to 6 and columns 9 to 12
        // from 0; these cells are left out of the comparison.
        if (row >= 4 && row <= 6 && col >= 9 && col <= 12) continue;
        ASSERT_EQ(now[static_cast<size_t>(i)], before[static_cast<size_t>(i)])
            << "outside the window at row " << row << " column " << col;
    }
}

TEST_F(WindowTest, LineFeedAboveTheLastRowReturnsTheCarriage) {
    window* w = make(3, 4);
    window_open(w, 1, 1);
    window_print(w, "ab", 1, 1, 0x07);
    window_tty_char(w, 10, 0x07, false);
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 0);
    EXPECT_EQ(vm.row(1).substr(0, 2), "ab");
}

// A cursor left below the window (an owner that lowered rows, or a cursor
// set for a taller window) scrolls on the next line feed as on the last row,
// and the text goes on on the last row.
TEST_F(WindowTest, LineFeedBelowTheLastRowScrollsAndComesBackToIt) {
    paint_background();
    std::vector<uint16_t> before = screen_cells();
    window* w = make(3, 4);
    window_open(w, 5, 10);
    window_print(w, "aaaa", 1, 1, 0x07);
    window_print(w, "bbbb", 2, 1, 0x07);
    window_print(w, "cccc", 3, 1, 0x07);
    // The last valid row is 2. The line feed must scroll once and put the cursor there, not scroll
    // once for each row the cursor lies too low: just "aaaa" is lost.
    w->cur_row = 7;
    window_tty_char(w, 10, 0x4E, false);
    EXPECT_EQ(w->cur_row, 2);
    EXPECT_EQ(w->cur_col, 0);
    window_tty_char(w, 'd', 0x07, false);
    EXPECT_EQ(vm.row(5).substr(9, 4), "bbbb");
    EXPECT_EQ(vm.row(6).substr(9, 4), "cccc");
    EXPECT_EQ(vm.row(7).substr(9, 4), "d   ");
    window_close(w);
    EXPECT_EQ(screen_cells(), before);
}

TEST_F(WindowTest, WrapOnTheLastRowScrolls) {
    window* w = make(2, 3);
    window_open(w, 1, 1);
    for (char c : std::string("abcdef")) window_tty_char(w, static_cast<uint8_t>(c), 0x07, false);
    // The six letters before have filled both rows without scrolling. This byte wraps first, which
    // moves "def" up to the top row, and is then written at the start of the emptied one.
    window_tty_char(w, 'g', 0x07, false);
    EXPECT_EQ(vm.row(1).substr(0, 3), "def");
    EXPECT_EQ(vm.row(2).substr(0, 3), "g  ");
    EXPECT_EQ(w->cur_row, 1);
    EXPECT_EQ(w->cur_col, 1);
}

TEST_F(WindowTest, FormFeedClearsInTheGivenAttrAndLeavesFillAttrAtSeven) {
    window* w = make(2, 3);
    window_print(w, "abc", 2, 1, 0x07);
    // The old fill attribute, 0x55, is neither used for the clearing nor put back. Code that
    // relies on its own value must set it again after a form feed.
    fill_attr = 0x55;
    window_tty_char(w, 12, 0x1F, false);
    EXPECT_EQ(fill_attr, 7);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w->save_buffer[i], 0x1F20) << "cell " << i;
    EXPECT_EQ(w->cur_row, 0);
    EXPECT_EQ(w->cur_col, 0);
}

TEST_F(WindowTest, BackspaceBlanksTheCellBeforeAndStopsAtColumnZero) {
    window* w = make(1, 5);
    window_print(w, "abc", 1, 1, 0x07);
    // The cursor stands at column 3 after "abc". Backspace steps back to 2 and blanks that cell in
    // the attribute passed with it, so it erases as well as moves.
    window_tty_char(w, 8, 0x1E, false);
    EXPECT_EQ(w->cur_col, 2);
    EXPECT_EQ(window_read_cell(w, 2, 0), cell(' ', 0x1E));
    EXPECT_EQ(window_read_cell(w, 1, 0), cell('b', 0x07));
    w->cur_col = 0;
    window_tty_char(w, 8, 0x1E, false);
    EXPECT_EQ(w->cur_col, 0);
    EXPECT_EQ(window_read_cell(w, 0, 0), cell('a', 0x07));
}

TEST_F(WindowTest, CarriageReturnIsShownLikeAnyOtherByte) {
    window* w = make(1, 5);
    w->cur_col = 3;
    // Byte 13 is stored as a character and moves the cursor on by one. Ending a line takes byte
    // 10, which does the carriage return too.
    window_tty_char(w, 13, 0x07, false);
    EXPECT_EQ(window_read_cell(w, 3, 0), cell(13, 0x07));
    EXPECT_EQ(w->cur_col, 4);
}

TEST_F(WindowTest, TeletypeMovesTheHardwareCursorOnlyWhenAsked) {
    window* w = make(3, 10);
    window_open(w, 5, 20);
    bios_set_cursor(0, 0);
    window_tty_char(w, 'a', 0x07, false);
    EXPECT_EQ(hardware_cursor(), std::make_pair(0, 0));
    // The byte 'a' moved only the window's own cursor. From here the hardware cursor follows: the
    // line feed leads to window position (1, 0) and 'b' to (1, 1), which is (5, 20) on the screen.
    window_tty_char(w, 10, 0x07, true);
    window_tty_char(w, 'b', 0x07, true);
    EXPECT_EQ(hardware_cursor(), std::make_pair(4 + 1, 19 + 1));
}

// ---- Lines and junctions --------------------------------------------------------------

TEST_F(WindowTest, BoxGetsCornersAndASeparatorGetsTees) {
    window* w = make(3, 10);
    window_draw_box(w, 1, 1, 3, 10);
    EXPECT_EQ(glyph_rows(w), (std::vector<std::string>{"┌────────┐", "│        │", "└────────┘"}));
    // The line includes the box's side cells. Each side has line above and below and now line on
    // one side as well, so it turns into a tee.
    window_draw_line(w, 2, 1, 2, 10);
    EXPECT_EQ(glyph_row(w, 1), "├────────┤");
}

TEST_F(WindowTest, GridShowsEveryJunction) {
    window* w = make(5, 5);
    window_draw_box(w, 1, 1, 5, 5);
    window_draw_line(w, 3, 1, 3, 5);
    window_draw_line(w, 1, 3, 5, 3);
    EXPECT_EQ(glyph_rows(w), (std::vector<std::string>{"┌─┬─┐", "│ │ │", "├─┼─┤", "│ │ │", "└─┴─┘"}));
}

// Two lines in drawing order, each given as start row, start column, end row, end column, counted
// from 1.
struct LinePair {
    int a[4];
    int b[4];
};

void PrintTo(const LinePair& p, std::ostream* os) {
    *os << "(" << p.a[0] << "," << p.a[1] << ")-(" << p.a[2] << "," << p.a[3] << ") then (" << p.b[0] << "," << p.b[1]
        << ")-(" << p.b[2] << "," << p.b[3] << ")";
}

class WindowCrossing : public WindowTest, public testing::WithParamInterface<LinePair> {};

TEST_P(WindowCrossing, MeetsInACross) {
    window* w = make(5, 5);
    const LinePair& p = GetParam();
    window_draw_line(w, p.a[0], p.a[1], p.a[2], p.a[3]);
    window_draw_line(w, p.b[0], p.b[1], p.b[2], p.b[3]);
    // The crossing cell must take account of what is already there, whichever line comes second;
    // simply writing the later line's own glyph would leave a gap in the first.
    EXPECT_EQ(glyph_rows(w), (std::vector<std::string>{"  │  ", "  │  ", "──┼──", "  │  ", "  │  "}));
}

INSTANTIATE_TEST_SUITE_P(WindowEitherOrder, WindowCrossing,
                         testing::Values(LinePair{{3, 1, 3, 5}, {1, 3, 5, 3}},    // horizontal first
                                         LinePair{{1, 3, 5, 3}, {3, 1, 3, 5}},    // vertical first
                                         LinePair{{3, 5, 3, 1}, {5, 3, 1, 3}}));  // end points reversed

TEST_F(WindowTest, LinesJoinOnlySingleLineGlyphs) {
    window* w = make(3, 5);
    // This cell lies directly above the middle of the line drawn below, and the 'x' directly under
    // it. If either counted as a join, the middle would become a junction and not stay a plain
    // stroke.
    window_write_cell(w, 2, 0, 0xBA, 0x07);  // double vertical line
    window_write_cell(w, 2, 2, 'x', 0x07);
    window_draw_line(w, 2, 1, 2, 5);
    EXPECT_EQ(glyph_row(w, 1), "─────");
}

TEST_F(WindowTest, NeighboursOutsideTheWindowDoNotJoin) {
    // The window opens with its first cell at row 4, column 10 from 0, so these two cells touch
    // that corner from the left and from above. Joining them would give it a tee in place of the
    // plain vertical stroke.
    screen()[4 * VIDEO_COLS + 9] = cell(0xC4, 0x07);   // a line ending just left of the window
    screen()[3 * VIDEO_COLS + 10] = cell(0xB3, 0x07);  // and one just above it
    window* w = make(3, 3);
    window_open(w, 5, 11);
    window_draw_line(w, 1, 1, 3, 1);
    EXPECT_EQ(glyph_row(w, 0), "│  ");
    // The top cell joins just the stroke beneath it, yet a single downward join is still shown as
    // a full vertical line.
    EXPECT_EQ(junction_mask(w, 0, 0), JOIN_DOWN);
}

TEST_F(WindowTest, LinesAreDrawnInFillAttrAndDiagonalsNotAtAll) {
    window* w = make(3, 3);
    fill_attr = 0x4E;
    window_draw_line(w, 1, 1, 3, 3);
    // The diagonal must leave even the colours alone: the cells keep attribute 7 from creation and
    // do not take the 0x4E now in force.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(w->save_buffer[i], 0x0720) << "cell " << i;
    window_draw_line(w, 2, 1, 2, 3);
    fill_attr = 7;
    for (int col = 0; col < 3; ++col) EXPECT_EQ(window_read_cell(w, col, 1), cell(0xC4, 0x4E));
}

// ---- The BIOS output path ----------------------------------------------------------------

// Draws, prints, scrolls and stacks windows, and returns every cell read back
// through the library, so that two output paths can be compared.
std::vector<uint16_t> exercise_windows() {
    // The caller chooses the output path beforehand. Everything else starts the same on each run,
    // as the screen is repainted, the windows are made anew and the fill attribute is put back to
    // 7 after each change.
    paint_background();
    window* back = nullptr;
    window_create(6, 20, back);
    fill_attr = 0x1F;
    window_clear(back);
    window_draw_box(back, 1, 1, 6, 20);
    fill_attr = 7;
    window_print(back, "Title", 1, 3, 0x1E);
    window_open(back, 3, 5);
    fill_attr = 0x1F;
    window_draw_line(back, 3, 1, 3, 20);
    fill_attr = 7;
    window_set_attrs(back, 2, 2, 5, 0x70);
    // The text starts just under the separator, which is row 2 from 0. "ab" and the tab lead to
    // column 8, 'c' to 'n' fill the row, 'o' to 'u' wrap onto row 4, and the second line feed
    // scrolls from row 5. The backspace then erases 'w', leaving "vx" on the last row.
    back->cur_row = 3;
    back->cur_col = 1;
    for (char c : std::string("ab\tcdefghijklmnopqrstu\n\nvw\bx"))
        window_tty_char(back, static_cast<uint8_t>(c), 0x2F, true);
    window* pop = nullptr;
    window_create(2, 6, pop);
    window_print(pop, "pop-up", 1, 1, 0x4F);
    window_open(pop, 4, 10);
    std::vector<uint16_t> read;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 6; ++col) read.push_back(window_read_cell(pop, col, row));
    // The popup covers part of the other window and its buffer holds the cells beneath, so it has
    // to go before that window is read back or closed. Stacked windows come down in the reverse
    // order of opening.
    window_destroy(pop);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 20; ++col) read.push_back(window_read_cell(back, col, row));
    window_close(back);
    // Opening again at another place takes the scrolled content through one more exchange of
    // buffer and screen, and the destroy that follows acts on a shown window.
    window_open(back, 15, 50);
    window_destroy(back);
    return read;
}

TEST_F(WindowTest, BiosPathGivesTheSameScreenAsDirectWrites) {
    std::vector<uint16_t> direct_read = exercise_windows();
    std::vector<uint16_t> direct_screen = screen_cells();
    set_video_mode(3);
    bios_output = 1;
    std::vector<uint16_t> bios_read = exercise_windows();
    // Comparing the cells read back tests reading through the BIOS; the final screen by itself
    // would test only the writing.
    EXPECT_EQ(bios_read, direct_read);
    EXPECT_EQ(screen_cells(), direct_screen);
}

TEST_F(WindowTest, BiosPathLeavesTheHardwareCursorOnTheLastCellTouched) {
    bios_output = 1;
    window* w = make(2, 3);
    window_open(w, 5, 10);
    // Opening ends at the window's bottom right cell, (5, 11) from 0. Printing "ab" ends on the
    // cell of 'b' and not on the one after it, so code that wants the cursor elsewhere must place
    // it after the output.
    EXPECT_EQ(hardware_cursor(), std::make_pair(4 + 1, 9 + 2));
    window_print(w, "ab", 1, 1, 0x07);
    EXPECT_EQ(hardware_cursor(), std::make_pair(4, 9 + 1));
    EXPECT_EQ(vm.row(5).substr(9, 2), "ab");
}

// The two centrings of the dialogs: in a width, and on a column. They give
// the same column except for an even width and an odd length.
struct CentringCase {
    int width;
    const char* text;
    int in_width;   // centred_col(width, text)
    int on_middle;  // centred_on(width / 2 + 1, text)
};

TEST(Centring, InAWidthAndOnItsMiddleColumn) {
    // Columns count from 1. For 13 characters in a width of 16, half the spare room, rounded down,
    // is 1, so the text starts at column 2; half its length, 6, taken from the middle column 9
    // gives 3.
    const CentringCase cases[] = {
        {17, "System Error", 3, 3},   // odd width, even length
        {23, "Yes", 11, 11},          // odd width, odd length
        {22, "Rename", 9, 9},         // even width, even length
        {16, "Press Any Key", 2, 3},  // even width, odd length: one column apart
        {10, "", 6, 6},
    };
    for (const CentringCase& c : cases) {
        EXPECT_EQ(centred_col(c.width, c.text), c.in_width) << c.width << " " << c.text;
        EXPECT_EQ(centred_on(c.width / 2 + 1, c.text), c.on_middle) << c.width << " " << c.text;
    }
}

}  // namespace

// Teletype output of a whole text shows what the same bytes one at a time
// show: wraps, scrolls, tabs, backspaces and form feeds, in a window on the
// screen, one partly off its edge, a hidden one, and through the BIOS.
TEST_F(WindowTest, TextInRunsShowsWhatTheBytesOneByOneShow) {
    std::string text;
    for (int n = 0; n < 60; ++n) {
        // The lines grow with n % 37, so some are far wider than the 30-column window: n = 36
        // gives 7 + 36 = 43 characters and must wrap.
        text += "line " + std::to_string(n) + std::string(static_cast<size_t>(n % 37), 'x');
        // The tab is tested first, so n = 35, divisible by both 5 and 7, gets the tab and no
        // backspaces.
        text += n % 5 == 0 ? "\tafter a tab" : n % 7 == 0 ? "ab\b\bcd" : "";
        // The form feed replaces the newline at n = 22 and n = 45. The 14 lines after the second
        // one still overflow the 8 rows, so the final picture depends on scrolling too.
        text += n % 23 == 22 ? "\x0c" : "\n";
    }
    struct Case {
        const char* name;
        int row, col;  // where it opens; 0 for hidden
        int bios;
    };
    // At row 20, column 60 a window of 8 by 30 reaches two rows below the screen and nine columns
    // past its right edge, so runs of text have to be cut in both directions.
    for (const Case& c : {Case{"shown", 3, 5, 0}, Case{"off the edge", 20, 60, 0}, Case{"hidden", 0, 0, 0},
                          Case{"through the BIOS", 3, 5, 1}}) {
        std::vector<uint16_t> shown[2];
        std::vector<uint16_t> kept[2];
        int cursor[2][2];
        // The first pass sends single bytes and the second the whole text; the arrays above keep
        // the results of each under its pass number.
        for (int way = 0; way < 2; ++way) {
            // Windows from earlier passes live on until TearDown, so the mode set is what gives
            // each pass a blank screen to start from.
            set_video_mode(3);
            bios_output = c.bios;
            window* w = make(8, 30);
            if (c.row) window_open(w, c.row, c.col);
            if (way == 0)
                for (char ch : text) window_tty_char(w, static_cast<uint8_t>(ch), 0x1E, true);
            else window_tty_text(w, text, 0x1E, true);
            shown[way] = screen_cells();
            // For a hidden window this buffer is the content itself. For a shown one it holds the
            // cells beneath the window, which output must leave alone.
            kept[way].assign(w->save_buffer, w->save_buffer + 8 * 30);
            cursor[way][0] = w->cur_row;
            cursor[way][1] = w->cur_col;
            bios_output = 0;
        }
        EXPECT_EQ(shown[0], shown[1]) << c.name;
        EXPECT_EQ(kept[0], kept[1]) << c.name;
        EXPECT_EQ(cursor[0][0], cursor[1][0]) << c.name;
        EXPECT_EQ(cursor[0][1], cursor[1][1]) << c.name;
    }
}
