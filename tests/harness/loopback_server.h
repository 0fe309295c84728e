// A TCP server on the loopback address, standing in for a far end the node
// reaches: radio software's AGW port, a KISS TCP port, a TCP route's telnet
// port. It listens (non-blocking) on 127.0.0.1, on a port the system picks
// unless one is given, and holds the one connection it takes. The test
// reads and writes the connection itself; everything is closed with it.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// A socket listening on 127.0.0.1:at (0: a port the system picks, given
// back in at), non-blocking unless said otherwise; -1 when it cannot.
inline int loopback_listen(uint16_t& at, bool non_blocking = true) {
    int fd = ::socket(AF_INET, SOCK_STREAM | (non_blocking ? SOCK_NONBLOCK : 0), 0);
    int yes = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(at);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    at = ntohs(sa.sin_port);
    return fd;
}

class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer() { close(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens on 127.0.0.1:at (0: a free port, then in port); false when it
    // cannot. A listener already open is closed first.
    bool listen(uint16_t at = 0) {
        stop_listening();
        listener = loopback_listen(at);
        port = listener >= 0 ? at : 0;
        return listener >= 0;
    }

    // "127.0.0.1:PORT", as the node's options name the server.
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

    // Takes a waiting connection (without waiting) when none is held; true
    // when one is held.
    bool accept() {
        if (conn < 0 && listener >= 0) conn = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        return conn >= 0;
    }

    // The listener and the connection, as poll() waits for them to be read.
    void add_fds(std::vector<pollfd>& fds) const {
        if (listener >= 0) fds.push_back({listener, POLLIN, 0});
        if (conn >= 0) fds.push_back({conn, POLLIN, 0});
    }

    // Closes the connection: the far end hangs up.
    void hang_up() {
        if (conn >= 0) ::close(conn);
        conn = -1;
    }

    // Closes the listener: nobody more is taken (the connection stays).
    void stop_listening() {
        if (listener >= 0) ::close(listener);
        listener = -1;
    }

    void close() {
        hang_up();
        stop_listening();
    }

    int listener = -1;  // the listening socket, -1 when none
    int conn = -1;      // the connection taken, -1 when none
    uint16_t port = 0;  // where it listens
};
