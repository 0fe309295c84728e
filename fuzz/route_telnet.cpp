// A far end's byte stream through the route's telnet layer.
#include <cstdint>
#include <string>

#include "node/route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TelnetStrip strip;
    std::string text, reply;
    for (size_t i = 0; i < size; ++i) strip.push(data[i], text, reply);
    if (text.size() > size || reply.size() > 3 * size) __builtin_trap();
    return 0;
}
