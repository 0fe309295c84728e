// Bytes from radio software through the AGW frame reader, and every frame
// read through the texts taken from it.
#include "node/agw_frame.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AgwDecoder decoder;
    for (size_t i = 0; i < size; ++i) {
        AgwDecoder::Result r = decoder.push(data[i]);
        if (r == AgwDecoder::BAD) {
            decoder.reset();
        } else if (r == AgwDecoder::FRAME) {
            const AgwFrame& f = decoder.frame();
            agw_text(f.data);
            agw_monitor_lines(f.data);
            AgwDecoder again;
            for (char c : agw_encode(f)) again.push(static_cast<uint8_t>(c));
        }
    }
    return 0;
}
