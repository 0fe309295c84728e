// The UU line coding on its own: known lines, the blank for a 0 value, the
// zero pad bits of a short line, the lines that end the data, and a round
// trip over every length and byte value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/uu_codec.h"

namespace {

// Checks the line encoder and decoder without any dialog or file. Two tables pin exact results in
// each direction, one test measures a full line, and the last sends each encoded line back through
// the decoder. Both coders append to the string they are given, so the tests start from an empty
// one, or from known text to show that it survives.
std::string encoded(const std::string& bytes, int n) {
    std::string out;
    uu_encode_line(reinterpret_cast<const uint8_t*>(bytes.data()), n, out);
    return out;
}

struct EncodeCase {
    const char* name;
    std::string buffer;  // what the read buffer holds
    int n;               // how many of its bytes are real
    std::string line;
};

// googletest finds this by the argument's namespace, so it stays beside the struct; without it a
// failing case would print as raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class UuEncodeLine : public testing::TestWithParam<EncodeCase> {};

TEST_P(UuEncodeLine, GivesTheLine) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(encoded(c.buffer, c.n), c.line);
}

// "Cat" is 43 61 74 in hex, which splits into the 6-bit values 16, 54, 5 and 52; adding 32 to each
// gives 0V%T, and the count 3 becomes '#'. With only "Ca" real, the third value is 4, '$'; a
// leftover FF let through would make it 7.
INSTANTIATE_TEST_SUITE_P(Lines, UuEncodeLine,
                         testing::Values(EncodeCase{"three_letters", "Cat", 3, "#0V%T"},
                                         // A 6-bit value of 0 is a blank, never a backquote.
                                         EncodeCase{"zero_bytes_as_blanks", std::string(3, '\0'), 3, "#    "},
                                         EncodeCase{"top_values", "\xFF\xFF\xFF", 3, "#____"},
                                         // The last group is written whole, its missing bytes as zero
                                         // whatever the buffer holds behind the real ones.
                                         EncodeCase{"one_byte_with_zeros_behind", std::string("A\0\0", 3), 1, "!00  "},
                                         EncodeCase{"one_byte_with_leftovers_behind", "A\xFF\xFF", 1, "!00  "},
                                         EncodeCase{"two_bytes_with_a_leftover", "Ca\xFF", 2, "\"0V$ "}),
                         [](const testing::TestParamInfo<EncodeCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

TEST(UuEncodeLine, FullLineHoldsFortyFiveBytesInSixtyCharacters) {
    std::string bytes(UU_LINE_BYTES, 'x');
    std::string line = encoded(bytes, UU_LINE_BYTES);
    EXPECT_EQ(line.size(), 61u);
    // The count is coded like the data: 45 + 32 is 77, 'M'.
    EXPECT_EQ(line[0], 'M');
    EXPECT_EQ(line.find('`'), std::string::npos);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "the caller ends the line";
}

struct DecodeCase {
    const char* name;
    std::string line;
    int result;
    std::string bytes;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class UuDecodeLine : public testing::TestWithParam<DecodeCase> {};

TEST_P(UuDecodeLine, GivesTheBytesOrTheEnd) {
    const DecodeCase& c = GetParam();
    // The cases that end the data expect no bytes, so there this text must come back unchanged.
    std::string out = "before";
    EXPECT_EQ(uu_decode_line(c.line, out), c.result);
    EXPECT_EQ(out, "before" + c.bytes) << "appended to what was there";
}

// In "!0?__" the count is 1, so only the top two bits of '?' (31) matter: 16 and 01 join to 0x41,
// 'A', and the set pad bits are ignored. No data line can start with 'e', as the highest count
// gives 'M'.
INSTANTIATE_TEST_SUITE_P(
    Lines, UuDecodeLine,
    testing::Values(DecodeCase{"three_letters", "#0V%T", 0, "Cat"},
                    DecodeCase{"blanks_are_zero", "#    ", 0, std::string(3, '\0')},
                    DecodeCase{"backquotes_are_zero_too", "#````", 0, std::string(3, '\0')},
                    DecodeCase{"length_says_how_many_are_real", "!0?__", 0, "A"},
                    DecodeCase{"two_of_a_group", "\"0V'_", 0, "Ca"},
                    DecodeCase{"missing_characters_count_as_zero", "#0V", 0, std::string("C`\0", 3)},
                    DecodeCase{"blank_length_ends", " ", 1, ""}, DecodeCase{"backquote_length_ends", "`", 1, ""},
                    DecodeCase{"end_line_ends", "end", 1, ""}, DecodeCase{"end_with_more_ends", "end of it", 1, ""},
                    DecodeCase{"empty_line_ends", "", 1, ""}),
    [](const testing::TestParamInfo<DecodeCase>& test_info) { return std::string(test_info.param.name); });

TEST(UuLines, EveryLengthAndByteValueComesBack) {
    // The extra line's worth lets the last start, 252, still read 45 bytes. As 37 is odd, any 256
    // bytes in a row hold every value once.
    std::vector<uint8_t> bytes(256 + UU_LINE_BYTES);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t start = 0; start < 256; start += 7) {
        for (int n = 1; n <= UU_LINE_BYTES; ++n) {
            std::string line;
            uu_encode_line(bytes.data() + start, n, line);
            // Adding 2 rounds up to whole groups: 4 bytes take 2 groups, so 9 characters with the
            // count.
            ASSERT_EQ(line.size(), 1 + 4 * static_cast<size_t>((n + 2) / 3)) << "n = " << n;
            std::string out;
            ASSERT_EQ(uu_decode_line(line, out), 0);
            ASSERT_EQ(out, std::string(bytes.begin() + static_cast<long>(start),
                                       bytes.begin() + static_cast<long>(start) + n))
                << "start " << start << ", n = " << n;
        }
    }
}

}  // namespace
