// The terminal key decoder: terminal byte sequences into BIOS key words.
#include "front/curses/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds terminal bytes to a KeyDecoder with times made up by the test, so no case really waits. A
// key word holds the scan code in its high byte and the character in its low byte, with 0 there
// for keys without one. Feed adds finished keys to the vector and keeps an unfinished sequence
// pending; expire settles what is pending once its deadline has come, which is how a lone ESC
// becomes a key.
constexpr uint64_t T0 = 1000;

// Feeds all of bytes at one moment, then lets whatever is pending time out.
std::vector<uint16_t> decode(const std::string& bytes) {
    // A new decoder for each call, so that nothing pending in one case reaches the next.
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    // The cast keeps bytes above 0x7F in range where char is signed.
    for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), T0, keys);
    // Exactly at the deadline, which already counts as timed out.
    decoder.expire(T0 + KEY_ESC_TIMEOUT_MS, keys);
    return keys;
}

std::string hex(const std::string& bytes) {
    std::string out;
    for (char byte : bytes) {
        // Without this step a byte such as 0xC3 could turn negative and print as more than two
        // digits.
        unsigned char c = static_cast<unsigned char>(byte);
        // Two digits, a blank and the closing zero.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

struct KeyCase {
    const char* what;
    // An octal escape ends after three digits, so "\0331" is ESC and 1. A hex escape runs on, so a
    // letter like a after \xC3 needs a literal of its own.
    std::string bytes;
    // Empty when the bytes must vanish without giving a key.
    std::vector<uint16_t> keys;
};

const KeyCase key_cases[] = {
    // function keys, xterm and vt220 forms
    {"F1 xterm", "\033OP", {0x3B00}},
    {"F4 xterm", "\033OS", {0x3E00}},
    {"F1 old xterm/rxvt", "\033[11~", {0x3B00}},
    {"F5", "\033[15~", {0x3F00}},
    {"F6", "\033[17~", {0x4000}},
    {"F10", "\033[21~", {0x4400}},
    // Linux console function keys
    {"F1 console", "\033[[A", {0x3B00}},
    {"F5 console", "\033[[E", {0x3F00}},
    // Shift with F-keys
    {"Shift-F3 xterm", "\033[1;2R", {86 << 8}},
    {"Shift-F6 xterm", "\033[17;2~", {89 << 8}},
    {"Shift-F3 old xterm", "\033O2R", {86 << 8}},
    {"Shift-F1 console", "\033[23~", {84 << 8}},
    {"Shift-F3 console", "\033[25~", {86 << 8}},
    {"Shift-F4 console", "\033[26~", {87 << 8}},
    {"Shift-F5 console", "\033[28~", {88 << 8}},
    {"Shift-F10 console", "\033[34~", {93 << 8}},
    // Ctrl with F-keys
    {"Ctrl-F1 xterm", "\033[1;5P", {94 << 8}},
    {"Ctrl-F10 xterm", "\033[21;5~", {103 << 8}},
    {"Ctrl-F1 rxvt", "\033[11^", {94 << 8}},
    {"Ctrl-Shift-F1: Ctrl wins", "\033[1;6P", {94 << 8}},
    // Alt with F-keys
    {"Alt-F1 xterm", "\033[1;3P", {104 << 8}},
    {"Alt-F5 xterm", "\033[15;3~", {108 << 8}},
    {"Alt-F9 xterm", "\033[20;3~", {112 << 8}},
    {"Alt-Ctrl-F9: Alt wins", "\033[20;7~", {112 << 8}},
    {"Alt-F1 rxvt (ESC prefix)", "\033\033[11~", {104 << 8}},
    {"Alt-F1 console (ESC prefix)", "\033\033[[A", {104 << 8}},
    // cursor and editing keys
    {"Up", "\033[A", {72 << 8}},
    {"Up application mode", "\033OA", {72 << 8}},
    {"Down", "\033[B", {80 << 8}},
    {"Right", "\033[C", {77 << 8}},
    {"Left", "\033[D", {75 << 8}},
    {"Home xterm", "\033[H", {71 << 8}},
    {"Home application mode", "\033OH", {71 << 8}},
    {"Home console", "\033[1~", {71 << 8}},
    {"Home rxvt", "\033[7~", {71 << 8}},
    {"End xterm", "\033[F", {79 << 8}},
    {"End console", "\033[4~", {79 << 8}},
    {"End rxvt", "\033[8~", {79 << 8}},
    {"PgUp", "\033[5~", {73 << 8}},
    {"PgDn", "\033[6~", {81 << 8}},
    {"Ins", "\033[2~", {82 << 8}},
    {"Del", "\033[3~", {83 << 8}},
    {"Ctrl-Left xterm", "\033[1;5D", {115 << 8}},
    {"Ctrl-Right xterm", "\033[1;5C", {116 << 8}},
    {"Ctrl-Left rxvt", "\033Od", {115 << 8}},
    {"Shift-Up is Up", "\033[1;2A", {72 << 8}},
    {"Shift-Tab", "\033[Z", {0x0F00}},
    {"keypad Enter", "\033OM", {0x1C0D}},
    // bytes with keys of their own
    {"Enter CR", "\r", {0x1C0D}},
    {"Enter LF", "\n", {0x1C0D}},
    {"Backspace DEL", "\x7F", {0x0E08}},
    {"Backspace BS", "\b", {0x0E08}},
    {"Tab", "\t", {0x0F09}},
    {"Esc after the time-out", "\033", {0x011B}},
    // printable ASCII and control characters: US-layout scan codes
    {"a", "a", {0x1E61}},
    {"A", "A", {0x1E41}},
    {"1", "1", {0x0231}},
    {"!", "!", {0x0221}},
    {"space", " ", {0x3920}},
    {"z and ~", "z~", {0x2C7A, 0x297E}},
    {"Ctrl-C", "\x03", {0x2E03}},
    {"Ctrl-Z", "\x1A", {0x2C1A}},
    // Alt with letters and digits: an ESC in front
    {"Alt-X", "\033x", {45 << 8}},
    {"Alt-Shift-X", "\033X", {45 << 8}},
    {"Alt-A", "\033a", {30 << 8}},
    {"Alt-M", "\033m", {50 << 8}},
    {"Alt-O (ESC O alone)", "\033O", {24 << 8}},
    {"Alt-1", "\0331", {0x7800}},
    {"Alt-0", "\0330", {0x8100}},
    // ESC that is not a prefix
    {"ESC ESC", "\033\033", {0x011B, 0x011B}},
    {"ESC ESC x", "\033\033x", {0x011B, 45 << 8}},
    {"ESC space", "\033 ", {0x011B, 0x3920}},
    {"ESC CR", "\033\r", {0x011B, 0x1C0D}},
    {"ESC [ alone", "\033[", {0x011B, 0x1A5B}},
    // keys among text
    {"text around a key", "ab\033[Acd", {0x1E61, 0x3062, 72 << 8, 0x2E63, 0x2064}},
    {"two keys in a row", "\033[A\033[B", {72 << 8, 80 << 8}},
    // unknown sequences vanish whole
    {"unknown CSI ~", "\033[99~", {}},
    {"unknown CSI then a key", "\033[99~a", {0x1E61}},
    {"unknown CSI ending in @", "\033[2@x", {0x2D78}},
    {"unknown SS3", "\033Oz", {}},
    {"unknown console key", "\033[[Z", {}},
    {"mouse report", "\033[<0;10;20M", {}},
    {"overlong sequence", "\033[1;2;3;4;5;6;7;8;9;10;11;12;13~b", {0x3062}},
    {"unknown modifier", "\033[1;9A", {}},
    {"unknown after an ESC prefix", "\033\033[99~", {}},
    {"sequence cut by a new ESC", "\033[1;\033[B", {80 << 8}},
    {"sequence cut by CR", "\033[1\r", {0x1C0D}},
    // UTF-8 characters become their PC byte
    {"e acute", "\xC3\xA9", {0x0082}},
    {"box line", "\xE2\x94\x82", {0x00B3}},
    {"smiling face", "\xE2\x98\xBA", {0x0001}},
    {"no PC glyph (euro)", "\xE2\x82\xAC", {}},
    {"overlong encoding", "\xC0\x80", {}},
    {"surrogate", "\xED\xA0\x80", {}},
    {"broken character",
     "\xC3"
     "a",
     {0x1E61}},
    {"stray continuation", "\x80z", {0x2C7A}},
    {"unfinished character", "\xE2\x94", {}},
};

TEST(KeyDecoder, SequencesBecomeBiosKeyWords) {
    for (const KeyCase& c : key_cases) {
        EXPECT_EQ(decode(c.bytes), c.keys) << c.what << ": " << hex(c.bytes);
    }
}

// One millisecond early nothing comes out; at the deadline itself the ESC does, and the deadline
// is cleared.
TEST(KeyDecoder, LoneEscWaitsForItsTimeout) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    decoder.feed(0x1B, T0, keys);
    EXPECT_EQ(decoder.deadline(), T0 + KEY_ESC_TIMEOUT_MS);
    decoder.expire(T0 + KEY_ESC_TIMEOUT_MS - 1, keys);
    EXPECT_TRUE(keys.empty());
    decoder.expire(T0 + KEY_ESC_TIMEOUT_MS, keys);
    EXPECT_EQ(keys, std::vector<uint16_t>{0x011B});
    EXPECT_EQ(decoder.deadline(), KEY_NO_DEADLINE);
}

// The last millisecond in which the letter still joins the ESC: the result is one Alt-X, scan code
// 45 and no character.
TEST(KeyDecoder, EscThenLetterWithinTimeoutIsAlt) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    decoder.feed(0x1B, T0, keys);
    decoder.feed('x', T0 + KEY_ESC_TIMEOUT_MS - 1, keys);
    EXPECT_EQ(keys, std::vector<uint16_t>{45 << 8});
    EXPECT_EQ(decoder.deadline(), KEY_NO_DEADLINE);
}

TEST(KeyDecoder, EscThenLetterAfterTimeoutIsEscAndLetter) {
    // No expire in between: the late letter itself decides the ESC.
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    decoder.feed(0x1B, T0, keys);
    // At the deadline the ESC is settled first and x then starts afresh, giving Esc and a plain x,
    // 0x2D78, in that order.
    decoder.feed('x', T0 + KEY_ESC_TIMEOUT_MS, keys);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x011B, 0x2D78}));
}

TEST(KeyDecoder, SplitSequenceFedByteByByte) {
    const std::string bytes = "\033[21;5~";
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    uint64_t now = T0;
    for (char c : bytes) {
        // No byte but the last may give a key; an early one would mean the sequence was broken up.
        EXPECT_TRUE(keys.empty());
        decoder.feed(static_cast<uint8_t>(c), now, keys);
        // The poll lies just before the deadline of the byte fed last, but later than one counted
        // from the ESC. It passes only if each byte renews the time-out.
        decoder.expire(now + KEY_ESC_TIMEOUT_MS - 1, keys);  // a poll between bytes
        now += 10;
    }
    EXPECT_EQ(keys, std::vector<uint16_t>{103 << 8});
}

// Unlike a lone ESC, a sequence that has got this far gives no keys at the time-out, so its digits
// never turn up as typed text.
TEST(KeyDecoder, UnfinishedSequenceIsDroppedAtTimeout) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    for (char c : std::string("\033[21;")) decoder.feed(static_cast<uint8_t>(c), T0, keys);
    decoder.expire(T0 + KEY_ESC_TIMEOUT_MS, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(decoder.deadline(), KEY_NO_DEADLINE);
    decoder.feed('q', T0 + 100, keys);  // decoding goes on afresh
    EXPECT_EQ(keys, std::vector<uint16_t>{0x1071});
}

// Covers 0x20 to 0x7E. The low byte must be the character itself, and the high byte must not be 0,
// as that would look like a character without a key.
TEST(KeyDecoder, PrintableTextGivesOneKeyPerByte) {
    for (int c = 0x20; c < 0x7F; ++c) {
        std::vector<uint16_t> keys = decode(std::string(1, static_cast<char>(c)));
        ASSERT_EQ(keys.size(), 1u) << c;
        EXPECT_EQ(keys[0] & 0xFF, c);
        EXPECT_NE(keys[0] >> 8, 0) << "no scan code for " << c;
    }
}

TEST(KeyDecoder, RandomBytesNeverCrashOrStick) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    // Bytes weighted towards those that start and continue sequences.
    const std::string likely = "\033[O;0123456789~ABCDPQRSZ^$\xC3\xE2\x94\x80";
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    uint64_t now = T0;
    for (int i = 0; i < 200000; ++i) {
        uint8_t byte =
            (random() & 1) ? static_cast<uint8_t>(likely[random() % likely.size()]) : static_cast<uint8_t>(random());
        // Gaps of 0 to 39 ms between bytes; expire is called for about one byte in eight, so feed
        // often has to deal with an old deadline by itself.
        now += random() % 40;
        decoder.feed(byte, now, keys);
        if (random() % 8 == 0) decoder.expire(now, keys);
        // The keys themselves are not checked here; clearing them keeps the vector small.
        keys.clear();
    }
    decoder.expire(now + KEY_ESC_TIMEOUT_MS, keys);
    // Whatever state the random bytes left, one time-out must empty it, and the a that follows
    // must then decode as in a new decoder.
    EXPECT_EQ(decoder.deadline(), KEY_NO_DEADLINE);
    keys.clear();
    decoder.feed('a', now + 100, keys);
    EXPECT_EQ(keys, std::vector<uint16_t>{0x1E61});
}

}  // namespace
