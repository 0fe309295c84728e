// File names another station may send with bytes outside printable ASCII,
// for the tests of every place that takes a name from a station: a PMS
// caller's command, a YAPP header, a UU begin line.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace hostile {

struct HostileName {
    const char* what;
    std::string name;
};

inline void PrintTo(const HostileName& c, std::ostream* os) { *os << c.what; }

inline const std::vector<HostileName> HOSTILE_NAMES = {
    {"escape sequence", "A\x1B[2J.TXT"},
    {"bell", "A\aB.TXT"},
    {"ctrl A",
     "\x01"
     "AB.TXT"},
    {"tab", "A\tB.TXT"},
    {"nul", std::string("A\0B.TXT", 7)},
    {"del",
     "A\x7F"
     "B.TXT"},
    {"byte 128", "A\x80.TXT"},
    {"byte 255", "A\xFF.TXT"},
    {"code page letters", "CAF\xC9.TXT"},
};

// The names of the table that hold none of these bytes: a NUL ends the name
// of a YAPP header, and the PMS's line input drops a NUL and takes a DEL as
// a backspace, so those names never reach what those tests look at.
inline std::vector<HostileName> hostile_names_without(std::initializer_list<char> bytes) {
    std::vector<HostileName> kept;
    for (const HostileName& h : HOSTILE_NAMES)
        if (std::none_of(bytes.begin(), bytes.end(), [&](char b) { return h.name.find(b) != std::string::npos; }))
            kept.push_back(h);
    return kept;
}

// 70 letters and an extension: 74 characters, cut to YAPP_NAME_MAX with the extension kept.
inline const std::string LONG_NAME = std::string(70, 'L') + ".TXT";
inline const std::string LONG_NAME_CUT = "LLLLLLLL.TXT";

}  // namespace hostile
