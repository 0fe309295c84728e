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
// Telnet commands that stand for a key reach the program as that key: IP as
// Ctrl-C (03h), SUSP and EOF as Ctrl-Z (1Ah), EC as backspace (08h). AYT is
// answered "\r\n[vorn: yes]\r\n". At the login and node prompts DEL (7Fh)
// erases like backspace.
//
// A client that negotiates binary transmission (option 0) gets it in the
// direction it asks for: every byte as it stands, so that a YAPP transfer
// passes whole; IAC is doubled on the way out and undoubled on the way in
// either way.
//
// A user the node vouches for (Peer::peer_vouched) is one whose password was
// checked, or any user of a listener on a loopback address: the station's own
// machine.
//
// Sockets are non-blocking; the node waits on them through poll_fds and
// handles them in service. Every input buffer is capped, so that no client
// can make the node hold more than a few kilobytes for it, and every wait
// short of a connection has a limit, so that silent clients cannot keep the
// slots: the login (callsign and password) must be done within
// TELNET_LOGIN_MS of connecting, the node prompt closes after TELNET_IDLE_MS
// without input, and a closing user has TELNET_LINGER_MS to take the last
// text. After a wrong password (or an unknown callsign) the login starts
// again at "Callsign: ", but only after TELNET_RETRY_MS, doubled for each
// further failure, and what is typed meanwhile is dropped; the connection
// closes at TELNET_MAX_FAILURES. Wrong passwords also count over all
// connections (TelnetGuard), so that new connections do not start the
// guessing afresh. A user who takes nothing of what waits for them for
// NET_STALL_MS is dropped. These times run on the node's time, the one given
// to service. Every log line names the user's address.
#pragma once

#include <poll.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "node/net.h"

class Node;
class TelnetClient;

constexpr size_t TELNET_LINE_CAP = 256;     // longest line at the prompts
constexpr size_t TELNET_IN_CAP = 65536;     // bytes read but not yet taken by the node
constexpr size_t TELNET_OUT_CAP = 4096;     // bytes for the user the node may add
constexpr size_t TELNET_OUT_LIMIT = 65536;  // beyond this the user is not reading: drop
constexpr size_t TELNET_MAX_CLIENTS = 16;
constexpr uint64_t TELNET_LOGIN_MS = 60 * 1000;                   // to give callsign and password
constexpr uint64_t TELNET_IDLE_MS = 15 * 60 * 1000;               // at the node prompt without input
constexpr uint64_t TELNET_LINGER_MS = 10 * 1000;                  // to take the text before a close
constexpr uint64_t TELNET_RETRY_MS = 1000;                        // after the first wrong password
constexpr int TELNET_MAX_FAILURES = 3;                            // wrong passwords before the close
constexpr int TELNET_GUESS_FREE = 3;                              // over all connections, before the waits
constexpr uint64_t TELNET_GUESS_MAX_MS = 30 * 60 * 1000;          // the longest of those waits
constexpr uint64_t TELNET_GUESS_FORGET_MS = 24 * 60 * 60 * 1000;  // failures this old are forgotten
constexpr size_t TELNET_GUESS_RECORDS = 4096;                     // callsigns, and addresses, remembered

// Wrong passwords (and unknown callsigns) over all connections: per callsign
// from any address, and per source address for any callsign. Past
// TELNET_GUESS_FREE of them, the n-th makes the next try wait
// TELNET_RETRY_MS << (n - 1), up to TELNET_GUESS_MAX_MS: a connection's own
// doubling carried on across connections. During the wait a login for that
// callsign, or from that address, is refused before its password is looked
// at, and such a refusal is no guess, so it does not lengthen the wait. The
// right password clears its callsign's count; an address's count is forgotten
// after TELNET_GUESS_FORGET_MS without a failure.
class TelnetGuard {
public:
    // When a login for call (without SSID) from address may next have its
    // password looked at; at or before now: at once.
    uint64_t open_at(const std::string& call, uint32_t address) const;
    void failed(const std::string& call, uint32_t address, uint64_t now);
    void passed(const std::string& call);

private:
    struct Count {
        int failures = 0;
        uint64_t last = 0;     // the latest failure
        uint64_t open_at = 0;  // when the next try is looked at
    };
    template <class Key>
    static void count(std::map<Key, Count>& counts, const Key& key, uint64_t now);
    template <class Key>
    static uint64_t open_at(const std::map<Key, Count>& counts, const Key& key);

    std::map<std::string, Count> calls_;
    std::map<uint32_t, Count> addresses_;
};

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
    // Notes whether the last wait found a user waiting to be accepted.
    void polled(const std::vector<pollfd>& fds);
    // The earliest time a user's wait ends, or PC_NEVER.
    uint64_t next_due() const;
    // The users held (those leaving included), and the bytes held for them:
    // their lines, what they sent for the node, what waits to go to them.
    size_t users() const { return clients_.size(); }
    size_t bytes_held() const;
    // Accepts users (when the last wait found one waiting, or nothing is
    // known of it), moves their bytes, ends the waits due by now_ms, lets go
    // of those that have left.
    void service(uint64_t now_ms);
    // Writes what each user has waiting, in one piece each.
    void flush();

private:
    void accept_clients(uint64_t now_ms);

    Node& node_;
    int fd_ = -1;
    uint16_t port_ = 0;
    bool passwords_ = false;
    bool loopback_ = false;
    bool readiness_known_ = false;              // polled has seen the listener since the last service
    bool readable_ = false;                     // and found a user waiting
    std::map<std::string, std::string> users_;  // callsign -> "SALT:HEX"
    TelnetGuard guard_;
    std::vector<std::unique_ptr<TelnetClient>> clients_;
};

// Splits "[ADDR:]PORT"; ADDR is an IPv4 address or "localhost", 127.0.0.1
// when left out. False when either part is not valid.
bool telnet_parse_address(const std::string& where, std::string& addr, uint16_t& port);

// The program's bytes as a telnet connection carries them to the far end,
// appended to out while it holds fewer than cap bytes: CR as CR LF (unless
// binary, where a CR stands alone), IAC (255) doubled. The bytes taken.
size_t telnet_encode(const std::string& bytes, bool binary, size_t cap, std::string& out);

// Whether password matches a users-file hash "SALT:HEX".
bool telnet_password_ok(const std::string& hash, const std::string& password);
