// LZHUF, the compression of compressed forwarding between BBSs: LZSS over a
// 2048-byte window (looks ahead 60 bytes, matches of 3 or more) with an
// adaptive Huffman code, as in the public LZHUF description, in the framing
// of the FBB protocol's version 1 (B1): a CRC-16 of what follows, the text's
// length in four bytes, then the code. All numbers little-endian.
#pragma once

#include <cstdint>
#include <string>

// The bytes the CRC and the length take before the code.
constexpr size_t LZHUF_HEAD_SIZE = 6;

// The compressed block of a text, framed as above.
std::string lzhuf_encode(const std::string& text);
// The text of a compressed block into text; 1, with text empty, when the
// block is damaged (too short, its CRC does not hold, the code ends early or
// does not decode) or says it holds more than max_size bytes.
int lzhuf_decode(const std::string& block, std::string& text, size_t max_size);
// The CRC the framing carries: CRC-16 with polynomial 1021h from 0 (the
// XMODEM CRC) over the bytes.
uint16_t lzhuf_crc(const std::string& bytes);
