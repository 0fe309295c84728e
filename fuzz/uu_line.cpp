// Lines of a damaged UU file through the line decoder alone: a data line
// gives at most the 63 bytes its length character can count, and what it
// gives (a whole line's worth or less) encodes to a line that decodes to the
// same bytes again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transfer/uu_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at <= input.size();) {
        size_t end = std::min(input.find('\n', at), input.size());
        std::string bytes;
        if (uu_decode_line(input.substr(at, end - at), bytes) == 0) {
            if (bytes.size() > 63) abort();
            if (!bytes.empty() && bytes.size() <= UU_LINE_BYTES) {
                std::string line, again;
                uu_encode_line(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), line);
                if (uu_decode_line(line, again) != 0 || again != bytes) abort();
            }
        } else if (!bytes.empty()) {
            abort();  // the end of the data appends nothing
        }
        at = end + 1;
    }
    return 0;
}
