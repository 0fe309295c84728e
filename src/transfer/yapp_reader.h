// The YAPP packet reader: the kinds of packet a station sends, recognised
// from the bytes of the link one at a time, independent of their transport.
#pragma once

#include <cstdint>

// Kinds of received packet, in yapp_packet_type.
constexpr uint16_t YAPP_NONE = 0;
constexpr uint16_t YAPP_RR = 1;
constexpr uint16_t YAPP_RF = 2;
constexpr uint16_t YAPP_SI = 3;
constexpr uint16_t YAPP_HD = 4;
constexpr uint16_t YAPP_DT = 5;
constexpr uint16_t YAPP_EF = 6;
constexpr uint16_t YAPP_ET = 7;
constexpr uint16_t YAPP_NR = 8;
constexpr uint16_t YAPP_CN = 9;
constexpr uint16_t YAPP_CA = 10;
constexpr uint16_t YAPP_RI = 11;
constexpr uint16_t YAPP_TX = 12;
constexpr uint16_t YAPP_UNKNOWN_ENQUIRY = 13;
constexpr uint16_t YAPP_TIMEOUT = 14;
constexpr uint16_t YAPP_AF = 15;
constexpr uint16_t YAPP_AT = 16;

constexpr int YAPP_DATA_MAX = 256;

// The packet reader, fed one received byte at a time.
struct yapp_reader {
    uint8_t phase = 0;
    uint8_t first = 0;
    uint16_t type = YAPP_NONE;
    uint16_t len = 0;
    uint16_t got = 0;
    uint8_t data[YAPP_DATA_MAX] = {};
};
// Takes the next byte of a packet; 1 once the packet is whole (its kind in
// type, its data field in len and data; a byte no packet starts or continues
// with gives a whole packet of kind YAPP_NONE), else 0. The reader is then
// ready for the next packet.
int yapp_reader_feed(yapp_reader& r, uint8_t byte);
