// Lines off the air through the monitor-line parser and the heard lists:
// every line noted as the received-line processing notes it, then the pair
// picker of Alt-J shows the connections heard and follows the first, and the
// lines of the second piece go through the monitor of that pair.
#include "terminal/monitor.h"

#include "core/core.h"
#include "fuzz.h"
#include "harness/vm.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "script/script.h"
#include "terminal/heard.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : fuzz_lines(text, 200)) lines.push_back(line.substr(0, line.size() - 1));
    return lines;
}

void note(const std::string& line) {
    monitor_header_parse(line);
    note_heard_connect(line);
    note_heard_station(line);
    is_callsign(line);
    if (monitor.monitor_pair.monitoring) {
        script_run.match_line = line.substr(0, 255);
        monitor_line();
    } else {
        monitor_classify(line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces = fuzz_pieces(data, size, 2);
    VirtualMachine vm;
    colour_load_colour();
    ansi_reset();
    main_screen_build();
    for (const std::string& line : lines_of(pieces[0])) note(line);
    vm.start([] {
        monitor_connects();
        return 0;
    });
    vm.run_for(1);
    vm.press("Enter");
    fuzz_run_out(vm, 3, 5);
    for (const std::string& line : lines_of(pieces[1])) note(line);
    monitor_draw_title();
    return 0;
}
