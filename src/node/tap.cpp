/*
 * Turns raw connection bytes into one line of printable text and back, and opens owner-only files
 * for writing. The two conversions share no state, and decoding reverses what encoding wrote.
 */
#include "node/tap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "node/node.h"

std::string tap_escape(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        // Where char is signed, 0xE9 would otherwise reach %02X as a negative int and print
        // FFFFFFE9.
        unsigned char b = static_cast<unsigned char>(c);
        if (c == '\\') text += "\\\\";
        else if (c == '\r') text += "\\r";
        else if (c == '\n') text += "\\n";
        else if (b >= 32 && b < 127) text += c;
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", b);
            text += hex;
        }
    }
    return text;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool tap_unescape(const std::string& text, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // A backslash that ends the text fails; bytes then keeps what was decoded so far.
        if (++i >= text.size()) return false;
        char c = text[i];
        if (c == '\\') bytes += '\\';
        else if (c == 'r') bytes += '\r';
        else if (c == 'n') bytes += '\n';
        else if (c == 'x' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            // For "\x1B": 1 * 16 + 11 = 27.
            bytes += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            // Stops on the second digit; the loop's ++i passes it.
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

int tap_open_private(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    // The mode given to open applies only to a new file, so fchmod covers an existing one; its
    // failure is logged and the descriptor still returned.
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) node_log("%s is not kept private: %s", path.c_str(), std::strerror(errno));
    return fd;
}
