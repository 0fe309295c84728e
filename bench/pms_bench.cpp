// The message base at scale: bases of 30,000 and 60,000 messages, and the
// time the sysop's commands take on them at the keyboard (no link time):
// L 10, reading the oldest message, sending a 50-line message, a full
// listing, and a tidy of the base with half its messages killed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "base/format.h"
#include "base/state.h"
#include "bench_host.h"
#include "core/core.h"
#include "platform/host.h"
#include "pms/listing.h"
#include "pms/maintenance.h"
#include "pms/msgbase.h"
#include "pms/send.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/keyboard.h"
#include "terminal/screens.h"

namespace {

// A station home with a base of messages messages; the sysop logs on when
// it is chosen.
struct Station {
    std::string dir;

    explicit Station(int messages) {
        char pattern[] = "/tmp/vorn-bench-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        std::filesystem::create_directories(dir + "pms");
        choose();
        for (int n = 1; n <= messages; ++n) {
            pms_append m;
            std::string to = n % 3 ? format("G%dXYZ", n % 10) : "ALL @ EU";
            pms_append_begin(m, n % 3 ? MSG_PERSONAL : 0, to, format("G%dDEF", n % 7), format("Subject %d", n),
                             pms_date_line(pms_gmt_now()));
            for (int line = 0; line < 3; ++line) pms_append_line(m, "A line of the message body, as users write them.");
            pms_append_end(m);
        }
    }
    ~Station() { std::filesystem::remove_all(dir); }

    // Makes this the station the program runs on, with the sysop at the keyboard.
    void choose() const {
        program.home_dir = dir;
        pms_sysop_call = "G0ABC";
        pms_configured = pms_online = 1;
        pms_open_base(PmsMode::local);
        pms_find_user("G0ABC");
        pms_base.current_user.flags |= USER_SYSOP;
    }
};

// The station with a base of messages messages, made once.
const Station& station(int messages) {
    static BenchHost host;
    static bool switched_on = false;
    if (!switched_on) {
        switched_on = true;
        pc_set_host(&host);
        colour_load_colour();
        ansi_reset();
        main_screen_build();
    }
    static std::map<int, std::unique_ptr<Station>> stations;
    auto& s = stations[messages];
    if (!s) s = std::make_unique<Station>(messages);
    s->choose();
    return *s;
}

// The benchmarks' sizes of base, each with the goal of the figure.
void sizes(benchmark::internal::Benchmark* b) { b->Arg(30000)->Arg(60000); }

void BM_ListLastTen(benchmark::State& state) {
    station(int(state.range(0)));
    for (auto _ : state) pms_list(PmsMode::local, "L 10");
}
BENCHMARK(BM_ListLastTen)->Apply(sizes)->Unit(benchmark::kMillisecond);

void BM_ReadOldest(benchmark::State& state) {
    station(int(state.range(0)));
    for (auto _ : state) pms_read(PmsMode::local, " 1");
    state.SetLabel("goal: under 5 ms");
}
BENCHMARK(BM_ReadOldest)->Apply(sizes)->Unit(benchmark::kMillisecond);

void BM_SendFiftyLines(benchmark::State& state) {
    station(30000);
    std::string text = "A message of fifty lines^M";
    for (int line = 0; line < 50; ++line) text += format("Line %d^M", line);
    text += "/EX^M";
    for (auto _ : state) {
        typeahead_insert(text);
        pms_send(PmsMode::local, "P G4XYZ");
    }
}
BENCHMARK(BM_SendFiftyLines)->Unit(benchmark::kMillisecond);

void BM_ListAll(benchmark::State& state) {
    station(int(state.range(0)));
    for (auto _ : state) pms_list(PmsMode::local, "");
    state.SetLabel(state.range(0) == 30000 ? "goal: under 200 ms" : "measured beside the 30,000");
}
BENCHMARK(BM_ListAll)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Kills every other message of the base in dir, in its index file.
void kill_half(const std::string& dir) {
    std::fstream index(dir + "pms/vornpms.idx", std::ios::in | std::ios::out | std::ios::binary);
    for (std::streamoff at = 6;; at += 2 * std::streamoff(MSG_INDEX_SIZE)) {
        index.seekg(at);
        int low = index.get(), high = index.get();
        if (!index) break;
        uint16_t flags = uint16_t(low | high << 8) | MSG_KILLED;
        index.seekp(at);
        index.put(char(flags & 0xFF)).put(char(flags >> 8));
    }
}

void BM_TidyHalfKilled(benchmark::State& state) {
    const Station& base = station(int(state.range(0)));
    std::string copy = base.dir + "tidy/";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(copy);
        std::filesystem::create_directories(copy);
        std::filesystem::copy(base.dir + "pms", copy + "pms");
        kill_half(copy);
        program.home_dir = copy;
        pms_open_base(PmsMode::local);
        pms_base.pms_hdr.active_count = uint16_t(state.range(0) / 2);
        state.ResumeTiming();
        pms_tidy(PmsMode::local);
    }
    std::filesystem::remove_all(copy);
    state.SetLabel(state.range(0) == 30000 ? "goal: under 1000 ms" : "measured beside the 30,000");
}
BENCHMARK(BM_TidyHalfKilled)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
