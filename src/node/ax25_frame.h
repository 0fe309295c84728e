// AX.25 frames as they travel inside KISS: the address field, the control
// field and, for I and UI frames, a PID and the information (AX.25 2.2,
// sections 3 and 4; no flags or FCS, which the TNC adds and checks).
//
// An address is six characters shifted left one bit, blank-padded, then an
// SSID byte: bit 7 the command/response bit (destination and source) or the
// has-been-repeated bit (digipeaters), bits 6 and 5 reserved and sent as 1,
// bits 4 to 1 the SSID, bit 0 set on the last address only. Command frames
// have the destination's C bit set and the source's clear; responses the
// reverse (AX.25 2.2, 6.1.2). Other combinations (AX.25 1.x) are read as
// commands.
//
// I and S frames have a one-byte control field modulo 8 and a two-byte one
// modulo 128; which applies is the link's, not the frame's, to know, so the
// decoder is told. U frames always have one byte.
//
// Everything from the air is untrusted: the decoder checks lengths, the
// address characters (letters and digits, padded with blanks only at the
// end), the number of digipeaters and that the address field ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/callsign.h"

constexpr int AX25_MAX_DIGIS = 8;
constexpr uint8_t AX25_PID_TEXT = 0xF0;  // no layer 3
constexpr size_t AX25_ADDRESS_SIZE = 7;

enum class Ax25Type {
    I,
    RR,
    RNR,
    REJ,
    SREJ,
    SABM,
    SABME,
    UA,
    DM,
    DISC,
    FRMR,
    UI,
    XID,
    TEST,
    UNKNOWN,  // a control field the standard does not define
};

struct Ax25Digi {
    Callsign call;
    bool repeated = false;  // the H bit
};

struct Ax25Frame {
    Callsign dest;
    Callsign src;
    std::vector<Ax25Digi> digis;
    bool command = true;  // the C bits say command (else response)
    Ax25Type type = Ax25Type::UI;
    bool mod128 = false;          // I and S frames: a two-byte control field
    bool pf = false;              // poll (command) or final (response)
    uint8_t ns = 0;               // I frames
    uint8_t nr = 0;               // I and S frames
    uint8_t pid = AX25_PID_TEXT;  // I and UI frames
    std::string info;             // I, UI, FRMR, XID and TEST frames
    uint16_t control = 0;         // the control field as received (UNKNOWN, FRMR)
};

// The frame's bytes, address field to information.
std::string ax25_encode(const Ax25Frame& frame);

// Reads a frame, its I and S control fields modulo 128 when mod128; false
// when the bytes are not a well-formed frame (then out is unspecified).
bool ax25_decode(const std::string& bytes, bool mod128, Ax25Frame& out);

// The name of the frame's type as the monitor shows it ("RR", "SABM").
const char* ax25_type_name(Ax25Type type);

// An address as text: "G0ABC-7", or for a digipeater that has repeated the
// frame "G0ABC-7*".
std::string ax25_digi_text(const Ax25Digi& digi);

// The node's monitor lines for a frame heard on radio port port:
// "SRC>DEST,DIGI1*,DIGI2 Port=2 <I S3 R1 P>:" then the text of an I or UI
// frame on the following lines, each line ending in a carriage return.
std::string ax25_monitor_lines(const Ax25Frame& frame, int port);
