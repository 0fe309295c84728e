// Damage tracking for the terminal.
#include "front/curses/screen_diff.h"

// Clearing the flags is enough: the stale copy in shown_ is ignored until update has rewritten it.
void ScreenDiff::invalidate() {
    cells_known_ = false;
    cursor_known_ = false;
}

std::vector<CellRun> ScreenDiff::update(const uint16_t* cells) {
    std::vector<CellRun> runs;
    for (int row = 0; row < VIDEO_ROWS; ++row) {
        const int base = row * VIDEO_COLS;
        int col = 0;
        while (col < VIDEO_COLS) {
            if (cells_known_ && cells[base + col] == shown_[static_cast<size_t>(base + col)]) {
                ++col;
                continue;
            }
            int start = col;
            // A run ends at an unchanged cell or the row's end: changes in columns 3, 4 and 6 give
            // {row, 3, 2} and {row, 6, 1}.
            while (col < VIDEO_COLS &&
                   (!cells_known_ || cells[base + col] != shown_[static_cast<size_t>(base + col)])) {
                shown_[static_cast<size_t>(base + col)] = cells[base + col];
                ++col;
            }
            runs.push_back({row, start, col - start});
        }
    }
    // Set only after the last row, since stale cells must not be compared before then.
    cells_known_ = true;
    return runs;
}

bool ScreenDiff::update_cursor(const CursorState& cursor) {
    // Compared before cursor_ is overwritten below.
    bool changed = !cursor_known_ || !(cursor == cursor_);
    cursor_ = cursor;
    cursor_known_ = true;
    return changed;
}
