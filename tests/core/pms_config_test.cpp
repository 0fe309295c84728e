// The mailbox settings file and its file areas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/state.h"
#include "core/config.h"
#include "harness/vm.h"
#include "pms/settings.h"

namespace {

// The lines after the "*" line: prompts, beacon, open access and routing text.
const std::string TAIL = "User $> \r\nExpert> \r\nSysop# \r\nMail for: $L\r\nY\r\nNorthtown\r\n";

// A settings file with these area lines and the lines after the "*" line.
std::string pms_settings(const std::vector<std::string>& areas, const std::string& tail = TAIL) {
    // The order is fixed: the sysop's call, the box's name, the area lines, a "*" line, then the
    // tail. The default tail stops before the optional logging line, so a test adds that line
    // itself.
    std::string text = "G0ABC\r\nThe Test Box\r\n";
    for (const std::string& a : areas) text += a + "\r\n";
    return text + "*\r\n" + tail;
}

class PmsConfig : public testing::Test {
protected:
    // Only the home directory is set. The pms_ variables and file_area are globals that keep their
    // values from earlier tests, so a test that depends on a starting value sets it or reads a
    // file first.
    void SetUp() override { program.home_dir = vm.home(); }
    // Writes the settings file and reads it.
    void read(const std::string& text) {
        // The name is fixed; program.cfg_name plays no part in it.
        vm.write_file("pms/vornpms.cfg", text);
        read_pms_config();
    }
    VirtualMachine vm;
};

TEST_F(PmsConfig, ReadsEverySetting) {
    // The N after the tail is the optional logging line. The blanks that end the prompts in the
    // tail are part of the text and must come through the read.
    read(pms_settings({"A,C:\\FILES\\,General files,Y,Y"}, TAIL + "N\r\n"));
    EXPECT_EQ(pms_sysop_call, "G0ABC");
    EXPECT_EQ(pms_name, "The Test Box");
    EXPECT_EQ(pms_prompt_user, "User $> ");
    EXPECT_EQ(pms_prompt_expert, "Expert> ");
    EXPECT_EQ(pms_prompt_sysop, "Sysop# ");
    EXPECT_EQ(pms_beacon_text, "Mail for: $L");
    EXPECT_EQ(pms_open_access, 1);
    EXPECT_EQ(r_line_text, "Northtown");
    EXPECT_EQ(pms_logging, 0);
    EXPECT_EQ(file_area[0].path, "C:\\FILES\\");
    EXPECT_EQ(file_area[0].description, "General files");
    EXPECT_EQ(pms_configured, 1);
    EXPECT_EQ(pms_online, 1);
}

TEST_F(PmsConfig, MissingFileMeansNoPmsAndNoMessage) {
    // Both start at the opposite of what a good file gives or leaves: the reader has to clear
    // pms_configured, while pms_online must stay as it was.
    pms_configured = 1;
    pms_online = 0;
    // Called directly, as read() would create the file. Unlike the main settings, a missing
    // mailbox file does not end the program.
    read_pms_config();
    EXPECT_EQ(pms_configured, 0);
    EXPECT_EQ(pms_online, 0);
    EXPECT_EQ(vm.console(), "");
}

TEST_F(PmsConfig, TextsAreCutToTheirFields) {
    std::string text;
    for (char c = 'a'; c <= 'h'; ++c) text += std::string(100, c) + "\n";
    // Each line is 100 letters and a line end, 101 characters, so position 202 is the start of the
    // third line. The "*" goes in there, which makes a and b the call and the name and leaves c to
    // h for the tail. The fields differ in length, from 49 to 81 characters.
    read(text.substr(0, 202) + "*\n" + text.substr(202));
    EXPECT_EQ(pms_sysop_call, std::string(49, 'a'));
    EXPECT_EQ(pms_name, std::string(81, 'b'));
    EXPECT_EQ(pms_prompt_user, std::string(80, 'c'));
    EXPECT_EQ(pms_prompt_expert, std::string(80, 'd'));
    EXPECT_EQ(pms_prompt_sysop, std::string(81, 'e'));
    EXPECT_EQ(pms_beacon_text, std::string(80, 'f'));
    EXPECT_EQ(pms_open_access, 0) << "'g' is neither Y nor N";
    EXPECT_EQ(r_line_text, std::string(79, 'h'));
}

// The line after the beacon and the open access it gives.
struct SwitchCase {
    // The open access test adds the line end itself, while the logging test puts it in this text,
    // where "" then means no line at all.
    std::string line;
    int16_t value;
};

TEST_F(PmsConfig, OpenAccessIsTheFirstCharacterOfItsLine) {
    // Only Y or y as the first character gives access; an empty line, a leading blank or another
    // letter gives none. The logging line works the other way round, staying on unless it starts
    // with N or n.
    const SwitchCase cases[] = {
        {"Y", 1}, {"y", 1}, {"Yes", 1}, {"N", 0}, {"n", 0}, {"X", 0}, {"", 0}, {" Y", 0},
    };
    for (const SwitchCase& c : cases) {
        read(pms_settings({}, "u\ne\ns\nb\n" + c.line + "\nR text\n"));
        EXPECT_EQ(pms_open_access, c.value) << c.line;
        // The routing text follows, so this also shows that an empty access line still uses up its
        // place.
        EXPECT_EQ(r_line_text, "R text") << c.line;
    }
}

TEST_F(PmsConfig, OptionalLastLineSwitchesLoggingOffWithN) {
    const std::string head = "u\ne\ns\nb\nY\nR text\n";
    const SwitchCase cases[] = {
        {"N\n", 0}, {"n", 0}, {"No\n", 0}, {"Y\n", 1}, {"\n", 1}, {"", 1},
    };
    for (const SwitchCase& c : cases) {
        // Switches logging off first, so that a case expecting 1 proves the second read switched
        // it on.
        read(pms_settings({}, head + "N\n"));
        read(pms_settings({}, head + c.line));
        EXPECT_EQ(pms_logging, c.value) << testing::PrintToString(c.line);
    }
}

TEST_F(PmsConfig, LastLineWithoutLineEndIsReadInFull) {
    read(pms_settings({}, "u\ne\ns\nb\nN\nthe whole routing text"));
    EXPECT_EQ(r_line_text, "the whole routing text");
    // The file stops after the routing text, which leaves the optional logging line out and
    // logging on.
    EXPECT_EQ(pms_logging, 1);
    EXPECT_EQ(pms_configured, 1);
}

// ---- File areas ------------------------------------------------------------------------------

// An area line, the index of its letter and the entry it gives (path,
// description, may_upload, may_download).
struct AreaCase {
    std::string line;
    // Counted from 0 for A, so c gives 2 and Z gives 25.
    int index;
    // The entry has the upload flag before the download flag, but the line gives download first:
    // "Y,N" becomes may_upload 0 and may_download 1.
    file_area_entry area;
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.line; }

// PmsConfig is already a gtest fixture, so only the parameter interface is added. That keeps
// read() at hand for the cases.
class PmsConfigArea : public PmsConfig, public testing::WithParamInterface<AreaCase> {};

TEST_P(PmsConfigArea, LineFillsItsEntryAsFarAsItsFieldsGo) {
    const AreaCase& c = GetParam();
    // The Z line goes in first as a marker, to show that the line under test leaves an earlier
    // entry alone.
    read(pms_settings({"Z,D:\\OLD\\,Left from before,Y,Y", c.line}));
    const file_area_entry& area = file_area[c.index];
    EXPECT_EQ(area.path, c.area.path);
    EXPECT_EQ(area.description, c.area.description);
    EXPECT_EQ(area.may_download, c.area.may_download);
    EXPECT_EQ(area.may_upload, c.area.may_upload);
    // Stops before the last entry, Z, which holds the marker; the entry under test is skipped
    // inside the loop.
    for (int i = 0; i < FILE_AREA_COUNT - 1; ++i) {
        if (i == c.index) continue;
        EXPECT_EQ(file_area[i].path, "") << "area " << char('A' + i);
    }
    // The "zebra" case fills Z itself and replaces the marker, so there is nothing to check then.
    if (c.index != 25) {
        EXPECT_EQ(file_area[25].description, "Left from before");
    }
}

const std::string X70(70, 'X');

// A path is cut to 64 characters and must end in a backslash within them: 70 or 64 X's become 63
// and a backslash, while 63 X's with their own backslash fit as they are. An empty path becomes a
// lone backslash. Descriptions stop at 40 characters. A line that ends before its description
// leaves the entry empty, and a flag that is absent or does not start with Y or y is 0. Only the
// first character of the area's name counts.
INSTANTIATE_TEST_SUITE_P(
    PmsConfigAreas, PmsConfigArea,
    testing::Values(
        AreaCase{"c,C:\\FILES,Uploads,Y,N", 2, {"C:\\FILES\\", "Uploads", 0, 1}},
        AreaCase{"A,C:\\FILES\\,Both ways,y,y", 0, {"C:\\FILES\\", "Both ways", 1, 1}},
        AreaCase{"B,D:\\IN,Drop box,N,Y", 1, {"D:\\IN\\", "Drop box", 1, 0}},
        AreaCase{"A,C:\\FILES", 0, {"", "", 0, 0}}, AreaCase{"A", 0, {"", "", 0, 0}},
        AreaCase{"A,C:\\FILES,Uploads", 0, {"C:\\FILES\\", "Uploads", 0, 0}},
        AreaCase{"A,C:\\FILES,Uploads,Y", 0, {"C:\\FILES\\", "Uploads", 0, 0}},
        AreaCase{"A,C:\\FILES,Uploads,Y,", 0, {"C:\\FILES\\", "Uploads", 0, 1}},
        AreaCase{"A,C:\\FILES,Uploads,,Y", 0, {"C:\\FILES\\", "Uploads", 1, 0}},
        AreaCase{"A,C:\\FILES,Uploads,Q,Q", 0, {"C:\\FILES\\", "Uploads", 0, 0}},
        AreaCase{"A,C:\\FILES,,Yes,No,extra", 0, {"C:\\FILES\\", "", 0, 1}},
        AreaCase{"A,,Root,Y,Y", 0, {"\\", "Root", 1, 1}},
        AreaCase{"A," + X70 + ",Long,Y,Y", 0, {std::string(63, 'X') + "\\", "Long", 1, 1}},
        AreaCase{"A," + std::string(64, 'X') + ",Just too long,Y,Y",
                 0,
                 {std::string(63, 'X') + "\\", "Just too long", 1, 1}},
        AreaCase{"A," + std::string(63, 'X') + "\\,Fits,Y,Y", 0, {std::string(63, 'X') + "\\", "Fits", 1, 1}},
        AreaCase{
            "A," + std::string(63, 'X') + "\\YY,Cut at 64,Y,Y", 0, {std::string(63, 'X') + "\\", "Cut at 64", 1, 1}},
        AreaCase{"A,C:\\D," + std::string(50, 'd') + ",Y,Y", 0, {"C:\\D\\", std::string(40, 'd'), 1, 1}},
        AreaCase{"y,C:\\Y,Letter y", 24, {"C:\\Y\\", "Letter y", 0, 0}},
        AreaCase{"zebra,C:\\Z,Last letter,Y,N", 25, {"C:\\Z\\", "Last letter", 0, 1}}));

TEST_F(PmsConfig, LinesWithoutALetterAreIgnored) {
    // "@" and "[" are the ASCII neighbours of A and Z, so they test both ends of the letter range.
    // The empty line and the one with a leading blank are skipped as well and do not end the list.
    read(pms_settings({"1,C:\\ONE,Digit,Y,Y", "@,C:\\AT,Before A,Y,Y", "[,C:\\BR,After Z,Y,Y",
                       ",C:\\NONE,No letter,Y,Y", "", " A,C:\\SP,Blank first,Y,Y"}));
    for (const file_area_entry& area : file_area) {
        EXPECT_EQ(area.path, "");
        EXPECT_EQ(area.description, "");
        EXPECT_EQ(area.may_download, 0);
        EXPECT_EQ(area.may_upload, 0);
    }
}

TEST_F(PmsConfig, LaterLineForTheSameLetterReplacesTheEarlier) {
    // The second line has no flags, and both come out 0: the entry is replaced whole, not merged
    // with the earlier one.
    read(pms_settings({"B,C:\\ONE,First,Y,Y", "b,C:\\TWO,Second"}));
    EXPECT_EQ(file_area[1].path, "C:\\TWO\\");
    EXPECT_EQ(file_area[1].description, "Second");
    EXPECT_EQ(file_area[1].may_download, 0);
    EXPECT_EQ(file_area[1].may_upload, 0);
    // Even a line too short to fill an entry empties it, so First does not survive.
    read(pms_settings({"B,C:\\ONE,First,Y,Y", "B,C:\\TWO"}));
    EXPECT_EQ(file_area[1].path, "");
    EXPECT_EQ(file_area[1].description, "");
    EXPECT_EQ(file_area[1].may_download, 0);
}

TEST_F(PmsConfig, EveryReadStartsFromEmptyAreas) {
    read(pms_settings({"D,C:\\D,Dee,Y,Y"}));
    // The second file does not mention D, whose entry must be gone after this read.
    read(pms_settings({"E,C:\\E,Ee,Y,Y"}));
    EXPECT_EQ(file_area[3].path, "");
    EXPECT_EQ(file_area[4].path, "C:\\E\\");
}

TEST_F(PmsConfig, StarLineEndsTheAreasWhateverFollowsTheStar) {
    // After the star, the line for B is no longer an area but the first line of the tail, the user
    // prompt. Then e and s are the other prompts, b is the beacon, N the access and R the routing
    // text.
    read("G0ABC\nBox\nA,C:\\A,Aa,Y,Y\n*** end of areas\nB,C:\\B,Bee,Y,Y\ne\ns\nb\nN\nR\n");
    EXPECT_EQ(file_area[0].path, "C:\\A\\");
    EXPECT_EQ(file_area[1].path, "");
    EXPECT_EQ(pms_prompt_user, "B,C:\\B,Bee,Y,Y");
    EXPECT_EQ(r_line_text, "R");
}

// ---- Failures ------------------------------------------------------------------------------

// A file that stops short. The program ends once per test: the error box
// stays for the rest of the run.
class PmsConfigFailure : public testing::TestWithParam<std::string> {};

TEST_P(PmsConfigFailure, FileThatStopsShortEndsTheProgram) {
    VirtualMachine vm;
    program.home_dir = vm.home();
    // An earlier test may have left this at 1. Cleared here, it shows below that a file that stops
    // short does not count as configured.
    pms_configured = 0;
    vm.write_file("pms/vornpms.cfg", GetParam());
    vm.start([] {
        read_pms_config();
        // Reached only if the reader returns, which would make the exit code 0 instead of the 1
        // expected.
        return 0;
    });
    EXPECT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.exit_code(), 1);
    EXPECT_EQ(vm.console(), "Missing Information in VORNPMS.CFG\n");
    EXPECT_EQ(pms_configured, 0);
}

// The files stop at different points, from an empty one to one that lacks only the routing text.
// So the tail needs six lines, and only the seventh, for logging, may be left out. An empty file
// fails too, although a missing one does not.
INSTANTIATE_TEST_SUITE_P(PmsConfigShortFiles, PmsConfigFailure,
                         testing::Values("", "G0ABC\n", "G0ABC\nBox\n", "G0ABC\nBox\nA,C:\\A,Aa,Y,Y\n",
                                         "G0ABC\nBox\n*\n", "G0ABC\nBox\n*", "G0ABC\nBox\n*\nu\ne\ns\n",
                                         "G0ABC\nBox\n*\nu\ne\ns\nb\n", "G0ABC\nBox\n*\nu\ne\ns\nb\nY\n"));

}  // namespace
