// The settings files as the program reads them: the main settings, the PMS
// settings, the timed events, the connect directory and the colour file are
// the input's five pieces. The program starts on them (the clock set so
// that events of the coming minutes fall due), the operator opens the
// connect directory and picks its first entry, then ends the program.
#include "station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<std::string> pieces = fuzz_pieces(data + 2, size - 2, 5);
    VirtualMachine vm;
    fuzz_write_station(vm);
    vm.set_clock(2024, 3, 1, data[0] % 24, data[1] % 60, 30);
    static const char* const FILES[] = {"vorn.cfg", "pms/vornpms.cfg", "vorn.tim", "vorn.dir", "vorn.clr"};
    for (int i = 0; i < 5; ++i) vm.write_file(FILES[i], pieces[static_cast<size_t>(i)]);
    if (!fuzz_start_vorn(vm, {})) {
        fuzz_run_out(vm, 3, 5);
        return 0;
    }
    vm.run_for(90);
    vm.press("Alt-C");
    vm.run_for(1);
    vm.press("Enter");
    vm.run_for(2);
    fuzz_quit(vm);
    return 0;
}
