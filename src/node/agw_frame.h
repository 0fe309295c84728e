// The frames of the AGWPE TCP interface, which radio software (direwolf,
// soundmodems, other nodes) offers its clients, and the texts it puts in them.
//
// A frame is a 36-byte header followed by DataLen bytes of data. The header,
// little-endian, as the published interface document and direwolf's server
// lay it out:
//     0  Port       4 bytes   radio port, 0 for the first
//     4  DataKind   1 byte    the frame's kind, a letter; 1 reserved byte
//     6  PID        1 byte    AX.25 protocol id; 1 reserved byte
//     8  CallFrom  10 bytes   callsign, NUL-terminated
//    18  CallTo    10 bytes
//    28  DataLen    4 bytes
//    32  User       4 bytes   reserved
//
// The decoder takes one byte at a time and knows nothing of its transport.
// What comes from the server is checked here: a DataLen over AGW_DATA_CAP
// makes the stream unreadable (the connection must be dropped), and the
// callsign fields are cut at their NUL, or at 9 characters when a field has
// none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t AGW_HEADER_SIZE = 36;
constexpr size_t AGW_CALL_FIELD = 10;
constexpr uint32_t AGW_DATA_CAP = 64 * 1024;  // longest data a server may send
constexpr uint8_t AGW_PID_TEXT = 0xF0;        // no layer 3: plain text
constexpr int AGW_MAX_PORTS = 256;

struct AgwFrame {
    uint32_t port = 0;
    char kind = 0;
    uint8_t pid = 0;
    std::string call_from;
    std::string call_to;
    std::string data;
};

// The frame's bytes as they go to the server.
std::string agw_encode(const AgwFrame& frame);

class AgwDecoder {
public:
    enum Result { MORE, FRAME, BAD };
    // One byte from the server. FRAME: frame() holds a whole frame until the
    // next push. BAD: the header claims more data than AGW_DATA_CAP; nothing
    // after it can be trusted.
    Result push(uint8_t byte);
    const AgwFrame& frame() const { return frame_; }
    // Starts again at a frame boundary (a new connection).
    void reset();

private:
    Result header_done();

    uint8_t header_[AGW_HEADER_SIZE] = {};
    size_t have_ = 0;    // header bytes so far
    uint32_t need_ = 0;  // data bytes still to come
    bool in_data_ = false;
    AgwFrame frame_;
};

// The text of a notice from the server ('C', 'd'): up to its NUL, without the
// carriage returns at its end.
std::string agw_text(const std::string& data);

// The number of radio ports a 'G' answer ("2;Port1 ...;Port2 ...;") gives:
// -1 unless the text before its first ";" is a number from 0 to AGW_MAX_PORTS.
int agw_port_count(const std::string& text);

// A monitor frame's text (" 1:Fm G0XYZ To G0ABC Via G1AAA <I S1 R0
// pid=0xF0 Len=5 P=0 >[12:00:00]\rhello\r\r\0") as the node's monitor lines
// ("G0XYZ>G0ABC,G1AAA Port=1 <I S1 R0>:\rhello\r"); only information and UI
// frames keep their text. "" when it does not read as a monitored frame.
std::string agw_monitor_lines(const std::string& data);

// The data of a 'v' connect: the number of digipeaters, then each call in a
// 10-byte NUL-padded field.
std::string agw_via_data(const std::vector<std::string>& digis);
