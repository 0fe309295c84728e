// The packet node as interrupt 14h reaches it: the calls the BIOS decode
// makes on its streams (0-based), free of registers, and the words it
// answers with. The node beneath the machine offers them; the platform
// decodes the registers (platform/bios_int14.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int NODE_STREAMS = 16;

// Interrupt 14h status word bits.
constexpr uint16_t NODE_ST_CTS = 0x0010;       // clear to send
constexpr uint16_t NODE_ST_CARRIER = 0x0080;   // a station is connected
constexpr uint16_t NODE_ST_DATA = 0x0100;      // a byte waits for the program
constexpr uint16_t NODE_ST_TX_EMPTY = 0x2000;  // transmitter holding register empty
// The radio software the node reaches the air through (--agw) does not
// answer: the "time-out" bit of a serial port's line status.
constexpr uint16_t NODE_ST_RADIO_DOWN = 0x8000;
// The recording played into the node (--replay) has been played out: the
// "break" bit of a serial port's line status, the line having gone quiet.
constexpr uint16_t NODE_ST_REPLAY_ENDED = 0x1000;
// Connection state word of function 1Fh/1.
constexpr uint16_t NODE_STATE_CONNECTED = 0x0001;
constexpr uint16_t NODE_STATE_INCOMING = 0x0400;  // the station connected to us
constexpr uint16_t NODE_STATE_VOUCHED = 0x0800;   // the node vouches for the station's callsign
// Bits 12 to 15: the stream's connection count, modulo 16, so that a program
// can tell a new connection from text that merely looks like the node's.
constexpr int NODE_STATE_SERIAL_SHIFT = 12;
// The segment the stream records of function 1Fh/1 are found at.
constexpr uint16_t NODE_RECORD_SEG = 0xC800;

class Int14Node {
public:
    virtual ~Int14Node() = default;
    // Whether stream s exists; every other call is made only on one that does.
    virtual bool has_stream(int s) const = 0;
    // Function 4, the presence test on stream s: true when the node is there.
    virtual bool present(int s) = 0;
    // Function 1: sends a byte when the stream has room; false when it has none.
    virtual bool send_byte(int s, uint8_t byte) = 0;
    // Function 2: the oldest waiting byte, or -1 when none waits.
    virtual int take_byte(int s) = 0;
    // Function 3: the status word.
    virtual uint16_t status(int s) const = 0;
    // Function 7: the stream to the node's command mode.
    virtual void command_mode(int s) = 0;
    // Function 1Fh/1: the connection's state word and where its 7-byte
    // station record is; false (state and record_si 0) without a connection.
    virtual bool connection(int s, uint16_t& state, uint16_t& record_es, uint16_t& record_si) = 0;
    // Function 1Fh/10h: ends the stream's connection.
    virtual void end_connection(int s) = 0;
    // The driver's block receive: up to most waiting bytes into `into`,
    // oldest first; how many were moved (0 for none, or no such stream).
    virtual size_t take_bytes(int s, uint8_t* into, size_t most) = 0;
    // The driver's block send: the bytes of from, in order, as far as the
    // stream has room for them, as that many function 1 calls would send
    // them; how many were taken (0 when the stream has no room).
    virtual size_t give_bytes(int s, const uint8_t* from, size_t n) = 0;
    // The 7-byte station record at es:si after function 1Fh/1, or nullptr.
    virtual const uint8_t* stream_record(uint16_t es, uint16_t si) const = 0;
};

// The node interrupt 14h reaches: the one installed, or none (a node that is
// not there) until one is.
Int14Node& pc_node();
void pc_set_node(Int14Node* node);
