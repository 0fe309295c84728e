// The node through interrupt 14h: connections both ways, node commands,
// monitor lines, application streams, flow control and bounds.
#include <gtest/gtest.h>

#include <functional>

#include "node/station.h"
#include "node_fixture.h"
#include "platform/bios.h"
#include "platform/host.h"

namespace {

// Both notices start and end with a carriage return, and a caller coming in gets the same
// "CONNECTED to" wording as a station called. Direction therefore shows only in the state that
// function 1Fh returns.
const std::string CONNECTED_XYZ = "\r*** CONNECTED to G0XYZ\r";
const std::string DISCONNECTED = "\r*** DISCONNECTED\r";

// ---- Incoming connections ------------------------------------------------------

TEST_F(NodeTest, CallerReachesTerminalStreamAndTalksBothWays) {
    Station st(node, "G0XYZ");
    // The lower-case target still reaches the node's own call, so calls are matched without regard
    // to case.
    ASSERT_TRUE(st.connect("g0abc"));
    EXPECT_TRUE(carrier(LINK));
    EXPECT_EQ(read_all(LINK), CONNECTED_XYZ);
    // Function 1Fh with AL 1 gives the connection state in AX and the offset of the stream's
    // record in SI; both are 0 once the connection has ended.
    Regs q = call(0x1F, 1, LINK);
    EXPECT_TRUE(q.ax & NODE_STATE_INCOMING);
    EXPECT_NE(q.si, 0);

    // Text from the station reaches the stream when the node is next serviced, hence the run,
    // which moves no time on. Text typed by the program needs none: a whole line is at the station
    // as soon as its return is taken.
    st.send("PMS\r");
    run();
    EXPECT_EQ(read_all(LINK), "PMS\r");
    type(LINK, "[VORN-1.40-$]\r");
    EXPECT_EQ(st.received(), "[VORN-1.40-$]\r");
}

// Bytes that arrived before the disconnect stay readable after carrier drops, and the notice is
// queued behind them. A program that stopped reading when carrier fell would lose the last line.
TEST_F(NodeTest, StationDisconnectDropsCarrierBeforeTheLineIsRead) {
    Station st(node, "G0XYZ");
    ASSERT_TRUE(st.connect("G0ABC"));
    read_all(LINK);
    st.send("bye\r");
    st.disconnect();
    settle();
    EXPECT_FALSE(carrier(LINK));
    EXPECT_FALSE(st.connected());
    // dropped() stays false when the station ends the connection itself. It turns true when the
    // node's side ends or refuses it, as the tests below expect.
    EXPECT_FALSE(st.dropped());
    EXPECT_EQ(read_all(LINK), "bye\r" + DISCONNECTED);
    Regs q = call(0x1F, 1, LINK);
    EXPECT_EQ(q.ax, 0);
    EXPECT_EQ(q.si, 0);
}

TEST_F(NodeTest, SsidIsShownAsGivenAndZeroIsLeftOut) {
    Station one(node, "g0xyz-7");
    ASSERT_TRUE(one.connect("G0ABC"));
    EXPECT_EQ(read_all(LINK), "\r*** CONNECTED to G0XYZ-7\r");
    // The first caller must be gone and its notices read, or the second would be refused as busy
    // and the comparison would see old text.
    one.disconnect();
    settle();
    read_all(LINK);
    Station zero(node, "G0XYZ-0");
    ASSERT_TRUE(zero.connect("G0ABC"));
    EXPECT_EQ(read_all(LINK), CONNECTED_XYZ);
}

TEST_F(NodeTest, SecondCallerIsRefusedWhileConnected) {
    Station first(node, "G0XYZ");
    Station second(node, "G4DEF");
    ASSERT_TRUE(first.connect("G0ABC"));
    // A refused caller is sent the reason before it is dropped, so connect returns false while
    // received() still holds the text.
    EXPECT_FALSE(second.connect("G0ABC"));
    EXPECT_EQ(second.received(), "NODE} Busy\r");
    EXPECT_TRUE(second.dropped());
    EXPECT_TRUE(first.connected());
}

// The three ways the program ends a connection.
TEST_F(NodeTest, ProgramDisconnectsInEachWay) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // D is a command only in command mode; in converse mode it would go to the station as text.
    // The first two cases therefore leave converse mode first, one by ctrl-C and one by function
    // 7, while 1Fh/10h ends the connection from converse mode.
    const Case cases[] = {
        {"ctrl-c then D",
         [this] {
             type(LINK,
                  "\x03"
                  "D\r");
         }},
        {"function 7 then D",
         [this] {
             call(7, 0, LINK);
             type(LINK, "d\r");
         }},
        {"function 1Fh/10h", [this] { call(0x1F, 0x10, LINK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station st(node, "G0XYZ");
        ASSERT_TRUE(st.connect("G0ABC"));
        read_all(LINK);
        // Queued just before the end, this line must still be delivered: ending a connection does
        // not throw away what was sent. The exact match on received() also shows that no D reached
        // the station.
        type(LINK, "73\r");
        c.end();
        settle();
        EXPECT_FALSE(carrier(LINK));
        EXPECT_EQ(read_all(LINK), DISCONNECTED);
        EXPECT_EQ(st.received(), "73\r");
        EXPECT_FALSE(st.connected());
        EXPECT_TRUE(st.dropped());
    }
}

TEST_F(NodeTest, StationGoingAwayEndsItsConnection) {
    {
        // The inner block destroys the station without a disconnect, and that alone must end the
        // connection at once, with no service call in between.
        Station st(node, "G0XYZ");
        ASSERT_TRUE(st.connect("G0ABC"));
    }
    EXPECT_FALSE(carrier(LINK));
    EXPECT_EQ(read_all(LINK), CONNECTED_XYZ + DISCONNECTED);
}

// ---- Outgoing connections -----------------------------------------------------------

TEST_F(NodeTest, ConnectCommandReachesRegisteredStation) {
    // Constructing the station is enough to make it reachable: the connect command finds it by
    // call and SSID, and the connection is up as soon as the line's return is typed.
    Station st(node, "G4DEF-2");
    type(LINK, "c 1 g4def-2\r");
    EXPECT_EQ(read_all(LINK), "\r*** CONNECTED to G4DEF-2\r");
    EXPECT_TRUE(st.connected());
    EXPECT_TRUE(carrier(LINK));
    Regs q = call(0x1F, 1, LINK);
    EXPECT_NE(q.ax, 0);
    EXPECT_FALSE(q.ax & NODE_STATE_INCOMING);

    type(LINK, "hello\r");
    st.send("hi\r");
    run();
    EXPECT_EQ(st.received(), "hello\r");
    EXPECT_EQ(read_all(LINK), "hi\r");
}

TEST_F(NodeTest, ConnectToNobodyFailsAfterADelay) {
    type(LINK, "C 1 G9ZZZ\r");
    // The failure is timed from the command. One millisecond short of NODE_FAILURE_MS nothing may
    // be waiting; the last millisecond brings the reply.
    run(NODE_FAILURE_MS - 1);
    EXPECT_EQ(read_all(LINK), "");
    run(1);
    EXPECT_EQ(read_all(LINK), "NODE} Failure with G9ZZZ\r");
    EXPECT_FALSE(carrier(LINK));
}

TEST_F(NodeTest, BusyStationFailsToo) {
    Station st(node, "G4DEF");
    type(LINK, "C 1 G4DEF\r");
    read_all(LINK);
    // Stream 3 asks for a station already held by the first stream. It gets the same delayed
    // failure as a call nobody answers, not a busy reply.
    type(3, "C 1 G4DEF\r");
    run(NODE_FAILURE_MS);
    EXPECT_EQ(read_all(3), "NODE} Failure with G4DEF\r");
}

// ---- Node commands -----------------------------------------------------------------

TEST_F(NodeTest, CommandRepliesAndErrors) {
    struct Case {
        const char* line;
        const char* reply;
    };
    // Blank lines and accepted commands give no reply at all. Among the bad calls, one has X where
    // the V before digipeaters belongs and one has a digipeater, 123, that is no valid call.
    const Case cases[] = {
        {"XYZZY", "NODE} Invalid command\r"},
        {"", ""},
        {"   ", ""},
        {"C 2 G4DEF", "NODE} Invalid port\r"},
        {"C 1 NOCALL", "NODE} Invalid call\r"},
        {"C", "NODE} Invalid call\r"},
        {"C 1 G4DEF X G1AAA", "NODE} Invalid call\r"},
        {"C 1 G4DEF V 123", "NODE} Invalid call\r"},
        {"ECHO MAYBE", "NODE} Invalid parameter\r"},
        {"monitor", "NODE} Invalid parameter\r"},
        {"APPL $1G", "NODE} Invalid parameter\r"},
        {"APPL $123", "NODE} Invalid parameter\r"},
        {"appl $08", ""},
        {"conok on", ""},
        {"Trans", ""},
        {"K", ""},
        {"D", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // K and Trans leave command mode, so each case starts by going back to it; otherwise the
        // next line would be taken as data instead of as a command.
        call(7, 0, 3);
        type(3, std::string(c.line) + "\r");
        EXPECT_EQ(read_all(3), c.reply);
    }
}

TEST_F(NodeTest, QuestionMarkHAndHelpListTheCommands) {
    // The last form shows that a leading blank and extra words after HELP do not matter.
    for (const char* asked : {"?", "h", "HELP", " help extra"}) {
        SCOPED_TRACE(asked);
        call(7, 0, 3);
        type(3, std::string(asked) + "\r");
        std::string answer = read_all(3);
        // rfind with position 0 matches only at the start, so the result 0 means the answer begins
        // with this text.
        EXPECT_EQ(answer.rfind("NODE} Commands:\r  C [port] call [V digi ...]  connect to a station\r", 0), 0u)
            << answer;
        for (const char* command :
             {"\r  D ", "\r  CONV or K ", "\r  TRANS or T ", "\r  ECHO ON|OFF ", "\r  MONITOR ON|OFF ", "\r  APPL $xx ",
              "\r  CONOK ON|OFF ", "\r  BTEXT text ", "\r  ? or H or HELP "})
            EXPECT_NE(answer.find(command), std::string::npos) << command << " in\n" << answer;
        EXPECT_EQ(answer.back(), '\r');
    }
}

TEST_F(NodeTest, LongCommandLineIsRefusedNotRun) {
    // Cut to the cap, this line would read as a valid CONOK ON followed by blanks and would run
    // silently. The X past the cap makes sure that the whole line is refused, with a single reply.
    type(3, "CONOK ON" + std::string(NODE_LINE_CAP, ' ') + "X\r");
    EXPECT_EQ(read_all(3), "NODE} Line too long\r");
}

// Echo changes only after the command that sets it: the ECHO ON line is not echoed, while the ECHO
// OFF line still is, return included.
TEST_F(NodeTest, EchoOnEchoesCommandInput) {
    call(7, 0, 3);
    type(3, "ECHO ON\r");
    EXPECT_EQ(read_all(3), "");
    type(3, "ECHO OFF\r");
    EXPECT_EQ(read_all(3), "ECHO OFF\r");
    type(3, "K\r");
    EXPECT_EQ(read_all(3), "");
}

TEST_F(NodeTest, CommandModeWhileConnectedKeepsLinesFromTheStation) {
    Station st(node, "G0XYZ");
    ASSERT_TRUE(st.connect("G0ABC"));
    read_all(LINK);
    type(LINK,
         "\x03"
         "hello\r");
    EXPECT_EQ(read_all(LINK), "NODE} Invalid command\r");
    EXPECT_EQ(st.received(), "");
    // CONV goes back to converse mode on the same connection, so the word refused as a command
    // above now reaches the station as text.
    type(LINK, "CONV\rhello\r");
    EXPECT_EQ(st.received(), "hello\r");
}

TEST_F(NodeTest, ConverseSendsWholeLinesTransparentEveryByte) {
    Station st(node, "G0XYZ");
    ASSERT_TRUE(st.connect("G0ABC"));
    // In converse mode bytes wait for the carriage return. Settling shows that the part line is
    // not sent by any work already due.
    type(LINK, "half");
    settle();
    EXPECT_EQ(st.received(), "");
    type(LINK, " a line\r");
    EXPECT_EQ(st.received(), "half a line\r");

    call(7, 0, LINK);
    type(LINK, "trans\r");
    // The explicit length of 5 keeps the zero byte, which would otherwise end the string. The
    // block holds a ctrl-C, which leaves converse mode but is plain data here, and has no return
    // at its end, so transparent mode must send without waiting for one.
    std::string binary = std::string("\x03\x00\xff\r\n", 5) + "de G0ABC>";
    type(LINK, binary);
    settle();
    EXPECT_EQ(st.received(), "half a line\r" + binary);
    EXPECT_TRUE(carrier(LINK));
}

// A block the program hands over at once is carried as the same bytes one
// at a time would be: the same frames to the station and on the monitor,
// the same mode changes, as many bytes taken when the room runs out.
struct BlockCase {
    const char* name;
    std::string bytes;
    // True puts the stream into transparent mode before the bytes are sent; false leaves it in
    // converse mode, where a new connection starts.
    bool transparent;
    // False makes the station stop reading, so that the send room can run out.
    bool station_reads;
};

struct Carried {
    // How many bytes the node accepted before it refused one, or the full size if it refused none.
    size_t taken = 0;
    std::string station;
    std::string monitor;  // the frames as a monitoring stream hears them
    std::string replies;  // what the sending stream reads back
};

// Runs one case on a fresh node, called directly and not through interrupt 14h. Streams count from
// 0 here, so the node's own callers arrive on stream 0, while stream 2 listens as the monitor. The
// two runs differ only in how the bytes are handed over, so any difference in the results comes
// from that.
Carried carry(const BlockCase& c, bool as_block) {
    Node n;
    n.set_own_call("G0ABC");
    n.set_link_port(1);
    n.service(1000);
    auto send = [&](int s, const std::string& text) {
        for (char ch : text) n.send_byte(s, static_cast<uint8_t>(ch));
    };
    auto drain = [&](int s) {
        std::string out;
        // A negative result means nothing is waiting; zero is an ordinary byte and must not end
        // the loop.
        for (int b; (b = n.take_byte(s)) >= 0;) out += static_cast<char>(b);
        return out;
    };
    send(2, "MONITOR ON\r");
    Station st(n, "G0XYZ");
    EXPECT_TRUE(st.connect("G0ABC"));
    if (!c.station_reads) st.stop_reading();
    if (c.transparent) send(0, "\x03TRANS\r");
    // Throws away the connect notice and the frames heard during setup, so that the results hold
    // only what the case's bytes caused.
    drain(0);
    drain(2);
    Carried out;
    const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    // give_bytes returns how many bytes it took, which may be fewer than offered. The loop below
    // stops at the first refused byte, so both counts mean the same.
    if (as_block) out.taken = n.give_bytes(0, data, c.bytes.size());
    else
        while (out.taken < c.bytes.size() && n.send_byte(0, data[out.taken])) ++out.taken;
    // Both runs are serviced at the same eleven times, 1000 to 2000 in steps of 100, so that timed
    // sending cannot make them differ.
    for (uint64_t t = 1000; t <= 2000; t += 100) n.service(t);
    out.station = st.received();
    out.monitor = drain(2);
    out.replies = drain(0);
    return out;
}

TEST(NodeBlocks, ABlockIsCarriedAsItsBytesOneAtATime) {
    const BlockCase cases[] = {
        {"lines", "one line\rand another\rand a part", false, true},
        {"ctrl_c_leaves_converse_mode", "sent\r\x03D\r", false, true},
        {"longer_than_a_frame", std::string(600, 'a') + "\r" + std::string(255, 'b') + "\r", false, true},
        {"transparent_line_ends_and_ctrl_c", "a\rb\x03c" + std::string(300, 'd'), true, true},
        {"more_than_the_room", std::string(3 * NODE_TX_CAP, 'x'), false, false},
        {"more_than_the_room_transparent", std::string(3 * NODE_TX_CAP, 'y'), true, false},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Carried bytes = carry(c, false);
        Carried block = carry(c, true);
        EXPECT_EQ(block.taken, bytes.taken);
        EXPECT_EQ(block.station, bytes.station);
        EXPECT_EQ(block.monitor, bytes.monitor);
        EXPECT_EQ(block.replies, bytes.replies);
        // Guards against a hollow pass, in which both runs carried nothing and so compared equal.
        EXPECT_FALSE(bytes.monitor.empty());
    }
}

TEST_F(NodeTest, NewConnectionStartsInConverseMode) {
    Station st(node, "G0XYZ");
    call(7, 0, LINK);
    // Transparent mode is set before anyone is connected. If it outlived the new connection, the
    // ctrl-C below would go to the station as data and D would never run as a command.
    type(LINK, "TRANS\r");
    ASSERT_TRUE(st.connect("G0ABC"));
    // The literal is split because D is a hex digit: written straight after \x03 it would become
    // part of the escape.
    type(LINK,
         "\x03"
         "D\r");
    settle();
    EXPECT_FALSE(st.connected());
}

// ---- Monitor -------------------------------------------------------------------------

TEST_F(NodeTest, MonitorHearsConnectionsOnOtherStreamsOnly) {
    call(7, 0, 3);
    type(3, "MONITOR ON\r");
    Station st(node, "G0XYZ");
    ASSERT_TRUE(st.connect("G0ABC"));
    st.send("hello\r");
    run();
    // Typed in two parts, the line still goes out as one frame, since converse mode waits for the
    // return.
    type(LINK, "hi");
    type(LINK, "\r");
    st.disconnect();
    settle();
    // S numbers the sender's own data frames and R counts those it has received, so the reply
    // carries S0 R1 after one frame from the caller. Data that already ends in a return does not
    // get a second one.
    EXPECT_EQ(read_all(3),
              "G0XYZ>G0ABC Port=1 <SABM P>\r"
              "G0ABC>G0XYZ Port=1 <UA F>\r"
              "G0XYZ>G0ABC Port=1 <I C S0 R0>:\rhello\r"
              "G0ABC>G0XYZ Port=1 <I C S0 R1>:\rhi\r"
              "G0XYZ>G0ABC Port=1 <DISC P>\r"
              "G0ABC>G0XYZ Port=1 <UA F>\r");
    EXPECT_EQ(read_all(LINK), CONNECTED_XYZ + "hello\r" + DISCONNECTED);
}

TEST_F(NodeTest, MonitorShowsThePathAndCutsLongDataIntoFrames) {
    call(7, 0, 3);
    type(3, "MONITOR ON\r");
    Station st(node, "G4DEF");
    type(LINK, "C 1 G4DEF V G1AAA G2BBB\r");
    read_all(3);
    st.send(std::string(600, 'x'));
    run();
    std::string heard = read_all(3);
    // The path was given as G1AAA then G2BBB; frames coming back from the station show it
    // reversed. The 600 bytes split into 256, 256 and 88, numbered S0 to S2, each followed by a
    // return that belongs to the monitor line and not to the data.
    EXPECT_EQ(heard.find("G4DEF>G0ABC,G2BBB,G1AAA Port=1 <I C S0 R0>:\r" + std::string(256, 'x') + "\r"), 0u);
    EXPECT_NE(heard.find("<I C S1 R0>:\r" + std::string(256, 'x') + "\r"), std::string::npos);
    EXPECT_NE(heard.find("<I C S2 R0>:\r" + std::string(88, 'x') + "\r"), std::string::npos);
    std::string got = read_all(LINK);
    // The connect notice comes first, so only the last 600 bytes are compared; they must be
    // unbroken by the frame cuts.
    EXPECT_EQ(got.substr(got.size() - 600), std::string(600, 'x'));
}

TEST_F(NodeTest, BeaconsReachMonitoringStreamsUntilMonitorOff) {
    Station st(node, "GB7XYZ");
    // The first stream monitors from the start, with no command given, while stream 3 stays silent
    // until it is told to.
    ASSERT_TRUE(st.send_ui("MAIL", "MAIL FOR: G0ABC G4DEF"));
    const std::string frame = "GB7XYZ>MAIL Port=1 <UI C>:\rMAIL FOR: G0ABC G4DEF\r";
    EXPECT_EQ(read_all(LINK), frame);
    EXPECT_EQ(read_all(3), "");
    type(LINK, "monitor off\r");
    st.send_ui("BEACON", "hello");
    EXPECT_EQ(read_all(LINK), "");
}

TEST_F(NodeTest, ConnectedStreamHearsNothingOfOtherTraffic) {
    setup_application(MH, 0x08);
    // The first stream still has its starting monitor setting, so its silence about the other
    // connection and the beacon comes from being connected itself.
    Station ours(node, "G0XYZ");
    Station other(node, "G4DEF");
    Station beacon(node, "GB7XYZ");
    ASSERT_TRUE(ours.connect("G0ABC"));
    ASSERT_TRUE(other.connect("MH"));
    other.send("heard list please\r");
    beacon.send_ui("BEACON", "hello");
    ours.send("data\r");
    settle();
    EXPECT_EQ(read_all(LINK), CONNECTED_XYZ + "data\r");
}

TEST_F(NodeTest, BeaconTextCommandIsHeardElsewhere) {
    call(7, 0, 3);
    type(3, "MONITOR ON\r");
    // The leading return is an empty command line and gives no reply. The text goes out with its
    // case and blanks kept, and the sending stream does not hear its own beacon although it
    // monitors by default.
    type(LINK, "\rBTEXT My PMS Mail For : None\r");
    EXPECT_EQ(read_all(LINK), "");
    EXPECT_EQ(read_all(3), "G0ABC>BEACON Port=1 <UI C>:\rMy PMS Mail For : None\r");
}

// ---- Application streams ------------------------------------------------------------

TEST_F(NodeTest, HeardListCallerReachesTheApplicationStream) {
    setup_application(MH, 0x08);
    Station st(node, "G0XYZ");
    ASSERT_TRUE(st.connect("mh"));
    EXPECT_FALSE(carrier(LINK));
    EXPECT_TRUE(carrier(MH));
    EXPECT_TRUE(call(0x1F, 1, MH).ax & NODE_STATE_INCOMING);
    // Goes through command mode and back while connected, which must not disturb the connection.
    // The read then clears the connect notice and any replies.
    call(7, 0, MH);
    type(MH, "CONV\r");
    read_all(MH);
    type(MH, "\rHeard list at 12:00:00\r\r");
    EXPECT_EQ(st.received(), "\rHeard list at 12:00:00\r\r");
    call(0x1F, 0x10, MH);
    settle();
    EXPECT_TRUE(st.dropped());
}

TEST_F(NodeTest, ApplicationCallersAreRefused) {
    struct Case {
        const char* name;
        uint8_t mask;
        bool conok;
        const char* target;
        const char* refusal;
    };
    // A known application with no stream ready for it answers Busy, whether CONOK is off or the
    // mask does not match. A name that is no application answers Failure.
    const Case cases[] = {
        {"connect-OK off", 0x08, false, "MH", "NODE} Busy\r"},
        {"no stream with the mask", 0x01, true, "MH", "NODE} Busy\r"},
        {"unknown application", 0x08, true, "XYZ", "NODE} Failure with XYZ\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup_application(MH, c.mask);
        // This has to follow the setup, which ends with CONOK ON. The setup also sets the mask
        // afresh, so nothing carries over from the case before.
        if (!c.conok) type(MH, "CONOK OFF\r");
        Station st(node, "G0XYZ");
        EXPECT_FALSE(st.connect(c.target));
        EXPECT_EQ(st.received(), c.refusal);
        EXPECT_TRUE(st.dropped());
        EXPECT_FALSE(carrier(MH));
    }
}

TEST_F(NodeTest, ApplicationStreamTakesOneCallerAtATime) {
    setup_application(MH, 0x08);
    Station first(node, "G0XYZ");
    Station second(node, "G4DEF");
    ASSERT_TRUE(first.connect("MH"));
    EXPECT_FALSE(second.connect("MH"));
    EXPECT_EQ(second.received(), "NODE} Busy\r");
}

// ---- Flow control and bounds ---------------------------------------------------------

TEST_F(NodeTest, FullSendBufferDropsClearToSendUntilItDrains) {
    Station st(node, "G0XYZ");
    st.set_baud(1200);
    ASSERT_TRUE(st.connect("G0ABC"));
    call(7, 0, LINK);
    type(LINK, "T\r");
    size_t taken = 0;
    // Time stands still, so nothing reaches the station while the buffer fills. The limit of twice
    // the cap ends the loop if clear-to-send never drops.
    while (taken < 2 * NODE_TX_CAP && (status(LINK) & NODE_ST_CTS)) {
        ASSERT_EQ(call(1, 'x', LINK).ah(), 0);
        ++taken;
    }
    EXPECT_EQ(taken, NODE_TX_CAP);
    EXPECT_EQ(status(LINK) & (NODE_ST_CTS | NODE_ST_TX_EMPTY), 0);
    // 0x80 in AH means the byte was refused. Running out of room does not cost the connection, as
    // the carrier check shows.
    EXPECT_EQ(call(1, 'y', LINK).ah(), 0x80);
    EXPECT_TRUE(carrier(LINK));

    // 256 bytes at 120 bytes a second take 2134 ms on air.
    run(2133);
    EXPECT_EQ(st.received().size(), 0u);
    // 256 / 120 s is 2133.3 ms, rounded up to 2134. At 2133 the frame is still on air and due in
    // exactly 1 ms; its bytes hold their room until they arrive, then all of it comes free at
    // once.
    EXPECT_EQ(node.next_due(), now + 1);
    run(1);
    EXPECT_EQ(st.received(), std::string(256, 'x'));
    EXPECT_EQ(status(LINK) & (NODE_ST_CTS | NODE_ST_TX_EMPTY), NODE_ST_CTS | NODE_ST_TX_EMPTY);
}

TEST_F(NodeTest, ByteRateTimesDataFromTheStation) {
    Station st(node, "G0XYZ");
    st.set_baud(1200);
    ASSERT_TRUE(st.connect("G0ABC"));
    read_all(LINK);
    st.send(std::string(120, 'a'));
    // The first service starts the transfer, so its time counts from here: 120 bytes at 120 a
    // second are due 1000 ms on, and arrive together.
    run();
    EXPECT_EQ(node.next_due(), now + 1000);
    run(999);
    EXPECT_EQ(read_all(LINK), "");
    run(1);
    EXPECT_EQ(read_all(LINK), std::string(120, 'a'));
}

TEST_F(NodeTest, FloodingStationIsHeldAtTheStation) {
    Station st(node, "G0XYZ");
    ASSERT_TRUE(st.connect("G0ABC"));
    // Reading the notice first leaves the whole receive buffer free; otherwise the byte counts
    // below would be off by its length.
    EXPECT_EQ(read_all(LINK), CONNECTED_XYZ);
    const size_t total = 1 << 20;
    st.send(std::string(total, 'f'));
    settle();
    EXPECT_EQ(st.unsent(), total - NODE_RX_CAP);
    // With the buffer full the node has nothing scheduled and does not keep retrying. Reading
    // makes work due again, which the second settle relies on, as it stops at once when nothing is
    // due by now.
    EXPECT_EQ(node.next_due(), PC_NEVER);
    EXPECT_EQ(read_all(LINK).size(), NODE_RX_CAP);
    settle();
    EXPECT_EQ(st.unsent(), total - 2 * NODE_RX_CAP);
}

TEST_F(NodeTest, MonitorLinesStopAtTheCapWhileNobodyReads) {
    Station st(node, "G0XYZ");
    for (int i = 0; i < 2000; ++i) st.send_ui("BEACON", std::string(100, 'b'));
    std::string heard = read_all(LINK);
    EXPECT_LE(heard.size(), NODE_RX_CAP);
    // Each beacon makes a line of 129 bytes, 28 of heading with its return, 100 of text and a
    // closing return. The margin of 200 allows for a last line that did not fit.
    EXPECT_GT(heard.size(), NODE_RX_CAP - 200);
}

// ---- Interrupt 14h details --------------------------------------------------------------

TEST_F(NodeTest, StreamRecordHoldsTheShiftedCallAndSsid) {
    struct Case {
        const char* call;
        uint8_t bytes[7];
    };
    // Six characters shifted left one bit, padded with shifted blanks (0x20 becomes 0x40), then
    // 0x60 with the SSID shifted in: SSID 15 gives 0x60 | 0x1E = 0x7E.
    const Case cases[] = {
        {"G0XYZ", {'G' << 1, '0' << 1, 'X' << 1, 'Y' << 1, 'Z' << 1, 0x40, 0x60}},
        {"G0XYZ-15", {'G' << 1, '0' << 1, 'X' << 1, 'Y' << 1, 'Z' << 1, 0x40, 0x60 | 15 << 1}},
        {"2E0ABC-1", {'2' << 1, 'E' << 1, '0' << 1, 'A' << 1, 'B' << 1, 'C' << 1, 0x60 | 1 << 1}},
        {"M0A", {'M' << 1, '0' << 1, 'A' << 1, 0x40, 0x40, 0x40, 0x60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The station is destroyed at the end of each pass, which frees the stream for the next
        // call.
        Station st(node, c.call);
        ASSERT_TRUE(st.connect("G0ABC"));
        Regs q = call(0x1F, 1, LINK);
        const uint8_t* rec = bios_int14_record(q.es, q.si);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(rec, rec + 7), std::vector<uint8_t>(c.bytes, c.bytes + 7));
    }
    // Offset 0 is what SI holds when there is no connection, so it must not lead to a record; nor
    // may a segment other than the node's.
    EXPECT_EQ(bios_int14_record(NODE_RECORD_SEG, 0), nullptr);
    EXPECT_EQ(bios_int14_record(0, 0x100), nullptr);
}

TEST_F(NodeTest, PresenceTestCanBeMadeToFail) {
    EXPECT_EQ(call(4, 0, LINK).ax, 0xAA55);
    node.set_present(false);
    EXPECT_NE(call(4, 0, LINK).ax, 0xAA55);
}

TEST_F(NodeTest, StreamOutsideTheSixteenAnswersNothing) {
    EXPECT_EQ(call(3, 0, 17).ax, 0);
    EXPECT_EQ(call(0x1F, 1, 17).ax, 0);
    // Stream numbers at the interrupt run from 1 to 16, so 16 is the last that answers and shows
    // that the limit is not one too low.
    EXPECT_EQ(call(3, 0, 16).ax & NODE_ST_CTS, NODE_ST_CTS);
}

// Null means the handler has not run. It outlives a test, so the test clears it before polling.
const char* busy_where = nullptr;
void note_busy(const char* where) { busy_where = where; }

TEST_F(NodeTest, EmptyPollsCountTowardsABusyLoopAndDataStartsAgain) {
    pc_set_busy_handler(note_busy);
    busy_where = nullptr;
    Station st(node, "GB7XYZ");
    // Two runs of half the limit would together reach it, so the null check below holds only if
    // the byte taken in between restarted the count. The beacon supplies that byte, as this stream
    // monitors by default.
    for (unsigned i = 0; i < PC_BUSY_POLLS / 2; ++i) status(LINK);
    st.send_ui("BEACON", "x");
    call(2, 0, LINK);  // a byte taken: the count starts again
    read_all(LINK);
    for (unsigned i = 0; i < PC_BUSY_POLLS / 2; ++i) status(LINK);
    EXPECT_EQ(busy_where, nullptr);
    for (unsigned i = 0; i < PC_BUSY_POLLS; ++i) status(LINK);
    EXPECT_STREQ(busy_where, "interrupt 14h");
    // The handler is global, so it is taken out again before other tests poll.
    pc_set_busy_handler(nullptr);
}

}  // namespace
