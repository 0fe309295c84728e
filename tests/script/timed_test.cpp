// Timed events on the virtual machine: finding the next event at start-up,
// reading the event file in a circle, and the question when an event is due.
#include "script/timed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/state.h"
#include "core/config.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "new_home.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "screen/colour.h"
#include "script/script.h"

namespace {

// The event file stays open for the whole run; a test closes it when done.
struct EventFileCloser {
    // Wherever a closer is used here it is declared before the machine, so by reverse destruction
    // it closes the event file only after the machine is gone.
    ~EventFileCloser() {
        if (timed.timed_file) dos_fclose(timed.timed_file);
        // The timed state is global and outlives a test; without the reset the next closer could
        // close the same handle twice.
        timed.timed_file = nullptr;
    }
};

constexpr const char* THREE_EVENTS = "06:00 morning.scr\r\n12:00 noon.scr\r\n18:00 evening.scr\r\n";
constexpr const char* NO_FILE = nullptr;

// The clock at start-up, the GMT offset, vorn.tim (or none) and the next event found.
struct InitCase {
    // The name goes to PrintTo alone; no expectation uses it.
    const char* name;
    int hour, minute, second;
    // Whole hours that are taken off the clock before the events are compared with it: 12:30 with
    // offset 1 counts as 11:30.
    int offset;
    // A null pointer means no file is written, while "" writes an empty one; both must disable the
    // timetable.
    const char* file;
    // The expected timed_disabled. When it is 1 the three fields after it are not compared.
    int disabled;
    int next_hour, next_minute;
    std::string next_script;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InitCase; without it a failing case is printed as raw bytes.
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class TimedInit : public testing::TestWithParam<InitCase> {};

TEST_P(TimedInit, FindsTheFirstEventNotYetPassed) {
    const InitCase& c = GetParam();
    EventFileCloser closer;
    VirtualMachine vm;
    vm.set_clock(2024, 3, 1, c.hour, c.minute, c.second);
    if (c.file) vm.write_file("vorn.tim", c.file);
    program.home_dir = vm.home();
    cfg.gmt_offset = static_cast<int16_t>(c.offset);
    // The lambda is the program the machine runs. The clock, the file and the settings are in
    // place before it starts, because the search for the next event depends on all three.
    vm.start([] {
        timed_events_init();
        return 0;
    });
    // Fatal on failure, since the timed fields mean nothing unless the program has come to its
    // end.
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(timed.timed_disabled, c.disabled);
    if (c.disabled) return;
    EXPECT_EQ(timed.timed_hour, c.next_hour);
    EXPECT_EQ(timed.timed_minute, c.next_minute);
    EXPECT_EQ(timed.timed_script, c.next_script);
}

// The cases fix the edges of the search. An event counts as passed one second after its time: at
// 12:00:00 noon.scr is still next, at 12:00:01 it is evening.scr. After the last event the search
// wraps, so 18:30 finds 06:00. With offset 1 a clock of 00:30 becomes 23:30, which makes 23:45 the
// next event, where offset 0 finds 00:45 in the same file.
INSTANTIATE_TEST_SUITE_P(
    TimedStart, TimedInit,
    testing::Values(
        InitCase{"after_noon_the_evening", 12, 0, 30, 0, THREE_EVENTS, 0, 18, 0, "evening.scr"},
        InitCase{"after_the_last_the_first_again", 18, 30, 0, 0, THREE_EVENTS, 0, 6, 0, "morning.scr"},
        InitCase{"the_exact_second_is_not_yet_passed", 12, 0, 0, 0, THREE_EVENTS, 0, 12, 0, "noon.scr"},
        InitCase{"one_second_later_it_is", 12, 0, 1, 0, THREE_EVENTS, 0, 18, 0, "evening.scr"},
        InitCase{"before_the_first", 0, 0, 0, 0, THREE_EVENTS, 0, 6, 0, "morning.scr"},
        InitCase{"one_digit_fields", 6, 4, 59, 0, "6:5 early.scr\r\n7:30 late.scr\r\n", 0, 6, 5, "early.scr"},
        InitCase{"empty_lines_are_skipped", 12, 0, 0, 0, "\r\n\r\n06:00 a.scr\r\n\r\n18:00 b.scr\r\n\r\n", 0, 18, 0,
                 "b.scr"},
        InitCase{"empty_lines_skipped_when_wrapping", 19, 0, 0, 0, "\r\n06:00 a.scr\r\n18:00 b.scr\r\n\r\n", 0, 6, 0,
                 "a.scr"},
        InitCase{"last_line_without_line_end", 12, 0, 0, 0, "06:00 a.scr\r\n18:00 b.scr", 0, 18, 0, "b.scr"},
        InitCase{"name_ends_at_a_blank", 12, 0, 0, 0, "13:15   long.scr extra words\r\n", 0, 13, 15, "long.scr"},
        InitCase{"gmt_offset_taken_off_the_clock", 12, 30, 0, 1, THREE_EVENTS, 0, 12, 0, "noon.scr"},
        InitCase{"gmt_offset_below_midnight_wraps", 0, 30, 0, 1, "00:45 a.scr\r\n23:45 b.scr\r\n", 0, 23, 45, "b.scr"},
        InitCase{"without_offset_the_same_file", 0, 30, 0, 0, "00:45 a.scr\r\n23:45 b.scr\r\n", 0, 0, 45, "a.scr"},
        InitCase{"missing_file_disables", 12, 0, 0, 0, NO_FILE, 1, 0, 0, ""},
        InitCase{"empty_file_disables", 12, 0, 0, 0, "", 1, 0, 0, ""},
        InitCase{"only_empty_lines_disable", 12, 0, 0, 0, "\r\n\r\n\r\n", 1, 0, 0, ""},
        InitCase{"comment_lines_are_passed_over", 12, 0, 0, 0, "; the events\r\n; 13:00 off.scr\r\n14:00 on.scr\r\n", 0,
                 14, 0, "on.scr"},
        InitCase{"a_line_without_a_name_is_no_event", 12, 0, 0, 0, "13:00\r\n14:00 on.scr\r\n", 0, 14, 0, "on.scr"},
        InitCase{"only_comments_disable", 12, 0, 0, 0, "; 06:30 forward.scr\r\n", 1, 0, 0, ""}));

TEST(TimedReadNext, GoesRoundTheFileAndTellsWhenItWrapped) {
    EventFileCloser closer;
    VirtualMachine vm;
    // Thirty seconds past noon, so the start-up search stops at evening.scr, the last line, and
    // the first timed_read_next has to wrap.
    vm.set_clock(2024, 3, 1, 12, 0, 30);
    vm.write_file("vorn.tim", THREE_EVENTS);
    program.home_dir = vm.home();
    cfg.gmt_offset = 0;
    std::vector<std::pair<int, std::string>> seen;
    vm.start([&] {
        timed_events_init();
        // Four reads of a three-line file go once round and one step further, so the wrap is seen
        // twice.
        for (int i = 0; i < 4; ++i) {
            int wrapped = timed_read_next();
            // The name is copied into the pair, because the next read replaces timed_script.
            seen.push_back({wrapped, timed.timed_script});
        }
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    // The 1 stands beside the event that was read after going back to the top of the file, not
    // beside the last one before it.
    std::vector<std::pair<int, std::string>> expected = {
        {1, "morning.scr"}, {0, "noon.scr"}, {0, "evening.scr"}, {1, "morning.scr"}};
    EXPECT_EQ(seen, expected);
}

// Neither clock nor offset is set: a lone event is the next one at whatever time, either later
// today or after the wrap.
TEST(TimedReadNext, ALongNameIsCutTo81Characters) {
    EventFileCloser closer;
    VirtualMachine vm;
    vm.write_file("vorn.tim", "12:00 " + std::string(90, 'n') + "\r\n");
    program.home_dir = vm.home();
    vm.start([] {
        timed_events_init();
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(timed.timed_script, std::string(81, 'n'));
}

// ---- The question when the event is due ----------------------------------------------

constexpr uint8_t TEXT = 0x1F, BORDER = 0x1C, HEADER = 0x2E;

// An event at noon fired on the stroke of noon while a script is running;
// script_start closes the running script, and the event's own script does not
// exist, so script_file tells whether the event's script was started.
class TimedFire : public testing::Test {
protected:
    // The question is already on the screen when this returns, as the first test reads the box
    // without running the machine. The program then waits inside timed_event_fire, and each test
    // decides by keys or by time how that wait ends.
    void SetUp() override {
        vm.set_clock(2024, 3, 1, 12, 0, 0);
        vm.write_file("vorn.tim", "12:00 noon.scr\r\n18:00 evening.scr\r\n");
        // Empty but present, so that the open below yields a handle to compare with later.
        vm.write_file("script/running.scr", "");
        program.home_dir = vm.home();
        cfg.gmt_offset = 0;
        // Three different colours, so that a part of the box drawn in the wrong one shows up.
        colour_set.menu_text = TEXT;
        colour_set.menu_border = BORDER;
        colour_set.menu_header = HEADER;
        // Read before the program starts, while the row is still free of the box.
        row_before = vm.row(7);
        vm.start([this] {
            timed_events_init();
            running = dos_fopen(program.home_dir + "script\\running.scr", "rt");
            // Makes the program look as if a script were running; started() relies on this handle
            // being replaced when the event's script starts.
            script_run.script_file = running;
            timed_event_fire();
            return 0;
        });
    }

    // Runs before the members are destroyed, so the script file is closed while the machine still
    // exists, unlike the event file.
    void TearDown() override {
        if (script_run.script_file) dos_fclose(script_run.script_file);
        script_run.script_file = nullptr;
    }

    // Compares the handles only and does not look into the file, since running may be closed by
    // then. After "n" the two are equal and the result is false.
    bool started() const { return script_run.script_file != running; }

    EventFileCloser closer;
    VirtualMachine vm;
    DosFile* running = nullptr;
    std::string row_before;  // screen row 7 before the question
};

// Rows and columns count from 1 but substr from 0, so column 24 is index 23. The title is 27
// characters, with two frame characters on each side of it making 31. The literal is split after
// \xC4 because a hex escape takes in every hex digit that follows, and the E of Execute is one.
TEST_F(TimedFire, AsksInABoxAtRowSeven) {
    // 4 x 31 at screen row 7, column 24; the name centred on column 16 of the box.
    EXPECT_EQ(vm.row(7).substr(23, 31),
              "\xDA\xC4"
              "Execute Timed Script File ?"
              "\xC4\xBF");
    // Inside the frame 10 + 8 + 11 = 29 columns. The name fills box columns 12 to 19, which puts
    // its fifth letter on column 16.
    EXPECT_EQ(vm.row(8).substr(23, 31), "\xB3" + std::string(10, ' ') + "noon.scr" + std::string(11, ' ') + "\xB3");
    EXPECT_EQ(vm.row(9).substr(23, 31), "\xB3" + std::string(8, ' ') + "[Y]es or [N]o" + std::string(8, ' ') + "\xB3");
    EXPECT_EQ(vm.row(10).substr(23, 31), "\xC0" + std::string(29, '\xC4') + "\xD9");
    EXPECT_EQ(vm.attr_at(7, 24), BORDER);
    // The header colour is checked at both ends of the title: box columns 3 and 29 are screen
    // columns 26 and 52.
    EXPECT_EQ(vm.attr_at(7, 26), HEADER);
    EXPECT_EQ(vm.attr_at(7, 52), HEADER);
    // Column 35 is the first letter of the name (24 + 11), and column 33 in the next row is the
    // opening bracket of [Y]es (24 + 9).
    EXPECT_EQ(vm.attr_at(8, 35), TEXT);
    EXPECT_EQ(vm.attr_at(9, 33), TEXT);
    vm.press("n");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.row(7), row_before) << "the box is removed";
}

TEST_F(TimedFire, WithoutAnAnswerTheScriptStartsAfterOneMinute) {
    // Half a second short of the minute the question must still stand; the run after it then has
    // to end between 60.0 and 60.1 seconds on the machine's clock.
    vm.run_for(59.5);
    EXPECT_FALSE(vm.finished());
    EXPECT_TRUE(vm.screen_contains("Execute Timed Script File ?"));
    ASSERT_TRUE(vm.run_to_exit(2));
    EXPECT_GE(vm.now_ms(), 60000u);
    EXPECT_LE(vm.now_ms(), 60100u);
    EXPECT_TRUE(started());
    EXPECT_FALSE(vm.screen_contains("Execute Timed Script File ?"));
    EXPECT_EQ(timed.timed_hour, 18) << "the next event is loaded";
    EXPECT_EQ(timed.timed_script, "evening.scr");
}

struct AnswerCase {
    const char* name;
    // Pressed in order; keys that are no answer may come before the one that is.
    std::vector<std::string> keys;
    bool starts;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// TimedFire already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TimedAnswer : public TimedFire, public testing::WithParamInterface<AnswerCase> {};

TEST_P(TimedAnswer, DecidesWhetherTheScriptStarts) {
    // Ten seconds in, the minute is far from over, so an exit within the next second can only come
    // from the key.
    vm.run_for(10);
    for (const std::string& k : GetParam().keys) vm.press(k);
    ASSERT_TRUE(vm.run_to_exit(1)) << "an answer ends the wait at once";
    EXPECT_EQ(started(), GetParam().starts);
    // The next event is loaded after either answer, so these hold for Y and N alike.
    EXPECT_EQ(timed.timed_hour, 18);
    EXPECT_EQ(timed.timed_minute, 0);
    EXPECT_EQ(timed.timed_script, "evening.scr");
}

INSTANTIATE_TEST_SUITE_P(TimedKeys, TimedAnswer,
                         testing::Values(AnswerCase{"upper_y_runs", {"Y"}, true},
                                         AnswerCase{"lower_y_runs", {"y"}, true},
                                         AnswerCase{"upper_n_skips", {"N"}, false},
                                         AnswerCase{"lower_n_skips", {"n"}, false},
                                         AnswerCase{"other_keys_are_discarded", {"x", "Enter", "F1", "n"}, false}));

// Esc is no refusal here: like any other key without a meaning it leaves the question standing,
// and the script starts when the minute is up.
TEST_F(TimedFire, OtherKeysDoNotEndTheWait) {
    vm.press("x");
    vm.press("Esc");
    vm.run_for(5);
    EXPECT_FALSE(vm.finished());
    ASSERT_TRUE(vm.run_to_exit(60));
    EXPECT_LE(vm.now_ms(), 60100u) << "the minute runs from the question, whatever keys come";
    EXPECT_TRUE(started()) << "no answer came";
}

}  // namespace

TEST(TimedDue, AnEventFiresOnceInItsMinuteWhenItIsAlsoTheNext) {
    EventFileCloser closer;
    VirtualMachine vm;
    vm.set_clock(2024, 3, 1, 12, 0, 0);
    // With a single line in the file, reading on from noon.scr wraps to noon.scr itself, so hour
    // and minute still match the clock after the event has fired.
    vm.write_file("vorn.tim", "12:00 noon.scr\r\n");
    program.home_dir = vm.home();
    cfg.gmt_offset = 0;
    // Both start with the opposite of the expected value, so a program that did not get that far
    // fails the test.
    bool due_before = false, due_after = true;
    vm.start([&] {
        timed_events_init();
        dos_tm now;
        dos_clock(now);
        due_before = timed_event_due(now);
        timed_event_fire();
        // Read again, because time has passed while the question was waiting.
        dos_clock(now);
        due_after = now.second == 0 && timed_event_due(now);
        return 0;
    });
    // The answer comes half a second in, so that the second look at the clock still falls within
    // second 0.
    vm.run_for(0.5);
    vm.press("n");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_TRUE(due_before);
    EXPECT_EQ(timed.timed_hour, 12) << "the one event is the next again";
    EXPECT_FALSE(due_after) << "answered within the same second";
}

// ---- A new home's timetable ---------------------------------------------------------

TEST(TimedNewHome, ItsOneEventIsCommentedOutUntilTheSemicolonGoes) {
    EventFileCloser closer;
    VirtualMachine vm;
    vm.set_clock(2024, 3, 1, 5, 0, 0);
    std::string error;
    // The home is filled by init_home rather than by the test, so the timetable and the script
    // checked below are the ones a new user gets.
    ASSERT_TRUE(init_home(vm.home(), "G0ABC", false, error)) << error;
    std::string timetable = vm.read_file("vorn.tim");
    program.home_dir = vm.home();
    int16_t disabled_as_written = 0;
    vm.start([&] {
        timed_events_init();
        // Kept in a local, because the second start overwrites timed_disabled.
        disabled_as_written = timed.timed_disabled;
        // The first run's handle is closed before the file is rewritten; the second
        // timed_events_init opens the changed file.
        dos_fclose(timed.timed_file);
        timed.timed_file = nullptr;
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(disabled_as_written, 1);
    size_t event = timetable.find("; 06:30 forward.scr");
    // Must be fatal: erase with npos as its position would throw.
    ASSERT_NE(event, std::string::npos);
    // Removes the semicolon and the blank after it, leaving "06:30 forward.scr" at the start of
    // the line.
    timetable.erase(event, 2);
    vm.write_file("vorn.tim", timetable);
    vm.start([] {
        timed_events_init();
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(timed.timed_disabled, 0);
    EXPECT_EQ(timed.timed_hour, 6);
    EXPECT_EQ(timed.timed_minute, 30);
    EXPECT_EQ(timed.timed_script, "forward.scr");
    EXPECT_TRUE(vm.file_exists("script/forward.scr"));
}

// ---- Events on the running program --------------------------------------------------

// The station one hour ahead of GMT (cfg.gmt_offset 1), started at 12:59:40 by
// its clock, 11:59:40 GMT: the noon event is the next, due at 13:00 by the
// PC clock, when the clock on the screen shows 12:00:00.
class TimedProgram : public testing::Test {
protected:
    void SetUp() override {
        std::string settings = main_settings();
        // The first line that holds a lone 0 is the GMT offset. The five characters replaced are
        // that digit with the line ends around it, so a 0 inside a longer value is not hit.
        settings.replace(settings.find("\r\n0\r\n"), 5, "\r\n1\r\n");
        vm.write_file("vorn.cfg", settings);
        // An event on each side of noon exposes a wrong offset: by the PC clock, 12:59:40, the
        // search would find one.scr, and with the hour added instead of taken off it would wrap to
        // eleven.scr.
        vm.write_file("vorn.tim", "11:00 eleven.scr\r\n12:00 noon.scr\r\n13:00 one.scr\r\n");
        vm.write_file("script/noon.scr", "DISPLAY the noon script ran^M\r\n");
        vm.set_clock(2024, 3, 1, 12, 59, 40);
        vm.start_vorn({"-C"});
        // The timetable is read during start-up, so the timed fields are looked at only once the
        // main screen is up. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(vm.expect_main_screen());
        ASSERT_EQ(timed.timed_hour, 12) << "found by GMT";
        ASSERT_EQ(timed.timed_script, "noon.scr");
    }
    // Runs until the question is asked; the clock on the screen then shows the event's time.
    void until_asked() {
        // The event is due 20 seconds after the start; 30 leaves room without reaching the end of
        // the question's minute.
        ASSERT_TRUE(vm.expect_screen("Execute Timed Script File ?", 30));
        asked_at_ms = vm.now_ms();
        EXPECT_EQ(vm.row(2).substr(1, 8), "12:00:00");
    }
    VirtualMachine vm;
    uint64_t asked_at_ms = 0;
};

TEST_F(TimedProgram, TheEventComesAtItsGmtTimeAndRunsAfterAMinuteWithoutAnAnswer) {
    until_asked();
    // From 12:59:40 to 13:00:00 on the PC clock are 20 seconds, and the question may come at most
    // one second late.
    EXPECT_GE(asked_at_ms, 20000u) << "not before 12:00:00 GMT";
    EXPECT_LT(asked_at_ms, 21000u);
    EXPECT_TRUE(vm.screen_contains("noon.scr"));
    vm.run_for(50);
    EXPECT_FALSE(vm.screen_contains("the noon script ran")) << "the question waits a minute";
    // Fifty seconds have gone by since the question, so this allows the script until about 65
    // seconds after it.
    ASSERT_TRUE(vm.expect_screen("the noon script ran", 15));
    EXPECT_GE(vm.now_ms(), asked_at_ms + 60000);
    EXPECT_FALSE(vm.screen_contains("Execute Timed Script File ?"));
    EXPECT_EQ(timed.timed_hour, 13) << "the next event is loaded";
    EXPECT_EQ(timed.timed_script, "one.scr");
}

TEST_F(TimedProgram, NSkipsTheScriptAndLoadsTheNextEvent) {
    until_asked();
    vm.press("n");
    // Longer than the question's minute, so a script that started by timeout in spite of the
    // answer would be seen.
    vm.run_for(70);
    EXPECT_FALSE(vm.screen_contains("Execute Timed Script File ?"));
    EXPECT_FALSE(vm.screen_contains("the noon script ran"));
    EXPECT_EQ(timed.timed_hour, 13);
    EXPECT_EQ(timed.timed_script, "one.scr");
}
