// The damage tracker reports exactly the cells that changed.
#include "front/curses/screen_diff.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

// How a failing comparison prints a run.
std::ostream& operator<<(std::ostream& out, const CellRun& r) {
    return out << "{row " << r.row << ", col " << r.col << ", " << r.count << "}";
}

namespace {

using Cells = std::array<uint16_t, VIDEO_CELLS>;
using Runs = std::vector<CellRun>;

// Row and column count from 0 and are not range-checked: the last cell, row 24, column 79, is
// index 24 * 80 + 79 = 1999.
uint16_t& at(Cells& cells, int row, int col) { return cells[static_cast<size_t>(row * VIDEO_COLS + col)]; }

// A tracker that has shown a blank screen.
struct ScreenDiffTest : ::testing::Test {
    // The first update reports the whole screen, so it is spent here; otherwise each test's own
    // changes would be lost among 25 full rows.
    ScreenDiffTest() {
        cells.fill(0x0720);
        diff.update(cells.data());
    }
    Cells cells;
    ScreenDiff diff;
};

// One run per row, since a run never crosses a row's end even when the whole screen is due.
Runs whole_screen() {
    Runs runs;
    for (int row = 0; row < VIDEO_ROWS; ++row) runs.push_back({row, 0, VIDEO_COLS});
    return runs;
}

TEST(ScreenDiff, FirstUpdateReportsEveryCell) {
    Cells cells;
    cells.fill(0x0720);
    ScreenDiff diff;
    EXPECT_EQ(diff.update(cells.data()), whole_screen());
}

TEST_F(ScreenDiffTest, NothingChangedReportsNothing) { EXPECT_TRUE(diff.update(cells.data()).empty()); }

TEST_F(ScreenDiffTest, OneChangedCellIsOneRunOfOne) {
    at(cells, 12, 40) = 0x0741;
    EXPECT_EQ(diff.update(cells.data()), (Runs{{12, 40, 1}}));
    EXPECT_TRUE(diff.update(cells.data()).empty()) << "the change is taken as shown";
}

TEST_F(ScreenDiffTest, AttributeChangeAloneCounts) {
    // The high byte is the attribute and the low byte the character: 0x0720 to 0x7020 keeps the
    // blank 0x20 and changes only 07 to 70.
    at(cells, 0, 0) = 0x7020;
    EXPECT_EQ(diff.update(cells.data()), (Runs{{0, 0, 1}}));
}

TEST_F(ScreenDiffTest, RunsFollowTheChangedCells) {
    at(cells, 3, 10) = 0x0741;
    at(cells, 3, 11) = 0x0742;
    at(cells, 3, 12) = 0x0743;
    at(cells, 3, 20) = 0x0744;
    at(cells, 5, 79) = 0x0745;  // a row's end and the next row's start are
    at(cells, 6, 0) = 0x0746;   // separate runs
    at(cells, 24, 79) = 0x0747;
    // Columns 10 to 12 join into one run of 3; the unchanged cells 13 to 19 keep column 20 apart.
    // Runs come in row order, then by column.
    EXPECT_EQ(diff.update(cells.data()), (Runs{{3, 10, 3}, {3, 20, 1}, {5, 79, 1}, {6, 0, 1}, {24, 79, 1}}));
}

TEST_F(ScreenDiffTest, ChangedBackIsNoChange) {
    at(cells, 1, 1) = 0x0741;
    // This update makes 0x0741 the shown value, so the return to 0x0720 below is measured against
    // it and reported once.
    diff.update(cells.data());
    at(cells, 1, 1) = 0x0720;
    EXPECT_EQ(diff.update(cells.data()), (Runs{{1, 1, 1}}));
    EXPECT_TRUE(diff.update(cells.data()).empty());
}

TEST_F(ScreenDiffTest, InvalidateReportsEverything) {
    diff.invalidate();
    EXPECT_EQ(diff.update(cells.data()), whole_screen());
    EXPECT_TRUE(diff.update(cells.data()).empty());
}

TEST(ScreenDiff, CursorChanges) {
    ScreenDiff diff;
    EXPECT_TRUE(diff.update_cursor({5, 6, true}));
    EXPECT_FALSE(diff.update_cursor({5, 6, true}));
    EXPECT_TRUE(diff.update_cursor({5, 7, true}));
    EXPECT_TRUE(diff.update_cursor({5, 7, false}));
    EXPECT_FALSE(diff.update_cursor({5, 7, false}));
    // Invalidating forgets the cursor as well as the cells, so the same position and visibility
    // count as a change again.
    diff.invalidate();
    EXPECT_TRUE(diff.update_cursor({5, 7, false}));
}

}  // namespace
