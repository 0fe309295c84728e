// The mail dialogues with a BBS: the BBS GB7BBS connects to the running
// program and asks for the PMS, which takes it into the mail transfer, and
// sends the input's lines (offers, messages, "F>" requests); or, when the
// first byte is odd, the PMS asks the connected BBS for its mail (reverse
// forwarding) and the input's lines are the BBS's answers.
#include "forward/forward.h"

#include "pms/session.h"
#include "station.h"
#include "terminal/received.h"

namespace {

void transfer(VirtualMachine& vm, const std::vector<std::string>& lines) {
    if (!fuzz_start_vorn(vm)) vm.fail("the station does not start");
    Station& s = vm.station("GB7BBS");
    if (vm.connect(s, "G0ABC")) {
        vm.run_for(2);
        vm.send(s, "PMS\r");
        vm.run_for(2);
        fuzz_converse(vm, s, lines, 1);
    }
    fuzz_quit(vm);
}

void reverse(VirtualMachine& vm, const std::vector<std::string>& lines) {
    Station& s = vm.station("GB7BBS");
    if (!vm.connect(s, "G0ABC")) return;
    vm.start([&vm] {
        fuzz_prepare_program(vm);
        cfg.gmt_offset = 0;
        pms_io.pms_lost = 0;
        pms_input_ring_clear();
        pms.caller_call = "GB7BBS";
        pms_open_base(PmsMode::remote);
        link_wait_until_quiet(18);
        reverse_forward();
        pc_delay(2000);
        return 0;
    });
    vm.run_for(5);
    fuzz_converse(vm, s, lines, 1);
    fuzz_run_out(vm, 4, 700);
    if (!vm.finished()) vm.fail("reverse forwarding does not end after the BBS has gone");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    VirtualMachine vm;
    fuzz_write_station(vm);
    std::vector<std::string> lines = fuzz_lines(std::string(reinterpret_cast<const char*>(data + 1), size - 1), 60);
    if (data[0] & 1) reverse(vm, lines);
    else transfer(vm, lines);
    return 0;
}
