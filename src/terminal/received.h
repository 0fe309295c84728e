// Received-line processing: what each line from the link means (history,
// heard lists, mail announcements, the script, the monitor, connects and
// disconnects), and the connect log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The received-line processing's state.
struct received_state {
    int16_t pms_command_window = 0;  // lines left in which "PMS" opens the mailbox
    int16_t bell_off = 0;            // 1: no tune for a caller (Alt-B)
    std::string rx_line;             // printable received characters since the last CR, at most 80
    int noted_connection = -1;       // the number the node gave the connection noted in caller_call; -1 for none
    int16_t bar_blinking = 0;        // 1: the connect bar blinks until its tune has played
};
extern received_state received_lines;

// A byte from the link: collected into the received line, shown, and offered
// to the script; a CR (or a full line) hands the line to processing.
void received_byte(uint8_t b);
// Takes at most most bytes from the link and handles them as received_byte
// would one by one, stopping early once stop() is true after one; runs of
// plain text within a line are shown and collected at once. False when it
// stopped because no more bytes were waiting.
bool received_from_link(size_t most, bool (*stop)());
// What a received line means; the PMS hands its own output lines here too.
void process_received_line(const std::string& received);
// Meets a connection on the terminal's stream that no line announced: one
// whose connect or disconnect line a session or a transfer read away (a quiet
// wait, a caller's input) is taken as if its line had come, so that a
// station that connected after a drop is always greeted.
void received_watch_connection();
// The connect bar stops blinking once its tune has played; the main loop asks
// on every pass.
void connect_bar_settle();
// One entry of the connect log: the date stamp, then text.
void connect_log(const std::string& text);

// No caller noted, as at start.
void received_reset();
