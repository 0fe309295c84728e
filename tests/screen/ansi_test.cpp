// The ANSI escape interpreter: colours, cursor commands, erasing, sequences
// split over calls, oversized sequences and the hardware cursor per instance.
#include "screen/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/vm.h"
#include "platform/bios.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

// Background 4 and foreground 7, with the intensity bit (0x08) and blink bit (0x80) clear, so
// setting either one visibly changes the attribute.
constexpr uint8_t TNC = 0x47;  // white on red: a background to keep, no intensity
// Differs from TNC in both halves, so a cell shows which of the two interpreter instances wrote
// it.
constexpr uint8_t USER = 0x13;

// Packs a cell with the attribute in the high byte and the character in the low byte: cell('X',
// 0x4E) is 0x4E58.
uint16_t cell(uint8_t ch, uint8_t attr) { return static_cast<uint16_t>(attr << 8 | ch); }

// The BIOS wrapper reports column first; the pair is turned round to row first, so it compares
// directly with the other positions in these tests.
std::pair<int, int> hardware_cursor() {
    int col, row;
    bios_get_cursor(col, row);
    return {row, col};
}

// A 10 x 20 terminal window shown at screen row 3, column 5, and the
// interpreters reset to known colours.
class AnsiTest : public testing::Test {
protected:
    // BIOS function 0 selects text mode 3, 80 x 25 in colour. The colours must be in colour_set
    // before ansi_reset(), which takes the attributes from there, and fill_attr must be 7 before
    // the window is made, because the tests expect untouched cells to be blanks with 0x07.
    void SetUp() override {
        Regs r;
        r.set_ah(0x00);
        r.set_al(3);
        bios_int10(r);
        fill_attr = 7;
        colour_set.tnc_text = TNC;
        colour_set.user_text = USER;
        ansi_reset();
        window_create(10, 20, w);
        window_open(w, 3, 5);
    }
    // Runs even when a fatal assertion has ended the test body early, so the window is released in
    // that case too.
    void TearDown() override { window_destroy(w); }

    // Feeds the bytes one at a time, so interpreter state carries over both between bytes and
    // between calls of this helper; a sequence may be left open at the end of one call and
    // finished by the next.
    void terminal(const std::string& bytes) {
        for (char c : bytes) ansi_write_char(w, static_cast<uint8_t>(c));
    }
    void echo(const std::string& bytes) {
        for (char c : bytes) ansi_echo_char(w, static_cast<uint8_t>(c));
    }
    // Writes the cells directly, without the interpreter. The attribute 0x07 differs from TNC, so
    // a cell erased in the terminal colour can be told from one that was left alone.
    void fill_window(uint8_t ch) {
        for (int row = 0; row < w->rows; ++row)
            for (int col = 0; col < w->cols; ++col) window_write_cell(w, col, row, ch, 0x07);
    }
    // Sets the window's fields with no clamping, so the caller must pass a position inside the 10
    // x 20 window.
    void put_cursor(int row, int col) {
        w->cur_row = static_cast<int16_t>(row);
        w->cur_col = static_cast<int16_t>(col);
    }
    // Row first, whereas window_read_cell() takes the column first; mixing up the two orders
    // compiles without complaint.
    std::pair<int, int> cursor() const { return {w->cur_row, w->cur_col}; }

    // Constructed before SetUp() and destroyed after TearDown(), so it outlives every use of the
    // window.
    VirtualMachine vm;
    window* w = nullptr;
};

// ---- Select graphic rendition --------------------------------------------------

struct RenditionCase {
    const char* sequence;
    uint8_t attr;
};

// GoogleTest calls this to describe a parameter. Printing through std::string escapes the ESC
// byte, so a failure report shows the sequence instead of sending it to the developer's own
// terminal.
void PrintTo(const RenditionCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.sequence)); }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from AnsiTest.
class AnsiRendition : public AnsiTest, public testing::WithParamInterface<RenditionCase> {};

// Each case starts from TNC, because SetUp() resets the interpreter. The X proves that the new
// attribute reaches the window as well as the state.
TEST_P(AnsiRendition, SetsTheAttributeOfWhatFollows) {
    terminal(std::string(GetParam().sequence) + "X");
    EXPECT_EQ(ansi_terminal.attr, GetParam().attr);
    EXPECT_EQ(window_read_cell(w, 0, 0), cell('X', GetParam().attr)) << "the sequence itself shows nothing";
    EXPECT_EQ(cursor(), std::make_pair(0, 1));
}

// ANSI numbers its colours differently from the attribute byte: yellow is 3 in ANSI but 6 here,
// blue 4 but 1. So 1;33 goes 0x47, 0x4F, 0x4E. Colour codes replace only their three bits: 5;44
// goes 0x47, 0xC7, 0x97. Code 8 clears both colours and leaves the two flag bits: 1;5;8 goes 0x4F,
// 0xCF, 0x88.
INSTANTIATE_TEST_SUITE_P(
    AnsiCodes, AnsiRendition,
    testing::Values(RenditionCase{"\x1b[1;33m", 0x4E},        // bright yellow, background kept
                    RenditionCase{"\x1b[1;33m\x1b[0m", TNC},  // back to the default colour
                    RenditionCase{"\x1b[1;33m\x1b[m", TNC},   // no parameter is 0
                    RenditionCase{"\x1b[300m", 0x17},         // 300 wraps to 44: blue background
                    RenditionCase{"\x1b[4m", 0x41},           // blue foreground
                    RenditionCase{"\x1b[5m", 0xC7},           // blink
                    RenditionCase{"\x1b[7m", 0x70},           // reverse
                    RenditionCase{"\x1b[1;5;8m", 0x88},       // hidden keeps intensity and blink
                    RenditionCase{"\x1b[36;45m", 0x53},       // cyan on magenta
                    RenditionCase{"\x1b[5;44m", 0x97},        // a background keeps the blink
                    RenditionCase{"\x1b[30;47m", 0x70}, RenditionCase{"\x1b[37;40m", 0x07},
                    RenditionCase{"\x1b[5;0m", TNC},                                   // parameters apply in order
                    RenditionCase{"\x1b[0;5m", 0xC7}, RenditionCase{"\x1b[99m", TNC},  // unknown codes change nothing
                    RenditionCase{"\x1b[44;99;1m", 0x1F}, RenditionCase{"\x1b[=1m", 0x4F},  // "=" and "?" are ignored
                    RenditionCase{"\x1b[?5m", 0xC7},
                    RenditionCase{"\x1b[1;\"ab\"m", 0x4F},    // quoted strings are consumed
                    RenditionCase{"\x1b[1;'a\"b'm", 0x49}));  // up to the quote that opened them;
                                                              // the '"' stays behind as code 34, blue

TEST_F(AnsiTest, ResetTakesTheColoursOfTheColourSet) {
    // Leaves a changed attribute and an open sequence behind, so the reset has both to discard.
    terminal("\x1b[44m\x1b[1;3");
    colour_set.tnc_text = 0x2A;
    ansi_reset();
    EXPECT_FALSE(ansi_in_sequence(ansi_terminal));
    EXPECT_EQ(ansi_terminal.attr, 0x2A);
    // Moves the attribute off the default first; otherwise code 0 would have nothing to restore.
    terminal("\x1b[44m\x1b[0m");
    EXPECT_EQ(ansi_terminal.attr, 0x2A) << "code 0 gives the new default colour";
    EXPECT_EQ(ansi_input.attr, USER);
}

// ---- Cursor commands ------------------------------------------------------------

struct CursorCase {
    const char* sequence;
    int row, col;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.sequence)); }

class AnsiCursor : public AnsiTest, public testing::WithParamInterface<CursorCase> {};

TEST_P(AnsiCursor, MovesTheWindowCursorInsideTheWindow) {
    // With dots everywhere, a stray write of even a blank would be noticed.
    fill_window('.');
    put_cursor(2, 3);
    terminal(GetParam().sequence);
    EXPECT_EQ(cursor(), std::make_pair(GetParam().row, GetParam().col));
    EXPECT_FALSE(ansi_in_sequence(ansi_terminal));
    for (int row = 0; row < w->rows; ++row)
        for (int col = 0; col < w->cols; ++col)
            ASSERT_EQ(window_read_cell(w, col, row), cell('.', 0x07)) << "nothing is written";
}

// All cases start at row 2, column 3. Positions in sequences count from 1 with the row first, so
// 5;10H gives (4, 9), and a missing or zero value counts as 1: 0C still moves one column. Moves
// stop at the window's edges, row 9 and column 19.
INSTANTIATE_TEST_SUITE_P(
    AnsiCommands, AnsiCursor,
    testing::Values(CursorCase{"\x1b[5;10H", 4, 9}, CursorCase{"\x1b[H", 0, 0}, CursorCase{"\x1b[99;99H", 9, 19},
                    CursorCase{"\x1b[5H", 4, 0}, CursorCase{"\x1b[0;0f", 0, 0}, CursorCase{"\x1b[;7f", 0, 6},
                    CursorCase{"\x1b[A", 1, 3}, CursorCase{"\x1b[5A", 0, 3}, CursorCase{"\x1b[B", 3, 3},
                    CursorCase{"\x1b[50B", 9, 3}, CursorCase{"\x1b[0C", 2, 4}, CursorCase{"\x1b[99C", 2, 19},
                    CursorCase{"\x1b[D", 2, 2}, CursorCase{"\x1b[9D", 2, 0}, CursorCase{"\x1b[s\x1b[9;9H\x1b[u", 2, 3},
                    CursorCase{"\x1b[6n", 2, 3},  // unsupported: swallowed
                    CursorCase{"\x1b[1;2x", 2, 3}));

TEST_F(AnsiTest, EscapeFollowedByALetterShowsTheLetter) {
    terminal("\x1bX");
    EXPECT_FALSE(ansi_in_sequence(ansi_terminal));
    EXPECT_EQ(window_read_cell(w, 0, 0), cell('X', TNC));
    // The neighbouring cell is still blank, so the escape byte took up no cell of its own.
    EXPECT_EQ(window_read_cell(w, 1, 0), cell(' ', 0x07));
    EXPECT_EQ(cursor(), std::make_pair(0, 1));
}

TEST_F(AnsiTest, UnsupportedLetterIsSwallowedAndOutputGoesOn) {
    terminal("\x1b[6nok");
    EXPECT_EQ(window_read_cell(w, 0, 0), cell('o', TNC));
    EXPECT_EQ(window_read_cell(w, 1, 0), cell('k', TNC));
    EXPECT_EQ(cursor(), std::make_pair(0, 2));
}

// ---- Erasing ---------------------------------------------------------------------

TEST_F(AnsiTest, EraseTwoClearsTheWindowInTheCurrentColourAndHomes) {
    fill_window('x');
    put_cursor(4, 7);
    terminal("\x1b[44m\x1b[2J");
    for (int row = 0; row < w->rows; ++row)
        for (int col = 0; col < w->cols; ++col) ASSERT_EQ(window_read_cell(w, col, row), cell(' ', 0x17));
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    // The erase used 0x17, yet the global fill colour must come out of it unchanged.
    EXPECT_EQ(fill_attr, 7);
}

TEST_F(AnsiTest, EraseWithoutParameterClearsFromTheCursorOn) {
    fill_window('x');
    put_cursor(2, 3);
    terminal("\x1b[J");
    for (int row = 0; row < w->rows; ++row) {
        for (int col = 0; col < w->cols; ++col) {
            // Erasing runs in reading order: the rest of row 2 from column 3, the cursor's cell
            // included, then all the rows below.
            bool cleared = row > 2 || (row == 2 && col >= 3);
            ASSERT_EQ(window_read_cell(w, col, row), cleared ? cell(' ', TNC) : cell('x', 0x07))
                << "row " << row << " column " << col;
        }
    }
    EXPECT_EQ(cursor(), std::make_pair(2, 3));
}

TEST_F(AnsiTest, EraseOneDoesNothing) {
    fill_window('x');
    put_cursor(2, 3);
    terminal("\x1b[1J");
    for (int row = 0; row < w->rows; ++row)
        for (int col = 0; col < w->cols; ++col) ASSERT_EQ(window_read_cell(w, col, row), cell('x', 0x07));
    EXPECT_EQ(cursor(), std::make_pair(2, 3));
}

TEST_F(AnsiTest, EraseLineClearsToTheEndOfTheRowWhateverTheParameter) {
    for (const char* sequence : {"\x1b[K", "\x1b[2K"}) {
        // Refilled on each pass, since the previous sequence has already blanked the end of the
        // row.
        fill_window('x');
        put_cursor(2, 3);
        terminal(sequence);
        for (int col = 0; col < w->cols; ++col)
            EXPECT_EQ(window_read_cell(w, col, 2), col >= 3 ? cell(' ', TNC) : cell('x', 0x07)) << sequence << col;
        EXPECT_EQ(window_read_cell(w, 0, 3), cell('x', 0x07));
        EXPECT_EQ(cursor(), std::make_pair(2, 3));
    }
}

// ---- Sequences over several calls, and the two instances --------------------------

TEST_F(AnsiTest, SequenceSplitOverCallsActsAsIfWhole) {
    terminal("\x1b");
    EXPECT_TRUE(ansi_in_sequence(ansi_terminal));
    // The break falls inside the number 33: its first digit must be kept until the next call
    // brings the second, or the colour would come out wrong.
    terminal("[1;3");
    EXPECT_TRUE(ansi_in_sequence(ansi_terminal));
    EXPECT_EQ(window_read_cell(w, 0, 0), cell(' ', 0x07));
    terminal("3mA");
    EXPECT_FALSE(ansi_in_sequence(ansi_terminal));
    EXPECT_EQ(window_read_cell(w, 0, 0), cell('A', 0x4E));
}

// Text written in two parts, split at every place (inside a sequence, a
// quoted string, at the wrap), shows what the bytes one by one show, and the
// printable bytes it reports are those that came outside a sequence.
TEST_F(AnsiTest, TextSplitAnywhereShowsWhatTheBytesShowAndReportsThePrintable) {
    // The 25 w's overrun the 20 columns and force a wrap, the quoted string holds a separator, and
    // the text ends inside an unfinished sequence.
    const std::string text =
        "ab\x1b[1;32mgreen\x1b[\"q;x\"p\tc\x1bXd\x1b[0m" + std::string(25, 'w') + "\b\x01\x1b[2;4Hmoved\x1b[Ke\x1b[7";
    std::vector<uint16_t> cells_before;
    std::string printable_before;
    for (char c : text) {
        // The state has to be tested before the byte is written, because writing it may open or
        // close a sequence. The X after a bare escape is therefore shown but not counted as
        // printable.
        if (static_cast<uint8_t>(c) > 31 && !ansi_in_sequence(ansi_terminal)) printable_before += c;
        ansi_write_char(w, static_cast<uint8_t>(c));
    }
    for (int row = 0; row < w->rows; ++row)
        for (int col = 0; col < w->cols; ++col) cells_before.push_back(window_read_cell(w, col, row));
    auto cursor_before = cursor();
    // Includes both ends, where one of the two parts is empty.
    for (size_t split = 0; split <= text.size(); ++split) {
        // The reference run began with a fresh interpreter, a blank window and the cursor at the
        // top left. Each pass must restore all of that, above all because the pass before it ended
        // with a sequence still open.
        ansi_reset();
        fill_attr = 7;
        window_clear(w);
        put_cursor(0, 0);
        std::string printable;
        ansi_write_text(w, std::string_view(text).substr(0, split), &printable);
        // The same string goes to both calls, so the second must append to what the first
        // reported.
        ansi_write_text(w, std::string_view(text).substr(split), &printable);
        std::vector<uint16_t> cells;
        for (int row = 0; row < w->rows; ++row)
            for (int col = 0; col < w->cols; ++col) cells.push_back(window_read_cell(w, col, row));
        EXPECT_EQ(cells, cells_before) << "split at " << split;
        EXPECT_EQ(cursor(), cursor_before) << "split at " << split;
        EXPECT_EQ(printable, printable_before) << "split at " << split;
        EXPECT_TRUE(ansi_in_sequence(ansi_terminal)) << "the unfinished sequence is still pending";
    }
}

// The terminal's half-read 44 must survive the echoed B. Only the interpreter state is separate:
// both instances write at the one window cursor, so C lands next to B.
TEST_F(AnsiTest, InstancesKeepTheirOwnState) {
    terminal("\x1b[4");
    echo("B");
    EXPECT_FALSE(ansi_in_sequence(ansi_input));
    EXPECT_EQ(window_read_cell(w, 0, 0), cell('B', USER));
    terminal("4mC");
    EXPECT_EQ(window_read_cell(w, 1, 0), cell('C', 0x17));
    EXPECT_EQ(ansi_input.attr, USER);
}

// ---- Oversized sequences ------------------------------------------------------------

// Slot k (after k separators) of a sequence whose slots before it are 0: the
// array holds slots 0 to 207, later ones are ignored.
TEST_F(AnsiTest, ParametersBeyondTheArrayAreIgnored) {
    // The 207 zero slots each set the default colour first; 44 in the last slot then turns 0x47
    // into 0x17.
    terminal("\x1b[" + std::string(207, ';') + "44m");
    EXPECT_EQ(ansi_terminal.attr, 0x17) << "slot 207 is the last one kept";
    terminal("\x1b[" + std::string(208, ';') + "1m");
    EXPECT_EQ(ansi_terminal.attr, TNC) << "slot 208 is dropped; the zeros before it give the default";
}

TEST_F(AnsiTest, LongSequencesNeverWritePastTheParameters) {
    // A background other than the default makes a changed attribute visible, as none of the cursor
    // commands below should alter it.
    terminal("\x1b[44m");
    terminal("\x1b[" + std::string(300, ';') + "255;255;255A");
    terminal("\x1b[\"" + std::string(300, '7') + "\"A");
    // 70000 bytes is more than a 16-bit counter can hold.
    terminal("\x1b['" + std::string(70000, 'q') + "'C");
    EXPECT_FALSE(ansi_in_sequence(ansi_terminal));
    EXPECT_EQ(ansi_terminal.attr, 0x17) << "the fields after the parameters are intact";
    terminal("ok");
    // Located from the cursor, because the long sequences above have moved it away from the top
    // left.
    EXPECT_EQ(window_read_cell(w, w->cur_col - 1, w->cur_row), cell('k', 0x17));
}

TEST_F(AnsiTest, EmptyQuotedStringAtTheStartDropsTheNextDigit) {
    // Had the 5 been taken as a code of its own, blink would be set and the result would be 0x97.
    terminal("\x1b[\"\"5;44m");
    EXPECT_EQ(ansi_terminal.attr, 0x17);
}

// ---- The hardware cursor ------------------------------------------------------------

TEST_F(AnsiTest, TerminalNeverMovesTheHardwareCursor) {
    // Parks the cursor in the screen's last cell, outside the window, so that any movement shows.
    bios_set_cursor(79, 24);
    terminal("ab\x1b[5;10H\x1b[2Jcd\x1b[A\x1b[u\n");
    EXPECT_EQ(hardware_cursor(), std::make_pair(24, 79));
}

struct FollowCase {
    const char* sequence;
    bool follows;
};

void PrintTo(const FollowCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.sequence)); }

class AnsiInputCursor : public AnsiTest, public testing::WithParamInterface<FollowCase> {};

TEST_P(AnsiInputCursor, FollowsAfterCharactersAndCursorCommands) {
    put_cursor(2, 3);
    // Gives the restore command a known target inside the window, different from the starting
    // position.
    ansi_input.saved_row = 5;
    ansi_input.saved_col = 6;
    bios_set_cursor(79, 24);
    echo(GetParam().sequence);
    // Converts window coordinates to screen coordinates: after "a" the window cursor is at (2, 4),
    // which is screen row 5, column 9.
    std::pair<int, int> window_cursor{w->top + w->cur_row, w->left + w->cur_col};
    EXPECT_EQ(hardware_cursor(), GetParam().follows ? window_cursor : std::make_pair(24, 79));
}

// The erase commands J and 1J count as cursor commands: the window cursor stays at (2, 3), yet the
// hardware cursor leaves its parking place for screen row 5, column 8. Erasing a line, setting
// colours and saving the position leave it parked.
INSTANTIATE_TEST_SUITE_P(AnsiCommands, AnsiInputCursor,
                         testing::Values(FollowCase{"a", true}, FollowCase{"\n", true}, FollowCase{"\x1b[A", true},
                                         FollowCase{"\x1b[B", true}, FollowCase{"\x1b[C", true},
                                         FollowCase{"\x1b[D", true}, FollowCase{"\x1b[5;10H", true},
                                         FollowCase{"\x1b[5;10f", true}, FollowCase{"\x1b[J", true},
                                         FollowCase{"\x1b[1J", true}, FollowCase{"\x1b[u", true},
                                         FollowCase{"\x1b[K", false}, FollowCase{"\x1b[1m", false},
                                         FollowCase{"\x1b[s", false}, FollowCase{"\x1b[6n", false}));

}  // namespace
