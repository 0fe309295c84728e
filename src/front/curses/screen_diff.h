// Damage tracking for the terminal: a copy of what the terminal shows, so that
// only the cells that changed are drawn again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc.h"

// Cells changed on one row, from col on.
struct CellRun {
    int row;
    int col;
    int count;
    bool operator==(const CellRun&) const = default;
};

// Where the terminal shows the cursor.
struct CursorState {
    int row;
    int col;
    bool visible;
    bool operator==(const CursorState&) const = default;
};

class ScreenDiff {
public:
    // Forgets what the terminal shows (after a resize, or after a program
    // used the terminal): the next updates report every cell and the cursor.
    void invalidate();
    // The runs of cells (VIDEO_CELLS, row by row) that differ from what the
    // terminal shows, which are then taken as shown.
    std::vector<CellRun> update(const uint16_t* cells);
    // Takes the cursor as shown; true when the terminal showed it otherwise.
    bool update_cursor(const CursorState& cursor);

private:
    std::array<uint16_t, VIDEO_CELLS> shown_{};
    bool cells_known_ = false;
    CursorState cursor_{};
    bool cursor_known_ = false;
};
