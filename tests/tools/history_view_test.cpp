// The history view on the virtual machine: the last page, paging at the
// ends, the search that only looks back, the marks and their order, the
// block dump, the saved screens, and the keys that open the view.
#include "tools/history_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "base/state.h"
#include "core/core.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "link/link.h"
#include "pms/session.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/keyboard.h"
#include "terminal/screens.h"

namespace {

// History line n (1 to 500) as the fixture fills it.
std::string line_text(int n) { return format("Line %03d", n); }

// Each test gets its own virtual machine: open() or vm.start() starts the view, keys() drives it,
// and the helpers read the result off the screen. Screen rows and columns count from 1 but
// substr() from 0, so substr(72, 7) is columns 73 to 79.
class HistoryView : public testing::Test {
protected:
    // The view opened on 500 numbered lines, some with a word added.
    void open(const std::vector<std::pair<int, std::string>>& words = {}) {
        // The words are copied into the call, because the caller's vector may be a temporary that
        // dies with the open() statement while the view is still waiting for keys.
        vm.start([this, words] {
            program.home_dir = vm.home();
            colour_load_colour();
            main_screen_build();
            for (int n = 1; n <= HISTORY_LINES; ++n) {
                std::string text = line_text(n);
                for (const auto& [at, word] : words)
                    if (at == n) text += " " + word;
                history_add(text);
            }
            // -1 in both marks means no block, which the status line shows as blanks.
            screens.mark_start = screens.mark_end = -1;
            history_view();
            return 0;
        });
    }
    void keys(std::initializer_list<const char*> names) {
        for (const char* k : names) vm.press(k);
        vm.run_for(1);
    }
    // The first shown line and the marks as the status line gives them.
    std::string position() const { return vm.row(25).substr(72, 7); }
    std::string marks() const { return vm.row(25).substr(59, 11); }
    // The history line number that a screen row (1 to 24) shows.
    std::string shown(int row) const { return vm.row(row).substr(0, 8); }
    bool inverse(int row) const { return vm.attr_at(row, 1) == attr_inverse(colour_set.swap_text); }
    // Runs the F search for a text.
    void find(const std::string& text) {
        keys({"f"});
        EXPECT_TRUE(vm.screen_contains("Enter Text > "));
        // The field opens with the last text searched for, so it is emptied before the new one is
        // typed.
        for (int i = 0; i < 24; ++i) vm.press("Backspace");
        vm.type(text + "\r");
        vm.run_for(1);
    }
    VirtualMachine vm;
};

TEST_F(HistoryView, OpensOnTheLastPage) {
    open();
    // The page has 24 rows, so its first line is 500 - 24 + 1 = 477. Comparing all 80 columns also
    // proves that the rest of the row is blank.
    EXPECT_EQ(vm.row(1), format("%-80s", line_text(477).c_str()));
    EXPECT_EQ(shown(24), line_text(500));
    EXPECT_EQ(position(), "477:500");
    EXPECT_EQ(marks(), std::string(11, ' '));
    EXPECT_EQ(vm.row(25).substr(0, 15), " F - Find Text ");
    EXPECT_EQ(vm.attr_at(1, 1), colour_set.swap_text);
    EXPECT_EQ(vm.attr_at(25, 73), colour_set.help_bar);
    EXPECT_EQ(pc_screen().cursor_shape, 0x0F0F) << "the cursor is hidden";
}

TEST_F(HistoryView, MovesByLinesAndPagesAndStopsAtBothEnds) {
    open();
    keys({"Down"});
    EXPECT_EQ(position(), "477:500") << "Down on the newest page does nothing";
    EXPECT_EQ(shown(24), line_text(500));
    keys({"Up"});
    EXPECT_EQ(position(), "476:500");
    EXPECT_EQ(shown(1), line_text(476));
    EXPECT_EQ(shown(24), line_text(499));
    // PgUp goes back 20 lines, not 24, so four lines of the old page stay in view: 476 - 20 = 456.
    keys({"PgUp"});
    EXPECT_EQ(position(), "456:500");
    EXPECT_EQ(shown(1), line_text(456));
    keys({"Home"});
    EXPECT_EQ(position(), "001:500");
    keys({"Up"});
    EXPECT_EQ(position(), "001:500") << "Up at the oldest line does nothing";
    EXPECT_EQ(shown(1), line_text(1));
    keys({"PgDn", "Down"});
    EXPECT_EQ(position(), "022:500");
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(shown(row), line_text(21 + row)) << row;
    keys({"End"});
    EXPECT_EQ(position(), "477:500");
    EXPECT_EQ(shown(1), line_text(477));
}

TEST_F(HistoryView, SearchOnlyLooksAtOlderLines) {
    // The opening page shows 477 to 500, so 480 and 490 are on it and the search must pass them
    // by; 300 and 100 lie above it.
    open({{100, "needle"}, {300, "needle"}, {490, "needle"}, {480, "onlyhere"}});
    find("ONLYHERE");
    EXPECT_EQ(position(), "477:500") << "a text on the page is not found";
    // The 13 characters of the message cover the position as well, so the position has to be drawn
    // again once the search ends.
    EXPECT_EQ(vm.row(25).substr(66, 13), "      477:500") << "\"Searching ...\" is blanked again";
    find("NEEDLE");
    EXPECT_EQ(position(), "300:500") << "the nearest older line, any case";
    EXPECT_EQ(vm.row(1).substr(0, 15), "Line 300 needle");
    EXPECT_EQ(shown(24), line_text(323));
    keys({"f"});
    EXPECT_TRUE(vm.screen_contains("Enter Text > NEEDLE")) << "the last text is offered";
    // The search goes on from above the first shown line, 300, so the same text finds 100 and not
    // 300 again.
    keys({"Enter"});
    EXPECT_EQ(position(), "100:500");
    keys({"f", "Enter"});
    EXPECT_EQ(position(), "100:500") << "nothing older holds it";
    keys({"Home"});
    find("needle");
    EXPECT_EQ(position(), "001:500") << "newer lines are never searched";
}

TEST_F(HistoryView, MarksOrderThemselvesAndShowTheBlock) {
    open();
    keys({"Alt-F2"});
    EXPECT_TRUE(inverse(1)) << "the bar starts on the first row";
    keys({"Down", "Down", "Down", "Down", "Down", "Enter"});
    EXPECT_EQ(marks(), "M = 482:482") << "one mark set marks one line";
    EXPECT_TRUE(inverse(6));
    EXPECT_FALSE(inverse(5));
    EXPECT_FALSE(inverse(7));
    keys({"Alt-F3"});
    EXPECT_TRUE(inverse(6)) << "the bar starts on the mark";
    keys({"Up", "Up", "Up", "Enter"});
    EXPECT_EQ(marks(), "M = 479:482") << "an end above the start swaps the two";
    for (int row = 1; row <= 8; ++row) EXPECT_EQ(inverse(row), row >= 3 && row <= 6) << row;
    keys({"Alt-F2", "Esc"});
    EXPECT_EQ(marks(), "M = 482:482") << "Esc on a mark gives it the other's value";
    keys({"Alt-F4"});
    EXPECT_EQ(marks(), std::string(11, ' '));
    EXPECT_FALSE(inverse(6));
    keys({"Alt-F3", "Esc"});
    EXPECT_EQ(marks(), std::string(11, ' ')) << "Esc with no mark sets none";
}

TEST_F(HistoryView, EscAtAreYouSureStillDumpsToThePrinter) {
    open();
    // The first Enter marks 477 alone; the bar for the end starts there, and two Downs make the
    // block 477 to 479.
    keys({"Alt-F2", "Enter", "Alt-F3", "Down", "Down", "Enter", "Alt-F10"});
    ASSERT_TRUE(vm.screen_contains(" Block Dump "));
    EXPECT_TRUE(vm.screen_contains("Are You Sure ?  Yes  No"));
    // Esc does not cancel at either question: the first goes on to the choice of output, the
    // second takes the printer.
    keys({"Esc"});
    ASSERT_TRUE(vm.screen_contains("Send Dump To : Printer Disc"));
    keys({"Esc"});
    EXPECT_EQ(vm.printer(), "Line 477\nLine 478\nLine 479\n");
    EXPECT_EQ(pc_screen().cursor_shape, 0x0F0F) << "hidden again";
}

TEST_F(HistoryView, BlockDumpToDiscAndNo) {
    open();
    keys({"Alt-F10"});
    EXPECT_FALSE(vm.screen_contains(" Block Dump ")) << "nothing without a block";
    keys({"Alt-F2", "Enter", "Alt-F10", "n"});
    EXPECT_FALSE(vm.screen_contains(" Output "));
    // The block outlives the refusal, so it need not be marked again.
    keys({"Alt-F10", "y", "d"});
    ASSERT_TRUE(vm.screen_contains("Enter Filename > "));
    vm.type(vm.home() + "block.txt\r");
    vm.run_for(1);
    // On disc a line ends in CR LF and the file in 0x1A, the DOS end-of-file character; the
    // printer gets LF alone.
    EXPECT_EQ(vm.read_file("block.txt"), "Line 477\r\n\x1a");
    EXPECT_EQ(vm.printer(), "");
}

TEST_F(HistoryView, AltF5CopiesThePageIntoASavedScreenWithTheBell) {
    open();
    keys({"Alt-F2", "Enter", "Up", "Alt-F6"});
    // The page is copied now because leaving the view puts the old screen back. The 24 rows leave
    // out the status line.
    std::vector<uint16_t> page(pc_screen().cells, pc_screen().cells + 24 * 80);
    EXPECT_EQ(vm.bells(), 1);
    keys({"x"});
    ASSERT_TRUE(vm.run_to_exit(5));
    for (int row = 0; row < 24; ++row)
        for (int col = 0; col < 80; ++col)
            ASSERT_EQ(window_read_cell(saved_screens[1], col, row), page[static_cast<size_t>(row * 80 + col)])
                << "row " << row << " column " << col;
    EXPECT_EQ(window_read_cell(saved_screens[0], 0, 0) & 0xFF, ' ') << "the other saved screens stay";
}

TEST_F(HistoryView, AnyOtherKeyLeavesWithTheScreenAndCursorBack) {
    std::vector<uint16_t> before;
    vm.start([&] {
        colour_load_colour();
        main_screen_build();
        before.assign(pc_screen().cells, pc_screen().cells + VIDEO_CELLS);
        history_view();
        return 0;
    });
    keys({"F10", "Enter", "Enter"});
    EXPECT_EQ(vm.printer().substr(0, 3), " \n\r") << "F10 dumps the page";
    keys({"Alt-F1"});
    EXPECT_TRUE(vm.screen_contains(" Press Any Key To Continue "));
    keys({"x", "q"});
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(std::vector<uint16_t>(pc_screen().cells, pc_screen().cells + VIDEO_CELLS), before);
    EXPECT_EQ(pc_screen().cursor_row, 23);
    EXPECT_EQ(pc_screen().cursor_col, 0);
    EXPECT_NE(pc_screen().cursor_shape, 0x0F0F);
}

// ---- The keys that open the view ---------------------------------------------------

const std::string MAIN_SETTINGS = main_settings();

// Runs the whole program rather than the view alone, to test the keys that lead to it.
class HistoryKeys : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", MAIN_SETTINGS);
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
    void keys(std::initializer_list<const char*> names) {
        for (const char* k : names) vm.press(k);
        vm.run_for(1);
    }
    bool view_open() const { return vm.screen_contains(" F - Find Text "); }
    VirtualMachine vm;
};

TEST_F(HistoryKeys, TabAndPgUpOpenTheViewOnWhatWasReceived) {
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.send(s, "a received line\r");
    vm.run_for(10);
    keys({"Tab"});
    ASSERT_TRUE(view_open());
    EXPECT_EQ(vm.row(24).substr(0, 15), "a received line");
    keys({"x"});
    EXPECT_FALSE(view_open());
    EXPECT_EQ(terminal_keyboard.input_line, "") << "the key that leaves is not typed";
    keys({"PgUp"});
    EXPECT_TRUE(view_open());
    keys({"Esc"});
    EXPECT_FALSE(view_open());
}

TEST_F(HistoryKeys, TabInAnUploadIsTyped) {
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(10);
    // Drops what the station got on connecting, so the check below matches the upload alone.
    s.clear_received();
    // The Tab has to pass as data, and the CR LF of the file goes over the link as CR.
    vm.write_file("up.txt", "a\tb\r\n");
    keys({"F2"});
    vm.type(vm.home() + "up.txt\r");
    ASSERT_TRUE(vm.expect_received(s, "a\tb\r"));
    EXPECT_FALSE(view_open());
}

TEST(HistoryFromThePms, TabInTheLocalInputOpensTheView) {
    VirtualMachine vm;
    std::string line;
    vm.start([&] {
        program.home_dir = vm.home();
        link_io.link_port = 1;
        colour_load_colour();
        main_screen_build();
        return pms_input(line, PmsMode::local);
    });
    vm.type("ab");
    vm.press("Tab");
    vm.run_for(1);
    EXPECT_TRUE(vm.screen_contains(" F - Find Text "));
    // Leaving the view returns to the same input with "ab" kept and the Tab not added, so "c"
    // completes "abc".
    vm.press("Esc");
    vm.type("c\r");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(line, "abc");
}

}  // namespace
