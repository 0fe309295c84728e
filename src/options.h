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
    std::string call;                              // the station's callsign for the node
    std::string telnet;                            // "[ADDR:]PORT" of the telnet listener
    std::string telnet_users;                      // callsigns and password hashes
    std::vector<std::pair<int, std::string>> drives;  // drive (0 = A), host directory
    std::vector<std::string> program_args;         // the program's own options
};

// Parses argv. On a bad option returns false with a message in error.
bool parse_launch_options(const std::vector<std::string>& argv, LaunchOptions& out, std::string& error);

// The text of --help.
std::string launch_usage();

// The station's callsign: --call, else the first line of the PMS settings
// file in the home directory, else nothing (the node keeps its own default).
std::string station_call(const LaunchOptions& options);

// Makes a working home directory: the folders the program keeps its files
// in, a main settings file, the colour file (the monochrome set with mono),
// mailbox settings for the station's callsign (N0CALL when none) and its
// empty day, information and help texts. Files already there are kept.
// Returns false with a message in error when it cannot.
bool init_home(const std::string& home, const std::string& call, bool mono, std::string& error);
