// TCP for the node: addresses and non-blocking connects for its ways out
// (the radio software's AGW port, TCP routes), and for every socket of the
// node the bytes held for the far end and the refusal of telnet options.
#pragma once

#include <netinet/in.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

// The most one read of a socket takes.
constexpr size_t NET_READ_BLOCK = 64 * 1024;

// Splits "HOST:PORT"; without ":PORT" the port is default_port, and a
// default of 0 means the port must be given. False when a part is missing or
// the port is not 1 to 65535.
bool net_split(const std::string& where, uint16_t default_port, std::string& host, uint16_t& port);

// The IPv4 address of host ("127.0.0.1", "localhost", a host name); false
// with the reason in error.
bool net_resolve(const std::string& host, uint16_t port, sockaddr_in& out, std::string& error);

// Starts a non-blocking connect; the socket, or -1 with the reason in error.
int net_connect(const sockaddr_in& to, std::string& error);

// How a connect started by net_connect stands: 1 made, 0 still under way,
// -1 failed with the reason in error.
int net_connect_done(int fd, std::string& error);

// A far end that takes none of the bytes held for it for this long is
// dropped: a peer that never reads cannot keep its slot and its bytes.
constexpr uint64_t NET_STALL_MS = 10 * 60 * 1000;

// The bytes held for a socket's far end, and since when it has taken none.
struct NetHeld {
    std::string bytes;
    bool full = false;        // the last send left bytes the socket would not take
    uint64_t full_since = 0;  // and the socket has taken nothing since then
};

// Sends what held has on a non-blocking socket until it is sent or the
// socket is full, taking what went. False, with the reason in error, when the
// far end has gone, when more than limit bytes wait for it, or when it has
// taken nothing for NET_STALL_MS by now_ms.
bool net_send_held(int fd, NetHeld& held, size_t limit, uint64_t now_ms, std::string& error);

// When a far end that goes on taking nothing is to be dropped, or UINT64_MAX.
uint64_t net_held_due(const NetHeld& held);

// The options a telnet far end has been refused. Each option's request (WILL
// or DO) is answered (DONT or WONT) the first time only: the refusal leaves
// the option off, and asking again would not change that, so it goes
// unanswered. No negotiation loops, and a flood of requests gets no flood of
// answers.
class TelnetRefusals {
public:
    // The answer to the far end's verb (WILL, WONT, DO or DONT) for option,
    // with its IAC; "" when none is due.
    std::string answer(uint8_t verb, uint8_t option);

private:
    std::bitset<256> will_;  // the far end's WILL has been answered DONT
    std::bitset<256> do_;    // the far end's DO has been answered WONT
};

// Sends what an interactive socket is given at once, without waiting to
// gather more: the node writes what is ready in one piece per wait.
void net_no_delay(int fd);
