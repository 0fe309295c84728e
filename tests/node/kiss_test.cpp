// The KISS codec and the AX.25 frame codec: escapes wherever they fall,
// frames split across reads, noise around frames, and every control field
// there and back; then the --kiss value.
#include "node/kiss.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "node/ax25_frame.h"
#include "node/kiss_port.h"
#include "node_fixture.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

// Feeds the bytes in pieces of `piece`; the frames decoded.
std::vector<KissFrame> feed(KissDecoder& d, const std::string& wire, size_t piece = 1) {
    std::vector<KissFrame> out;
    for (size_t at = 0; at < wire.size(); at += piece)
        for (char c : wire.substr(at, piece))
            if (d.push(static_cast<uint8_t>(c))) out.push_back(d.frame());
    return out;
}

TEST(Kiss, EncodesEscapesAndThePortNibble) {
    EXPECT_EQ(kiss_encode(2, KISS_DATA, bytes({0x41, 0xC0, 0xDB, 0x42})),
              bytes({0xC0, 0x20, 0x41, 0xDB, 0xDC, 0xDB, 0xDD, 0x42, 0xC0}));
    EXPECT_EQ(kiss_encode(0, KISS_TXDELAY, bytes({30})), bytes({0xC0, 0x01, 30, 0xC0}));
}

TEST(Kiss, EscapesAtEveryPositionComeBackWhole) {
    for (size_t len = 1; len <= 6; ++len) {
        for (size_t at = 0; at < len; ++at) {
            for (char special : {'\xC0', '\xDB'}) {
                std::string data(len, 'x');
                data[at] = special;
                KissDecoder d;
                std::vector<KissFrame> got = feed(d, kiss_encode(0, KISS_DATA, data));
                ASSERT_EQ(got.size(), 1u) << len << " " << at;
                EXPECT_EQ(got[0].data, data) << len << " " << at;
            }
        }
    }
}

TEST(Kiss, FramesSplitAcrossReadsAndNoiseAroundThem) {
    std::string one = kiss_encode(0, KISS_DATA, bytes({1, 0xC0, 2}));
    std::string two = kiss_encode(3, KISS_DATA, "second");
    // A banner before the first FEND, filler FENDs between frames.
    std::string wire = "cmd:KISS ON\r\n" + one + bytes({0xC0, 0xC0}) + two;
    for (size_t piece : {1u, 2u, 3u, 7u, 100u}) {
        KissDecoder d;
        std::vector<KissFrame> got = feed(d, wire, piece);
        ASSERT_EQ(got.size(), 2u) << piece;
        EXPECT_EQ(got[0].data, bytes({1, 0xC0, 2}));
        EXPECT_EQ(got[1].port, 3);
        EXPECT_EQ(got[1].data, "second");
    }
}

TEST(Kiss, BadEscapesAndOverlongFramesAreDroppedAndTheNextFrameIsRead) {
    KissDecoder d;
    std::string bad_escape = bytes({0xC0, 0x00, 'a', 0xDB, 'z', 'b', 0xC0});
    std::string overlong = bytes({0xC0, 0x00}) + std::string(KISS_FRAME_CAP + 10, 'y') + bytes({0xC0});
    std::string good = kiss_encode(0, KISS_DATA, "ok");
    std::vector<KissFrame> got = feed(d, bad_escape + overlong + good);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, "ok");
}

// ---- AX.25 frames -----------------------------------------------------------------

Callsign call(const std::string& text) {
    Callsign c;
    EXPECT_TRUE(callsign_parse(text, c)) << text;
    return c;
}

Ax25Frame frame_of(Ax25Type type, bool mod128, bool command, bool pf, uint8_t ns, uint8_t nr) {
    Ax25Frame f;
    f.dest = call("G4DEF-2");
    f.src = call("G0ABC");
    f.type = type;
    f.mod128 = mod128;
    f.command = command;
    f.pf = pf;
    f.ns = ns;
    f.nr = nr;
    if (type == Ax25Type::I || type == Ax25Type::UI) f.info = "hello\r";
    return f;
}

TEST(Ax25Frame, AddressesAsTheStandardLaysThemOut) {
    Ax25Frame f = frame_of(Ax25Type::UI, false, true, false, 0, 0);
    f.digis = {{call("G1AAA-1"), true}, {call("G2BBB"), false}};
    std::string b = ax25_encode(f);
    // Destination: shifted characters, C bit set; source C clear; the
    // digipeaters' H bits; the extension bit on the last only.
    EXPECT_EQ(b.substr(0, 7), bytes({'G' << 1, '4' << 1, 'D' << 1, 'E' << 1, 'F' << 1, ' ' << 1, 0xE4}));
    EXPECT_EQ(b.substr(7, 7), bytes({'G' << 1, '0' << 1, 'A' << 1, 'B' << 1, 'C' << 1, ' ' << 1, 0x60}));
    EXPECT_EQ(static_cast<uint8_t>(b[20]), 0xE2);
    EXPECT_EQ(static_cast<uint8_t>(b[27]), 0x61);
    EXPECT_EQ(b.substr(28), bytes({0x03, 0xF0}) + "hello\r");

    Ax25Frame back;
    ASSERT_TRUE(ax25_decode(b, false, back));
    EXPECT_EQ(callsign_text(back.dest), "G4DEF-2");
    ASSERT_EQ(back.digis.size(), 2u);
    EXPECT_EQ(ax25_digi_text(back.digis[0]), "G1AAA-1*");
    EXPECT_EQ(ax25_digi_text(back.digis[1]), "G2BBB");
}

TEST(Ax25Frame, EveryControlFieldComesBack) {
    struct Case {
        Ax25Type type;
        bool mod128;
        uint8_t ns, nr;
        std::string control;  // the control field's bytes, P/F set
    };
    const Case cases[] = {
        {Ax25Type::I, false, 5, 3, bytes({0x7A})},         {Ax25Type::I, true, 100, 127, bytes({0xC8, 0xFF})},
        {Ax25Type::RR, false, 0, 7, bytes({0xF1})},        {Ax25Type::RNR, false, 0, 2, bytes({0x55})},
        {Ax25Type::REJ, false, 0, 1, bytes({0x39})},       {Ax25Type::SREJ, false, 0, 0, bytes({0x1D})},
        {Ax25Type::RR, true, 0, 90, bytes({0x01, 0xB5})},  {Ax25Type::RNR, true, 0, 1, bytes({0x05, 0x03})},
        {Ax25Type::REJ, true, 0, 64, bytes({0x09, 0x81})}, {Ax25Type::SREJ, true, 0, 5, bytes({0x0D, 0x0B})},
        {Ax25Type::SABM, false, 0, 0, bytes({0x3F})},      {Ax25Type::SABME, false, 0, 0, bytes({0x7F})},
        {Ax25Type::UA, false, 0, 0, bytes({0x73})},        {Ax25Type::DM, false, 0, 0, bytes({0x1F})},
        {Ax25Type::DISC, false, 0, 0, bytes({0x53})},      {Ax25Type::FRMR, false, 0, 0, bytes({0x97})},
        {Ax25Type::UI, false, 0, 0, bytes({0x13})},        {Ax25Type::UA, true, 0, 0, bytes({0x73})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ax25_type_name(c.type)) + (c.mod128 ? " mod 128" : " mod 8"));
        for (bool pf : {true, false}) {
            Ax25Frame f = frame_of(c.type, c.mod128, true, pf, c.ns, c.nr);
            std::string b = ax25_encode(f);
            if (pf) {
                EXPECT_EQ(b.substr(14, c.control.size()), c.control);
            }
            Ax25Frame back;
            ASSERT_TRUE(ax25_decode(b, c.mod128, back));
            EXPECT_EQ(back.type, c.type);
            EXPECT_EQ(back.pf, pf);
            EXPECT_TRUE(back.command);
            EXPECT_EQ(back.info, f.info);
            if (c.type == Ax25Type::I) {
                EXPECT_EQ(back.ns, c.ns);
            }
            if (c.type == Ax25Type::I || c.control.size() == 2 || (c.control[0] & 3) == 1) {
                EXPECT_EQ(back.nr, c.nr);
            }
        }
    }
}

TEST(Ax25Frame, ResponsesByTheirCBits) {
    Ax25Frame f = frame_of(Ax25Type::UA, false, false, true, 0, 0);
    Ax25Frame back;
    ASSERT_TRUE(ax25_decode(ax25_encode(f), false, back));
    EXPECT_FALSE(back.command);
}

TEST(Ax25Frame, MalformedFramesAreRefused) {
    std::string good = ax25_encode(frame_of(Ax25Type::RR, false, true, false, 0, 0));
    std::string lower = good;
    lower[0] = static_cast<char>('g' << 1);
    std::string gap = good;
    gap[1] = ' ' << 1;  // a blank before the last character
    std::string no_end = good.substr(0, 14);
    no_end[13] &= ~1;
    std::string nine_digis = good.substr(0, 14);
    nine_digis[13] &= ~1;
    for (int i = 0; i < 9; ++i) nine_digis += good.substr(0, 6) + std::string(1, i == 8 ? 0x61 : 0x60);
    const std::string cases[] = {
        "",
        good.substr(0, 6),
        good.substr(0, 14),
        lower,
        gap,
        no_end,
        nine_digis + bytes({0x01}),
        good + "x",  // an S frame with an information field
        ax25_encode(frame_of(Ax25Type::I, true, true, false, 0, 0)).substr(0, 15),  // half a control field
    };
    for (const std::string& c : cases) {
        Ax25Frame back;
        EXPECT_FALSE(ax25_decode(c, c.size() == 15, back)) << testing::PrintToString(c);
    }
}

TEST(Ax25Frame, MonitorLines) {
    Ax25Frame i = frame_of(Ax25Type::I, false, true, true, 2, 1);
    i.digis = {{call("G1AAA"), true}};
    EXPECT_EQ(ax25_monitor_lines(i, 2), "G0ABC>G4DEF-2,G1AAA* Port=2 <I S2 R1 P>:\rhello\r");
    EXPECT_EQ(ax25_monitor_lines(frame_of(Ax25Type::RR, false, false, true, 0, 3), 1),
              "G0ABC>G4DEF-2 Port=1 <RR R3 F>\r");
    EXPECT_EQ(ax25_monitor_lines(frame_of(Ax25Type::SABM, false, true, true, 0, 0), 3),
              "G0ABC>G4DEF-2 Port=3 <SABM P>\r");
}

// ---- The --kiss value ---------------------------------------------------------------

TEST(KissOptions, ReadsDevicesPortsAndOptions) {
    KissOptions k;
    std::string error;
    ASSERT_TRUE(kiss_parse("/dev/ttyUSB0:1200/1,txdelay=30,maxframe=7,paclen=200,retries=5,modulo=128", k, error))
        << error;
    EXPECT_EQ(k.device, "/dev/ttyUSB0");
    EXPECT_EQ(k.baud, 1200u);
    EXPECT_EQ(k.tnc_port, 1);
    EXPECT_EQ(k.params[KISS_TXDELAY], 30);
    EXPECT_EQ(k.params[KISS_PERSIST], -1);
    EXPECT_EQ(k.link.maxframe, 7u);
    EXPECT_EQ(k.link.paclen, 200u);
    EXPECT_EQ(k.link.retries, 5u);
    EXPECT_TRUE(k.link.mod128);

    ASSERT_TRUE(kiss_parse("/dev/pts/3", k, error)) << error;
    EXPECT_EQ(k.device, "/dev/pts/3");
    EXPECT_EQ(k.baud, KISS_DEFAULT_BAUD);
    EXPECT_EQ(k.tnc_port, 0);
    EXPECT_EQ(k.link.maxframe, 4u);
    EXPECT_EQ(k.link.paclen, 128u);
    EXPECT_EQ(k.link.retries, 10u);

    ASSERT_TRUE(kiss_parse("tcp:localhost:8001,fullduplex=1", k, error)) << error;
    EXPECT_TRUE(k.tcp);
    EXPECT_EQ(k.host, "localhost");
    EXPECT_EQ(k.port, 8001);
    EXPECT_EQ(k.params[KISS_FULLDUPLEX], 1);
}

TEST(KissOptions, RefusesWhatItCannotUse) {
    for (const char* bad : {"", "tcp:localhost", "/dev/ttyS0:1234", "/dev/ttyS0/16", "/dev/ttyS0,txdelay=300",
                            "/dev/ttyS0,modulo=16", "/dev/ttyS0,speed=3", "/dev/ttyS0,paclen="}) {
        KissOptions k;
        std::string error;
        EXPECT_FALSE(kiss_parse(bad, k, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// ---- A KISS port of the node ---------------------------------------------------------

// The node on a KISS TCP port served by the test, which plays the TNC and
// the stations on the air behind it. Each round waits a little for the
// sockets, then moves the node's time on by a step.
class KissPortTest : public NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override {
        server.close();
        NodeTest::TearDown();
    }

    void open(const std::string& options = "") {
        std::string error;
        ASSERT_TRUE(node.kiss_open("tcp:" + server.address() + options, error)) << error;
        ASSERT_TRUE(until([&] { return server.conn >= 0 && !node.radio_down(); }));
    }

    void round(uint64_t step = 10) {
        std::vector<pollfd> fds;
        node.poll_fds(fds);
        if (server.conn >= 0) fds.push_back({server.conn, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 5);
        run(step);
        server.accept();
        char buf[4096];
        ssize_t n;
        while (server.conn >= 0 && (n = ::recv(server.conn, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                if (decoder.push(static_cast<uint8_t>(buf[i]))) kiss.push_back(decoder.frame());
        for (int s = 1; s <= NODE_STREAMS; ++s) streams[s] += read_all(s);
    }

    // done is asked once a round: it may take what it waits for.
    bool until(const std::function<bool()>& done, uint64_t step = 10) {
        for (int i = 0; !done(); ++i) {
            if (i == 300) return false;
            round(step);
        }
        return true;
    }

    // The node's next AX.25 frame of type on the air; earlier ones are passed over.
    Ax25Frame next(Ax25Type type) {
        Ax25Frame f;
        auto found = [&] {
            while (!kiss.empty()) {
                KissFrame k = kiss.front();
                kiss.erase(kiss.begin());
                if (k.command == KISS_DATA && ax25_decode(k.data, false, f) && f.type == type) return true;
            }
            return false;
        };
        EXPECT_TRUE(until(found)) << "no " << ax25_type_name(type);
        return f;
    }

    // A frame from a station on the air to us.
    void air(Ax25Type type, const std::string& from, bool command, bool pf, uint8_t nr = 0, uint8_t ns = 0,
             const std::string& info = "", const std::string& to = "G0ABC") {
        Ax25Frame f;
        callsign_parse(to, f.dest);
        callsign_parse(from, f.src);
        f.type = type;
        f.command = command;
        f.pf = pf;
        f.nr = nr;
        f.ns = ns;
        f.info = info;
        std::string bytes = kiss_encode(0, KISS_DATA, ax25_encode(f));
        ASSERT_EQ(::send(server.conn, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    bool stream_has(int s, const std::string& text) {
        return until([&] { return streams[s].find(text) != std::string::npos; });
    }

    LoopbackServer server;
    KissDecoder decoder;
    std::vector<KissFrame> kiss;
    std::string streams[NODE_STREAMS + 1];
};

TEST_F(KissPortTest, SendsOnlyTheKissParametersGiven) {
    open(",txdelay=25,fullduplex=1");
    ASSERT_TRUE(until([&] { return kiss.size() >= 2; }));
    ASSERT_EQ(kiss.size(), 2u);
    EXPECT_EQ(kiss[0].command, KISS_TXDELAY);
    EXPECT_EQ(kiss[0].data, std::string(1, 25));
    EXPECT_EQ(kiss[1].command, KISS_FULLDUPLEX);
}

TEST_F(KissPortTest, AStationConnectsTalksAndIsHeardByTheMonitor) {
    open();
    call(7, 0, 3);
    type(3, "MONITOR ON\r");
    air(Ax25Type::SABM, "G4DEF", true, true);
    EXPECT_TRUE(next(Ax25Type::UA).pf);
    ASSERT_TRUE(stream_has(LINK, "\r*** CONNECTED to G4DEF\r")) << streams[LINK];
    air(Ax25Type::I, "G4DEF", true, false, 0, 0, "hello\r");
    ASSERT_TRUE(stream_has(LINK, "hello\r"));
    type(LINK, "hi there\r");
    Ax25Frame i = next(Ax25Type::I);
    EXPECT_EQ(i.info, "hi there\r");
    EXPECT_EQ(i.nr, 1);
    EXPECT_TRUE(stream_has(3, "G4DEF>G0ABC Port=1 <SABM P>\r"));
    EXPECT_TRUE(stream_has(3, "G4DEF>G0ABC Port=1 <I S0 R0>:\rhello\r"));
    EXPECT_TRUE(stream_has(3, "G0ABC>G4DEF Port=1 <I S0 R1>:\rhi there\r"));
    // The station ends it.
    air(Ax25Type::DISC, "G4DEF", true, true, 0);
    EXPECT_TRUE(next(Ax25Type::UA).pf);
    EXPECT_TRUE(stream_has(LINK, "\r*** DISCONNECTED\r"));
}

// A link set up with SABME reads its two-byte control fields: an RR
// acknowledges the node's I frame, so the node sends the next at once.
TEST_F(KissPortTest, AModulo128LinkReadsItsSupervisoryFrames) {
    open(",maxframe=1");
    air(Ax25Type::SABME, "G4DEF", true, true);
    next(Ax25Type::UA);
    ASSERT_TRUE(stream_has(LINK, "\r*** CONNECTED to G4DEF\r"));
    type(LINK, std::string(300, 'a') + "\r");
    // The node's I frames, read modulo 128.
    auto next_i = [&](Ax25Frame& f) {
        return until([&] {
            for (; !kiss.empty(); kiss.erase(kiss.begin()))
                if (ax25_decode(kiss.front().data, true, f) && f.type == Ax25Type::I) {
                    kiss.erase(kiss.begin());
                    return true;
                }
            return false;
        });
    };
    Ax25Frame first;
    ASSERT_TRUE(next_i(first));
    EXPECT_EQ(first.ns, 0);
    EXPECT_EQ(first.info.size(), 128u);
    std::string rr = ax25_encode([] {
        Ax25Frame f;
        callsign_parse("G0ABC", f.dest);
        callsign_parse("G4DEF", f.src);
        f.type = Ax25Type::RR;
        f.command = false;
        f.mod128 = true;
        f.nr = 1;
        return f;
    }());
    std::string k = kiss_encode(0, KISS_DATA, rr);
    ASSERT_EQ(::send(server.conn, k.data(), k.size(), MSG_NOSIGNAL), static_cast<ssize_t>(k.size()));
    Ax25Frame second;
    ASSERT_TRUE(next_i(second));
    EXPECT_EQ(second.ns, 1);
}

TEST_F(KissPortTest, TheHeardListCallReachesTheHeardListStream) {
    open();
    setup_application(MH, 0x08);
    air(Ax25Type::SABM, "G4DEF", true, true, 0, 0, "", "G0ABC-8");
    next(Ax25Type::UA);
    EXPECT_TRUE(stream_has(MH, "\r*** CONNECTED to G4DEF\r")) << streams[MH];
}

TEST_F(KissPortTest, ConnectsOutOnTheNumberedPortThroughDigipeaters) {
    LoopbackServer agw;
    ASSERT_TRUE(agw.listen());
    std::string error;
    ASSERT_TRUE(node.agw_open(agw.address(), 1, error)) << error;
    ASSERT_TRUE(node.kiss_open("tcp:" + server.address(), error)) << error;
    ASSERT_TRUE(until([&] { return server.conn >= 0; }));
    EXPECT_EQ(node.radio_ports(), 2);
    call(7, 0, LINK);
    type(LINK, "C 3 G4DEF\r");
    EXPECT_TRUE(stream_has(LINK, "NODE} Invalid port\r"));
    type(LINK, "C 2 G4DEF VIA G1AAA,G2BBB\r");
    Ax25Frame sabm = next(Ax25Type::SABM);
    ASSERT_EQ(sabm.digis.size(), 2u);
    EXPECT_EQ(callsign_text(sabm.digis[1].call), "G2BBB");
    air(Ax25Type::UA, "G4DEF", false, true);
    EXPECT_TRUE(stream_has(LINK, "\r*** CONNECTED to G4DEF\r")) << streams[LINK];
}

TEST_F(KissPortTest, ANoAnswerConnectGivesTheFailureLine) {
    open(",retries=2");
    call(7, 0, LINK);
    type(LINK, "C G4DEF\r");
    next(Ax25Type::SABM);
    EXPECT_TRUE(until([&] { return streams[LINK].find("NODE} Failure with G4DEF\r") != std::string::npos; }, 10000));
}

TEST_F(KissPortTest, ALostTncIsReportedAndTriedAgain) {
    open();
    air(Ax25Type::SABM, "G4DEF", true, true);
    ASSERT_TRUE(stream_has(LINK, "\r*** CONNECTED to G4DEF\r"));
    server.close();
    ASSERT_TRUE(server.listen());  // another port: the first try fails
    ASSERT_TRUE(until([&] { return node.radio_down(); }, 1));
    EXPECT_NE(status(LINK) & NODE_ST_RADIO_DOWN, 0);
    EXPECT_TRUE(stream_has(LINK, "\r*** DISCONNECTED\r"));
    call(7, 0, LINK);
    type(LINK, "C G4DEF\r");
    EXPECT_TRUE(stream_has(LINK, "NODE} Failure with G4DEF\r"));
}

// A telnet user's "C [PORT] CALL [VIA ...]" goes out on the radio port, and
// the two stations talk through the node, whose monitor hears only what the
// radio carries.
TEST_F(KissPortTest, ATelnetUserCallsOutOnTheRadio) {
    open(",retries=1");
    std::string error;
    ASSERT_TRUE(node.telnet_open("127.0.0.1:0", "", error)) << error;
    call(7, 0, 3);
    type(3, "MONITOR ON\r");
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(node.telnet_port());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    std::string got;
    auto user_has = [&](const std::string& want) {
        return until([&] {
            char buf[1024];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, static_cast<size_t>(n));
            return got.find(want) != std::string::npos;
        });
    };
    auto user_says = [&](const std::string& text) { ASSERT_GT(::send(fd, text.data(), text.size(), 0), 0); };
    ASSERT_TRUE(user_has("Callsign: "));
    user_says("G4XYZ\r\n");
    ASSERT_TRUE(user_has("NODE> "));
    user_says("C 2 G4DEF\r\n");
    EXPECT_TRUE(user_has("NODE} Invalid port\r\n")) << got;

    user_says("C 1 G4DEF VIA G1AAA\r\n");
    Ax25Frame sabm = next(Ax25Type::SABM);
    EXPECT_EQ(callsign_text(sabm.dest), "G4DEF");
    ASSERT_EQ(sabm.digis.size(), 1u);
    air(Ax25Type::UA, "G4DEF", false, true);
    ASSERT_TRUE(user_has("*** Connected to G4DEF\r\n")) << got;
    user_says("hello\r\n");
    EXPECT_EQ(next(Ax25Type::I).info, "hello\r");
    air(Ax25Type::I, "G4DEF", true, false, 1, 0, "hi there\r");
    EXPECT_TRUE(user_has("hi there")) << got;
    air(Ax25Type::DISC, "G4DEF", true, true, 1);
    EXPECT_TRUE(next(Ax25Type::UA).pf);
    ASSERT_TRUE(user_has("*** Disconnected\r\nNODE> ")) << got;
    EXPECT_EQ(streams[3].find("G4XYZ>"), std::string::npos) << "a made-up frame: " << streams[3];

    // Nobody answers: the user hears the node's failure line and has the prompt.
    got.clear();
    user_says("C G4DEF\r\n");
    next(Ax25Type::SABM);
    EXPECT_TRUE(until(
        [&] {
            char buf[1024];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, static_cast<size_t>(n));
            return got.find("NODE} Failure with G4DEF\r\nNODE> ") != std::string::npos;
        },
        1000))
        << got;

    // A user who hangs up while the call is under way calls it off.
    user_says("C G4DEF\r\n");
    next(Ax25Type::SABM);
    ::close(fd);
    EXPECT_TRUE(until([&] { return node.radio_stations() == 0; })) << node.radio_stations();
}

}  // namespace
