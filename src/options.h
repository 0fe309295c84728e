// The Linux options, given before the program's own.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct LaunchOptions {
    std::string home;                              // ends with "/"
    bool init = false;
    bool mono = false;
    bool headless = false;
    bool help = false;
    std::string printer;                           // empty: printer.txt in home
    std::vector<std::pair<int, std::string>> drives;  // drive (0 = A), host directory
    std::vector<std::string> program_args;         // the program's own options
};

// Parses argv. On a bad option returns false with a message in error.
bool parse_launch_options(const std::vector<std::string>& argv, LaunchOptions& out, std::string& error);

// The text of --help.
std::string launch_usage();

// Makes the home directory and the folders the program keeps its files in.
// Returns false with a message in error when it cannot.
bool init_home(const std::string& home, std::string& error);
