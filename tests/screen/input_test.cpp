// The three input fields on the virtual machine: accepted characters, the
// length limit, backspace, Esc, the echo, and the file-name fields that pick
// a file in the directory browser.
#include "screen/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/vm.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

// Picks the input function that run_field calls. input_digits takes no browse argument, so the
// DIGITS cases leave it at NONE.
enum class Field { TOKEN, TEXT, DIGITS };

// The field stands at window row 2, column 3 of a 3 x 30 window shown at
// screen row 5, column 10: screen row 6, column 12.
constexpr int FIELD_ROW = 6, FIELD_COL = 12;
// Two different colours tell a cell that the field printed from one that still shows the window's
// fill.
constexpr uint8_t MENU_TEXT = 0x1F, WINDOW_FILL = 0x30;

// Destroys the test's window when the test is over, so that the screen can
// be checked as the field left it.
struct WindowKeeper {
    // Null until a window is open, and the destructor then has nothing to do. The keeper is passed
    // on by reference, because a copy would destroy the same window a second time.
    window* w = nullptr;
    ~WindowKeeper() {
        if (w) window_destroy(w);
    }
};

// Shows the test window with the buffer's value where the caller would have
// printed it, and runs the field.
void run_field(Field kind, std::string& buffer, int max, input_browse browse, WindowKeeper& kept) {
    colour_set.menu_text = MENU_TEXT;
    window* w = window_filled(3, 30, WINDOW_FILL);
    window_open(w, 5, 10);
    // Handed over before the field runs, since the field waits for keys: the window is then
    // destroyed even if a test stops while the field is still waiting.
    kept.w = w;
    switch (kind) {
    // A token starts empty whatever the buffer holds, so the old value is not printed. The other
    // two fields go on from the value and need it on the screen first, so that the echo follows
    // it.
    case Field::TOKEN: input_token(w, buffer, {2, 3, max}, browse); break;
    case Field::TEXT:
        window_print(w, buffer, 2, 3, MENU_TEXT);
        input_field(w, buffer, {2, 3, max}, browse);
        break;
    case Field::DIGITS:
        window_print(w, buffer, 2, 3, MENU_TEXT);
        input_digits(w, buffer, {2, 3, max});
        break;
    }
}

// Keys are typed as characters: "\b" is Backspace, "\x1b" Esc, "\r" Enter.
struct InputCase {
    const char* name;
    Field kind;
    std::string initial;
    int max;
    input_browse browse;
    std::string keys;
    std::string expected;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

// The three suites below share one test: typed characters, limits, and Esc with browsing.
class InputKeys : public testing::TestWithParam<InputCase> {};

TEST_P(InputKeys, GiveTheExpectedBuffer) {
    const InputCase& c = GetParam();
    VirtualMachine vm;
    WindowKeeper kept;
    // The case is const, so the field edits a copy. The lambda takes it by reference, which lets
    // the result be read here after the run.
    std::string buffer = c.initial;
    vm.start([&] {
        run_field(c.kind, buffer, c.max, c.browse, kept);
        return 0;
    });
    vm.type(c.keys);
    ASSERT_TRUE(vm.run_to_exit(5)) << "the field did not end";
    EXPECT_EQ(buffer, c.expected);
}

// In field_edits_what_is_there, "abc" loses its c to the Backspace and takes d, giving "abd". The
// keys of control_and_delete_ignored are split after \x7f because a hex escape takes in the hex
// digits that follow it, and the letter c is one.
INSTANTIATE_TEST_SUITE_P(
    InputCharacters, InputKeys,
    testing::Values(InputCase{"token_ignores_space", Field::TOKEN, "", 20, input_browse::NONE, "ab cd\r", "abcd"},
                    InputCase{"token_overwrites_the_buffer", Field::TOKEN, "old", 20, input_browse::NONE, "x\r", "x"},
                    InputCase{"field_takes_space", Field::TEXT, "", 20, input_browse::NONE, "ab cd\r", "ab cd"},
                    InputCase{"field_edits_what_is_there", Field::TEXT, "abc", 20, input_browse::NONE, "\bd\r", "abd"},
                    InputCase{"field_keeps_what_is_there", Field::TEXT, "abc", 20, input_browse::NONE, "\r", "abc"},
                    InputCase{"field_takes_the_printable_range", Field::TEXT, "", 20, input_browse::NONE, "!~\r", "!~"},
                    InputCase{"control_and_delete_ignored", Field::TEXT, "", 20, input_browse::NONE,
                              "a\tb\x01\x7f"
                              "c\r",
                              "abc"},
                    InputCase{"digits_only_digits", Field::DIGITS, "", 10, input_browse::NONE, "1a2 -3.\r", "123"},
                    InputCase{"digits_take_backspace", Field::DIGITS, "12", 10, input_browse::NONE, "\b4\r", "14"}));

// A key beyond the limit is not counted: with room for 3, "abcd" stops at "abc", one Backspace
// makes "ab", and x gives "abx". If d were counted, the Backspace would only remove d and x would
// find no room.
INSTANTIATE_TEST_SUITE_P(
    InputLimits, InputKeys,
    testing::Values(
        InputCase{"beyond_max_ignored", Field::TEXT, "", 3, input_browse::NONE, "abcdef\r", "abc"},
        InputCase{"room_again_after_backspace", Field::TOKEN, "", 3, input_browse::NONE, "abcd\bx\r", "abx"},
        InputCase{"full_value_takes_no_more", Field::TEXT, "abc", 3, input_browse::NONE, "d\r", "abc"},
        InputCase{"digits_beyond_max_ignored", Field::DIGITS, "", 2, input_browse::NONE, "123\r", "12"},
        InputCase{"backspace_at_start_does_nothing", Field::TEXT, "", 10, input_browse::NONE, "\b\ba\r", "a"},
        InputCase{"backspace_stops_at_start", Field::TEXT, "ab", 10, input_browse::NONE, "\b\b\b\bc\r", "c"}));

// In the keys that end in \r\x1b, Enter opens the browser for an empty name or one with * or ?,
// and Esc leaves it again; the field then ends empty and the pattern is lost. Without browse the
// same "*.txt" comes back as typed.
INSTANTIATE_TEST_SUITE_P(
    InputEscAndBrowse, InputKeys,
    testing::Values(
        InputCase{"esc_empties_a_field_that_held_a_value", Field::TEXT, "hello", 20, input_browse::NONE, "x\x1b", ""},
        InputCase{"esc_empties_digits", Field::DIGITS, "42", 5, input_browse::NONE, "\x1b", ""},
        InputCase{"esc_with_browse_stays_empty", Field::TOKEN, "", 12, input_browse::FILE_NAME, "ab\x1b", ""},
        InputCase{"browse_empty_token_then_esc_in_the_browser", Field::TOKEN, "", 12, input_browse::FILE_NAME, "\r\x1b",
                  ""},
        InputCase{"browse_empty_field_then_esc_in_the_browser", Field::TEXT, "", 12, input_browse::FILE_NAME, "\r\x1b",
                  ""},
        InputCase{"browse_field_emptied_then_esc_in_the_browser", Field::TEXT, "a.txt", 12, input_browse::FILE_NAME,
                  "\b\b\b\b\b\r\x1b", ""},
        InputCase{"no_browse_stays_empty", Field::TOKEN, "", 12, input_browse::NONE, "\r", ""},
        InputCase{"no_browse_keeps_a_pattern", Field::TOKEN, "", 12, input_browse::NONE, "*.txt\r", "*.txt"},
        InputCase{"browse_pattern_then_esc_in_the_browser", Field::TOKEN, "", 12, input_browse::FILE_NAME,
                  "*.txt\r\x1b", ""},
        InputCase{"browse_question_mark_then_esc_in_the_browser", Field::TEXT, "", 12, input_browse::FILE_NAME,
                  "a?.txt\r\x1b", ""},
        InputCase{"browse_name_as_typed", Field::TEXT, "", 12, input_browse::FILE_NAME, "notes.txt\r", "notes.txt"}));

// A file-name field that opens the browser: on the pattern's files in select
// mode, the chosen file coming back as drive, colon and name.
class InputBrowse : public testing::Test {
protected:
    // b.txt is written first but stands last in the browser's list, where End followed by Enter
    // picks it.
    void SetUp() override {
        vm.write_file("files/b.txt", "");
        vm.write_file("files/a.dat", "");
    }
    // Runs a field with browse set and the home's "files" directory current.
    void run(Field kind) {
        // kind is copied into the lambda because run has returned while the program still waits
        // for keys. What is reached through this stays for the whole test.
        vm.start([this, kind] {
            // The directory is changed inside the program and before the field runs, since the
            // browser lists the current directory. home() has to end in a separator, as the name
            // is put straight behind it.
            dos_chdir(vm.home() + "files");
            run_field(kind, buffer, 40, input_browse::FILE_NAME, kept);
            return 0;
        });
    }
    bool browser_open() const { return vm.screen_contains(" Select File "); }
    VirtualMachine vm;
    // Declared after vm and so destroyed before it: the window goes while the machine still
    // exists.
    WindowKeeper kept;
    std::string buffer;
};

TEST_F(InputBrowse, AnEmptyNameListsEveryFileAndGivesThePick) {
    run(Field::TOKEN);
    vm.type("\r");
    // Gives the program time to read Enter and draw the list, so that the checks below see the
    // browser.
    vm.run_for(1);
    ASSERT_TRUE(browser_open());
    EXPECT_TRUE(vm.screen_contains("files\\*.*"));
    EXPECT_TRUE(vm.screen_contains(" a.dat")) << vm.dump();
    vm.press("End");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    // A drive and a name without a path mean b.txt in the current directory of drive C, which is
    // "files" here.
    EXPECT_EQ(buffer, "C:b.txt");
    EXPECT_FALSE(browser_open()) << "the browser is gone, the field's window is back";
}

TEST_F(InputBrowse, APatternListsOnlyItsFiles) {
    run(Field::TEXT);
    // The pattern is in upper case and still finds b.txt, so the match does not depend on case.
    vm.type("*.TXT\r");
    vm.run_for(1);
    ASSERT_TRUE(browser_open());
    EXPECT_TRUE(vm.screen_contains(" b.txt"));
    EXPECT_FALSE(vm.screen_contains(" a.dat"));
    vm.press("End");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(buffer, "C:b.txt");
}

TEST_F(InputBrowse, ANameWithoutAWildcardOpensNothing) {
    run(Field::TOKEN);
    vm.type("a.dat\r");
    ASSERT_TRUE(vm.run_to_exit(5));
    // The file exists, yet the name comes back without the "C:" that a pick in the browser puts in
    // front.
    EXPECT_EQ(buffer, "a.dat");
}

TEST(InputField, EchoesAtTheInsertionPointWithTheCursorThere) {
    VirtualMachine vm;
    WindowKeeper kept;
    std::string buffer = "ab";
    vm.start([&] {
        run_field(Field::TEXT, buffer, 10, input_browse::NONE, kept);
        return 0;
    });
    // The cursor counts from 0, the FIELD constants from 1: column 12 is cursor column 11, and the
    // two letters of "ab" make it 13.
    EXPECT_EQ(pc_screen().cursor_row, FIELD_ROW - 1);
    EXPECT_EQ(pc_screen().cursor_col, FIELD_COL - 1 + 2) << "after the value already there";
    vm.type("c");
    // The program handles a typed key while the machine runs, so a short run comes before each
    // look at the screen.
    vm.run_for(0.1);
    EXPECT_EQ(vm.row(FIELD_ROW).substr(FIELD_COL - 1, 4), "abc ");
    EXPECT_EQ(vm.attr_at(FIELD_ROW, FIELD_COL + 2), MENU_TEXT);
    EXPECT_EQ(pc_screen().cursor_col, FIELD_COL - 1 + 3);
    vm.type("\b\b");
    vm.run_for(0.1);
    EXPECT_EQ(vm.row(FIELD_ROW).substr(FIELD_COL - 1, 4), "a   ");
    // Column 13 held b until the second Backspace blanked it. Column 15 was reached by no key and
    // keeps the window's fill.
    EXPECT_EQ(vm.attr_at(FIELD_ROW, FIELD_COL + 1), MENU_TEXT) << "backspace prints its blank in the text colour";
    EXPECT_EQ(vm.attr_at(FIELD_ROW, FIELD_COL + 3), WINDOW_FILL) << "beyond what was typed";
    EXPECT_EQ(pc_screen().cursor_col, FIELD_COL - 1 + 1);
    vm.type("\r");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(buffer, "a");
}

TEST(InputField, ExtendedKeysAreIgnored) {
    VirtualMachine vm;
    WindowKeeper kept;
    std::string buffer;
    vm.start([&] {
        run_field(Field::TOKEN, buffer, 10, input_browse::NONE, kept);
        return 0;
    });
    vm.type("a");
    // If Left or Home moved the insertion point, b would land before a and the value would be
    // "ba".
    for (const char* key : {"Left", "Home", "F1", "Del", "Up"}) vm.press(key);
    vm.type("b\r");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(buffer, "ab");
    // The row can still be read after the program's end because the keeper has not destroyed the
    // window yet.
    EXPECT_EQ(vm.row(FIELD_ROW).substr(FIELD_COL - 1, 3), "ab ");
}

TEST(InputField, TokenEchoStartsAtTheFieldWhateverTheBufferHeld) {
    VirtualMachine vm;
    WindowKeeper kept;
    std::string buffer = "previous";
    vm.start([&] {
        run_field(Field::TOKEN, buffer, 10, input_browse::NONE, kept);
        return 0;
    });
    // Cursor column 11 is the field's first cell; behind the eight letters of "previous" it would
    // be 19.
    EXPECT_EQ(pc_screen().cursor_col, FIELD_COL - 1);
    vm.type("z\r");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.char_at(FIELD_ROW, FIELD_COL), 'z');
}

}  // namespace
