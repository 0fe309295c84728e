// The settings every part of the program reads, as the main settings file
// gives them (read at start-up by the program's own configuration).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Longest function-key texts, in characters.
constexpr size_t FKEY_TEXT_MAX = 64;
constexpr size_t FKEY_HELP_MAX = 19;
constexpr int FKEY_COUNT = 10;

// What Shift-Fn and Ctrl-Fn type, and their lines in the help screen.
struct fkey_entry {
    std::string shift_text;
    std::string shift_help;
    std::string ctrl_text;
    std::string ctrl_help;
};

// The settings of the main settings file.
struct cfg_state {
    // hours subtracted from the PC clock to give GMT
    int16_t gmt_offset = 0;
    // lines 3 and 4 of the main settings file, unused but written back by the setup menu
    std::string cfg_line3;
    std::string cfg_line4;
    // the function keys, fkey_def[n - 1] for key Fn
    fkey_entry fkey_def[FKEY_COUNT];
    // 1: connections are written to the connect log
    int16_t connect_log_on = 1;
};
extern cfg_state cfg;

// The GMT hour (0 to 23) of an hour of the PC clock: the hour the clock on
// the screen shows, and the one timed events follow.
int gmt_hour(int pc_hour);

// Forgets the settings read: the values before the files were read.
void settings_reset();
