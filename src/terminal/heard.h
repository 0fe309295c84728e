// The heard lists, read from the monitor header lines the node shows:
// "SRC>DEST,DIGI1,DIGI2 Port=1 <I C S0 R1>:" with the frame's text on the
// lines that follow. The QSO monitor, the heard-list service and the connect
// directory read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

// A received line taken apart as a monitor header.
struct monitor_header {
    bool is_header = false;   // false: source and destination are empty
    std::string source;       // from the start (after any "cmd:" prompts) to the first ">"
    std::string destination;  // after ">", up to the first "," or else the first " P"
};

// Any line off the air may come in; a line without ">" or without the " P"
// that must follow the destination is not a header.
monitor_header monitor_header_parse(const std::string& line);

// One station heard; newest first, an empty callsign ends the list.
struct heard_station {
    std::string call;   // as heard, SSID included: 3 to 9 characters
    int32_t heard = 0;  // calendar seconds, GMT
    uint16_t port = 0;  // the number after " Port="
};
constexpr int HEARD_STATIONS = 20;

// Two stations heard talking, as the frame that last showed them named them.
struct heard_pair {
    std::string source;  // up to 10 characters; empty for an unused entry
    std::string destination;
};
constexpr int HEARD_PAIRS = 10;

// What has been heard.
struct heard_state {
    heard_station heard_list[HEARD_STATIONS];
    heard_pair heard_connects[HEARD_PAIRS];
    // The source of the last header the connection tracker accepted; the
    // mail question names it.
    std::string mail_announcer;
    // The stations heard on the GMT day heard_day (in days since 1970).
    std::set<std::string> heard_today;
    int32_t heard_day = -1;
};
extern heard_state heard;

// Whether text is a callsign: one to six letters and digits, and an SSID of
// 0 to 15 after a "-".
bool is_callsign(const std::string& text);
// Whether a call of a header has from min to 9 characters.
bool call_length_within(const std::string& call, size_t min);

// Every received line: the pair it shows goes to the top of heard_connects.
void note_heard_connect(const std::string& line);
// Every received line: its source goes to the top of heard_list.
void note_heard_station(const std::string& line);

// The PC clock as GMT calendar seconds, the time the lists keep.
int32_t heard_now();
// "hh:mm:ss dd/mm/yy" of a calendar time, as the lists are shown.
std::string heard_time_text(int32_t t);

// Nothing heard, as at start.
void heard_reset();
