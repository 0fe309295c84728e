// Terminal key decoding into BIOS key words.
//
// The extent of an escape sequence is found from its syntax (CSI parameters
// and a final byte, SS3 and one final byte, the console's ESC [ [ letter), so
// that a sequence nobody knows is dropped whole. Its meaning comes from a
// table of sequence templates, each naming a base key and a modifier; the
// base key's BIOS words with Shift, Ctrl and Alt come from one table.
#include "front/curses/keys.h"

#include <map>

#include "front/curses/cp437.h"
#include "platform/keyboard.h"

namespace {

using enum BiosKey;
using enum KeyShift;
using Base = BiosKey;
using Mod = KeyShift;

// A sequence template: '_' stands for the xterm modifier digit 2 to 8, and
// then mod is taken from the digit.
struct SequenceForm {
    const char* text;
    Base base;
    Mod mod;
};

// Keys sent as CSI or SS3 and one letter (xterm and vt100 cursor keys, PF keys),
// with the modifier as CSI 1 ; m letter or, in older xterms, SS3 m letter.
struct LetterKey {
    char final;
    Base base;
};
constexpr LetterKey letter_keys[] = {
    {'A', UP},  {'B', DOWN}, {'C', RIGHT}, {'D', LEFT}, {'H', HOME},
    {'F', END}, {'P', F1},   {'Q', F2},    {'R', F3},   {'S', F4},
};

// Keys sent as CSI number ~ (vt220, xterm, the Linux console, rxvt), with the
// xterm modifier as CSI number ; m ~ and rxvt's Shift and Ctrl as $ and ^.
struct NumberKey {
    const char* number;
    Base base;
};
constexpr NumberKey number_keys[] = {
    {"1", HOME}, {"2", INS}, {"3", DEL}, {"4", END}, {"5", PGUP}, {"6", PGDN}, {"7", HOME}, {"8", END}, {"11", F1},
    {"12", F2},  {"13", F3}, {"14", F4}, {"15", F5}, {"17", F6},  {"18", F7},  {"19", F8},  {"20", F9}, {"21", F10},
};

// Sequences of their own.
constexpr SequenceForm other_forms[] = {
    // Linux console F1 to F5
    {"\033[[A", F1, NORMAL},
    {"\033[[B", F2, NORMAL},
    {"\033[[C", F3, NORMAL},
    {"\033[[D", F4, NORMAL},
    {"\033[[E", F5, NORMAL},
    // Shift-F1 to Shift-F10 as the Linux console and rxvt send them (F11 to F20)
    {"\033[23~", F1, SHIFT},
    {"\033[24~", F2, SHIFT},
    {"\033[25~", F3, SHIFT},
    {"\033[26~", F4, SHIFT},
    {"\033[28~", F5, SHIFT},
    {"\033[29~", F6, SHIFT},
    {"\033[31~", F7, SHIFT},
    {"\033[32~", F8, SHIFT},
    {"\033[33~", F9, SHIFT},
    {"\033[34~", F10, SHIFT},
    // Shift-Tab (back tab), plain and with an xterm modifier
    {"\033[Z", TAB, SHIFT},
    {"\033[1;_Z", TAB, NORMAL},
    // keypad Enter in application mode
    {"\033OM", ENTER, NORMAL},
    // rxvt cursor keys with Shift and with Ctrl
    {"\033[a", UP, SHIFT},
    {"\033[b", DOWN, SHIFT},
    {"\033[c", RIGHT, SHIFT},
    {"\033[d", LEFT, SHIFT},
    {"\033Oa", UP, CTRL},
    {"\033Ob", DOWN, CTRL},
    {"\033Oc", RIGHT, CTRL},
    {"\033Od", LEFT, CTRL},
};

struct KeyOf {
    Base base;
    Mod mod;
};
using SequenceTable = std::map<std::string, KeyOf>;

// The modifier an xterm parameter m stands for (m - 1: Shift 1, Alt 2, Ctrl 4);
// as on the PC, Alt wins over Ctrl and Ctrl over Shift.
Mod xterm_modifier(int m) {
    int bits = m - 1;
    if (bits & 2) return ALT;
    if (bits & 4) return CTRL;
    if (bits & 1) return SHIFT;
    return NORMAL;
}

// Adds a template to the table, expanded for every modifier digit if it has '_'.
void add_form(SequenceTable& table, const std::string& text, Base base, Mod mod) {
    size_t at = text.find('_');
    if (at == std::string::npos) {
        table.emplace(text, KeyOf{base, mod});
        return;
    }
    for (int m = 2; m <= 8; ++m) {
        std::string expanded = text;
        expanded[at] = static_cast<char>('0' + m);
        table.emplace(expanded, KeyOf{base, xterm_modifier(m)});
    }
}

// Builds the table of every known sequence from the template tables.
SequenceTable build_sequence_table() {
    SequenceTable table;
    for (const LetterKey& k : letter_keys) {
        add_form(table, std::string("\033[") + k.final, k.base, NORMAL);
        add_form(table, std::string("\033O") + k.final, k.base, NORMAL);
        add_form(table, std::string("\033[1;_") + k.final, k.base, NORMAL);
        add_form(table, std::string("\033O_") + k.final, k.base, NORMAL);
    }
    for (const NumberKey& k : number_keys) {
        std::string csi = std::string("\033[") + k.number;
        add_form(table, csi + "~", k.base, NORMAL);
        add_form(table, csi + ";_~", k.base, NORMAL);
        add_form(table, csi + "$", k.base, SHIFT);
        add_form(table, csi + "^", k.base, CTRL);
    }
    for (const SequenceForm& f : other_forms) add_form(table, f.text, f.base, f.mod);
    return table;
}

const SequenceTable& sequence_table() {
    static const SequenceTable table = build_sequence_table();
    return table;
}

// The key word of an ASCII byte typed alone: terminals send LF for Enter and
// DEL for Backspace too.
uint16_t ascii_key(uint8_t byte) {
    if (byte == 0x0A) return bios_key_word(ENTER, NORMAL);
    if (byte == 0x7F) return bios_key_word(BACKSPACE, NORMAL);
    return bios_ascii_key(byte);
}

constexpr size_t SEQUENCE_MAX = 16;  // longer than any sequence in the table

}  // namespace

void KeyDecoder::feed(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& keys) {
    expire(now_ms, keys);
    last_ms_ = now_ms;
    switch (state_) {
    case State::ground: feed_ground(byte, keys); break;
    case State::escape: feed_escape(byte, keys); break;
    case State::sequence: feed_sequence(byte, keys); break;
    case State::utf8: feed_utf8(byte, keys); break;
    }
}

uint64_t KeyDecoder::deadline() const {
    return state_ == State::ground ? KEY_NO_DEADLINE : last_ms_ + KEY_ESC_TIMEOUT_MS;
}

void KeyDecoder::expire(uint64_t now_ms, std::vector<uint16_t>& keys) {
    if (state_ == State::ground || now_ms < deadline()) return;
    if (state_ == State::escape) {
        emit_escapes(keys);
        reset();
    } else if (state_ == State::sequence && sequence_.size() == 2) {
        // ESC [ or ESC O and nothing after: the ESC was an Alt prefix after all.
        uint8_t introducer = static_cast<uint8_t>(sequence_[1]);
        state_ = State::escape;
        escape_with(introducer, keys);
    } else {
        reset();  // an unfinished sequence or character is dropped
    }
}

// A byte outside any sequence.
void KeyDecoder::feed_ground(uint8_t byte, std::vector<uint16_t>& keys) {
    if (byte == 0x1B) {
        state_ = State::escape;
        meta_ = false;
    } else if (byte < 0x80) {
        keys.push_back(ascii_key(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        start_utf8(byte & 0x1F, 1, 0x80);
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        start_utf8(byte & 0x0F, 2, 0x800);
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        start_utf8(byte & 0x07, 3, 0x10000);
    }
    // Other bytes (stray continuations, C0h, C1h, F5h-FFh) are not characters.
}

// The byte after an ESC: a sequence, an Alt prefix, or the Esc key itself.
void KeyDecoder::feed_escape(uint8_t byte, std::vector<uint16_t>& keys) {
    if (byte == '[' || byte == 'O') {
        state_ = State::sequence;
        sequence_.assign(1, '\033');
        sequence_ += static_cast<char>(byte);
        too_long_ = false;
    } else if (byte == 0x1B) {
        // ESC ESC may be Alt with a key that sends a sequence (rxvt).
        if (meta_) keys.push_back(bios_key_word(ESCAPE, NORMAL));
        meta_ = true;
    } else {
        escape_with(byte, keys);
    }
}

// Decides a pending ESC by the byte after it: Alt with that key, or the Esc key
// followed by the byte's own key.
void KeyDecoder::escape_with(uint8_t byte, std::vector<uint16_t>& keys) {
    uint16_t alt = bios_alt_key(byte);
    if (alt != 0) {
        if (meta_) keys.push_back(bios_key_word(ESCAPE, NORMAL));
        keys.push_back(alt);
        reset();
        return;
    }
    emit_escapes(keys);
    reset();
    feed_ground(byte, keys);
}

// A byte of an escape sequence; its syntax tells where the sequence ends.
void KeyDecoder::feed_sequence(uint8_t byte, std::vector<uint16_t>& keys) {
    if (byte == 0x1B) {  // an unfinished sequence, and a new ESC
        reset();
        state_ = State::escape;
        return;
    }
    if (byte < 0x20 || byte >= 0x7F) {  // not part of a sequence: drop it and go on
        reset();
        feed_ground(byte, keys);
        return;
    }
    if (sequence_.size() < SEQUENCE_MAX) {
        sequence_ += static_cast<char>(byte);
    } else {
        too_long_ = true;
    }
    bool is_digit = byte >= '0' && byte <= '9';
    bool done;
    if (sequence_[1] == 'O') {
        done = !is_digit;  // SS3, an optional modifier digit, a final byte
    } else if (sequence_.size() == 3 && byte == '[') {
        done = false;  // ESC [ [: the console's function keys, one letter follows
    } else if (sequence_.size() >= 4 && sequence_[2] == '[') {
        done = true;
    } else {
        done = byte >= 0x40;  // CSI: parameter and intermediate bytes, a final byte
    }
    if (done) finish_sequence(keys);
}

// A complete sequence: its key if the table knows it, otherwise nothing.
void KeyDecoder::finish_sequence(std::vector<uint16_t>& keys) {
    if (!too_long_) {
        const SequenceTable& table = sequence_table();
        auto found = table.find(sequence_);
        if (found != table.end()) {
            Mod mod = meta_ ? ALT : found->second.mod;
            keys.push_back(bios_key_word(found->second.base, mod));
        }
    }
    reset();
}

// A continuation byte of a UTF-8 character; the character becomes its PC byte.
void KeyDecoder::feed_utf8(uint8_t byte, std::vector<uint16_t>& keys) {
    if ((byte & 0xC0) != 0x80) {  // the character broke off: drop it
        reset();
        feed_ground(byte, keys);
        return;
    }
    code_point_ = code_point_ << 6 | (byte & 0x3F);
    if (--utf8_left_ > 0) return;
    bool valid =
        code_point_ >= utf8_min_ && code_point_ <= 0x10FFFF && !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
    int pc_byte = valid ? cp437_from_unicode(code_point_) : -1;
    if (pc_byte >= 0) keys.push_back(static_cast<uint16_t>(pc_byte));
    reset();
}

void KeyDecoder::start_utf8(char32_t bits, int continuations, char32_t min) {
    state_ = State::utf8;
    code_point_ = bits;
    utf8_left_ = continuations;
    utf8_min_ = min;
}

// The Esc key for the pending ESC, and for the one before it.
void KeyDecoder::emit_escapes(std::vector<uint16_t>& keys) {
    if (meta_) keys.push_back(bios_key_word(ESCAPE, NORMAL));
    keys.push_back(bios_key_word(ESCAPE, NORMAL));
}

void KeyDecoder::reset() {
    state_ = State::ground;
    meta_ = false;
    sequence_.clear();
    too_long_ = false;
    utf8_left_ = 0;
}
