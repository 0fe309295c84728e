// The AGW frame codec against the interface's byte layout, frames a server
// may get wrong, and the server's monitor texts as the node's monitor lines.
#include "node/agw_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A header laid out by hand: 36 bytes, little-endian.
std::string header(uint32_t port, char kind, uint8_t pid, const std::string& from, const std::string& to,
                   uint32_t len) {
    // All 36 bytes start as NUL, so bytes 5 and 7, the unused end of each call field and the last
    // four bytes need no writing of their own.
    std::string h(AGW_HEADER_SIZE, '\0');
    // The cast keeps the low byte of each shifted value, so port 0x0102 is laid out as 02 01 00
    // 00.
    for (int i = 0; i < 4; ++i) h[static_cast<size_t>(i)] = static_cast<char>(port >> (8 * i));
    h[4] = kind;
    h[6] = static_cast<char>(pid);
    // The count replaced equals the length put in, so the header stays 36 bytes long. A call of
    // ten characters fills its field and leaves no NUL, which is how a test builds an unterminated
    // field.
    h.replace(8, std::min<size_t>(from.size(), 10), from.substr(0, 10));
    h.replace(18, std::min<size_t>(to.size(), 10), to.substr(0, 10));
    // The length comes from the caller and not from any data, so a test can claim more or less
    // than it sends.
    for (int i = 0; i < 4; ++i) h[static_cast<size_t>(28 + i)] = static_cast<char>(len >> (8 * i));
    return h;
}

// A text with the NUL a server ends it with.
std::string nul(const std::string& text) { return text + std::string(1, '\0'); }

// Feeds bytes; returns the frames decoded, and whether the decoder said BAD.
struct Fed {
    std::vector<AgwFrame> frames;
    bool bad = false;
};
// The decoder belongs to the caller and keeps a half-read frame between calls. Feeding stops at
// the first BAD, so bytes after it are not pushed.
Fed feed(AgwDecoder& d, const std::string& bytes) {
    Fed out;
    for (char c : bytes) {
        AgwDecoder::Result r = d.push(static_cast<uint8_t>(c));
        if (r == AgwDecoder::FRAME) out.frames.push_back(d.frame());
        if (r == AgwDecoder::BAD) {
            out.bad = true;
            break;
        }
    }
    return out;
}

TEST(AgwFrame, EncodesTheHeaderLayout) {
    AgwFrame f;
    f.port = 0x0102;
    f.kind = 'D';
    f.pid = 0xF0;
    f.call_from = "G0ABC-1";
    f.call_to = "G4DEF";
    f.data = "hello\r";
    std::string bytes = agw_encode(f);
    // The expected bytes come from the hand-laid header and not from the decoder, so an error
    // shared by encoder and decoder would still show.
    EXPECT_EQ(bytes, header(0x0102, 'D', 0xF0, "G0ABC-1", "G4DEF", 6) + "hello\r");
    EXPECT_EQ(bytes.size(), 36u + 6u);
    // The length 8 must be given, because a string built from the bare literal would end at its
    // first NUL.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x02\x01\0\0D\0\xF0\0", 8));
    EXPECT_EQ(bytes.substr(28, 8), std::string("\x06\0\0\0\0\0\0\0", 8));
}

TEST(AgwFrame, LongCallIsCutSoThatItsFieldEndsInNul) {
    AgwFrame f;
    f.kind = 'X';
    // Twelve letters for a field of ten bytes: nine are kept and the tenth byte is the NUL.
    f.call_from = "ABCDEFGHIJKL";
    std::string bytes = agw_encode(f);
    EXPECT_EQ(bytes.substr(8, 10), std::string("ABCDEFGHI\0", 10));
}

TEST(AgwFrame, DecodesWhatItEncodes) {
    AgwFrame f;
    f.port = 3;
    f.kind = 'v';
    f.call_from = "G0ABC";
    f.call_to = "G4DEF-15";
    f.data = agw_via_data({"G1AAA", "G2BBB-2"});
    AgwDecoder d;
    // Two frames go in back to back, the second without data, so the decoder must find the next
    // header by itself and report a frame at the end of a bare header.
    Fed got = feed(d, agw_encode(f) + agw_encode(AgwFrame{0, 'm', 0, "", "", ""}));
    ASSERT_EQ(got.frames.size(), 2u);
    EXPECT_EQ(got.frames[0].port, 3u);
    EXPECT_EQ(got.frames[0].kind, 'v');
    EXPECT_EQ(got.frames[0].call_from, "G0ABC");
    EXPECT_EQ(got.frames[0].call_to, "G4DEF-15");
    // One count byte and two call fields of ten bytes each make 21 bytes.
    EXPECT_EQ(got.frames[0].data, std::string("\x02"
                                              "G1AAA\0\0\0\0\0"
                                              "G2BBB-2\0\0\0",
                                              21));
    EXPECT_EQ(got.frames[1].kind, 'm');
    EXPECT_TRUE(got.frames[1].data.empty());
}

TEST(AgwFrame, CallFieldsWithoutNulAreCut) {
    AgwDecoder d;
    // The first call fills all ten bytes, and the decoder keeps nine of them.
    Fed got = feed(d, header(0, 'C', 0, "AAAAAAAAAA", "G0ABC   ", 0));
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_EQ(got.frames[0].call_from, "AAAAAAAAA");
    EXPECT_EQ(got.frames[0].call_to, "G0ABC") << "padding blanks go";
}

TEST(AgwFrame, MalformedFramesFromTheServer) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t frames;  // whole frames decoded
        bool bad;       // the stream is given up
    };
    // A stream that merely stops early is not bad, since the decoder is still waiting for the
    // rest. The cap itself is allowed and one byte more is not. In the last case "x" completes a
    // frame of one byte, and the 36 bytes of FF then read as a header with length 0xFFFFFFFF.
    const Case cases[] = {
        {"short header", header(0, 'D', 0, "G4DEF", "G0ABC", 5).substr(0, 20), 0, false},
        {"data cut short", header(0, 'D', 0, "G4DEF", "G0ABC", 5) + "hel", 0, false},
        {"oversized", header(0, 'D', 0, "G4DEF", "G0ABC", AGW_DATA_CAP + 1) + "x", 0, true},
        {"huge length", header(0, 'D', 0, "G4DEF", "G0ABC", 0xFFFFFFFF), 0, true},
        {"largest allowed", header(0, 'D', 0, "G4DEF", "G0ABC", AGW_DATA_CAP) + std::string(AGW_DATA_CAP, 'x'), 1,
         false},
        // A length that claims less than was sent: the rest is read as the
        // next header, whose length is garbage beyond the cap.
        {"length too small", header(0, 'D', 0, "G4DEF", "G0ABC", 1) + "x" + std::string(36, '\xFF'), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new decoder, because several of them end in the middle of a frame or
        // in BAD.
        AgwDecoder d;
        Fed got = feed(d, c.bytes);
        EXPECT_EQ(got.frames.size(), c.frames);
        EXPECT_EQ(got.bad, c.bad);
    }
}

TEST(AgwFrame, ResetStartsAtAFrameBoundary) {
    AgwDecoder d;
    // Two of five data bytes are in when the reset comes. Without it the next header would lose
    // its first three bytes to the old frame.
    feed(d, header(0, 'D', 0, "G4DEF", "G0ABC", 5) + "he");
    d.reset();
    Fed got = feed(d, header(0, 'Y', 0, "G0ABC", "G4DEF", 4) + std::string("\x07\0\0\0", 4));
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_EQ(got.frames[0].kind, 'Y');
    EXPECT_EQ(got.frames[0].data, std::string("\x07\0\0\0", 4));
}

TEST(AgwFrame, NoticeTexts) {
    EXPECT_EQ(agw_text(nul("*** CONNECTED With Station G4DEF\r")), "*** CONNECTED With Station G4DEF");
    EXPECT_EQ(agw_text("*** DISCONNECTED RETRYOUT With G4DEF"), "*** DISCONNECTED RETRYOUT With G4DEF");
    // The text ends at the first NUL, and then the closing CR goes, so seven bytes become "a".
    EXPECT_EQ(agw_text(std::string("a\r\0junk", 7)), "a");
}

// ---- Monitor texts -----------------------------------------------------------------

struct MonitorCase {
    // Also the last part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string agw;
    // Empty when the text must be turned down as a whole.
    std::string node;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of MonitorCase. A
// failure then shows the case's name and not its raw bytes.
void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

class AgwMonitor : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(AgwMonitor, BecomesTheNodesMonitorLines) { EXPECT_EQ(agw_monitor_lines(GetParam().agw), GetParam().node); }

// The node's line drops the pid, the length and the time, and keeps P or F only when its value is
// 1. The CR that closes the server's text does not become an empty line. The port is the node's
// own: "no_time" says port 2 and still gives Port=1.
const MonitorCase MONITOR_CASES[] = {
    {"ui", nul(" 1:Fm GB7XYZ To MAIL <UI pid=F0 Len=15 >[12:34:56]\rMAIL FOR: G0ABC\r\r"),
     "GB7XYZ>MAIL Port=1 <UI>:\rMAIL FOR: G0ABC\r"},
    {"ui_via", " 1:Fm G4DEF To BEACON Via G1AAA*,G2BBB <UI pid=F0 Len=2 >[00:00:01]\rhi\r",
     "G4DEF>BEACON,G1AAA*,G2BBB Port=1 <UI>:\rhi\r"},
    {"info", nul(" 1:Fm G0AAA To G0BBB <I S0 R0 pid=0xF0 Len=6 P=0 >[15:45:41]\rhello\r\r"),
     "G0AAA>G0BBB Port=1 <I S0 R0>:\rhello\r"},
    {"two_lines", " 1:Fm G0AAA To G0BBB <I S1 R0 pid=0xF0 Len=6 P=0 >[15:45:41]\rab\rcd\r\r",
     "G0AAA>G0BBB Port=1 <I S1 R0>:\rab\rcd\r"},
    {"sabme", nul(" 1:Fm G0AAA To G0BBB <SABME P=1 >[15:45:29]\r"), "G0AAA>G0BBB Port=1 <SABME P>\r"},
    {"ua", " 1:Fm G0BBB To G0AAA <UA F=1 >[15:45:29]\r", "G0BBB>G0AAA Port=1 <UA F>\r"},
    {"rr", " 1:Fm G0BBB To G0AAA <RR R1 F=0 >[15:45:41]\r", "G0BBB>G0AAA Port=1 <RR R1>\r"},
    {"xid_body_dropped", nul(" 1:Fm G0AAA To G0BBB <XID P=1 Len=27 >[15:45:29]\r\x82\x80\r"),
     "G0AAA>G0BBB Port=1 <XID P>\r"},
    {"no_time", " 2:Fm G0AAA To G0BBB <DISC P=1 >", "G0AAA>G0BBB Port=1 <DISC P>\r"},
    {"not_monitor", "hello there\r", ""},
    {"no_control", " 1:Fm G0AAA To G0BBB [12:00:00]\r", ""},
    {"bad_source", " 1:Fm G0A>AA To G0BBB <UA F=1 >\r", ""},
    {"bad_path", " 1:Fm G0AAA To G0BBB Via G1A\x01 <UA F=1 >\r", ""},
    {"missing_to", " 1:Fm G0AAA G0BBB <UA F=1 >\r", ""},
    {"empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, AgwMonitor, ::testing::ValuesIn(MONITOR_CASES),
                         [](const ::testing::TestParamInfo<MonitorCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

}  // namespace
