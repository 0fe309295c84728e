// The script language: the first piece is a script the program runs, the
// second the text it receives while the script waits, a byte at a time and
// a line at a time, with time passing between the lines.
#include "script/script.h"

#include "station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces = fuzz_pieces(data, size, 2);
    VirtualMachine vm;
    fuzz_write_station(vm);
    vm.write_file("fuzz.scr", pieces[0]);
    std::vector<std::string> received = fuzz_lines(pieces[1], 100);
    vm.start([&vm, received] {
        fuzz_prepare_program(vm);
        script_start("FUZZ.SCR");
        script_continue();
        for (const std::string& line : received) {
            for (char c : line) script_match_char(static_cast<uint8_t>(c));
            script_match_line(line.substr(0, line.size() - 1));
            script_continue();
            pc_delay(1000);
        }
        return 0;
    });
    fuzz_run_out(vm, 10, 60);
    return 0;
}
