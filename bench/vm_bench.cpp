// The virtual machine's own cost: what a long virtual wait takes in real
// time, so that tests with ten-minute time-outs stay quick.
#include <benchmark/benchmark.h>

#include "harness/vm.h"
#include "platform/pc.h"

namespace {

void BM_TenMinuteVirtualDelay(benchmark::State& state) {
    for (auto _ : state) {
        VirtualMachine vm;
        vm.start([] {
            pc_delay(600'000);
            return 0;
        });
        vm.run_to_exit(700);
        benchmark::DoNotOptimize(vm.now_ms());
    }
    state.SetLabel("goal: under 1000 ms a run");
}
BENCHMARK(BM_TenMinuteVirtualDelay)->Unit(benchmark::kMillisecond);

}  // namespace
