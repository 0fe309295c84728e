// Received text through the program on the virtual machine: node, link, ANSI
// interpreter, terminal window and history, as a station pushes it at the
// terminal, without a real terminal to draw on (bench/station.py times that
// too). The program runs on its own thread in lockstep with this one, so the
// process's CPU time is the program's.
#include <benchmark/benchmark.h>

#include <string>

#include "harness/settings.h"
#include "harness/vm.h"

namespace {

constexpr size_t PUSH_BYTES = 4 * 1024 * 1024;
const char* const END_MARK = "END OF THE PUSH";

// Lines as a station sends them, plain or in ANSI colour, to PUSH_BYTES.
std::string pushed_text(bool colour) {
    std::string block;
    for (int n = 0; n < 64; ++n) {
        char line[160];
        if (colour)
            std::snprintf(line, sizeof line,
                          "\x1b[1;%dmline %02d\x1b[0m of the \x1b[44mtext\x1b[0m a station sends, "
                          "\x1b[32mcoloured\x1b[0m as ANSI art is\r",
                          31 + n % 7, n);
        else
            std::snprintf(line, sizeof line, "line %02d of the text a station sends, as long as lines usually are\r",
                          n);
        block += line;
    }
    std::string text;
    while (text.size() + block.size() <= PUSH_BYTES) text += block;
    return text;
}

void BM_ReceivedText(benchmark::State& state) {
    const std::string text = pushed_text(state.range(0) == 1);
    for (auto _ : state) {
        state.PauseTiming();
        VirtualMachine vm;
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", main_settings());
        vm.start_vorn({"-C"});
        Station& s = vm.station("G4XYZ");
        if (!vm.expect_main_screen() || !vm.connect(s, "G0ABC")) {
            state.SkipWithError("the station did not connect");
            break;
        }
        vm.run_for(5);  // the greeting, the connect text and the tune
        state.ResumeTiming();
        vm.send(s, text + "\r" + END_MARK + "\r");
        if (!vm.expect_screen(END_MARK, 3600)) {
            state.SkipWithError("the pushed text did not reach the screen");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetLabel(state.range(0) == 1 ? "ANSI colour; goal: 60 MB/s through the whole station"
                                       : "plain; goal: 60 MB/s through the whole station");
}
BENCHMARK(BM_ReceivedText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
