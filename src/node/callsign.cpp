// Callsign checks and the address form of a call.
#include "node/callsign.h"

#include <cctype>

#include "platform/text.h"

namespace {

// Checks callsigns given as text, writes them back in one normal form and packs them into the
// seven address bytes. Parsing upper-cases the text, splits it at the first dash and tests each
// half; the normaliser is that parse followed by the text form.
bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

// Whether an upper-case base call is prefix (1-2 letters or digits), one
// digit, then 1-4 letters, at most the 6 characters an address holds.
bool base_valid(const std::string& b) {
    if (b.size() < 3 || b.size() > 6) return false;
    for (size_t prefix = 1; prefix <= 2; ++prefix) {
        // Tries the digit after one character, then after two: "G0ABC" fits at once, while
        // "2E0ABC" fails on the E and fits with prefix "2E".
        if (prefix + 2 > b.size() || !is_digit(b[prefix])) continue;
        size_t suffix = b.size() - prefix - 1;
        if (suffix < 1 || suffix > 4) continue;
        bool ok = true;
        for (size_t i = 0; i < prefix; ++i) ok = ok && (is_letter(b[i]) || is_digit(b[i]));
        for (size_t i = prefix + 1; i < b.size(); ++i) ok = ok && is_letter(b[i]);
        if (ok) return true;
    }
    return false;
}

// Reads an SSID of one or two digits, 0 to 15.
bool ssid_parse(const std::string& s, int& out) {
    // An empty SSID is refused, so a trailing dash as in "G0ABC-" fails.
    if (s.empty() || s.size() > 2) return false;
    int v = 0;
    for (char c : s) {
        if (!is_digit(c)) return false;
        v = v * 10 + (c - '0');
    }
    if (v > 15) return false;
    out = v;
    return true;
}

}  // namespace

bool callsign_parse(const std::string& text, Callsign& out) {
    std::string up;
    for (char c : text) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t dash = up.find('-');
    Callsign call;
    call.base = up.substr(0, dash);
    if (!base_valid(call.base)) return false;
    if (dash != std::string::npos && !ssid_parse(up.substr(dash + 1), call.ssid)) return false;
    // Written only after both checks, so a failed parse leaves out untouched.
    out = call;
    return true;
}

std::string callsign_text(const Callsign& call) {
    if (call.ssid == 0) return call.base;
    return call.base + "-" + std::to_string(call.ssid);
}

bool callsign_normal(const std::string& text, std::string& out) {
    Callsign call;
    if (!callsign_parse(text, call)) return false;
    out = callsign_text(call);
    return true;
}

void callsign_address(const Callsign& call, uint8_t out[7]) {
    for (size_t i = 0; i < 6; ++i) {
        char c = i < call.base.size() ? call.base[i] : ' ';
        // Blanks are shifted too, so padding goes out as 0x40.
        out[i] = static_cast<uint8_t>(static_cast<uint8_t>(c) << 1);
    }
    out[6] = static_cast<uint8_t>(0x60 | (call.ssid << 1));
}
