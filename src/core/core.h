// The program's entry and its program-wide state.
#pragma once

#include <string>
#include <vector>

// Runs the program with its command line (argv[0] is the program's own path
// in the home directory). Returns the exit code.
int vorn_main(const std::vector<std::string>& argv);
