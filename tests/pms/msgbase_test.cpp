// The message base files byte for byte: the records, a new base, the
// upgrade of the earlier index, the banned list, the log, appending and the
// newest-first scan; and the address split and date layouts.
#include "pms/msgbase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/state.h"
#include "core/config.h"
#include "harness/vm.h"
#include "platform/dos.h"
#include "pms/listing.h"
#include "pms/settings.h"

namespace {

// Puts the low byte first: 0x0102 becomes the bytes 02 01. The string is built from a braced list
// of two chars, so a zero byte is kept and does not end it.
std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Writes the low word, then the high word, each low byte first: 0x0A0B0C0D becomes 0D 0C 0B 0A.
// The cast to 16 bits drops the high half for the first call.
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }

// The six bytes of vornpms.sys: the count of users, the last message number handed out and the
// count of messages not killed.
std::string header_bytes(uint16_t users, uint16_t last, uint16_t active) {
    return le16(users) + le16(last) + le16(active);
}

// The ten bytes of one record, built without msg_index_pack, so an error in that function cannot
// hide in the expected value as well.
std::string index_bytes(uint32_t offset, uint16_t size, uint16_t flags, uint16_t number) {
    return le32(offset) + le16(size) + le16(flags) + le16(number);
}

// A text field of width bytes: the text, then NULs.
std::string field(const std::string& text, size_t width) { return text + std::string(width - text.size(), '\0'); }

// 1 March 2024 10:00:00, the machine's clock at the start, as seconds since 1970.
constexpr int32_t MARCH_1_10H = 1709287200;

// A base in the home directory of a machine, worked on from the test's thread.
class PmsBase : public testing::Test {
protected:
    // The header, the current user, the settings and the logging switch are globals that outlive a
    // test, so each test starts by setting them. No vornpms.sys is written here, so a test that
    // opens the base without calling write_base gets a new one.
    void SetUp() override {
        program.home_dir = vm.home();
        pms_logging = 1;
        cfg.gmt_offset = 0;
        pms_base.pms_hdr = {};
        pms_base.current_user = {};
        vm.write_file("pms/vornpms.cfg", "");
    }
    // Writes the four files of a base.
    void write_base(const std::string& header, const std::string& index, const std::string& text,
                    const std::string& users = "") {
        // The bytes go in as given, with no check that header, index and text agree; the tests of
        // damaged or half-written bases depend on that. Without a users argument vornpms.usr
        // becomes an empty file, so the header should then count 0 users unless the mismatch is
        // what is tested.
        vm.write_file("pms/vornpms.sys", header);
        vm.write_file("pms/vornpms.idx", index);
        vm.write_file("pms/vornpms.msg", text);
        vm.write_file("pms/vornpms.usr", users);
    }
    // Appends a message with body lines.
    void append(uint16_t flags, const std::string& to, const std::vector<std::string>& body) {
        // Goes through the program's own begin, line and end calls. Sender, subject and date are
        // fixed, so an expected block always has "G0ABC", "Hello" and "0103/1000" as its second to
        // fourth lines.
        pms_append m;
        pms_append_begin(m, flags, to, "G0ABC", "Hello", "0103/1000");
        for (const std::string& line : body) pms_append_line(m, line);
        pms_append_end(m);
    }
    // Made anew with the fixture object for each test, and before SetUp runs, so files of one test
    // are not seen by the next.
    VirtualMachine vm;
};

}  // namespace

// Nearly every byte of the numbers is different, so swapped fields or a wrong byte order show up.
// The sizes add up as 8 + 10 + 8 for the texts, 2 for the flags, then 4 + 2 + 2 + 4 + 2 + 4, which
// is 46.
TEST(PmsRecords, UserRecordIsFortySixBytesFieldByField) {
    pms_user u;
    u.call = "G4XYZ";
    u.name = "John";
    u.home_bbs = "GB7ABC";
    u.flags = USER_EXPERT | USER_COLOUR;
    u.last_call = 0x01020304;
    u.calls = 0x0506;
    u.uploads = 0x0708;
    u.upload_bytes = 0x090A0B0C;
    u.downloads = 0x0D0E;
    u.download_bytes = 0x0F101112;
    uint8_t bytes[PMS_USER_SIZE];
    pms_user_pack(u, bytes);
    // The flags are 0x000A, written as 0A 00. The zero byte needs its own one-character string,
    // because a literal "\0" added to a string would count as empty.
    std::string expected = field("G4XYZ", 8) + field("John", 10) + field("GB7ABC", 8) + "\x0A" + std::string(1, '\0') +
                           le32(0x01020304) + le16(0x0506) + le16(0x0708) + le32(0x090A0B0C) + le16(0x0D0E) +
                           le32(0x0F101112);
    ASSERT_EQ(expected.size(), PMS_USER_SIZE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), expected);
    pms_user back = pms_user_unpack(bytes);
    EXPECT_EQ(back.call, "G4XYZ");
    EXPECT_EQ(back.name, "John");
    EXPECT_EQ(back.home_bbs, "GB7ABC");
    EXPECT_EQ(back.flags, USER_EXPERT | USER_COLOUR);
    EXPECT_EQ(back.last_call, 0x01020304);
    EXPECT_EQ(back.calls, 0x0506);
    EXPECT_EQ(back.uploads, 0x0708);
    EXPECT_EQ(back.upload_bytes, 0x090A0B0Cu);
    EXPECT_EQ(back.downloads, 0x0D0E);
    EXPECT_EQ(back.download_bytes, 0x0F101112u);
}

// Packing cuts a text to its width less one, so a NUL always fits: ten letters of callsign become
// seven. Unpacking applies the same limit, so a field filled to its last byte does not run on into
// the next one.
TEST(PmsRecords, TextFieldsAreCutAndReadUpToTheirNul) {
    pms_user u;
    u.call = "ABCDEFGHIJ";
    u.name = "Maximilian";
    // The length of 5 is given so that the NUL and the "CD" behind it become part of the string;
    // packing must then write zeros in their place.
    u.home_bbs = std::string("AB\0CD", 5);
    uint8_t bytes[PMS_USER_SIZE];
    pms_user_pack(u, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), field("ABCDEFG", 8)) << "7 characters and the NUL";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes) + 8, 10), field("Maximilia", 10));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes) + 18, 8), field("AB", 8));
    // A damaged record without NULs, and bytes after a NUL, are never read.
    std::string damaged = std::string(8, 'X') + "Jo" + std::string(1, '\0') + "hnnnnnn" + std::string(28, '\xFF');
    // The name field holds "Jo", a NUL and seven more letters, ten bytes in all. The 28 bytes of
    // FF behind it fill the remaining fields, so the signed last_call reads as -1.
    pms_user back = pms_user_unpack(reinterpret_cast<const uint8_t*>(damaged.data()));
    EXPECT_EQ(back.call, "XXXXXXX");
    EXPECT_EQ(back.name, "Jo");
    EXPECT_EQ(back.last_call, -1);
}

// The flags value 9 is MSG_PERSONAL and MSG_READ together. The number 0xFFFE must come back as
// 65534, which a signed 16-bit field would turn negative.
TEST(PmsRecords, HeaderAndIndexRecordsAreLittleEndian) {
    uint8_t h[PMS_HEADER_SIZE];
    pms_header_pack({0x0102, 0x0304, 0x0506}, h);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), sizeof h), header_bytes(0x0102, 0x0304, 0x0506));
    uint8_t m[MSG_INDEX_SIZE];
    msg_index_pack({0x0A0B0C0D, 0x0102, MSG_PERSONAL | MSG_READ, 0xFFFE}, m);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m), sizeof m), index_bytes(0x0A0B0C0D, 0x0102, 9, 0xFFFE));
    msg_index back = msg_index_unpack(m);
    EXPECT_EQ(back.text_offset, 0x0A0B0C0Du);
    EXPECT_EQ(back.number, 0xFFFE);
}

TEST(PmsAddress, SplitAtTheFirstAt) {
    struct Case {
        std::string to;
        bool first_element;
        std::string call, bbs;
    };
    const std::vector<Case> cases = {
        {"CALL1  @  BBS1.REG.EU", false, "CALL1", "BBS1.REG.EU"},
        {"CALL1  @  BBS1.REG.EU", true, "CALL1", "BBS1"},
        {"ALL", true, "ALL", ""},
        {"CALL1 @", false, "CALL1", ""},
        {"@BBS1", false, "", "BBS1"},
        {"A@B@C.D", true, "A", "B@C"},
        {"", true, "", ""},
    };
    for (const Case& c : cases) {
        pms_address a = pms_split_address(c.to, c.first_element);
        EXPECT_EQ(a.call, c.call) << c.to;
        EXPECT_EQ(a.bbs, c.bbs) << c.to << (c.first_element ? " (first element)" : "");
    }
}

// The second case adds 10 days and 3723 seconds, which is 1 h 2 min 3 s, and so gives 11:02:03 on
// the 11th. The date line is day and month, then hour and minute, with the seconds dropped, not
// rounded. A one-digit day is padded with a space, which keeps the text at 24 characters.
TEST(PmsDates, TwentyFourCharacterLayoutAndDateLine) {
    struct Case {
        int32_t t;
        std::string text, line;
    };
    const std::vector<Case> cases = {
        {MARCH_1_10H, "Fri Mar  1 10:00:00 2024", "0103/1000"},
        {MARCH_1_10H + 10 * 86400 + 3723, "Mon Mar 11 11:02:03 2024", "1103/1102"},
        {0, "Thu Jan  1 00:00:00 1970", "0101/0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pms_date_text(c.t), c.text);
        EXPECT_EQ(pms_date_text(c.t).size(), 24u);
        EXPECT_EQ(pms_date_line(c.t), c.line);
    }
}

// The missing vornpms.sys is what makes the base new, even though other files of it exist. The
// counts left in memory must be cleared too, or the next header written would bring 3, 4 and 5
// back.
TEST_F(PmsBase, NewBaseIsFourFilesAndTruncatesWhatWasThere) {
    vm.write_file("pms/vornpms.usr", std::string(PMS_USER_SIZE, 'x'));
    vm.write_file("pms/vornpms.idx", "stale");
    pms_base.pms_hdr = {3, 4, 5};
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(0, 0, 0));
    EXPECT_EQ(vm.read_file("pms/vornpms.usr"), "");
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"), "");
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), "");
    EXPECT_EQ(pms_base.pms_hdr.user_count, 0);
    EXPECT_EQ(pms_base.pms_hdr.last_number, 0);
}

TEST_F(PmsBase, ExistingHeaderIsRead) {
    // The users file needs two whole records here, since opening lowers a user count that is
    // higher than the records present.
    write_base(header_bytes(2, 0, 0), "", "", std::string(2 * PMS_USER_SIZE, '\0'));
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    EXPECT_EQ(pms_base.pms_hdr.user_count, 2);
}

// Indexes of the earlier layout: 24 bytes, and 40 bytes, which is also a
// whole number of present records.
TEST_F(PmsBase, EightByteIndexBecomesTenBytesNumberedByPosition) {
    // Three old records are 24 bytes, which is no multiple of ten, but five are 40 bytes, the same
    // as four present records. Divisibility by ten alone therefore cannot tell the layouts apart.
    for (uint16_t count : {uint16_t{3}, uint16_t{5}}) {
        std::string text, old_index, expected;
        for (uint16_t i = 0; i < count; ++i) {
            // The first message is personal, the second is killed and read, and the others have no
            // flags, so the conversion is seen to carry flags over and to number a killed record
            // like any other.
            uint16_t flags = i == 1 ? MSG_KILLED | MSG_READ : (i == 0 ? MSG_PERSONAL : 0);
            uint32_t offset = static_cast<uint32_t>(text.size());
            std::string body = i == 1 ? "xy\n" : "";
            text += "A\nB\nS\n0103/1000\n" + body + "\x1a";
            // The size counts the body's characters without line ends, so "xy" and its line feed
            // count as 2.
            uint16_t size = static_cast<uint16_t>(body.empty() ? 0 : 2);
            old_index += le32(offset) + le16(size) + le16(flags);
            expected += index_bytes(offset, size, flags, static_cast<uint16_t>(i + 1));
        }
        write_base(header_bytes(0, count, 2), old_index, text);
        ASSERT_EQ(pms_open_base(PmsMode::local), 0);
        EXPECT_EQ(vm.read_file("pms/vornpms.idx"), expected) << count << " records";
        // No file of this name may remain beside the converted index.
        EXPECT_FALSE(vm.file_exists("pms/vornpms.i$$"));
        EXPECT_EQ(vm.read_file("pms/vornpms.msg"), text) << "the text is left alone";
    }
}

// Indexes whose length passes the earlier layout's test but that are of the
// present layout, or empty, stay as they are.
TEST_F(PmsBase, IndexOfTheLengthButThePresentLayoutStays) {
    // Five old records and four present ones both take 40 bytes. In the second case 8192 times 8
    // is 65536, which is 0 in 16 bits and so would match an empty file.
    struct Case {
        const char* what;
        uint16_t last_number;
        std::string index;
    };
    // Number 3 is absent, so numbering these records again by position would turn 4 and 5 into 3
    // and 4 and the comparison would notice. The offsets 0, 20, 60 and 80 all lie inside the 100
    // bytes of text.
    std::string four;
    for (uint16_t n : {uint16_t{1}, uint16_t{2}, uint16_t{4}, uint16_t{5}})
        four += index_bytes(static_cast<uint32_t>((n - 1) * 20), 0, 0, n);
    const std::vector<Case> cases = {
        {"four records after a tidy, last number 5", 5, four},
        {"empty after killing all, 8192 numbers handed out", 8192, ""},
    };
    for (const Case& c : cases) {
        write_base(header_bytes(0, c.last_number, 0), c.index, std::string(100, 'x'));
        ASSERT_EQ(pms_open_base(PmsMode::local), 0);
        EXPECT_EQ(vm.read_file("pms/vornpms.idx"), c.index) << c.what;
    }
}

// The size 16 is two lines of 8 characters, with their line feeds left out. The second record's
// offset is the length of the first block with its end mark. The header on disk follows each
// append without a separate call, and its user count of 1 is kept.
TEST_F(PmsBase, AppendWritesTheBlockAndTheRecord) {
    write_base(header_bytes(1, 0, 0), "", "", std::string(PMS_USER_SIZE, '\0'));
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    append(MSG_PERSONAL, "G4XYZ", {"line one", "line two"});
    append(0, "ALL @ GB7ABC", {});
    std::string first = "G4XYZ\nG0ABC\nHello\n0103/1000\nline one\nline two\n\x1a";
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), first + "ALL @ GB7ABC\nG0ABC\nHello\n0103/1000\n\x1a");
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"),
              index_bytes(0, 16, MSG_PERSONAL, 1) + index_bytes(static_cast<uint32_t>(first.size()), 0, 0, 2));
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(1, 2, 2));
}

// With an empty index the number can come only from the header: 41 was the last one, so the new
// message is 42. Old numbers are not handed out again just because their messages are gone.
TEST_F(PmsBase, AppendAfterKillingAllNumbersOnFromTheHighest) {
    write_base(header_bytes(0, 41, 0), "", "");
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    append(0, "ALL", {"x"});
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"), index_bytes(0, 1, 0, 42));
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(0, 42, 1));
}

// The three appends get 65535, then 3, then 5: after the top the count goes to 1, never 0, and
// passes over 1, 2 and 4, which are still in the base. The header ends with 5 as the last number
// and 7 messages.
TEST_F(PmsBase, NumbersPast65535StartAgainFromOneSkippingThoseStillInTheBase) {
    std::string index, text;
    for (uint16_t n : {uint16_t{1}, uint16_t{2}, uint16_t{4}, uint16_t{65534}}) {
        index += index_bytes(static_cast<uint32_t>(text.size()), 0, 0, n);
        text += "ALL\nG0ABC\nOld\n0103/1000\n\x1a";
    }
    write_base(header_bytes(0, 65534, 4), index, text);
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    for (int i = 0; i < 3; ++i) append(0, "ALL", {"new"});
    std::string records = vm.read_file("pms/vornpms.idx");
    std::vector<uint16_t> numbers;
    // Takes whole records only; the condition also keeps the unpacking inside the string.
    for (size_t at = 0; at + MSG_INDEX_SIZE <= records.size(); at += MSG_INDEX_SIZE)
        numbers.push_back(msg_index_unpack(reinterpret_cast<const uint8_t*>(records.data() + at)).number);
    EXPECT_EQ(numbers, (std::vector<uint16_t>{1, 2, 4, 65534, 65535, 3, 5})) << "no number names two messages";
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(0, 5, 7));
    // Binary mode, so that bytes of a record that look like a line end or an end mark are read as
    // they are.
    DosFile* f = dos_fopen(vm.home() + "pms/vornpms.idx", "rb");
    ASSERT_NE(f, nullptr);
    msg_index m;
    // The results are record positions counted from 0. Records stay in the order of writing, so
    // after the wrap the numbers no longer rise: 3 stands at position 5, behind 65535 at position
    // 4. A search that relied on rising numbers would miss it.
    EXPECT_EQ(pms_find_message(f, 65535, m), 4) << "found across the wrap";
    EXPECT_EQ(pms_find_message(f, 4, m), 2);
    EXPECT_EQ(pms_find_message(f, 3, m), 5);
    dos_fclose(f);
}

// After 65535 the next free number is 2, since 1 is taken. The last record carries just that
// number, so opening takes it for a message whose header was never written: the last number
// becomes 2 and the active count goes from 2 to 3.
TEST_F(PmsBase, MessageWrittenBeforeItsHeaderIsCountedAcrossTheWrap) {
    std::string index = index_bytes(0, 0, 0, 1) + index_bytes(0, 0, 0, 65535) + index_bytes(0, 0, 0, 2);
    write_base(header_bytes(0, 65535, 2), index, "ALL\nG0ABC\nOld\n0103/1000\n\x1a");
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(0, 2, 3)) << "2 came after 65,535 with 1 in the base";
}

TEST_F(PmsBase, LinesTypedWithALineFeedOrEndMarkCannotBreakTheBlock) {
    write_base(header_bytes(0, 0, 0), "", "");
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    // The seven characters hold an end mark, a line feed and a NUL; each becomes one space, so the
    // size stays 7. The literal is in two pieces because "\x1ab" would be read as a single hex
    // escape, and the length is given because of the NUL.
    append(0, "ALL",
           {std::string("a\x1a"
                        "b\nc\0d",
                        7)});
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), "ALL\nG0ABC\nHello\n0103/1000\na b c d\n\x1a");
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"), index_bytes(0, 7, 0, 1));
}

// Both ends of the range belong to it, and positions count records, not bytes. From 4 to 8 the
// scan meets 7 at position 2 and then 5 at position 1; a range that falls between two numbers
// yields nothing.
TEST_F(PmsBase, ScanNewestFirstOverARange) {
    std::string index;
    // Each offset is set equal to the number, so the callback can tell that it was given the whole
    // record belonging to that position.
    for (uint16_t n : {uint16_t{2}, uint16_t{5}, uint16_t{7}, uint16_t{9}}) index += index_bytes(n, 0, 0, n);
    write_base(header_bytes(0, 9, 4), index, "");
    DosFile* f = dos_fopen(vm.home() + "pms/vornpms.idx", "rb");
    ASSERT_NE(f, nullptr);
    struct Case {
        uint16_t low, high, stop_at;
        std::vector<long> positions;
    };
    const std::vector<Case> cases = {
        {1, 9, 0, {3, 2, 1, 0}}, {4, 8, 0, {2, 1}}, {7, 7, 0, {2}}, {6, 6, 0, {}}, {1, 9, 7, {3, 2}},
    };
    for (const Case& c : cases) {
        std::vector<long> seen;
        pms_scan_newest(f, c.low, c.high, [&](long pos, msg_index& m) {
            seen.push_back(pos);
            EXPECT_EQ(m.text_offset, m.number);
            // A result other than 0 ends the scan after the current record: stopping at 7 has
            // visited positions 3 and 2. A stop_at of 0 never matches, as no record here has that
            // number.
            return m.number == c.stop_at ? 1 : 0;
        });
        EXPECT_EQ(seen, c.positions) << c.low << " to " << c.high;
    }
    dos_fclose(f);
}

// "G4XY" is stored behind "G4XYZ", so a search that compared only the beginning would stop at the
// wrong user. The result is 0 for found and 1 for not found, and the position is a byte offset: 46
// is the second record.
TEST_F(PmsBase, FindUserByExactCallsign) {
    pms_user a, b;
    a.call = "G4XYZ";
    a.name = "John";
    b.call = "G4XY";
    b.name = "Ann";
    uint8_t ra[PMS_USER_SIZE], rb[PMS_USER_SIZE];
    pms_user_pack(a, ra);
    pms_user_pack(b, rb);
    std::string users =
        std::string(reinterpret_cast<char*>(ra), sizeof ra) + std::string(reinterpret_cast<char*>(rb), sizeof rb);
    write_base(header_bytes(2, 0, 0), "", "", users);
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    EXPECT_EQ(pms_find_user("G4XY"), 0);
    EXPECT_EQ(pms_base.current_user.name, "Ann");
    EXPECT_EQ(pms_base.current_user_pos, 46);
    EXPECT_EQ(pms_find_user("G4XYZ"), 0);
    EXPECT_EQ(pms_base.current_user_pos, 0);
    EXPECT_EQ(pms_find_user("g4xyz"), 1) << "case matters";
    EXPECT_EQ(pms_find_user("G4X"), 1);
    // A user count beyond the file's records finds nothing more and does not fail.
    pms_base.pms_hdr.user_count = 5;
    // The count was raised in memory after the opening, because the opening itself would have
    // brought it down to the two records. The search must therefore stop at the end of the file.
    EXPECT_EQ(pms_find_user("G9ZZZ"), 1);
}

// The search must come first: it fills current_user and remembers its position, and pms_save_user
// writes back to that position. The first record is compared as well, to show that the write
// touched nothing before it.
TEST_F(PmsBase, SavedUserGoesBackToItsPlace) {
    pms_user a, b;
    a.call = "G4XYZ";
    b.call = "G8AAA";
    uint8_t ra[PMS_USER_SIZE], rb[PMS_USER_SIZE];
    pms_user_pack(a, ra);
    pms_user_pack(b, rb);
    std::string users =
        std::string(reinterpret_cast<char*>(ra), sizeof ra) + std::string(reinterpret_cast<char*>(rb), sizeof rb);
    write_base(header_bytes(2, 0, 0), "", "", users);
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    ASSERT_EQ(pms_find_user("G8AAA"), 0);
    pms_base.current_user.name = "Fred";
    pms_base.current_user.calls = 7;
    pms_save_user();
    std::string after = vm.read_file("pms/vornpms.usr");
    ASSERT_EQ(after.size(), 92u);
    EXPECT_EQ(after.substr(0, 46), users.substr(0, 46));
    b.name = "Fred";
    b.calls = 7;
    pms_user_pack(b, rb);
    EXPECT_EQ(after.substr(46), std::string(reinterpret_cast<char*>(rb), sizeof rb));
}

// Each line of the list is a prefix, and a callsign that begins with it gives 2. "CAL" is shorter
// than "CALL" and so is merely unknown, which gives 1. An empty line is a prefix of any callsign
// and bans everybody; a last line without a line end still counts.
TEST_F(PmsBase, BannedListPrefixes) {
    struct Case {
        std::string list;
        std::string call;
        int result;
    };
    const std::vector<Case> cases = {
        {"CALL\r\n", "CALL1", 2}, {"CALL\r\n", "CALL-2", 2},  {"CALL\r\n", "CAL", 1}, {"G8\r\nCALL\r\n", "CALL", 2},
        {"\r\n", "G4XYZ", 2},     {"G8\r\n\r\n", "G4XYZ", 2}, {"G8", "G8AAA", 2},
    };
    write_base(header_bytes(0, 0, 0), "", "");
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    for (const Case& c : cases) {
        // The list changes while the base stays open, so the lookup has to read the file each time
        // for these results to come out.
        vm.write_file("pms/vornpms.bad", c.list);
        EXPECT_EQ(pms_find_user(c.call), c.result) << c.call << " against " << testing::PrintToString(c.list);
    }
    std::remove((vm.home() + "pms/vornpms.bad").c_str());
    EXPECT_EQ(pms_find_user("CALL1"), 1) << "no list bans nobody";
}

TEST_F(PmsBase, UserIsBbsReadsTheHeaderAfresh) {
    pms_user bbs;
    bbs.call = "GB7ABC";
    bbs.flags = USER_BBS;
    uint8_t r[PMS_USER_SIZE];
    pms_user_pack(bbs, r);
    write_base(header_bytes(1, 0, 0), "", "", std::string(reinterpret_cast<char*>(r), sizeof r));
    // The base is not opened in this test and the count in memory is 0, so the user can be found
    // only if the count is read from vornpms.sys.
    pms_base.pms_hdr = {};
    EXPECT_NE(pms_user_is_bbs("GB7ABC"), 0);
    // The question has a side effect: the user found becomes the current user, replacing the one
    // held before.
    EXPECT_EQ(pms_base.current_user.call, "GB7ABC");
    EXPECT_EQ(pms_user_is_bbs("G4XYZ"), 0);
    // Without the header the answer is no, although the users file still holds the record. Unlike
    // pms_open_base, the question must not start a new base.
    std::remove((vm.home() + "pms/vornpms.sys").c_str());
    EXPECT_EQ(pms_user_is_bbs("GB7ABC"), 0) << "no base, no users";
    EXPECT_FALSE(vm.file_exists("pms/vornpms.sys")) << "asking creates no base";
}

// The stamp is the clock less the offset: 01:07 on the 5th less 2 hours is 23:07 on the 4th, so
// the date goes back as well. Control characters inside the text each become a space, three of
// them here, while the closing CR LF stays; a name therefore cannot start a log line of its own.
TEST_F(PmsBase, LogLinesCarryTheGmtStamp) {
    vm.set_clock(2024, 3, 5, 1, 7, 0);
    cfg.gmt_offset = 2;
    pms_log("Sent message 5\r\n");
    pms_log(std::string("Logon by G4XYZ (J\x1a\r\nX)\r\n"));
    EXPECT_EQ(vm.read_file("pms/vornpms.log"),
              "04-Mar-24 23:07 Sent message 5\r\n"
              "04-Mar-24 23:07 Logon by G4XYZ (J   X)\r\n");
}

TEST_F(PmsBase, NoLogWhileLoggingIsOff) {
    // Undoes the setting made by SetUp; with it off, not even an empty log file may appear.
    pms_logging = 0;
    pms_log("Logged off\r\n");
    EXPECT_FALSE(vm.file_exists("pms/vornpms.log"));
}

// ---- What a stop in the middle of an operation leaves ---------------------------------------

// The header as the opening of the base mends it.
struct MendCase {
    // Shown when a case fails, and also the source of the test's name, so two cases must not have
    // texts that differ only in spacing, punctuation or the case of letters.
    const char* what;
    std::string header;
    std::vector<std::pair<uint16_t, uint16_t>> records;  // number and flags
    // The number of whole records in the users file, which may differ from the count in the
    // header.
    size_t users;
    std::string mended;
};

// GoogleTest finds this by the type of its argument; without it a failing case would be shown as
// raw bytes.
void PrintTo(const MendCase& c, std::ostream* os) { *os << c.what; }

// Keeps the set-up and helpers of PmsBase and adds the parameter, so TEST_P can run one body over
// the list of cases.
class PmsBaseMend : public PmsBase, public testing::WithParamInterface<MendCase> {};

// Opening must correct the header on disk and in memory alike, since a later write from memory
// would otherwise undo the correction. The index is compared too, because only the header may
// change.
TEST_P(PmsBaseMend, OpeningBringsTheHeaderToWhatAStopLeft) {
    const MendCase& c = GetParam();
    std::string index, text;
    for (const auto& [number, flags] : c.records) {
        index += index_bytes(static_cast<uint32_t>(text.size()), 0, flags, number);
        text += "ALL\nG0ABC\nS\n0103/1000\n\x1a";
    }
    write_base(c.header, index, text, std::string(c.users * PMS_USER_SIZE, '\0'));
    ASSERT_EQ(pms_open_base(PmsMode::local), 0);
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), c.mended);
    // Packing the header in memory lets it be compared with the same expected bytes as the file.
    uint8_t in_memory[PMS_HEADER_SIZE];
    pms_header_pack(pms_base.pms_hdr, in_memory);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in_memory), sizeof in_memory), c.mended);
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"), index) << "the index stays";
}

// The last record counts as a new message only if it is not killed and has exactly the next
// number: after 2 and 1 active, a live record 3 gives 3 and 2. A header shorter than six bytes is
// not used at all: from the records 4, 7 (killed) and 9 come the last number 9 and 2 active.
INSTANTIATE_TEST_SUITE_P(
    Stops, PmsBaseMend,
    testing::Values(
        MendCase{"a record written whose header was not",
                 header_bytes(2, 2, 1),
                 {{1, 0}, {2, MSG_KILLED}, {3, 0}},
                 2,
                 header_bytes(2, 3, 2)},
        MendCase{"a killed record after the last number is no new message",
                 header_bytes(2, 2, 0),
                 {{1, MSG_KILLED}, {3, MSG_KILLED}},
                 2,
                 header_bytes(2, 2, 0)},
        MendCase{"a record two numbers on is no new message",
                 header_bytes(2, 1, 1),
                 {{1, 0}, {3, 0}},
                 2,
                 header_bytes(2, 1, 1)},
        MendCase{"the next number after 65535 is 1",
                 header_bytes(1, 65535, 1),
                 {{65535, 0}, {1, 0}},
                 1,
                 header_bytes(1, 1, 2)},
        MendCase{"a record numbered 0 after 65535 is no new message",
                 header_bytes(1, 65535, 1),
                 {{65535, 0}, {0, 0}},
                 1,
                 header_bytes(1, 65535, 1)},
        MendCase{"a user count above the records comes down to them",
                 header_bytes(4, 1, 1),
                 {{1, 0}},
                 3,
                 header_bytes(3, 1, 1)},
        MendCase{
            "records beyond the user count stay outside it", header_bytes(1, 1, 1), {{1, 0}}, 3, header_bytes(1, 1, 1)},
        MendCase{"a header cut short takes its counts from the files",
                 std::string("\x01\x00\x09", 3),
                 {{4, 0}, {7, MSG_KILLED}, {9, 0}},
                 2,
                 header_bytes(2, 9, 2)},
        MendCase{"an empty header takes its counts from the files", "", {{1, 0}, {2, 0}}, 1, header_bytes(1, 2, 2)}),
    [](const testing::TestParamInfo<MendCase>& test_info) {
        // Test names may hold only letters, digits and underscores, so the other characters are
        // dropped and the next one is made a capital: "the next number after 65535 is 1" becomes
        // "TheNextNumberAfter65535Is1".
        std::string name;
        bool up = true;
        for (const char* p = test_info.param.what; *p; ++p) {
            // The cast matters because isalnum and toupper are undefined for negative values,
            // which a plain char can have.
            if (!isalnum(static_cast<unsigned char>(*p))) {
                up = true;
                continue;
            }
            name += up ? static_cast<char>(toupper(static_cast<unsigned char>(*p))) : *p;
            up = false;
        }
        return name;
    });

// The replacements of a whole marker are finished, whichever of them the stop
// had made already; a torn marker replaced nothing, and its files go.
TEST_F(PmsBase, OpeningFinishesTheReplacementsOfAWholeMarkerAndDropsATornOne) {
    // The old index has message 1 killed and message 2 live; the new one holds message 2 alone.
    // The header written below, last number 2 with 1 active, fits both, so opening has no reason
    // to change the counts in any case.
    const std::string old_index = index_bytes(0, 0, MSG_KILLED, 1) + index_bytes(25, 0, 0, 2);
    // The text is in two literals because the "A" of "ALL" directly after "\x1a" would be taken as
    // a further hex digit.
    const std::string old_text =
        "ALL\nG0ABC\nS\n0103/1000\n\x1a"
        "ALL\nG0ABC\nT\n0103/1000\n\x1a";
    const std::string new_index = index_bytes(0, 0, 0, 2), new_text = "ALL\nG0ABC\nT\n0103/1000\n\x1a";
    // Each line names a finished file and the file it replaces. The "end" line shows that the
    // marker was written completely, and only then may the replacements be carried out.
    const std::string whole = "vornmsg.tmp vornpms.msg\r\nvornidx.tmp vornpms.idx\r\nend\r\n";
    struct Case {
        const char* what;
        std::string marker;
        bool text_moved;  // the stop came after the first replacement
        bool replaced;
    };
    // The first line is 25 characters long, so the cut at 30 falls inside the second. Taking off
    // the last 5 characters removes just "end" and its CR LF, leaving two good lines that still
    // must not be acted on. The last case is complete but is refused as a whole because of its
    // path.
    for (const Case& c : {Case{"whole, nothing moved yet", whole, false, true},
                          Case{"whole, the text moved already", whole, true, true},
                          Case{"torn inside a line", whole.substr(0, 30), false, false},
                          Case{"torn before its end line", whole.substr(0, whole.size() - 5), false, false},
                          Case{"naming a file outside the folder",
                               "vornmsg.tmp ..\\vornpms.msg\r\nvornidx.tmp vornpms.idx\r\nend\r\n", false, false}}) {
        write_base(header_bytes(0, 2, 1), old_index, c.text_moved ? new_text : old_text);
        vm.write_file("pms/vornidx.tmp", new_index);
        // When the text was moved already, its temporary file is gone. Opening must accept that
        // and go on to the index, or the new text would stay paired with the old index.
        if (!c.text_moved) vm.write_file("pms/vornmsg.tmp", new_text);
        vm.write_file("pms/vornpms.mrk", c.marker);
        ASSERT_EQ(pms_open_base(PmsMode::local), 0) << c.what;
        EXPECT_EQ(vm.read_file("pms/vornpms.idx"), c.replaced ? new_index : old_index) << c.what;
        EXPECT_EQ(vm.read_file("pms/vornpms.msg"), c.replaced ? new_text : old_text) << c.what;
        // Marker and temporary files must be gone in each case, so that a later opening does not
        // find them and act on them again.
        for (const char* left : {"vornpms.mrk", "vornidx.tmp", "vornmsg.tmp"})
            EXPECT_FALSE(vm.file_exists(std::string("pms/") + left)) << c.what << ": " << left;
        // From the pms folder the path "..\vornpms.msg" leads to the home directory, so that is
        // where a wrongly accepted marker would have put the text.
        EXPECT_FALSE(vm.file_exists("vornpms.msg")) << c.what << ": nothing lands outside the folder";
    }
}

// Heads read from the raw block the listing keeps are the lines the text
// stream reads, whatever their line ends, across the block's edges and at an
// end mark or the end of the file; the stream is left at the body.
TEST_F(PmsBase, HeadsReadInBlocksAreTheLinesTheStreamReads) {
    // The heads mix LF, CR LF and lone CR line ends with heads that break off at an end mark, one
    // of them before its first line.
    const std::vector<std::string> heads = {
        "G4XYZ\nG0ABC\nSubject\n0101/1200\n",
        "ALL @ EU\r\nG0ABC\r\nCR LF\r\n0101/1200\r\n",
        "G4XYZ\nG0ABC\rlone CR\nSubject\n0101/1200\n",
        "G4XYZ\nG0ABC\x1a",
        "\x1a",
        "G4XYZ\r",
    };
    std::string text, index;
    std::vector<uint32_t> offsets;
    // Fills more than 200 KB, so offsets pass 16 bits. The filler of n modulo 300 letters gives
    // the messages different lengths, which moves the heads to ever different places relative to
    // the edges of the blocks read.
    for (uint16_t n = 1; text.size() < 200 * 1024; ++n) {
        offsets.push_back(static_cast<uint32_t>(text.size()));
        index += index_bytes(offsets.back(), 10, 0, n);
        text += heads[n % heads.size()] + "Body line " + std::to_string(n) + "\n" + std::string(n % 300, 'b') + "\x1a";
    }
    // Twenty characters are exactly the first three lines, so the date is missing and no end mark
    // follows: the reader meets the end of the file inside a head.
    text += heads[0].substr(0, 20);  // the last head ends with the file
    offsets.push_back(static_cast<uint32_t>(text.size() - 20));
    index += index_bytes(offsets.back(), 10, 0, static_cast<uint16_t>(offsets.size()));
    write_base(header_bytes(0, static_cast<uint16_t>(offsets.size()), static_cast<uint16_t>(offsets.size())), index,
               text);
    pms_base_files files = pms_open_files(false);
    // A text-mode stream serves as the yardstick: whatever lines it gives for an odd line end or
    // an end mark are the right ones, so none need be spelled out here.
    DosFile* stream = dos_fopen(vm.home() + "pms/vornpms.msg", "rt");
    ASSERT_NE(stream, nullptr);
    // Goes from the newest message to the oldest. The index is unsigned, so it is tested before it
    // is lowered; a condition of i >= 0 would never become false.
    for (size_t i = offsets.size(); i-- > 0;) {
        msg_index m;
        m.text_offset = offsets[i];
        pms_block_head head;
        ASSERT_TRUE(pms_read_head(files, m, head));
        std::string to, from, subject, date, body, want_body;
        dos_fseek(stream, static_cast<long>(offsets[i]), DOS_SEEK_SET);
        // The order of this list is the order of the lines in a block, as each read moves the
        // stream on by one line.
        for (std::string* line : {&to, &from, &subject, &date}) pms_read_line(stream, *line);
        pms_read_line(stream, want_body);
        // No seek comes before this read: it relies on pms_read_head having left files.text just
        // behind the head, and a wrong position shows as a different body line.
        pms_read_line(files.text, body);
        EXPECT_EQ(head.to, to) << "message at " << offsets[i];
        EXPECT_EQ(head.from, from) << "message at " << offsets[i];
        EXPECT_EQ(head.subject, subject) << "message at " << offsets[i];
        EXPECT_EQ(head.date, date) << "message at " << offsets[i];
        EXPECT_EQ(body, want_body) << "message at " << offsets[i];
    }
    dos_fclose(stream);
}
