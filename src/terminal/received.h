// Received-line processing: what each line from the link means (history,
// heard lists, mail announcements, the script, the monitor, connects and
// disconnects), and the connect log.
#pragma once

#include <cstdint>
#include <string>

extern int16_t pms_command_window;     // lines left in which "PMS" opens the mailbox

// Works on rx_line (and match_line), the line the main loop handed over.
void process_received_line();
// Meets a connection on the terminal's stream that no line announced: one
// whose connect or disconnect line a session or a transfer read away (a quiet
// wait, a caller's input) is taken as if its line had come, so that a
// station that connected after a drop is always greeted.
void received_watch_connection();
// One entry of the connect log: the date stamp, then text.
void connect_log(const std::string& text);

// No caller noted, as at start.
void received_reset();
