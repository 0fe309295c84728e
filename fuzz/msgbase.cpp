// The message base read from damaged files: the header, the index, the text
// and the user file are the input's first four pieces. The sysop lists,
// reads, kills and edits through a PMS session (the fifth piece adds its own
// lines), then the base is opened and tidied as maintenance does.
#include "pms/maintenance.h"
#include "station.h"

namespace {

const char SESSION[] = "L\rLA\rLM\rR 1\rR 2\rR 3\rRM\rK 2\rL\rI\rU\rE G4XYZ\rEU G4ANN D\rN Newname\rB\r";

void damage(VirtualMachine& vm, const std::vector<std::string>& pieces) {
    static const char* const FILES[] = {"pms/vornpms.sys", "pms/vornpms.idx", "pms/vornpms.msg", "pms/vornpms.usr"};
    for (int i = 0; i < 4; ++i) vm.write_file(FILES[i], pieces[static_cast<size_t>(i)]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces = fuzz_pieces(data, size, 5);
    {
        VirtualMachine vm;
        fuzz_write_station(vm);
        damage(vm, pieces);
        if (fuzz_start_vorn(vm)) {
            Station& s = vm.station("G0ABC-2");
            if (vm.connect(s, "G0ABC")) {
                vm.run_for(2);
                vm.send(s, "PMS\r");
                vm.run_for(2);
                fuzz_converse(vm, s, fuzz_lines(pieces[4] + SESSION, 40), 1);
            }
            fuzz_quit(vm);
        }
    }
    VirtualMachine vm;
    fuzz_write_station(vm);
    damage(vm, pieces);
    vm.start([&vm] {
        fuzz_prepare_program(vm);
        if (pms_open_base(PmsMode::local) == 0) pms_tidy(PmsMode::local);
        return 0;
    });
    fuzz_run_out(vm, 5, 10);
    if (!vm.finished()) vm.fail("the tidy does not end");
    return 0;
}
