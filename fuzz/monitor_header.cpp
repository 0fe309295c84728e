// Lines off the air through the monitor header parser and the monitor's
// classification alone: a line that is no header gives no stations, a
// header's source ends before its first ">" and its destination before any
// ","; only a header is a frame, and only the pair's own frames go from its
// first station to its second. The first line names the pair followed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "terminal/heard.h"
#include "terminal/monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t first_end = std::min(input.find('\r'), input.size());
    monitor_header pair = monitor_header_parse(input.substr(0, first_end));
    monitor.monitor_pair = monitor_pair_t{pair.source.substr(0, 10), pair.destination.substr(0, 10), 1};
    for (size_t at = first_end + 1; at <= input.size();) {
        size_t end = std::min(input.find('\r', at), input.size());
        std::string line = input.substr(at, end - at);
        monitor_header h = monitor_header_parse(line);
        if (!h.is_header && (!h.source.empty() || !h.destination.empty())) abort();
        if (h.source.find('>') != std::string::npos || h.destination.find(',') != std::string::npos) abort();
        int kind = monitor_classify(line);
        if (kind != MONITOR_NOT_HEADER && kind != MONITOR_FIRST_TO_SECOND && kind != MONITOR_OTHER_FRAME &&
            kind != MONITOR_SECOND_TO_FIRST)
            abort();
        if (!h.is_header && kind != MONITOR_NOT_HEADER) abort();
        if (kind == MONITOR_FIRST_TO_SECOND &&
            (h.source != monitor.monitor_pair.first || h.destination != monitor.monitor_pair.second))
            abort();
        is_callsign(h.source);
        at = end + 1;
    }
    monitor.monitor_pair = monitor_pair_t{};
    return 0;
}
