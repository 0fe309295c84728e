// The KISS framing a TNC speaks on its serial line or TCP port: every frame
// between FEND bytes, a first byte of port (high nibble) and command (low
// nibble), then the data with FEND sent as FESC TFEND and FESC as FESC
// TFESC (the KISS protocol of K3MC and KA9Q, 1986).
//
// The decoder takes one byte at a time and knows nothing of its transport.
// What comes from the TNC is untrusted: a frame longer than KISS_FRAME_CAP
// is dropped whole, an escape followed by anything but TFEND or TFESC drops
// the frame it is in, and bytes before the first FEND are ignored (a TNC
// being switched into KISS mode prints its banner there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t KISS_FEND = 0xC0;
constexpr uint8_t KISS_FESC = 0xDB;
constexpr uint8_t KISS_TFEND = 0xDC;
constexpr uint8_t KISS_TFESC = 0xDD;

// The commands of the first byte's low nibble.
constexpr uint8_t KISS_DATA = 0;
constexpr uint8_t KISS_TXDELAY = 1;
constexpr uint8_t KISS_PERSIST = 2;
constexpr uint8_t KISS_SLOTTIME = 3;
constexpr uint8_t KISS_TXTAIL = 4;
constexpr uint8_t KISS_FULLDUPLEX = 5;

// Longest frame: the longest AX.25 frame (two addresses, eight digipeaters,
// two control bytes, a PID and 256 bytes) with room to spare.
constexpr size_t KISS_FRAME_CAP = 1024;

struct KissFrame {
    uint8_t port = 0;     // the TNC's port, 0 to 15
    uint8_t command = 0;  // KISS_DATA or a parameter
    std::string data;
};

// The bytes of one frame on the wire, FEND to FEND.
std::string kiss_encode(uint8_t port, uint8_t command, const std::string& data);

class KissDecoder {
public:
    // One byte from the TNC; true when it ends a frame, which frame() then
    // holds until the next push.
    bool push(uint8_t byte);
    const KissFrame& frame() const { return frame_; }
    // Starts again outside a frame (a new connection).
    void reset();

private:
    std::string body_;       // the frame so far, unescaped, first byte included
    bool in_frame_ = false;  // a FEND has been seen
    bool escaped_ = false;   // the last byte was FESC
    bool spoilt_ = false;    // too long or a bad escape: dropped at its FEND
    KissFrame frame_;
};
