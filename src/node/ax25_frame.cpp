// The AX.25 frame codec.
#include "node/ax25_frame.h"

namespace {

// Turns an Ax25Frame into the bytes a KISS frame carries, turns such bytes back, and renders
// frames as monitor text. Both directions go in wire order: addresses, control field, then PID and
// information where the type has them. The encoder appends to a string, while the decoder advances
// one offset and checks the length before it reads. The two control tables serve encoder, decoder
// and name lookup alike, so a type's bits and name are kept in one place. Nothing is remembered
// between calls.
constexpr uint8_t SSID_HIGH = 0x80;  // C or H bit
constexpr uint8_t SSID_RESERVED = 0x60;
constexpr uint8_t SSID_LAST = 0x01;
constexpr uint8_t PF8 = 0x10;  // the P/F bit of a one-byte control field

// The control fields, P/F clear: S frames by their SS bits (bits 3 and 2),
// U frames by their M bits (AX.25 2.2, 4.3).
struct ControlRow {
    Ax25Type type;
    uint8_t bits;
    const char* name;
};
constexpr ControlRow S_FRAMES[] = {
    {Ax25Type::RR, 0x01, "RR"},
    {Ax25Type::RNR, 0x05, "RNR"},
    {Ax25Type::REJ, 0x09, "REJ"},
    {Ax25Type::SREJ, 0x0D, "SREJ"},
};
constexpr ControlRow U_FRAMES[] = {
    {Ax25Type::SABME, 0x6F, "SABME"}, {Ax25Type::SABM, 0x2F, "SABM"}, {Ax25Type::DISC, 0x43, "DISC"},
    {Ax25Type::DM, 0x0F, "DM"},       {Ax25Type::UA, 0x63, "UA"},     {Ax25Type::FRMR, 0x87, "FRMR"},
    {Ax25Type::UI, 0x03, "UI"},       {Ax25Type::XID, 0xAF, "XID"},   {Ax25Type::TEST, 0xE3, "TEST"},
};

// Null for I, whose control bits hold sequence numbers and so have no fixed row, and for UNKNOWN;
// callers deal with both.
const ControlRow* row_of(Ax25Type type) {
    for (const ControlRow& r : S_FRAMES)
        if (r.type == type) return &r;
    for (const ControlRow& r : U_FRAMES)
        if (r.type == type) return &r;
    return nullptr;
}

bool is_s(Ax25Type t) { return t == Ax25Type::RR || t == Ax25Type::RNR || t == Ax25Type::REJ || t == Ax25Type::SREJ; }

bool has_pid(Ax25Type t) { return t == Ax25Type::I || t == Ax25Type::UI; }

// Used in both directions: the encoder leaves out the information of a type not named here, and
// the decoder refuses bytes left over after one.
bool has_info(Ax25Type t) { return has_pid(t) || t == Ax25Type::FRMR || t == Ax25Type::XID || t == Ax25Type::TEST; }

void put_address(std::string& out, const Callsign& call, bool high, bool last) {
    uint8_t a[AX25_ADDRESS_SIZE];
    callsign_address(call, a);
    // Keeps only the SSID from the plain address, then sets the flags. SSID 7 gives 0x0E, 0x6E
    // with the reserved bits, 0xEE with the high bit, and 0xEF when it is also the last address.
    a[6] = static_cast<uint8_t>((a[6] & 0x1E) | SSID_RESERVED | (high ? SSID_HIGH : 0) | (last ? SSID_LAST : 0));
    out.append(reinterpret_cast<const char*>(a), sizeof a);
}

// Reads the address at p: one to six letters or digits, then blanks only.
bool get_address(const uint8_t* p, Callsign& call, bool& high) {
    call.base.clear();
    bool padding = false;
    for (size_t i = 0; i < 6; ++i) {
        // Bit 0 marks the end of the address field and belongs only in the SSID byte.
        if (p[i] & 1) return false;
        char c = static_cast<char>(p[i] >> 1);
        if (c == ' ') {
            padding = true;
            continue;
        }
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // A letter or digit after a blank is refused, so "AB C" fails while "ABC" with three
        // trailing blanks passes.
        if (!ok || padding) return false;
        call.base += c;
    }
    call.ssid = (p[6] >> 1) & 0x0F;
    high = (p[6] & SSID_HIGH) != 0;
    // Six blanks get through the loop but name no station.
    return !call.base.empty();
}

void put_control(std::string& out, const Ax25Frame& f) {
    auto byte = [&](unsigned v) { out += static_cast<char>(v & 0xFF); };
    if (f.type == Ax25Type::I) {
        if (f.mod128) {
            byte(static_cast<unsigned>(f.ns) << 1u);
            byte(static_cast<unsigned>(f.nr) << 1u | (f.pf ? 1u : 0u));
        } else {
            byte((f.nr & 7u) << 5 | (f.pf ? PF8 : 0u) | (f.ns & 7u) << 1);
        }
        return;
    }
    const ControlRow* r = row_of(f.type);
    // An UNKNOWN frame has no row, so the low byte of its stored control field is sent instead.
    uint8_t bits = r ? r->bits : static_cast<uint8_t>(f.control);
    if (is_s(f.type) && f.mod128) {
        byte(bits);
        byte(static_cast<unsigned>(f.nr) << 1u | (f.pf ? 1u : 0u));
    } else if (is_s(f.type)) {
        byte((f.nr & 7u) << 5 | (f.pf ? PF8 : 0u) | bits);
    } else {
        byte(bits | (f.pf ? PF8 : 0u));
    }
}

// Reads the control field at bytes[at]; at moves past it.
bool get_control(const std::string& bytes, size_t& at, bool mod128, Ax25Frame& f) {
    if (at >= bytes.size()) return false;
    uint8_t c = static_cast<uint8_t>(bytes[at++]);
    f.control = c;
    // Tested before the modulus is looked at, so a U frame never consumes a second byte and its
    // mod128 stays false.
    if ((c & 3) == 3) {  // U frames: one byte whatever the modulus
        f.pf = (c & PF8) != 0;
        f.type = Ax25Type::UNKNOWN;
        for (const ControlRow& r : U_FRAMES)
            if ((c & ~PF8) == r.bits) f.type = r.type;
        return true;
    }
    f.mod128 = mod128;
    uint8_t second = 0;
    if (mod128) {
        if (at >= bytes.size()) return false;
        second = static_cast<uint8_t>(bytes[at++]);
        // First byte low, second high: 0x01 then 0x07 is kept as 0x0701 and reads as RR with N(R)
        // 3 and P/F set.
        f.control = static_cast<uint16_t>(c | second << 8);
        f.pf = (second & 1) != 0;
        f.nr = static_cast<uint8_t>(second >> 1);
    } else {
        f.pf = (c & PF8) != 0;
        f.nr = static_cast<uint8_t>(c >> 5);
    }
    if ((c & 1) == 0) {
        f.type = Ax25Type::I;
        f.ns = static_cast<uint8_t>(mod128 ? c >> 1 : (c >> 1) & 7);
        return true;
    }
    f.type = Ax25Type::UNKNOWN;
    // Modulo 8 the high nibble holds N(R) and P/F, so it is masked off; modulo 128 those have
    // moved to the second byte and the nibble must be zero, or the type stays UNKNOWN.
    for (const ControlRow& r : S_FRAMES)
        if ((c & 0x0F) == r.bits && (!mod128 || (c & 0xF0) == 0)) f.type = r.type;
    return true;
}

}  // namespace

std::string ax25_encode(const Ax25Frame& f) {
    std::string out;
    // Digipeaters beyond the limit are dropped; the count is fixed here because it also decides
    // which address carries the last bit.
    size_t digis = std::min(f.digis.size(), static_cast<size_t>(AX25_MAX_DIGIS));
    put_address(out, f.dest, f.command, false);
    // The source's C bit is the opposite of the destination's, and with no digipeaters the source
    // ends the address field.
    put_address(out, f.src, !f.command, digis == 0);
    for (size_t i = 0; i < digis; ++i) put_address(out, f.digis[i].call, f.digis[i].repeated, i + 1 == digis);
    put_control(out, f);
    if (has_pid(f.type)) out += static_cast<char>(f.pid);
    if (has_info(f.type)) out += f.info;
    return out;
}

bool ax25_decode(const std::string& bytes, bool mod128, Ax25Frame& out) {
    // Clears what an earlier decode left in out, above all its digipeater list, which is appended
    // to below.
    out = Ax25Frame{};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = 0;
    bool dest_c = false, src_c = false, last = false;
    for (int n = 0; !last; ++n) {
        // Stops at an eleventh address, or when fewer than seven bytes remain, so a field that
        // never sets its last bit cannot run past the buffer.
        if (n == 2 + AX25_MAX_DIGIS || at + AX25_ADDRESS_SIZE > bytes.size()) return false;
        bool high = false;
        Callsign call;
        if (!get_address(p + at, call, high)) return false;
        last = (p[at + 6] & SSID_LAST) != 0;
        at += AX25_ADDRESS_SIZE;
        if (n == 0) {
            out.dest = call;
            dest_c = high;
            if (last) return false;  // a source must follow
        } else if (n == 1) {
            out.src = call;
            src_c = high;
        } else {
            out.digis.push_back({call, high});
        }
    }
    // Both C bits alike is AX.25 1.x: read as a command.
    out.command = dest_c || !src_c;
    if (!get_control(bytes, at, mod128, out)) return false;
    if (has_pid(out.type)) {
        if (at >= bytes.size()) return false;
        out.pid = p[at++];
    }
    // The information is whatever is left, possibly nothing. Types without it must end exactly
    // here, except UNKNOWN, whose extra bytes are tolerated and not kept.
    if (has_info(out.type)) out.info = bytes.substr(at);
    else if (at != bytes.size() && out.type != Ax25Type::UNKNOWN) return false;
    return true;
}

const char* ax25_type_name(Ax25Type type) {
    if (type == Ax25Type::I) return "I";
    const ControlRow* r = row_of(type);
    return r ? r->name : "?";
}

std::string ax25_digi_text(const Ax25Digi& digi) { return callsign_text(digi.call) + (digi.repeated ? "*" : ""); }

std::string ax25_monitor_lines(const Ax25Frame& f, int port) {
    std::string line = callsign_text(f.src) + ">" + callsign_text(f.dest);
    for (const Ax25Digi& d : f.digis) line += "," + ax25_digi_text(d);
    std::string control = ax25_type_name(f.type);
    if (f.type == Ax25Type::I) control += " S" + std::to_string(f.ns);
    if (f.type == Ax25Type::I || is_s(f.type)) control += " R" + std::to_string(f.nr);
    if (f.pf) control += f.command ? " P" : " F";
    line += " Port=" + std::to_string(port) + " <" + control + ">";
    // Other types stay on one line, even those that carry information, such as XID or FRMR.
    if (!has_pid(f.type) || f.info.empty()) return line + "\r";
    // Trailing carriage returns are cut so that exactly one ends the text; those inside it remain
    // as line breaks.
    std::string text = f.info;
    while (!text.empty() && text.back() == '\r') text.pop_back();
    return line + ":\r" + text + "\r";
}
