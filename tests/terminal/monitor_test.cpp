// The QSO monitor: which headers belong to the monitored pair, what of
// their frames reaches the terminal window (repeats and other stations'
// frames do not), and Alt-J, which lists the connections heard and chooses
// or cancels the pair.
#include "terminal/monitor.h"

#include <gtest/gtest.h>

#include "harness/vm.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "script/script.h"
#include "terminal/heard.h"
#include "terminal/screens.h"

namespace {

// The heard lists and the monitored pair are globals that outlive a test, so the fixtures that run
// the monitor or Alt-J clear both first. Otherwise a pair or a connection left by an earlier test
// would change what the next one sees.
void reset_heard_state() {
    heard_reset();
    monitor_reset();
}

// With the default control field, frame("G4DEF", "G0ABC") gives "G4DEF>G0ABC Port=1 <I C S0 R0>:".
// Nothing follows the colon, so a test passes the frame's text as separate lines after it. Two
// calls with the same arguments give identical headers, which is how the tests stage a repeat.
std::string frame(const std::string& src, const std::string& dest, const std::string& control = "I C S0 R0") {
    return src + ">" + dest + " Port=1 <" + control + ">:";
}

}  // namespace

// ---- Classifying headers -------------------------------------------------------------

struct ClassifyCase {
    const char* name;
    const char* line;
    int expected;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

class MonitorClassify : public testing::TestWithParam<ClassifyCase> {
protected:
    // The order matters: G4DEF is the first station, so a frame it sends to G0ABC is first to
    // second. The closing 1 switches monitoring on.
    void SetUp() override { monitor.monitor_pair = {"G4DEF", "G0ABC", 1}; }
};

TEST_P(MonitorClassify, TellsTheDirectionOfThePair) {
    EXPECT_EQ(monitor_classify(GetParam().line), GetParam().expected);
}

// The length cases stand on both sides of the limits: a source of 2 to 9 characters can be a
// header, one of 1 or 10 cannot. "G4DEF-123" has 9 and is another station's frame, "G4DEF-1234"
// has 10 and is not a header at all. Digipeaters after the comma do not count as part of the
// destination, while a differing SSID makes a different station.
INSTANTIATE_TEST_SUITE_P(
    Monitor, MonitorClassify,
    testing::Values(ClassifyCase{"FirstToSecond", "G4DEF>G0ABC Port=1 <I C S0 R0>:", MONITOR_FIRST_TO_SECOND},
                    ClassifyCase{"SecondToFirst", "G0ABC>G4DEF Port=1 <UA F>", MONITOR_SECOND_TO_FIRST},
                    ClassifyCase{"AfterPrompt", "cmd:G0ABC>G4DEF Port=1 <UA F>", MONITOR_SECOND_TO_FIRST},
                    ClassifyCase{"ThroughDigipeaters",
                                 "G0ABC>G4DEF,G1AAA,G2BBB Port=1 <I C S1 R0>:", MONITOR_SECOND_TO_FIRST},
                    ClassifyCase{"SameStationsOtherSsid", "G4DEF>G0ABC-1 Port=1 <I C S0 R0>:", MONITOR_OTHER_FRAME},
                    ClassifyCase{"OneOfThePairToAnother", "G4DEF>G8XYZ Port=1 <I C S0 R0>:", MONITOR_OTHER_FRAME},
                    ClassifyCase{"ToQst", "G4DEF>QST Port=1 <UI C>:", MONITOR_OTHER_FRAME},
                    ClassifyCase{"SourceOfOne", "G>G0ABC Port=1 <UI C>:", MONITOR_NOT_HEADER},
                    ClassifyCase{"SourceOfTwo", "G4>G0ABC Port=1 <UI C>:", MONITOR_OTHER_FRAME},
                    ClassifyCase{"SourceOfThree", "G4D>G0ABC Port=1 <UI C>:", MONITOR_OTHER_FRAME},
                    ClassifyCase{"SourceOfNine", "G4DEF-123>G0ABC Port=1 <UI C>:", MONITOR_OTHER_FRAME},
                    ClassifyCase{"SourceOfTen", "G4DEF-1234>G0ABC Port=1 <UI C>:", MONITOR_NOT_HEADER},
                    ClassifyCase{"DestinationOfTwo", "G4DEF>G0 Port=1 <UI C>:", MONITOR_OTHER_FRAME},
                    ClassifyCase{"DestinationOfTen", "G4DEF>G0ABC-1234 Port=1 <UI C>:", MONITOR_NOT_HEADER},
                    ClassifyCase{"NoSpaceP", "G4DEF>G0ABC <I C S0 R0>:", MONITOR_NOT_HEADER},
                    ClassifyCase{"FrameText", "hello there", MONITOR_NOT_HEADER}),
    [](const testing::TestParamInfo<ClassifyCase>& test_info) { return std::string(test_info.param.name); });

// Two characters is the shortest call a header may carry. The call is tried as source and as
// destination, since each side of the header has its own limits.
TEST(MonitorClassifyPair, AcceptsAStationOfTwoCharacters) {
    monitor.monitor_pair = {"G4", "G0ABC", 1};
    EXPECT_EQ(monitor_classify("G4>G0ABC Port=1 <I C S0 R0>:"), MONITOR_FIRST_TO_SECOND);
    EXPECT_EQ(monitor_classify("G0ABC>G4 Port=1 <I C S0 R0>:"), MONITOR_SECOND_TO_FIRST);
}

// ---- What the monitor shows ----------------------------------------------------------------

// A terminal window of 11 rows at screen row 6 with the cursor on its last
// row, and G4DEF <> G0ABC monitored.
class MonitorLine : public testing::Test {
protected:
    void SetUp() override {
        reset_heard_state();
        screens.split_screen = 1;
        ansi_reset();
        window_create(11, 80, terminal_window);
        window_open(terminal_window, 6, 1);
        // Rows count from 0 here, so 10 is the last of the 11, at screen row 16. A new line from
        // there has to scroll the window, as in normal running.
        terminal_window->cur_row = 10;
        monitor.monitor_pair = {"G4DEF", "G0ABC", 1};
    }
    void TearDown() override { window_destroy(terminal_window); }

    // Lines as they come from the link, one at a time.
    void receive(std::initializer_list<std::string> lines) {
        for (const std::string& line : lines) {
            // monitor_line takes no argument: it reads the line from script_run.match_line, which
            // therefore has to be filled before each call.
            script_run.match_line = line;
            monitor_line();
        }
    }

    // The window's rows that hold anything, without trailing blanks.
    std::vector<std::string> shown() const {
        std::vector<std::string> rows;
        for (int r = 6; r <= 16; ++r) {
            std::string row = vm.row(r);
            // For "hello" and its blanks the last non-blank is at 4, so erasing starts at 5. On a
            // blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased
            // and then left out.
            row.erase(row.find_last_not_of(' ') + 1);
            if (!row.empty()) rows.push_back(row);
        }
        return rows;
    }

    VirtualMachine vm;
};

using Rows = std::vector<std::string>;

TEST_F(MonitorLine, AFrameOfThePairIsShownOnANewLine) {
    receive({frame("G4DEF", "G0ABC"), "hello"});
    EXPECT_EQ(shown(), Rows{"hello"});
    EXPECT_EQ(terminal_window->cur_row, 10) << "the text starts on a fresh line at the bottom";
}

TEST_F(MonitorLine, TextOnTheHeaderLineIsShown) {
    receive({"G4DEF>G0ABC Port=1 <UI C>:hello there"});
    EXPECT_EQ(shown(), Rows{"hello there"});
}

// Header and text both come twice, as when a station gets no acknowledgement and sends the frame
// again.
TEST_F(MonitorLine, ARetryIsNotShownAgain) {
    receive({frame("G4DEF", "G0ABC", "I C S0 R0"), "hello", frame("G4DEF", "G0ABC", "I C S0 R0"), "hello"});
    EXPECT_EQ(shown(), Rows{"hello"});
}

TEST_F(MonitorLine, AResentFrameShowsOnlyTheLinesThatDiffer) {
    receive({frame("G4DEF", "G0ABC"), "line one", "line two"});
    receive({frame("G4DEF", "G0ABC"), "line one", "line 2"});
    EXPECT_EQ(shown(), (Rows{"line one", "line two", "line 2"}));
}

// S1 after S0 makes the second frame a new one rather than a repeat. The blank between the words
// comes from the first frame's own text; the monitor adds none.
TEST_F(MonitorLine, FramesOfOneStationRunOnInTheSameLine) {
    receive({frame("G4DEF", "G0ABC", "I C S0 R0"), "hello ", frame("G4DEF", "G0ABC", "I C S1 R0"), "world"});
    EXPECT_EQ(shown(), Rows{"hello world"});
}

// The third frame has the same header as the first, yet "bye" is shown because its text differs
// from "hello".
TEST_F(MonitorLine, AChangeOfDirectionStartsANewLine) {
    receive(
        {frame("G4DEF", "G0ABC"), "hello", frame("G0ABC", "G4DEF", "I C S0 R1"), "hi", frame("G4DEF", "G0ABC"), "bye"});
    EXPECT_EQ(shown(), (Rows{"hello", "hi", "bye"}));
}

// The second group is the harder one: each foreign frame shares one station with the pair. Its
// header has to stop the display that "ours" began, or "theirs" would run on behind it.
TEST_F(MonitorLine, OtherStationsAreNotShown) {
    receive({frame("G8XYZ", "G1AAA"), "not for us"});
    EXPECT_EQ(shown(), Rows{});
    receive({frame("G4DEF", "G0ABC"), "ours", frame("G4DEF", "G8XYZ"), "theirs", frame("G8XYZ", "G0ABC"), "nor this"});
    EXPECT_EQ(shown(), Rows{"ours"});
}

// A header without its port field is not taken as one, so it cannot start the display although
// both calls are right.
TEST_F(MonitorLine, TextBeforeAnyHeaderOfThePairIsNotShown) {
    receive({"stray text", "G4DEF>G0ABC <I C S0 R0>:", "after a broken header"});
    EXPECT_EQ(shown(), Rows{});
}

TEST_F(MonitorLine, ControlFramesShowNothingButCountAsADirection) {
    receive({frame("G4DEF", "G0ABC"), "hello"});
    receive({"G0ABC>G4DEF Port=1 <RR F R1>", "G4DEF>G0ABC Port=1 <I C S1 R0>:", "again"});
    EXPECT_EQ(shown(), (Rows{"hello", "again"})) << "the answer in between turned the direction twice";
}

// ---- Alt-J ------------------------------------------------------------------------------

namespace {

// The windows of the main screen that Alt-J draws on, in the colour set.
void open_main_screen() {
    // The colours have to be loaded first, because fill_attr is taken from colour_set below.
    colour_load_colour();
    fill_attr = colour_set.main_text;
    window_create(25, 80, main_frame);
    fill_attr = colour_set.main_border;
    // The terminal window covers rows 6 to 16 and the input window rows 20 to 24, so this line on
    // row 17 stays visible. The monitor writes its title into it, and the border colour lets a
    // test tell line from title.
    window_draw_line(main_frame, 17, 1, 17, 80);
    fill_attr = 7;
    window_open(main_frame, 1, 1);
    window_create(11, 80, terminal_window);
    window_open(terminal_window, 6, 1);
    window_create(5, 80, input_window);
    window_open(input_window, 20, 1);
}

const std::string PLAIN_LINE(80, '\xC4');

}  // namespace

// Alt-J run on the machine over two connections heard: G8XYZ <> G1AAA the
// newer, G4DEF <> G0ABC the older.
class MonitorConnects : public testing::Test {
protected:
    void SetUp() override {
        reset_heard_state();
        screens.split_screen = 1;
    }
    void TearDown() override {
        // A program that has not finished may still be using these windows, so they are left alone
        // then.
        if (!vm.finished()) return;
        // The loop goes over the addresses of the globals so that each can be set to null after
        // its window is destroyed, leaving no stale pointer for the next test.
        for (window** w : {&main_frame, &terminal_window, &input_window}) {
            if (*w) window_destroy(*w);
            *w = nullptr;
        }
    }

    // Starts the program and returns with the menu on the screen, while monitor_connects still
    // waits for a key. The lambda copies before because it may run on after this function has
    // returned. The older connection is noted first, which puts G8XYZ at the top of the list.
    void run_alt_j(const monitor_pair_t& before = {}) {
        vm.start([before] {
            open_main_screen();
            note_heard_connect(frame("G4DEF", "G0ABC"));
            note_heard_connect(frame("G8XYZ", "G1AAA"));
            // Setting the pair directly draws no title, so row 17 is still plain when the menu
            // opens.
            monitor.monitor_pair = before;
            monitor_connects();
            return 0;
        });
        vm.expect_screen("Select Option");
    }

    void finish() { ASSERT_TRUE(vm.run_to_exit(10)) << vm.report(); }

    VirtualMachine vm;
};

TEST_F(MonitorConnects, MonitorCallFollowsTheChosenPairAndTitlesTheLine) {
    run_alt_j();
    EXPECT_FALSE(vm.screen_contains("Cancel Monitor"));
    vm.press("m");
    ASSERT_TRUE(vm.expect_screen(" ESC To Exit "));
    // Strings count from 0 and screen columns from 1, so position 26 is column 27. The box is 26
    // wide: a corner, three line characters, the title of 18, three more and a corner.
    EXPECT_EQ(vm.row(7).substr(26, 26), "\xDA\xC4\xC4\xC4 Last Heard Calls \xC4\xC4\xC4\xBF");
    EXPECT_EQ(vm.row(8).substr(28, 22), "    G8XYZ <> G1AAA    ");
    EXPECT_EQ(vm.row(9).substr(28, 22), "    G4DEF <> G0ABC    ");
    EXPECT_EQ(vm.row(18).substr(32, 13), " ESC To Exit ");
    // The bar starts on the newest pair, so one step down reaches G4DEF <> G0ABC.
    vm.press("Down");
    vm.press("Enter");
    finish();
    EXPECT_EQ(monitor.monitor_pair.first, "G4DEF");
    EXPECT_EQ(monitor.monitor_pair.second, "G0ABC");
    EXPECT_EQ(monitor.monitor_pair.monitoring, 1);
    const std::string title = " Monitoring G4DEF <> G0ABC ";
    // The title has 27 characters, and 27 + 27 + 26 fills the 80 columns. It therefore begins at
    // column 28, where the next check reads its colour.
    EXPECT_EQ(vm.row(17), std::string(27, '\xC4') + title + std::string(26, '\xC4'));
    EXPECT_EQ(vm.attr_at(17, 28), colour_set.main_text);
    EXPECT_EQ(vm.attr_at(17, 1), colour_set.main_border);
    EXPECT_FALSE(vm.screen_contains("Last Heard Calls")) << "the box is gone";
}

TEST_F(MonitorConnects, EscInThePairBoxChangesNothing) {
    run_alt_j();
    vm.press("m");
    ASSERT_TRUE(vm.expect_screen(" ESC To Exit "));
    vm.press("Esc");
    finish();
    EXPECT_EQ(monitor.monitor_pair.monitoring, 0);
    EXPECT_EQ(monitor.monitor_pair.first, "");
    EXPECT_EQ(vm.row(17), PLAIN_LINE);
}

TEST_F(MonitorConnects, AnUnusedEntrySwitchesMonitoringOff) {
    run_alt_j({"G4DEF", "G0ABC", 1});
    vm.press("m");
    ASSERT_TRUE(vm.expect_screen(" ESC To Exit "));
    // End goes to the last of the ten entries. Only two connections were heard, so that entry is
    // empty, and choosing it counts as choosing no pair.
    vm.press("End");
    vm.press("Enter");
    finish();
    EXPECT_EQ(monitor.monitor_pair.monitoring, 0);
    EXPECT_EQ(vm.row(17), PLAIN_LINE);
}

TEST_F(MonitorConnects, CancelMonitorIsOfferedWhileMonitoringAndEndsIt) {
    run_alt_j({"G4DEF", "G0ABC", 1});
    EXPECT_TRUE(vm.screen_contains("Cancel Monitor"));
    vm.press("c");
    finish();
    EXPECT_EQ(monitor.monitor_pair.monitoring, 0);
    EXPECT_EQ(monitor.monitor_pair.first, "");
    EXPECT_EQ(monitor.monitor_pair.second, "");
    EXPECT_EQ(vm.row(17), PLAIN_LINE);
}

TEST_F(MonitorConnects, ListCallsShowsTheTenPairsUntilAKey) {
    run_alt_j();
    vm.press("l");
    ASSERT_TRUE(vm.expect_screen(" Last Heard Calls "));
    EXPECT_EQ(vm.row(8).substr(28, 22), "    G8XYZ <> G1AAA    ");
    EXPECT_EQ(vm.row(9).substr(28, 22), "    G4DEF <> G0ABC    ");
    // Two of the ten entries are used. The other eight keep the same width of 22, ten blanks on
    // either side of the "<>".
    for (int row = 10; row <= 17; ++row) EXPECT_EQ(vm.row(row).substr(28, 22), "          <>          ") << row;
    EXPECT_EQ(vm.row(18).substr(26, 26), "\xC0\xC4\xC4 Return To Continue \xC4\xC4\xD9");
    EXPECT_EQ(vm.attr_at(8, 32), colour_set.menu_text);
    vm.run_for(30);
    EXPECT_FALSE(vm.finished()) << "the list stays until a key is pressed";
    vm.press("x");
    finish();
    EXPECT_FALSE(vm.screen_contains("Last Heard Calls"));
    EXPECT_EQ(monitor.monitor_pair.monitoring, 0);
}

TEST_F(MonitorConnects, InFullScreenOnlyTheStateChanges) {
    // This has to come after SetUp, which sets split screen, and before the program starts. The
    // main screen is still drawn, so row 17 would show a title if one were written.
    screens.split_screen = 0;
    run_alt_j();
    vm.press("m");
    ASSERT_TRUE(vm.expect_screen(" ESC To Exit "));
    vm.press("Enter");
    finish();
    EXPECT_EQ(monitor.monitor_pair.first, "G8XYZ");
    EXPECT_EQ(monitor.monitor_pair.monitoring, 1);
    EXPECT_EQ(vm.row(17), PLAIN_LINE);
}
