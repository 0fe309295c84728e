// Damaged UU files through the line decoder and the file decoder: a series
// of three sections (its first the first piece) and a single file.
#include "transfer/uu.h"

#include "fuzz.h"
#include "harness/vm.h"
#include "screen/colour.h"
#include "transfer/uu_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces = fuzz_pieces(data, size, 4);
    std::string out;
    for (const std::string& piece : pieces) {
        size_t at = 0;
        while (at < piece.size()) {
            size_t end = piece.find('\n', at);
            if (end == std::string::npos) end = piece.size();
            std::string line = piece.substr(at, end - at);
            size_t before = out.size();
            if (uu_decode_line(line, out) == 0 && out.size() - before > 64) __builtin_trap();
            at = end + 1;
        }
    }
    VirtualMachine vm;
    colour_load_colour();
    vm.write_file("series.u01", pieces[0]);
    vm.write_file("series.u02", pieces[1]);
    vm.write_file("series.u03", pieces[2]);
    vm.write_file("single", pieces[3]);
    vm.start([] {
        uu_decode_file("series.u01");
        uu_decode_file("single");
        return 0;
    });
    fuzz_run_out(vm, 10, 5);
    if (!vm.finished()) vm.fail("the decoder does not end");
    return 0;
}
