// The compression of compressed forwarding: texts of every size come back
// whole, the framing carries the length and the CRC where BBSs look for
// them, and a damaged block is refused rather than decoded into nonsense.
#include "forward/lzhuf.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A fixed seed gives the same bytes in every run, so a failing case can be repeated; random bytes
// offer the window few matches to use.
std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(random() & 0xFF);
    return text;
}

// Message-like text: lines of words from a small vocabulary, so that the
// window finds long and short matches near and far.
std::string random_lines(size_t size, unsigned seed) {
    // Must keep ten entries to suit the % 10 below.
    static const char* WORDS[] = {"the", "station", "forwards", "mail", "to", "GB7BBS", "at", "1200", "baud", "\r\n"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) text += std::string(WORDS[random() % 10]) + " ";
    // The last word may run past the size wanted, so the text is cut back to exactly that size.
    text.resize(size);
    return text;
}

struct RoundTrip {
    const char* what;
    std::string text;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.what; }

class LzhufRoundTrip : public testing::TestWithParam<RoundTrip> {};

}  // namespace

TEST_P(LzhufRoundTrip, TheTextComesBackWhole) {
    const std::string& text = GetParam().text;
    std::string block = lzhuf_encode(text);
    std::string back;
    // The limit of 1048576 bytes lies above the longest text, 300000, so it refuses none of the
    // cases; 0 means success.
    ASSERT_EQ(lzhuf_decode(block, back, 1 << 20), 0);
    EXPECT_EQ(back, text);
}

INSTANTIATE_TEST_SUITE_P(Texts, LzhufRoundTrip,
                         testing::Values(RoundTrip{"empty", ""}, RoundTrip{"one byte", "A"},
                                         RoundTrip{"one NUL", std::string(1, '\0')},
                                         RoundTrip{"a line", "Hello sysop, a line of text.\r\n"},
                                         RoundTrip{"blanks, as the window starts with", std::string(3000, ' ')},
                                         RoundTrip{"one byte 64 KB long", std::string(65536, 'x')},
                                         RoundTrip{"64 KB of lines", random_lines(65536, 7)},
                                         RoundTrip{"64 KB of random bytes", random_bytes(65536, 1)},
                                         RoundTrip{"random bytes of an odd size", random_bytes(1021, 2)},
                                         // Enough symbols for the tree's frequencies to be halved many times.
                                         RoundTrip{"300 KB of lines", random_lines(300000, 3)}),
                         [](const testing::TestParamInfo<RoundTrip>& test_info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // rest is dropped: "64 KB of lines" becomes 64KBoflines. Two
                             // descriptions must not become equal this way.
                             std::string name;
                             for (const char* c = test_info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

TEST(Lzhuf, TheBlockBeginsWithItsCrcAndTheTextsLength) {
    std::string block = lzhuf_encode("ABCABCABCABC");
    ASSERT_GE(block.size(), LZHUF_HEAD_SIZE);
    // The CRC is stored low byte first; bytes C3 31 would read as 0x31C3. The casts keep bytes
    // above 7F from being extended with their sign.
    uint16_t crc = static_cast<uint16_t>(static_cast<uint8_t>(block[0]) | static_cast<uint8_t>(block[1]) << 8);
    // The CRC covers all that follows it, the length included, so a changed length is noticed too.
    EXPECT_EQ(crc, lzhuf_crc(block.substr(2)));
    // Twelve characters give 0C in the lowest of four length bytes. The size 4 is passed because
    // the literal would otherwise end at its first NUL.
    EXPECT_EQ(block.substr(2, 4), std::string("\x0C\0\0\0", 4));
}

TEST(Lzhuf, TheCrcIsTheXmodemCrc) {
    // The check value of CRC-16/XMODEM.
    EXPECT_EQ(lzhuf_crc("123456789"), 0x31C3);
    // No input leaves the starting value, which is 0 for this CRC.
    EXPECT_EQ(lzhuf_crc(""), 0);
}

TEST(Lzhuf, RepeatedTextCompresses) {
    std::string text = random_lines(10000, 5);
    EXPECT_LT(lzhuf_encode(text).size(), text.size() / 2);
}

TEST(Lzhuf, ADamagedBlockIsRefusedByItsCrc) {
    std::string text = random_lines(5000, 9);
    std::string block = lzhuf_encode(text);
    // Starts filled, so that the check below shows a refusal empties the output.
    std::string back = "left over";
    // The places cover both CRC bytes, the length, the first byte after it, the middle and the
    // last byte.
    for (size_t at : {size_t{0}, size_t{1}, size_t{3}, size_t{6}, block.size() / 2, block.size() - 1}) {
        std::string damaged = block;
        // Flipping one bit always changes the byte, and a CRC detects every single-bit error.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        EXPECT_EQ(lzhuf_decode(damaged, back, 1 << 20), 1) << "byte " << at;
        EXPECT_EQ(back, "");
    }
}

TEST(Lzhuf, ACutBlockIsRefused) {
    std::string block = lzhuf_encode(random_lines(5000, 4));
    std::string back;
    // The cuts leave nothing, a broken head, a head without code, and a block one byte short.
    for (size_t size : {size_t{0}, size_t{5}, LZHUF_HEAD_SIZE, block.size() - 1})
        EXPECT_EQ(lzhuf_decode(block.substr(0, size), back, 1 << 20), 1) << size << " bytes";
}

TEST(Lzhuf, ACodeThatEndsBeforeItsLengthIsRefusedEvenWithItsCrcRight) {
    // The length says more than the code holds; the CRC is made to fit.
    std::string block = lzhuf_encode("short text");
    std::string framed = block.substr(2);
    // The lowest length byte goes from 10 to 200 while the other three stay 0, so the block claims
    // 200 characters and holds code for ten.
    framed[0] = static_cast<char>(200);
    uint16_t crc = lzhuf_crc(framed);
    // With the CRC worked out again and put in front low byte first, the refusal has to come from
    // the code running out.
    std::string forged = std::string{static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)} + framed;
    std::string back;
    EXPECT_EQ(lzhuf_decode(forged, back, 1 << 20), 1);
}

TEST(Lzhuf, ALengthAboveTheLimitIsRefusedBeforeDecoding) {
    std::string block = lzhuf_encode(std::string(1000, 'a'));
    std::string back;
    // The limit is inclusive: a text of 1000 is refused at 999 and accepted at 1000.
    EXPECT_EQ(lzhuf_decode(block, back, 999), 1);
    EXPECT_EQ(lzhuf_decode(block, back, 1000), 0);
}
