// The node's own AX.25 layer against direwolf's: the node on direwolf A's
// KISS TCP port, a test client on direwolf B's AGW port using direwolf's
// connected mode, the two radios joined by audio FIFOs inside a network
// namespace of the test's own (direwolf_radios.h). Connects both ways,
// blocks of data both ways at once byte for byte, disconnects both ways, the
// monitor, at 1200 and 9600 baud. Real time against real processes, with
// bounded waits and no assertions on durations; skipped where direwolf or
// network namespaces are not to be had.
#include <gtest/gtest.h>

#include <string>

#include "direwolf_radios.h"
#include "harness/namespace.h"
#include "node/node.h"

namespace {

using namespace direwolf;

constexpr uint16_t RADIO_A_AGW = 8001, PEER_AGW = 8002;
constexpr uint16_t RADIO_A_KISS = RADIO_A_AGW + 100;

// One run: the modem's baud, how much goes each way, and the time for all.
struct Run {
    int baud;
    size_t block;
    uint64_t all_ms;
};

std::string pattern(size_t n, int seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(' ' + (i * 7 + static_cast<size_t>(seed)) % 90);
    return s;
}

// What the station has received since the last call, appended to into.
void station_data(Air& air, std::string& into) {
    AgwFrame d;
    while (air.peer.take('D', &d)) into += d.data;
}

// Where the first difference is, for a failure message.
std::string differs(const std::string& got, const std::string& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return std::to_string(got.size()) + " of " + std::to_string(want.size()) + " bytes, first difference at " +
           std::to_string(i);
}

std::string exchange(const Run& run) {
    Air air(run.all_ms, run.all_ms);
    std::string got;  // what the station has received
    air.node.set_own_call("G0ABC");
    std::string error;
    if (!air.node.kiss_open("tcp:127.0.0.1:" + std::to_string(RADIO_A_KISS), error)) return "kiss_open: " + error;
    air.node.set_link_port(1);
    air.node.service(real_ms());
    if (!air.until([&] { return !air.node.radio_down(); })) return "the node never reached direwolf's KISS port";
    if (!air.until([&] { return air.peer.dial(PEER_AGW); })) return "the test client never reached its direwolf";
    air.peer.send('X', "G4DEF", "");
    if (!air.until([&] { return air.peer.take('X'); })) return "the test client was not registered";
    air.int14(7, 0, 3);
    air.type(3, "MONITOR ON\r");

    // The station connects to the node; data both ways.
    air.peer.send('C', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "no connect line: " + air.streams[1];
    if (!air.until([&] { return air.peer.take('C'); })) return "the caller was not told it is connected";
    std::string up = pattern(run.block, 1), down = pattern(run.block, 2);
    size_t start = air.streams[1].size();
    for (size_t at = 0; at < up.size(); at += 200) air.peer.send('D', "G4DEF", "G0ABC", up.substr(at, 200));
    air.int14(7, 0, 1);
    air.type(1, "TRANS\r");
    if (!air.type(1, down)) return "the node took only part of the block";
    auto both = [&] {
        station_data(air, got);
        return air.streams[1].size() >= start + up.size() && got.size() >= down.size();
    };
    if (!air.until(both))
        return "the blocks did not arrive: to the node " + differs(air.streams[1].substr(start), up) +
               "; to the station " + differs(got, down);
    if (air.streams[1].substr(start) != up) return "to the node: " + differs(air.streams[1].substr(start), up);
    if (got != down) return "to the station: " + differs(got, down);
    if (!air.stream_has(3, "G4DEF>G0ABC Port=1 <SABM")) return "the monitor missed the SABM: " + air.streams[3];

    // The station ends it.
    air.peer.send('d', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** DISCONNECTED\r")) return "the station's disconnect was not seen";
    air.until([&] { return air.peer.take('d'); });

    // The node connects to the station and ends it.
    air.streams[1].clear();
    air.int14(7, 0, 1);
    air.type(1, "C 1 G4DEF\r");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "outgoing connect failed: " + air.streams[1];
    if (!air.until([&] { return air.peer.take('C'); })) return "the station did not see the connect";
    air.type(1, "hello G4DEF\r");
    got.clear();
    if (!air.until([&] {
            station_data(air, got);
            return got == "hello G4DEF\r";
        }))
        return "data lost: " + got;
    air.int14(0x1F, 0x10, 1);
    if (!air.until([&] { return air.peer.take('d'); })) return "the station was not disconnected";
    return "";
}

int run_on_air(const Run& run, std::string& why) {
    Radios radios;
    if (!radios.prepare(why)) return 1;
    // Radio A's own call is not the node's: direwolf must leave the node's
    // connects to the node.
    if (!radios.start("a", "b", "G9KIS", RADIO_A_AGW, why, run.baud) ||
        !radios.start("b", "a", "G4DEF", PEER_AGW, why, run.baud))
        return 1;
    why = exchange(run);
    if (why.empty()) return 0;
    why += "\n--- direwolf a ---\n" + radios.log("a") + "\n--- direwolf b ---\n" + radios.log("b");
    return 1;
}

void on_air(const Run& run) {
    if (!have_direwolf()) GTEST_SKIP() << "direwolf is not installed (scripts/deps.sh installs it)";
    std::string why;
    int code = netns::run_in_child([&](std::string& w) { return run_on_air(run, w); }, why);
    ASSERT_NE(code, netns::DIED) << "the child died: " << why;
    if (code == netns::SKIP) GTEST_SKIP() << why;
    EXPECT_EQ(code, 0) << why;
}

// The audio FIFOs run in real time: a block each way must fit the test's
// time-out in airtime (at 9600 baud about a kilobyte a second in all), with
// room to spare on a loaded machine and under the sanitizers.
TEST(KissDirewolf, ConnectsBothWaysAndCarriesBlocksAt9600Baud) { on_air({9600, 24 * 1024, 90 * 1000}); }

TEST(KissDirewolf, ConnectsBothWaysAndCarriesBlocksAt1200Baud) { on_air({1200, 2 * 1024, 100 * 1000}); }

}  // namespace
