// The tool error box on the virtual machine: where it stands, what it shows,
// and that a key removes it.
#include "screen/error_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/vm.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

// Four different attributes, so a part drawn with the wrong entry is noticed.
constexpr uint8_t TEXT = 0x1F, BORDER = 0x1C, HEADER = 0x2E, FOOTER = 0x3A;

// The error box has no colours of its own in the set and takes those of the menus.
void use_test_colours() {
    colour_set.menu_text = TEXT;
    colour_set.menu_border = BORDER;
    colour_set.menu_header = HEADER;
    colour_set.menu_footer = FOOTER;
}

// An independent copy of the cells, so a picture taken before the box is drawn can be compared
// after it is gone.
std::vector<uint16_t> screen_cells() { return {pc_screen().cells, pc_screen().cells + VIDEO_CELLS}; }

// Fills the screen with a running alphabet in attribute 0x02. Neighbouring cells differ, and as 80
// is not a multiple of 26 each row starts two letters further on, so a background put back in the
// wrong place does not match.
void paint_background() {
    uint16_t* video = pc_video_ram(VIDEO_SEG_COLOUR);
    for (int i = 0; i < VIDEO_CELLS; ++i) video[i] = static_cast<uint16_t>(0x0200 | ('a' + i % 26));
}

// A text, the screen column (1-based) where its box starts, and the box's three rows.
struct BoxCase {
    std::string text;
    int left;
    // Rows as raw code page 437 bytes, one byte a column, so the length of top is also the width
    // of the box.
    std::string top, middle, bottom;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class ErrorBoxLayout : public testing::TestWithParam<BoxCase> {};

// The box starts at column 41 minus half its width, rounded down: widths 18 and 19 both start at
// 32, and width 15 at 34.
TEST_P(ErrorBoxLayout, StandsAtRowTwentyCentredOnColumnFortyOne) {
    const BoxCase& c = GetParam();
    VirtualMachine vm;
    use_test_colours();
    paint_background();
    std::vector<uint16_t> before = screen_cells();
    bool returned = false;
    vm.start([&] {
        error_box(c.text);
        returned = true;
        return 0;
    });
    size_t w = c.top.size();
    size_t left = static_cast<size_t>(c.left);
    EXPECT_EQ(vm.row(20).substr(left - 1, w), c.top);
    EXPECT_EQ(vm.row(21).substr(left - 1, w), c.middle);
    EXPECT_EQ(vm.row(22).substr(left - 1, w), c.bottom);
    // The cell array counts from 0, so screen row 21, column left - 1 is index 20 * 80 + left - 2.
    // For left = 32 that is cell 1630, an 's'. The mask drops the attribute and leaves the
    // character.
    EXPECT_EQ(vm.char_at(21, c.left - 1), before[20 * 80 + left - 2] & 0xFF) << "nothing left of the box";
    EXPECT_EQ(vm.char_at(21, c.left + static_cast<int>(w)), before[20 * 80 + left + w - 1] & 0xFF)
        << "nothing right of the box";
    EXPECT_FALSE(returned) << "the box waits for a key";
    // Time passes without a key, and the call must still not have returned.
    vm.run_for(30);
    EXPECT_FALSE(returned);

    vm.press("x");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_TRUE(returned);
    EXPECT_EQ(screen_cells(), before) << "the box is removed";
}

// The box is as wide as its longest part plus two borders, so a short text gets its width from the
// footer. Some rows are split after \xB3 because a hex escape takes in each hex digit that
// follows, and the C of "Cannot" and the D of "Disk" are hex digits.
INSTANTIATE_TEST_SUITE_P(ErrorBoxTexts, ErrorBoxLayout,
                         testing::Values(
                             // 16 characters: 18 wide from column 41 - 9.
                             BoxCase{"Cannot open file", 32, "\xDA\xC4\xC4System Error\xC4\xC4\xBF",
                                     "\xB3"
                                     "Cannot open file\xB3",
                                     "\xC0\xC4Press Any Key\xC4\xC4\xD9"},
                             // Shorter than the footer: 15 wide from column 41 - 7.
                             BoxCase{"Bad", 34, "\xDASystem Error\xC4\xBF", "\xB3     Bad     \xB3",
                                     "\xC0Press Any Key\xD9"},
                             // 17 characters, an odd width: 19 from column 41 - 9.
                             BoxCase{"Disk full: absent", 32, "\xDA\xC4\xC4System Error\xC4\xC4\xC4\xBF",
                                     "\xB3"
                                     "Disk full: absent\xB3",
                                     "\xC0\xC4\xC4Press Any Key\xC4\xC4\xD9"}));

TEST(ErrorBox, UsesTheMenuColours) {
    VirtualMachine vm;
    use_test_colours();
    vm.start([] {
        error_box("Cannot open file");
        return 0;
    });
    // The box of 18 columns from screen column 32.
    EXPECT_EQ(vm.attr_at(20, 32), BORDER);
    EXPECT_EQ(vm.attr_at(20, 34), BORDER);
    // The corner and two line characters come first, so the 12 letters of the title take columns
    // 35 to 46.
    for (int col = 35; col < 47; ++col) EXPECT_EQ(vm.attr_at(20, col), HEADER) << "column " << col;
    for (int col = 33; col < 49; ++col) EXPECT_EQ(vm.attr_at(21, col), TEXT) << "column " << col;
    // One line character after the corner, then the 13 characters of the footer in columns 34 to
    // 46.
    for (int col = 34; col < 47; ++col) EXPECT_EQ(vm.attr_at(22, col), FOOTER) << "column " << col;
    EXPECT_EQ(vm.attr_at(22, 49), BORDER);
    // The box must leave the shared fill attribute at 7 while it is still open, before the key is
    // pressed.
    EXPECT_EQ(fill_attr, 7);
    vm.press("F1");
    EXPECT_TRUE(vm.run_to_exit(5)) << "an extended key closes it too";
}

// Of the 90 characters 78 are shown, which with the two borders fill the 80 columns of the row
// exactly.
TEST(ErrorBox, TextWiderThanTheScreenIsCut) {
    VirtualMachine vm;
    std::string text(90, 'e');
    vm.start([&] {
        error_box(text);
        return 0;
    });
    EXPECT_EQ(vm.row(21), "\xB3" + std::string(78, 'e') + "\xB3");
    vm.press("Enter");
    EXPECT_TRUE(vm.run_to_exit(5));
}

}  // namespace
