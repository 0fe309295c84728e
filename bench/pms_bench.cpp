// The message base at scale: a base of 30,000 messages, and the time the
// sysop's commands take on it at the keyboard (no link time): LL 10, reading
// the oldest message, sending a 50-line message, and a full listing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_host.h"
#include "core/format.h"
#include "core/core.h"
#include "core/state.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/send.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "platform/host.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/keyboard.h"
#include "terminal/screens.h"

namespace {

constexpr int MESSAGES = 30000;

// A station home with a base of MESSAGES messages and the sysop logged on.
struct Station {
    BenchHost host;
    std::string dir;

    Station() {
        char pattern[] = "/tmp/vorn-bench-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        std::filesystem::create_directories(dir + "pms");
        pc_set_host(&host);
        home_dir = dir;
        pms_sysop_call = "G0ABC";
        pms_configured = pms_online = 1;
        colour_load_colour();
        ansi_reset();
        main_screen_build();
        pms_open_base(PMS_LOCAL);
        pms_find_user("G0ABC");
        for (int n = 1; n <= MESSAGES; ++n) {
            pms_append m;
            std::string to = n % 3 ? format("G%dXYZ", n % 10) : "ALL @ EU";
            pms_append_begin(m, n % 3 ? MSG_PERSONAL : 0, to, format("G%dDEF", n % 7), format("Subject %d", n),
                             pms_date_line(pms_gmt_now()));
            for (int line = 0; line < 3; ++line) pms_append_line(m, "A line of the message body, as users write them.");
            pms_append_end(m);
        }
        current_user.flags |= USER_SYSOP;
    }
    ~Station() { std::filesystem::remove_all(dir); }

};

Station& station() {
    static Station s;
    return s;
}

void BM_ListLastTen(benchmark::State& state) {
    station();
    for (auto _ : state) pms_list(PMS_LOCAL, "L 10");
}
BENCHMARK(BM_ListLastTen)->Unit(benchmark::kMillisecond);

void BM_ReadOldest(benchmark::State& state) {
    station();
    for (auto _ : state) pms_read(PMS_LOCAL, " 1");
}
BENCHMARK(BM_ReadOldest)->Unit(benchmark::kMillisecond);

void BM_SendFiftyLines(benchmark::State& state) {
    station();
    std::string text = "A message of fifty lines^M";
    for (int line = 0; line < 50; ++line) text += format("Line %d^M", line);
    text += "/EX^M";
    for (auto _ : state) {
        typeahead_insert(text);
        pms_send(PMS_LOCAL, "P G4XYZ");
    }
}
BENCHMARK(BM_SendFiftyLines)->Unit(benchmark::kMillisecond);

void BM_ListAll(benchmark::State& state) {
    station();
    for (auto _ : state) pms_list(PMS_LOCAL, "");
}
BENCHMARK(BM_ListAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
