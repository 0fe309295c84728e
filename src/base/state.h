// Program-wide state shared by every subsystem.
#pragma once

#include <cstdint>
#include <string>

struct program_state {
    // the program's directory with its trailing separator; prefix of every data file path
    std::string home_dir;
    // name of the main settings file inside home_dir ("vorn.cfg" unless -T gives another)
    std::string cfg_name = "vorn.cfg";
    // set by -D: the link, the PMS and the tools show what they do
    int16_t debug_mode = 0;
    // timer ticks since start-up, wrapping at 65536; drives the once-a-second work
    uint16_t tick_count = 0;
    // timer ticks since the last reset by the link's quiet wait
    uint16_t wait_ticks = 0;
};
extern program_state program;

// Puts the shared state back to its values at start.
void state_reset();
