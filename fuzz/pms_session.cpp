// A whole PMS session: a caller (a user, the sysop or a stranger, as the
// first byte chooses) connects to the running program, asks for the PMS and
// sends the input's lines; then it hangs up and the operator ends the program.
#include "station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const CALLERS[] = {"G4XYZ", "G0ABC-2", "N0NEW"};
    VirtualMachine vm;
    fuzz_write_station(vm);
    if (!fuzz_start_vorn(vm)) vm.fail("the station does not start");
    Station& s = vm.station(CALLERS[data[0] % 3]);
    if (vm.connect(s, "G0ABC")) {
        vm.run_for(2);
        vm.send(s, "PMS\r");
        vm.run_for(2);
        std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        fuzz_converse(vm, s, fuzz_lines(text, 60));
    }
    fuzz_quit(vm);
    return 0;
}
