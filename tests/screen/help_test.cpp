// The function-key help screen and the start-up box on the virtual machine:
// their golden screens, their colours, and how long they stay.
#include "screen/help.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "harness/vm.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/keyboard.h"

namespace {

// The two shapes differ so that the help test can tell a hidden cursor from one whose saved shape
// came back.
constexpr uint16_t CURSOR_HIDDEN = 0x0F0F;
constexpr uint16_t CURSOR_SHAPE = 0x0607;

// Copies characters and attributes, so that a snapshot stays as it was while the program draws on.
// Comparing two snapshots also finds a cell whose letter came back in the wrong colour.
std::vector<uint16_t> screen_cells() { return {pc_screen().cells, pc_screen().cells + VIDEO_CELLS}; }

// A screen full of a pattern that shows whether each cell came back.
void paint_background() {
    uint16_t* video = pc_video_ram(VIDEO_SEG_COLOUR);
    // The low byte is the letter, the high byte the attribute 0x02. As 80 leaves 2 when divided by
    // 26, each screen row starts two letters further than the one above: row 1 with 'a', row 2
    // with 'c'. A screen put back one row or column off is therefore noticed.
    for (int i = 0; i < VIDEO_CELLS; ++i) video[i] = static_cast<uint16_t>(0x0200 | ('a' + i % 26));
}

// ---- The help screen ------------------------------------------------------------

// Help texts of some function keys; the others stay empty. F10's texts fill
// their columns to the line.
void set_key_helps() {
    // Index 0 is F1, so fkey_def[i] shows at screen row 4 + 2 * i: F1 at row 4, F10 with index 9
    // at row 22.
    cfg.fkey_def[0].shift_help = "Connect GB7XX";
    cfg.fkey_def[0].ctrl_help = "Disconnect";
    cfg.fkey_def[1].ctrl_help = "Log on";
    cfg.fkey_def[2].shift_help = "Beacon";
    // A column is 15 cells wide and starts with a blank, which leaves 14 for the text: both
    // strings have exactly 14 characters and end against the next border.
    cfg.fkey_def[9].shift_help = "Fourteen chars";
    cfg.fkey_def[9].ctrl_help = "Also fourteen.";
}

// Screen row r is entry r - 1. The vertical borders stand in columns 1, 16, 32, 48, 64 and 80,
// from which the places in the colour table of EveryElementInItsColour follow.
const char* const HELP_GOLDEN[25] = {
    "┌──────────────┬───────────────┬─ Help Screen ─┬───────────────┬───────────────┐",
    "│     Key      │     Normal    │     Shift     │    Control    │      Alt      │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 1      │ ASCII DOWNLOAD│ Connect GB7XX │ Disconnect    │ HELP SCREEN   │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 2      │ ASCII UPLOAD  │               │ Log on        │ START MARKER  │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 3      │ PAUSE DOWNLOAD│ Beacon        │               │ END MARKER    │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 4      │ YAPP DOWNLOAD │               │               │ CLEAR MARKER  │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 5      │ YAPP UPLOAD   │               │               │ SCREEN 1      │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 6      │               │               │               │ SCREEN 2      │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 7      │ SET F/G TEXT  │               │               │ SCREEN 3      │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 8      │ SET B/G TEXT  │               │               │ SCREEN 4      │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 9      │ DOS SHELL     │               │               │ TOGGLE PMS    │",
    "├──────────────┼───────────────┼───────────────┼───────────────┼───────────────┤",
    "│     F 10     │ DUMP SCREEN   │ Fourteen chars│ Also fourteen.│ DUMP BLOCK    │",
    "├──────────────┴───────────────┴───────────────┴───────────────┴───────────────┤",
    "│         Tab - Swap Screen, Shift Tab - History, Alt H - Utility Menu         │",
    "└───────────────────────── Press Any Key To Continue ──────────────────────────┘",
};

// The help colours of the colour set, with a footer colour of its own so
// that the footer cannot pass for text.
constexpr uint8_t HELP_FOOTER = 0x5F;

// Fixture that has the help screen up when a test begins. The lambda given to vm.start is the
// program; the tests act on it with keys and running time. The golden test reads the screen
// without running the clock first, so it needs start to come back with the screen already drawn.
class HelpScreen : public testing::Test {
protected:
    void SetUp() override {
        colour_load_colour();
        colour_set.help_footer = HELP_FOOTER;
        // The shape is set before it is saved, because the saved one is expected back after the
        // key.
        cursor_set_shape(CURSOR_SHAPE);
        cursor_save();
        // Pattern, snapshot and key texts have to be ready before vm.start, which draws the help
        // screen over the pattern; a snapshot taken later would hold the help screen instead.
        paint_background();
        before = screen_cells();
        set_key_helps();
        vm.start([this] {
            help_screen();
            returned = true;
            return 0;
        });
    }
    // The screen goes as it would in the program: at a key.
    void TearDown() override {
        // A test that pressed a key has ended the program already. For the others it must end
        // here, while the fixture's members that the lambda uses through this still exist.
        if (vm.finished()) return;
        vm.press("Esc");
        EXPECT_TRUE(vm.run_to_exit(5));
    }
    VirtualMachine vm;
    std::vector<uint16_t> before;
    bool returned = false;
};

TEST_F(HelpScreen, GoldenScreenWithTheFunctionKeyHelps) {
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(vm.glyphs(r), HELP_GOLDEN[r - 1]) << "row " << r;
}

TEST_F(HelpScreen, StaysUntilAKeyThenGivesTheScreenBack) {
    // A minute of the machine's time without a key, far beyond the five seconds after which the
    // start-up box goes by itself.
    vm.run_for(60);
    EXPECT_FALSE(returned);
    EXPECT_EQ(pc_screen().cursor_shape, CURSOR_HIDDEN);
    vm.press("F1");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_TRUE(returned);
    EXPECT_EQ(screen_cells(), before);
    EXPECT_EQ(pc_screen().cursor_shape, CURSOR_SHAPE);
    EXPECT_EQ(fill_attr, 7);
}

// A cell of the screen and the colour it must have.
struct CellColour {
    const char* what;
    int row, col;
    // A pointer to member, so that the colour is looked up in colour_set when the cell is
    // compared, after SetUp has changed the footer colour.
    uint8_t colour_record::*colour;  // nullptr: the inverse of the help text
};

TEST_F(HelpScreen, EveryElementInItsColour) {
    // Neighbouring cells are listed where a colour changes, so that a run one cell too long or too
    // short fails: the title covers columns 34 to 46 and 47 is border again, the footer covers 27
    // to 53 and 54 is border. The label F 10 ends at column 10, one further than F 1 to F 9, and
    // column 11 is plain text.
    const CellColour cells[] = {
        {"corner", 1, 1, &colour_record::help_border},
        {"top T-junction", 1, 16, &colour_record::help_border},
        {"title start", 1, 34, &colour_record::help_header},
        {"title end", 1, 46, &colour_record::help_header},
        {"border after title", 1, 47, &colour_record::help_border},
        {"fill", 2, 2, &colour_record::help_text},
        {"heading Key", 2, 7, nullptr},
        {"heading Alt", 2, 73, nullptr},
        {"crossing", 3, 32, &colour_record::help_border},
        {"key label", 4, 7, nullptr},
        {"key label F 10", 22, 10, nullptr},
        {"after key label", 22, 11, &colour_record::help_text},
        {"normal text", 4, 18, &colour_record::help_text},
        {"shift help", 4, 34, &colour_record::help_text},
        {"control help", 6, 50, &colour_record::help_text},
        {"alt text", 20, 66, &colour_record::help_text},
        {"row line", 23, 40, &colour_record::help_border},
        {"footnote", 24, 11, &colour_record::help_text},
        {"footer start", 25, 27, &colour_record::help_footer},
        {"footer end", 25, 53, &colour_record::help_footer},
        {"bottom border", 25, 54, &colour_record::help_border},
    };
    for (const CellColour& c : cells) {
        uint8_t want = c.colour ? colour_set.*c.colour : attr_inverse(colour_set.help_text);
        EXPECT_EQ(vm.attr_at(c.row, c.col), want) << c.what;
    }
}

// ---- The start-up box -------------------------------------------------------------

// The box of 13 x 37 at screen row 6, column 22.
const char* const ABOUT_GOLDEN[13] = {
    "┌───────────────────────────────────┐", "│        VORN Driver V 1.40         │",
    "│                                   │", "├───────────────────────────────────┤",
    "│                                   │", "│                                   │",
    "│                                   │", "│                                   │",
    "│                                   │", "│                                   │",
    "│                                   │", "│                                   │",
    "└───────────────────────────────────┘",
};

constexpr uint8_t MENU_TEXT = 0x1F, MENU_BORDER = 0x1C, MENU_HEADER = 0x2E;

// Fixture for the start-up box. A test calls start itself, after SetUp has set the colours and
// taken the snapshot. The program then leaves the closing time and the next key in closed_at and
// key_after, to be read when the run is over.
class AboutBox : public testing::Test {
protected:
    void SetUp() override {
        colour_load_colour();
        colour_set.menu_text = MENU_TEXT;
        colour_set.menu_border = MENU_BORDER;
        colour_set.menu_header = MENU_HEADER;
        paint_background();
        before = screen_cells();
    }
    // Runs the box, then looks once more for a key, as the program's next reader would.
    void start() {
        vm.start([this] {
            about_box();
            // Taken before read_key, so that the time belongs to the box alone. read_key gives 0
            // when no key waits, so the program ends without one.
            closed_at = pc_millis();
            key_after = read_key();
            return 0;
        });
    }
    // Without a key the box lasts 5 seconds, and 6 leave room for the read after it. A timing test
    // has already ended the program by now, and run_to_exit has to report true for that too.
    void TearDown() override { EXPECT_TRUE(vm.run_to_exit(6)); }
    VirtualMachine vm;
    std::vector<uint16_t> before;
    uint64_t closed_at = 0;
    // Stays -1 until the read has happened, as 0 already stands for no key.
    int key_after = -1;
};

TEST_F(AboutBox, GoldenBoxInTheMenuColours) {
    start();
    for (int r = 0; r < 13; ++r) EXPECT_EQ(vm.glyphs(6 + r, 22, 37), ABOUT_GOLDEN[r]) << "box row " << r + 1;
    // Row 7, column 21 is cell (7 - 1) * 80 + (21 - 1) = 500 of the snapshot; the mask drops the
    // attribute. The box covers columns 22 to 58, so 21 and 59 are its direct neighbours.
    EXPECT_EQ(vm.char_at(7, 21), before[6 * 80 + 20] & 0xFF) << "nothing left of the box";
    EXPECT_EQ(vm.char_at(7, 59), before[6 * 80 + 58] & 0xFF) << "nothing right of the box";
    EXPECT_EQ(vm.attr_at(6, 22), MENU_BORDER);
    EXPECT_EQ(vm.attr_at(9, 40), MENU_BORDER) << "separator";
    EXPECT_EQ(vm.attr_at(7, 23), MENU_TEXT);
    EXPECT_EQ(vm.attr_at(12, 40), MENU_TEXT);
    // After the border in column 22 and eight blanks, the 18 characters of the title fill columns
    // 31 to 48.
    for (int col = 31; col < 49; ++col) EXPECT_EQ(vm.attr_at(7, col), MENU_HEADER) << "column " << col;
    EXPECT_EQ(vm.attr_at(7, 49), MENU_TEXT);
    // Checked while the box is still up: about_box has to put the value back before it waits.
    EXPECT_EQ(fill_attr, 7);
}

// When a key is pressed (if at all), when the box is gone, and whether the
// key is still there afterwards.
struct AboutCase {
    const char* name;
    std::optional<double> key_at_seconds;
    uint64_t closed_at_ms;
    bool key_left;
};

// googletest calls this to show a test's parameter. It is found through the namespace of
// AboutCase, so it has to stay in the same one.
void PrintTo(const AboutCase& c, std::ostream* os) { *os << c.name; }

class AboutBoxTiming : public AboutBox, public testing::WithParamInterface<AboutCase> {};

TEST_P(AboutBoxTiming, ClosesAtTheNextLookForAKeyOrAfterFiveSeconds) {
    const AboutCase& c = GetParam();
    start();
    if (c.key_at_seconds) {
        vm.run_for(*c.key_at_seconds);
        ASSERT_FALSE(vm.finished());
        vm.type("x");
    }
    // Stops 1 ms before the expected end: with the key at 1.1 s this runs 1250 - 1100 - 1 = 149
    // ms. The subtraction is unsigned, so closed_at_ms has to lie after the time already run.
    vm.run_for(static_cast<double>(c.closed_at_ms - vm.now_ms() - 1) / 1000);
    EXPECT_FALSE(vm.finished()) << "still up 1 ms before it should close";
    EXPECT_EQ(vm.glyphs(7, 22, 37), ABOUT_GOLDEN[1]);
    ASSERT_TRUE(vm.run_to_exit(1));
    EXPECT_EQ(closed_at, c.closed_at_ms);
    EXPECT_EQ(screen_cells(), before) << "the box is removed";
    // Looks fall at 0, 250 and so on up to 4750 ms, twenty in all. A key at 1.1 s is taken at
    // 1250; one at 4.8 s comes after the last look and is still there for read_key at 5000.
    EXPECT_EQ(key_after, c.key_left ? 'x' : 0);
}

INSTANTIATE_TEST_SUITE_P(AboutKeys, AboutBoxTiming,
                         testing::Values(AboutCase{"NoKey", std::nullopt, 5000, false},
                                         // Looks come every 250 ms; the key is taken at the next one.
                                         AboutCase{"KeyAfterOneSecond", 1.1, 1250, false},
                                         AboutCase{"KeyInTheFirstStep", 0.1, 250, false},
                                         // After the twentieth look only the last wait is left: the key stays.
                                         AboutCase{"KeyInTheLastStep", 4.8, 5000, true}),
                         [](const testing::TestParamInfo<AboutCase>& test_info) {
                             // Becomes the end of the test's name, so it has to be unique in the
                             // suite and made of letters, digits and underscores.
                             return std::string(test_info.param.name);
                         });

}  // namespace
