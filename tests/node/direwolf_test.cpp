// The node on the air through a real direwolf: two direwolf instances whose
// sound cards are FIFOs into each other, inside a network namespace of the
// test's own with only the loopback interface (direwolf's AGW and KISS ports
// listen on every address). The node uses one instance's AGW port; a small
// AGW client in the test is the station on the other. It runs in real time
// against real processes, with bounded waits and no assertions on durations;
// it is skipped where direwolf or network namespaces are not to be had.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "direwolf_radios.h"
#include "harness/namespace.h"
#include "node/agw_frame.h"
#include "node/node.h"

namespace {

constexpr int WAIT_MS = 30 * 1000;      // for any one step on the air: a few frames at 1200 baud
constexpr uint64_t ALL_MS = 90 * 1000;  // for the whole exchange, within the test's time-out
constexpr uint16_t NODE_AGW = 8001, PEER_AGW = 8002;

using namespace direwolf;

// Brings the node and the test client up on their direwolfs, the client
// registered as G4DEF and, when asked, hearing the monitor; "" when both are
// up, else what went wrong.
std::string bring_up(Air& air, bool monitor) {
    air.node.set_own_call("G0ABC");
    std::string error;
    if (!air.node.agw_open("127.0.0.1:" + std::to_string(NODE_AGW), 1, error)) return "agw_open: " + error;
    air.node.set_link_port(1);
    air.node.service(real_ms());
    if (!air.until([&] { return !air.node.radio_down(); })) return "the node never reached its direwolf";
    if (!air.until([&] { return air.peer.dial(PEER_AGW); })) return "the test client never reached its direwolf";
    air.peer.send('X', "G4DEF", "");
    if (monitor) air.peer.send('m', "", "");
    if (!air.until([&] { return air.peer.take('X'); })) return "the test client was not registered";
    return "";
}

// The whole exchange; "" when it went as it should, else what went wrong.
std::string exchange() {
    Air air(ALL_MS, WAIT_MS);
    if (std::string failed = bring_up(air, true); !failed.empty()) return failed;
    air.int14(7, 0, 3);
    air.type(3, "MONITOR ON\r");

    // A station on the air connects to the node and talks.
    air.peer.send('C', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "no connect line: " + air.streams[1];
    if (air.streams[1].find("Station") != std::string::npos) return "a server text was shown: " + air.streams[1];
    if (!air.until([&] { return air.peer.take('C'); })) return "the caller was not told it is connected";
    air.peer.send('D', "G4DEF", "G0ABC", "hello from the air\r");
    if (!air.stream_has(1, "hello from the air\r")) return "data from the air lost: " + air.streams[1];
    air.type(1, "hi there\r");
    AgwFrame data;
    if (!air.until([&] { return air.peer.take('D', &data); })) return "data to the air lost";
    if (data.data != "hi there\r") return "data to the air garbled: " + data.data;
    if (!air.stream_has(3, "G4DEF>G0ABC Port=1 <I")) return "the monitor heard nothing: " + air.streams[3];

    // The program ends it.
    air.int14(0x1F, 0x10, 1);
    if (!air.until([&] { return air.peer.take('d'); })) return "the caller was not disconnected";
    if (!air.stream_has(1, "\r*** DISCONNECTED\r")) return "no disconnect line";

    // The program connects to the station, which ends it.
    air.streams[1].clear();
    air.int14(7, 0, 1);
    air.type(1, "C G4DEF\r");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "outgoing connect failed: " + air.streams[1];
    if (!air.until([&] { return air.peer.take('C'); })) return "the station did not see the connect";
    air.peer.send('d', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** DISCONNECTED\r")) return "the station's disconnect was not seen: " + air.streams[1];
    return "";
}

constexpr size_t BULK_BYTES = 48 * NODE_PACLEN;  // several windows' worth, a few seconds at 9600 baud

// A station on the air connects and the program sends it a block far larger
// than any window: it arrives whole and in order, so the server's answers
// about outstanding frames were read (a window never refilled would stall
// it), and the program's disconnect comes after the last of it.
std::string bulk() {
    Air air(ALL_MS, WAIT_MS);
    if (std::string failed = bring_up(air, false); !failed.empty()) return failed;
    air.peer.send('C', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "no connect line: " + air.streams[1];

    std::string block;
    for (size_t i = 0; i < BULK_BYTES; ++i) block += static_cast<char>(' ' + i % 95);
    if (!air.type(1, "\x03T\r") || !air.type(1, block)) return "the node held the program back for good";
    air.int14(0x1F, 0x10, 1);
    std::string got;
    bool ended = air.until([&] {
        AgwFrame f;
        while (air.peer.take('D', &f)) got += f.data;
        return air.peer.take('d');
    });
    if (got != block) return "the block arrived changed: " + std::to_string(got.size()) + " bytes";
    if (!ended) return "the caller was not disconnected";
    return "";
}

// The child's part, in its namespace: radios at baud, then what happens on
// the air. Returns the exit code.
int run_on_air(std::string& why, int baud, const std::function<std::string()>& on_air) {
    Radios radios;
    if (!radios.prepare(why)) return 1;
    if (!radios.start("a", "b", "G0ABC", NODE_AGW, why, baud) || !radios.start("b", "a", "G4DEF", PEER_AGW, why, baud))
        return 1;
    why = on_air();
    if (why.empty()) return 0;
    why += "\n--- direwolf a ---\n" + radios.log("a") + "\n--- direwolf b ---\n" + radios.log("b");
    return 1;
}

void expect_on_air(int baud, const std::function<std::string()>& on_air) {
    if (!have_direwolf()) GTEST_SKIP() << "direwolf is not installed (scripts/deps.sh installs it)";
    std::string why;
    int code = netns::run_in_child([&](std::string& said) { return run_on_air(said, baud, on_air); }, why);
    ASSERT_NE(code, netns::DIED) << "the child died: " << why;
    if (code == netns::SKIP) GTEST_SKIP() << why;
    EXPECT_EQ(code, 0) << why;
}

TEST(Direwolf, NodeTalksToAStationOverTheAir) { expect_on_air(1200, exchange); }

TEST(Direwolf, BulkTransferArrivesWholeAndInOrder) { expect_on_air(9600, bulk); }

}  // namespace
