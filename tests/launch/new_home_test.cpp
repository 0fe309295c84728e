// A home made by --init: its files, what it keeps, and how the station made
// from it answers its first caller.
#include "new_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/vm.h"

namespace {

// Binary mode keeps the "\r\n" line ends for the tests to check. A file that cannot be opened
// reads as an empty string, just like an empty file, so a test that must tell them apart also asks
// whether the file exists.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The PMS commands, each of which the general help gives a line of its own.
const char* const COMMANDS[] = {"L",  "R", "K",  "S",  "SP", "SB", "SR", "CM", "C", "EN", "EH", "X", "EC", "EU", "DU",
                                "DS", "W", "DA", "DY", "UA", "UY", "H",  "?",  "I", "V",  "A",  "B", "T",  "F",  "EM"};

// Each test gets a temporary directory of its own, removed with all it holds afterwards. The home
// is a subdirectory that does not exist yet, so init_home has to make it, and its path ends in "/"
// so that file names can be appended directly.
class NewHome : public testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the X's.
        char pattern[] = "/tmp/vorn-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        home = root + "/station/";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void init(const std::string& call = "G4ABC") {
        std::string error;
        ASSERT_TRUE(init_home(home, call, false, error)) << error;
    }
    std::string root, home;
};

}  // namespace

TEST_F(NewHome, GeneralHelpHasALineForEveryCommand) {
    init();
    std::istringstream help(read_text(home + "pms/vornpms.hlp"));
    std::vector<std::string> starts;
    for (std::string line; std::getline(help, line);) {
        // getline takes away the "\n" only, so a DOS line still ends in "\r". That byte counts
        // towards the 80 allowed below, which leaves 79 columns of text.
        ASSERT_TRUE(!line.empty() && line.back() == '\r') << "a DOS text line: " << line;
        EXPECT_LE(line.size(), 80u) << line;
        // Keeps the whole first word, so that a line for "SP" cannot pass as the line for "S".
        starts.push_back(line.substr(0, line.find(' ')));
    }
    for (const char* command : COMMANDS)
        EXPECT_NE(std::find(starts.begin(), starts.end(), command), starts.end()) << "no line for " << command;
}

TEST_F(NewHome, EveryCommandLetterHasItsHelpFile) {
    init();
    for (const char* command : COMMANDS) {
        if (std::string(command) == "?") continue;  // names no file
        std::string name = command;
        // The help files have lower-case extensions: "EM" is looked for in vornpms.em. The cast is
        // needed because tolower is undefined for negative values.
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        std::string text = read_text(home + "pms/help/vornpms." + name);
        EXPECT_NE(text.find(std::string(command) + " "), std::string::npos) << command << ": \"" << text << "\"";
    }
}

TEST_F(NewHome, TextsNameTheStationAndFilesAlreadyThereAreKept) {
    init("G4ABC");
    EXPECT_EQ(read_text(home + "vorn.ct"), "Welcome to G4ABC. Type PMS for the mailbox.\r\n");
    EXPECT_NE(read_text(home + "pms/vornpms.inf").find("S G4ABC"), std::string::npos);
    // One file is changed and another removed before the second init, which is given a different
    // call. The changed file must stay, the removed one must come back, and the settings must
    // still begin with the first call.
    std::ofstream(home + "vorn.ct", std::ios::binary | std::ios::trunc) << "my own\r\n";
    std::filesystem::remove(home + "pms/help/vornpms.s");
    init("G9ZZZ");
    EXPECT_EQ(read_text(home + "vorn.ct"), "my own\r\n");
    EXPECT_NE(read_text(home + "pms/help/vornpms.s"), "") << "a missing file is written again";
    // Seven characters are the five of the call and its "\r\n".
    EXPECT_EQ(read_text(home + "pms/vornpms.cfg").substr(0, 7), "G4ABC\r\n");
}

// The station made from a new home, as its first caller meets it.
TEST(NewHomeStation, AnswersTheCallerWithItsTexts) {
    VirtualMachine vm;
    std::string error;
    ASSERT_TRUE(init_home(vm.home(), "G0ABC", false, error)) << error;
    vm.node().set_own_call("G0ABC");
    vm.start_vorn();
    ASSERT_TRUE(vm.expect_main_screen());
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    // The file's line ends in "\r\n", but the station is sent "\r" alone.
    ASSERT_TRUE(vm.expect_received(s, "Welcome to G0ABC. Type PMS for the mailbox.\r"));
    vm.send(s, "PMS\r");
    ASSERT_TRUE(vm.expect_received(s, "tell me your name >\r"));
    vm.send(s, "Fred\r");
    // The prompt shows that the log-in is over; only then are the lines below taken as commands.
    ASSERT_TRUE(vm.expect_received(s, ")>\r"));
    struct Ask {
        const char* line;
        const char* answer;
    };
    for (const Ask& a :
         {Ask{"H\r", "\r\rCommands (? and a command tells more, for example ? S):\r"},
          Ask{"? S\r", "\r\rS sends a message:\r"}, Ask{"? em\r", "EM n S makes n the next message number.\r"},
          Ask{"? W\r", "\r\rW shows the file areas:\r"},
          Ask{"? dy\r", "\r\rDY area file sends you a file of a file area by YAPP"},
          Ask{"? U\r", "\r\rU uploads a file into a file area:\r"},
          Ask{"I\r", "\r\rThis is the PMS of G0ABC, a personal message system.\r"}}) {
        // Forgets the previous answer, so that each text can only be matched by the reply to its
        // own command.
        s.clear_received();
        vm.send(s, a.line);
        EXPECT_TRUE(vm.expect_received(s, a.answer)) << a.line;
    }
}

// A new home has an empty message base, which the forwarding statements find
// empty: the program goes on, and so does the script.
TEST(NewHomeStation, CollectsNothingFromItsEmptyMessageBase) {
    VirtualMachine vm;
    std::string error;
    ASSERT_TRUE(init_home(vm.home(), "G0ABC", false, error)) << error;
    // The length is given because a literal of zero bytes would end at its first one.
    EXPECT_EQ(read_text(vm.home() + "pms/vornpms.sys"), std::string(6, '\0')) << "no users, no messages";
    for (const char* name : {"pms/vornpms.idx", "pms/vornpms.msg", "pms/vornpms.usr"})
        EXPECT_TRUE(std::filesystem::exists(vm.home() + name) && read_text(vm.home() + name).empty()) << name;
    // COLLECT goes to the label "none" when there is nothing for GB7BBS. The STOP keeps the other
    // branch from running on into that label, so just one of the two texts can appear.
    vm.write_file("script/mail.scr",
                  "COLLECT GB7BBS,none\r\nDISPLAY found some^M\r\nSTOP\r\n:none\r\n"
                  "DISPLAY nothing for GB7BBS^M\r\n");
    vm.node().set_own_call("G0ABC");
    vm.start_vorn({"-C", "-S", "script\\mail.scr"});
    EXPECT_TRUE(vm.expect_screen("nothing for GB7BBS")) << vm.report();
    EXPECT_FALSE(vm.screen_contains("found some"));
}

// A home whose message base has gone (or was never made) reads as empty.
TEST(NewHomeStation, CollectsNothingWhereThereIsNoMessageBase) {
    VirtualMachine vm;
    std::string error;
    ASSERT_TRUE(init_home(vm.home(), "G0ABC", false, error)) << error;
    // Removing the files after init_home leaves the rest of the home in place, so the missing
    // message base is the only difference from the test before.
    for (const char* name : {"pms/vornpms.sys", "pms/vornpms.idx", "pms/vornpms.msg", "pms/vornpms.usr"})
        std::filesystem::remove(vm.home() + name);
    vm.write_file("script/mail.scr", "COLLECT GB7BBS,none\r\nSTOP\r\n:none\r\nDISPLAY nothing for GB7BBS^M\r\n");
    vm.node().set_own_call("G0ABC");
    vm.start_vorn({"-C", "-S", "script\\mail.scr"});
    EXPECT_TRUE(vm.expect_screen("nothing for GB7BBS")) << vm.report();
    // A false result means the program was still running after five seconds: the missing files did
    // not end it.
    EXPECT_FALSE(vm.run_to_exit(5)) << "the program runs on: " << vm.console();
}
