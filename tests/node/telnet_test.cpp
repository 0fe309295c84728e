// The telnet listener over real sockets on 127.0.0.1 with an ephemeral port.
// The test drives the node: it waits in poll() on the node's descriptors and
// the client's, then lets the node work, for a bounded number of rounds. Each
// round moves the node's time on by a step (1 ms unless told); the tests of
// time limits take steps of 0 and jump the time themselves.
#include "node/telnet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <fstream>

#include "node/sha256.h"
#include "node_fixture.h"

namespace {

// G0XYZ's password is "hunter2": the hash is of "pepper" followed by it.
const char USERS[] = "# users\n\nG0XYZ pepper:ca458f67a1e64e60f40414c062c57abbfc1d41b5d0c30cd07d12704540067f21\n";

// A telnet user: a socket and everything it has received.
struct Client {
    // The value -1 means that no socket is open: TearDown skips it, and a test that closes the
    // socket itself puts it back.
    int fd = -1;
    std::string got;
    // Set when recv() reports the end of the stream, or by a test that closes its own side. From
    // then on round() neither waits on the socket nor reads it.
    bool closed = false;
};

class TelnetTest : public NodeTest {
protected:
    void TearDown() override {
        for (Client& c : clients)
            if (c.fd >= 0) ::close(c.fd);
        NodeTest::TearDown();
    }

    void listen(const std::string& users = "", const std::string& where = "127.0.0.1:0") {
        std::string error;
        ASSERT_TRUE(node.telnet_open(where, users, error)) << error;
        ASSERT_NE(node.telnet_port(), 0);
    }

    // Connects a new user; rcvbuf, when set, shrinks its receive buffer; from,
    // when set, is the loopback address the user comes from.
    Client& dial(int rcvbuf = 0, const char* from = nullptr) {
        Client& c = clients.emplace_back();
        c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (rcvbuf) ::setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            EXPECT_EQ(::bind(c.fd, reinterpret_cast<sockaddr*>(&source), sizeof source), 0) << from;
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(node.telnet_port());
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(c.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        return c;
    }

    void say(Client& c, const std::string& text) {
        ASSERT_EQ(::send(c.fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }

    // Waits a little for the node's sockets (and fd's), then lets the node
    // work step milliseconds later.
    void work(uint64_t step, int fd = -1) {
        std::vector<pollfd> fds;
        node.poll_fds(fds);
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 50);
        run(step);
    }

    // One round: wait for the sockets, let the node work, read what came.
    void round(Client& c, uint64_t step = 1) {
        work(step, c.closed ? -1 : c.fd);
        char buf[4096];
        while (!c.closed) {
            ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) c.got.append(buf, static_cast<size_t>(n));
            if (n == 0) c.closed = true;
            if (n <= 0) break;
        }
    }

    // Rounds until the user has received want (or the rounds run out).
    bool until(Client& c, const std::string& want, uint64_t step = 1) {
        for (int i = 0; i < 100 && c.got.find(want) == std::string::npos; ++i) round(c, step);
        return c.got.find(want) != std::string::npos;
    }

    bool until_closed(Client& c, uint64_t step = 1) {
        for (int i = 0; i < 100 && !c.closed; ++i) round(c, step);
        return c.closed;
    }

    // Whether the user has received want by now, the node's time standing.
    bool has(Client& c, const std::string& want) {
        round(c, 0);
        return c.got.find(want) != std::string::npos;
    }

    // Rounds until the program's stream has received want; returns it all.
    std::string until_stream(Client& c, int stream, const std::string& want) {
        std::string got;
        for (int i = 0; i < 100 && got.find(want) == std::string::npos; ++i) {
            round(c);
            got += read_all(stream);
        }
        return got;
    }

    void login(Client& c, const std::string& call) {
        ASSERT_TRUE(until(c, "Callsign: "));
        say(c, call + "\r\n");
        ASSERT_TRUE(until(c, "NODE> ")) << c.got;
        c.got.clear();
    }

    // One login on a new connection from the address from, the node's time
    // standing; whether it reached the node prompt. The user then hangs up.
    bool try_login(const char* from, const std::string& call, const std::string& password) {
        Client& c = dial(0, from);
        EXPECT_TRUE(until(c, "Callsign: ", 0));
        say(c, call + "\r\n");
        EXPECT_TRUE(until(c, "Password: ", 0));
        say(c, password + "\r\n");
        for (int i = 0;
             i < 100 && c.got.find("NODE> ") == std::string::npos && c.got.find("Login refused") == std::string::npos;
             ++i)
            round(c, 0);
        bool admitted = c.got.find("NODE> ") != std::string::npos;
        EXPECT_TRUE(admitted || c.got.find("Login refused\r\n") != std::string::npos) << c.got;
        ::close(c.fd);
        c.fd = -1;
        c.closed = true;
        return admitted;
    }

    // Starts keeping the node's log lines, which log_lines then returns.
    void keep_log() {
        node_set_log(true);
        testing::internal::CaptureStderr();
    }
    std::string log_lines() {
        node_set_log(false);
        return testing::internal::GetCapturedStderr();
    }

    std::string users_file(const std::string& text) {
        std::string path = ::testing::TempDir() + "telnet_users_" + std::to_string(::getpid());
        std::ofstream(path) << text;
        return path;
    }

    std::deque<Client> clients;
};

TEST_F(TelnetTest, UserLogsInConnectsTalksAndLeaves) {
    listen();
    Client& c = dial();
    login(c, "g0xyz-3");

    say(c, "C G0ABC\r\n");
    ASSERT_TRUE(until(c, "*** Connected to G0ABC\r\n"));
    EXPECT_EQ(until_stream(c, LINK, "CONNECTED"), "\r*** CONNECTED to G0XYZ-3\r");
    EXPECT_TRUE(call(0x1F, 1, LINK).ax & NODE_STATE_INCOMING);

    say(c, "hello\r\nsecond\n");
    EXPECT_EQ(until_stream(c, LINK, "second\r"), "hello\rsecond\r");
    type(LINK, "[VORN-1.40-$]\r");
    EXPECT_TRUE(until(c, "[VORN-1.40-$]\r\n"));

    call(0x1F, 0x10, LINK);
    EXPECT_TRUE(until(c, "*** Disconnected\r\nNODE> "));
    say(c, "bye\r\n");
    EXPECT_TRUE(until(c, "73\r\n"));
    EXPECT_TRUE(until_closed(c));
}

// A wait that found the listener quiet lets the node try no accept; one that
// found a user waiting, or none known, takes the user.
TEST_F(TelnetTest, UserIsAcceptedOnlyWhenTheWaitFoundTheListenerReadable) {
    listen();
    Client& c = dial();
    std::vector<pollfd> quiet;
    node.poll_fds(quiet);
    node.polled(quiet);  // revents 0: the wait found nothing
    run(1);
    std::vector<pollfd> waited;
    node.poll_fds(waited);
    EXPECT_EQ(waited.size(), 1u) << "no user was taken after a quiet wait";
    ASSERT_EQ(::poll(waited.data(), waited.size(), 5000), 1);
    node.polled(waited);
    run(1);
    EXPECT_TRUE(until(c, "Callsign: ")) << c.got;
}

TEST_F(TelnetTest, DroppedSocketDisconnectsTheStreamAfterItsLastBytes) {
    listen();
    Client& c = dial();
    login(c, "G0XYZ");
    say(c, "c g0abc\r\n");
    ASSERT_TRUE(until(c, "*** Connected"));
    say(c, "last words\r\n");
    ::close(c.fd);
    c.fd = -1;
    c.closed = true;
    std::string got = until_stream(c, LINK, "DISCONNECTED");
    EXPECT_EQ(got, "\r*** CONNECTED to G0XYZ\rlast words\r\r*** DISCONNECTED\r");
    EXPECT_FALSE(carrier(LINK));
}

TEST_F(TelnetTest, HeardListApplicationByName) {
    listen();
    Client& c = dial();
    login(c, "G0XYZ");
    say(c, "MH\r\n");
    ASSERT_TRUE(until(c, "NODE> "));
    EXPECT_NE(c.got.find("NODE} Busy\r\n"), std::string::npos);

    setup_application(MH, 0x08);
    say(c, "mh\r\n");
    ASSERT_TRUE(until(c, "*** Connected"));
    EXPECT_TRUE(carrier(MH));
    EXPECT_FALSE(carrier(LINK));
}

TEST_F(TelnetTest, HelpAtTheNodePromptListsItsCommands) {
    listen();
    Client& c = dial();
    login(c, "G4XYZ");
    for (const char* asked : {"?", "h", "HELP"}) {
        SCOPED_TRACE(asked);
        say(c, std::string(asked) + "\r\n");
        ASSERT_TRUE(until(c, "this list\r\nNODE> ")) << c.got;
        EXPECT_EQ(c.got,
                  "Commands:\r\n"
                  "  C CALL          connect to a station (C G0ABC: this one)\r\n"
                  "  MH              the heard list\r\n"
                  "  B or BYE        leave\r\n"
                  "  ? or H or HELP  this list\r\n"
                  "NODE> ");
        c.got.clear();
    }
    say(c, "? C\r\n");
    EXPECT_TRUE(until(c, "NODE} Invalid command\r\nNODE> ")) << "help takes no arguments";
}

TEST_F(TelnetTest, BadInputAtThePromptsIsRefused) {
    struct Case {
        const char* name;
        std::string input;
        const char* answer;
        bool closes;
    };
    const Case cases[] = {
        {"not a callsign", "NOCALL\r\n", "Not a valid callsign", true},
        {"callsign and more", "G0XYZ C G0ABC\r\n", "Not a valid callsign", true},
        {"endless line", std::string(5000, 'A'), "Line too long", true},
        {"binary", std::string("\x01\x02\x80\xfe\x00\x1b[2J\r\n", 11), "Not a valid callsign", true},
    };
    listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client& cl = dial();
        ASSERT_TRUE(until(cl, "Callsign: "));
        say(cl, c.input);
        EXPECT_TRUE(until(cl, c.answer)) << cl.got;
        EXPECT_EQ(until_closed(cl), c.closes);
    }
    Client& good = dial();
    login(good, "G0XYZ");
    say(good, std::string(5000, 'x') + "\r\n");
    EXPECT_TRUE(until(good, "Line too long\r\nNODE> "));
    say(good, "RUN /bin/sh\r\n");
    EXPECT_TRUE(until(good, "NODE} Invalid command\r\nNODE> "));
    say(good, "C G9ZZZ\r\n");
    EXPECT_TRUE(until(good, "NODE} Failure with G9ZZZ\r\nNODE> "));
}

TEST_F(TelnetTest, NegotiationIsStrippedAndRefused) {
    listen();
    Client& c = dial();
    ASSERT_TRUE(until(c, "Callsign: "));
    say(c,
        "\xff\xfd\x18"
        "\xff\xfb\x1f"
        "\xff\xfa\x18\x01\xff\xf0"
        "G0\xff\xff\b"
        "XYZ\r\n");
    ASSERT_TRUE(until(c, "NODE> ")) << c.got;
    EXPECT_NE(c.got.find("\xff\xfc\x18"), std::string::npos);  // WONT terminal type
    EXPECT_NE(c.got.find("\xff\xfe\x1f"), std::string::npos);  // DONT window size
    EXPECT_NE(c.got.find("Welcome G0XYZ"), std::string::npos);
}

TEST_F(TelnetTest, SlowReaderHoldsBackTheProgram) {
    listen();
    Client& c = dial(4096);
    login(c, "G0XYZ");
    say(c, "C G0ABC\r\n");
    ASSERT_TRUE(until(c, "*** Connected"));
    call(7, 0, LINK);
    type(LINK, "T\r");
    size_t sent = 0;
    const size_t limit = 64 << 20;
    while (sent < limit && (status(LINK) & NODE_ST_CTS)) {
        call(1, 'z', LINK);
        if (++sent % 1024 == 0) run(1);
    }
    ASSERT_LT(sent, limit);
    for (int i = 0; i < 5; ++i) run(1);
    EXPECT_EQ(status(LINK) & (NODE_ST_CTS | NODE_ST_TX_EMPTY), 0);

    size_t want = c.got.size() + sent;
    for (int i = 0; i < 2000 && c.got.size() < want; ++i) round(c);
    EXPECT_EQ(c.got.size(), want);
    EXPECT_EQ(status(LINK) & NODE_ST_CTS, NODE_ST_CTS);
}

TEST_F(TelnetTest, PasswordsFromTheUsersFile) {
    listen(users_file(USERS));
    struct Case {
        const char* call;
        const char* password;
        bool admitted;
    };
    const Case cases[] = {
        {"G0XYZ", "hunter2", true}, {"g0xyz-5", "hunter2", true}, {"G0XYZ", "hunter3", false},
        {"G0XYZ", "", false},       {"G4DEF", "hunter2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.password);
        Client& cl = dial();
        ASSERT_TRUE(until(cl, "Callsign: "));
        say(cl, std::string(c.call) + "\r\n");
        ASSERT_TRUE(until(cl, "Password: "));
        EXPECT_NE(cl.got.find("\xff\xfb\x01"), std::string::npos);  // WILL ECHO hides it
        say(cl, std::string(c.password) + "\r\n");
        if (c.admitted) {
            EXPECT_TRUE(until(cl, "NODE> "));
        } else {
            EXPECT_TRUE(until(cl, "Login refused\r\n"));
            run(TELNET_RETRY_MS);
            EXPECT_TRUE(until(cl, "Callsign: "));  // another try, not the node
            EXPECT_EQ(cl.got.find("NODE> "), std::string::npos);
        }
    }
}

// ---- Hostile clients -----------------------------------------------------------------

TEST_F(TelnetTest, SilentLoginsAreClosedAndFreeTheirSlots) {
    listen();
    std::vector<Client*> silent;
    for (size_t i = 0; i < TELNET_MAX_CLIENTS; ++i) {
        silent.push_back(&dial());
        ASSERT_TRUE(until(*silent.back(), "Callsign: ", 0));
    }
    Client& turned_away = dial();
    EXPECT_TRUE(until(turned_away, "Too many users", 0));
    EXPECT_TRUE(until_closed(turned_away, 0));
    // A host waiting on the node wakes it for the limit.
    EXPECT_EQ(node.next_due(), now + TELNET_LOGIN_MS);

    run(TELNET_LOGIN_MS - 1);
    for (Client* c : silent) {
        EXPECT_FALSE(has(*c, "timed out"));
        EXPECT_FALSE(c->closed);
    }
    run(1);
    for (Client* c : silent) {
        EXPECT_TRUE(until(*c, "Login timed out\r\n", 0));
        EXPECT_TRUE(until_closed(*c, 0));
    }
    Client& late = dial();
    login(late, "G0XYZ");
}

// The login has its time from the connection on: typing slowly does not
// stretch it, nor does a callsign without its password.
TEST_F(TelnetTest, LoginTimeCountsFromTheConnection) {
    struct Case {
        const char* name;
        const char* typed;  // a second before the limit
    };
    const Case cases[] = {
        {"callsign without its line end", "G0XY"},
        {"callsign without the password", "G0XYZ\r\n"},
    };
    listen(users_file(USERS));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Client& c = dial();
        ASSERT_TRUE(until(c, "Callsign: ", 0));
        run(TELNET_LOGIN_MS - 1000);
        say(c, k.typed);
        run(999);
        EXPECT_FALSE(has(c, "timed out"));
        run(1);
        EXPECT_TRUE(until(c, "Login timed out\r\n", 0));
        EXPECT_TRUE(until_closed(c, 0));
    }
}

TEST_F(TelnetTest, IdlePromptIsClosedAfterFifteenMinutes) {
    listen();
    Client& c = dial();
    login(c, "G0XYZ");
    for (int i = 0; i < 2; ++i) {
        // A line at the prompt starts the time again.
        say(c, "\r\n");
        ASSERT_TRUE(until(c, "NODE> ", 0));
        c.got.clear();
        run(TELNET_IDLE_MS - 1);
        EXPECT_FALSE(has(c, "Idle"));
    }
    run(1);
    EXPECT_TRUE(until(c, "\r\nIdle too long\r\n", 0));
    EXPECT_TRUE(until_closed(c, 0));
}

TEST_F(TelnetTest, ConnectedUserIsNeverIdle) {
    listen();
    Client& c = dial();
    login(c, "G0XYZ");
    say(c, "C G0ABC\r\n");
    ASSERT_TRUE(until(c, "*** Connected", 0));
    run(2 * TELNET_IDLE_MS);
    EXPECT_FALSE(has(c, "Idle"));
    EXPECT_TRUE(carrier(LINK));

    // Back at the prompt, the idle time starts from the disconnection.
    call(0x1F, 0x10, LINK);
    ASSERT_TRUE(until(c, "*** Disconnected\r\nNODE> ", 0));
    run(TELNET_IDLE_MS - 1);
    EXPECT_FALSE(has(c, "Idle"));
    run(1);
    EXPECT_TRUE(until(c, "Idle too long", 0));
    EXPECT_TRUE(until_closed(c, 0));
}

TEST_F(TelnetTest, WrongPasswordsSlowDownThenClose) {
    listen(users_file(USERS));
    Client& c = dial();
    ASSERT_TRUE(until(c, "Callsign: ", 0));
    auto guess = [&] {
        c.got.clear();
        say(c, "G0XYZ\r\n");
        ASSERT_TRUE(until(c, "Password: ", 0));
        say(c, "hunter1\r\n");
        ASSERT_TRUE(until(c, "Login refused\r\n", 0));
        c.got.clear();
    };
    guess();
    // Typed during the pause, even the right login is dropped.
    say(c, "G0XYZ\r\nhunter2\r\n");
    run(TELNET_RETRY_MS - 1);
    EXPECT_FALSE(has(c, "Callsign: "));
    run(1);
    EXPECT_TRUE(until(c, "Callsign: ", 0));
    EXPECT_FALSE(has(c, "Password: "));

    guess();
    run(2 * TELNET_RETRY_MS - 1);
    EXPECT_FALSE(has(c, "Callsign: "));
    run(1);
    EXPECT_TRUE(until(c, "Callsign: ", 0));

    guess();
    EXPECT_TRUE(until_closed(c, 0));

    // The failures were that connection's: a new one logs in at once.
    Client& next = dial();
    ASSERT_TRUE(until(next, "Callsign: ", 0));
    say(next, "G0XYZ\r\n");
    ASSERT_TRUE(until(next, "Password: ", 0));
    say(next, "hunter2\r\n");
    EXPECT_TRUE(until(next, "NODE> ", 0));
}

// How many times text occurs in log.
size_t occurrences(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// An attacker guesses G0XYZ's password as fast as the node answers, each
// guess on a new connection from one of eight addresses: the first minute
// has fewer than ten guesses looked at, and the waits grow to half an hour.
// Every refusal is logged with the callsign and the address.
TEST_F(TelnetTest, GuessesOverManyConnectionsAndAddressesAreSlowedPerCallsign) {
    listen(users_file(USERS));
    keep_log();
    const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",
                               "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9"};
    int tries = 0;
    for (uint64_t start = now; now < start + 60 * 1000; run(250), ++tries)
        EXPECT_FALSE(try_login(addresses[tries % 8], "G0XYZ", "guess" + std::to_string(tries)));
    std::string minute = log_lines();
    EXPECT_LT(occurrences(minute, "login refused: wrong password"), 10u) << minute;
    EXPECT_EQ(occurrences(minute, "login refused"), static_cast<size_t>(tries));
    for (const char* a : addresses)
        EXPECT_EQ(occurrences(minute, std::string("G0XYZ from ") + a + " login refused"),
                  static_cast<size_t>(tries / 8));

    // Hours on, a guess a minute: the waits have reached their longest.
    for (int i = 0; i < 180; ++i, run(60 * 1000)) try_login(addresses[i % 8], "G0XYZ", "guess");
    keep_log();
    for (int i = 0; i < 60; ++i, run(60 * 1000)) try_login(addresses[i % 8], "G0XYZ", "guess");
    std::string hour = log_lines();
    EXPECT_LE(occurrences(hour, "login refused: wrong password"), 60 * 60 * 1000 / TELNET_GUESS_MAX_MS) << hour;
}

// Past the free failures the callsign and the address each wait: a login
// for the callsign, or from the address, is refused without its password
// being looked at, the right one included. Once the wait is over the right
// password works, from another address too.
TEST_F(TelnetTest, DuringTheWaitEvenTheRightPasswordIsRefused) {
    struct Case {
        const char* name;
        const char* from;
        const char* call;
        const char* password;
        bool admitted;
    };
    const Case during[] = {
        {"the callsign from another address", "127.0.0.3", "G0XYZ", "hunter2", false},
        {"another callsign from the address", "127.0.0.2", "G4DEF", "secret", false},
        {"another callsign from another address", "127.0.0.4", "G4DEF", "secret", true},
    };
    listen(users_file(std::string(USERS) + "G4DEF salt:" + sha256_hex("saltsecret") + "\n"));
    for (int i = 0; i <= TELNET_GUESS_FREE; ++i) EXPECT_FALSE(try_login("127.0.0.2", "G0XYZ", "hunter1"));
    const uint64_t wait = TELNET_RETRY_MS << TELNET_GUESS_FREE;
    keep_log();
    for (const Case& k : during) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(try_login(k.from, k.call, k.password), k.admitted);
    }
    run(wait - 1);
    EXPECT_FALSE(try_login("127.0.0.3", "G0XYZ", "hunter2")) << "a millisecond before the wait is over";
    std::string log = log_lines();
    EXPECT_NE(log.find("telnet G0XYZ from 127.0.0.3 login refused unchecked: wrong passwords, 8 s to wait"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("telnet G4DEF from 127.0.0.2 login refused unchecked"), std::string::npos) << log;
    EXPECT_NE(log.find("telnet G0XYZ from 127.0.0.3 login refused unchecked: wrong passwords, 1 s to wait"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("login refused: wrong password"), std::string::npos) << "no password was looked at";

    run(1);
    EXPECT_TRUE(try_login("127.0.0.3", "G0XYZ", "hunter2"));
}

// A user who takes nothing of what the program sends is dropped after ten
// minutes without taking a byte; each byte taken starts the time again.
TEST_F(TelnetTest, UserWhoTakesNothingForTenMinutesIsDropped) {
    listen();
    Client& c = dial(4096);
    login(c, "G0XYZ");
    say(c, "C G0ABC\r\n");
    ASSERT_TRUE(until(c, "*** Connected", 0));
    call(7, 0, LINK);
    type(LINK, "T\r");
    ASSERT_TRUE(send_until_full(LINK));
    run(NET_STALL_MS - 1);
    EXPECT_TRUE(carrier(LINK));
    // The user takes what has come: the node sends more, and the time starts again.
    for (int i = 0; i < 100 && !(status(LINK) & NODE_ST_CTS); ++i) round(c, 0);
    ASSERT_TRUE(send_until_full(LINK));
    run(NET_STALL_MS - 1);
    EXPECT_TRUE(carrier(LINK));
    keep_log();
    run(1);
    EXPECT_FALSE(carrier(LINK));
    EXPECT_NE(log_lines().find("telnet G0XYZ from 127.0.0.1 closed: took nothing for ten minutes"), std::string::npos);
}

// A user whose last text cannot go out (the client reads nothing) is dropped
// anyway, so a closing connection does not keep its slot.
TEST_F(TelnetTest, ClosingUserWhoReadsNothingIsDropped) {
    listen();
    Client& c = dial(4096);
    login(c, "G0XYZ");
    auto node_sockets = [&] {
        std::vector<pollfd> fds;
        node.poll_fds(fds);
        return fds;
    };
    auto node_waits_to_send = [&] {
        for (const pollfd& p : node_sockets())
            if (p.events & POLLOUT) return true;
        return false;
    };
    // Every AYT asks the node for an answer the client never takes.
    std::string ayts;
    for (int i = 0; i < 100; ++i) ayts += "\xff\xf6";
    for (int i = 0; i < 2000 && !node_waits_to_send(); ++i) {
        say(c, ayts);
        work(0);
    }
    ASSERT_TRUE(node_waits_to_send());
    say(c, "BYE\r\n");
    work(0);
    size_t open = node_sockets().size();
    run(TELNET_LINGER_MS - 1);
    EXPECT_EQ(node_sockets().size(), open);
    run(1);
    EXPECT_EQ(node_sockets().size(), open - 1);
}

// ---- Telnet users' keys --------------------------------------------------------------

TEST_F(TelnetTest, TelnetCommandsReachTheProgramAsKeys) {
    struct Case {
        const char* name;
        std::string sent;     // between "<" and ">"
        std::string program;  // what the program gets in their place
        const char* answer;   // what the user gets, or nullptr
    };
    const Case cases[] = {
        {"interrupt process is Ctrl-C", "\xff\xf4", "\x03", nullptr},
        {"suspend is Ctrl-Z", "\xff\xed", "\x1a", nullptr},
        {"end of file is Ctrl-Z", "\xff\xec", "\x1a", nullptr},
        {"erase character is backspace", "\xff\xf7", "\b", nullptr},
        {"are you there is answered", "\xff\xf6", "", "\r\n[vorn: yes]\r\n"},
        {"no operation is nothing", "\xff\xf1", "", nullptr},
        {"doubled IAC is the byte", "\xff\xff", "\xff", nullptr},
    };
    listen();
    Client& c = dial();
    login(c, "G0XYZ");
    say(c, "C G0ABC\r\n");
    ASSERT_TRUE(until(c, "*** Connected"));
    until_stream(c, LINK, "CONNECTED");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.got.clear();
        say(c, "<" + k.sent + ">\r");
        EXPECT_EQ(until_stream(c, LINK, ">\r"), "<" + k.program + ">\r");
        if (k.answer) {
            EXPECT_TRUE(until(c, k.answer));
        }
    }
}

TEST_F(TelnetTest, EraseKeysAtTheLoginAndNodePrompts) {
    struct Case {
        const char* name;
        std::string login;    // gives G0XYZ
        std::string command;  // gives MH, which is busy (a wrong line is an invalid command)
        bool answered;        // an AYT was in the lines
    };
    const Case cases[] = {
        {"DEL", "G0XYQ\x7fZ\r\n", "MHX\x7f\r\n", false},
        {"backspace", "G0XYQ\bZ\r\n", "MHX\b\r\n", false},
        {"IAC EC", "G0XYQ\xff\xf7Z\r\n", "MHX\xff\xf7\r\n", false},
        {"DEL on an empty line", "\x7f\x7fG0XYZ\r\n", "\x7fMH\r\n", false},
        {"IAC AYT in the line", "G0X\xff\xf6YZ\r\n", "M\xff\xf6H\r\n", true},
    };
    listen();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Client& c = dial();
        ASSERT_TRUE(until(c, "Callsign: "));
        say(c, k.login);
        EXPECT_TRUE(until(c, "Welcome G0XYZ.")) << c.got;
        ASSERT_TRUE(until(c, "NODE> "));
        EXPECT_EQ(c.got.find("[vorn: yes]") != std::string::npos, k.answered);
        c.got.clear();
        say(c, k.command);
        EXPECT_TRUE(until(c, "NODE> "));
        EXPECT_NE(c.got.find("NODE} Busy\r\n"), std::string::npos) << c.got;
        EXPECT_EQ(c.got.find("[vorn: yes]") != std::string::npos, k.answered);
        say(c, "BYE\r\n");
        EXPECT_TRUE(until_closed(c));
    }
}

// ---- Vouched identity ----------------------------------------------------------------

TEST_F(TelnetTest, NodeVouchesForLocalAndCheckedUsers) {
    struct Case {
        const char* name;
        const char* where;
        bool passwords;
    };
    const Case cases[] = {
        {"loopback without passwords", "127.0.0.1:0", false},
        {"loopback with passwords", "127.0.0.1:0", true},
        {"any address with passwords", "0.0.0.0:0", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        listen(k.passwords ? users_file(USERS) : "", k.where);
        Client& c = dial();
        ASSERT_TRUE(until(c, "Callsign: "));
        say(c, "G0XYZ-2\r\n");
        if (k.passwords) {
            ASSERT_TRUE(until(c, "Password: "));
            say(c, "hunter2\r\n");
        }
        ASSERT_TRUE(until(c, "NODE> "));
        say(c, "C G0ABC\r\n");
        ASSERT_TRUE(until(c, "*** Connected"));
        until_stream(c, LINK, "CONNECTED");
        EXPECT_EQ(call(0x1F, 1, LINK).ax & (NODE_STATE_CONNECTED | NODE_STATE_VOUCHED),
                  NODE_STATE_CONNECTED | NODE_STATE_VOUCHED);
        call(0x1F, 0x10, LINK);
        EXPECT_TRUE(until(c, "*** Disconnected"));
    }
}

TEST(TelnetOpen, OtherAddressesNeedAUsersFile) {
    Node node;
    std::string error;
    EXPECT_FALSE(node.telnet_open("0.0.0.0:0", "", error));
    EXPECT_NE(error.find("users file"), std::string::npos);
    EXPECT_FALSE(node.telnet_open("127.0.0.1:0", "/nonexistent/users", error));
    EXPECT_EQ(node.telnet_port(), 0);
}

TEST(TelnetOpen, AddressAndPortParsing) {
    struct Case {
        const char* where;
        const char* addr;  // nullptr: refused
        uint16_t port;
    };
    const Case cases[] = {
        {"4000", "127.0.0.1", 4000},
        {"0.0.0.0:23", "0.0.0.0", 23},
        {"localhost:8023", "127.0.0.1", 8023},
        {"192.168.1.2:65535", "192.168.1.2", 65535},
        {"65536", nullptr, 0},
        {"", nullptr, 0},
        {"host.example:23", nullptr, 0},
        {"1.2.3.4:", nullptr, 0},
        {"12a", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::string addr;
        uint16_t port = 0;
        bool ok = telnet_parse_address(c.where, addr, port);
        EXPECT_EQ(ok, c.addr != nullptr);
        if (ok && c.addr) {
            EXPECT_EQ(addr, c.addr);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(TelnetPassword, SaltedHashCheck) {
    const std::string hash = "salt:" + sha256_hex("saltsecret");
    EXPECT_TRUE(telnet_password_ok(hash, "secret"));
    EXPECT_FALSE(telnet_password_ok(hash, "Secret"));
    EXPECT_FALSE(telnet_password_ok(sha256_hex("saltsecret"), "secret"));
    EXPECT_FALSE(telnet_password_ok("other:" + sha256_hex("saltsecret"), "secret"));
}

}  // namespace

TEST_F(TelnetTest, BinaryTransmissionPassesEveryByteEachWayAskedFor) {
    using namespace std::string_literals;
    listen();
    Client& c = dial();
    login(c, "G0XYZ");
    say(c, "C G0ABC\r\n");
    ASSERT_TRUE(until(c, "*** Connected"));
    until_stream(c, LINK, "CONNECTED");
    say(c, "\xff\xfb\x00\xff\xfd\x00"s);     // WILL BINARY, DO BINARY
    ASSERT_TRUE(until(c, "\xff\xfd\x00"s));  // DO BINARY
    EXPECT_TRUE(until(c, "\xff\xfb\x00"s));  // WILL BINARY
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string doubled;
    for (char ch : all) doubled += ch == '\xff' ? std::string("\xff\xff") : std::string(1, ch);
    say(c, doubled + "\r\n\r\0end"s);
    EXPECT_EQ(until_stream(c, LINK, "end"), all + "\r\n\r\0end"s) << "no line-end folding";
    c.got.clear();
    type(LINK,
         "a\rb\xff"
         "c\r");
    EXPECT_TRUE(until(c,
                      "a\rb\xff\xff"
                      "c\r"))
        << "CR without LF, IAC doubled: " << testing::PrintToString(c.got);
    EXPECT_EQ(c.got.find("\r\n"), std::string::npos);

    say(c, "\xff\xfc\x00"s);  // WONT BINARY: its line ends are folded again
    ASSERT_TRUE(until(c, "\xff\xfe\x00"s));
    say(c, "x\r\ny\r\n");
    EXPECT_EQ(until_stream(c, LINK, "y\r"), "x\ry\r");
}
