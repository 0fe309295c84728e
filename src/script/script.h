// The script language: one script at a time, run straight from its open file
// (the file position is the point of execution), and the matching of
// received text that its waits depend on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DosFile;

// What the running script waits for.
constexpr int16_t SCRIPT_NONE = -1;
constexpr int16_t SCRIPT_REPLY = 0;     // its reply text to be typed out
constexpr int16_t SCRIPT_WHEN = 1;      // a received line ending in a text
constexpr int16_t SCRIPT_READ = 2;      // message numbers, up to the prompt
constexpr int16_t SCRIPT_SCAN = 4;      // whichever IF text arrives first
constexpr int16_t SCRIPT_UNTIL = 5;     // every received character of a loop
constexpr int16_t SCRIPT_READ_OUT = 6;  // the collected messages asked for at each prompt

constexpr int16_t DO_LEVELS = 9;

// An IF line of the SCAN waited for: its text and where its lines start.
struct scan_entry {
    std::string text;
    long position;
};

// TIMEOUT: how long any wait of the script may last (0: for ever) and the
// label it then goes on at; a new script starts without one.
struct wait_bound {
    uint64_t ms = 0;
    std::string label;
};

// The running script and what it waits for.
struct script_run_state {
    DosFile* script_file = nullptr;  // the running script, or none
    int16_t script_state = SCRIPT_NONE;
    std::string script_line;     // the statement last read, at most 255 characters
    std::string match_line;      // received since the last carriage return, at most 255
    std::string script_pattern;  // the text a WHEN, READ or UNTIL waits for
    std::vector<scan_entry> scan_table;
    long do_stack[DO_LEVELS + 1] = {};  // levels 1 to 9: the line after each open DO
    int16_t do_depth = 0;
    std::vector<long> read_list;  // the numbers READ collected; its end is the marker
    size_t read_index = 0;
    wait_bound script_timeout;
    uint64_t wait_began = 0;  // when the wait under way began
    // Set while a DO loop runs again for a character that did not end it: the
    // loop's wait goes on, and so does its clock.
    bool loop_repeating = false;
};
extern script_run_state script_run;

// Opens the script at path in place of a running one, without running it
// yet (the start-up script waits for the screen and the link). False when
// it cannot be opened: then no script runs.
bool script_open(const std::string& path);
// Starts the script at path in place of a running one.
void script_start(const std::string& path);
// Ends the running script: its file closed, nothing waited for.
void script_stop();
// Runs the script on until it has to wait; with no script it only resets
// the type-ahead.
void script_continue();
// A byte received from the link, after it has been shown.
void script_match_char(uint8_t c);
// Whether the script waits on received characters (WHEN, IF, UNTIL), so that
// each must come through script_match_char on its own.
bool script_watches_chars();
// Received text while the script does not watch characters: collected as
// script_match_char byte by byte would collect it.
void script_match_text(std::string_view text);
// A complete received line, for READ.
void script_match_line(const std::string& line);

// Called every second: a wait of the script that has lasted longer than its
// TIMEOUT without what it waits for ends, and the script goes on at the
// TIMEOUT's label.
void script_check_timeout();

// What a script calls back in the terminal above it: the terminal hands these
// in when it is attached; until then each does nothing.
struct ScriptTerminal {
    int (*capture_open)(const std::string& name);     // LOG: received text captured into a file
    void (*capture_end)();                            // the capture closed
    void (*run_command)(const std::string& command);  // RUN: a DOS command
    void (*typeahead_set)(const std::string& text);   // REPLY: the text typed as if keyed
    void (*typeahead_reset)();                        // the type-ahead emptied and stopped
};
extern ScriptTerminal script_terminal;

// No script running, as at start; its file is the machine's to close.
void script_reset();
