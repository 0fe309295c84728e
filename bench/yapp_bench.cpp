// YAPP over a link paced at 9600 baud on the virtual machine: a 1 MB file
// sent and received by the program, checked byte for byte, with the rate
// achieved as a fraction of the link's 960 bytes a second (virtual time).
#include <benchmark/benchmark.h>

#include <string>

#include "base/state.h"
#include "core/core.h"
#include "harness/vm.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "transfer/yapp.h"
#include "transfer/yapp_peer.h"

namespace {

using namespace yapp_test;

constexpr size_t FILE_BYTES = 1024 * 1024;
constexpr unsigned BAUD = 9600;
constexpr double LINK_BYTES_PER_SECOND = BAUD / 10.0;

// The program runs the engine on one file of its home directory once the
// connect lines have passed.
void start_engine(VirtualMachine& vm, uint16_t state, const std::string& name) {
    vm.start([&vm, state, name] {
        yapp_run_engine(vm, state, name);
        return 0;
    });
}

// One transfer; the virtual seconds from the first send-init to the last acknowledgement.
double transfer(bool program_sends, const std::string& data, bool& identical) {
    VirtualMachine vm;
    vm.node().set_own_call("G0ABC");
    vm.node().set_link_port(1);
    colour_load_colour();
    Station& station = vm.station("G4XYZ");
    station.set_baud(BAUD);
    vm.connect(station, "G0ABC");
    YappPeer peer(vm, station);
    uint64_t begin = 0;
    if (program_sends) {
        vm.write_file("OUT.BIN", data);
        start_engine(vm, YAPP_SEND_INIT, "OUT.BIN");
        begin = vm.now_ms();
        identical = peer.receive() == data;
    } else {
        start_engine(vm, YAPP_RCV_WAIT, "IN.BIN");
        peer.await_receiver();
        begin = vm.now_ms();
        peer.transmit("IN.BIN", data);
    }
    uint64_t end = vm.now_ms();
    vm.run_to_exit(60);
    if (!program_sends) identical = vm.read_file("IN.BIN") == data;
    return static_cast<double>(end - begin) / 1000;
}

void run(benchmark::State& state, bool program_sends) {
    std::string data = every_byte(FILE_BYTES - 856);
    double seconds = 0;
    bool identical = true;
    for (auto _ : state) {
        bool same = false;
        seconds = transfer(program_sends, data, same);
        identical = identical && same;
    }
    if (!identical) state.SkipWithError("the file arrived changed");
    state.counters["virtual_s"] = seconds;
    state.counters["link_fraction"] = static_cast<double>(data.size()) / seconds / LINK_BYTES_PER_SECOND;
    state.SetLabel("goal: link_fraction at least 0.97");
}

void BM_YappProgramSends1MBAt9600(benchmark::State& state) { run(state, true); }
void BM_YappProgramReceives1MBAt9600(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_YappProgramSends1MBAt9600)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_YappProgramReceives1MBAt9600)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
