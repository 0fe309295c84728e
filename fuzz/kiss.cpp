// Bytes from a TNC through the KISS decoder alone: every frame it gives is
// within its limits, and encoded again it decodes to the same frame.
#include "node/kiss.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KissDecoder decoder;
    for (size_t i = 0; i < size; ++i) {
        if (!decoder.push(data[i])) continue;
        KissFrame f = decoder.frame();
        if (f.port > 15 || f.command > 15 || f.data.size() > KISS_FRAME_CAP) abort();
        KissDecoder again;
        bool whole = false;
        for (char b : kiss_encode(f.port, f.command, f.data)) whole = again.push(static_cast<uint8_t>(b));
        if (!whole || again.frame().port != f.port || again.frame().command != f.command ||
            again.frame().data != f.data)
            abort();
    }
    return 0;
}
