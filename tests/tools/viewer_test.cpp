// The file viewer on the virtual machine: paging and scrolling of text and
// hex pages, the long-line and line-count limits, the markers, and leaving.
#include "tools/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "harness/vm.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "screen/colour.h"

namespace {

// Lines "Line 001" to "Line n", each ended by CR LF.
std::string numbered_lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += format("Line %03d\r\n", i);
    return text;
}

std::string text_status(long lines, long top) {
    return format(" %c %c %c %c  G)oto  H)ex  S)et  PgUp  PgDn  Home  End  Return [Lines = %05ld:%05ld]", 27, 24, 25,
                  26, lines, top);
}

// As wide as the text status, with blanks where the line numbers stood, so a leftover of the old
// status would show up.
std::string hex_status() {
    return format(" %c %c %c %c  G)oto  H)ex  S)et  PgUp  PgDn  Home  End  Return                      ", 27, 24, 25,
                  26);
}

// A copy of the characters with their attributes, so a later comparison also notices a change of
// colour alone. Pointers do not convert to cells, so the braces select the range constructor.
std::vector<uint16_t> screen_cells() { return {pc_screen().cells, pc_screen().cells + VIDEO_CELLS}; }

class ViewerTest : public testing::Test {
protected:
    // Loaded before the viewer starts, as the tests compare attributes with colour_set.
    void SetUp() override { colour_load_colour(); }
    void view(const std::string& name, const std::string& content) {
        vm.write_file(name, content);
        // The name is captured by value: view() returns while the viewer is still running, and a
        // reference would then dangle.
        vm.start([name] {
            view_file_show(name);
            return 0;
        });
    }
    void press(std::initializer_list<const char*> keys) {
        for (const char* k : keys) vm.press(k);
        vm.run_for(0.5);
    }
    // Page row r (1 to 24) is screen row r + 1; its text without trailing blanks.
    std::string page_row(int r) const {
        std::string row = vm.row(r + 1);
        // On a blank row the search returns npos, and npos + 1 wraps to 0, which gives an empty
        // string.
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }
    std::string status() const { return vm.row(1); }
    VirtualMachine vm;
};

TEST_F(ViewerTest, TenLineFileFitsOnePage) {
    view("ten.txt", numbered_lines(10));
    EXPECT_EQ(status(), text_status(10, 1));
    EXPECT_EQ(vm.attr_at(1, 1), colour_set.viewer_header);
    EXPECT_EQ(vm.attr_at(1, 80), colour_set.viewer_header);
    EXPECT_EQ(page_row(1), "Line 001");
    EXPECT_EQ(page_row(10), "Line 010");
    EXPECT_EQ(page_row(11), "");
    EXPECT_EQ(vm.attr_at(2, 1), colour_set.viewer_text);
    EXPECT_EQ(vm.attr_at(25, 80), colour_set.viewer_text);
    EXPECT_EQ(pc_screen().cursor_row, 0);
    EXPECT_EQ(pc_screen().cursor_col, 0);
    std::vector<uint16_t> before = screen_cells();
    // The keys go to one running viewer, so each acts on what the one before left.
    for (const char* key : {"PgDn", "End", "Home", "Up", "Down", "PgUp", "Left"}) {
        press({key});
        EXPECT_EQ(screen_cells(), before) << key << " changes nothing\n" << vm.dump();
    }
}

TEST_F(ViewerTest, HundredLinesPageAndEnd) {
    view("hundred.txt", numbered_lines(100));
    press({"PgDn"});
    EXPECT_EQ(page_row(1), "Line 025");
    EXPECT_EQ(page_row(24), "Line 048");
    EXPECT_EQ(status(), text_status(100, 25));
    // The last full page starts at 100 - 24 + 1 = 77; a page up from there gives 77 - 24 = 53.
    press({"End"});
    EXPECT_EQ(page_row(1), "Line 077");
    EXPECT_EQ(page_row(24), "Line 100");
    EXPECT_EQ(status(), text_status(100, 77));
    std::vector<uint16_t> at_end = screen_cells();
    press({"PgDn"});
    press({"Down"});
    EXPECT_EQ(screen_cells(), at_end) << "the last line is already shown";
    press({"PgUp"});
    EXPECT_EQ(page_row(1), "Line 053");
    press({"Home"});
    EXPECT_EQ(page_row(1), "Line 001");
    EXPECT_EQ(status(), text_status(100, 1));
}

// A page down that would leave the last page short shows a full last page.
TEST_F(ViewerTest, LastPageIsAlwaysFull) {
    view("thirty.txt", numbered_lines(30));
    press({"PgDn"});
    EXPECT_EQ(page_row(1), "Line 007");
    EXPECT_EQ(page_row(24), "Line 030");
    EXPECT_EQ(status(), text_status(30, 7));
}

TEST_F(ViewerTest, UpAndDownScrollOneLine) {
    view("hundred.txt", numbered_lines(100));
    press({"Up"});
    EXPECT_EQ(page_row(1), "Line 001") << "nothing above the first line";
    press({"Down", "Down"});
    EXPECT_EQ(page_row(1), "Line 003");
    EXPECT_EQ(page_row(23), "Line 025");
    EXPECT_EQ(page_row(24), "Line 026");
    EXPECT_EQ(status(), text_status(100, 3));
    press({"Up"});
    EXPECT_EQ(page_row(1), "Line 002");
    EXPECT_EQ(page_row(24), "Line 025");
    press({"End", "Down"});
    EXPECT_EQ(page_row(24), "Line 100") << "nothing below the last line";
    press({"Up"});
    EXPECT_EQ(page_row(1), "Line 076");
    EXPECT_EQ(page_row(24), "Line 099");
}

// The 300 characters of the line: 10 blocks of "0123456789" for each letter
// from a, so that every column tells which character it shows.
std::string long_line() {
    std::string line;
    // Character 0 is a, 10 is b and 250 is z; from 260 the letters start again at a.
    for (int i = 0; i < 300; ++i) line += static_cast<char>(i % 10 == 0 ? 'a' + i / 10 % 26 : '0' + i % 10);
    return line;
}

TEST_F(ViewerTest, LongLineCountsAsTwoAndScrollsSideways) {
    std::string line = long_line();
    view("long.txt", line + "\r\nshort\r\n");
    EXPECT_EQ(status(), text_status(3, 1)) << "255 characters, then 45, then the short line";
    EXPECT_EQ(page_row(1), line.substr(0, 79)) << "79 characters of a line";
    EXPECT_EQ(vm.char_at(2, 80), ' ');
    EXPECT_EQ(page_row(2), line.substr(255));
    EXPECT_EQ(page_row(3), "short");
    // Each Right moves 20 columns, so three start the rows at index 60, past the end of the
    // 45-character piece.
    press({"Right", "Right", "Right"});
    EXPECT_EQ(page_row(1), line.substr(60, 79)) << "from the 61st character";
    EXPECT_EQ(page_row(2), "") << "the 45 characters are all to the left";
    EXPECT_EQ(page_row(3), "");
    press({"Left"});
    EXPECT_EQ(page_row(1), line.substr(40, 79));
    // At column 40 the second piece, which begins at 255, shows its last five characters: 255 + 40
    // = 295.
    EXPECT_EQ(page_row(2), line.substr(295));
    // From 40 the three steps go to 20, to 0, and then stay at 0.
    press({"Left", "Left", "Left"});
    EXPECT_EQ(page_row(1), line.substr(0, 79)) << "not before the start";
}

TEST_F(ViewerTest, ControlCharactersShowAsTheirGlyphs) {
    // The literal is split because a hex escape takes every hex digit after it: \x01c would be the
    // single character 1Ch. The tab fills one cell and is not expanded.
    view("tabs.txt", std::string("a\tb\x01"
                                 "c\r\n"));
    EXPECT_EQ(page_row(1), std::string("a\tb\x01"
                                       "c"));
}

TEST_F(ViewerTest, LastLineWithoutALineEndCounts) {
    view("two.txt", "first\r\nsecond");
    EXPECT_EQ(status(), text_status(2, 1));
    EXPECT_EQ(page_row(2), "second");
}

TEST_F(ViewerTest, OnlyTheFirstFiveThousandLinesAreReached) {
    std::string text;
    // These lines end in a bare LF, which ends a line as CR LF does.
    for (int i = 1; i <= 5010; ++i) text += format("%d\n", i);
    view("many.txt", text);
    EXPECT_EQ(status(), text_status(5000, 1));
    press({"End"});
    EXPECT_EQ(page_row(1), "4977");
    EXPECT_EQ(page_row(24), "5000");
}

// The expected hex row: offset, the bytes in hex padded to 48 characters,
// two blanks, then the characters.
std::string hex_row(long offset, const std::string& bytes, const std::string& chars) {
    std::string hex;
    // Without the cast a byte such as C1h could be sign-extended and print as ffffffc1.
    for (char b : bytes) hex += format("%02x ", static_cast<unsigned char>(b));
    // Sixteen bytes of three characters fill 48; a shorter row is padded so that its characters
    // still line up.
    hex.resize(48, ' ');
    return format(" %08lx   ", offset) + hex + "  " + chars;
}

TEST_F(ViewerTest, TwentyBytesInHexAreTwoRowsWithTheCharactersLinedUp) {
    // The first literal is the full row of 16 bytes, the second the four left over.
    std::string bytes =
        "ABCDEFGHIJKLMNO\x01"
        "\x7F\xC1\x80z";
    view("twenty.bin", bytes);
    press({"h"});
    EXPECT_EQ(status(), hex_status());
    EXPECT_EQ(page_row(1), hex_row(0, bytes.substr(0, 16), "ABCDEFGHIJKLMNO."));
    // The top bit is dropped before the choice of character: C1h becomes 41h, an A, while 80h
    // becomes 0 and shows as a dot, like 7Fh.
    EXPECT_EQ(page_row(2), hex_row(16, bytes.substr(16), ".A.z")) << "C1h shows as A";
    // The offset part takes 12 columns, the hex 48 and the gap 2, which makes 62 counted from 0.
    EXPECT_EQ(vm.row(3).find(".A.z"), 62u) << "the characters start where the full row's do";
    EXPECT_EQ(page_row(3), "");
    std::vector<uint16_t> before = screen_cells();
    for (const char* key : {"PgDn", "End", "Down", "Up", "Right"}) {
        press({key});
        EXPECT_EQ(screen_cells(), before) << key << " changes nothing";
    }
    press({"H"});
    // The bytes hold no line end, so as text they are a single line.
    EXPECT_EQ(status(), text_status(1, 1)) << "back to text";
}

TEST_F(ViewerTest, ThousandBytesInHex) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i % 256);
    view("thousand.bin", bytes);
    press({"H"});
    EXPECT_EQ(page_row(1).substr(0, 12), " 00000000   ");
    // The last of 24 rows starts at 23 * 16 = 368, which is 170h.
    EXPECT_EQ(page_row(24).substr(0, 12), " 00000170   ");
    press({"End"});
    // End shows the last 24 * 16 = 384 bytes, from 1000 - 384 = 616 (268h), so rows need not start
    // at a multiple of 16. Byte 616 is 616 - 512 = 104, an h.
    EXPECT_EQ(page_row(1), hex_row(616, bytes.substr(616, 16), std::string("hijklmnopqrstuvw")));
    EXPECT_EQ(page_row(24).substr(0, 12), " 000003d8   ") << "the last 384 bytes";
    press({"Down"});
    EXPECT_EQ(page_row(1).substr(0, 12), " 00000268   ") << "the last byte is shown already";
    press({"Up"});
    EXPECT_EQ(page_row(1).substr(0, 12), " 00000258   ");
    EXPECT_EQ(page_row(24).substr(0, 12), " 000003c8   ");
    press({"Home", "PgDn"});
    EXPECT_EQ(page_row(1).substr(0, 12), " 00000180   ");
    // From 384 a full step would reach 768; it is held at 616.
    press({"PgDn"});
    EXPECT_EQ(page_row(1).substr(0, 12), " 00000268   ") << "a full last page";
    // 616 - 384 = 232, which is E8h; the next page up would go below 0 and stops there.
    press({"PgUp"});
    EXPECT_EQ(page_row(1).substr(0, 12), " 000000e8   ");
    press({"PgUp"});
    EXPECT_EQ(page_row(1).substr(0, 12), " 00000000   ");
}

TEST_F(ViewerTest, MarkerBringsBackALine) {
    view("hundred.txt", numbered_lines(100));
    // Two pages and a line: 1, 25, 49, 50.
    press({"PgDn", "PgDn", "Down"});
    ASSERT_EQ(page_row(1), "Line 050");
    press({"S"});
    EXPECT_EQ(status(), " Set marker [0..9] ? " + std::string(59, ' '));
    EXPECT_EQ(vm.attr_at(1, 70), colour_set.viewer_header);
    // Enter leaves the viewer on a page, but at this prompt it is ignored like the x.
    press({"x", "Enter"});
    EXPECT_EQ(status().substr(0, 21), " Set marker [0..9] ? ") << "only a digit answers";
    press({"3"});
    EXPECT_EQ(status(), text_status(100, 50));
    press({"Home"});
    EXPECT_EQ(page_row(1), "Line 001");
    press({"g"});
    EXPECT_EQ(status(), " Goto marker [0..9] ? " + std::string(58, ' '));
    press({"3"});
    EXPECT_EQ(page_row(1), "Line 050");
    EXPECT_EQ(status(), text_status(100, 50));
    press({"G", "7"});
    EXPECT_EQ(page_row(1), "Line 001") << "markers not set are 0";
}

// A marker holds a number: set on a text line, it is an offset in hex.
TEST_F(ViewerTest, MarkerIsNotTiedToAMode) {
    view("hundred.txt", numbered_lines(100));
    press({"PgDn", "PgDn", "Down", "s", "3", "h"});
    EXPECT_EQ(page_row(1).substr(0, 12), " 00000000   ") << "a new mode starts at the top";
    press({"g", "3"});
    EXPECT_EQ(page_row(1).substr(0, 12), " 00000031   ");
}

TEST_F(ViewerTest, OnlyEnterLeavesAndTheScreenIsCleared) {
    view("ten.txt", numbered_lines(10));
    std::vector<uint16_t> before = screen_cells();
    press({"Esc", "q", "F1", "Alt-X"});
    EXPECT_FALSE(vm.finished());
    EXPECT_EQ(screen_cells(), before);
    press({"Enter"});
    ASSERT_TRUE(vm.run_to_exit(5));
    // A cell has the attribute in its high byte and the character in its low byte.
    uint16_t blank = static_cast<uint16_t>(colour_set.viewer_text << 8 | ' ');
    EXPECT_EQ(screen_cells(), std::vector<uint16_t>(VIDEO_CELLS, blank));
}

struct NothingCase {
    const char* name;
    bool exists;
};

void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

// ViewerTest is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ViewerNothingToShow : public ViewerTest, public testing::WithParamInterface<NothingCase> {};

TEST_P(ViewerNothingToShow, ClearsTheScreenAndReturns) {
    uint16_t* video = pc_video_ram(VIDEO_SEG_COLOUR);
    // Fills the screen with a visible A in every cell, so that a viewer that returned without
    // clearing would be caught.
    for (int i = 0; i < VIDEO_CELLS; ++i) video[i] = 0x1E41;
    if (GetParam().exists) vm.write_file("empty.txt", "");
    vm.start([] {
        view_file_show("empty.txt");
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(1));
    EXPECT_EQ(screen_cells(), std::vector<uint16_t>(VIDEO_CELLS, 0x0720));
}

INSTANTIATE_TEST_SUITE_P(Files, ViewerNothingToShow,
                         testing::Values(NothingCase{"missing_file", false}, NothingCase{"empty_file", true}),
                         [](const testing::TestParamInfo<NothingCase>& test_info) {
                             // The case name becomes part of the test name, where GoogleTest takes
                             // only letters, digits and underscores.
                             return std::string(test_info.param.name);
                         });

}  // namespace
