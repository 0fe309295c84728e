// The node's own AX.25 layer against direwolf's: the node on direwolf A's
// KISS TCP port, a test client on direwolf B's AGW port using direwolf's
// connected mode, the two radios joined by audio FIFOs inside a network
// namespace of the test's own (direwolf_radios.h). Connects both ways,
// blocks of data both ways at once byte for byte, disconnects both ways, the
// monitor and the heard list, at 1200 and 9600 baud; the same through a
// pseudo-terminal as a serial TNC; frames lost on the way by a relay of the
// test's own, recovered by either end; an AGW and a KISS port in one node.
// Real time against real processes, with bounded waits and no assertions on
// durations; skipped where direwolf or network namespaces are not to be had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>

#include <string>

#include "direwolf_radios.h"
#include "harness/loopback_server.h"
#include "harness/namespace.h"
#include "node/ax25_frame.h"
#include "node/kiss.h"
#include "node/node.h"
#include "pms/settings.h"
#include "terminal/heard.h"

namespace {

using namespace direwolf;

constexpr uint16_t RADIO_A_AGW = 8001, PEER_AGW = 8002;
constexpr uint16_t RADIO_A_KISS = RADIO_A_AGW + 100;
constexpr uint16_t RELAY_PORT = 8200;

std::string pattern(size_t n, int seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(' ' + (i * 7 + static_cast<size_t>(seed)) % 90);
    return s;
}

// What the station has received since the last call, appended to into.
void station_data(AgwPeer& peer, std::string& into) {
    AgwFrame d;
    while (peer.take('D', &d)) into += d.data;
}

// Where the first difference is, for a failure message.
std::string differs(const std::string& got, const std::string& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return std::to_string(got.size()) + " of " + std::to_string(want.size()) + " bytes, first difference at " +
           std::to_string(i);
}

// The node on its KISS port and the test client up and registered; "" or
// what went wrong.
std::string start_up(Air& air, const std::string& kiss) {
    air.node.set_own_call("G0ABC");
    std::string error;
    if (!air.node.kiss_open(kiss, error)) return "kiss_open: " + error;
    air.node.set_link_port(1);
    air.node.service(real_ms());
    if (!air.until([&] { return !air.node.radio_down(); })) return "the node never reached direwolf's KISS port";
    if (!air.until([&] { return air.peer.dial(PEER_AGW); })) return "the test client never reached its direwolf";
    air.peer.send('X', "G4DEF", "");
    if (!air.until([&] { return air.peer.take('X'); })) return "the test client was not registered";
    air.int14(7, 0, 3);
    air.type(3, "MONITOR ON\r");
    return "";
}

// The program's heard list, fed the monitor's lines as the program feeds it
// every line it receives (the station's own call, the node's, left out):
// whether call is on top, heard on port.
bool heard_on_top(const std::string& monitor, const std::string& call, uint16_t port) {
    heard_reset();
    pms_sysop_call = "G0ABC";
    for (size_t at = 0, end; at < monitor.size(); at = end + 1) {
        end = std::min(monitor.find('\r', at), monitor.size());
        note_heard_station(monitor.substr(at, end - at));
    }
    return heard.heard_list[0].call == call && heard.heard_list[0].port == port;
}

// Blocks of block bytes each way at once over a link already up on stream
// 1; "" or what went wrong.
std::string blocks_both_ways(Air& air, size_t block) {
    std::string up = pattern(block, 1), down = pattern(block, 2), got;
    size_t start = air.streams[1].size();
    for (size_t at = 0; at < up.size(); at += 200) air.peer.send('D', "G4DEF", "G0ABC", up.substr(at, 200));
    air.int14(7, 0, 1);
    air.type(1, "TRANS\r");
    if (!air.type(1, down)) return "the node took only part of the block";
    auto both = [&] {
        station_data(air.peer, got);
        return air.streams[1].size() >= start + up.size() && got.size() >= down.size();
    };
    if (!air.until(both))
        return "the blocks did not arrive: to the node " + differs(air.streams[1].substr(start), up) +
               "; to the station " + differs(got, down);
    if (air.streams[1].substr(start) != up) return "to the node: " + differs(air.streams[1].substr(start), up);
    if (got != down) return "to the station: " + differs(got, down);
    return "";
}

// Waits until the monitor has heard nothing for a while: a poll still on
// its way when the station ended the link would have the station's DM
// answer a new connect to it.
bool channel_quiet(Air& air) {
    constexpr uint64_t QUIET_MS = 3000;
    size_t heard = air.streams[3].size();
    uint64_t since = real_ms();
    return air.until([&] {
        if (air.streams[3].size() != heard) {
            heard = air.streams[3].size();
            since = real_ms();
        }
        return real_ms() - since >= QUIET_MS;
    });
}

// The station connects, blocks go both ways, the station ends it; the node
// connects, talks and ends it. The monitor and the heard list hear it all.
std::string exchange(Air& air, size_t block) {
    air.peer.send('C', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "no connect line: " + air.streams[1];
    if (!air.until([&] { return air.peer.take('C'); })) return "the caller was not told it is connected";
    std::string why = blocks_both_ways(air, block);
    if (!why.empty()) return why;
    for (const char* line : {"G4DEF>G0ABC Port=1 <SABM", "G0ABC>G4DEF Port=1 <UA", "G4DEF>G0ABC Port=1 <I",
                             "G0ABC>G4DEF Port=1 <I", "G0ABC>G4DEF Port=1 <RR"})
        if (!air.stream_has(3, line)) return std::string("the monitor missed ") + line + ": " + air.streams[3];
    if (!heard_on_top(air.streams[3], "G4DEF", 1)) return "the caller is not on top of the heard list";

    // The station ends it.
    air.peer.send('d', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** DISCONNECTED\r")) return "the station's disconnect was not seen";
    air.until([&] { return air.peer.take('d'); });
    if (!air.stream_has(3, "G4DEF>G0ABC Port=1 <DISC")) return "the monitor missed the DISC";
    if (!channel_quiet(air)) return "the channel never went quiet";

    // The node connects to the station and ends it.
    air.streams[1].clear();
    air.int14(7, 0, 1);
    air.type(1, "C 1 G4DEF\r");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "outgoing connect failed: " + air.streams[1];
    if (!air.until([&] { return air.peer.take('C'); })) return "the station did not see the connect";
    air.type(1, "hello G4DEF\r");
    air.peer.send('D', "G4DEF", "G0ABC", "hello G0ABC\r");
    std::string got;
    if (!air.until([&] {
            station_data(air.peer, got);
            return got == "hello G4DEF\r";
        }))
        return "data lost: " + got;
    if (!air.stream_has(1, "hello G0ABC\r")) return "data from the station lost: " + air.streams[1];
    air.int14(0x1F, 0x10, 1);
    if (!air.until([&] { return air.peer.take('d'); })) return "the station was not disconnected";
    if (!air.stream_has(3, "G0ABC>G4DEF Port=1 <DISC")) return "the monitor missed our DISC";
    return "";
}

// Runs body in a network namespace of its own after start has started the
// radios; a failure's report ends with the radios' logs.
void on_air(const std::function<bool(Radios&, std::string&)>& start, const std::function<std::string()>& body) {
    if (!have_direwolf()) GTEST_SKIP() << "direwolf is not installed (scripts/deps.sh installs it)";
    std::string why;
    int code = netns::run_in_child(
        [&](std::string& w) {
            Radios radios;
            if (!start(radios, w)) return 1;
            w = body();
            if (w.empty()) return 0;
            w += radios.logs();
            return 1;
        },
        why);
    ASSERT_NE(code, netns::DIED) << "the child died: " << why;
    if (code == netns::SKIP) GTEST_SKIP() << why;
    EXPECT_EQ(code, 0) << why;
}

// Radio A, whose KISS port the node is on, and radio B, the station's,
// joined by FIFOs. Radio A's own call is not the node's: direwolf must leave
// the node's connects to the node.
void on_air(int baud, const std::function<std::string()>& body) {
    on_air(
        [baud](Radios& radios, std::string& why) {
            return radios.prepare(why) && radios.start("a", "b", "G9KIS", RADIO_A_AGW, why, baud) &&
                   radios.start("b", "a", "G4DEF", PEER_AGW, why, baud);
        },
        body);
}

// ---- The relay ----------------------------------------------------------------

enum Side { NODE_SIDE, RADIO_SIDE };

// Frames the relay loses from side of type: the first I frame with N(S) ns,
// or, until_polled, every frame of the type until the other side polls.
struct Loss {
    Side from;
    Ax25Type type;
    int ns;
    bool until_polled;
};

void non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// KISS frames between the node's end (a pseudo-terminal's master, or the
// node's TCP connection to the relay's port) and direwolf's KISS port, each
// passed whole save the ones losses name. The frames are read modulo 128
// after a SABME, modulo 8 after a SABM.
struct KissRelay : Pump {
    struct Seen {
        Side from;
        Ax25Frame frame;  // without its information
        bool lost;
    };

    int listener = -1;  // the node dials here when the relay is a TCP one (after dial_radio)
    int fd[2] = {-1, -1};
    KissDecoder decoder[2];
    std::string out[2];  // bytes for each side not written yet
    std::vector<Loss> losses;
    std::vector<Seen> seen;  // every data frame passed or lost, in order
    bool mod128 = false;     // the link's frames are read modulo 128

    ~KissRelay() override {
        for (int f : {listener, fd[0], fd[1]})
            if (f >= 0) ::close(f);
    }

    bool listen(uint16_t port) {
        listener = loopback_listen(port);
        return listener >= 0;
    }

    // The radio's end: direwolf's KISS port; false when it does not answer.
    bool dial_radio() {
        fd[RADIO_SIDE] = dial_tcp(RADIO_A_KISS);
        if (fd[RADIO_SIDE] >= 0) non_blocking(fd[RADIO_SIDE]);
        return fd[RADIO_SIDE] >= 0;
    }

    void poll_fds(std::vector<pollfd>& fds) const override {
        if (listener >= 0 && fd[NODE_SIDE] < 0) fds.push_back({listener, POLLIN, 0});
        for (int s : {NODE_SIDE, RADIO_SIDE})
            if (fd[s] >= 0) fds.push_back({fd[s], static_cast<short>(POLLIN | (out[s].empty() ? 0 : POLLOUT)), 0});
    }

    void service() override {
        if (listener >= 0 && fd[NODE_SIDE] < 0) fd[NODE_SIDE] = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        for (Side s : {NODE_SIDE, RADIO_SIDE}) {
            if (fd[s] < 0) continue;
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd[s], buf, sizeof buf)) > 0)
                for (ssize_t i = 0; i < n; ++i)
                    if (decoder[s].push(static_cast<uint8_t>(buf[i]))) pass(s, decoder[s].frame());
        }
        for (int s : {NODE_SIDE, RADIO_SIDE}) {
            if (fd[s] < 0 || out[s].empty()) continue;
            ssize_t n = ::write(fd[s], out[s].data(), out[s].size());
            if (n > 0) out[s].erase(0, static_cast<size_t>(n));
        }
    }

    void pass(Side from, const KissFrame& k) {
        Ax25Frame f;
        if (k.command == KISS_DATA && ax25_decode(k.data, mod128, f)) {
            if (f.type == Ax25Type::SABM || f.type == Ax25Type::SABME) mod128 = f.type == Ax25Type::SABME;
            f.info.clear();
            bool poll = f.command && f.pf && f.type != Ax25Type::I;
            std::erase_if(losses, [&](const Loss& l) { return l.until_polled && poll && l.from != from; });
            auto loss = std::find_if(losses.begin(), losses.end(), [&](const Loss& l) {
                return l.from == from && l.type == f.type && (l.until_polled || l.ns == f.ns);
            });
            bool lose = loss != losses.end();
            seen.push_back({from, f, lose});
            if (lose) {
                if (!loss->until_polled) losses.erase(loss);
                return;
            }
        }
        out[from == NODE_SIDE ? RADIO_SIDE : NODE_SIDE] += kiss_encode(k.port, k.command, k.data);
    }

    bool lost_any() const {
        return std::any_of(seen.begin(), seen.end(), [](const Seen& s) { return s.lost; });
    }

    // Whether side sent a frame of type after the first frame lost; only a
    // command with P counts when poll.
    bool sent_after_loss(Side from, Ax25Type type, bool poll) const {
        bool after = false;
        for (const Seen& s : seen) {
            if (after && s.from == from && s.frame.type == type && (!poll || (s.frame.command && s.frame.pf)))
                return true;
            after = after || s.lost;
        }
        return false;
    }
};

// ---- Tests ----------------------------------------------------------------------

// The audio FIFOs run in real time: the blocks both ways must fit the
// test's time-out in airtime (at 9600 baud a little over a kilobyte a second
// each way), with room to spare on a loaded machine and under the
// sanitizers. At 1200 baud a few kilobytes keep the peer tests' time in
// bounds: 64 KB would take some nine minutes each way.
struct Run {
    int baud;
    size_t block;
    uint64_t all_ms;
};

void over_tcp(const Run& run) {
    on_air(run.baud, [&] {
        Air air(run.all_ms, run.all_ms);
        std::string why = start_up(air, "tcp:127.0.0.1:" + std::to_string(RADIO_A_KISS));
        return why.empty() ? exchange(air, run.block) : why;
    });
}

TEST(KissDirewolf, ConnectsBothWaysAndCarries64KBEachWayAt9600Baud) { over_tcp({9600, 64 * 1024, 240 * 1000}); }

TEST(KissDirewolf, ConnectsBothWaysAndCarriesBlocksAt1200Baud) { over_tcp({1200, 6 * 1024, 240 * 1000}); }

// A serial TNC: the node on a pseudo-terminal's slave, set raw by the
// node's own opening of it, the test bridging the master to direwolf's KISS
// port.
TEST(KissDirewolf, ConnectsBothWaysAndCarriesBlocksThroughAPseudoTerminal) {
    on_air(9600, [] {
        int master = -1, slave = -1;
        char name[128];
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return std::string("no pseudo-terminal");
        KissRelay bridge;
        bridge.fd[NODE_SIDE] = master;
        non_blocking(master);
        Air air(120 * 1000, 60 * 1000);
        air.pumps.push_back(&bridge);
        std::string why;
        if (!air.until([&] { return bridge.dial_radio(); })) why = "direwolf's KISS port does not answer";
        if (why.empty()) why = start_up(air, std::string(name) + ":9600");
        if (why.empty()) why = exchange(air, 8 * 1024);
        ::close(slave);
        return why;
    });
}

// Frames lost by the relay on a link the node set up (modulo 8, windows of
// four both ways): one I frame, or every RR of one end until the other
// polls; and the frame that shows the recovery: REJ from the end that saw a
// gap, or a poll (RR with P) from the end whose T1 ran out.
struct LossCase {
    const char* name;
    Loss loss;
    bool node_sends;  // the node's block goes, else the station's
    Side recovers;
    Ax25Type shown_by;
    bool poll;
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

// Eight I frames of data, two windows: frame 1 is in the middle of the
// first window, frame 7 the last of the second and of all, which no later
// frame shows lost. The node sends 128 bytes a frame, direwolf one frame for
// each 200-byte AGW data frame.
constexpr size_t NODE_BLOCK = 8 * 128, STATION_BLOCK = 8 * 200;

const LossCase LOSSES[] = {
    {"OurIFrameInMidWindow", {NODE_SIDE, Ax25Type::I, 1, false}, true, RADIO_SIDE, Ax25Type::REJ, false},
    {"OurLastIFrame", {NODE_SIDE, Ax25Type::I, 7, false}, true, NODE_SIDE, Ax25Type::RR, true},
    {"DirewolfsRRs", {RADIO_SIDE, Ax25Type::RR, -1, true}, true, NODE_SIDE, Ax25Type::RR, true},
    {"DirewolfsIFrameInMidWindow", {RADIO_SIDE, Ax25Type::I, 1, false}, false, NODE_SIDE, Ax25Type::REJ, false},
    {"DirewolfsLastIFrame", {RADIO_SIDE, Ax25Type::I, 7, false}, false, RADIO_SIDE, Ax25Type::RR, true},
    {"OurRRs", {NODE_SIDE, Ax25Type::RR, -1, true}, false, RADIO_SIDE, Ax25Type::RR, true},
};

// The node on the relay's TCP port, the relay on direwolf's KISS port.
std::string start_up_relayed(Air& air, KissRelay& relay) {
    if (!air.until([&] { return relay.dial_radio(); })) return "direwolf's KISS port does not answer";
    if (!relay.listen(RELAY_PORT)) return "the relay cannot listen";
    air.pumps.push_back(&relay);
    return start_up(air, "tcp:127.0.0.1:" + std::to_string(RELAY_PORT));
}

std::string lossy_link(const LossCase& c, AudioLine& line) {
    Air air(150 * 1000, 60 * 1000);
    air.pumps.push_back(&line);
    KissRelay relay;
    std::string why = start_up_relayed(air, relay);
    if (!why.empty()) return why;
    air.int14(7, 0, 1);
    air.type(1, "C 1 G4DEF\r");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "outgoing connect failed: " + air.streams[1];
    if (!air.until([&] { return air.peer.take('C'); })) return "the station did not see the connect";
    relay.losses = {c.loss};
    std::string block = pattern(c.node_sends ? NODE_BLOCK : STATION_BLOCK, 3), got;
    size_t start = air.streams[1].size();
    if (c.node_sends) {
        air.int14(7, 0, 1);
        air.type(1, "TRANS\r");
        start = air.streams[1].size();
        if (!air.type(1, block)) return "the node took only part of the block";
    } else {
        for (size_t at = 0; at < block.size(); at += 200) air.peer.send('D', "G4DEF", "G0ABC", block.substr(at, 200));
    }
    auto in = [&] {
        if (c.node_sends) station_data(air.peer, got);
        else got = air.streams[1].substr(start);
        return got.size() >= block.size();
    };
    if (!air.until(in)) return "the block did not arrive: " + differs(got, block);
    if (got != block) return "the block arrived altered: " + differs(got, block);
    if (!relay.lost_any()) return "the relay never saw the frame to lose";
    if (!relay.sent_after_loss(c.recovers, c.shown_by, c.poll))
        return std::string(c.recovers == NODE_SIDE ? "the node" : "direwolf") + " recovered without its " +
               ax25_type_name(c.shown_by) + (c.poll ? " poll" : "");
    air.int14(0x1F, 0x10, 1);
    if (!air.until([&] { return air.peer.take('d'); })) return "the station was not disconnected";
    return "";
}

class KissDirewolfLoss : public testing::TestWithParam<LossCase> {};

// Radio A's transmissions reach radio B, the station's, through an audio
// line with silence between them, so that direwolf's T1 runs.
TEST_P(KissDirewolfLoss, TheBlockArrivesWholeAndInOrder) {
    AudioLine line;
    auto start = [&](Radios& radios, std::string& why) {
        if (!radios.prepare(why, {"a", "b", "ab"}) || !line.open_from(radios.dir + "/ab") ||
            !radios.start("a", "ab", "G9KIS", RADIO_A_AGW, why, 9600) ||
            !radios.start("b", "a", "G4DEF", PEER_AGW, why, 9600))
            return false;
        for (uint64_t give_up = real_ms() + 10 * 1000; !line.open_to(radios.dir + "/b");) {
            if (real_ms() >= give_up) {
                why = "radio B never opened its sound input";
                return false;
            }
            ::poll(nullptr, 0, 20);
        }
        return true;
    };
    on_air(start, [&] { return lossy_link(GetParam(), line); });
}

INSTANTIATE_TEST_SUITE_P(Frames, KissDirewolfLoss, testing::ValuesIn(LOSSES),
                         [](const testing::TestParamInfo<LossCase>& i) { return std::string(i.param.name); });

// Another station on a radio of its own, served by Air's passes.
struct OtherPeer : Pump {
    AgwPeer peer;
    void poll_fds(std::vector<pollfd>& fds) const override {
        if (peer.fd >= 0) fds.push_back({peer.fd, POLLIN, 0});
    }
    void service() override {
        if (peer.fd >= 0) peer.read();
    }
};

constexpr uint16_t RADIO_C_AGW = 8003, RADIO_C_KISS = RADIO_C_AGW + 100, PEER_D_AGW = 8004;

// Connects stream s on radio port to call, who is on peer; says hello both
// ways. "" or what went wrong.
std::string connect_on_port(Air& air, AgwPeer& peer, int s, int port, const std::string& call) {
    std::string label = "port " + std::to_string(port) + ": ";
    air.int14(7, 0, s);
    air.type(s, "C " + std::to_string(port) + " " + call + "\r");
    if (!air.stream_has(s, "\r*** CONNECTED to " + call + "\r")) return label + "no connect: " + air.streams[s];
    if (!air.until([&] { return peer.take('C'); })) return label + "the station did not see the connect";
    air.type(s, "to " + call + "\r");
    peer.send('D', call, "G0ABC", "from " + call + "\r");
    std::string got;
    if (!air.until([&] {
            station_data(peer, got);
            return got == "to " + call + "\r";
        }))
        return label + "data to the station lost: " + got;
    if (!air.stream_has(s, "from " + call + "\r")) return label + "data from the station lost: " + air.streams[s];
    return "";
}

// Radio port 1 on direwolf A's AGW port, whose connected mode answers for
// the node's call there; radio port 2 on direwolf C's KISS port, a radio of
// its own (direwolf A's connected mode would answer the KISS port's frames
// to the node's call too), its station on D. A connect on each.
std::string two_ports() {
    std::string why;
    Air air(120 * 1000, 60 * 1000);
    OtherPeer other;
    air.pumps.push_back(&other);
    air.node.set_own_call("G0ABC");
    if (!air.node.agw_open("127.0.0.1:" + std::to_string(RADIO_A_AGW), 1, why) ||
        !air.node.kiss_open("tcp:127.0.0.1:" + std::to_string(RADIO_C_KISS), why))
        return why;
    air.node.set_link_port(1);
    air.node.service(real_ms());
    if (air.node.radio_ports() != 2) return "the node has " + std::to_string(air.node.radio_ports()) + " radio ports";
    if (!air.until([&] { return !air.node.radio_down(); })) return "the node never reached both radios";
    if (!air.until([&] { return air.peer.dial(PEER_AGW) && other.peer.dial(PEER_D_AGW); }))
        return "the test clients never reached their direwolfs";
    air.peer.send('X', "G4DEF", "");
    other.peer.send('X', "G5GHI", "");
    if (!air.until([&] { return air.peer.take('X'); }) || !air.until([&] { return other.peer.take('X'); }))
        return "the clients were not registered";
    air.int14(7, 0, 3);
    air.type(3, "MONITOR ON\r");
    why = connect_on_port(air, air.peer, 1, 1, "G4DEF");
    if (why.empty()) why = connect_on_port(air, other.peer, 2, 2, "G5GHI");
    if (!why.empty()) return why;
    if (!air.stream_has(3, "G0ABC>G5GHI Port=2 <SABM")) return "the monitor missed port 2's SABM: " + air.streams[3];
    for (int s : {1, 2}) air.int14(0x1F, 0x10, s);
    if (!air.until([&] { return air.peer.take('d'); }) || !air.until([&] { return other.peer.take('d'); }))
        return "the stations were not disconnected";
    return "";
}

TEST(KissDirewolf, AnAgwAndAKissPortInOneNodeEachConnect) {
    auto start = [](Radios& radios, std::string& why) {
        return radios.prepare(why, {"a", "b", "c", "d"}) && radios.start("a", "b", "G9AGW", RADIO_A_AGW, why, 9600) &&
               radios.start("b", "a", "G4DEF", PEER_AGW, why, 9600) &&
               radios.start("c", "d", "G9KIS", RADIO_C_AGW, why, 9600) &&
               radios.start("d", "c", "G5GHI", PEER_D_AGW, why, 9600);
    };
    on_air(start, two_ports);
}

}  // namespace
