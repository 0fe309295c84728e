// The Linux options, given before the program's own.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct LaunchOptions {
    std::string home;  // ends with "/"
    bool init = false;
    bool mono = false;
    bool headless = false;
    bool help = false;
    std::string printer;                              // empty: printer.txt in home
    std::string call;                                 // the station's callsign for the node
    std::string telnet;                               // "[ADDR:]PORT" of the telnet listener
    std::string telnet_users;                         // callsigns and password hashes
    std::string agw;                                  // "HOST[:PORT]" of radio software's AGW port
    int agw_port = 1;                                 // its radio port, 1 for the first
    std::vector<std::string> kiss;                    // KISS TNCs, radio ports after the AGW one
    std::vector<std::string> routes;                  // "CALL=HOST:PORT" TCP routes
    std::string notify;                               // a command told of events
    bool qso_log = false;                             // every connection's traffic into log/
    std::string record;                               // the recording to write
    std::string replay;                               // the recording to play into the node
    int replay_speed = 1;                             // how many times as fast
    std::vector<std::pair<int, std::string>> drives;  // drive (0 = A), host directory
    std::vector<std::string> program_args;            // the program's own options
};

// Parses argv. On a bad option returns false with a message in error.
bool parse_launch_options(const std::vector<std::string>& argv, LaunchOptions& out, std::string& error);

// The text of --help.
std::string launch_usage();

// The station's callsign: --call, else the first line of the PMS settings
// file in the home directory, else nothing (the node keeps its own default).
std::string station_call(const LaunchOptions& options);
