// The station under load: many telnet users at once on the embedded node's
// listener, sending garbage, lines far past any limit, floods of telnet
// commands, leaving abruptly, or never reading what the node sends them,
// round after round; then password guesses over many connections and
// addresses, and telnet users and TCP routes' far ends that flood option
// requests and never read. The node never holds more than its caps allow,
// looks at no more guesses than its waits let through, and afterwards the
// station serves a caller's PMS session as before.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>

#include "node/route.h"
#include "node/sha256.h"
#include "node/telnet.h"
#include "node_fixture.h"
#include "platform/bios.h"
#include "pms/pms_fixture.h"

namespace {

using namespace pms_test;

enum Behaviour { GARBAGE, HUGE_LINE, IAC_FLOOD, ABRUPT, SLOW_READER, BEHAVIOURS };

struct Loader {
    int fd = -1;
    Behaviour behaviour = GARBAGE;
};

constexpr int LOADERS = 24;  // more than the listener takes at once
constexpr int ROUNDS = 300;
constexpr size_t CHUNK = 2048;  // bytes a loader sends in a round
constexpr int CONNECT_WAIT_MS = 20;

// The most the listener may hold: for each user it takes, a line at the
// prompt, what it read for the node and what the node may add for the user
// before it is dropped as not reading.
constexpr size_t TELNET_HELD_MAX =
    TELNET_MAX_CLIENTS * (TELNET_LINE_CAP + TELNET_IN_CAP + TELNET_OUT_LIMIT + TELNET_OUT_CAP);

class LoadTest : public PmsSessionTest {
protected:
    void TearDown() override {
        for (Loader& l : loaders)
            if (l.fd >= 0) ::close(l.fd);
    }

    // from, when set, is the loopback address the loader comes from.
    void dial(Loader& l, const char* from = nullptr) {
        // Not blocking: once the listener has all the users it takes, the
        // rest wait in its backlog, or not at all.
        l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (l.behaviour == SLOW_READER) {
            int small = 1024;
            ::setsockopt(l.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            ::bind(l.fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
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
        case HUGE_LINE: bytes.assign(CHUNK, 'x'); break;
        case IAC_FLOOD:
            for (size_t i = 0; i + 3 <= CHUNK; i += 3)
                bytes += std::string{'\xFF', static_cast<char>(0xFB + random() % 4), static_cast<char>(random() % 40)};
            bytes += "\xFF\xF6\xFF\xFA\x18";  // AYT, then a subnegotiation left open
            break;
        case ABRUPT: bytes = "G4ABC\r\nC G0ABC\r\n"; break;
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
    EXPECT_EQ(command(s, "L", user_prompt("G4XYZ", "John", 1)),
              "\r\rNothing found in search\r" + user_prompt("G4XYZ", "John", 1));
    vm.send(s, "B\r");
    until(s, "\r\rGoodbye John and see you soon !!\r\r");
    vm.run_for(30);
    EXPECT_FALSE(s.connected());
    vm.press("Alt-X");
    ASSERT_TRUE(vm.expect_screen("Exit Program ?"));
    vm.press("y");
    EXPECT_TRUE(vm.run_to_exit(10));
}

namespace {

constexpr int GUESSERS = 6;     // each guess on a new connection, each from its own address
constexpr int FLOODERS = 4;     // telnet users that flood option requests and never read
constexpr int ROUTES = 4;       // TCP routes whose far ends do the same
constexpr int FREE_STREAM = 9;  // the first of the streams the program leaves alone

// Every option asked for and taken back, each way.
std::string option_flood() {
    std::string bytes;
    for (int opt = 0; opt < 256; ++opt)
        for (char verb : {'\xFD', '\xFB', '\xFE', '\xFC'}) bytes += std::string{'\xFF', verb, static_cast<char>(opt)};
    return bytes;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(LoadTest, PasswordGuessesAndOptionFloodsThatNeverReadStayWithinTheLimits) {
    write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John")});
    std::string users = ::testing::TempDir() + "load_users_" + std::to_string(::getpid());
    std::ofstream(users) << "G0ABC salt:" << sha256_hex("saltsysop") << "\n";
    std::string error;
    ASSERT_TRUE(vm.node().telnet_open("127.0.0.1:0", users, error)) << error;
    LoopbackServer far_end[ROUTES];
    for (int i = 0; i < ROUTES; ++i) {
        ASSERT_TRUE(far_end[i].listen());
        int small = 4096;  // the far ends take little, so the node's answers would pile up
        ::setsockopt(far_end[i].listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::string call = std::string("GB7BB") + static_cast<char>('A' + i);
        ASSERT_TRUE(vm.node().route_add(call + "=" + far_end[i].address(), error)) << error;
    }
    start();
    auto stream_call = [&](uint8_t ah, uint8_t al, int stream) {
        Regs r = bios_int14_regs(ah, al, stream);
        bios_int14_on(vm.node(), r);
        return r;
    };
    for (int i = 0; i < ROUTES; ++i)
        for (char c : std::string("C GB7BB") + static_cast<char>('A' + i) + "\r")
            stream_call(1, static_cast<uint8_t>(c), FREE_STREAM + i);

    Loader guessers[GUESSERS], flooders[FLOODERS];
    for (Loader& f : flooders) f.behaviour = SLOW_READER;  // a small receive buffer, never read
    const std::string flood = option_flood();
    node_set_log(true);
    testing::internal::CaptureStderr();
    uint64_t start_ms = vm.now_ms();
    size_t most_telnet = 0, most_routes = 0;
    int tries = 0;
    for (int r = 0; r < ROUNDS; ++r) {
        // A guess a round from each guesser: the callsign and a wrong password at once, then away.
        for (int g = 0; g < GUESSERS; ++g) {
            if (guessers[g].fd >= 0) ::close(guessers[g].fd);
            dial(guessers[g], ("127.0.0." + std::to_string(20 + g)).c_str());
            std::string login = "G0ABC\r\nguess" + std::to_string(tries++) + "\r\n";
            ::send(guessers[g].fd, login.data(), login.size(), MSG_NOSIGNAL);
        }
        for (Loader& f : flooders) {
            if (f.fd < 0) dial(f);
            if (::send(f.fd, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
                ::close(f.fd);
                f.fd = -1;
            }
        }
        for (int i = 0; i < ROUTES; ++i) {
            far_end[i].accept();
            for (int k = 0; k < 8 && far_end[i].conn >= 0; ++k)
                if (::send(far_end[i].conn, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) break;
        }
        vm.run_for(0.2);
        most_telnet = std::max(most_telnet, vm.node().telnet_bytes_held());
        most_routes = std::max(most_routes, vm.node().route_bytes_held());
    }
    double minutes = static_cast<double>(vm.now_ms() - start_ms) / 60000.0;
    node_set_log(false);
    std::string log = testing::internal::GetCapturedStderr();

    size_t refusals = 0;
    for (int g = 0; g < GUESSERS; ++g)
        refusals += occurrences(log, "G0ABC from 127.0.0." + std::to_string(20 + g) + " login refused");
    EXPECT_EQ(refusals, static_cast<size_t>(tries)) << "each refusal with its address";
    size_t looked_at = occurrences(log, "login refused: wrong password");
    EXPECT_GT(looked_at, 0u);
    EXPECT_LT(static_cast<double>(looked_at), 10 * std::max(1.0, minutes))
        << "guesses looked at in " << minutes << " minutes";
    EXPECT_GT(occurrences(log, "login refused unchecked"), static_cast<size_t>(tries) / 2)
        << "the rest were refused unseen";
    EXPECT_EQ(occurrences(log, "logged in"), 0u);
    EXPECT_LE(most_telnet, TELNET_MAX_CLIENTS * (TELNET_LINE_CAP + TELNET_OUT_CAP));
    EXPECT_LE(most_routes, ROUTES * ROUTE_OUT_LIMIT);
    for (int i = 0; i < ROUTES; ++i) {
        EXPECT_GE(far_end[i].conn, 0);
        EXPECT_TRUE(stream_call(3, 0, FREE_STREAM + i).ax & NODE_ST_CARRIER) << "the route stays up";
    }

    for (Loader& l : guessers) ::close(l.fd);
    for (Loader& l : flooders)
        if (l.fd >= 0) ::close(l.fd);
    for (LoopbackServer& far : far_end) far.close();
    Station& s = call_pms("G4XYZ");
    EXPECT_NE(until(s, user_prompt("G4XYZ", "John", 1)).find("John"), std::string::npos);
}
