// The telnet listener: users reach the node over TCP. A user gives a
// callsign (and a password when a users file is set), then at the node
// prompt "C <own call>" reaches the terminal's stream, "C MH" or "MH" the
// heard-list service, "B" or "BYE" leaves. While connected every byte goes
// to the stream: CR LF and LF become CR; CR from the program becomes CR LF.
//
// The listener binds to 127.0.0.1 unless told otherwise; any other address
// needs a users file. Its lines are "CALL SALT:HEX", where HEX is the SHA-256
// of the salt followed by the password, in hex, as
//     printf '%s' 'SALTpassword' | sha256sum
// prints it. Lines starting with "#" and blank lines are skipped. A user is
// looked up by callsign without SSID.
//
// Sockets are non-blocking; the node waits on them through poll_fds and
// handles them in service. Every input buffer is capped, so that no client
// can make the node hold more than a few kilobytes for it.
#pragma once

#include <poll.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Node;
class TelnetClient;

constexpr size_t TELNET_LINE_CAP = 256;     // longest line at the prompts
constexpr size_t TELNET_IN_CAP = 1024;      // bytes read but not yet taken by the node
constexpr size_t TELNET_OUT_CAP = 4096;     // bytes for the user the node may add
constexpr size_t TELNET_OUT_LIMIT = 65536;  // beyond this the user is not reading: drop
constexpr size_t TELNET_MAX_CLIENTS = 16;

class TelnetListener {
public:
    explicit TelnetListener(Node& node);
    ~TelnetListener();
    TelnetListener(const TelnetListener&) = delete;
    TelnetListener& operator=(const TelnetListener&) = delete;

    // Listens on "[ADDR:]PORT" (port 0 takes a free one); false with the
    // reason in error.
    bool open(const std::string& where, const std::string& users_file, std::string& error);
    uint16_t port() const { return port_; }
    void poll_fds(std::vector<pollfd>& fds) const;
    // Accepts users, moves their bytes, lets go of those that have left.
    void service();

private:
    void accept_clients();

    Node& node_;
    int fd_ = -1;
    uint16_t port_ = 0;
    bool passwords_ = false;
    std::map<std::string, std::string> users_;   // callsign -> "SALT:HEX"
    std::vector<std::unique_ptr<TelnetClient>> clients_;
};

// Splits "[ADDR:]PORT"; ADDR is an IPv4 address or "localhost", 127.0.0.1
// when left out. False when either part is not valid.
bool telnet_parse_address(const std::string& where, std::string& addr, uint16_t& port);

// Whether password matches a users-file hash "SALT:HEX".
bool telnet_password_ok(const std::string& hash, const std::string& password);
