// The YAPP packet reader, fed a byte at a time: each packet is whole exactly
// at its last byte, with its kind and data field, and the reader is ready
// for the next one straight after.
#include <gtest/gtest.h>

#include <string>

#include "transfer/yapp.h"
#include "transfer/yapp_peer.h"

namespace {

using yapp_test::bytes;

// One packet as raw bytes, with the kind and data field due at its last byte. YAPP_NONE is a
// result as well: a lone 'h' or the pair 06 06 is still reported as whole, so a caller must look
// at the type before it takes a packet as real.
struct ReaderCase {
    const char* what;
    std::string input;
    uint16_t type;
    std::string data;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.what; }

// Test names in gtest take no spaces or punctuation, so "data length 0 carries 256 bytes" becomes
// datalength0carries256bytes. Two descriptions that differ only in the dropped characters would
// give the same name twice, which gtest refuses.
std::string case_name(const testing::TestParamInfo<ReaderCase>& test_info) {
    std::string name;
    for (const char* p = test_info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

class YappReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(YappReader, PacketIsWholeAtItsLastByte) {
    const ReaderCase& c = GetParam();
    yapp_reader r;
    // Written as i + 1 < size so that nothing wraps below zero. A one-byte input skips the loop
    // and must be whole at once; the 258 bytes of a full data packet must give 0 for the first
    // 257.
    for (size_t i = 0; i + 1 < c.input.size(); ++i)
        ASSERT_EQ(yapp_reader_feed(r, static_cast<uint8_t>(c.input[i])), 0) << "whole after byte " << i;
    ASSERT_EQ(yapp_reader_feed(r, static_cast<uint8_t>(c.input.back())), 1);
    EXPECT_EQ(r.type, c.type);
    // Built from pointer and length, because the data may hold NUL bytes, as the header case does.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data), r.len), c.data);
    // The next packet reads afresh.
    EXPECT_EQ(yapp_reader_feed(r, 0x06), 0);
    // 06 05 goes to the same reader with no reset between, so a length or position left over from
    // the case's packet would show here.
    EXPECT_EQ(yapp_reader_feed(r, 0x05), 1);
    EXPECT_EQ(r.type, YAPP_CA);
}

std::string all_values() {
    std::string s;
    for (int v = 0; v < 256; ++v) s += static_cast<char>(v);
    return s;
}

// The header text is split before its "1", since "\01" would be read as one octal escape, and its
// length of 5 is given because the text holds a NUL. A length byte of 0 stands for 256, so 255 is
// the largest length that is sent as itself.
INSTANTIATE_TEST_SUITE_P(
    Packets, YappReader,
    testing::Values(
        ReaderCase{"receive ready", bytes({0x06, 0x01}), YAPP_RR, ""},
        ReaderCase{"receive file", bytes({0x06, 0x02}), YAPP_RF, ""},
        ReaderCase{"ack end of file", bytes({0x06, 0x03}), YAPP_AF, ""},
        ReaderCase{"ack end of transmission", bytes({0x06, 0x04}), YAPP_AT, ""},
        ReaderCase{"cancel ack", bytes({0x06, 0x05}), YAPP_CA, ""},
        ReaderCase{"ack of no kind", bytes({0x06, 0x06}), YAPP_NONE, ""},
        ReaderCase{"send init", bytes({0x05, 0x01}), YAPP_SI, ""},
        ReaderCase{"receive init", bytes({0x05, 0x02}), YAPP_RI, ""},
        ReaderCase{"unknown enquiry", bytes({0x05, 0x7F}), YAPP_UNKNOWN_ENQUIRY, ""},
        ReaderCase{"end of file", bytes({0x03, 0x01}), YAPP_EF, ""},
        ReaderCase{"end of file of no kind", bytes({0x03, 0x02}), YAPP_NONE, ""},
        ReaderCase{"end of transmission", bytes({0x04, 0x01}), YAPP_ET, ""},
        ReaderCase{"end of transmission of no kind", bytes({0x04, 0x00}), YAPP_NONE, ""},
        ReaderCase{"a byte no packet starts with", bytes({'h'}), YAPP_NONE, ""},
        ReaderCase{"a zero byte", bytes({0x00}), YAPP_NONE, ""},
        ReaderCase{"header",
                   bytes({0x01, 0x05}) + std::string("A.B\0"
                                                     "1",
                                                     5),
                   YAPP_HD,
                   std::string("A.B\0"
                               "1",
                               5)},
        ReaderCase{"data of one byte", bytes({0x02, 0x01, 0xFF}), YAPP_DT, "\xFF"},
        ReaderCase{"data length 0 carries 256 bytes", bytes({0x02, 0x00}) + all_values(), YAPP_DT, all_values()},
        ReaderCase{"data of 255 bytes", bytes({0x02, 0xFF}) + all_values().substr(1), YAPP_DT, all_values().substr(1)},
        ReaderCase{"cancel without reason", bytes({0x18, 0x00}), YAPP_CN, ""},
        ReaderCase{"cancel with reason", bytes({0x18, 0x02, 'N', 'o'}), YAPP_CN, "No"},
        ReaderCase{"not ready", bytes({0x15, 0x03}) + "Out", YAPP_NR, "Out"},
        ReaderCase{"text", bytes({0x10, 0x02, 0x06, 0x01}), YAPP_TX, bytes({0x06, 0x01})},
        ReaderCase{"empty text", bytes({0x10, 0x00}), YAPP_TX, ""}),
    case_name);

}  // namespace
