// The setup menu on the virtual machine: the main settings file written back
// in its normal form, the function-key, GMT and connect-log dialogs, and a
// rewrite that a failed write or a stop on the way cannot spoil.
#include "tools/setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/state.h"
#include "core/config.h"
#include "core/core.h"
#include "harness/vm.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

// One function-key line holds four quoted fields: Shift text, Shift help, Ctrl text, Ctrl help. It
// must stay above the settings constants, which use it while they are themselves initialised in
// order of definition.
const std::string EMPTY_KEY = "\"\",\"\",\"\",\"\"\r\n";

std::string repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// A settings file in the forms the start-up accepts but does not write: blanks
// before the numbers, text outside the quotes, no connect-log line.
const std::string LOOSE_SETTINGS =
    "  1\r\n  -2\r\nkept three\r\nkept four\r\n"
    "junk\"Hello^M\",\"Greeting\" ,\"Ctrl one\",\"C help\"tail\r\n"
    "\"\",\"\",\"\",\"\"\r\n"
    "\"S3\",\"SH3\",\"C3\",\"CH3\"\r\n"
    "\"\",\"1234567890123456789\",\"\",\"\"\r\n" +
    repeat(EMPTY_KEY, 6);
// The same settings as the setup menu writes them.
const std::string NORMAL_SETTINGS =
    "1\r\n-2\r\nkept three\r\nkept four\r\n"
    "\"Hello^M\",\"Greeting\",\"Ctrl one\",\"C help\"\r\n"
    "\"\",\"\",\"\",\"\"\r\n"
    "\"S3\",\"SH3\",\"C3\",\"CH3\"\r\n"
    "\"\",\"1234567890123456789\",\"\",\"\"\r\n" +
    repeat(EMPTY_KEY, 6) + "Y\r\n";

// The lines of a settings file, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    // An empty line gives an empty string, so the numbering holds, and a final line end adds no
    // extra line.
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        // A last line without a line end runs to the end of the text; the step of two then passes
        // the end and stops the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Temporary files left in a directory.
int temporary_files(const std::string& dir) {
    // Counts only the directory itself, not directories below it. Zero after a rewrite means that
    // its temporary file was renamed or removed.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".$$$") ++n;
    return n;
}

// Runs the whole program with a known settings file. The dialogs change cfg in memory, and the
// tests read the file back after the Esc that leaves the menu.
class SetupMenu : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        // The file has to be there before the program starts. settings() is called here and not in
        // a constructor, so that a derived fixture's override takes effect.
        vm.write_file("vorn.cfg", settings());
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
    void keys(std::initializer_list<const char*> names) {
        for (const char* k : names) vm.press(k);
        vm.run_for(1);
    }
    void text(const std::string& typed) {
        vm.type(typed);
        vm.run_for(1);
    }
    // Opens the menu and chooses an entry by its first letter.
    void choose(const char* letter) {
        // A failed ASSERT in this helper ends only the helper; the calling test runs on.
        keys({"Alt-S"});
        ASSERT_TRUE(vm.screen_contains("Select Option"));
        keys({letter});
    }
    // The settings file the program starts with.
    virtual std::string settings() const { return LOOSE_SETTINGS; }
    std::string settings_line(int n) const { return lines_of(vm.read_file("vorn.cfg")).at(static_cast<size_t>(n - 1)); }
    VirtualMachine vm;
};

TEST_F(SetupMenu, LeavingAtOnceWritesTheSettingsInTheirNormalForm) {
    keys({"Alt-S"});
    ASSERT_TRUE(vm.screen_contains("Select Option"));
    for (const char* option : {"GMT Settings", "Function Keys", "Video Colours", "Connect Log"})
        EXPECT_TRUE(vm.screen_contains(option)) << option;
    keys({"Esc"});
    EXPECT_FALSE(vm.screen_contains("Select Option"));
    EXPECT_EQ(vm.read_file("vorn.cfg"), NORMAL_SETTINGS);
    EXPECT_EQ(temporary_files(vm.home()), 0);
}

TEST_F(SetupMenu, CtrlFnEditsTheCtrlPairOnly) {
    choose("f");
    ASSERT_TRUE(vm.screen_contains(" Press Function Key To Redefine "));
    EXPECT_TRUE(vm.screen_contains(" ESC To Exit "));
    keys({"Ctrl-F3"});
    // The blanks after C3 are part of the check: they show that the field ends there.
    EXPECT_EQ(vm.row(11).substr(1, 17), "C F 3 Text > C3  ");
    EXPECT_EQ(vm.row(12).substr(1, 17), "C F 3 Help > CH3 ");
    // Each prompt opens with the old text and the cursor behind it, so two backspaces remove C3
    // and three remove CH3. The ^M is typed and stored as two characters.
    text("\b\bdir^M\r\b\b\bDirectory\r");
    EXPECT_EQ(vm.row(11).substr(1, 78), std::string(78, ' ')) << "the rows are blanked after the edit";
    // The first Esc leaves the key dialog and the second leaves the menu, which writes the file.
    keys({"Esc", "Esc"});
    // The array counts from 0, so F3 is entry 2.
    EXPECT_EQ(cfg.fkey_def[2].ctrl_text, "dir^M");
    EXPECT_EQ(cfg.fkey_def[2].ctrl_help, "Directory");
    EXPECT_EQ(settings_line(7), "\"S3\",\"SH3\",\"dir^M\",\"Directory\"");
}

TEST_F(SetupMenu, ShiftFnEditsTheShiftPairAndEscEmptiesAText) {
    choose("f");
    keys({"Shift-F1"});
    EXPECT_EQ(vm.row(11).substr(1, 20), "S F 1 Text > Hello^M");
    // Esc answers the text prompt with nothing, Enter keeps the help text, and the last two leave
    // the dialog and the menu.
    keys({"Esc", "Enter", "Esc", "Esc"});
    EXPECT_EQ(settings_line(5), "\"\",\"Greeting\",\"Ctrl one\",\"C help\"");
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(10);
    // Drops what the station got on connecting, so that the comparison below sees only what the
    // key sends.
    s.clear_received();
    keys({"Shift-F1"});
    vm.run_for(5);
    EXPECT_EQ(s.received(), "") << "the key types nothing";
}

TEST_F(SetupMenu, AHelpTextTakesFourteenCharactersHereThoughTheFileHoldsMore) {
    choose("f");
    keys({"Shift-F2", "Enter"});
    // Twenty letters are typed and the first fourteen, A to N, are kept.
    text("ABCDEFGHIJKLMNOPQRST\r");
    keys({"Shift-F4", "Enter"});
    // The field already holds 19 characters from the file, over the limit of fourteen: the x is
    // not added, but the old text is not cut either.
    text("x\r");
    keys({"Esc", "Esc"});
    EXPECT_EQ(settings_line(6), "\"\",\"ABCDEFGHIJKLMN\",\"\",\"\"");
    EXPECT_EQ(settings_line(8), "\"\",\"1234567890123456789\",\"\",\"\"") << "nothing more goes into a full field";
}

class SetupMenuAtGmt : public SetupMenu {
protected:
    // An offset of 0 makes the prompt start with a plain 0 instead of the -2 of the base fixture.
    std::string settings() const override { return "1\r\n0\r\n\r\n\r\n" + repeat(EMPTY_KEY, 10); }
};

TEST_F(SetupMenuAtGmt, OffsetTypedAfterTheShownValue) {
    choose("g");
    ASSERT_TRUE(vm.screen_contains("Enter Adjustment Hours > 0"));
    // The digit is added to the shown 0 and gives 01, which is stored and written as the number 1.
    text("1");
    EXPECT_TRUE(vm.screen_contains("Enter Adjustment Hours > 01"));
    keys({"Enter", "Esc"});
    EXPECT_EQ(cfg.gmt_offset, 1);
    EXPECT_EQ(settings_line(2), "1");
    choose("g");
    keys({"Esc", "Esc"});
    EXPECT_EQ(settings_line(2), "1") << "Esc keeps the offset";
}

TEST_F(SetupMenu, ConnectLogStartsOnTheSettingAndEscKeepsIt) {
    choose("c");
    ASSERT_TRUE(vm.screen_contains(" Generate Connect Log "));
    // The box stands at row 8, column 27: "Yes" at its column 8 on row 4.
    EXPECT_EQ(vm.row(11).substr(33, 3), "Yes");
    // Columns count from 1 here but from 0 in the row's text: 27 + 8 - 1 = 34, which is index 33
    // above. The settings have no connect-log line, so Yes is also the default.
    EXPECT_EQ(vm.attr_at(11, 34), attr_inverse(colour_set.menu_text));
    // The letter alone decides, without Enter.
    keys({"n"});
    EXPECT_EQ(cfg.connect_log_on, 0);
    EXPECT_TRUE(vm.screen_contains("Select Option")) << "back in the menu";
    keys({"Enter"});
    ASSERT_TRUE(vm.screen_contains(" Generate Connect Log ")) << "the menu starts on the entry chosen last";
    EXPECT_EQ(vm.attr_at(11, 45), attr_inverse(colour_set.menu_text)) << "the bar on No";
    keys({"Esc", "Esc"});
    EXPECT_EQ(cfg.connect_log_on, 0);
    EXPECT_EQ(settings_line(15), "N");
}

TEST_F(SetupMenu, VideoColoursOpensTheColourDialog) {
    std::string colours = vm.read_file("vorn.clr");
    choose("v");
    ASSERT_TRUE(vm.screen_contains("Select Video Colours"));
    keys({"Esc"});
    EXPECT_TRUE(vm.screen_contains("Select Option")) << "back in the menu";
    keys({"Esc"});
    EXPECT_EQ(vm.read_file("vorn.clr"), colours) << "Esc changes no colour";
}

TEST_F(SetupMenu, NoSettingsFileNoWrite) {
    // Removed only after the start-up has read it: the menu then has settings in memory but no old
    // file to replace, and must not create one.
    std::filesystem::remove(vm.home() + "vorn.cfg");
    keys({"Alt-S", "Esc"});
    EXPECT_FALSE(vm.file_exists("vorn.cfg"));
    EXPECT_EQ(temporary_files(vm.home()), 0);
}

// ---- Faults during the rewrite ---------------------------------------------------------

int critical_boxes = 0;
// A plain function without captures, so it counts in a variable shared by all rounds, which each
// round sets back to 0.
int answer_ignore() {
    ++critical_boxes;
    return CRITICAL_IGNORE;
}

// The settings read as at start-up, then the menu left at once.
void read_and_leave_setup(const std::string& home) {
    // Does on the program's thread the part of the start-up that the menu needs. The call blocks
    // in setup_menu until the test's Esc arrives.
    program.home_dir = home;
    program.cfg_name = "vorn.cfg";
    colour_load_colour();
    main_screen_build();
    read_main_config();
    dos_set_critical_handler(answer_ignore);
    setup_menu();
}

struct WriteFault {
    const char* name;
    int fault;
};

void PrintTo(const WriteFault& c, std::ostream* os) { *os << c.name; }

class SetupWriteFault : public testing::TestWithParam<WriteFault> {
protected:
    void TearDown() override {
        // The fault and the handler are global and would reach into the next test. This also runs
        // when an ASSERT ends the test early.
        dos_test_fail_write(0, 0);
        dos_set_critical_handler(nullptr);
    }
};

TEST_P(SetupWriteFault, AnyFailedWriteLeavesTheOldFile) {
    // Fifteen lines, one write each: every one of them fails in its turn.
    for (int nth = 1; nth <= 15; ++nth) {
        // A new machine for each round, so that every round starts from the old file.
        VirtualMachine vm;
        vm.write_file("vorn.cfg", LOOSE_SETTINGS);
        critical_boxes = 0;
        vm.start([&] {
            // Armed inside the program, after the test has put its own file in place, so that the
            // count covers the program's writes.
            dos_test_fail_write(nth, GetParam().fault);
            read_and_leave_setup(vm.home());
            return 0;
        });
        vm.press("Esc");
        ASSERT_TRUE(vm.run_to_exit(5)) << "write " << nth;
        EXPECT_EQ(vm.read_file("vorn.cfg"), LOOSE_SETTINGS) << "write " << nth;
        EXPECT_EQ(temporary_files(vm.home()), 0) << "write " << nth;
        EXPECT_GE(critical_boxes, 1) << "write " << nth << " went to the critical-error handler";
    }
}

INSTANTIATE_TEST_SUITE_P(WriteFaults, SetupWriteFault,
                         testing::Values(WriteFault{"io_error", DOS_FAULT_IO},
                                         WriteFault{"full_disc", DOS_FAULT_FULL}));

TEST(SetupCrash, AStopAtAnyStepLeavesTheOldFileOrTheNewOne) {
    bool finished = false;
    // The bound of 100 only keeps the loop finite if the rewrite never gets through; the last
    // check then fails.
    for (long step = 1; !finished && step < 100; ++step) {
        VirtualMachine vm;
        vm.write_file("vorn.cfg", LOOSE_SETTINGS);
        bool crashed = false;
        vm.start([&] {
            try {
                dos_test_crash_at_step(step);
                read_and_leave_setup(vm.home());
            } catch (const DosCrash&) {
                crashed = true;
            }
            // In the last round the chosen step was never reached and is still armed, so it is
            // cleared on both paths.
            dos_test_crash_at_step(0);
            return 0;
        });
        vm.press("Esc");
        ASSERT_TRUE(vm.run_to_exit(5)) << "step " << step;
        std::string left = vm.read_file("vorn.cfg");
        EXPECT_TRUE(left == LOOSE_SETTINGS || left == NORMAL_SETTINGS) << "step " << step << ": " << left;
        // A round without a stop means that the step lies past the last one, so every earlier step
        // has had its turn.
        finished = !crashed;
        if (finished) {
            EXPECT_EQ(left, NORMAL_SETTINGS);
            // Finishing in round 4 at the earliest proves that at least three steps were really
            // stopped.
            EXPECT_GT(step, 3) << "the rewrite took its steps";
        }
    }
    EXPECT_TRUE(finished);
}

}  // namespace
