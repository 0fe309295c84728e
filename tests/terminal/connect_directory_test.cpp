// Alt-C on the machine: the heard-station picker, whose choice types the
// node's connect command through the keyboard path, and the directory
// picker over vorn.dir, whose choice starts the entry's script.
#include "terminal/connect_directory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/state.h"
#include "core/config.h"
#include "harness/vm.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "script/script.h"
#include "terminal/heard.h"
#include "terminal/keyboard.h"
#include "terminal/screens.h"

namespace {

// These globals outlive a test, so what one test heard or typed would show up in the next. With
// sent_next at 0, the first line typed lands in sent_lines[0], where the tests look for it.
void reset_state() {
    std::fill(std::begin(heard.heard_list), std::end(heard.heard_list), heard_station{});
    std::fill(std::begin(terminal_keyboard.sent_lines), std::end(terminal_keyboard.sent_lines), std::string());
    terminal_keyboard.sent_next = 0;
    terminal_keyboard.input_line.clear();
    script_run.script_file = nullptr;
}

// The windows that typing and the cursor's return need, in the colour set.
void open_screen() {
    colour_load_colour();
    ansi_reset();
    window_create(11, 80, terminal_window);
    window_open(terminal_window, 6, 1);
    window_create(5, 80, input_window);
    window_open(input_window, 20, 1);
    // Rows count from 0, so this is the last of the five, screen row 24.
    input_window->cur_row = 4;
}

std::string line_of(char c, size_t n) { return std::string(n, c); }

}  // namespace

// Calls connect_directory directly inside the machine and not through the whole program, so each
// start function has to set up the windows, home directory and script that its test needs.
class ConnectDirectory : public testing::Test {
protected:
    void SetUp() override {
        reset_state();
        vm.node().set_own_call("G0ABC");
        vm.set_clock(2024, 3, 5, 10, 0, 0);
        // One hour off the local 10:00 gives the 09:00 GMT that the heard list is expected to
        // show.
        cfg.gmt_offset = 1;
    }
    void TearDown() override {
        // A program that has not finished may still be using the windows and the script file, so
        // they are left to it.
        if (!vm.finished()) return;
        // Goes through the addresses of the globals, so that each can be set to null after its
        // window is destroyed and the next test does not meet a dangling pointer.
        for (window** w : {&terminal_window, &input_window}) {
            if (*w) window_destroy(*w);
            *w = nullptr;
        }
        if (script_run.script_file) dos_fclose(script_run.script_file);
        script_run.script_file = nullptr;
    }

    // Alt-C after two stations were heard: G8XYZ on port 2 at 09:00:00 GMT,
    // then G4DEF-2* on port 1 at 09:01:30.
    void start_with_heard_stations() {
        vm.start([] {
            open_screen();
            note_heard_station("G8XYZ>QST Port=2 <UI C>:");
            // Ninety seconds between the two stations make their times differ, 09:00:00 and
            // 09:01:30, and so fix which is the newer.
            pc_delay(90'000);
            note_heard_station("G4DEF-2*>G0ABC Port=1 <I C S0 R0>:");
            connect_directory();
            return 0;
        });
        // The limit has to outlast the ninety-second pause before the menu comes up.
        ASSERT_TRUE(vm.expect_screen("Select Option", 100));
        vm.press("m");
    }

    // Alt-C over the directory file, with a script running beforehand.
    void start_with_directory(const std::string& dir) {
        vm.write_file("vorn.dir", dir);
        vm.write_file("running.scr", "WAIT\n");
        std::string home = vm.home();
        // The body goes on running in the machine after this function has returned, so home is
        // captured by value.
        vm.start([this, home] {
            program.home_dir = home;
            open_screen();
            script_run.script_file = running = dos_fopen(program.home_dir + "running.scr", "rt");
            connect_directory();
            return 0;
        });
        ASSERT_TRUE(vm.expect_screen("Select Option"));
        vm.press("u");
    }

    // A failed ASSERT ends only this helper; the checks after it in the calling test still run.
    void finish() { ASSERT_TRUE(vm.run_to_exit(10)) << vm.report(); }

    VirtualMachine vm;
    // The script file as it was opened, kept for comparison: script_file equal to it means the
    // script was left alone, null means it was closed. TearDown closes the file through
    // script_file, not through this copy.
    DosFile* running = nullptr;
};

// ---- Monitor Heard ------------------------------------------------------------------

TEST_F(ConnectDirectory, HeardPickerListsTheStationsInGmtNewestFirst) {
    start_with_heard_stations();
    ASSERT_TRUE(vm.expect_screen(" Select Connection "));
    EXPECT_EQ(vm.row(1).substr(0, 30), "\xDA" + line_of('\xC4', 28) + "\xBF");
    EXPECT_EQ(vm.row(2).substr(6, 19), " Select Connection ");
    EXPECT_EQ(vm.row(3).substr(0, 30), "\xC3" + line_of('\xC4', 28) + "\xB4");
    // The call is padded to 11 characters and the time and date take 17, which fills the 28
    // inside. The date is day, month, year. The star stays in the list but is not part of the
    // connect command.
    EXPECT_EQ(vm.row(4).substr(0, 30), "\xB3G4DEF-2*   09:01:30 05/03/24\xB3");
    EXPECT_EQ(vm.row(5).substr(0, 30), "\xB3G8XYZ      09:00:00 05/03/24\xB3");
    EXPECT_EQ(vm.row(6).substr(0, 30), "\xC0" + line_of('\xC4', 8) + " ESC To Exit " + line_of('\xC4', 7) + "\xD9");
    EXPECT_EQ(vm.attr_at(2, 7), colour_set.menu_header);
    EXPECT_EQ(vm.attr_at(4, 2), attr_inverse(colour_set.menu_text)) << "the light bar on the newest";
    EXPECT_EQ(vm.attr_at(5, 2), colour_set.menu_text);
    EXPECT_EQ(vm.attr_at(1, 1), colour_set.menu_border);
    vm.press("Esc");
    finish();
}

TEST_F(ConnectDirectory, ChoosingAStationTypesTheConnectCommandToTheNode) {
    // The station is set up before the program starts, so that it is there to answer when the node
    // calls it.
    Station& s = vm.station("G4DEF-2");
    start_with_heard_stations();
    ASSERT_TRUE(vm.expect_screen(" Select Connection "));
    vm.press("Enter");
    finish();
    EXPECT_EQ(terminal_keyboard.sent_lines[0], "c 1 G4DEF-2") << "typed as a line of the keyboard";
    EXPECT_TRUE(s.connected()) << "the node ran the connect command";
    EXPECT_FALSE(vm.screen_contains("Select Connection"));
}

TEST_F(ConnectDirectory, TheCommandCarriesThePortTheStationWasHeardOn) {
    Station& s = vm.station("G8XYZ");
    start_with_heard_stations();
    ASSERT_TRUE(vm.expect_screen(" Select Connection "));
    // The bar starts on the newest station, so one step down reaches G8XYZ, heard on port 2.
    vm.press("Down");
    vm.press("Enter");
    finish();
    EXPECT_EQ(terminal_keyboard.sent_lines[0], "c 2 G8XYZ");
    // The station itself exists, so that the call fails shows that the port number reached the
    // node.
    EXPECT_FALSE(s.connected()) << "the node has no port 2";
}

TEST_F(ConnectDirectory, EscInThePickerTypesNothing) {
    Station& s = vm.station("G4DEF-2");
    start_with_heard_stations();
    ASSERT_TRUE(vm.expect_screen(" Select Connection "));
    vm.press("Esc");
    finish();
    EXPECT_EQ(terminal_keyboard.sent_lines[0], "");
    EXPECT_EQ(terminal_keyboard.input_line, "");
    EXPECT_FALSE(s.connected());
}

TEST_F(ConnectDirectory, AnEmptyHeardListShowsNoPicker) {
    vm.start([] {
        open_screen();
        connect_directory();
        return 0;
    });
    ASSERT_TRUE(vm.expect_screen("Select Option"));
    vm.press("m");
    // No further key is pressed, so a picker left waiting for one would keep the program from
    // ending and fail here.
    finish();
    EXPECT_FALSE(vm.screen_contains("Select Connection"));
    EXPECT_EQ(terminal_keyboard.sent_lines[0], "");
}

TEST_F(ConnectDirectory, EscLeavesTheCursorAtTheInputWindowsCursor) {
    std::pair<int, int> cursor, expected;
    vm.start([&] {
        open_screen();
        window_goto(input_window, 5, 7);
        // Puts the cursor somewhere else, so the test can only pass if connect_directory moves it
        // back.
        bios_set_cursor(0, 0);
        expected = {input_window->top + input_window->cur_row, input_window->left + input_window->cur_col};
        connect_directory();
        int col, row;
        bios_get_cursor(col, row);
        // The BIOS call gives the column first; the pair is built row first to match expected.
        cursor = {row, col};
        return 0;
    });
    ASSERT_TRUE(vm.expect_screen("Select Option"));
    vm.press("Esc");
    finish();
    EXPECT_EQ(cursor, expected);
    // window_goto counts from 1 and the cursor from 0: row 5 of a window opened at row 20 is 19 +
    // 4 = 23, and column 7 is 6.
    EXPECT_EQ(cursor, std::make_pair(23, 6));
}

// ---- User List ----------------------------------------------------------------------

TEST_F(ConnectDirectory, DirectoryPickerCentresTheNames) {
    // The title, 19 wide with its blanks, is longer than any of the names and sets the width.
    // "Home BBS" leaves 11 blanks, five to the left and six to the right. The line without a comma
    // is listed as well.
    start_with_directory("Home BBS,home.scr\nJust a name\nCluster,nothere.scr\n");
    ASSERT_TRUE(vm.expect_screen(" Select Connection "));
    EXPECT_EQ(vm.row(1).substr(0, 21), "\xDA" + line_of('\xC4', 19) + "\xBF");
    EXPECT_EQ(vm.row(2).substr(0, 21), "\xB3 Select Connection \xB3");
    EXPECT_EQ(vm.row(4).substr(0, 21), "\xB3     Home BBS      \xB3");
    EXPECT_EQ(vm.row(5).substr(0, 21), "\xB3    Just a name    \xB3");
    EXPECT_EQ(vm.row(6).substr(0, 21), "\xB3      Cluster      \xB3");
    EXPECT_EQ(vm.row(7).substr(0, 21), "\xC0\xC4\xC4\xC4 ESC To Exit \xC4\xC4\xC4\xD9");
    vm.press("Esc");
    finish();
    EXPECT_EQ(script_run.script_file, running) << "Esc leaves the running script alone";
}

TEST_F(ConnectDirectory, AnEntryWithoutACommaStartsNoScript) {
    start_with_directory("Home BBS,home.scr\nJust a name\nCluster,nothere.scr\n");
    ASSERT_TRUE(vm.expect_screen(" Select Connection "));
    vm.press("Down");
    vm.press("Enter");
    finish();
    EXPECT_EQ(script_run.script_file, running);
}

TEST_F(ConnectDirectory, AnEntryWithAScriptReplacesTheRunningOne) {
    start_with_directory("Home BBS,home.scr\nJust a name\nCluster,nothere.scr\n");
    ASSERT_TRUE(vm.expect_screen(" Select Connection "));
    // End goes to the last entry, whose script does not exist. The old script is closed before the
    // new one is found missing, so none is left running.
    vm.press("End");
    vm.press("Enter");
    finish();
    EXPECT_EQ(script_run.script_file, nullptr) << "the running script was closed and the missing one did not start";
    EXPECT_FALSE(vm.screen_contains("Select Connection"));
}

TEST_F(ConnectDirectory, TwentyLinesAtMostAndLongLinesCut) {
    std::string dir = line_of('N', 60) + ",a.scr\n" + line_of('X', 100) + ",b.scr\n";
    // With the two long lines this makes 25. Entry 12 is the third line, on row 6, and the
    // twentieth is Entry 29, on row 23.
    for (int i = 2; i < 25; ++i) dir += "Entry " + std::to_string(10 + i) + ",x.scr\n";
    start_with_directory(dir);
    ASSERT_TRUE(vm.expect_screen(" Select Connection "));
    EXPECT_EQ(vm.row(4).substr(0, 46), "\xB3" + line_of('N', 44) + "\xB3") << "names are cut to 44";
    EXPECT_EQ(vm.row(5).substr(0, 46), "\xB3" + line_of('X', 44) + "\xB3");
    EXPECT_EQ(vm.row(6).substr(0, 46), "\xB3" + line_of(' ', 18) + "Entry 12" + line_of(' ', 18) + "\xB3")
        << "the rest of the long line is no entry of its own";
    EXPECT_EQ(vm.row(23).substr(0, 46), "\xB3" + line_of(' ', 18) + "Entry 29" + line_of(' ', 18) + "\xB3");
    // A plain char may be signed, and 0xC0 would then be negative and not equal to the number.
    EXPECT_EQ(static_cast<uint8_t>(vm.row(24)[0]), 0xC0) << "twenty entries fill the box to row 24";
    EXPECT_FALSE(vm.screen_contains("Entry 30"));
    vm.press("Esc");
    finish();
}

TEST_F(ConnectDirectory, AMissingDirectoryShowsNoPicker) {
    // No vorn.dir is written to this home directory. As with the empty heard list, the program
    // must end without another key.
    std::string home = vm.home();
    vm.start([home] {
        program.home_dir = home;
        open_screen();
        connect_directory();
        return 0;
    });
    ASSERT_TRUE(vm.expect_screen("Select Option"));
    vm.press("u");
    finish();
    EXPECT_FALSE(vm.screen_contains("Select Connection"));
}
