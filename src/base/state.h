// Program-wide state shared by every subsystem.
#pragma once

#include <cstdint>
#include <string>

// the program's directory with its trailing separator; prefix of every data file path
extern std::string home_dir;
// name of the main settings file inside home_dir ("vorn.cfg" unless -T gives another)
extern std::string cfg_name;
// set by -D: the link, the PMS and the tools show what they do
extern int16_t debug_mode;
// timer ticks since start-up, wrapping at 65536; drives the once-a-second work
extern uint16_t tick_count;
// timer ticks since the last reset by the link's quiet wait
extern uint16_t wait_ticks;

// Puts the shared state back to its values at start.
void state_reset();
