// What passes over the node's connections, for those that keep it: the QSO
// log and the recorder. Each hears every connection from its start to its end.
#pragma once

#include <cstdint>
#include <string>

class NodeTap {
public:
    virtual ~NodeTap() = default;
    // A connection to the station call is made at now_ms: it connected to
    // target (the node's call or an application name), or, with target empty,
    // the node called it.
    virtual void tap_open(uint64_t now_ms, const std::string& call, const std::string& target) = 0;
    // Bytes the station sent (from_station) or was sent.
    virtual void tap_bytes(uint64_t now_ms, const std::string& call, bool from_station, const std::string& bytes) = 0;
    // The connection has ended; by_station when the station asked to end it.
    virtual void tap_close(uint64_t now_ms, const std::string& call, bool by_station) = 0;
};

// Bytes as one line of text: printable ASCII as it stands, a backslash
// doubled, a carriage return "\r", a line feed "\n", any other byte "\xNN".
std::string tap_escape(const std::string& bytes);
// The bytes of an escaped text; false when it holds an escape tap_escape
// never writes.
bool tap_unescape(const std::string& text, std::string& bytes);
// Opens path to write, made when new (flags add O_APPEND or O_TRUNC), and
// keeps it the owner's alone (mode 0600) whatever the umask, a file that was
// there too: a script's BBS password passes through in the clear. The
// descriptor, or -1.
int tap_open_private(const std::string& path, int flags);
