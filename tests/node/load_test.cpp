// The station under load: many telnet users at once on the embedded node's
// listener, sending garbage, lines far past any limit, floods of telnet
// commands, leaving abruptly, or never reading what the node sends them,
// round after round. The node never holds more than its caps allow, and
// afterwards the station serves a caller's PMS session as before.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "node/telnet.h"
#include "pms/pms_fixture.h"

namespace {

using namespace pms_test;

enum Behaviour { GARBAGE, HUGE_LINE, IAC_FLOOD, ABRUPT, SLOW_READER, BEHAVIOURS };

struct Loader {
    int fd = -1;
    Behaviour behaviour = GARBAGE;
};

constexpr int LOADERS = 24;     // more than the listener takes at once
constexpr int ROUNDS = 300;
constexpr size_t CHUNK = 2048;  // bytes a loader sends in a round
constexpr int CONNECT_WAIT_MS = 20;

// The most the listener may hold: for each user it takes, a line at the
// prompt, what it read for the node and what the node may add for the user
// before it is dropped as not reading.
constexpr size_t TELNET_HELD_MAX = TELNET_MAX_CLIENTS * (TELNET_LINE_CAP + TELNET_IN_CAP + TELNET_OUT_LIMIT + TELNET_OUT_CAP);

class LoadTest : public PmsSessionTest {
protected:
    void TearDown() override {
        for (Loader& l : loaders)
            if (l.fd >= 0) ::close(l.fd);
    }

    void dial(Loader& l) {
        // Not blocking: once the listener has all the users it takes, the
        // rest wait in its backlog, or not at all.
        l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (l.behaviour == SLOW_READER) {
            int small = 1024;
            ::setsockopt(l.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(vm.node().telnet_port());
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(l.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // What a loader sends before its connection is made is lost: a
        // moment is given for it to be made (not when the listener's backlog
        // is full, and then the loader's bytes are lost as a real caller's).
        pollfd made{l.fd, POLLOUT, 0};
        ::poll(&made, 1, CONNECT_WAIT_MS);
    }

    // What a loader sends in a round.
    std::string chunk(Behaviour b) {
        std::string bytes;
        switch (b) {
        case GARBAGE:
            for (size_t i = 0; i < CHUNK; ++i) bytes += static_cast<char>(random() & 0xFF);
            break;
        case HUGE_LINE:
            bytes.assign(CHUNK, 'x');
            break;
        case IAC_FLOOD:
            for (size_t i = 0; i + 3 <= CHUNK; i += 3) bytes += std::string{'\xFF', static_cast<char>(0xFB + random() % 4), static_cast<char>(random() % 40)};
            bytes += "\xFF\xF6\xFF\xFA\x18";   // AYT, then a subnegotiation left open
            break;
        case ABRUPT:
            bytes = "G4ABC\r\nC G0ABC\r\n";
            break;
        default:
            // Logged in, then a line the node answers with an error, again
            // and again: far more than it may keep for a user who reads nothing.
            bytes = "G4SLO\r\n";
            while (bytes.size() + 3 <= CHUNK) bytes += "X\r\n";
        }
        return bytes;
    }

    // One round: every loader sends, the abrupt ones leave with a reset and
    // come back, and the station runs on.
    void round() {
        for (Loader& l : loaders) {
            if (l.fd < 0) dial(l);
            std::string bytes = chunk(l.behaviour);
            bool gone = ::send(l.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
                        errno != ENOTCONN && errno != EINPROGRESS;
            if (l.behaviour == ABRUPT) {
                linger reset{1, 0};
                ::setsockopt(l.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                gone = true;
            } else if (l.behaviour != SLOW_READER) {
                char sink[4096];
                ssize_t n;
                while ((n = ::recv(l.fd, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
                }
                gone = gone || n == 0 || (n < 0 && errno != EAGAIN);
            }
            // A user the node dropped (or who left) comes back next round.
            if (gone) {
                ::close(l.fd);
                l.fd = -1;
                ++departures;
            }
        }
        vm.run_for(0.2);
    }

    std::mt19937 random{1991};
    int departures = 0;
    Loader loaders[LOADERS];
};

}  // namespace

TEST_F(LoadTest, ManyHostileTelnetUsersLeaveTheNodeBoundedAndThePmsServing) {
    write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John")});
    std::string error;
    ASSERT_TRUE(vm.node().telnet_open("127.0.0.1:0", "", error)) << error;
    start();
    for (int i = 0; i < LOADERS; ++i) loaders[i].behaviour = static_cast<Behaviour>(i % BEHAVIOURS);
    size_t most_held = 0, most_users = 0, most_streams = 0;
    for (int r = 0; r < ROUNDS; ++r) {
        round();
        most_held = std::max(most_held, vm.node().telnet_bytes_held());
        most_users = std::max(most_users, vm.node().telnet_users());
        most_streams = std::max(most_streams, vm.node().stream_bytes_held());
    }
    EXPECT_LE(most_users, TELNET_MAX_CLIENTS);
    EXPECT_LE(most_held, TELNET_HELD_MAX);
    EXPECT_LE(most_streams, 16 * (NODE_RX_CAP + NODE_LINE_CAP));
    EXPECT_GT(most_held, TELNET_OUT_CAP) << "the slow readers made the node hold their text";
    EXPECT_GT(departures, ROUNDS) << "the node dropped the users it could not serve, and they came back";

    // Everyone leaves; the node lets go of them and of what it held.
    for (Loader& l : loaders) {
        if (l.fd >= 0) ::close(l.fd);
        l.fd = -1;
    }
    vm.run_until([&] { return vm.node().telnet_users() == 0; }, 2 * TELNET_LINGER_MS / 1000.0 + 60);
    EXPECT_EQ(vm.node().telnet_users(), 0u);
    EXPECT_EQ(vm.node().telnet_bytes_held(), 0u);

    // A caller gets the PMS as before.
    Station& s = call_pms("G4XYZ");
    EXPECT_NE(until(s, user_prompt("G4XYZ", "John", 1)).find("John"), std::string::npos);
    EXPECT_EQ(command(s, "L", user_prompt("G4XYZ", "John", 1)), "\r\rNothing found in search\r" + user_prompt("G4XYZ", "John", 1));
    vm.send(s, "B\r");
    until(s, "\r\rGoodbye John and see you soon !!\r\r");
    vm.run_for(30);
    EXPECT_FALSE(s.connected());
    vm.press("Alt-X");
    ASSERT_TRUE(vm.expect_screen("Exit Program ?"));
    vm.press("y");
    EXPECT_TRUE(vm.run_to_exit(10));
}
