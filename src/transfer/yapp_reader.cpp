// The YAPP packet reader: control bytes, the pairs and the counted packets
// as tables, a packet taken a byte at a time.
#include "transfer/yapp_reader.h"

namespace {

// Where the reader is within a packet.
constexpr uint8_t PHASE_FIRST = 0;   // awaiting the control byte
constexpr uint8_t PHASE_SECOND = 1;  // awaiting the second byte of a two-byte packet
constexpr uint8_t PHASE_LENGTH = 2;  // awaiting the length of a counted packet
constexpr uint8_t PHASE_DATA = 3;    // awaiting the data field

// Control bytes of the packets that carry a length and a data field.
struct counted_packet {
    uint8_t control;
    uint16_t type;
};
constexpr counted_packet COUNTED[] = {
    {0x01, YAPP_HD}, {0x02, YAPP_DT}, {0x10, YAPP_TX}, {0x15, YAPP_NR}, {0x18, YAPP_CN},
};

// The two-byte packets; an enquiry (05) with an unlisted second byte is unknown.
struct pair_packet {
    uint8_t control;
    uint8_t second;
    uint16_t type;
};
constexpr pair_packet PAIRS[] = {
    {0x03, 0x01, YAPP_EF}, {0x04, 0x01, YAPP_ET}, {0x05, 0x01, YAPP_SI}, {0x05, 0x02, YAPP_RI}, {0x06, 0x01, YAPP_RR},
    {0x06, 0x02, YAPP_RF}, {0x06, 0x03, YAPP_AF}, {0x06, 0x04, YAPP_AT}, {0x06, 0x05, YAPP_CA},
};

bool starts_pair(uint8_t byte) { return byte >= 0x03 && byte <= 0x06; }

uint16_t pair_type(uint8_t first, uint8_t second) {
    for (const pair_packet& p : PAIRS)
        if (p.control == first && p.second == second) return p.type;
    return first == 0x05 ? YAPP_UNKNOWN_ENQUIRY : YAPP_NONE;
}

// A whole packet: the reader starts afresh.
int packet_done(yapp_reader& r, uint16_t type) {
    r.type = type;
    r.phase = PHASE_FIRST;
    return 1;
}

int feed_first(yapp_reader& r, uint8_t byte) {
    r.first = byte;
    r.len = 0;
    r.got = 0;
    if (starts_pair(byte)) {
        r.phase = PHASE_SECOND;
        return 0;
    }
    for (const counted_packet& c : COUNTED)
        if (c.control == byte) {
            r.type = c.type;
            r.phase = PHASE_LENGTH;
            return 0;
        }
    return packet_done(r, YAPP_NONE);
}

// A data packet's length 0 stands for 256 bytes; any other empty field is whole at once.
int feed_length(yapp_reader& r, uint8_t byte) {
    r.len = (byte == 0 && r.type == YAPP_DT) ? YAPP_DATA_MAX : byte;
    if (r.len == 0) return packet_done(r, r.type);
    r.phase = PHASE_DATA;
    return 0;
}

int feed_data(yapp_reader& r, uint8_t byte) {
    r.data[r.got++] = byte;
    return r.got == r.len ? packet_done(r, r.type) : 0;
}

}  // namespace

int yapp_reader_feed(yapp_reader& r, uint8_t byte) {
    switch (r.phase) {
    case PHASE_FIRST: return feed_first(r, byte);
    case PHASE_SECOND: return packet_done(r, pair_type(r.first, byte));
    case PHASE_LENGTH: return feed_length(r, byte);
    default: return feed_data(r, byte);
    }
}
