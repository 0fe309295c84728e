// The node's own AX.25 layer beside direwolf's connected mode on the same
// link: two direwolf instances at 9600 baud joined by audio FIFOs in a
// network namespace of the bench's own (tests/node/direwolf_radios.h), 64 KB
// each way at once. Ours: the node on direwolf A's KISS port, a station on
// direwolf B's AGW port. Direwolf's: AGW clients on both, so that both ends
// are direwolf's connected mode. Like is set beside like: direwolf sends
// 256-byte I frames (its PACLEN, and the size of the AGW data frames the
// clients give it), so our port runs with paclen=256; it also runs with its
// defaults (paclen 128), which is what a user meets who sets nothing. Each
// run starts from fresh radios; the figures are the medians of RUNS runs of
// each, in real time, from the connect to the last byte, both blocks checked
// byte for byte. Skipped where direwolf or network namespaces are not to be
// had.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "harness/namespace.h"
#include "node/direwolf_radios.h"

namespace {

using namespace direwolf;

constexpr uint16_t RADIO_A_AGW = 8001, RADIO_B_AGW = 8002;
constexpr uint16_t RADIO_A_KISS = RADIO_A_AGW + 100;
constexpr int BAUD = 9600;
constexpr size_t BLOCK = 64 * 1024;
constexpr int RUNS = 3;
constexpr uint64_t RUN_MS = 6 * 60 * 1000;  // gives up on a run that stalls
constexpr size_t AGW_CHUNK = 256;           // bytes per AGW data frame a client sends: direwolf's PACLEN

std::string pattern(size_t n, int seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(' ' + (i * 7 + static_cast<size_t>(seed)) % 90);
    return s;
}

void agw_send_block(AgwPeer& peer, const std::string& from, const std::string& to, const std::string& block) {
    for (size_t at = 0; at < block.size(); at += AGW_CHUNK) peer.send('D', from, to, block.substr(at, AGW_CHUNK));
}

void agw_data(AgwPeer& peer, std::string& into) {
    AgwFrame d;
    while (peer.take('D', &d)) into += d.data;
}

// One run's seconds from the connect until each block was in: up is the
// station's block to the called end (the node, in ours: the "in" figures),
// down the called end's to the station (the "out" figures).
struct Run {
    double up_s = 0, down_s = 0;
    double all_s() const { return std::max(up_s, down_s); }
};

// Waits until both blocks are in, noting when each was; false when the run
// stalled or a block arrived altered.
bool time_blocks(const std::function<void()>& step, const std::string& up_got, const std::string& down_got,
                 const std::string& up, const std::string& down, uint64_t start, Run& run, std::string& why) {
    uint64_t give_up = start + RUN_MS;
    while (run.up_s == 0 || run.down_s == 0) {
        if (real_ms() >= give_up) {
            why = "stalled at " + std::to_string(up_got.size()) + " bytes up, " + std::to_string(down_got.size()) +
                  " down";
            return false;
        }
        step();
        double s = static_cast<double>(real_ms() - start) / 1000;
        if (run.up_s == 0 && up_got.size() >= up.size()) run.up_s = s;
        if (run.down_s == 0 && down_got.size() >= down.size()) run.down_s = s;
    }
    if (up_got != up || down_got != down) {
        why = "a block arrived altered";
        return false;
    }
    return true;
}

// The node on direwolf A's KISS port with the options given, called by the
// station on B.
bool run_ours(const std::string& options, Run& run, std::string& why) {
    Air air(RUN_MS, RUN_MS);
    air.node.set_own_call("G0ABC");
    if (!air.node.kiss_open("tcp:127.0.0.1:" + std::to_string(RADIO_A_KISS) + options, why)) return false;
    air.node.set_link_port(1);
    air.node.service(real_ms());
    if (!air.until([&] { return !air.node.radio_down(); }) || !air.until([&] { return air.peer.dial(RADIO_B_AGW); })) {
        why = "cannot reach direwolf";
        return false;
    }
    air.peer.send('X', "G4DEF", "");
    air.until([&] { return air.peer.take('X'); });
    air.peer.send('C', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r") || !air.until([&] { return air.peer.take('C'); })) {
        why = "no connect";
        return false;
    }
    uint64_t start = real_ms();
    std::string up = pattern(BLOCK, 1), down = pattern(BLOCK, 2), down_got;
    size_t from = air.streams[1].size();
    agw_send_block(air.peer, "G4DEF", "G0ABC", up);
    air.int14(7, 0, 1);
    air.type(1, "TRANS\r");
    air.type(1, down);
    std::string up_got;
    auto step = [&] {
        air.step();
        agw_data(air.peer, down_got);
        up_got = air.streams[1].substr(from);
    };
    return time_blocks(step, up_got, down_got, up, down, start, run, why);
}

// Direwolf's connected mode at both ends: an AGW client on A answering for
// the node's call, called by the station on B.
bool run_direwolf(Run& run, std::string& why) {
    AgwPeer called, station;
    uint64_t give_up = real_ms() + 30 * 1000;
    while (!called.dial(RADIO_A_AGW) || !station.dial(RADIO_B_AGW)) {
        if (real_ms() >= give_up) {
            why = "cannot reach direwolf";
            return false;
        }
        ::poll(nullptr, 0, 100);
    }
    auto step = [&] {
        pollfd fds[] = {{called.fd, POLLIN, 0}, {station.fd, POLLIN, 0}};
        ::poll(fds, 2, 50);
        called.read();
        station.read();
    };
    auto until = [&](const std::function<bool()>& done) {
        for (uint64_t end = real_ms() + 30 * 1000; !done(); step())
            if (real_ms() >= end) return false;
        return true;
    };
    called.send('X', "G0ABC", "");
    station.send('X', "G4DEF", "");
    if (!until([&] { return called.take('X'); }) || !until([&] { return station.take('X'); })) {
        why = "not registered";
        return false;
    }
    station.send('C', "G4DEF", "G0ABC");
    if (!until([&] { return called.take('C'); }) || !until([&] { return station.take('C'); })) {
        why = "no connect";
        return false;
    }
    uint64_t start = real_ms();
    std::string up = pattern(BLOCK, 1), down = pattern(BLOCK, 2), up_got, down_got;
    agw_send_block(station, "G4DEF", "G0ABC", up);
    agw_send_block(called, "G0ABC", "G4DEF", down);
    auto collect = [&] {
        step();
        agw_data(called, up_got);
        agw_data(station, down_got);
    };
    return time_blocks(collect, up_got, down_got, up, down, start, run, why);
}

// The stacks beside each other: ours with its port's options, or direwolf's.
struct Stack {
    const char* name;
    bool ours;
    const char* options;
};
const Stack STACKS[] = {{"ours", true, ",paclen=256"}, {"direwolf", false, ""}, {"ours-defaults", true, ""}};
constexpr size_t DIREWOLF = 1;  // direwolf's row of STACKS, which ours are set beside

// One run of a stack, on fresh radios.
int on_air(const Stack& stack, Run& run, std::string& why) {
    Radios radios;
    if (!radios.prepare(why)) return 1;
    if (!radios.start("a", "b", "G9KIS", RADIO_A_AGW, why, BAUD) ||
        !radios.start("b", "a", "G9DEF", RADIO_B_AGW, why, BAUD))
        return 1;
    bool ok = stack.ours ? run_ours(stack.options, run, why) : run_direwolf(run, why);
    if (!ok) why += "\n--- direwolf a ---\n" + radios.log("a") + "\n--- direwolf b ---\n" + radios.log("b");
    return ok ? 0 : 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_KissLinkBesideDirewolf64KBAt9600(benchmark::State& state) {
    if (!have_direwolf()) {
        state.SkipWithError("direwolf is not installed (scripts/deps.sh installs it)");
        return;
    }
    for (auto _ : state) {
        constexpr size_t N = std::size(STACKS);
        std::vector<double> up[N], down[N], all[N];
        for (int r = 0; r < RUNS; ++r) {
            for (size_t k = 0; k < N; ++k) {
                std::string report;
                int code = netns::run_in_child(
                    [&](std::string& why) {
                        Run run;
                        int c = on_air(STACKS[k], run, why);
                        if (c == 0) why = std::to_string(run.up_s) + " " + std::to_string(run.down_s);
                        return c;
                    },
                    report);
                if (code != 0) {
                    state.SkipWithError((std::string(STACKS[k].name) + ": " + report).c_str());
                    return;
                }
                Run run;
                std::sscanf(report.c_str(), "%lf %lf", &run.up_s, &run.down_s);
                up[k].push_back(run.up_s);
                down[k].push_back(run.down_s);
                all[k].push_back(run.all_s());
                std::printf("run %d %-14s to the called end %6.1f s, from it %6.1f s\n", r + 1, STACKS[k].name,
                            run.up_s, run.down_s);
                std::fflush(stdout);
            }
        }
        double bytes = static_cast<double>(BLOCK);
        for (size_t k = 0; k < N; ++k) {
            std::string name = STACKS[k].name;
            state.counters[name + "_in_Bps"] = bytes / median(up[k]);
            state.counters[name + "_out_Bps"] = bytes / median(down[k]);
            if (!STACKS[k].ours) continue;
            // Direwolf's times over ours: above 1 when ours is faster.
            state.counters[name + "_ratio_in"] = median(up[DIREWOLF]) / median(up[k]);
            state.counters[name + "_ratio_out"] = median(down[DIREWOLF]) / median(down[k]);
            state.counters[name + "_ratio"] = median(all[DIREWOLF]) / median(all[k]);
        }
    }
}
BENCHMARK(BM_KissLinkBesideDirewolf64KBAt9600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
