// A station's bytes through the YAPP packet reader alone: every whole packet
// is checked against the bytes that made it. A counted packet holds its
// length and exactly the data after it; any other is one or two bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transfer/yapp.h"

namespace {

// Whether a counted packet's data field of len bytes could be read.
bool counted(uint16_t type) {
    return type == YAPP_HD || type == YAPP_DT || type == YAPP_TX || type == YAPP_NR || type == YAPP_CN;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    yapp_reader reader;
    size_t start = 0;  // where the packet being read began
    for (size_t i = 0; i < size; ++i) {
        if (!yapp_reader_feed(reader, data[i])) continue;
        size_t length = i + 1 - start;
        if (reader.len > YAPP_DATA_MAX || reader.got != (reader.len > 0 && length > 2 ? reader.len : 0)) abort();
        if (length > 2) {
            // control byte, length byte, then the data field as sent
            if (!counted(reader.type) || length != 2u + reader.len) abort();
            if (memcmp(reader.data, data + start + 2, reader.len) != 0) abort();
        }
        start = i + 1;
    }
    return 0;
}
