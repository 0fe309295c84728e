// The colour picker, the colour editor and the video colours dialog on the
// virtual machine: the picker's box and keys, which entry each label changes,
// and the colour file written at the end of the dialog.
#include "screen/colour_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/state.h"
#include "harness/vm.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

// Copies the cells into a vector of its own, so a snapshot stays fixed while the program draws on.
// Two snapshots are equal only if characters and attributes both match.
std::vector<uint16_t> screen_cells() { return {pc_screen().cells, pc_screen().cells + VIDEO_CELLS}; }

// Sends the keys in the order given and checks nothing between them. Tests that look at the screen
// or the set afterwards run the machine first.
void press_all(VirtualMachine& vm, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) vm.press(k);
}

// The colour set as the bytes of the colour file, and back.
static_assert(sizeof(colour_record) == COLOUR_BYTES);

// Copies the whole record in memory order. The assertion above ties the record's size to
// COLOUR_BYTES, so the copy takes in the last entry and reads nothing beyond it.
std::string colour_bytes() {
    // The string gets its full length first, because memcpy overwrites existing characters and
    // does not make a string longer.
    std::string bytes(COLOUR_BYTES, '\0');
    std::memcpy(bytes.data(), &colour_set, COLOUR_BYTES);
    return bytes;
}

// The bytes passed in must number at least COLOUR_BYTES, since that many are read whatever the
// string's length.
void set_colour_bytes(const std::string& bytes) { std::memcpy(&colour_set, bytes.data(), COLOUR_BYTES); }

// The picker stands at screen row 7, column 21, 5 x 40.
constexpr int PICK_ROW = 7, PICK_COL = 21, PICK_COLS = 40;

// ---- The picker's box --------------------------------------------------------------

struct PickLayout {
    const char* name;
    // PICK_ flags joined with |. They decide which key hints stand in the frame and which rows
    // carry a marker.
    int offer;
    // An attribute byte with the background in the high four bits and the foreground in the low
    // four: 0x1E is background 1, foreground 14.
    int initial;
    // The box from top to bottom, 40 glyphs a row. The foreground marker is in the second row and
    // the background marker in the fourth. A marker starts at column 4 + 2 * colour, counted from
    // 0, so foreground 14 stands at 32 and background 1 at 6.
    const char* rows[5];
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name; otherwise a
// failure would show the struct as raw bytes.
void PrintTo(const PickLayout& c, std::ostream* os) { *os << c.name; }

class ColourPickLayout : public testing::TestWithParam<PickLayout> {};

TEST_P(ColourPickLayout, ShowsWhatIsOfferedWithTheMarkersOnTheStartingColours) {
    const PickLayout& c = GetParam();
    VirtualMachine vm;
    colour_load_colour();  // the picker must not take its colours from the set
    // Taken before the program starts, so the comparison at the end shows whether the picker puts
    // back what it covered.
    std::vector<uint16_t> before = screen_cells();
    int result = 0;
    vm.start([&] {
        result = colour_pick(c.initial, c.offer);
        return 0;
    });
    // Text is checked apart from attributes, so a failure tells a wrong glyph from a wrong colour.
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(vm.glyphs(PICK_ROW + r, PICK_COL, PICK_COLS), c.rows[r]) << "picker row " << r + 1;
    for (int r = 0; r < 5; ++r) {
        for (int col = 0; col < PICK_COLS; ++col) {
            // The palette fills columns 4 to 35 of the third row: 16 colours, each two columns
            // wide.
            bool palette = r == 2 && col >= 4 && col < 36;
            // Columns 4 and 5 give colour 0, columns 34 and 35 give 15. The value is the whole
            // attribute, so each block is drawn in its own colour on background 0. The rest of the
            // box is 0x07, whatever the colour set holds.
            int want = palette ? (col - 4) / 2 : 0x07;
            EXPECT_EQ(vm.attr_at(PICK_ROW + r, PICK_COL + col), want)
                << "picker row " << r + 1 << " column " << col + 1;
        }
    }
    vm.press("Esc");
    // The lambda stores the result only once colour_pick has returned, so the program has to end
    // before the result is compared.
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, c.initial);
    EXPECT_EQ(screen_cells(), before);
}

// The last argument builds the test names from the name field. GoogleTest needs them unique and
// made of letters, digits or underscores. In the two cases that offer one colour only, the row of
// the other colour has no marker and its key hint is absent from the frame.
INSTANTIATE_TEST_SUITE_P(
    ColourPickOffers, ColourPickLayout,
    testing::Values(PickLayout{"ForegroundAndBackground",
                               PICK_FOREGROUND | PICK_BACKGROUND,
                               0x1E,
                               {"┌─F1-Help─ ←F2 Characters F3→ ─────────┐", "│                               ◄►     │",
                                "│   ████████████████████████████████   │", "│     ◄►                               │",
                                "└───────── ←F4 Background F5→ ─────────┘"}},
                    PickLayout{"ForegroundAndNormal",
                               PICK_FOREGROUND | PICK_NORMAL,
                               0x07,
                               {"┌─F1-Help─ ←F2 Characters F3→ F6 Normal┐", "│                 ◄►                   │",
                                "│   ████████████████████████████████   │", "│                                      │",
                                "└──────────────────────────────────────┘"}},
                    PickLayout{"BackgroundAndNormal",
                               PICK_BACKGROUND | PICK_NORMAL,
                               0x70,
                               {"┌─F1-Help─────────────────────F6 Normal┐", "│                                      │",
                                "│   ████████████████████████████████   │", "│                 ◄►                   │",
                                "└───────── ←F4 Background F5→ ─────────┘"}}),
    [](const testing::TestParamInfo<PickLayout>& test_info) { return std::string(test_info.param.name); });

// Checks the markers while the picker is open, then the attribute they stand for. Foreground goes
// 14, 15, 13 and background 1, 0, 2, which gives 0x2D at the end.
TEST(ColourPick, MarkersFollowTheKeys) {
    VirtualMachine vm;
    int result = 0;
    vm.start([&] {
        result = colour_pick(0x1E, PICK_FOREGROUND | PICK_BACKGROUND);
        return 0;
    });
    press_all(vm, {"F3", "F4"});
    // Gives the program time to handle the keys before the screen is read.
    vm.run_for(1);
    // Foreground 15 puts the marker at column 4 + 30 = 34, the last block of the palette.
    EXPECT_EQ(vm.glyphs(PICK_ROW + 1, PICK_COL, PICK_COLS), "│                                 ◄►   │");
    // Background 0 puts the marker at column 4, the first block.
    EXPECT_EQ(vm.glyphs(PICK_ROW + 3, PICK_COL, PICK_COLS), "│   ◄►                                 │");
    press_all(vm, {"F2", "F2", "F5", "F5"});
    vm.run_for(1);
    // Two steps down from 15 give 13, so the marker is at column 30.
    EXPECT_EQ(vm.glyphs(PICK_ROW + 1, PICK_COL, PICK_COLS), "│                             ◄►       │");
    // Two steps up from 0 give 2, so the marker is at column 8.
    EXPECT_EQ(vm.glyphs(PICK_ROW + 3, PICK_COL, PICK_COLS), "│       ◄►                             │");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, 0x2D);
}

// ---- The picker's keys -------------------------------------------------------------

struct PickKeys {
    const char* name;
    int offer;
    int initial;
    // The list has to end with a key that closes the picker: Enter, Esc, or F6 where PICK_NORMAL
    // is offered. With any other ending the program would not finish.
    std::vector<std::string> keys;
    // The attribute returned, or -1 when F6 chose normal. The type is int so that -1 stays apart
    // from the attributes 0x00 to 0xFF.
    int result;
};

void PrintTo(const PickKeys& c, std::ostream* os) { *os << c.name; }

class ColourPickKeys : public testing::TestWithParam<PickKeys> {};

TEST_P(ColourPickKeys, GiveTheExpectedAttribute) {
    const PickKeys& c = GetParam();
    VirtualMachine vm;
    int result = 0;
    vm.start([&] {
        result = colour_pick(c.initial, c.offer);
        return 0;
    });
    press_all(vm, c.keys);
    // Stops the test here if the picker is still waiting, as the result would then be only the 0
    // it was set to.
    ASSERT_TRUE(vm.run_to_exit(5)) << "the picker is still open";
    EXPECT_EQ(result, c.result);
}

constexpr int FG_BG = PICK_FOREGROUND | PICK_BACKGROUND;
constexpr int FG_NORMAL = PICK_FOREGROUND | PICK_NORMAL;
constexpr int BG_NORMAL = PICK_BACKGROUND | PICK_NORMAL;

// Each colour stops at 0 and 15 and does not wrap: from 0x1E three F3 give 0x1F, and from 0x41
// three F2 give 0x40, with the other half unchanged. In BlinkingYellowOnBlue seven F3 take
// foreground 7 to 14 and nine F5 take background 0 to 9, giving 0x9E. Cases with a key that is not
// offered add one that works, such as F6 and then F3, to show that the picker goes on after the
// ignored key.
INSTANTIATE_TEST_SUITE_P(
    ColourPickCases, ColourPickKeys,
    testing::Values(PickKeys{"EnterKeepsTheStart", FG_BG, 0x1E, {"Enter"}, 0x1E},
                    PickKeys{"F3RaisesForeground", FG_BG, 0x1E, {"F3", "Enter"}, 0x1F},
                    PickKeys{"F2LowersForeground", FG_BG, 0x1E, {"F2", "F2", "Enter"}, 0x1C},
                    PickKeys{"F5RaisesBackground", FG_BG, 0x1E, {"F5", "Enter"}, 0x2E},
                    PickKeys{"F4LowersBackground", FG_BG, 0x1E, {"F4", "Enter"}, 0x0E},
                    PickKeys{"F3StopsAtFifteen", FG_BG, 0x1E, {"F3", "F3", "F3", "Enter"}, 0x1F},
                    PickKeys{"F2StopsAtZero", FG_BG, 0x41, {"F2", "F2", "F2", "Enter"}, 0x40},
                    PickKeys{"F5StopsAtFifteen", FG_BG, 0xE0, {"F5", "F5", "Enter"}, 0xF0},
                    PickKeys{"F4StopsAtZero", FG_BG, 0x07, {"F4", "Enter"}, 0x07},
                    PickKeys{"BlinkingYellowOnBlue",
                             FG_BG,
                             0x07,
                             {"F3", "F3", "F3", "F3", "F3", "F3", "F3", "F5", "F5", "F5", "F5", "F5", "F5", "F5", "F5",
                              "F5", "Enter"},
                             0x9E},
                    PickKeys{"EscGivesTheStartAfterMoving", FG_BG, 0x1E, {"F3", "F5", "F5", "Esc"}, 0x1E},
                    PickKeys{"EscGivesTheStartAsGiven", FG_BG, 0x1E, {"Esc"}, 0x1E},
                    PickKeys{"F6NotOfferedDoesNothing", FG_BG, 0x1E, {"F6", "F3", "Enter"}, 0x1F},
                    PickKeys{"OtherKeysDoNothing", FG_BG, 0x1E, {"Right", "Up", "x", " ", "F7", "Enter"}, 0x1E},
                    PickKeys{"ForegroundOnlyIgnoresF4F5", FG_NORMAL, 0x1E, {"F5", "F4", "F3", "Enter"}, 0x1F},
                    PickKeys{"ForegroundOnlyF6IsNormal", FG_NORMAL, 0x1E, {"F3", "F6"}, -1},
                    PickKeys{"BackgroundOnlyIgnoresF2F3", BG_NORMAL, 0x1E, {"F3", "F2", "F5", "Enter"}, 0x2E},
                    PickKeys{"BackgroundOnlyF6IsNormal", BG_NORMAL, 0x1E, {"F6"}, -1}),
    [](const testing::TestParamInfo<PickKeys>& test_info) { return std::string(test_info.param.name); });

// ---- The picker's help box -----------------------------------------------------------

const char* const PICK_HELP_GOLDEN[8] = {
    "┌─────────── Colour Selection Help ────────┐", "│ Press F2, F3 to change foreground colour │",
    "│                                          │", "│    (High intensity background colours    │",
    "│       will FLASH the normal colours)     │", "│    Press <ENTER> to select the colour    │",
    "│     Press <ESC> for original colour      │", "└────────────── Press A Key ───────────────┘",
};

// Four different attributes, so the checks below can tell which entry of the set coloured each
// part of the box.
constexpr uint8_t HELP_TEXT = 0x4F, HELP_BORDER = 0x4E, HELP_HEADER = 0x24, HELP_FOOTER = 0x5F;

// The picker is moved first and the help box is closed with Esc. If that Esc also reached the
// picker, the program would end with 0x1E; the final 0x1F shows that the picker stayed open and
// kept its position.
TEST(ColourPick, F1ShowsTheHelpBoxUntilAKeyWhichThePickerDoesNotSee) {
    VirtualMachine vm;
    colour_set.help_text = HELP_TEXT;
    colour_set.help_border = HELP_BORDER;
    colour_set.help_header = HELP_HEADER;
    colour_set.help_footer = HELP_FOOTER;
    int result = 0;
    vm.start([&] {
        result = colour_pick(0x1E, PICK_FOREGROUND | PICK_BACKGROUND);
        return 0;
    });
    vm.press("F3");
    vm.run_for(1);
    // Taken after F3 has been handled, so it holds the moved marker that must be there again once
    // the help box is gone.
    std::vector<uint16_t> with_picker = screen_cells();
    vm.press("F1");
    vm.run_for(1);
    // The help box is 8 rows of 44 columns with its top left corner at row 15, column 19.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(vm.glyphs(15 + r, 19, 44), PICK_HELP_GOLDEN[r]) << "help row " << r + 1;
    EXPECT_EQ(vm.attr_at(15, 19), HELP_BORDER);
    // The corner and 11 line glyphs fill columns 19 to 30, so 31 is the blank that opens the
    // title. It already has the header's colour.
    EXPECT_EQ(vm.attr_at(15, 31), HELP_HEADER);
    EXPECT_EQ(vm.attr_at(16, 21), HELP_TEXT);
    EXPECT_EQ(vm.attr_at(17, 30), HELP_TEXT) << "fill";
    // The corner and 14 line glyphs fill columns 19 to 33, so the footer begins at 34, again with
    // a blank in its own colour.
    EXPECT_EQ(vm.attr_at(22, 34), HELP_FOOTER);
    EXPECT_EQ(vm.attr_at(22, 62), HELP_BORDER);
    // With no key pressed the box must stay, so it does not close by itself after a time.
    vm.run_for(30);
    EXPECT_FALSE(vm.finished());
    vm.press("Esc");  // closes the help box only
    vm.run_for(1);
    EXPECT_EQ(screen_cells(), with_picker);
    EXPECT_FALSE(vm.finished());
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, 0x1F);
}

// ---- The colour editor ---------------------------------------------------------------

// A label of the editor: how to reach it, the title of its list and the entry it changes.
struct EditorEntry {
    const char* name;
    int screen;  // position in "Which Screen?"
    int label;   // position in the screen's list
    const char* title;
    // A pointer to member, so that one test body can work on whichever entry a case names.
    uint8_t colour_record::*field;
};

void PrintTo(const EditorEntry& c, std::ostream* os) { *os << c.name; }

// Keys that move the light bar to item n of a list and choose it.
std::vector<std::string> choose_item(int n) {
    // The lists open on the item chosen last, so Home comes first and the count starts from the
    // top. Items count from 0: n = 2 gives Home, Down, Down, Enter.
    std::vector<std::string> keys{"Home"};
    for (int i = 0; i < n; ++i) keys.push_back("Down");
    keys.push_back("Enter");
    return keys;
}

class ColourEditEntries : public testing::TestWithParam<EditorEntry> {};

// Goes through both lists and the picker for one label, then compares the whole record, so a
// change to a neighbouring entry fails as well as a missing one.
TEST_P(ColourEditEntries, LabelChangesItsOwnEntryOnly) {
    const EditorEntry& c = GetParam();
    VirtualMachine vm;
    colour_load_colour();
    // Copied before the editor starts, so it differs from the set at the end only by what the keys
    // did.
    colour_record expected = colour_set;
    // Adding 0x10 raises the background by one, as F5 does. The highest entry of the default
    // colour set is 0x74, so no background is at its limit of 15 and the addition does not
    // overflow the byte.
    expected.*c.field = static_cast<uint8_t>(expected.*c.field + 0x10);
    vm.start([] {
        colour_editor();
        return 0;
    });
    press_all(vm, choose_item(c.screen));
    // The title shows that the right screen was chosen before the label is picked from its list.
    ASSERT_TRUE(vm.expect_screen(c.title, 1));
    press_all(vm, choose_item(c.label));
    press_all(vm, {"F5", "Enter"});  // the picker: background one higher
    ASSERT_TRUE(vm.expect_screen(c.title, 1)) << "back in the list after the picker";
    // The first Esc leaves the screen's list, the second leaves "Which Screen?" and ends the
    // editor.
    press_all(vm, {"Esc", "Esc"});
    ASSERT_TRUE(vm.run_to_exit(5));
    // Must be read before the next line overwrites the set. The expected record goes through the
    // same conversion, so both sides are compared as bytes in the same layout.
    std::string got = colour_bytes();
    colour_set = expected;
    EXPECT_EQ(got, colour_bytes());
}

// The numbers are positions from 0 and must follow the order of the editor's lists. The 27 cases
// cover each byte of the 28-byte record except the unused one, which has no label.
INSTANTIATE_TEST_SUITE_P(
    ColourEditLabels, ColourEditEntries,
    testing::Values(EditorEntry{"MainTitle", 0, 0, "Main Screen", &colour_record::main_title},
                    EditorEntry{"MainText", 0, 1, "Main Screen", &colour_record::main_text},
                    EditorEntry{"MainBorder", 0, 2, "Main Screen", &colour_record::main_border},
                    EditorEntry{"MainTncText", 0, 3, "Main Screen", &colour_record::tnc_text},
                    EditorEntry{"MainUserText", 0, 4, "Main Screen", &colour_record::user_text},
                    EditorEntry{"MainHelpBar", 0, 5, "Main Screen", &colour_record::help_bar},
                    EditorEntry{"MainTimeText", 0, 6, "Main Screen", &colour_record::time_text},
                    EditorEntry{"MainConnectText", 0, 7, "Main Screen", &colour_record::connect_text},
                    EditorEntry{"MainFlagText", 0, 8, "Main Screen", &colour_record::flag_text},
                    EditorEntry{"MainSwapText", 0, 9, "Main Screen", &colour_record::swap_text},
                    EditorEntry{"HelpHeader", 1, 0, "Help Screen", &colour_record::help_header},
                    EditorEntry{"HelpFooter", 1, 1, "Help Screen", &colour_record::help_footer},
                    EditorEntry{"HelpText", 1, 2, "Help Screen", &colour_record::help_text},
                    EditorEntry{"HelpBorder", 1, 3, "Help Screen", &colour_record::help_border},
                    EditorEntry{"MenuHeader", 2, 0, "Menu Screen", &colour_record::menu_header},
                    EditorEntry{"MenuFooter", 2, 1, "Menu Screen", &colour_record::menu_footer},
                    EditorEntry{"MenuText", 2, 2, "Menu Screen", &colour_record::menu_text},
                    EditorEntry{"MenuBorder", 2, 3, "Menu Screen", &colour_record::menu_border},
                    EditorEntry{"YappHeader", 3, 0, "YAPP Screen", &colour_record::yapp_header},
                    EditorEntry{"YappMessages", 3, 1, "YAPP Screen", &colour_record::yapp_messages},
                    EditorEntry{"YappText", 3, 2, "YAPP Screen", &colour_record::yapp_text},
                    EditorEntry{"YappBorder", 3, 3, "YAPP Screen", &colour_record::yapp_border},
                    EditorEntry{"BrowseHeader", 4, 0, "Browse Screen", &colour_record::browse_header},
                    EditorEntry{"BrowseText", 4, 1, "Browse Screen", &colour_record::browse_text},
                    EditorEntry{"BrowseBorder", 4, 2, "Browse Screen", &colour_record::browse_border},
                    EditorEntry{"ViewerHeader", 5, 0, "Viewer Screen", &colour_record::viewer_header},
                    EditorEntry{"ViewerText", 5, 1, "Viewer Screen", &colour_record::viewer_text}),
    [](const testing::TestParamInfo<EditorEntry>& test_info) { return std::string(test_info.param.name); });

// The default help text is 0x4F and each visit raises its background by one: 0x5F, 0x6F, 0x7F.
// Each value is reached only if the light bar stood on "Text" again, as the keys after the first
// visit have no Home or Down.
TEST(ColourEdit, ListsStartOnTheChoiceMadeLast) {
    VirtualMachine vm;
    colour_load_colour();
    vm.start([] {
        colour_editor();
        // A second run in the same program shows that both positions outlast the editor itself.
        colour_editor();
        return 0;
    });
    vm.press("Enter");  // the first time the light bar is on "Main"
    ASSERT_TRUE(vm.expect_screen("Main Screen", 1));
    // Esc goes back to "Which Screen?" with the bar still on "Main", so one Down reaches "Help".
    press_all(vm, {"Esc", "Down", "Enter"});
    ASSERT_TRUE(vm.expect_screen("Help Screen", 1));
    press_all(vm, {"Down", "Down", "Enter", "F5", "Enter"});  // Help "Text"
    vm.run_for(1);
    EXPECT_EQ(colour_set.help_text, 0x5F);
    // Enter alone has to open the picker for "Text", since the bar stays where it was chosen.
    press_all(vm, {"Enter", "F5", "Enter"});  // "Text" again
    vm.run_for(1);
    EXPECT_EQ(colour_set.help_text, 0x6F);
    press_all(vm, {"Esc", "Esc"});  // the editor ends; the second one starts
    vm.run_for(1);
    // Makes sure that the second editor is running before more keys are sent to it.
    ASSERT_FALSE(vm.finished());
    press_all(vm, {"Enter", "Enter", "F5", "Enter"});  // "Help", then "Text" once more
    vm.run_for(1);
    EXPECT_EQ(colour_set.help_text, 0x7F);
    press_all(vm, {"Esc", "Esc"});
    ASSERT_TRUE(vm.run_to_exit(5));
}

// The first two keys open the main screen's list and its first label. F3 and F5 move both colours,
// and then the three Esc close the picker, the list and the editor in turn.
TEST(ColourEdit, EscInThePickerKeepsTheEntry) {
    VirtualMachine vm;
    colour_load_colour();
    std::string before = colour_bytes();
    vm.start([] {
        colour_editor();
        return 0;
    });
    press_all(vm, {"Enter", "Enter", "F3", "F5", "Esc", "Esc", "Esc"});
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(colour_bytes(), before);
}

// ---- The video colours dialog ----------------------------------------------------------

const char* const NOTE_GOLDEN[6] = {
    "┌──────────────────────────────┐", "│         Please Note !        │", "├──────────────────────────────┤",
    "│      Re-run software for     │", "│ colour change to take effect │", "└         Press Return         ┘",
};

// The colour file each default set gives; byte 1 is kept as it was.
std::string default_file(void (*load)()) {
    // The set is put back before returning, so this can be called while the live set is being
    // checked. That matters where colour_bytes() and this call are arguments of the same
    // EXPECT_EQ, as their order of evaluation is not fixed.
    colour_record kept = colour_set;
    // The same value that SetUp gives byte 1. Loading a default set leaves this byte alone, so the
    // expected file has to carry it too.
    colour_set.unused = 0x5A;
    load();
    std::string bytes = colour_bytes();
    colour_set = kept;
    return bytes;
}

// Starts the dialog on a fresh machine for each test, with a set that matches neither default. The
// tests then only send keys and look at what was written.
class ColourEditVideoColours : public testing::Test {
protected:
    void SetUp() override {
        // The colour file is looked up in this directory, which has to be the one that
        // vm.read_file and vm.file_exists see.
        program.home_dir = vm.home();
        std::string bytes;
        // Each byte gets a value of its own, from 0x80 up to 0x9B, so a byte written in the wrong
        // place shows.
        for (int i = 0; i < COLOUR_BYTES; ++i) bytes += static_cast<char>(0x80 + i);
        // Has to agree with default_file, which puts the same value there.
        bytes[1] = 0x5A;
        set_colour_bytes(bytes);
        // Comes after the directory and the set are prepared, because the dialog works on both.
        vm.start([] {
            video_colours();
            return 0;
        });
    }
    // Runs until the note box is up, checks it, and closes it.
    void expect_note_box() {
        // A failed ASSERT leaves only this helper, not the test that called it; the checks after
        // the call still run.
        ASSERT_TRUE(vm.expect_screen("Please Note !", 1));
        for (int r = 0; r < 6; ++r) EXPECT_EQ(vm.glyphs(7 + r, 24, 32), NOTE_GOLDEN[r]) << "note row " << r + 1;
        EXPECT_EQ(vm.attr_at(7, 24), 0x07);
        EXPECT_EQ(vm.attr_at(8, 30), 0x07);
        EXPECT_EQ(vm.attr_at(12, 24), 0x07);
        // The 30 cells between the corners of the last row are in reverse video, blanks included,
        // while the corner at column 24 keeps 0x07.
        for (int col = 25; col < 55; ++col) EXPECT_EQ(vm.attr_at(12, col), 0x70) << "column " << col;
        vm.run_for(30);
        EXPECT_FALSE(vm.finished()) << "the note waits for a key";
        // A key other than Return, to show that the box takes other keys too, whatever its text
        // says.
        vm.press("x");
        ASSERT_TRUE(vm.run_to_exit(5));
    }
    VirtualMachine vm;
};

// The light bar starts on the mono set, so Enter alone chooses it. The file and the set in memory
// are both checked, as either could be left behind.
TEST_F(ColourEditVideoColours, DefaultMonoSetIsLoadedAndWritten) {
    vm.press("Enter");
    expect_note_box();
    EXPECT_EQ(vm.read_file("vorn.clr"), default_file(colour_load_mono));
    EXPECT_EQ(colour_bytes(), default_file(colour_load_mono));
}

TEST_F(ColourEditVideoColours, DefaultColourSetIsLoadedAndWritten) {
    press_all(vm, {"Down", "Enter"});
    expect_note_box();
    EXPECT_EQ(vm.read_file("vorn.clr"), default_file(colour_load_colour));
    EXPECT_EQ(colour_bytes(), default_file(colour_load_colour));
}

// Entry 20 starts as 0x94, so one F3 raises its foreground from 4 to 5 and gives 0x95. The file
// must match in the other bytes as well.
TEST_F(ColourEditVideoColours, ChangeColoursWritesWhatTheEditorLeft) {
    std::string expected = colour_bytes();
    expected[20] = static_cast<char>(0x80 + 20 + 1);  // YAPP "Messages" one foreground higher
    press_all(vm, {"Down", "Down", "Enter"});
    ASSERT_TRUE(vm.expect_screen("Which Screen?", 1));
    // Item 3 of the first list is the YAPP screen, and item 1 of its list is "Messages".
    press_all(vm, choose_item(3));
    press_all(vm, choose_item(1));
    // This Esc leaves only the YAPP list, so the editor is still open when the absence of the file
    // is checked.
    press_all(vm, {"F3", "Enter", "Esc"});
    vm.run_for(1);
    EXPECT_FALSE(vm.file_exists("vorn.clr")) << "written only when the dialog ends";
    vm.press("Esc");
    expect_note_box();
    EXPECT_EQ(vm.read_file("vorn.clr"), expected);
}

// Leaving the first menu writes no file, keeps the set and ends the program without the note box.
TEST_F(ColourEditVideoColours, EscChangesNothing) {
    std::string before = colour_bytes();
    vm.press("Esc");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_FALSE(vm.file_exists("vorn.clr"));
    EXPECT_EQ(colour_bytes(), before);
    EXPECT_FALSE(vm.screen_contains("Please Note !"));
}

}  // namespace
