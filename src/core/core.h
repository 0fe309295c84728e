// The program's entry and the state of its main loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interrupt 1Ch: counts the tick (program.wait_ticks, then program.tick_count) and passes it
// on to the handler installed before.
void tick_handler();

// Builds the main screen: the frame with its title box and lines, the status
// line, the saved screens, the terminal windows and the input pane, in the
// colours of the colour set.
void main_screen_build();

// Runs the program with its command line (argv[0] is the program's own path
// in the home directory). Returns the exit code.
int vorn_main(const std::vector<std::string>& argv);

// Every module of the program back to its state at start, as a fresh machine
// starts it: settings forgotten, windows freed, every pointer to a window or
// a file cleared. Open files belong to the machine, whose reset closes them.
void program_reset();
