// The operator's tools on the running program: capture (F1, F3), upload
// (F2), the screen dump (F10, also of a saved screen) and the DOS shell (F9).
#include "terminal/capture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "harness/env_guard.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "screen/colour.h"
#include "terminal/screens.h"

namespace {

const std::string MAIN_SETTINGS = main_settings();

// Builds the expected dumps, in which many rows are alike; n = 0 gives an empty string.
std::string repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

class ToolTest : public testing::Test {
protected:
    void SetUp() override {
        // The node gets its call before the program starts, and caller() later connects to the
        // same call.
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", MAIN_SETTINGS);
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_screen("Terminal Driver"));
        // The start-up box takes the first key, so the keys wait until it is gone.
        ASSERT_TRUE(vm.run_until([&] { return !vm.screen_contains("VORN Driver V 1.40"); }, 10));
    }
    // A station connected to the terminal, its greeting and tune over.
    Station& caller() {
        // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a reference.
        Station& s = vm.station("G4XYZ");
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        vm.run_for(10);
        // The greeting must not count: the upload test compares everything the station has
        // received since this point.
        s.clear_received();
        return s;
    }
    // Answers the file-name dialog with a file of the home directory.
    void enter_name(const std::string& file) {
        ASSERT_TRUE(vm.expect_screen("Enter Filename > "));
        vm.type(vm.home() + file);
        vm.press("Enter");
        // Gives the program a second to open the file and redraw the status row before the caller
        // checks either.
        vm.run_for(1);
    }
    // The capture or upload mark, and the byte count after it.
    std::string mark() const { return vm.row(18).substr(46, 5); }
    // Index 51 is screen column 52. The text is a blank, the number and blanks up to eight
    // characters, or eight blanks when nothing is active.
    std::string count() const { return vm.row(18).substr(51, 8); }
    VirtualMachine vm;
};

using CaptureTest = ToolTest;
using UploadTest = ToolTest;
using DumpTest = ToolTest;
using ShellTest = ToolTest;

}  // namespace

TEST_F(CaptureTest, ReceivedTextGoesToTheFileWhichEndsWithTheMark) {
    Station& s = caller();
    // Printing is switched on before the capture, so the same received text can be compared in
    // both places.
    vm.press("Alt-P");
    vm.press("F1");
    ASSERT_TRUE(vm.expect_screen(" Download File "));
    enter_name("cap.txt");
    EXPECT_EQ(mark(), "<ON< ");
    EXPECT_EQ(vm.attr_at(18, 47), attr_inverse(colour_set.flag_text));
    // These seven columns of the bottom row change colour while the capture runs and must change
    // back when it ends.
    for (int col = 7; col <= 13; ++col) EXPECT_EQ(vm.attr_at(25, col), colour_set.help_footer) << col;
    vm.send(s, "hello\r\n\x1b[31mred\r");
    ASSERT_TRUE(vm.expect_screen("red"));
    vm.run_for(1);
    // hello with CR LF is 7 bytes, the colour sequence 5, red 3, and its lone CR is stored as CR
    // LF, 2 more: 17.
    EXPECT_EQ(count(), " 17     ") << "the file's length after its CR LF line ends";
    vm.press("F1");
    vm.run_for(1);
    // The closing 1Ah is written when the capture ends, so the file has one byte more than the
    // count showed.
    EXPECT_EQ(vm.read_file("cap.txt"), "hello\r\n\x1b[31mred\r\n\x1a");
    // The printer gets its line ends as LF CR, the reverse of the order in the file.
    EXPECT_EQ(vm.printer(), "hello\n\rred\n\r") << "the colour sequence is captured but never printed";
    EXPECT_EQ(mark(), ">OFF>");
    EXPECT_EQ(count(), "        ");
    for (int col = 7; col <= 13; ++col) EXPECT_EQ(vm.attr_at(25, col), colour_set.help_bar) << col;
    EXPECT_EQ(capture.capture_active, 0);
}

// Enter alone takes Yes, the choice first marked; Right moves to No and needs Enter to confirm it,
// while N and Esc refuse at once.
TEST_F(CaptureTest, AnExistingFileIsReplacedOnlyWhenTheOperatorSaysYes) {
    struct Case {
        const char* answer;
        int16_t active;
        std::string file;
    };
    for (const Case& c :
         {Case{"Esc", 0, "old text"}, Case{"N", 0, "old text"}, Case{"Right", 0, "old text"}, Case{"Enter", 1, ""}}) {
        // Written anew on each turn, so that every answer meets the same existing file.
        vm.write_file("old.txt", "old text");
        vm.press("F1");
        enter_name("old.txt");
        ASSERT_TRUE(vm.expect_screen("File Exists - Overwrite ?"));
        vm.press(c.answer);
        if (std::string(c.answer) == "Right") vm.press("Enter");
        vm.run_for(1);
        EXPECT_FALSE(vm.screen_contains("File Exists")) << c.answer;
        EXPECT_EQ(capture.capture_active, c.active) << c.answer;
        EXPECT_EQ(mark(), c.active ? "<ON< " : ">OFF>") << c.answer;
        // After Yes the file is already emptied but holds nothing yet, not even the 1Ah, because
        // the capture is still open.
        EXPECT_EQ(vm.read_file("old.txt"), c.file) << c.answer;
        // Ends the capture of the Yes case, since F1 switches it off again.
        if (c.active) vm.press("F1");
        vm.run_for(1);
    }
}

TEST_F(CaptureTest, EscInTheNameLeavesCaptureOff) {
    vm.press("F1");
    ASSERT_TRUE(vm.expect_screen("Enter Filename > "));
    // Some letters are typed first, so that Esc has to drop a name already begun.
    vm.type("abc");
    vm.press("Esc");
    vm.run_for(1);
    EXPECT_FALSE(vm.screen_contains("Enter Filename"));
    EXPECT_EQ(capture.capture_active, 0);
    EXPECT_EQ(mark(), ">OFF>");
}

TEST_F(CaptureTest, PauseKeepsReceivedTextOutOfTheFile) {
    Station& s = caller();
    vm.press("F3");
    vm.run_for(1);
    EXPECT_EQ(capture.capture_paused, 0) << "F3 without a capture does nothing";
    EXPECT_EQ(mark(), ">OFF>");
    vm.press("F1");
    enter_name("cap.txt");
    vm.send(s, "one\r");
    // Waits until the text is on the screen, so that it has been handled before F3 changes the
    // state; the same holds for the two texts below.
    ASSERT_TRUE(vm.expect_screen("one"));
    vm.press("F3");
    vm.run_for(1);
    EXPECT_EQ(vm.row(18).substr(46, 4), "<ON<");
    // 0x80 is the blink bit of a text-mode attribute; the colours beneath it stay those of a
    // running capture.
    EXPECT_EQ(vm.attr_at(18, 47), attr_inverse(colour_set.flag_text) | 0x80) << "blinking while paused";
    vm.send(s, "two\r");
    ASSERT_TRUE(vm.expect_screen("two"));
    vm.press("F3");
    vm.run_for(1);
    EXPECT_EQ(mark(), "<ON< ");
    EXPECT_EQ(vm.attr_at(18, 47), attr_inverse(colour_set.flag_text));
    vm.send(s, "three\r");
    ASSERT_TRUE(vm.expect_screen("three"));
    vm.press("F1");
    vm.run_for(1);
    // The paused line was shown on the screen but is missing here, and the capture goes on in the
    // same file after the second F3.
    EXPECT_EQ(vm.read_file("cap.txt"), "one\r\nthree\r\n\x1a");
}

TEST_F(UploadTest, FileIsTypedToTheLinkUpToItsEnd) {
    Station& s = caller();
    // The bytes after the 1Ah are there to be left out; the X also ends the hex escape, as it is
    // no hex digit.
    vm.write_file("up.txt", "ab\r\ncd\r\n\x1aXY\r\n");
    vm.press("F2");
    ASSERT_TRUE(vm.expect_screen(" Upload File "));
    vm.type(vm.home() + "up.txt");
    vm.press("Enter");
    // Each CR LF of the file goes out as a single CR.
    ASSERT_TRUE(vm.expect_received(s, "ab\rcd\r"));
    // Time enough for XY to arrive if the upload ran past the 1Ah.
    vm.run_for(2);
    EXPECT_EQ(s.received(), "ab\rcd\r") << "the text file ends at its 1Ah";
    EXPECT_EQ(capture.upload_active, 0);
    // The length covers the whole file, including what is not sent: 4 + 4 + 1 + 4 = 13.
    EXPECT_EQ(capture.upload_length, 13);
    EXPECT_EQ(mark(), ">OFF>");
    EXPECT_EQ(count(), "        ");
}

TEST_F(UploadTest, MissingFileLeavesUploadOff) {
    vm.press("F2");
    enter_name("none.txt");
    EXPECT_EQ(capture.upload_active, 0);
    EXPECT_EQ(mark(), ">OFF>");
    EXPECT_FALSE(vm.screen_contains("Enter Filename"));
}

// A terminal window holding two lines above a blank last row, the rest blank.
class DumpOfTheTerminal : public ToolTest {
protected:
    void SetUp() override {
        // The override replaces the base version, so the program has to be started by this call
        // before a station can connect.
        ToolTest::SetUp();
        Station& s = caller();
        vm.press("Up");
        vm.run_for(1);
        // The blanks after world are sent on purpose: a dump has to drop them yet keep the two
        // leading ones.
        vm.send(s, "  hello  world   \rx\r");
        ASSERT_TRUE(vm.expect_screen("  hello  world"));
        vm.run_for(1);
    }
    // The eleven rows as a dump writes them, with the line end given.
    static std::string rows(const std::string& end) {
        // Eight blank rows, the two lines and the blank last row make eleven. An empty row is
        // dumped as one blank, not as nothing.
        return repeat(" " + end, 8) + "  hello  world" + end + "x" + end + " " + end;
    }
};

TEST_F(DumpOfTheTerminal, ToThePrinterWithEscOrYes) {
    struct Case {
        std::vector<const char*> keys;
        bool printed;
    };
    // The first key answers Are You Sure, the second picks the destination. A refusal ends the
    // dialog, so those cases have no key for the printer.
    for (const Case& c : {Case{{"Esc", "Esc"}, true}, Case{{"Enter", "Enter"}, true}, Case{{"Right", "Enter"}, false},
                          Case{{"N"}, false}}) {
        // The printer's output grows over the cases, so only what was added after this point is
        // compared.
        std::string before = vm.printer();
        vm.press("F10");
        ASSERT_TRUE(vm.expect_screen("Are You Sure ?  Yes  No"));
        for (const char* key : c.keys) vm.press(key);
        vm.run_for(1);
        EXPECT_FALSE(vm.screen_contains("Send Dump To")) << c.keys[0];
        EXPECT_EQ(vm.printer().substr(before.size()), c.printed ? rows("\n\r") : "") << c.keys[0];
    }
}

TEST_F(DumpOfTheTerminal, ToDiscWithoutTrailingBlanks) {
    vm.press("F10");
    ASSERT_TRUE(vm.expect_screen("Are You Sure ?  Yes  No"));
    // Yes is the marked choice, so Enter goes on to the destination, where D picks the disc.
    vm.press("Enter");
    ASSERT_TRUE(vm.expect_screen("Send Dump To : Printer Disc"));
    vm.press("D");
    enter_name("dump.txt");
    EXPECT_EQ(vm.read_file("dump.txt"), rows("\r\n") + "\x1a");
    // A dump to disc must leave the printer alone.
    EXPECT_EQ(vm.printer(), "");
}

TEST_F(DumpTest, SavedScreenDumpsAllItsRowsAndGivesTheScreenBack) {
    std::string before = vm.row(18);
    vm.press("Alt-F5");
    vm.run_for(1);
    EXPECT_FALSE(vm.screen_contains("Terminal Driver")) << "the blank saved screen covers the whole screen";
    vm.press("F10");
    vm.press("Enter");
    vm.press("D");
    enter_name("saved.txt");
    // A saved screen is dumped with all 25 rows, where the terminal's dump has eleven.
    EXPECT_EQ(vm.read_file("saved.txt"), repeat(" \r\n", 25) + "\x1a");
    EXPECT_FALSE(vm.screen_contains("Terminal Driver")) << "the saved screen stays after a dump";
    // An ordinary key leaves the saved screen and brings the terminal back.
    vm.press("x");
    vm.run_for(1);
    EXPECT_EQ(vm.row(18), before);
}

TEST_F(ShellTest, PromptTellsTheWayBackAndIsRestoredAfter) {
    struct Case {
        const char* prompt;  // nullptr: not set
        const char* ps1;
        std::string prompt_during;
        std::string ps1_during;
    };
    // The message is put in front of a prompt that is already set. With none set, PROMPT ends in
    // $n$g and PS1 in "$ ".
    const Case cases[] = {
        {nullptr, nullptr, "$_Type 'EXIT' When Done$_$_$n$g", "Type 'EXIT' When Done\n\n$ "},
        {"$p$g", "my> ", "$_Type 'EXIT' When Done$_$_$p$g", "Type 'EXIT' When Done\n\nmy> "},
    };
    // The test changes the environment of its own process, so both names it writes are put under
    // the guard.
    EnvGuard env{"PROMPT", "PS1"};
    for (const Case& c : cases) {
        auto set = [](const char* name, const char* value) {
            // A null value has to unset the name, because setenv needs a string.
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        set("PROMPT", c.prompt);
        set("PS1", c.ps1);
        std::string prompt, ps1, status_row;
        // Runs in place of the shell, the only moment when the changed prompts and the cleared
        // screen can be seen. It is set on each turn because it writes to that turn's locals.
        vm.on_program([&](const std::vector<std::string>&) {
            // getenv gives null for a name that is not set, and a std::string must not be built
            // from null.
            prompt = getenv("PROMPT") ? getenv("PROMPT") : "(none)";
            ps1 = getenv("PS1") ? getenv("PS1") : "(none)";
            status_row = vm.row(18);
            return 0;
        });
        // The list of programs keeps growing, so the check is for exactly one more than before F9.
        size_t runs = vm.programs().size();
        vm.press("F9");
        vm.run_for(1);
        ASSERT_EQ(vm.programs().size(), runs + 1);
        // The program takes the shell from SHELL; unset or empty both fall back to /bin/sh.
        const char* shell = getenv("SHELL");
        EXPECT_EQ(vm.programs().back(), std::vector<std::string>{shell && *shell ? shell : "/bin/sh"});
        EXPECT_EQ(prompt, c.prompt_during);
        EXPECT_EQ(ps1, c.ps1_during);
        EXPECT_EQ(status_row, std::string(80, ' ')) << "the screen is cleared for the shell";
        // A prompt that was not set must be gone again afterwards, not left behind as an empty
        // string.
        EXPECT_EQ(getenv("PROMPT") ? std::string(getenv("PROMPT")) : "(none)", c.prompt ? c.prompt : "(none)");
        EXPECT_EQ(getenv("PS1") ? std::string(getenv("PS1")) : "(none)", c.ps1 ? c.ps1 : "(none)");
        EXPECT_TRUE(vm.screen_contains("Terminal Driver")) << "the screen is back after the shell";
    }
}
