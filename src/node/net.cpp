// Addresses and non-blocking connects.
#include "node/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Splits at the last colon, so "host:8000" gives "host" and 8000. Without a colon the default port
// is used, and a default of 0 makes the port compulsory, as kiss_parse does. host may already be
// overwritten when this returns false.
bool net_split(const std::string& where, uint16_t default_port, std::string& host, uint16_t& port) {
    size_t colon = where.rfind(':');
    host = where.substr(0, colon);
    if (host.empty()) return false;
    if (colon == std::string::npos) {
        port = default_port;
        return default_port != 0;
    }
    std::string digits = where.substr(colon + 1);
    // Five digits at most keep v within 99999, so the sum cannot overflow before the range check
    // below.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v == 0 || v > 65535) return false;
    port = static_cast<uint16_t>(v);
    return true;
}

// Takes the first IPv4 address found. The lookup blocks, so KissPort does it once in open and
// keeps the address for its retries.
bool net_resolve(const std::string& host, uint16_t port, sockaddr_in& out, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        error = "cannot find " + host + ": " + gai_strerror(rc);
        return false;
    }
    out = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The lookup was given no service name, so the port has to be filled in here.
    out.sin_port = htons(port);
    ::freeaddrinfo(found);
    return true;
}

int net_connect(const sockaddr_in& to, std::string& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // EINPROGRESS is the usual result on a non-blocking socket: the caller owns the descriptor and
    // polls net_connect_done for the outcome.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS) return fd;
    // Read before close, which may change errno.
    error = std::strerror(errno);
    ::close(fd);
    return -1;
}

// Returns 1 when connected, 0 while pending and -1 with the reason in error; it never waits.
int net_connect_done(int fd, std::string& error) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return 0;
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connect also makes the socket writable, so only SO_ERROR tells the two apart.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == 0) return 1;
    error = std::strerror(err);
    return -1;
}

void net_no_delay(int fd) {
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// Sends what held has; the clock of a far end that takes nothing starts at
// the first send it leaves unfinished and starts again with every byte taken.
bool net_send_held(int fd, NetHeld& held, size_t limit, uint64_t now_ms, std::string& error) {
    size_t before = held.bytes.size();
    while (!held.bytes.empty()) {
        // MSG_NOSIGNAL turns a closed far end into an EPIPE error instead of a SIGPIPE that would
        // end the process.
        ssize_t n = ::send(fd, held.bytes.data(), held.bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            held.bytes.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            break;
        } else {
            error = n < 0 ? std::strerror(errno) : "the far end closed the connection";
            return false;
        }
    }
    if (held.bytes.empty() || held.bytes.size() < before || !held.full) {
        held.full = !held.bytes.empty();
        held.full_since = now_ms;
    }
    // Checked after sending, so only bytes the socket would not take count against the limit.
    if (held.bytes.size() > limit) {
        error = "not reading";
        return false;
    }
    if (held.full && now_ms - held.full_since >= NET_STALL_MS) {
        error = "took nothing for ten minutes";
        return false;
    }
    return true;
}

// The moment at which net_send_held would give up, for use as a wake-up time; UINT64_MAX when
// nothing is held.
uint64_t net_held_due(const NetHeld& held) { return held.full ? held.full_since + NET_STALL_MS : UINT64_MAX; }

// Telnet's option verbs.
constexpr uint8_t TELNET_IAC = 255, TELNET_DONT = 254, TELNET_DO = 253, TELNET_WONT = 252, TELNET_WILL = 251;

// Refuses each option once per verb: WILL 1 gives 255 254 1, and a repeat gives "". WONT and DONT
// get no reply, so two ends cannot answer each other for ever.
std::string TelnetRefusals::answer(uint8_t verb, uint8_t option) {
    std::bitset<256>& answered = verb == TELNET_WILL ? will_ : do_;
    if ((verb != TELNET_WILL && verb != TELNET_DO) || answered[option]) return "";
    answered[option] = true;
    return {char(TELNET_IAC), char(verb == TELNET_WILL ? TELNET_DONT : TELNET_WONT), char(option)};
}
