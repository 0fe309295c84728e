// A telnet user's bytes through the listener: the login (with a users file
// of passwords when the first byte is odd), the node prompt and its
// commands, telnet's commands and option negotiation, in pieces with the
// node's time moving on between them; then the user hangs up.
#include "node/telnet.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "fuzz.h"
#include "node/node.h"

namespace {

// G0XYZ's password is "hunter2".
const char USERS[] = "G0XYZ pepper:ca458f67a1e64e60f40414c062c57abbfc1d41b5d0c30cd07d12704540067f21\n";

std::string users_file() {
    static const std::string path = [] {
        std::string p = "/tmp/vorn-fuzz-telnet-users-" + std::to_string(::getpid());
        std::ofstream(p) << USERS;
        return p;
    }();
    return path;
}

int dial(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Lets the node work for a few rounds, the time moving on by step each, and
// takes what it sent.
void work(Node& node, uint64_t& now, uint64_t step, int fd) {
    for (int i = 0; i < 4; ++i) {
        std::vector<pollfd> fds;
        node.poll_fds(fds);
        ::poll(fds.data(), fds.size(), i == 0 ? 2 : 0);
        now += step;
        node.service(now);
        char buf[4096];
        while (fd >= 0 && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Node node;
    node.set_own_call("G0ABC");
    uint64_t now = 1000;
    node.service(now);
    std::string error;
    if (!node.telnet_open("127.0.0.1:0", data[0] & 1 ? users_file() : "", error)) abort();
    int fd = dial(node.telnet_port());
    if (fd < 0) return 0;
    uint64_t step = data[0] & 2 ? 2000 : 1;
    for (const std::string& piece : fuzz_pieces(data + 1, size - 1, 16)) {
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
        work(node, now, step, fd);
    }
    ::close(fd);
    work(node, now, TELNET_LINGER_MS, -1);
    return 0;
}
