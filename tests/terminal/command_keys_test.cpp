// The command keys on the running program: the screen arrangements (Alt-W,
// Alt-Z), the recall of sent lines, the remote colours, the typed date, the
// abort sequence, the file tools, the Alt help box and the information box.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "harness/env_guard.h"
#include "harness/vm.h"
#include "link/link.h"
#include "platform/host.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "terminal/keyboard.h"
#include "terminal/screens.h"

namespace {

// The second line is the GMT offset, the one value that the tests vary. Two blank lines follow it,
// then ten records of four empty quoted fields, each line ended with CR LF.
std::string main_settings(int gmt_offset) {
    std::string text = "1\r\n" + std::to_string(gmt_offset) + "\r\n\r\n\r\n";
    for (int i = 0; i < 10; ++i) text += "\"\",\"\",\"\",\"\"\r\n";
    return text;
}

// A row from runs of text, each at its 1-based column, blanks between.
std::string row_of(size_t width, std::initializer_list<std::pair<int, std::string>> runs) {
    std::string row(width, ' ');
    // Each run overwrites as many blanks as it has characters, so the row keeps its width as long
    // as the run ends inside it; a run past the end would lengthen the row and fail the
    // comparison. {3, "Terminal Driver"} fills indexes 2 to 16.
    for (const auto& [col, text] : runs) row.replace(static_cast<size_t>(col - 1), text.size(), text);
    return row;
}

// A framed row: left and right edge characters around width - 2 inside characters.
std::string edge_row(size_t width, char left, char inside, char right) {
    // The width must be at least 2, since width - 2 is unsigned and would wrap. A width of 61
    // gives 59 inside characters.
    return left + std::string(width - 2, inside) + right;
}

// Runs the whole program in a fresh machine for each test. The program shares the test's process,
// so the tests read its globals, such as screens and terminal_keyboard, directly beside the
// characters on the screen.
class KeysTest : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", main_settings(0));
        // Called after the default vorn.cfg is written, so that an override can replace that file,
        // and before the start, so that the program finds everything in place.
        arrange();
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_screen("Terminal Driver"));
        // The start-up box takes the first key, so the keys wait until it is gone.
        ASSERT_TRUE(vm.run_until([&] { return !vm.screen_contains("VORN Driver V 1.40"); }, 10));
    }
    // Fixture files and the clock before the program starts.
    virtual void arrange() {}
    // A station connected to the terminal, its greeting and tune over.
    Station& caller() {
        // The station belongs to the machine, so the reference holds for the whole test. What it
        // has received so far is dropped at the end, which lets a test compare received() as a
        // whole with what its own keys sent.
        Station& s = vm.station("G4XYZ");
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        vm.run_for(10);
        s.clear_received();
        return s;
    }
    // Runs the machine on once, after the last key, so that a check straight after it sees the
    // effect. Tests that wait for a prompt, or time a key, call vm.press themselves.
    void press(std::initializer_list<const char*> keys) {
        for (const char* k : keys) vm.press(k);
        vm.run_for(1);
    }
    // The 25 rows with the clock and the connection timer blanked, which
    // move on by themselves.
    std::vector<std::string> screen() const {
        std::vector<std::string> rows;
        for (int r = 1; r <= 25; ++r) rows.push_back(vm.row(r));
        // The vector counts from 0, so rows[1] is screen row 2. The two runs of eight cover
        // columns 9 to 16 and 72 to 79; as many blanks go in as characters come out, so the row
        // keeps its length.
        rows[1].replace(1, 8, 8, ' ');
        rows[1].replace(71, 8, 8, ' ');
        return rows;
    }
    // Rows first to last of the screen.
    std::vector<std::string> rows(int first, int last) const {
        // Both ends are included and count from 1, so rows(6, 16) matches elements 5 to 15 of
        // screen(). Nothing is blanked here: a range that takes in row 2 of the split screen would
        // differ as soon as the clock moves.
        std::vector<std::string> out;
        for (int r = first; r <= last; ++r) out.push_back(vm.row(r));
        return out;
    }
    VirtualMachine vm;
};

using CommandKeyTest = KeysTest;
using FullScreenTest = KeysTest;
using RecallTest = KeysTest;
using AltHelpTest = KeysTest;

}  // namespace

TEST_F(CommandKeyTest, AltWTwiceGivesTheConnectBarBackWithTheLatestText) {
    Station& s = caller();
    vm.send(s, "a1\ra2\ra3\r");
    ASSERT_TRUE(vm.expect_screen("a3"));
    // Alt-W is refused while a connection is shown, as the next test checks. Without this key
    // connect_bar_hidden would stay 0.
    press({"Ctrl-Left"});
    std::vector<std::string> before = screen();
    press({"Alt-W"});
    EXPECT_EQ(screens.connect_bar_hidden, 1);
    EXPECT_EQ(terminal_window, term_window_tall);
    // Window rows count from 0. The tall window starts at screen row 4 and the normal one at row
    // 6, so row 12 of the one and row 10 of the other are both screen row 16, and the text need
    // not move.
    EXPECT_EQ(terminal_window->cur_row, 12) << "the cursor two rows lower";
    // With the bar gone, row 3 becomes the bottom edge of the top box: code page 437 corners at
    // both ends and a plain line between them.
    EXPECT_EQ(vm.char_at(3, 1), 0xC0);
    EXPECT_EQ(vm.char_at(3, 15), 0xC4);
    EXPECT_EQ(vm.char_at(3, 80), 0xD9);
    EXPECT_EQ(vm.row(4), std::string(80, ' '));
    EXPECT_EQ(vm.attr_at(4, 1), colour_set.tnc_text);
    EXPECT_EQ(rows(6, 16), std::vector<std::string>(before.begin() + 5, before.begin() + 16));
    // Thirteen lines overrun the eleven rows of the normal window. The second Alt-W must therefore
    // carry the newest eleven rows over and not bring back the text saved at the first.
    for (int i = 1; i <= 13; ++i) vm.send(s, "b" + std::to_string(i) + "\r");
    ASSERT_TRUE(vm.expect_screen("b13"));
    vm.run_for(1);
    std::vector<std::string> last_eleven = rows(6, 16);
    press({"Alt-W"});
    EXPECT_EQ(screens.connect_bar_hidden, 0);
    EXPECT_EQ(terminal_window, term_window_normal);
    EXPECT_EQ(terminal_window->cur_row, 10);
    std::vector<std::string> after = screen();
    // The old and new screens are compared in pieces, because rows 6 to 16 have new text by now.
    // Everything above and below them must be as before, apart from the clock and the timer.
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 5),
              std::vector<std::string>(before.begin(), before.begin() + 5))
        << "the top box as it was";
    EXPECT_EQ(rows(6, 16), last_eleven);
    EXPECT_EQ(std::vector<std::string>(after.begin() + 16, after.end()),
              std::vector<std::string>(before.begin() + 16, before.end()));
}

TEST_F(CommandKeyTest, AltWDoesNothingWhileAConnectionIsShown) {
    caller();
    std::vector<std::string> before = screen();
    press({"Alt-W"});
    EXPECT_EQ(screens.connect_bar_hidden, 0);
    EXPECT_EQ(screen(), before);
}

TEST_F(FullScreenTest, AltZTwiceGivesTheSplitScreenBack) {
    Station& s = caller();
    vm.send(s, "before\r");
    ASSERT_TRUE(vm.expect_screen("before"));
    vm.type("typed");
    vm.run_for(1);
    std::vector<std::string> before = screen();
    // The pointers are kept to show that the split screen returns to the very windows it left,
    // with their text and cursors, and not to new ones.
    window* terminal = terminal_window;
    window* input = input_window;
    press({"Alt-Z"});
    EXPECT_EQ(screens.split_screen, 0);
    // The full screen starts empty: the received line and the half-typed input both vanish from
    // view. Row 25 alone is left standing.
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(vm.row(r), std::string(80, ' ')) << "row " << r;
    EXPECT_EQ(vm.row(25), before[24]);
    vm.send(s, "in full\r");
    ASSERT_TRUE(vm.expect_screen("in full"));
    vm.type("abc");
    ASSERT_TRUE(vm.expect_screen("abc"));
    press({"Alt-Z"});
    EXPECT_EQ(screens.split_screen, 1);
    EXPECT_EQ(terminal_window, terminal);
    EXPECT_EQ(input_window, input);
    // The line received and the "abc" typed in the full screen leave no trace here, while "typed"
    // is still waiting in the input window.
    EXPECT_EQ(screen(), before);
}

TEST_F(FullScreenTest, StatusLineComesAndGoesAndTheSplitScreenStaysWhole) {
    Station& s = caller();
    press({"Ctrl-Left", "Up"});
    vm.type("xyz");
    vm.run_for(1);
    std::vector<std::string> split = screen();
    ASSERT_EQ(split[23].substr(0, 3), "xyz") << "the row under the full screen's status line holds text";
    press({"Alt-Z"});
    std::string lines;
    // Every line ends in a CR, so after L23 the cursor stands on the 24th row, which is cur_row
    // 23. That is the row the status line is about to take.
    for (int i = 1; i <= 23; ++i) lines += "L" + std::to_string(i) + "\r";
    vm.send(s, lines);
    ASSERT_TRUE(vm.expect_screen("L23"));
    vm.run_for(1);
    EXPECT_EQ(full_window->cur_row, 23);
    press({"Alt-W"});
    EXPECT_EQ(
        vm.row(24),
        row_of(80,
               {{3, "Terminal Driver"}, {37, "\x0E"}, {40, "Spool:"}, {47, ">OFF>"}, {65, "Printer:"}, {74, ">OFF>"}}));
    // The blank after L2 matters: without it L20 to L23 would match as well. L1 has scrolled off,
    // and the cursor has gone up with the text to row 23.
    EXPECT_EQ(vm.row(1).substr(0, 3), "L2 ") << "the text moved up a line to make room";
    EXPECT_EQ(full_window->cur_row, 22);
    vm.send(s, "next\r");
    ASSERT_TRUE(vm.expect_screen("next"));
    vm.run_for(1);
    // The line is written on row 23, and its CR scrolls the text up by one within the 23 rows
    // left, so it ends on row 22 and the status line stays put.
    EXPECT_EQ(vm.row(22).substr(0, 5), "next ") << "the text scrolls above the status line";
    EXPECT_EQ(vm.row(24).substr(2, 15), "Terminal Driver");
    std::vector<std::string> full = rows(1, 23);
    press({"Alt-Z"});
    EXPECT_EQ(screen(), split) << "back from a full screen with its status line";
    press({"Alt-Z"});
    // The full screen keeps its text while the split screen is in front, so a round trip through
    // Alt-Z brings back all 23 text rows.
    EXPECT_EQ(rows(1, 23), full);
    EXPECT_EQ(vm.row(24).substr(2, 15), "Terminal Driver") << "the status line comes back with the full screen";
    press({"Alt-W"});
    EXPECT_EQ(vm.row(24), std::string(80, ' '));
    press({"Alt-Z"});
    EXPECT_EQ(screen(), split) << "back from a full screen without its status line";
}

// The two lines go into sent_lines[0] and [1] and leave sent_next at 2. Shift-Tab walks back from
// there: "two", then "one", then round to the far end of the ring, which is still empty.
TEST_F(RecallTest, ShiftTabStepsBackAndEnterSendsTheLineOnce) {
    Station& s = caller();
    vm.type("one\rtwo\r");
    ASSERT_TRUE(vm.expect_received(s, "one\rtwo\r"));
    s.clear_received();
    press({"Shift-Tab"});
    EXPECT_EQ(vm.row(24), row_of(80, {{1, "two"}}));
    EXPECT_EQ(vm.attr_at(24, 1), colour_set.user_text);
    press({"Shift-Tab"});
    EXPECT_EQ(vm.row(24), row_of(80, {{1, "one"}}));
    press({"Shift-Tab"});
    EXPECT_EQ(vm.row(24), std::string(80, ' ')) << "an entry never written is shown empty";
    // Fifteen steps and the three before make eighteen, sixteen past the second one, which showed
    // "one". With sixteen entries in the ring, that is entry 0 again.
    for (int i = 0; i < 15; ++i) vm.press("Shift-Tab");
    press({"Enter"});
    EXPECT_TRUE(vm.expect_received(s, "one\r")) << "sixteen steps go round the ring to the same line";
    EXPECT_EQ(s.received(), "one\r");
    EXPECT_EQ(terminal_keyboard.sent_next, 2) << "the recalled line is not stored again";
    EXPECT_EQ(terminal_keyboard.recall_active, 0);
    EXPECT_EQ(vm.row(23), row_of(80, {{1, "one"}})) << "the sent line is echoed as typed";
}

TEST_F(RecallTest, SpaceGivesUpAndSendsNothing) {
    Station& s = caller();
    vm.type("one\r");
    ASSERT_TRUE(vm.expect_received(s, "one\r"));
    s.clear_received();
    press({"Shift-Tab", " "});
    // A longer wait, so that anything sent by mistake has time to reach the station before its
    // text is found empty.
    vm.run_for(2);
    EXPECT_EQ(s.received(), "");
    EXPECT_EQ(vm.row(24), std::string(80, ' '));
    EXPECT_EQ(terminal_keyboard.recall_active, 0);
    // Neither the recalled text nor the space that ended the recall may stay behind, or it would
    // become the start of the next line typed.
    EXPECT_EQ(terminal_keyboard.input_line, "");
}

TEST_F(RecallTest, NothingInTheFullScreen) {
    Station& s = caller();
    vm.type("one\r");
    ASSERT_TRUE(vm.expect_received(s, "one\r"));
    press({"Alt-Z", "Shift-Tab"});
    EXPECT_EQ(terminal_keyboard.recall_active, 0);
    // Alt-Z has just cleared the screen, so "one" could only be there if the recall had put it
    // there.
    EXPECT_FALSE(vm.screen_contains("one"));
}

TEST_F(CommandKeyTest, AltMCyclesTheDisplayBackToText) {
    Station& s = caller();
    struct Step {
        int16_t mode;
        const char* shown;
    };
    // Mode 1 shows bits and mode 2 shows hex: A is 01000001, or 41. The 0a after it is the line
    // end, which was sent as a CR. The third press comes back to mode 0.
    for (Step step : {Step{1, "01000001"}, Step{2, "410a"}, Step{0, "Aq"}}) {
        press({"Alt-M"});
        EXPECT_EQ(screens.display_mode, step.mode);
        // The screen is searched as a whole, and a lone A could match text that is already there,
        // so text mode gets a q as well.
        vm.send(s, "A" + std::string(step.mode == 0 ? "q" : "") + "\r");
        EXPECT_TRUE(vm.expect_screen(step.shown)) << step.mode;
    }
}

// The colour picker's keys for a foreground or background target from the
// current attribute of the input window: the lower and higher key, each
// pressed as often as needed.
std::vector<const char*> moves(int from, int to, const char* lower, const char* higher) {
    // From 7 to 12 this gives the higher key five times. Equal colours give an empty list, and
    // then no key is pressed.
    return std::vector<const char*>(static_cast<size_t>(std::abs(to - from)), to < from ? lower : higher);
}

TEST_F(CommandKeyTest, RemoteColourKeysTypeTheSequence) {
    Station& s = caller();
    struct Case {
        const char* key;
        int target;  // foreground for F7, background for F8; -1 for F6 Normal
        const char* expected;
    };
    // The PC and ANSI orders swap red and blue. Foreground 12 is 8 + 4: 4 is red, ANSI 31, and the
    // 8 becomes bold. Background 9 is 8 + 1: 1 is blue, ANSI 44, and the 8 becomes blink. Colours
    // below 8 need one sequence only.
    for (const Case& c :
         {Case{"F7", 12, "\x1b[31m\x1b[1m\r"}, Case{"F7", 2, "\x1b[32m\r"}, Case{"F8", 9, "\x1b[44m\x1b[5m\r"},
          Case{"F8", 6, "\x1b[43m\r"}, Case{"F7", -1, "\x1b[0m\r"}}) {
        s.clear_received();
        vm.press(c.key);
        ASSERT_TRUE(vm.expect_screen("F6 Normal"));
        bool fore = std::string(c.key) == "F7";
        // The low four bits are the foreground and the next four the background. The attribute is
        // read afresh for each case, because the picker starts from the current colour and the
        // number of key presses depends on it.
        int current = fore ? ansi_input.attr % 16 : ansi_input.attr / 16 % 16;
        if (c.target < 0) vm.press("F6");
        else
            for (const char* k : fore ? moves(current, c.target, "F2", "F3") : moves(current, c.target, "F4", "F5"))
                vm.press(k);
        // Enter accepts a colour that was stepped to, while F6 closes the picker by itself. The
        // Enter after that sends the input line and gives the CR at the end of each expected text.
        if (c.target >= 0) vm.press("Enter");
        press({"Enter"});
        EXPECT_TRUE(vm.expect_received(s, c.expected)) << c.key << " " << c.target;
        EXPECT_EQ(s.received(), c.expected) << c.key << " " << c.target;
    }
}

class DateKey : public KeysTest {
    void arrange() override {
        vm.write_file("vorn.cfg", main_settings(2));
        // Two hours off 01:00 on 1 March is 23:00 on 29 February, so the offset has to carry back
        // over the day and the month, in a leap year.
        vm.set_clock(2024, 3, 1, 1, 0, 0);
    }
};

TEST_F(DateKey, AltTTypesTheGmtDateAndTime) {
    Station& s = caller();
    press({"Alt-T"});
    ASSERT_TRUE(vm.expect_received(s, "\r"));
    const std::string& line = s.received();
    // Seventeen characters up to the last colon, two digits of seconds and the CR. The seconds
    // depend on how long start-up and connecting took and are only checked to be digits; the
    // minute is fixed, so all of that must fit into one minute.
    ASSERT_EQ(line.size(), 20u) << line;
    EXPECT_EQ(line.substr(0, 17), "29-Feb-24  23:00:");
    EXPECT_TRUE(isdigit(static_cast<unsigned char>(line[17])) && isdigit(static_cast<unsigned char>(line[18])) &&
                line[19] == '\r')
        << line;
    EXPECT_EQ(terminal_keyboard.sent_lines[0].substr(0, 11), "29-Feb-24  ") << "typed through the input line";
}

TEST_F(CommandKeyTest, DownSendsTheAbortBytesTwiceASecondApart) {
    Station& s = caller();
    vm.press("Down");
    // Read straight after vm.press; the press helper would run the machine on first and shorten
    // the time measured.
    uint64_t pressed = vm.now_ms();
    ASSERT_TRUE(vm.expect_received(s, "\r"));
    EXPECT_EQ(s.received(), "\x19\x18\x19\x19\x18\x19\r");
    EXPECT_GE(vm.now_ms() - pressed, 1000u);
}

TEST_F(CommandKeyTest, AltEEditsTheNamedFileInPlaceOfTheScreen) {
    EnvGuard env{"VISUAL"};
    setenv("VISUAL", "myeditor", 1);
    std::string status_row;
    // Stands in for the editor and returns 0 as its result. The row has to be read in here, since
    // the screen is already restored when Alt-E is over.
    vm.on_program([&](const std::vector<std::string>&) {
        status_row = vm.row(18);
        return 0;
    });
    std::vector<std::string> before = screen();
    vm.press("Alt-E");
    ASSERT_TRUE(vm.expect_screen("Enter Filename > "));
    vm.type(vm.home() + "note.txt");
    press({"Enter"});
    ASSERT_FALSE(vm.programs().empty());
    EXPECT_EQ(vm.programs().back(), (std::vector<std::string>{"myeditor", vm.home() + "note.txt"}));
    EXPECT_EQ(status_row, std::string(80, ' ')) << "the screen is cleared for the editor";
    EXPECT_EQ(screen(), before);
}

TEST_F(CommandKeyTest, AltQFeedsTheFileAheadOfThePort) {
    vm.write_file("tnc.txt", "from the file\r");
    vm.press("Alt-Q");
    ASSERT_TRUE(vm.expect_screen("Enter Filename > "));
    vm.type(vm.home() + "tnc.txt");
    press({"Enter"});
    // No station is connected and none has sent anything, so the text can only have come from the
    // file, shown as if the port had delivered it.
    EXPECT_TRUE(vm.expect_screen("from the file"));
    press({"Alt-Q", "Esc"});
    // Esc at the filename prompt opens nothing, and the file of the first Alt-Q is no longer held
    // either.
    EXPECT_EQ(link_io.link_input_file, nullptr);
}

TEST_F(CommandKeyTest, AltF1ShowsTheHelpScreenUntilAKey) {
    std::vector<std::string> before = screen();
    press({"Alt-F1"});
    EXPECT_TRUE(vm.screen_contains(" Help Screen "));
    press({"x"});
    EXPECT_EQ(screen(), before);
}

TEST_F(CommandKeyTest, KeysWithoutAnActionDoNothing) {
    std::vector<std::string> before = screen();
    // The screen is compared after each key, so a failure names the key that caused it. The input
    // line is checked at the end for characters that were taken in without being shown.
    for (const char* key : {"F6", "PgDn", "Home", "Left", "Right", "Alt-F", "Alt-R", "Alt-V", "Alt-Y", "Alt-F2",
                            "Alt-F3", "Alt-F4", "Alt-F10"}) {
        press({key});
        EXPECT_EQ(screen(), before) << key;
    }
    EXPECT_EQ(terminal_keyboard.input_line, "");
}

TEST_F(AltHelpTest, GoldenBoxAndTheScreenBack) {
    std::vector<std::string> before = screen();
    press({"Alt-H"});
    const std::vector<std::pair<std::string, std::string>> lines = {
        {" Alt A - Toggle Local Echo   ", " Alt M - Monitor Data       "},
        {" Alt B - Toggle Connect Bell ", " Alt N - Note Pad           "},
        {" Alt C - Connect Directory   ", " Alt O - Enter PMS locally  "},
        {" Alt D - Directory Browser   ", " Alt P - Toggle Printer     "},
        {" Alt E - Edit File           ", " Alt Q - TNC I/P From File  "},
        {" Alt G - Perform Script      ", " Alt S - Change Setup       "},
        {" Alt H - This Help Screen    ", " Alt T - Send Date/Time     "},
        {" Alt I - Info Screen         ", " Alt U - UUcode File        "},
        {" Alt J - Monitor Connects    ", " Alt W - Toggle Connect Bar "},
        {" Alt K - Exit Kiss Mode      ", " Alt X - Exit Program       "},
        {" Alt L - Locator Calculations", " Alt Z - Toggle Full Screen "},
    };
    std::vector<std::string> box = {
        edge_row(61, '\xDA', '\xC4', '\xBF'),
        row_of(61, {{1, "\xB3"}, {23, " Alt Help Screen "}, {61, "\xB3"}}),
        edge_row(61, '\xC3', '\xC4', '\xB4'),
    };
    // Index 30 is column 31, where the upright between the two columns of text starts. It needs no
    // matching piece below: the footer covers indexes 17 to 43 of the bottom edge.
    box[2][30] = '\xC2';
    for (const auto& [left, right] : lines)
        box.push_back(row_of(61, {{1, "\xB3"}, {2, left}, {31, "\xB3"}, {32, right}, {61, "\xB3"}}));
    box.push_back(edge_row(61, '\xC0', '\xC4', '\xD9'));
    box.back().replace(17, 27, " Press Any Key To Continue ");
    // Fifteen rows, from screen row 6 to 20. The box starts at screen column 10, which is index 9.
    for (size_t i = 0; i < box.size(); ++i)
        EXPECT_EQ(vm.row(6 + static_cast<int>(i)).substr(9, 61), box[i]) << "row " << i + 1;
    EXPECT_EQ(vm.row(5), before[4]) << "nothing outside the box";
    // Box column n is screen column n + 9. The four places are the first character of the header,
    // the first of the left-hand text, the joint over the upright and the first of the footer.
    EXPECT_EQ(vm.attr_at(7, 32), colour_set.help_header);
    EXPECT_EQ(vm.attr_at(9, 11), colour_set.help_text);
    EXPECT_EQ(vm.attr_at(8, 40), colour_set.help_border);
    EXPECT_EQ(vm.attr_at(20, 27), colour_set.help_footer);
    EXPECT_EQ(pc_screen().cursor_shape, 0x0F0F) << "the cursor hidden";
    press({"Enter"});
    EXPECT_EQ(screen(), before);
    EXPECT_NE(pc_screen().cursor_shape, 0x0F0F);
}

// The information box with and without a timed event to come.
struct InfoCase {
    const char* name;
    const char* events;                             // vorn.tim, nullptr for none
    std::vector<std::pair<int, std::string>> rows;  // box row and its centred text
    const char* script = nullptr;                   // the start-up script, nullptr for none
};

// GoogleTest finds this through the namespace of InfoCase, so it must stay in the same one.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class InfoBoxTest : public KeysTest, public testing::WithParamInterface<InfoCase> {
    void arrange() override {
        // A null pointer leaves the file out altogether, which is not the same as writing an empty
        // one.
        if (GetParam().events) vm.write_file("vorn.tim", GetParam().events);
        if (GetParam().script) vm.write_file("script/vorninit.scr", GetParam().script);
    }
};

TEST_P(InfoBoxTest, GoldenBox) {
    std::vector<std::string> before = screen();
    press({"Alt-I"});
    // Every row starts out blank between its edges, so a row that the case does not list, such as
    // row 10 without events, is checked to be empty.
    std::vector<std::string> box(15, row_of(37, {{1, "\xB3"}, {37, "\xB3"}}));
    box[0] = edge_row(37, '\xDA', '\xC4', '\xBF');
    box[3] = edge_row(37, '\xC3', '\xC4', '\xB4');
    box[14] = edge_row(37, '\xC0', '\xC4', '\xD9');
    box[14].replace(5, 27, " Press Any Key To Continue ");
    // Index 18 is the middle of the 37 columns. The 21 characters of "Timed Events Disabled" start
    // at 18 - 10 = 8 and end at 28, with eight columns on either side.
    for (const auto& [row, text] : GetParam().rows)
        box[static_cast<size_t>(row - 1)].replace(static_cast<size_t>(18 - text.size() / 2), text.size(), text);
    for (size_t i = 0; i < box.size(); ++i)
        EXPECT_EQ(vm.row(6 + static_cast<int>(i)).substr(21, 37), box[i]) << "row " << i + 1;
    EXPECT_EQ(vm.attr_at(7, 32), colour_set.help_text);
    EXPECT_EQ(vm.attr_at(9, 22), colour_set.help_border);
    EXPECT_EQ(pc_screen().cursor_shape, 0x0F0F);
    press({"x"});
    EXPECT_EQ(screen(), before);
}

// The script waits on its WHEN line for text that does not come, so it is still there when Alt-I
// is pressed. The box shows the first 20 characters of that line, and the remark line before it is
// passed over. The names become part of the test names, so they must be unique and without blanks.
INSTANTIATE_TEST_SUITE_P(
    Events, InfoBoxTest,
    testing::Values(
        InfoCase{"NoEvents",
                 nullptr,
                 {{2, "VORN Driver V 1.40"}, {11, "Timed Events Disabled"}, {13, "No Script In Operation"}}},
        InfoCase{"NextEvent",
                 "12:30 night.scr\r\n",
                 {{2, "VORN Driver V 1.40"},
                  {10, "Next Timed Event At 12:30"},
                  {11, "Running 'night.scr'"},
                  {13, "No Script In Operation"}}},
        InfoCase{"ScriptWaiting",
                 nullptr,
                 {{2, "VORN Driver V 1.40"}, {11, "Timed Events Disabled"}, {13, "Executing 'WHEN a text that nev'"}},
                 "; waits for good\r\nWHEN a text that never comes\r\n"}),
    [](const testing::TestParamInfo<InfoCase>& test_info) { return std::string(test_info.param.name); });
