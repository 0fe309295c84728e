// Heard lists, the QSO monitor, the heard-list service and the connect
// directory, all read from the monitor header lines the node shows:
// "SRC>DEST,DIGI1,DIGI2 Port=1 <I C S0 R1>:" with the frame's text on the
// lines that follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A received line taken apart as a monitor header.
struct monitor_header {
    bool is_header = false;    // false: source and destination are empty
    std::string source;        // from the start (after any "cmd:" prompts) to the first ">"
    std::string destination;   // after ">", up to the first "," or else the first " P"
};

// Any line off the air may come in; a line without ">" or without the " P"
// that must follow the destination is not a header.
monitor_header monitor_header_parse(const std::string& line);

// One station heard; newest first, an empty callsign ends the list.
struct heard_station {
    std::string call;     // as heard, SSID included: 3 to 9 characters
    int32_t heard = 0;    // calendar seconds, GMT
    uint16_t port = 0;    // the number after " Port="
};
constexpr int HEARD_STATIONS = 20;
extern heard_station heard_list[HEARD_STATIONS];

// Two stations heard talking, as the frame that last showed them named them.
struct heard_pair {
    std::string source;        // up to 10 characters; empty for an unused entry
    std::string destination;
};
constexpr int HEARD_PAIRS = 10;
extern heard_pair heard_connects[HEARD_PAIRS];

// The source of the last header the connection tracker accepted; the mail
// question names it.
extern std::string mail_announcer;

// Whether text is a callsign: one to six letters and digits, and an SSID of
// 0 to 15 after a "-".
bool is_callsign(const std::string& text);

// The two stations whose conversation the monitor follows.
struct monitor_pair_t {
    std::string first;        // up to 10 characters
    std::string second;
    int16_t monitoring = 0;   // while set, the main loop does not show received bytes
};
extern monitor_pair_t monitor_pair;

// What monitor_classify makes of a line.
constexpr int MONITOR_NOT_HEADER = -1;
constexpr int MONITOR_FIRST_TO_SECOND = 1;
constexpr int MONITOR_OTHER_FRAME = 2;
constexpr int MONITOR_SECOND_TO_FIRST = 3;

// The monitor's repeat filter: the text lines of the last frame shown, so
// that a retransmitted frame is not shown again.
constexpr int MONITOR_LINES = 10;
constexpr size_t MONITOR_LINE_MAX = 255;
extern std::string monitor_lines[MONITOR_LINES];
extern int16_t monitor_index;        // 0 to 9: the line of the frame that comes next
extern int16_t monitor_collecting;   // a header of the pair was seen; its text lines are shown
extern int16_t monitor_newline;      // a line end is due before the next text
extern int16_t monitor_last_dir;     // 1 or 3, the direction of the last header of the pair; 0 at first

// Every received line: the pair it shows goes to the top of heard_connects.
void note_heard_connect(const std::string& line);
// Every received line: its source goes to the top of heard_list.
void note_heard_station(const std::string& line);
// A frame from the first to the second station of monitor_pair, the other
// way round, any other frame, or not a header (the MONITOR_ values).
int monitor_classify(const std::string& line);
// While monitoring, each received line (match_line): the text of the pair's
// frames goes to the terminal window, repeats and other stations' frames do not.
void monitor_line();
// The frame's row-17 line, with the monitored pair on it while monitoring.
void monitor_draw_title();
// Alt-J: list the connections heard, choose one to monitor, or stop monitoring.
void monitor_connects();
// Serves the heard list to the station connected on the heard-list stream.
void heard_list_service();
// Alt-C: connect to a heard station, or run the script of a directory entry.
void connect_directory();

// Nothing heard and nothing monitored, as at start.
void heard_reset();
