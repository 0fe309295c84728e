// The program from start-up to shutdown on the virtual machine: the main
// screen, the start-up box, the start-up failures, received text, and the exit.
#include <gtest/gtest.h>

#include "base/state.h"
#include "core/core.h"
#include "harness/case_name.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "platform/dos_faults.h"
#include "platform/host.h"
#include "screen/colour.h"
#include "start_advice.h"
#include "terminal/screens.h"

namespace {

// Shared by the fixture and the test that gives the settings another name, so both start from the
// same values.
const std::string MAIN_SETTINGS = main_settings();

// A row of the screen from runs of text: each run at its 1-based column,
// blanks between them.
std::string row_of(std::initializer_list<std::pair<int, std::string>> runs) {
    std::string row(80, ' ');
    // As many characters are replaced as are put in, so the row stays 80 long as long as a run
    // ends by column 80. {3, "Terminal Driver"} fills columns 3 to 17.
    for (const auto& [col, text] : runs) row.replace(static_cast<size_t>(col - 1), text.size(), text);
    return row;
}

// n must not be negative, as the cast would turn it into a huge length.
std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

class StartUp : public testing::Test {
protected:
    void SetUp() override {
        // The tests connect stations to this call, so the node has to know it before the program
        // starts.
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", MAIN_SETTINGS);
    }
    // Starts vorn and runs it until the main screen is up.
    void start(const std::vector<std::string>& options = {"-C"}) {
        // The default -C makes the program write its colour file. The fixture does not supply one,
        // and without it start-up ends with a missing file message.
        vm.start_vorn(options);
        // ASSERT leaves only this helper, not the test that called it, and it needs a function
        // returning void.
        ASSERT_TRUE(vm.expect_main_screen());
    }
    // Starts vorn and runs it to its end; the console text.
    std::string start_failing(const std::vector<std::string>& options = {"-C"}) {
        vm.start_vorn(options);
        // EXPECT is used here because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(vm.run_to_exit(10));
        EXPECT_EQ(vm.exit_code(), 1);
        return vm.console();
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(StartUp, MainScreenLayout) {
    start();
    // Code page 437 line characters. The joints set below by index sit one column further right
    // than their index: top[9] is column 10, where the clock's box ends.
    const char H = '\xC4', V = '\xB3';
    std::string top = repeat(H, 80), line = repeat(H, 80);
    top[0] = '\xDA', top[9] = '\xC2', top[70] = '\xC2', top[79] = '\xBF';
    std::string third = repeat(H, 80);
    third[0] = '\xC3', third[9] = '\xC1', third[14] = '\xC2', third[70] = '\xC1', third[79] = '\xB4';
    std::string bottom = repeat(H, 80);
    bottom[0] = '\xC0', bottom[14] = '\xC1', bottom[79] = '\xD9';
    const std::vector<std::string> expected = {
        top,
        row_of({{1, std::string(1, V) + "00:00:00" + V + "VORN Driver Program  Version 1.40  10/08/91"},
                {71, std::string(1, V) + "AF1-Help" + V}}),
        third,
        row_of({{1, std::string(1, V) + "Connected To "}, {15, std::string(1, V)}, {80, std::string(1, V)}}),
        bottom,
    };
    // The list counts from 0 and the screen from 1, so expected[0] is compared with row 1.
    for (size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(vm.row(static_cast<int>(r) + 1), expected[r]) << "row " << r + 1;
    for (int r = 6; r <= 16; ++r) EXPECT_EQ(vm.row(r), repeat(' ', 80)) << "row " << r;
    EXPECT_EQ(vm.row(17), line);
    EXPECT_EQ(
        vm.row(18),
        row_of({{3, "Terminal Driver"}, {37, "\x0E"}, {40, "Spool:"}, {47, ">OFF>"}, {65, "Printer:"}, {74, ">OFF>"}}));
    EXPECT_EQ(vm.row(19), line);
    for (int r = 20; r <= 24; ++r) EXPECT_EQ(vm.row(r), repeat(' ', 80)) << "row " << r;
    // The frame character is a literal of its own on purpose. A hex escape takes in the hex digits
    // that follow it, so "\xB3F1" in one piece would be read as a single escape.
    EXPECT_EQ(vm.row(25), row_of({{1,
                                   "\xB3"
                                   "F1 : Capture\xB3"
                                   "F2 : ASCII Send\xB3"
                                   "F3 : Pause\xB3"
                                   "F4 : Bin Recv\xB3"
                                   "F5 : Bin Send\xB3"
                                   "F9 : Shell\xB3"}}));
}

// The colours of a sample of cells, with the colour set and the mono set.
class StartUpColours : public StartUp, public testing::WithParamInterface<const char*> {};

TEST_P(StartUpColours, SampleOfCells) {
    struct Cell {
        int row, col;
        uint8_t colour, mono;
    };
    // In an attribute the high digit is the background and the low digit the foreground: 1Eh is
    // yellow on blue. The mono set uses 07h for normal and 70h for reversed text.
    const std::vector<Cell> cells = {
        {1, 1, 0x16, 0x07},    // frame
        {2, 2, 0x1E, 0x70},    // clock
        {2, 11, 0x1E, 0x07},   // banner
        {2, 72, 0x1E, 0x70},   // help corner
        {4, 2, 0x13, 0x07},    // connect bar
        {6, 1, 0x1F, 0x07},    // terminal window
        {18, 3, 0x13, 0x07},   // status label
        {18, 47, 0x4F, 0x07},  // capture mark
        {20, 1, 0x13, 0x07},   // input pane
        {25, 2, 0x4E, 0x70},   // help line
    };
    // The parameter is a const char*, so it is made a string first; a plain == would compare
    // addresses instead of text.
    bool colour = std::string(GetParam()) == "-C";
    start({GetParam()});
    for (const Cell& c : cells)
        EXPECT_EQ(vm.attr_at(c.row, c.col), colour ? c.colour : c.mono)
            << GetParam() << " at " << c.row << "," << c.col;
}

INSTANTIATE_TEST_SUITE_P(Sets, StartUpColours, testing::Values("-C", "-M"));

// A start-up that cannot go on: what is wrong, and the message it ends with.
struct Failure {
    const char* what;
    // A plain function pointer, so the lambdas given for it cannot capture anything and get the
    // machine as their argument.
    void (*arrange)(VirtualMachine&);
    std::vector<std::string> options;
    const char* message;
};

void PrintTo(const Failure& f, std::ostream* out) { *out << f.what; }

class StartUpFailure : public StartUp, public testing::WithParamInterface<Failure> {};

TEST_P(StartUpFailure, EndsWithItsMessage) {
    const Failure& f = GetParam();
    // Has to come after SetUp, which writes good settings, and before the start, so that each case
    // spoils one thing in a start-up that would otherwise work.
    f.arrange(vm);
    EXPECT_NE(start_failing(f.options).find(f.message), std::string::npos) << f.what << ": " << vm.console();
}

// The first case passes no options, so no colour file is written; the others need -C to get past
// that point and reach their own failure. The descriptions contain blanks, which gtest does not
// allow in test names, so case_name supplies the names.
INSTANTIATE_TEST_SUITE_P(
    Causes, StartUpFailure,
    testing::Values(
        Failure{"no colour file", [](VirtualMachine&) {}, {}, "Missing File - VORN.CLR"},
        Failure{"no settings file",
                [](VirtualMachine& m) { std::remove((m.home() + "vorn.cfg").c_str()); },
                {"-C"},
                "Missing File - vorn.cfg"},
        Failure{"port 16",
                [](VirtualMachine& m) { m.write_file("vorn.cfg", "16\r\n0\r\n"); },
                {"-C"},
                "Unrecognised COM Port 16"},
        Failure{
            "port 0", [](VirtualMachine& m) { m.write_file("vorn.cfg", "0\r\n"); }, {"-C"}, "Unrecognised COM Port 0"},
        Failure{"empty settings",
                [](VirtualMachine& m) { m.write_file("vorn.cfg", ""); },
                {"-C"},
                "Unrecognised COM Port 0"},
        Failure{"short PMS settings",
                [](VirtualMachine& m) { m.write_file("pms/vornpms.cfg", "G0ABC\r\nMy PMS\r\n*\r\n"); },
                {"-C"},
                "Missing Information in VORNPMS.CFG"},
        Failure{"no node", [](VirtualMachine& m) { m.node().set_present(false); }, {"-C"}, "BPQ Code not loaded"}),
    case_name<Failure>);

TEST_F(StartUp, SettingsFileNamedByTheOption) {
    // Written in capitals because the option turns its value into capitals.
    vm.write_file("OTHER.CFG", MAIN_SETTINGS);
    // With the default file gone, the main screen can come up only from the file the option names.
    std::remove((vm.home() + "vorn.cfg").c_str());
    start({"-c", "-t", "other.cfg"});
}

TEST_F(StartUp, ReceivedTextShowsInColourAndGoesToTheHistory) {
    start();
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    // One burst tests four things: an ANSI colour, CR LF as a single line end, a BEL, and a line
    // of 100 characters that has to wrap at 80.
    vm.send(s, "\x1b[31mred\r\nline two\a\r" + std::string(100, 'x') + "\r");
    ASSERT_TRUE(vm.expect_screen("line two"));
    // The wait above ends as soon as "line two" is shown; this gives the x's after it time to
    // arrive.
    vm.run_for(1);
    // Screen rows count from 1, so 0 can stand for not found.
    int red_row = 0;
    for (int r = 6; r <= 16; ++r)
        if (vm.row(r).rfind("red", 0) == 0) red_row = r;
    ASSERT_NE(red_row, 0) << vm.dump();
    // The window's 1Fh is blue background 1 with foreground 7 plus the intensity bit 8. Red is 4,
    // and 4 + 8 gives Ch, hence 1Ch.
    EXPECT_EQ(vm.attr_at(red_row, 1), 0x1C) << "red on the window's background, its intensity kept";
    EXPECT_EQ(vm.row(red_row + 1).substr(0, 8), "line two") << "CR LF makes one line";
    EXPECT_EQ(vm.bells(), 2) << "one for the connect tune, one for the BEL";
    // The newest line is at HISTORY_LINES - 1. The 100 x's wrapped into 80 and 20, so the full row
    // is the one before it.
    EXPECT_EQ(history_line(HISTORY_LINES - 2), std::string(80, 'x'));
    EXPECT_EQ(history_line(HISTORY_LINES - 1), std::string(20, 'x'));
}

TEST_F(StartUp, ClockRunsOnceASecond) {
    vm.set_clock(2024, 3, 1, 14, 15, 16);
    start();
    vm.run_for(3);
    // Skips the frame character and compares hours and minutes only. The seconds depend on how
    // long start-up took, and from 14:15:16 there are 44 of them left before the minute changes.
    EXPECT_EQ(vm.row(2).substr(1, 5), "14:15");
}

TEST_F(StartUp, AltXYesEndsWithTheFarewell) {
    start();
    vm.press("Alt-X");
    ASSERT_TRUE(vm.expect_screen("Exit Program ?"));
    vm.press("y");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.exit_code(), 0);
    EXPECT_EQ(vm.console(), "Ok, bye bye .....\n");
    EXPECT_EQ(vm.row(1), repeat(' ', 80)) << "the screen is cleared";
}

TEST_F(StartUp, AltXNoGoesOn) {
    start();
    vm.press("Alt-X");
    ASSERT_TRUE(vm.expect_screen("Exit Program ?"));
    // Esc counts as no: the box must go and the program stay up.
    vm.press("Esc");
    vm.run_for(1);
    EXPECT_FALSE(vm.finished());
    EXPECT_FALSE(vm.screen_contains("Exit Program ?"));
}

TEST_F(StartUp, IdleProgramWaitsRatherThanPolling) {
    start();
    uint64_t before = vm.waits();
    vm.run_for(10);
    // A PC clock ticks about 18.2 times a second, which makes some 182 ticks in ten seconds; 200
    // leaves a little room. A loop that waited more often than once a tick would go over it.
    EXPECT_LE(vm.waits() - before, 200u) << "about one wait a tick";
}

TEST_F(StartUp, DiscErrorAsksToIgnoreOrRetry) {
    start();
    // Set only after the main screen is up, so that start-up's own file access does not use up the
    // fault. The next disc access is then the one the connect causes, its line in the log.
    dos_fail_next_io(1);
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(vm.expect_screen("[I]gnore or [R]etry"));
    EXPECT_TRUE(vm.screen_contains(" System Error !! "));
    // The text is 19 characters long and starts at column 31, the middle of an 80-column row.
    EXPECT_EQ(vm.row(12).substr(30, 19), "[I]gnore or [R]etry");
    vm.press("x");  // other keys are passed over
    vm.run_for(0.5);
    EXPECT_TRUE(vm.screen_contains("[I]gnore or [R]etry"));
    // Only one failure was asked for, so the second try succeeds, and the log line below proves
    // that the write was repeated.
    vm.press("r");
    ASSERT_TRUE(vm.run_until([&] { return !vm.screen_contains("[I]gnore or [R]etry"); }, 5));
    vm.run_for(5);
    EXPECT_NE(vm.read_file("vorn.log").find("CONNECTED to G4XYZ\r\n"), std::string::npos)
        << "the retried write went through";
}

TEST_F(StartUp, EndsCleanlyFromFullScreen) {
    start();
    vm.press("Alt-Z");
    // Lets the program act on Alt-Z before the next key comes, so that the exit really starts from
    // the full screen.
    vm.run_for(0.5);
    vm.press("Alt-X");
    ASSERT_TRUE(vm.expect_screen("Exit Program ?"));
    vm.press("y");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.exit_code(), 0);
    EXPECT_EQ(vm.console(), "Ok, bye bye .....\n");
}

// The start-up box, for a station someone watches and one that runs unattended.
struct Watch {
    const char* what;
    bool attended;
};

void PrintTo(const Watch& w, std::ostream* out) { *out << w.what; }

class StartUpBox : public StartUp, public testing::WithParamInterface<Watch> {};

TEST_P(StartUpBox, IsWaitedOutOnlyWhenSomeoneWatches) {
    bool attended = GetParam().attended;
    vm.set_attended(attended);
    // start() is not used here, as it waits for the main screen and the box could come and go
    // unseen.
    vm.start_vorn({"-C"});
    bool box_shown = false;
    // The condition returns false each time on purpose: the machine runs for the whole span, and
    // the lambda only watches the screen.
    vm.run_until(
        [&] {
            // Once true it stays true, so a box that goes before the span ends is still counted.
            box_shown = box_shown || vm.screen_contains("VORN Driver V 1.40");
            return false;
        },
        1);
    EXPECT_EQ(box_shown, attended);
    EXPECT_TRUE(vm.screen_contains("Terminal Driver"));
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    // With someone watching, the box holds up the main loop and no greeting comes within this
    // limit; unattended, the station gets it at once.
    bool greeted = vm.run_until([&] { return s.received().find("[VORN-1.40-$]") != std::string::npos; }, 2);
    EXPECT_EQ(greeted, !attended) << "the main loop runs at once only when nobody is to read the box";
    if (attended) {
        EXPECT_TRUE(vm.expect_main_screen()) << "the box goes in its own time";
    }
}

INSTANTIATE_TEST_SUITE_P(Stations, StartUpBox, testing::Values(Watch{"Attended", true}, Watch{"Unattended", false}),
                         [](const testing::TestParamInfo<Watch>& test_info) {
                             // Used as part of the test's name, so what must hold only letters,
                             // digits or underscores, without blanks.
                             return std::string(test_info.param.what);
                         });

TEST_F(StartUp, FatalMessageIsKeptForWhatTheLauncherAdds) {
    // The braces give an empty list, not the default -C, so no colour file is written and start-up
    // fails for want of it.
    start_failing({});
    EXPECT_EQ(pc_console_log(), "Missing File - VORN.CLR\n");
    // The console message gives only the file's name in capitals; the advice made from it has to
    // add the full path that was tried, under the machine's home directory.
    EXPECT_NE(start_failure_advice(pc_console_log(), vm.home(), program.cfg_name)
                  .find("looked for " + vm.home() + "vorn.clr"),
              std::string::npos);
}
