// The script language: one script at a time, run straight from its open file,
// and the matching of received text that its waits depend on.
#pragma once

#include <cstdint>
#include <string>

struct DosFile;

// What the running script waits for.
constexpr int16_t SCRIPT_NONE = -1;
constexpr int16_t SCRIPT_WHEN = 0;
constexpr int16_t SCRIPT_REPLY = 1;
constexpr int16_t SCRIPT_SCAN = 2;
constexpr int16_t SCRIPT_UNTIL = 3;
constexpr int16_t SCRIPT_READ = 4;
constexpr int16_t SCRIPT_READ_OUT = 5;

extern DosFile* script_file;        // the running script, or none
extern int16_t script_state;
extern std::string match_line;      // received since the last carriage return, at most 255

// Starts the script at path, closing a running one.
void script_start(const std::string& path);
// Runs the script on until it has to wait; with no script it only resets
// the type-ahead.
void script_continue();
// A byte received from the link, after it has been shown.
void script_match_char(uint8_t c);
// A complete received line.
void script_match_line(const std::string& line);

// No script running, as at start; its file is the machine's to close.
void script_reset();
