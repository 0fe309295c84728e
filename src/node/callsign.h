// Amateur callsigns as stations give them: a base call and an optional SSID
// ("G0ABC", "G0ABC-7"), checked at every boundary where a call comes in.
#pragma once

#include <cstdint>
#include <string>

struct Callsign {
    std::string base;  // upper case, 3 to 6 characters
    int ssid = 0;      // 0 to 15
};

// Parses a callsign: a prefix of one or two letters or digits, one digit and
// a suffix of one to three letters, then optionally "-" and an SSID of 0 to 15.
// Case does not matter. False when the text is not such a call.
bool callsign_parse(const std::string& text, Callsign& out);

// The call as the node shows it: upper case, "-SSID" only when the SSID is not 0.
std::string callsign_text(const Callsign& call);

// Normalises a call given as text; false when it is not a valid call.
bool callsign_normal(const std::string& text, std::string& out);

// The 7-byte address field of a call: six characters each shifted left one
// bit, padded with shifted blanks, then the SSID in bits 1 to 4 with the two
// reserved bits (5 and 6) set.
void callsign_address(const Callsign& call, uint8_t out[7]);
