// Little-endian numbers in bytes, as the file records and the wire formats
// (AGW frames, compressed forwarding blocks, DOS search blocks) hold them:
// written and read a byte at a time, whatever the machine's own order.
#pragma once

#include <cstdint>
#include <string>

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t get32(const uint8_t* p) { return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16; }

// The same on the bytes of a string, at offset at (which the string reaches).
inline void put16(std::string& s, size_t at, uint16_t v) { put16(reinterpret_cast<uint8_t*>(&s[at]), v); }
inline void put32(std::string& s, size_t at, uint32_t v) { put32(reinterpret_cast<uint8_t*>(&s[at]), v); }
inline uint16_t get16(const std::string& s, size_t at) { return get16(reinterpret_cast<const uint8_t*>(&s[at])); }
inline uint32_t get32(const std::string& s, size_t at) { return get32(reinterpret_cast<const uint8_t*>(&s[at])); }
