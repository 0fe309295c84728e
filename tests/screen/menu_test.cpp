// Light-bar menus, the menu help box and the choice dialog on the virtual machine.
#include "screen/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/vm.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

// Distinct colours, so that every attribute tells which element drew it.
constexpr uint8_t TEXT = 0x1F, BORDER = 0x1C, HEADER = 0x2E, FOOTER = 0x3A;
constexpr uint8_t HELP_TEXT = 0x4F, HELP_BORDER = 0x4E, HELP_HEADER = 0x5D;
// Swapping the halves of 0x1F gives 0xF1. The bar has 0x71 because the top bit, which makes text
// blink, stays clear.
constexpr uint8_t BAR = 0x71;  // TEXT with foreground and background swapped
constexpr uint16_t CURSOR_HIDDEN = 0x0F0F;

// To be called before vm.start, since the menu takes its colours from colour_set while it draws.
// Tests that check no menu colour go without it.
void use_test_colours() {
    colour_set.menu_text = TEXT;
    colour_set.menu_border = BORDER;
    colour_set.menu_header = HEADER;
    colour_set.menu_footer = FOOTER;
    colour_set.help_text = HELP_TEXT;
    colour_set.help_border = HELP_BORDER;
    colour_set.help_header = HELP_HEADER;
}

// A copy of characters and attributes, so later drawing does not change it and a wrong colour
// counts as a difference.
std::vector<uint16_t> screen_cells() { return {pc_screen().cells, pc_screen().cells + VIDEO_CELLS}; }

// A screen full of a pattern that shows whether each cell came back.
void paint_background() {
    uint16_t* video = pc_video_ram(VIDEO_SEG_COLOUR);
    // The dialog test works out the letter of a single cell from the same formula, 'a' + index %
    // 26, so the two have to stay alike.
    for (int i = 0; i < VIDEO_CELLS; ++i) video[i] = static_cast<uint16_t>(0x0200 | ('a' + i % 26));
}

// The attributes of count cells of a screen row from col (1-based), as one
// value when they are all the same, else -1.
int attr_run(const VirtualMachine& vm, int row, int col, int count) {
    // The first cell is the measure for the rest. Attributes have 8 bits, so -1 equals none of
    // them and a mixed run fails whatever colour is expected.
    int attr = vm.attr_at(row, col);
    for (int c = col + 1; c < col + count; ++c)
        if (vm.attr_at(row, c) != attr) return -1;
    return attr;
}

// The menus under test stand in a 6 x 20 window shown at screen row 3,
// column 5: item i at window row 2 + i, column 2 (screen row 4 + i, column 6);
// the help line is window row 5, screen row 7.
constexpr int WIN_ROW = 3, WIN_COL = 5, WIN_ROWS = 6, WIN_COLS = 20;
// 3 + 6 - 2 = 7, the row above the window's last one.
constexpr int HELP_ROW = WIN_ROW + WIN_ROWS - 2;

// Destroys the test's window when the test is over, so that the screen can
// be checked as the menu left it.
struct WindowKeeper {
    // Set by the program, used by the destructor at the end of the test. The tests declare their
    // keeper after the machine, so the window is destroyed while the machine still exists.
    window* w = nullptr;
    ~WindowKeeper() {
        if (w) window_destroy(w);
    }
};

struct MenuItemText {
    std::string text;
    std::string help;
};

// Opens the test window and runs a menu of items in it.
int run_items_in_window(const std::vector<MenuItemText>& items, int start, WindowKeeper& test_window) {
    window* w;
    // window_create is given no colour and takes it from the global fill_attr, which is therefore
    // set for this one call and put back to 7 at once.
    fill_attr = TEXT;
    window_create(WIN_ROWS, WIN_COLS, w);
    fill_attr = 7;
    window_open(w, WIN_ROW, WIN_COL);
    // menu_add gathers items in the global menu, and menu_run then runs what was gathered. The
    // column is the first argument and the row the second, the reverse of window_open: item 1 goes
    // to column 2, row 3.
    for (size_t i = 0; i < items.size(); ++i) menu_add(2, 2 + static_cast<int>(i), items[i].text, items[i].help);
    // Set before menu_run, which comes back only when a key has ended the menu.
    test_window.w = w;
    return menu_run(w, start);
}

// Runs a menu of items from start with keys pressed; 99 when it did not end.
int run_menu(const std::vector<std::string>& texts, int start, const std::vector<std::string>& keys) {
    VirtualMachine vm;
    WindowKeeper kept;
    std::vector<MenuItemText> items;
    for (const std::string& t : texts) items.push_back({t, ""});
    // menu_run gives an item's index or -1, so 99 cannot be taken for either when the menu does
    // not end.
    int result = 99;
    vm.start([&] {
        result = run_items_in_window(items, start, kept);
        return 0;
    });
    for (const std::string& k : keys) vm.press(k);
    if (!vm.run_to_exit(5)) return 99;
    return result;
}

// ---- Keys ------------------------------------------------------------------------

struct MenuKeyCase {
    const char* name;
    std::vector<std::string> items;
    // Items count from 0, here and in expected, where -1 stands for a menu left with Esc.
    int start;
    std::vector<std::string> keys;
    int expected;
};

void PrintTo(const MenuKeyCase& c, std::ostream* os) { *os << c.name; }

class MenuKeys : public testing::TestWithParam<MenuKeyCase> {};

TEST_P(MenuKeys, ChooseTheItemTheKeysLeadTo) {
    const MenuKeyCase& c = GetParam();
    EXPECT_EQ(run_menu(c.items, c.start, c.keys), c.expected);
}

// With three items a step up and a step down from the first lead to different places, 2 and 1.
// With two items both would lead to 1, and mixed-up directions would pass.
const std::vector<std::string> ABC = {"Alpha", "Beta", "Gamma"};

// up_and_down_together goes 0, 1, 2, 1. In esc_cancels the bar has already moved to Gamma, and the
// result is -1 all the same.
INSTANTIATE_TEST_SUITE_P(
    MenuMoves, MenuKeys,
    testing::Values(MenuKeyCase{"enter_chooses_start", ABC, 1, {"Enter"}, 1},
                    MenuKeyCase{"space_chooses", ABC, 2, {" "}, 2},
                    MenuKeyCase{"esc_cancels", ABC, 1, {"Down", "Esc"}, -1},
                    MenuKeyCase{"down_steps", ABC, 0, {"Down", "Enter"}, 1},
                    MenuKeyCase{"down_on_last_wraps", ABC, 2, {"Down", "Enter"}, 0},
                    MenuKeyCase{"up_on_first_wraps", ABC, 0, {"Up", "Enter"}, 2},
                    MenuKeyCase{"right_on_last_wraps", ABC, 2, {"Right", "Enter"}, 0},
                    MenuKeyCase{"left_on_first_wraps", ABC, 0, {"Left", "Enter"}, 2},
                    MenuKeyCase{"up_and_down_together", ABC, 0, {"Down", "Down", "Up", "Enter"}, 1},
                    MenuKeyCase{"home_goes_to_first", ABC, 2, {"Home", "Enter"}, 0},
                    MenuKeyCase{"end_goes_to_last", ABC, 0, {"End", "Enter"}, 2},
                    MenuKeyCase{"other_extended_keys_do_nothing", ABC, 1, {"PgDn", "F2", "Ins", "Enter"}, 1}));

// A letter chooses at once, without Enter. The search starts behind the current item, wraps at the
// end and reaches the current one last. S at Save (1) passes Quit and takes Send (0); s at Quit
// (1) between Save and Send takes Send (2), not Save. n at No (1) meets no other match on its way
// round and takes No itself.
INSTANTIATE_TEST_SUITE_P(
    MenuLetters, MenuKeys,
    testing::Values(MenuKeyCase{"upper_n_chooses_no", {"Yes", "No"}, 0, {"N"}, 1},
                    MenuKeyCase{"lower_n_chooses_no", {"Yes", "No"}, 0, {"n"}, 1},
                    MenuKeyCase{"letter_of_no_item_changes_nothing", {"Yes", "No"}, 1, {"q", "Enter"}, 1},
                    MenuKeyCase{"only_the_current_matches", {"Yes", "No"}, 1, {"n"}, 1},
                    MenuKeyCase{"same_letter_takes_next_after_current", {"Send", "Save", "Quit"}, 0, {"s"}, 1},
                    MenuKeyCase{"same_letter_counts_on_from_first", {"Send", "Save", "Quit"}, 1, {"S"}, 0},
                    MenuKeyCase{"same_letter_from_an_item_between", {"Save", "Quit", "Send"}, 1, {"s"}, 2},
                    MenuKeyCase{"leading_blanks_are_skipped", {"   Alpha", "  Beta"}, 0, {"b"}, 1},
                    MenuKeyCase{"digits_match_too", {"1 One", "2 Two"}, 0, {"2"}, 1}));

TEST(MenuRun, WithoutItemsReturnsAtOnceAndShowsNothing) {
    VirtualMachine vm;
    paint_background();
    std::vector<uint16_t> before = screen_cells();
    WindowKeeper kept;
    int result = 99;
    // Read before the start, because a menu that runs hides the cursor.
    uint16_t shape_before = pc_screen().cursor_shape;
    vm.start([&] {
        // The window is created but not opened, and no menu_add comes before menu_run.
        window_create(WIN_ROWS, WIN_COLS, kept.w);
        result = menu_run(kept.w, 0);
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    // The same result as for Esc, so a caller can treat an empty menu like one that was left.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(screen_cells(), before);
    EXPECT_EQ(pc_screen().cursor_shape, shape_before) << "the cursor was never hidden";
    EXPECT_EQ(vm.now_ms(), 0u) << "nothing waited for a key";
}

TEST(MenuRun, EmptiesThePendingMenu) {
    EXPECT_EQ(run_menu({"Yes", "No"}, 0, {"Enter"}), 0);
    // The global outlives the menu that used it: items left there would come ahead of those added
    // for the next one.
    EXPECT_TRUE(menu.menu_items.empty());
}

// ---- The light bar and the help line ------------------------------------------------

TEST(MenuRun, LightBarAndHelpLineFollowTheCurrentItem) {
    VirtualMachine vm;
    use_test_colours();
    WindowKeeper kept;
    int result = 99;
    vm.start([&] {
        // Set and saved inside the program before the menu hides the cursor, as this is the shape
        // expected back at the end.
        cursor_set_shape(0x0607);
        cursor_save();
        result = run_items_in_window({{"Yes", "Exit to DOS program"}, {"No", "Stay"}}, 0, kept);
        return 0;
    });
    // Item texts at screen row 4 and 5, column 6; help texts centred on the
    // 20 columns: 19 characters from window column 2, 4 from column 9.
    EXPECT_EQ(vm.row(4).substr(5, 3), "Yes");
    EXPECT_EQ(attr_run(vm, 4, 6, 3), BAR);
    EXPECT_EQ(attr_run(vm, 5, 6, 2), TEXT);
    // Window column 2 is screen column 6, index 5 of the row. With 19 characters in 20 columns one
    // cell is free, and it is on the left.
    EXPECT_EQ(vm.row(HELP_ROW).substr(5, 19), "Exit to DOS program");
    EXPECT_EQ(attr_run(vm, HELP_ROW, 6, 19), TEXT);
    EXPECT_EQ(pc_screen().cursor_shape, CURSOR_HIDDEN);

    vm.press("Down");
    vm.run_for(0.1);
    EXPECT_EQ(attr_run(vm, 4, 6, 3), TEXT) << "the bar has left the first item";
    EXPECT_EQ(attr_run(vm, 5, 6, 2), BAR);
    // "Stay" begins at window column 9, seven cells after the start of the old text, and eight
    // blanks follow: 7 + 4 + 8 = 19. Letters of the old text would otherwise show on both sides of
    // it.
    EXPECT_EQ(vm.row(HELP_ROW).substr(5, 19), "       Stay        ") << "the longer help text is blanked";

    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, 1);
    // The keeper still holds the window open, so what the menu left in it can be checked after the
    // end.
    EXPECT_EQ(attr_run(vm, 5, 6, 2), TEXT) << "the chosen item is un-highlighted at the end";
    EXPECT_EQ(vm.row(HELP_ROW).substr(5, 19), std::string(19, ' '));
    EXPECT_EQ(pc_screen().cursor_shape, 0x0607) << "the cursor shape comes back";
}

TEST(MenuRun, LetterChoiceLeavesNoItemHighlighted) {
    VirtualMachine vm;
    use_test_colours();
    WindowKeeper kept;
    int result = 99;
    vm.start([&] {
        result = run_items_in_window({{"Yes", "Leave now"}, {"No", ""}}, 0, kept);
        return 0;
    });
    // The letter goes from Yes to No and ends the menu in one step, so neither the item left nor
    // the item chosen may keep the bar.
    vm.press("n");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(attr_run(vm, 4, 6, 3), TEXT);
    EXPECT_EQ(attr_run(vm, 5, 6, 2), TEXT);
    EXPECT_EQ(vm.row(HELP_ROW).substr(5, 18), std::string(18, ' '));
}

TEST(MenuRun, EscTakesTheBarOffTheItemUnderIt) {
    VirtualMachine vm;
    use_test_colours();
    WindowKeeper kept;
    int result = 99;
    vm.start([&] {
        result = run_items_in_window({{"Alpha", "First"}, {"Beta", "Second"}}, 1, kept);
        return 0;
    });
    // start is 1, so the bar is on the second item, screen row 5, from the first drawing on.
    EXPECT_EQ(attr_run(vm, 5, 6, 4), BAR);
    vm.press("Esc");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(attr_run(vm, 5, 6, 4), TEXT);
    EXPECT_EQ(vm.row(HELP_ROW).substr(5, 18), std::string(18, ' '));
}

// ---- The menu help box ----------------------------------------------------------------

TEST(MenuHelp, F1ShowsTheHelpBoxAndAnyKeyClosesIt) {
    VirtualMachine vm;
    use_test_colours();
    WindowKeeper kept;
    int result = 99;
    std::vector<uint16_t> menu_screen;
    vm.start([&] {
        result = run_items_in_window({{"Yes", ""}, {"No", ""}}, 0, kept);
        return 0;
    });
    // Taken with the bar on Yes and compared again when the help box has gone: the box has to give
    // back each cell that it covered.
    menu_screen = screen_cells();
    vm.press("F1");
    ASSERT_TRUE(vm.expect_screen("Menu Help"));
    // A 7 x 49 box at screen row 10, column 15.
    EXPECT_EQ(vm.row(10).substr(14, 49), "\xDA\xC4Menu Help" + std::string(37, '\xC4') + "\xBF");
    // vm.row gives the bytes of code page 437, where 0xDA and 0xBF are the upper corners, 0xC0 and
    // 0xD9 the lower ones and 0xC4 the horizontal line.
    EXPECT_EQ(vm.attr_at(10, 15), HELP_BORDER);
    EXPECT_EQ(attr_run(vm, 10, 17, 9), HELP_HEADER);
    // On the screen 0x1B and 0x1A are the left and right arrows; 0x1B is not the Esc key here.
    EXPECT_EQ(vm.row(11).substr(20, 37), "Use \x1B and \x1A to position the Light Bar");
    EXPECT_EQ(vm.row(12).substr(19, 39), "The bottom line will show a description");
    EXPECT_EQ(vm.row(13).substr(20, 37), "of the function the item will perform");
    EXPECT_EQ(vm.row(14).substr(22, 33), "Press <ENTER> to select the item.");
    EXPECT_EQ(vm.row(15).substr(24, 28), "Press <ESC> to exit the menu");
    // The 49 columns less the two borders leave 47, columns 16 to 62, with the blanks around the
    // text in the same colour.
    EXPECT_EQ(attr_run(vm, 11, 16, 47), HELP_TEXT);
    EXPECT_EQ(vm.row(16).substr(14, 49), "\xC0" + std::string(47, '\xC4') + "\xD9");

    // The key that closes the box does nothing else: "n" would choose "No".
    vm.press("n");
    // Time for the key to be used up. Had the menu seen it too, the program would have ended with
    // No.
    vm.run_for(0.1);
    EXPECT_FALSE(vm.finished());
    EXPECT_EQ(screen_cells(), menu_screen) << "the box is gone and the bar is where it was";
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, 0);
}

// ---- ask_choice -----------------------------------------------------------------------

TEST(MenuAskChoice, DrawsTheOptionsCentredUnderTheTitle) {
    VirtualMachine vm;
    use_test_colours();
    paint_background();
    std::vector<uint16_t> before = screen_cells();
    int result = 99;
    vm.start([&] {
        // ask_choice opens a window of its own and removes it before it returns, so this test
        // needs no keeper.
        result = ask_choice(0, "Enter Password", {"Yes", "No"});
        return 0;
    });
    // Width 14 from the title: a box of 6 rows and 18 columns at screen row 6,
    // column 41 - 9; options centred in fields of 16 characters.
    EXPECT_EQ(vm.row(6).substr(31, 18), "\xDA" + std::string(16, '\xC4') + "\xBF");
    EXPECT_EQ(vm.row(7).substr(31, 18), "\xB3 Enter Password \xB3");
    EXPECT_EQ(vm.row(8).substr(31, 18), "\xC3" + std::string(16, '\xC4') + "\xB4");
    // The blanks in front are half the field less half the text, each rounded down: "Yes" in 16
    // cells gets 8 - 1 = 7, and so does "No".
    EXPECT_EQ(vm.row(9).substr(31, 18), "\xB3       Yes      \xB3");
    EXPECT_EQ(vm.row(10).substr(31, 18), "\xB3       No       \xB3");
    // The literal is split before ESC because E is a hex digit and would be taken into the escape
    // \xC4.
    EXPECT_EQ(vm.row(11).substr(31, 18),
              "\xC0\xC4\xC4\xC4"
              "ESC To Exit"
              "\xC4\xC4\xD9");
    // Row 6, column 31 is cell 5 * 80 + 30 = 430, and 430 % 26 = 14 gives 'o'. The box covers
    // columns 32 to 49, so 31 and 50 are the first cells outside it.
    EXPECT_EQ(vm.char_at(6, 31), 'a' + (5 * 80 + 30) % 26) << "nothing left of the box";
    EXPECT_EQ(vm.char_at(6, 50), 'a' + (5 * 80 + 49) % 26) << "nothing right of the box";
    EXPECT_EQ(attr_run(vm, 6, 32, 18), BORDER);
    // Column 32 is the border and 33 a blank, so the 14 characters of the title begin at 34.
    EXPECT_EQ(attr_run(vm, 7, 34, 14), HEADER);
    EXPECT_EQ(attr_run(vm, 11, 36, 11), FOOTER);
    EXPECT_EQ(attr_run(vm, 9, 33, 16), BAR) << "the first option's whole field is under the bar";
    EXPECT_EQ(attr_run(vm, 10, 33, 16), TEXT);

    // The text of an option is padded with blanks to the full field, and "No" stands behind seven
    // of them; the letter search has to skip these.
    vm.press("n");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, 1) << "found by its first visible letter";
    EXPECT_EQ(screen_cells(), before) << "the dialog is removed";
}

TEST(MenuAskChoice, NarrowOptionsTakeTheSmallestWidth) {
    VirtualMachine vm;
    int result = 99;
    vm.start([&] {
        // Title and options have at most five characters, so the width is 11, the length of "ESC
        // To Exit". Two borders and two blanks make it 15 columns.
        result = ask_choice(1, "Pick", {"Alpha", "Be"});
        return 0;
    });
    // Width 11: 15 columns at screen column 41 - 7; the title from column 6.
    EXPECT_EQ(vm.row(7).substr(33, 15), "\xB3    Pick     \xB3");
    // In 13 cells "Alpha" gets 6 - 2 = 4 blanks in front, and "Be" in the next row 6 - 1 = 5.
    EXPECT_EQ(vm.row(9).substr(33, 15), "\xB3    Alpha    \xB3");
    EXPECT_EQ(vm.row(10).substr(33, 15), "\xB3     Be      \xB3");
    EXPECT_EQ(vm.row(11).substr(33, 15),
              "\xC0\xC4"
              "ESC To Exit"
              "\xC4\xD9");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, 1) << "start names the option first under the bar";
}

TEST(MenuAskChoice, WidestOptionSetsTheWidthAndEscCancels) {
    VirtualMachine vm;
    int result = 99;
    vm.start([&] {
        // The first option has 19 characters, more than the title and the footer, which makes the
        // box 19 + 4 = 23 columns wide. Half of that, rounded down, is the 11 taken from 41: it
        // starts at column 30, index 29 of the row.
        result = ask_choice(0, "Go", {"Connect to the node", "Wait"});
        return 0;
    });
    // Width 19: 23 columns at screen column 41 - 11.
    EXPECT_EQ(vm.row(9).substr(29, 23), "\xB3 Connect to the node \xB3");
    // "Wait" in 21 cells has 10 - 2 = 8 blanks in front and 9 behind.
    EXPECT_EQ(vm.row(10).substr(29, 23), "\xB3        Wait         \xB3");
    vm.press("Esc");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, -1);
}

}  // namespace
