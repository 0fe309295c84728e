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

// Carries an outgoing TCP connection from its text form to sending. net_split and net_resolve turn
// the text into an address, net_connect starts the connect, and net_connect_done is asked until it
// stops returning 0. After that net_send_held drains the caller's buffer. The caller owns the
// descriptor and closes it, also when net_connect_done or net_send_held fails.
bool net_split(const std::string& where, uint16_t default_port, std::string& host, uint16_t& port)
{
    size_t colon = where.rfind(':');
    host = where.substr(0, colon);
    if (host.empty()) return false;
    if (colon == std::string::npos) {
        port = default_port;
        return default_port != 0;
    }
    std::string digits = where.substr(colon + 1);
    // Five digits at most keep v at 99999 or below, so it cannot overflow before the range check.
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

bool net_resolve(const std::string& host, uint16_t port, sockaddr_in& out, std::string& error)
{
    addrinfo hints{};
    // Limits the results to IPv4, which the cast to sockaddr_in below depends on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        error = "cannot find " + host + ": " + gai_strerror(rc);
        return false;
    }
    out = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    out.sin_port = htons(port);
    ::freeaddrinfo(found);
    return true;
}

int net_connect(const sockaddr_in& to, std::string& error)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // EINPROGRESS is the usual answer on a non-blocking socket: the connect goes on in the
    // background.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS) return fd;
    // Read before close, which may change errno.
    error = std::strerror(errno);
    ::close(fd);
    return -1;
}

int net_connect_done(int fd, std::string& error)
{
    pollfd p{fd, POLLOUT, 0};
    // A zero timeout makes this a mere look. A refused connect also wakes poll, so SO_ERROR must
    // tell success from failure.
    if (::poll(&p, 1, 0) <= 0) return 0;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == 0) return 1;
    error = std::strerror(err);
    return -1;
}

void net_no_delay(int fd)
{
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

bool net_send_held(int fd, std::string& out, std::string& error) {
    while (!out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE that would end the process.
        ssize_t n = ::send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            // A send may take only part: if 1000 of 3000 bytes go, the other 2000 stay at the
            // front for the next round.
            out.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // Not a failure: the unsent bytes stay in out, and the caller must call again later.
            return true;
        } else {
            error = n < 0 ? std::strerror(errno) : "the far end closed the connection";
            return false;
        }
    }
    return true;
}
