// The fatal error box and the field splitter.
#include "screen/dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harness/vm.h"
#include "platform/bios.h"
#include "platform/host.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

// ---- fatal_error --------------------------------------------------------------

TEST(DialogFatalError, ShowsTheBoxAndEndsWithExitCodeOne) {
    // Function 00h of INT 10h sets the video mode, here mode 3, the 80 x 25 colour text screen.
    // This also clears it, which the checks for blanks beside the box rely on.
    VirtualMachine vm;
    Regs r;
    r.set_ah(0x00);
    r.set_al(3);
    bios_int10(r);
    // Three different attributes, so each check shows which entry coloured the cell.
    colour_set.menu_text = 0x1F;
    colour_set.menu_border = 0x1C;
    colour_set.menu_header = 0x2E;
    // Stays false only if fatal_error ends the program itself and does not come back to its
    // caller.
    bool returned = false;
    vm.start([&] {
        fatal_error("Missing File - VORN.CLR");
        returned = true;
        return 0;
    });
    // No key is pressed before this, so the box must not wait for one.
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_FALSE(returned);
    EXPECT_EQ(vm.exit_code(), 1);
    EXPECT_EQ(vm.console(), "Missing File - VORN.CLR\n");
    // 23 characters: a box 25 wide at screen row 10, column 40 - 12 (1-based 28 to 52).
    EXPECT_EQ(vm.row(10).substr(27, 25), "\xDA\xC4\xC4\xC4\xC4\xC4System Error\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    // substr counts columns from 0 while char_at and attr_at count from 1, so 27 here is column 28
    // there.
    EXPECT_EQ(vm.row(11).substr(27, 25), "\xB3Missing File - VORN.CLR\xB3");
    EXPECT_EQ(vm.row(12).substr(27, 25), "\xC0" + std::string(23, '\xC4') + "\xD9");
    EXPECT_EQ(vm.char_at(10, 27), ' ') << "nothing left of the box";
    EXPECT_EQ(vm.char_at(10, 53), ' ') << "nothing right of the box";
    EXPECT_EQ(vm.attr_at(10, 28), 0x1C);
    EXPECT_EQ(vm.attr_at(12, 52), 0x1C);
    // The corner and five line characters fill columns 28 to 33, so the 12 letters of the title
    // take 34 to 45.
    EXPECT_EQ(vm.attr_at(10, 34), 0x2E);
    EXPECT_EQ(vm.attr_at(10, 45), 0x2E);
    EXPECT_EQ(vm.attr_at(11, 29), 0x1F);
    EXPECT_EQ(pc_screen().cursor_row, 23);
    EXPECT_EQ(pc_screen().cursor_col, 1);
    EXPECT_EQ(fill_attr, 7);
}

TEST(DialogFatalError, ShortMessageIsCentredUnderTheTitle) {
    VirtualMachine vm;
    Regs r;
    r.set_ah(0x00);
    r.set_al(3);
    bios_int10(r);
    vm.start([] {
        fatal_error("Out");
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.exit_code(), 1);
    // Width 14 from the title: columns 33 to 46 (1-based), the message from (14 - 3) / 2 + 1 = 6.
    EXPECT_EQ(vm.row(10).substr(32, 14), "\xDASystem Error\xBF");
    // The message has 12 columns to stand in and takes 3. Of the 9 blanks left, 4 go before it and
    // 5 after.
    EXPECT_EQ(vm.row(11).substr(32, 14), "\xB3    Out     \xB3");
}

// ---- next_field ------------------------------------------------------------------

// A text, the delimiter of each call (the first call passes the text), and
// what each call returns.
struct SplitCase {
    const char* text;
    // One character for each call, so its length is also the number of calls; fields needs as many
    // entries.
    std::string delimiters;
    std::vector<std::optional<std::string>> fields;
};

// Printed through std::string, so a line feed or quote in the text appears escaped in the test
// output.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class DialogNextField : public testing::TestWithParam<SplitCase> {};

TEST_P(DialogNextField, SplitsAtTheDelimiterOfEachCall) {
    const SplitCase& c = GetParam();
    // Only the first call passes the text. The later ones pass nullptr and go on where the
    // previous call stopped.
    for (size_t i = 0; i < c.delimiters.size(); ++i)
        EXPECT_EQ(next_field(i == 0 ? c.text : nullptr, c.delimiters[i]), c.fields[i]) << "call " << i;
}

// Means that the text is used up, unlike "", which is a field that exists but is empty.
const std::nullopt_t NOTHING = std::nullopt;

// A delimiter at the end still leaves an empty last field, so "a," gives "a", "" and then nothing.
// One line feed at the end of a field is dropped and no more: "a\n\n" gives "a\n". In the case
// with "shift" the third call splits at the comma right after the closing quote, hence its empty
// field.
INSTANTIATE_TEST_SUITE_P(
    DialogLines, DialogNextField,
    testing::Values(SplitCase{"a,b\n", ",,,,", {"a", "b", NOTHING, NOTHING}},
                    SplitCase{"a,,b", ",,,,", {"a", "", "b", NOTHING}}, SplitCase{"a,", ",,,", {"a", "", NOTHING}},
                    SplitCase{"", ",,", {"", NOTHING}}, SplitCase{"\n", ",,", {"", NOTHING}},
                    SplitCase{"a\n,b", ",,", {"a", "b"}}, SplitCase{"a\n\n", ",", {"a\n"}},
                    SplitCase{"x\"shift\",\"help\"\n", "\"\",\"\"", {"x", "shift", "", "", "help"}},
                    SplitCase{"a\"b\",c", "\"\",,,", {"a", "b", "", "c", NOTHING}}));

// The text has 257 characters. The first 255 are the 254 letters and the comma, so "bc" is lost
// and the second field is empty.
TEST(DialogNextField, CopiesAtMost255Characters) {
    std::string text = std::string(254, 'a') + ",bc";
    EXPECT_EQ(next_field(text.c_str(), ','), std::string(254, 'a'));
    EXPECT_EQ(next_field(nullptr, ','), "");
    EXPECT_EQ(next_field(nullptr, ','), std::nullopt);
}

TEST(DialogNextField, SplitsItsOwnCopy) {
    std::string text = "one,two";
    EXPECT_EQ(next_field(text.c_str(), ','), "one");
    // Changes the caller's string between the calls; the second field must still come from the
    // text as it was.
    text = "xxxxxxx";
    EXPECT_EQ(next_field(nullptr, ','), "two");
}

// The "q" left over from the first text is dropped as soon as a new text is passed.
TEST(DialogNextField, NewTextStartsAfresh) {
    EXPECT_EQ(next_field("p,q", ','), "p");
    EXPECT_EQ(next_field("r,s", ','), "r");
    EXPECT_EQ(next_field(nullptr, ','), "s");
    EXPECT_EQ(next_field(nullptr, ','), std::nullopt);
}

}  // namespace
