#include "start_advice.h"

#include <filesystem>

namespace {

// What a failure names: the file below the home, from the message's tail or
// the settings file's name.
enum class Names { FIXED, MESSAGE_TAIL, SETTINGS };

// One failure of the start-up: how its message starts, the file it is about,
// and what to do.
struct Failure {
    const char* message;
    Names names;
    const char* file;    // for FIXED
    const char* looked;  // "looked for" a missing file, "read" a bad one
    const char* to_do;   // "" for the advice to make the home with --init
};

// Searched in order: the colour file's message is also a missing file's.
constexpr Failure FAILURES[] = {
    {"Missing File - VORN.CLR", Names::FIXED, "vorn.clr", "looked for", ""},
    {"Missing File - ", Names::MESSAGE_TAIL, "", "looked for", ""},
    {"Unrecognised COM Port ", Names::SETTINGS, "", "read",
     "its first line must be the node stream of the terminal, 1 to 15"},
    {"Missing Information in VORNPMS.CFG", Names::FIXED, "pms/vornpms.cfg", "read",
     "it ends before a line it needs (the README lists them); move it away and run "
     "\"vorn --home %s --init\" for a new one"},
};

// The home as the operator gives it: without the trailing "/".
std::string shown_home(const std::string& home) {
    return home.size() > 1 && home.back() == '/' ? home.substr(0, home.size() - 1) : home;
}

// The last line of the console text, without its line end.
std::string last_line(const std::string& console) {
    std::string text = console;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t cut = text.find_last_of('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// Puts the home in place of "%s".
std::string with_home(std::string text, const std::string& home) {
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, home);
    return text;
}

// What to do about a missing file: make the home, or add what it lacks.
std::string init_advice(const std::string& home) {
    std::string command = "\"vorn --home " + shown_home(home) + " --init\"";
    if (!std::filesystem::is_directory(home))
        return "there is no home directory " + shown_home(home) + ": run " + command + " to make one";
    return "run " + command + " to add what the home lacks (files already there are kept)";
}

}  // namespace

std::string start_failure_advice(const std::string& console, const std::string& home,
                                 const std::string& settings_name) {
    std::string message = last_line(console);
    for (const Failure& f : FAILURES) {
        if (message.rfind(f.message, 0) != 0) continue;
        std::string file = f.names == Names::FIXED      ? f.file
                           : f.names == Names::SETTINGS ? settings_name
                                                        : message.substr(std::string(f.message).size());
        std::string to_do = *f.to_do ? with_home(f.to_do, shown_home(home)) : init_advice(home);
        return "vorn: " + std::string(f.looked) + " " + home + file + "\nvorn: " + to_do + "\n";
    }
    return "";
}
