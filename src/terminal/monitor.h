// The QSO monitor: the conversation of two stations heard, shown in the
// terminal window from the frames the node monitors, and Alt-J, which picks
// the two from the connections heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The two stations whose conversation the monitor follows.
struct monitor_pair_t {
    std::string first;  // up to 10 characters
    std::string second;
    int16_t monitoring = 0;  // while set, the main loop does not show received bytes
};

// What monitor_classify makes of a line.
constexpr int MONITOR_NOT_HEADER = -1;
constexpr int MONITOR_FIRST_TO_SECOND = 1;
constexpr int MONITOR_OTHER_FRAME = 2;
constexpr int MONITOR_SECOND_TO_FIRST = 3;

constexpr int MONITOR_LINES = 10;
constexpr size_t MONITOR_LINE_MAX = 255;

// The pair followed, and the repeat filter: the text lines of the last frame
// shown, so that a retransmitted frame is not shown again.
struct monitor_state {
    monitor_pair_t monitor_pair;
    std::string monitor_lines[MONITOR_LINES];
    int16_t monitor_index = 0;       // 0 to 9: the line of the frame that comes next
    int16_t monitor_collecting = 0;  // a header of the pair was seen; its text lines are shown
    int16_t monitor_newline = 0;     // a line end is due before the next text
    int16_t monitor_last_dir = 0;    // 1 or 3, the direction of the last header of the pair; 0 at first
};
extern monitor_state monitor;

// A frame from the first to the second station of monitor_pair, the other
// way round, any other frame, or not a header (the MONITOR_ values).
int monitor_classify(const std::string& line);
// While monitoring, each received line (script_run.match_line): the text of the pair's
// frames goes to the terminal window, repeats and other stations' frames do not.
void monitor_line();
// The frame's row-17 line, with the monitored pair on it while monitoring.
void monitor_draw_title();
// Alt-J: list the connections heard, choose one to monitor, or stop monitoring.
void monitor_connects();

// Nothing monitored, as at start.
void monitor_reset();
