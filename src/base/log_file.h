// The program's appended logs: each entry the stamp "dd-Mon-yy hh:mm " of
// the PC clock less cfg.gmt_offset, then its text.
#pragma once

#include <string>

// Appends one entry to the log at path, creating it when it does not exist;
// a log that can be neither opened nor created is passed over.
void log_append(const std::string& path, const std::string& text);

// A line for the operator about something the program passed over (a damaged
// file), in "%sdebug.log"; text without its line end.
void debug_log(const std::string& text);
