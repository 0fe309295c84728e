// The AGW client against a small AGW server in the test: a socket on
// 127.0.0.1 with an ephemeral port that reads the node's frames and sends
// the frames a radio server would. Each round waits a little in poll() for
// the sockets, then lets the node work with its time moved on by a step
// (1 ms unless told); the tests of the retry times jump the time themselves.
#include "node/agw.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "node/agw_frame.h"
#include "node_fixture.h"
#include "platform/bios.h"
#include "terminal/heard.h"

namespace {

// The tests compare these whole, with the CR in front, so that any extra text on the stream makes
// them fail.
const std::string CONNECTED_DEF = "\r*** CONNECTED to G4DEF\r";
const std::string DISCONNECTED = "\r*** DISCONNECTED\r";

// Port 0 on the wire is the radio port the fixture opens as 1, so a frame built with port 1
// belongs to another radio port. Only 'D' frames carry the text pid.
AgwFrame frame(char kind, const std::string& from, const std::string& to, const std::string& data = "",
               uint32_t port = 0) {
    AgwFrame f;
    f.port = port;
    f.kind = kind;
    f.pid = kind == 'D' ? AGW_PID_TEXT : 0;
    f.call_from = from;
    f.call_to = to;
    f.data = data;
    return f;
}

// The NUL is added as a counted string, because the literal "\0" would convert to an empty one.
std::string nul(const std::string& text) { return text + std::string(1, '\0'); }

// The data of a 'Y' answer: four bytes, lowest first, so 1 becomes 01 00 00 00.
std::string count32(uint32_t n) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
    return out;
}

// The test plays the server on the same thread as the node, so nothing moves unless round() runs.
// Frames from the node pass through decoder into got, where next() takes them out in order. Tests
// start with accept_node() when they need the radio up.
class AgwTest : public NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        // The server must listen before the node is opened, since its port is chosen by the system
        // and the address is not known earlier.
        ASSERT_TRUE(server.listen());
        std::string error;
        ASSERT_TRUE(node.agw_open(server.address(), 1, error)) << error;
    }

    void TearDown() override {
        server.close();
        NodeTest::TearDown();
    }

    // One round: wait for the sockets, let the node work, take the server's
    // new client and read what it sent.
    void round(uint64_t step = 1) {
        // The list is built anew each round, because both sides gain and lose sockets as
        // connections come and go.
        std::vector<pollfd> fds;
        node.poll_fds(fds);
        server.add_fds(fds);
        ::poll(fds.data(), fds.size(), 20);
        // The node works before the server side is looked at, so what it writes now can be read in
        // the same round.
        run(step);
        // A new client starts a new byte stream. Half a frame left from the last one would
        // otherwise swallow its first header.
        if (server.conn < 0 && server.accept()) decoder.reset();
        char buf[4096];
        while (server.conn >= 0) {
            // Reading goes on until nothing is waiting, which gives -1. A result of 0 means the
            // node has closed its end, and the server then closes too.
            ssize_t n = ::recv(server.conn, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) server.hang_up();
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i)
                if (decoder.push(static_cast<uint8_t>(buf[i])) == AgwDecoder::FRAME) got.push_back(decoder.frame());
        }
    }

    // Gives up after 200 rounds, each waiting at most 20 ms for the sockets. done is called once
    // more after it has succeeded, so a condition that reads a stream must collect the text and
    // stay true. With step 0 the node's time stands still.
    bool until(const std::function<bool()>& done, uint64_t step = 1) {
        for (int i = 0; i < 200 && !done(); ++i) round(step);
        return done();
    }

    // Waits for the node's next frame of kind; earlier frames of other
    // kinds are passed over.
    AgwFrame next(char kind, uint64_t step = 1) {
        auto has = [&] {
            return std::any_of(got.begin(), got.end(), [&](const AgwFrame& f) { return f.kind == kind; });
        };
        EXPECT_TRUE(until(has, step)) << "no '" << kind << "' frame";
        auto it = std::find_if(got.begin(), got.end(), [&](const AgwFrame& f) { return f.kind == kind; });
        // EXPECT_TRUE does not end the helper, so a missing frame needs an empty one to return
        // instead of reading past the end.
        if (it == got.end()) return AgwFrame{};
        AgwFrame f = *it;
        // Everything up to the found frame goes, and later frames stay. Asking for 'D' and then
        // 'd' therefore also proves that the 'd' came after the 'D'.
        got.erase(got.begin(), it + 1);
        return f;
    }

    // Whether the node has sent a frame of kind by now.
    bool sent(char kind) {
        // One more round without moving the time, to collect what is already on its way. Unlike
        // next(), this leaves got as it is, so a frame not taken out earlier still counts.
        round(0);
        return std::any_of(got.begin(), got.end(), [&](const AgwFrame& f) { return f.kind == kind; });
    }

    void serve(const AgwFrame& f) { serve_bytes(agw_encode(f)); }
    void serve_bytes(const std::string& bytes) {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_GE(server.conn, 0);
        // MSG_NOSIGNAL turns a closed connection into an error result, where the signal would end
        // the whole test program.
        ASSERT_EQ(::send(server.conn, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    // The node connects and registers; the server says yes.
    void accept_node() {
        // The first 'X' is for the node's own call. Just that one is answered, with a data byte of
        // 1.
        AgwFrame x = next('X');
        ASSERT_EQ(x.call_from, "G0ABC");
        serve(frame('X', "G0ABC", "", std::string(1, '\1')));
        // The 'm' is the last frame of the node's opening, so waiting for it also clears the
        // second 'X' and the 'G' out of got.
        next('m');
        ASSERT_TRUE(until([&] { return !node.radio_down(); }));
    }

    // Whether the node is making a connection to the server.
    bool connecting() {
        // A connect that does not block reports its end, good or bad, as the socket becoming
        // writable, so a wait for POLLOUT marks one under way.
        std::vector<pollfd> fds;
        node.poll_fds(fds);
        return std::any_of(fds.begin(), fds.end(), [](const pollfd& p) { return (p.events & POLLOUT) != 0; });
    }

    // A station on the air connects to target; the stream's lines are read.
    std::string caller(const std::string& call, const std::string& target, int stream) {
        // "CONNECTED" is also found inside "DISCONNECTED", so a test that must know which one came
        // compares the returned text as a whole.
        serve(frame('C', call, target, nul("*** CONNECTED To Station " + call + "\r")));
        std::string text;
        until([&] {
            text += read_all(stream);
            return text.find("CONNECTED") != std::string::npos;
        });
        return text;
    }

    // Text on a stream once it has come.
    std::string stream_text(int stream, const std::string& want) {
        // The text is collected over the rounds, since it may come in pieces. What came before the
        // wanted part is returned too, and after a timeout the caller gets whatever there was, so
        // its comparison shows the difference.
        std::string text;
        until([&] {
            text += read_all(stream);
            return text.find(want) != std::string::npos;
        });
        return text;
    }

    LoopbackServer server;
    AgwDecoder decoder;
    // Frames from the node in order of arrival, until next() or a test removes them. They outlive
    // a lost connection.
    std::vector<AgwFrame> got;
};

// ---- Registration --------------------------------------------------------------

TEST_F(AgwTest, RegistersTheCallsAsksForPortsAndMonitors) {
    // Checked before any round has run, so the server cannot have answered yet.
    EXPECT_TRUE(status(LINK) & NODE_ST_RADIO_DOWN) << "down until the server answers";
    ASSERT_TRUE(until([&] { return got.size() >= 4; }));
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0].kind, 'X');
    EXPECT_EQ(got[0].call_from, "G0ABC");
    EXPECT_EQ(got[1].kind, 'X');
    EXPECT_EQ(got[1].call_from, "G0ABC-8") << "the heard-list application's call";
    EXPECT_EQ(got[2].kind, 'G');
    EXPECT_EQ(got[3].kind, 'm');
    // Radio port 1 goes out as 0, because the wire counts ports from 0.
    for (const AgwFrame& f : got) EXPECT_EQ(f.port, 0u);
    // Only the port question is answered here, while accept_node() answers only a registration.
    // Either one is enough to end the down state.
    serve(frame('G', "", "", nul("1;Port1 first soundcard mono;")));
    ASSERT_TRUE(until([&] { return !(status(LINK) & NODE_ST_RADIO_DOWN); }));
    EXPECT_FALSE(status(MH) & NODE_ST_RADIO_DOWN);
}

TEST_F(AgwTest, OpenChecksTheAddressAndTheRadioPort) {
    server.hang_up();
    server.stop_listening();
    Node other;
    other.set_own_call("G0ABC");
    std::string error;
    // Radio ports count from 1, so 0 is refused. The next two fail on a port that is no number and
    // on a missing host.
    EXPECT_FALSE(other.agw_open(server.address(), 0, error));
    EXPECT_FALSE(other.agw_open("127.0.0.1:x", 1, error));
    EXPECT_FALSE(other.agw_open(":8000", 1, error));
    EXPECT_TRUE(other.agw_open("localhost", 2, error)) << "port 8000 when left out: " << error;
}

// ---- Connections from the air -------------------------------------------------------

TEST_F(AgwTest, CallerReachesTheTerminalStreamAndTalksBothWays) {
    accept_node();
    EXPECT_EQ(caller("G4DEF", "G0ABC", LINK), CONNECTED_DEF) << "the server's text is never shown";
    EXPECT_TRUE(carrier(LINK));
    // Bits of the stream's state come back in ax. An incoming radio call must be marked as such
    // but never as vouched for.
    Regs q = call(0x1F, 1, LINK);
    EXPECT_TRUE(q.ax & NODE_STATE_INCOMING);
    EXPECT_FALSE(q.ax & NODE_STATE_VOUCHED) << "anyone on the air can send any call";

    serve(frame('D', "G4DEF", "G0ABC", "PMS\r"));
    EXPECT_EQ(stream_text(LINK, "PMS\r"), "PMS\r");
    type(LINK, "[VORN-1.40-$]\r");
    AgwFrame d = next('D');
    EXPECT_EQ(d.call_from, "G0ABC");
    EXPECT_EQ(d.call_to, "G4DEF");
    EXPECT_EQ(d.pid, AGW_PID_TEXT);
    EXPECT_EQ(d.data, "[VORN-1.40-$]\r");

    // When the server reports the end, the node tells the program and drops the carrier, but must
    // not answer with a 'd' of its own.
    serve(frame('d', "G4DEF", "G0ABC", nul("*** DISCONNECTED From Station G4DEF\r")));
    EXPECT_EQ(stream_text(LINK, "DISCONNECTED"), DISCONNECTED);
    EXPECT_FALSE(carrier(LINK));
    EXPECT_FALSE(sent('d')) << "the server has ended it already";
}

TEST_F(AgwTest, HeardListCallReachesTheApplicationStream) {
    setup_application(MH, 8);
    accept_node();
    // The called address picks the stream: G0ABC-8 leads to MH and leaves LINK free.
    EXPECT_EQ(caller("G4DEF", "G0ABC-8", MH), CONNECTED_DEF);
    EXPECT_TRUE(carrier(MH));
    EXPECT_FALSE(carrier(LINK));
}

TEST_F(AgwTest, BusyStreamRefusesTheCallerOnTheAir) {
    accept_node();
    caller("G4DEF", "G0ABC", LINK);
    serve(frame('C', "G1AAA", "G0ABC", nul("*** CONNECTED To Station G1AAA\r")));
    // The 'D' is taken before the 'd', so the refused station must get the text before its
    // connection is ended.
    AgwFrame text = next('D');
    EXPECT_EQ(text.call_to, "G1AAA");
    EXPECT_EQ(text.data, "NODE} Busy\r");
    AgwFrame d = next('d');
    EXPECT_EQ(d.call_to, "G1AAA");
    EXPECT_TRUE(carrier(LINK)) << "the first caller stays";
}

TEST_F(AgwTest, FramesForOtherPortsOrCallsAreIgnored) {
    accept_node();
    // One frame for each reason to ignore: another radio port, a call that is not the node's, a
    // caller with blanks in its call, and a monitor text from another radio port.
    serve(frame('C', "G4DEF", "G0ABC", nul("*** CONNECTED To Station G4DEF\r"), 1));
    serve(frame('C', "G4DEF", "G9ZZZ", nul("*** CONNECTED To Station G4DEF\r")));
    serve(frame('C', "NOT A CALL", "G0ABC", nul("*** CONNECTED To Station ?\r")));
    serve(frame('U', "GB7XYZ", "MAIL", nul(" 2:Fm GB7XYZ To MAIL <UI pid=F0 Len=2 >[12:00:00]\rhi\r"), 1));
    // There is no event to wait for when nothing should happen, so a few rounds give the node time
    // to go wrong.
    for (int i = 0; i < 5; ++i) round();
    EXPECT_FALSE(carrier(LINK));
    EXPECT_EQ(read_all(LINK), "");
}

// A caller of a flood, by its number: "M0AAA", "M1AAA", ...
std::string flood_call(int n) {
    // The digit is n % 10 and the letters are n / 10 in base 26, lowest first: 10 gives "M0BAA"
    // and 2999 gives "M9NLA". Calls repeat only from 175760 on, well above the number used.
    std::string call = "M" + std::to_string(n % 10);
    for (int i = 0, rest = n / 10; i < 3; ++i, rest /= 26) call += static_cast<char>('A' + rest % 26);
    return call;
}

// Thousands of callers while the terminal's stream is taken: each is refused
// as busy before the node's time moves on, and the connections the node
// keeps stay at the bound however many came before, so that every caller
// costs the same.
TEST_F(AgwTest, FloodOfCallersIsRefusedAtOnceAndKeepsTheBound) {
    accept_node();
    // Takes the terminal's stream, so that all later callers to G0ABC find it busy.
    caller("G4DEF", "G0ABC", LINK);
    const int callers = 3000, batch = 100;
    size_t most = 0;
    for (int first = 0; first < callers; first += batch) {
        std::string bytes;
        for (int n = first; n < first + batch; ++n)
            bytes += agw_encode(frame('C', flood_call(n), "G0ABC", nul("*** CONNECTED To Station\r")));
        serve_bytes(bytes);
        auto answered = [&] {
            return std::count_if(got.begin(), got.end(), [](const AgwFrame& f) { return f.kind == 'd'; }) >= batch;
        };
        // Step 0 holds the node's time still, so a refusal that waited for a timer would fail
        // here.
        ASSERT_TRUE(until(answered, 0)) << "callers from " << first << " not refused at once";
        for (int n = first; n < first + batch; ++n) {
            auto to = [&](char kind, const std::string& data) {
                return std::count_if(got.begin(), got.end(), [&](const AgwFrame& f) {
                    return f.kind == kind && f.call_to == flood_call(n) && f.data == data;
                });
            };
            // Exactly one text and one disconnect for each caller: a lost answer fails, and so
            // does a doubled one.
            ASSERT_EQ(to('D', "NODE} Busy\r"), 1) << flood_call(n);
            ASSERT_EQ(to('d', ""), 1) << flood_call(n);
        }
        // The next batch counts its 'd' frames from zero. Left-over ones would end its wait too
        // early.
        got.clear();
        most = std::max(most, node.radio_stations());
    }
    // Equality shows both that the flood reached the bound and that no batch ended above it.
    EXPECT_EQ(most, AGW_MAX_STATIONS);
    EXPECT_TRUE(carrier(LINK)) << "the first caller stays";
    // The first caller's connection must still carry data, so making room for the flood may not
    // push it out.
    serve(frame('D', "G4DEF", "G0ABC", "still here\r"));
    EXPECT_EQ(stream_text(LINK, "still"), "still here\r");
}

// ---- Connections to the air ---------------------------------------------------------

TEST_F(AgwTest, ConnectCommandFormsBecomeConnectFrames) {
    struct Case {
        const char* line;
        char kind;
        std::vector<std::string> digis;
    };
    // A direct connect becomes 'C' and one with digipeaters 'v'. The port number and the word VIA
    // may be left out, V stands for VIA, and small letters are taken as capitals.
    const Case cases[] = {
        {"C G4DEF", 'C', {}},
        {"c 1 g4def", 'C', {}},
        {"C G4DEF VIA G1AAA,G2BBB", 'v', {"G1AAA", "G2BBB"}},
        {"C G4DEF G1AAA G2BBB", 'v', {"G1AAA", "G2BBB"}},
        {"C G4DEF V G1AAA-3", 'v', {"G1AAA-3"}},
    };
    accept_node();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        call(7, 0, 3);
        type(3, std::string(c.line) + "\r");
        AgwFrame f = next(c.kind);
        EXPECT_EQ(f.call_from, "G0ABC");
        EXPECT_EQ(f.call_to, "G4DEF");
        if (c.kind == 'v') {
            EXPECT_EQ(f.data, agw_via_data(c.digis));
        }
        call(0x1F, 0x10, 3);  // calls it off
        AgwFrame off = next('d');
        EXPECT_EQ(off.call_to, "G4DEF");
        // The server has to confirm the release. All cases call G4DEF, and the next connect would
        // otherwise be held until the old connection is gone.
        serve(frame('d', "G4DEF", "G0ABC", nul("*** DISCONNECTED From Station G4DEF\r")));
    }
}

TEST_F(AgwTest, OutgoingConnectIsAnsweredWithTheNodesLine) {
    accept_node();
    type(LINK, "C G4DEF VIA G1AAA\r");
    next('v');
    // Gives a CONNECTED line sent too early the chance to show.
    for (int i = 0; i < 3; ++i) round();
    EXPECT_EQ(read_all(LINK), "") << "nothing until the station answers";
    EXPECT_FALSE(carrier(LINK));
    serve(frame('C', "G4DEF", "G0ABC", nul("*** CONNECTED With Station G4DEF\r")));
    EXPECT_EQ(stream_text(LINK, "CONNECTED"), CONNECTED_DEF);
    Regs q = call(0x1F, 1, LINK);
    EXPECT_TRUE(q.ax & NODE_STATE_CONNECTED);
    EXPECT_FALSE(q.ax & NODE_STATE_INCOMING);
    EXPECT_FALSE(q.ax & NODE_STATE_VOUCHED);
}

TEST_F(AgwTest, StationNobodyAnswersFailsWithTheNodesLine) {
    accept_node();
    // The server's text may come with or without a CR before the NUL. The second pass also shows
    // that the stream can connect again after a failure.
    for (const char* text : {"*** DISCONNECTED RETRYOUT With G4DEF\r", "*** DISCONNECTED RETRYOUT With G4DEF"}) {
        SCOPED_TRACE(text);
        type(LINK, "C G4DEF\r");
        next('C');
        serve(frame('d', "G4DEF", "G0ABC", nul(text)));
        EXPECT_EQ(stream_text(LINK, "Failure"), "NODE} Failure with G4DEF\r");
        EXPECT_FALSE(carrier(LINK));
    }
}

TEST_F(AgwTest, ProgramDisconnectWaitsForTheFramesOnTheirWay) {
    accept_node();
    caller("G4DEF", "G0ABC", LINK);
    type(LINK, "73\r");
    EXPECT_EQ(next('D').data, "73\r");
    // The literal is split because a \x escape takes in all hex digits that follow: "\x03D" would
    // be the single byte 3D and not the byte 03 and a D.
    type(LINK,
         "\x03"
         "D\r");
    // The program gets its line at once, while the connection on the air stays open until the
    // server says that nothing is outstanding.
    EXPECT_EQ(stream_text(LINK, "DISCONNECTED"), DISCONNECTED);
    // Steps of 50 ms bring the node's next question about outstanding frames sooner.
    AgwFrame y = next('Y', 50);
    EXPECT_EQ(y.call_from, "G0ABC");
    EXPECT_EQ(y.call_to, "G4DEF");
    serve(frame('Y', "G0ABC", "G4DEF", count32(1)));
    // With one frame outstanding the node must ask again, and this second question shows that it
    // has read the first answer.
    next('Y', 50);
    EXPECT_FALSE(sent('d')) << "a frame is still on its way";
    serve(frame('Y', "G0ABC", "G4DEF", count32(0)));
    AgwFrame d = next('d', 50);
    EXPECT_EQ(d.call_from, "G0ABC");
    EXPECT_EQ(d.call_to, "G4DEF");
}

// The server takes no connect to a station while the last connection to it
// is being released, and its word on the release is not the new one's.
TEST_F(AgwTest, NewConnectWaitsUntilTheOldOneIsReleased) {
    accept_node();
    caller("G4DEF", "G0ABC", LINK);
    // The program's side ends here, but the server has not confirmed, so for the radio the old
    // connection still exists.
    call(0x1F, 0x10, LINK);
    next('d');
    read_all(LINK);
    call(7, 0, LINK);
    type(LINK, "C G4DEF\r");
    for (int i = 0; i < 5; ++i) round();
    // The connect has to be held back, not refused: it goes out below without being typed again.
    EXPECT_FALSE(sent('C')) << "the old connection is not released yet";
    serve(frame('d', "G4DEF", "G0ABC", nul("*** DISCONNECTED From Station G4DEF\r")));
    next('C');
    // Had the 'd' been taken as the answer to the new connect, a failure line would stand here.
    EXPECT_EQ(read_all(LINK), "") << "the word was about the old connection";
    serve(frame('C', "G4DEF", "G0ABC", nul("*** CONNECTED With Station G4DEF\r")));
    EXPECT_EQ(stream_text(LINK, "CONNECTED"), CONNECTED_DEF);
}

TEST_F(AgwTest, DataGoesInFramesOfAtMost256Bytes) {
    accept_node();
    caller("G4DEF", "G0ABC", LINK);
    type(LINK,
         "\x03"
         "T\r");
    // There is no CR in these bytes, so the node must cut them up by size alone. 600 bytes need at
    // least three frames of 256.
    type(LINK, std::string(600, 'x'));
    std::string all;
    until([&] {
        for (const AgwFrame& f : got) {
            if (f.kind != 'D') continue;
            EXPECT_LE(f.data.size(), NODE_PACLEN);
            all += f.data;
        }
        // Counted frames are removed, because the condition runs again on later rounds and would
        // add them twice.
        std::erase_if(got, [](const AgwFrame& f) { return f.kind == 'D'; });
        return all.size() >= 600;
    });
    // The pieces must join up to just what was typed, with nothing lost or doubled at a cut.
    EXPECT_EQ(all, std::string(600, 'x'));
}

// ---- Flow control -------------------------------------------------------------------

TEST_F(AgwTest, OutstandingFramesHoldTheSendRoomBitsDown) {
    accept_node();
    caller("G4DEF", "G0ABC", LINK);
    // The loop goes on while both bits are up, and the check after it wants both down.
    const uint16_t room = NODE_ST_CTS | NODE_ST_TX_EMPTY;
    size_t typed = 0;
    // Lines of 100 bytes; the server answers every question: nothing has
    // been acknowledged.
    while (typed < 4 * NODE_TX_CAP && (status(LINK) & room) == room) {
        // A line is 100 letters and a CR, 101 bytes in all. The limit of 4 * NODE_TX_CAP ends the
        // loop for a node that never holds the program back, and the check below then fails.
        ++typed;
        call(1, typed % 101 == 0 ? '\r' : 'x', LINK);
        if (typed % 101 != 0) continue;
        round();
        for (const AgwFrame& f : got)
            if (f.kind == 'Y') serve(frame('Y', "G0ABC", "G4DEF", count32(AGW_WINDOW)));
        // Questions are removed once answered, so each gets one answer. The 'D' frames stay to be
        // counted below.
        std::erase_if(got, [](const AgwFrame& f) { return f.kind == 'Y'; });
    }
    EXPECT_EQ(status(LINK) & room, 0) << "the program is held back after " << typed << " bytes";
    size_t frames =
        static_cast<size_t>(std::count_if(got.begin(), got.end(), [](const AgwFrame& f) { return f.kind == 'D'; }));
    // No 'D' frame has been taken out of got, so this is the number sent since the call began.
    // With nothing acknowledged it may not pass the window.
    EXPECT_LE(frames, AGW_WINDOW);

    // The station acknowledges everything: the room comes back.
    bool back = until(
        [&] {
            // The program types nothing in this phase, so the room can come back only through
            // these answers. Each round moves the time by AGW_POLL_MS so that the node asks again.
            for (const AgwFrame& f : got)
                if (f.kind == 'Y') serve(frame('Y', "G0ABC", "G4DEF", count32(0)));
            got.clear();
            return (status(LINK) & room) == room;
        },
        AGW_POLL_MS);
    EXPECT_TRUE(back);
}

// ---- Monitor ----------------------------------------------------------------------

TEST_F(AgwTest, MonitoredFramesReachTheMonitoringStreams) {
    accept_node();
    serve(frame('U', "GB7XYZ", "MAIL", nul(" 1:Fm GB7XYZ To MAIL <UI pid=F0 Len=15 >[12:34:56]\rMAIL FOR: G0ABC\r\r")));
    serve(frame('I', "G1AAA", "G2BBB",
                nul(" 1:Fm G1AAA To G2BBB Via G3CCC* <I S2 R1 pid=0xF0 Len=3 P=0 >[12:34:57]\rhi\r\r")));
    serve(frame('S', "G2BBB", "G1AAA", nul(" 1:Fm G2BBB To G1AAA <RR R3 F=0 >[12:34:58]\r")));
    // The node's own transmissions come back as 'T' and are shown like the frames of others.
    serve(frame('T', "G0ABC", "BEACON", nul(" 1:Fm G0ABC To BEACON <UI pid=F0 Len=2 >[12:34:59]\rok\r")));
    // This frame was sent last, so once its line is there the earlier ones are too.
    std::string lines = stream_text(LINK, "BEACON");
    EXPECT_EQ(lines,
              "GB7XYZ>MAIL Port=1 <UI>:\rMAIL FOR: G0ABC\r"
              "G1AAA>G2BBB,G3CCC* Port=1 <I S2 R1>:\rhi\r"
              "G2BBB>G1AAA Port=1 <RR R3>\r"
              "G0ABC>BEACON Port=1 <UI>:\rok\r");
    // The header is one the heard lists read.
    monitor_header h = monitor_header_parse("G1AAA>G2BBB,G3CCC* Port=1 <I S2 R1>:");
    EXPECT_TRUE(h.is_header);
    EXPECT_EQ(h.source, "G1AAA");
    EXPECT_EQ(h.destination, "G2BBB");
}

TEST_F(AgwTest, ConnectionOnTheAirIsHeardOnlyThroughTheRadio) {
    call(7, 0, 3);
    type(3, "MONITOR ON\r");
    accept_node();
    caller("G4DEF", "G0ABC", LINK);
    serve(frame('D', "G4DEF", "G0ABC", "hello\r"));
    // Waits until the data has passed through the node, so the silence on stream 3 is not merely a
    // matter of being early.
    stream_text(LINK, "hello");
    for (int i = 0; i < 3; ++i) round();
    // The server sent 'C' and 'D' here but no monitor frame. Were these shown as well, a radio
    // that also reports them would have them appear twice.
    EXPECT_EQ(read_all(3), "") << "the node makes up no frames of a radio connection";
}

// ---- The log ----------------------------------------------------------------------

// What the node logs while f runs.
std::string logged(const std::function<void()>& f) {
    // The log goes to stderr, so it is switched on just for f and the captured text is returned.
    // Frames must be served and read inside f to show up.
    node_set_log(true);
    testing::internal::CaptureStderr();
    f();
    std::string text = testing::internal::GetCapturedStderr();
    node_set_log(false);
    return text;
}

TEST_F(AgwTest, PortCountOfThePortListIsCheckedBeforeItIsLogged) {
    struct Case {
        const char* answer;
        const char* complaint;  // "" for none
    };
    // The numbers are chosen for wrapping: 4294967297 is 2^32 + 1 and 257 is 2^8 + 1, so both
    // would look like a count of 1 if cut to 32 or 8 bits. "0;" is a valid count that lacks radio
    // port 1, and so gets the other complaint.
    const Case cases[] = {
        {"2;Port1 first;Port2 second;", ""},
        {"1;Port1 first", ""},
        {"0;", "agw: radio port 1 not found: the server has 0\n"},
        {"99999999999;Port1 first;", "agw: the server's port list has no count of ports: 99999999999\n"},
        {"4294967297;Port1 first;", "agw: the server's port list has no count of ports: 4294967297\n"},
        {"257;Port1 first;", "agw: the server's port list has no count of ports: 257\n"},
        {"-1;Port1 first;", "agw: the server's port list has no count of ports: -1\n"},
        {"2x;Port1 first;", "agw: the server's port list has no count of ports: 2x\n"},
        {"", "agw: the server's port list has no count of ports: \n"},
    };
    accept_node();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string log = logged([&] {
            serve(frame('G', "", "", nul(c.answer)));
            serve(frame('R', "", ""));  // a frame after it, so that the answer has been read
            for (int i = 0; i < 3; ++i) round();
        });
        size_t at = log.find("port list has no count");
        if (at == std::string::npos) at = log.find("not found");
        // Goes back from the match to the start of its log entry and takes all that follows, so
        // the complaint must also be the last thing logged.
        std::string complaint = at == std::string::npos ? "" : log.substr(log.rfind("agw:", at));
        EXPECT_EQ(complaint, c.complaint) << log;
    }
}

TEST_F(AgwTest, ControlBytesTheServerSendsAreLoggedVisibly) {
    std::string log = logged([&] {
        next('X');
        // The call is nine characters with its escape byte, which just fits the field, so nothing
        // is cut before it is logged.
        serve(frame('X', "\x1b[2JG0ABC", "", std::string(1, '\1')));
        serve(frame('G', "", "", nul("1;Port1 \x1b[31mred\x07;")));
        serve(frame('C', "G4DEF", "G0ABC", nul("\x1b]0;owned\x07*** CONNECTED To Station G4DEF\r")));
        // The node must have handled the last frame before the capture ends, and the line on LINK
        // shows that it has.
        stream_text(LINK, "CONNECTED");
    });
    EXPECT_NE(log.find("agw: \\x1B[2JG0ABC registered"), std::string::npos) << log;
    EXPECT_NE(log.find("agw: Port1 \\x1B[31mred\\x07\n"), std::string::npos) << log;
    EXPECT_NE(log.find("agw: \\x1B]0;owned\\x07*** CONNECTED To Station G4DEF\n"), std::string::npos) << log;
    // The test for c >= 0 keeps bytes above 127 out where char is signed. A newline is allowed,
    // since it ends the log's own lines.
    auto control = [](char c) { return (c >= 0 && c < 32 && c != '\n') || c == 127; };
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), control)) << "a control byte reaches the log";
}

// ---- The server going away ------------------------------------------------------------

TEST_F(AgwTest, ServerGoingAwayDisconnectsAndItsReturnIsTakenUp) {
    accept_node();
    caller("G4DEF", "G0ABC", LINK);
    serve(frame('D', "G4DEF", "G0ABC", "last words\r"));
    // Reads the data before the server goes, so that the text compared next holds just the
    // disconnect.
    stream_text(LINK, "last");
    server.hang_up();
    EXPECT_EQ(stream_text(LINK, "DISCONNECTED"), DISCONNECTED);
    EXPECT_FALSE(carrier(LINK));
    EXPECT_TRUE(status(LINK) & NODE_ST_RADIO_DOWN);

    type(LINK, "C G4DEF\r");
    // Read without a round in between: the refusal may not wait for the server or for a timer.
    EXPECT_EQ(read_all(LINK), "NODE} Failure with G4DEF\r") << "at once while the server is down";

    // It is tried again after a second of the node's time, not before.
    for (int i = 0; i < 3; ++i) round(0);
    EXPECT_LT(server.conn, 0);
    uint64_t due = node.next_due();
    EXPECT_GT(due, now);
    EXPECT_LE(due, now + AGW_RETRY_MIN_MS) << "one second after the loss";
    // One millisecond before the retry is due. The rounds with step 0 stay there, and round(1)
    // then reaches the due time exactly.
    now = due - 1;
    for (int i = 0; i < 3; ++i) round(0);
    EXPECT_LT(server.conn, 0) << "not before the second is up";
    round(1);
    accept_node();
    EXPECT_EQ(caller("G4DEF", "G0ABC", LINK), CONNECTED_DEF);
}

TEST_F(AgwTest, RetriesBackOffToAMinute) {
    accept_node();
    server.hang_up();
    // With the listening socket gone, each new attempt is refused and the wait grows.
    server.stop_listening();
    std::vector<uint64_t> waits;
    for (int i = 0; i < 9; ++i) {
        // Waits until an attempt has failed and the next is planned. Step 0 keeps the time still,
        // so the difference below is the full wait.
        ASSERT_TRUE(until([&] { return node.radio_down() && !connecting() && node.next_due() > now; }, 0));
        waits.push_back(node.next_due() - now);
        now = node.next_due();
    }
    // The wait doubles from one second, and 64000 is cut to the limit of 60000, where it stays.
    EXPECT_EQ(waits, (std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
}

TEST_F(AgwTest, MalformedFramesDropTheServerWithoutHarm) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string oversized = agw_encode(frame('D', "G4DEF", "G0ABC"));
    // Bytes 28 and 30 set to 1 give 0x00010001. A length cut to 16 bits would read as 1 and pass
    // as an ordinary frame.
    oversized[28] = '\x01';
    oversized[30] = '\x01';  // 65537 bytes
    const Case cases[] = {
        {"oversized", oversized},
        {"huge", agw_encode(frame('D', "G4DEF", "G0ABC")).replace(28, 4, "\xFF\xFF\xFF\xFF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case registers afresh, so the second also shows that the node takes the server back
        // after a malformed frame.
        accept_node();
        caller("G4DEF", "G0ABC", LINK);
        serve_bytes(c.bytes);
        EXPECT_EQ(stream_text(LINK, "DISCONNECTED"), DISCONNECTED);
        EXPECT_TRUE(until([&] { return server.conn < 0; })) << "the node has dropped the server";
        // Jumps over the retry wait, so the next case finds the node ready to connect.
        now += AGW_RETRY_MIN_MS;
    }
}

TEST_F(AgwTest, ShortAndLyingFramesNeitherCrashNorHang) {
    accept_node();
    caller("G4DEF", "G0ABC", LINK);
    // A header cut short, then a length that claims more than comes.
    std::string lying = agw_encode(frame('D', "G4DEF", "G0ABC", std::string(100, 'x')));
    serve_bytes(lying.substr(0, 20));
    for (int i = 0; i < 3; ++i) round();
    // The whole frame is 136 bytes. These 36 finish the header with 16 and bring the first 20 of
    // its 100 data bytes.
    serve_bytes(lying.substr(20, 36));
    for (int i = 0; i < 3; ++i) round();
    EXPECT_EQ(read_all(LINK), "") << "nothing of a frame that has not all come";
    EXPECT_TRUE(carrier(LINK));
    // A 'Y' answer of the wrong size is passed over.
    serve_bytes(lying.substr(56));
    EXPECT_EQ(stream_text(LINK, "x"), std::string(100, 'x'));
    // One data byte where a count has four. The node must neither drop the connection nor stop
    // sending because of it.
    serve(frame('Y', "G0ABC", "G4DEF", "\1"));
    type(LINK, "still here\r");
    EXPECT_EQ(next('D').data, "still here\r");
    server.hang_up();
    EXPECT_EQ(stream_text(LINK, "DISCONNECTED"), DISCONNECTED);
}

}  // namespace
