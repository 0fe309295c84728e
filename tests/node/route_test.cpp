// TCP routes against a small telnet-style server in the test on 127.0.0.1:
// "C CALL" on a stream connects to it, the telnet layer is stripped, and
// every other byte goes both ways as it is.
#include "node/route.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "node_fixture.h"
#include "platform/bios.h"

namespace {

// Plays both ends of a route: the fixture's loopback server is the far end, and the program's side
// is worked through type, call and read_all. The sockets are served in rounds; each waits on both
// ends, lets the node work, accepts its connection and gathers what it sent in got. Bytes for the
// node go out through say, which needs the connection that connect_bbs makes first. Time limits
// are reached by moving the node's time with run, not by waiting. The last tests check route_add
// and TelnetStrip without a server.
const std::string CONNECTED_BBS = "\r*** CONNECTED to GB7BBS\r";
const std::string DISCONNECTED = "\r*** DISCONNECTED\r";
const char IAC = '\xFF', DONT = '\xFE', DO = '\xFD', WONT = '\xFC', WILL = '\xFB', SB = '\xFA', SE = '\xF0';

class RouteTest : public NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        ASSERT_TRUE(server.listen());
        std::string error;
        ASSERT_TRUE(node.route_add("GB7BBS=" + server.address(), error)) << error;
    }

    void TearDown() override {
        server.close();
        NodeTest::TearDown();
    }

    // One round: wait for the sockets, let the node work step ms later, take
    // the node's connection and (unless told not to) read what it sent.
    void round(uint64_t step = 1, bool read = true) {
        std::vector<pollfd> fds;
        node.poll_fds(fds);
        server.add_fds(fds);
        ::poll(fds.data(), fds.size(), 20);
        run(step);
        server.accept();
        char buf[4096];
        // Without reading, the bytes stay in the socket, which is how a far end that takes nothing
        // is played. A recv of 0 is the node's close; less than 0 ends the round's reading.
        while (read && server.conn >= 0 && !closed) {
            ssize_t n = ::recv(server.conn, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            if (n == 0) closed = true;
            if (n <= 0) break;
        }
    }

    bool until(const std::function<bool()>& done, uint64_t step = 1) {
        for (int i = 0; i < 200 && !done(); ++i) round(step);
        return done();
    }

    // Each check takes what the stream holds and adds it to text, so nothing read is lost. All of
    // it is returned even when want never came, and the caller's comparison then shows what did.
    std::string stream_text(int stream, const std::string& want, uint64_t step = 1) {
        std::string text;
        until(
            [&] {
                text += read_all(stream);
                return text.find(want) != std::string::npos;
            },
            step);
        return text;
    }

    void say(const std::string& bytes) {
        ASSERT_GE(server.conn, 0);
        ASSERT_EQ(::send(server.conn, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    void connect_bbs() {
        type(LINK, "C GB7BBS\r");
        // "CONNECTED" is also part of "DISCONNECTED", so a drop ends the wait too, and the
        // comparison then fails.
        ASSERT_EQ(stream_text(LINK, "CONNECTED"), CONNECTED_BBS);
    }

    LoopbackServer server;
    bool closed = false;
    std::string got;
};

TEST_F(RouteTest, ConnectsAndTalksBothWays) {
    connect_bbs();
    EXPECT_TRUE(carrier(LINK));
    Regs q = call(0x1F, 1, LINK);
    EXPECT_TRUE(q.ax & NODE_STATE_CONNECTED);
    EXPECT_FALSE(q.ax & NODE_STATE_INCOMING);
    EXPECT_FALSE(q.ax & NODE_STATE_VOUCHED) << "the far end of a route is not vouched for";

    say(std::string("[FBB-7.0-AB1FHMRX$]\r\n") + std::string("Hello\r\0", 7) + "> \n");
    EXPECT_EQ(stream_text(LINK, "> \n"), "[FBB-7.0-AB1FHMRX$]\r\n" + std::string("Hello\r\0", 7) + "> \n");
    type(LINK, "SP G4DEF\rhi \xFF\r");
    // 9 bytes for the first line with its CR, 3 for "hi ", 2 for the doubled 255 and 1 for the
    // last CR make 15.
    ASSERT_TRUE(until([&] { return got.size() >= 15; }));
    EXPECT_EQ(got, "SP G4DEF\rhi \xFF\xFF\r");
}

// Compressed mail is every byte value: all 256 go each way exactly, the 255
// byte doubled on the wire only.
TEST_F(RouteTest, EveryByteValueGoesBothWaysAsItIs) {
    connect_bbs();
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string wire = all.substr(0, 255) + std::string(2, IAC);
    say(wire + wire);
    EXPECT_EQ(stream_text(LINK, all + all.substr(0, 255) + IAC), all + all);
    call(7, 0, LINK);
    // The 256 values include 0x03, which another test sends ahead of its D command, so the program
    // asks for TRANS before it sends them.
    type(LINK, "TRANS\r");
    type(LINK, all + all);
    ASSERT_TRUE(until([&] { return got.size() >= 2 * wire.size(); }));
    EXPECT_EQ(got, wire + wire);
}

TEST_F(RouteTest, NegotiationIsRefusedAndStripped) {
    connect_bbs();
    say(std::string{IAC,    DO,  '\x01', IAC, WILL, '\x03', 'a',  IAC,    IAC, 'b',    IAC, SB,
                    '\x18', 'x', IAC,    SE,  'c',  IAC,    WONT, '\x05', IAC, '\xF1', '\r'});
    EXPECT_EQ(stream_text(LINK, "c\r"),
              "a\xFF"
              "bc\r");
    // Two answers of three bytes: WONT for the DO and DONT for the WILL. The WONT gets none, as it
    // asks for nothing.
    ASSERT_TRUE(until([&] { return got.size() >= 6; }));
    EXPECT_EQ(got, (std::string{IAC, WONT, '\x01', IAC, DONT, '\x03'}));
}

// ---- Far ends that do not read ----------------------------------------------------

// A far end floods option requests, every option asked for and taken back
// again and again, and reads nothing. Each option is refused once, so the
// node holds next to nothing for it however long the flood goes on.
TEST_F(RouteTest, OptionFloodFromAFarEndThatNeverReadsIsHeldUnderTheCap) {
    connect_bbs();
    std::string requests;
    for (int opt = 0; opt < 256; ++opt)
        for (char verb : {DO, WILL, DONT, WONT}) requests += std::string{IAC, verb, static_cast<char>(opt)};
    size_t flooded = 0, most_held = 0;
    for (int i = 0; i < 5000 && flooded < (2u << 20); ++i) {
        ssize_t n = ::send(server.conn, requests.data(), requests.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) flooded += static_cast<size_t>(n);
        // The node's time stands still, so the flood cannot run into the limit for a far end that
        // takes nothing.
        round(0, false);
        most_held = std::max(most_held, node.route_bytes_held());
    }
    EXPECT_GE(flooded, 2u << 20);
    EXPECT_LE(most_held, ROUTE_OUT_LIMIT);
    EXPECT_TRUE(carrier(LINK));
    // 256 options refused once each way, at 3 bytes a refusal, make 1536 bytes. The round after
    // this wait gives a surplus answer the chance to arrive before the exact count.
    ASSERT_TRUE(until([&] { return got.size() >= 512 * 3; }));
    round();
    EXPECT_EQ(got.size(), 512u * 3) << "one refusal for each option each way";
}

// A far end that takes nothing of what the program sends is dropped after
// ten minutes without taking a byte; each byte taken starts the time again.
TEST_F(RouteTest, FarEndThatTakesNothingForTenMinutesIsDropped) {
    // Accepted sockets take their receive buffer size from the listener, so it must be set before
    // the connection is made; a small one fills sooner.
    int small = 4096;
    ::setsockopt(server.listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    connect_bbs();
    call(7, 0, LINK);
    type(LINK, "T\r");
    auto fill = [&] {
        ASSERT_TRUE(send_until_full(LINK));
        EXPECT_LE(node.route_bytes_held(), ROUTE_OUT_LIMIT);
    };
    fill();
    run(NET_STALL_MS - 1);
    EXPECT_TRUE(carrier(LINK));
    // The far end reads, with the time standing, until the node can take more from the program.
    // The second fill then leaves bytes waiting for the next ten minutes.
    for (int i = 0; i < 100 && !(status(LINK) & NODE_ST_CTS); ++i) round(0);
    fill();
    run(NET_STALL_MS - 1);
    EXPECT_TRUE(carrier(LINK));
    run(1);
    EXPECT_EQ(stream_text(LINK, "DISCONNECTED", 0), DISCONNECTED);
    EXPECT_FALSE(carrier(LINK));
}

TEST_F(RouteTest, FarEndClosingDisconnectsAfterItsLastText) {
    connect_bbs();
    say("73 de GB7BBS\r");
    ::shutdown(server.conn, SHUT_WR);
    EXPECT_EQ(stream_text(LINK, "DISCONNECTED"), "73 de GB7BBS\r" + DISCONNECTED);
    EXPECT_FALSE(carrier(LINK));
}

TEST_F(RouteTest, ProgramDisconnectClosesTheConnectionAfterItsText) {
    connect_bbs();
    type(LINK, "B\r");
    type(LINK,
         "\x03"
         "D\r");
    // The program is told at once, before another round has run; its text still has to reach the
    // far end ahead of the close.
    EXPECT_EQ(read_all(LINK), DISCONNECTED);
    ASSERT_TRUE(until([&] { return closed; }));
    EXPECT_EQ(got, "B\r");
}

TEST_F(RouteTest, RefusedRouteFailsAtOnce) {
    server.stop_listening();
    type(LINK, "C GB7BBS\r");
    // Steps of 0 keep the node's time where it is, unlike the call without a route, whose failure
    // is awaited for NODE_FAILURE_MS.
    EXPECT_EQ(stream_text(LINK, "Failure", 0), "NODE} Failure with GB7BBS\r") << "no time has passed";
    EXPECT_FALSE(carrier(LINK));
}

TEST_F(RouteTest, OtherCallsAreNotRouted) {
    type(LINK, "C G9ZZZ\r");
    run(NODE_FAILURE_MS);
    EXPECT_EQ(read_all(LINK), "NODE} Failure with G9ZZZ\r");
    EXPECT_LT(server.conn, 0);
}

TEST(RouteAdd, RoutesAreChecked) {
    struct Case {
        const char* route;
        bool ok;
    };
    const Case cases[] = {
        {"GB7BBS=127.0.0.1:6300", true},   {"gb7bbs-1=bbs.example.org:23", true},
        {"GB7BBS=127.0.0.1", false},       {"GB7BBS=127.0.0.1:0", false},
        {"GB7BBS=127.0.0.1:70000", false}, {"NOCALL=127.0.0.1:23", false},
        {"GB7BBS127.0.0.1:23", false},     {"GB7BBS=:23", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        Node node;
        std::string error;
        EXPECT_EQ(node.route_add(c.route, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    Node node;
    std::string error;
    ASSERT_TRUE(node.route_add("GB7BBS=127.0.0.1:23", error));
    // SSID 0 is the same as none, so GB7BBS-0 names the call that already has a route, though the
    // address differs.
    EXPECT_FALSE(node.route_add("GB7BBS-0=127.0.0.2:23", error)) << "one route per call";
}

// ---- The telnet layer ------------------------------------------------------------

struct StripCase {
    const char* name;
    std::string in;
    std::string data;
    std::string reply;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class TelnetStripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(TelnetStripTest, ReadsTheByteStream) {
    TelnetStrip t;
    std::string data, reply;
    // The bytes go in one at a time, so a command's state has to last from one push to the next,
    // as it must when a command is split between reads.
    for (char c : GetParam().in) t.push(static_cast<uint8_t>(c), data, reply);
    EXPECT_EQ(data, GetParam().data);
    EXPECT_EQ(reply, GetParam().reply);
}

// In the subnegotiation the doubled IAC ends nothing; only IAC SE does, so just a and b remain. In
// each_option_refused_once the DONT does not make the next DO answered again: DO 0x18 gets one
// WONT in all and WILL 0x18 one DONT.
const StripCase STRIP_CASES[] = {
    {"plain", "abc", "abc", ""},
    {"cr_lf_as_it_is", "a\r\nb\r\n", "a\r\nb\r\n", ""},
    {"cr_nul_as_it_is", std::string("a\r\0b", 4), std::string("a\r\0b", 4), ""},
    {"lone_lf_as_it_is", "a\nb\n", "a\nb\n", ""},
    {"doubled_iac", std::string{'x', IAC, IAC, 'y'}, "x\xFFy", ""},
    {"do_refused", std::string{IAC, DO, '\x18'}, "", std::string{IAC, WONT, '\x18'}},
    {"will_refused", std::string{IAC, WILL, '\x01'}, "", std::string{IAC, DONT, '\x01'}},
    {"wont_dont_quiet", std::string{IAC, WONT, '\x01', IAC, DONT, '\x01'}, "", ""},
    {"each_option_refused_once", std::string{IAC,    DO,  '\x18', IAC,    DO,  '\x18', IAC,    DONT, '\x18', IAC,   DO,
                                             '\x18', IAC, WILL,   '\x18', IAC, WILL,   '\x18', IAC,  DO,     '\x01'},
     "", std::string{IAC, WONT, '\x18', IAC, DONT, '\x18', IAC, WONT, '\x01'}},
    {"subnegotiation", std::string{'a', IAC, SB, '\x1F', '\0', 'P', IAC, IAC, 'x', IAC, SE, 'b'}, "ab", ""},
    {"other_command", std::string{'a', IAC, '\xF1', 'b'}, "ab", ""},
};

// GoogleTest takes only letters, digits and underscores in these names, so the cases' names must
// keep to them.
INSTANTIATE_TEST_SUITE_P(Bytes, TelnetStripTest, ::testing::ValuesIn(STRIP_CASES),
                         [](const ::testing::TestParamInfo<StripCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

}  // namespace
