// PMS sessions over the node: a station connects, asks for the PMS,
// registers or is welcomed, and talks to the command loop; and a local
// session at the keyboard.
#include "pms/session.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <set>

#include "pms/pms_fixture.h"
#include "pms/settings.h"
#include "terminal/received.h"

using namespace pms_test;

namespace {

// Tue Feb 27 14:03:27 2024, GMT.
constexpr int32_t LAST_CALL = 1709042607;

// The answer to V as the caller receives it. The next prompt brings its own leading CR, so tests
// compare with VERSION + JOHN_PROMPT and nothing in between.
const std::string VERSION = "\r\rVORN-PMS Ver 1.40 - 10/08/91\r";
// The 1 is the number the next message would get, which holds while the base has no messages. A
// test that writes a base with last number 1 needs a prompt with 2 instead.
const std::string JOHN_PROMPT = user_prompt("G4XYZ", "John", 1);

// The argument is the count stored before the call under test. Logging on adds one to it, so a
// record made with 1 reads 2 once the caller is welcomed.
pms_user john(uint16_t calls = 1) {
    pms_user u = user("G4XYZ", "John");
    u.calls = calls;
    u.last_call = LAST_CALL;
    return u;
}

// Every file under a directory, by its path inside it.
std::set<std::string> files_under(const std::string& dir) {
    // The iterator yields folders as well as files, so a new empty folder also shows up in a
    // comparison. A set makes two listings equal whatever order the file system returns them in.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        names.insert(entry.path().lexically_relative(dir).string());
    return names;
}

// The parameterised classes below derive from this one, so that their cases can also start from a
// station already at the prompt.
class PmsSession : public PmsSessionTest {
protected:
    // Starts the program and logs John on; the station is at the prompt.
    Station& john_at_prompt() {
        // The user file has to exist before the program starts and the station calls, or John
        // would be asked for his name as a stranger. Waiting for the prompt uses up the welcome,
        // so what a test reads next is the answer to its own command.
        write_users({john()});
        start();
        Station& s = call_pms();
        until(s, JOHN_PROMPT);
        return s;
    }
};

}  // namespace

// ---- Logon ----------------------------------------------------------------------------------

TEST_F(PmsSession, NewUserRegistersWithANameOfThreeToNineCharacters) {
    // No user file is written first, so G4XYZ is unknown and the base has to be made during this
    // logon.
    start();
    Station& s = call_pms();
    EXPECT_EQ(until(s, "name >\r"),
              "\rWelcome G4XYZ to Test PMS\r\rYou are a new user so please tell me your name >\r");
    // Taken before any name is accepted. Together with the time read at the end it brackets the
    // moment stored in the new record.
    int32_t before = dos_calendar_time();
    vm.send(s, "Jo\r");
    // Two letters bring the same question again, but without the welcome line, which belongs to
    // the first asking.
    EXPECT_EQ(until(s, "name >\r"), "\rYou are a new user so please tell me your name >\r")
        << "two letters are too few";
    vm.send(s, "Maximilian\r");
    // Maximilian has ten letters and is cut to the first nine, not refused. The transfer report
    // and the message count follow even for a user who has just registered.
    EXPECT_EQ(until(s, user_prompt("G4XYZ", "Maximilia", 1)),
              "\r"
              "You have downloaded    0 file(s) in    0.0K\r"
              "You have uploaded      0 file(s) in    0.0K\r"
              "\rThere are 0 active messages\r" +
                  user_prompt("G4XYZ", "Maximilia", 1));
    // A fresh base after the first logon: one user, no messages.
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(1, 0, 0));
    // The record is read while the session is still open, so it must be on disk by the time the
    // prompt is sent.
    std::string record = vm.read_file("pms/vornpms.usr");
    // An assertion that stops the test, because unpacking reads a whole record from these bytes
    // and a shorter file would be read past its end.
    ASSERT_EQ(record.size(), PMS_USER_SIZE);
    pms_user expected = user("G4XYZ", "Maximilia");
    expected.calls = 1;
    // The time of the logon cannot be known in advance, so it is copied from the record itself.
    // The byte comparison then covers the other fields, and the two range checks cover the time.
    expected.last_call = pms_user_unpack(reinterpret_cast<const uint8_t*>(record.data())).last_call;
    EXPECT_EQ(record, user_bytes(expected)) << "a stranger first on a new base is no sysop";
    EXPECT_GE(expected.last_call, before);
    EXPECT_LE(expected.last_call, dos_calendar_time());
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"), "");
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), "");
    EXPECT_EQ(log_lines_with("Logon by G4XYZ (Maximilia)\r\n"), 1);
}

// The welcome of a known user and the counts it reports.
struct WelcomeCase {
    const char* what;
    // The count in the file before this call, which is also the number the welcome reports: the
    // call being made is not included.
    uint16_t calls;
    const char* times;
};

// GoogleTest finds this function by the type of its argument and prints the case by its label.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const WelcomeCase& c, std::ostream* os) { *os << c.what; }

class PmsWelcome : public PmsSession, public testing::WithParamInterface<WelcomeCase> {};

TEST_P(PmsWelcome, KnownUserHearsWhenAndHowOftenAndTheTransfers) {
    // The sizes are shown in units of 1024 bytes with one decimal: 512 gives 0.5K and 1536 gives
    // 1.5K. Downloads and uploads differ in both count and size, so a mix-up of the two would
    // show.
    pms_user u = john(GetParam().calls);
    u.downloads = 2;
    u.download_bytes = 512;
    u.uploads = 1;
    u.upload_bytes = 1536;
    // One active message and last number 1. That gives the singular "There is 1 active message" in
    // the report and the number 2 in the prompt.
    write_users({u}, 1, 1);
    start();
    Station& s = call_pms();
    const std::string prompt = user_prompt("G4XYZ", "John", 2);
    EXPECT_EQ(until(s, prompt),
              "\rWelcome John to Test PMS\r"
              "\rYou last called Tue Feb 27 14:03:27 2024 and have called " +
                  std::string(GetParam().times) +
                  " before\r"
                  "You have downloaded    2 file(s) in    0.5K\r"
                  "You have uploaded      1 file(s) in    1.5K\r"
                  "\rThere is 1 active message\r" +
                  prompt);
    // The string returned by read_file lives until the end of this statement, long enough for the
    // unpacking to read from it.
    pms_user after = pms_user_unpack(reinterpret_cast<const uint8_t*>(vm.read_file("pms/vornpms.usr").data()));
    // With 1 stored the caller hears "once" and the file then holds 2; with 2 stored he hears "2
    // times" and it holds 3.
    EXPECT_EQ(after.calls, GetParam().calls + 1);
    EXPECT_GT(after.last_call, LAST_CALL);
}

// One earlier call is put as a word and two as a number, so these two cases cover both forms of
// the sentence.
INSTANTIATE_TEST_SUITE_P(Calls, PmsWelcome,
                         testing::Values(WelcomeCase{"once", 1, "once"}, WelcomeCase{"twice", 2, "2 times"}),
                         case_name<WelcomeCase>);

// The last caller comes from the last "Logon by " line in the log's last 1024 bytes.
struct LastCallerCase {
    const char* what;
    std::string log;
    // The text expected between the message count and the prompt, or empty when no last caller is
    // to be named.
    std::string line;
};

void PrintTo(const LastCallerCase& c, std::ostream* os) { *os << c.what; }

class PmsLastCaller : public PmsSession, public testing::WithParamInterface<LastCallerCase> {};

TEST_P(PmsLastCaller, ComesFromTheEndOfTheLog) {
    // The log is put in place before the program starts, so the session finds it as left by
    // earlier callers. The line this logon adds must not be reported: a log without a logon
    // expects no last caller.
    vm.write_file("pms/vornpms.log", GetParam().log);
    write_users({john()});
    start();
    Station& s = call_pms();
    std::string got = until(s, JOHN_PROMPT);
    const std::string report_end = "\rThere are 0 active messages\r";
    // Stops here if the report is missing. Otherwise npos plus the 29 characters of report_end
    // would wrap round to 28, and the comparison would start at a meaningless place.
    ASSERT_NE(got.find(report_end), std::string::npos) << got;
    // Takes all that follows the message count, so the last caller's line must stand directly
    // before the prompt with no other text around it.
    EXPECT_EQ(got.substr(got.find(report_end) + report_end.size()), GetParam().line + JOHN_PROMPT) << GetParam().what;
}

// This line is 39 bytes long, which decides on which side of the 1024-byte window it falls once
// other lines are put after it.
const std::string FRED = "01-Mar-24 09:00 Logon by G8AAA (Fred)\r\n";
const std::string ANN = "29-Feb-24 17:45 Logon by G4ANN (Ann)\r\n";
const std::string OFF = "01-Mar-24 09:05 Logged off\r\n";
std::string other_lines(size_t bytes) {
    // Whole lines of 32 bytes are added until the size is reached, so the result is rounded up:
    // 900 gives 29 lines or 928 bytes, 1100 gives 35 lines or 1120 bytes.
    std::string text;
    while (text.size() < bytes) text += "01-Mar-24 09:06 Sent message 1\r\n";
    return text;
}

// With 928 bytes after it, Fred's line starts 967 bytes from the end and is found. With 1120 bytes
// after it, it lies wholly outside the last 1024 and no caller is named. In the first case Ann's
// older logon must lose to Fred's.
INSTANTIATE_TEST_SUITE_P(Logs, PmsLastCaller,
                         testing::Values(LastCallerCase{"the last of two", ANN + FRED + OFF,
                                                        "\rLast caller was G8AAA (Fred) on 01-Mar-24 at 09:00\r"},
                                         LastCallerCase{"inside the window", FRED + other_lines(900),
                                                        "\rLast caller was G8AAA (Fred) on 01-Mar-24 at 09:00\r"},
                                         LastCallerCase{"before the window", FRED + other_lines(1100), ""},
                                         LastCallerCase{"no logon in the log", OFF, ""}),
                         case_name<LastCallerCase>);

TEST_F(PmsSession, NoLogNoLastCaller) {
    // No log is written here, unlike the cases above, so the session has to reach its prompt
    // without one.
    write_users({john()});
    start();
    Station& s = call_pms();
    std::string got = until(s, JOHN_PROMPT);
    EXPECT_EQ(got.find("Last caller"), std::string::npos) << got;
}

TEST_F(PmsSession, DebugOptionCountsTheOpenFilesAtLogoff) {
    write_users({john()});
    // The counts appear on the screen at logoff, so the station has to say B before they can be
    // looked for.
    start({"-C", "-D"});
    Station& s = call_pms();
    until(s, JOHN_PROMPT);
    vm.send(s, "B\r");
    EXPECT_TRUE(vm.expect_screen("Start = 0, end = 0")) << "no file is left open by a session";
}

TEST_F(PmsSession, DayFileFollowsTheReport) {
    // The file has a short line, an empty one and one of 120 characters. They go out with CR alone
    // for each line end, and the long line is broken after 99 characters, leaving 21 for the next.
    vm.write_file("pms/vornpms.day", "Net tonight at 8\r\n\r\n" + std::string(120, 'x') + "\r\n");
    write_users({john()});
    start();
    Station& s = call_pms();
    std::string got = until(s, JOHN_PROMPT);
    // The match starts inside the message count and runs through to the prompt, so the text of the
    // day must sit between the two with nothing before or after it.
    EXPECT_NE(got.find("active messages\rNet tonight at 8\r\r" + std::string(99, 'x') + "\r" + std::string(21, 'x') +
                       "\r" + JOHN_PROMPT),
              std::string::npos)
        << testing::PrintToString(got);
}

TEST_F(PmsSession, BannedCallerIsRefusedAndLogged) {
    // The entries are beginnings of callsigns: G4X covers G4XYZ, while G8 does not match and must
    // not end the search.
    vm.write_file("pms/vornpms.bad", "G8\r\nG4X\r\n");
    start();
    Station& s = call_pms();
    // The refusal is waited for before the disconnection, since the caller must hear the reason
    // while the link is still up.
    EXPECT_TRUE(vm.expect_received(s, "\rSorry G4XYZ, you cannot access Test PMS\r"));
    EXPECT_TRUE(vm.run_until([&] { return !s.connected(); }, 20)) << "logoff disconnects the station";
    EXPECT_EQ(log_lines_with("Illegal access attempt by G4XYZ\r\n"), 1);
    // A refused caller still goes through the logoff, so the log gets a closing line although no
    // logon was written.
    EXPECT_EQ(log_lines_with("Logged off\r\n"), 1);
    EXPECT_EQ(vm.read_file("pms/vornpms.usr"), "") << "no record for a banned caller";
    EXPECT_EQ(s.received().find("Welcome"), std::string::npos);
}

// ---- The mailbox request -----------------------------------------------------------------------

// What the caller sends after the greeting, and whether it opens the PMS.
struct RequestCase {
    const char* what;
    // Sent as it stands, so the CRs inside it make several lines out of one send.
    std::string lines;
    bool opens;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.what; }

class PmsMailboxRequest : public PmsSession, public testing::WithParamInterface<RequestCase> {};

TEST_P(PmsMailboxRequest, OpensThePmsOnlyForItsWordInTheFiveLinesAfterAConnect) {
    write_users({john()});
    start();
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    // The request is sent after the greeting has arrived, so the lines counted are those that
    // follow a completed connection.
    ASSERT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
    vm.send(s, GetParam().lines);
    // A fixed wait, because in the refused cases nothing arrives that could be waited for. The
    // same time has to be enough for a welcome in the others.
    vm.run_for(20);
    EXPECT_EQ(s.received().find("Welcome John") != std::string::npos, GetParam().opens) << GetParam().what;
}

// Blanks around the word are ignored and so is its case, but any further text on the line spoils
// it. Four other lines put PMS on the fifth line, where it still counts; five put it on the sixth,
// where it does not.
INSTANTIATE_TEST_SUITE_P(Lines, PmsMailboxRequest,
                         testing::Values(RequestCase{"small letters", "pms\r", true},
                                         RequestCase{"trailing blanks", "PMS   \r", true},
                                         RequestCase{"leading blanks", "  PMS\r", true},
                                         RequestCase{"BBS", "BBS\r", true}, RequestCase{"more text", "PMS x\r", false},
                                         RequestCase{"other word", "PMX\r", false},
                                         RequestCase{"fifth line", "a\rb\rc\rd\rPMS\r", true},
                                         RequestCase{"sixth line", "a\rb\rc\rd\re\rPMS\r", false}),
                         case_name<RequestCase>);

// The greeting of a caller: the identifier, then the connect text unless
// the caller is already typing.
TEST_F(PmsSession, CallerIsGreetedWithTheIdentifierAndTheConnectText) {
    vm.write_file("vorn.ct", "Hello from G0ABC\r\nType PMS for the mailbox\r\n");
    start();
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    // Time for all of the connect text to come through. The comparison is exact, so anything sent
    // after it within these seconds would fail the test too.
    vm.run_for(10);
    EXPECT_EQ(s.received(), "[VORN-1.40-$]\rHello from G0ABC\rType PMS for the mailbox\r");
}

TEST_F(PmsSession, CallerAlreadyTypingGetsNoConnectText) {
    vm.write_file("vorn.ct", "Hello from G0ABC\r\n");
    start();
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    // Sent directly after the connection, so that input is waiting before the connect text is due.
    // The identifier goes out all the same.
    vm.send(s, "hello\r");
    vm.run_for(10);
    EXPECT_EQ(s.received(), "[VORN-1.40-$]\r");
}

// What the PMS sends is handed to received-line processing for the
// history, but a line of it that reads like a connection or a request for
// the PMS is neither.
TEST_F(PmsSession, OwnOutputIsNeverAConnectionOrARequest) {
    // The text of the day is sent to the caller, so these two lines pass through the history as
    // output just before the first prompt.
    vm.write_file("pms/vornpms.day", "*** CONNECTED to G0ABC\r\nPMS\r\n");
    Station& s = john_at_prompt();
    // A session started from within this one would put its own welcome between the command and the
    // answer, which an exact comparison would catch.
    EXPECT_EQ(command(s, "V", JOHN_PROMPT), VERSION + JOHN_PROMPT) << "no second session runs inside this one";
    EXPECT_EQ(pms.caller_call, "G4XYZ");
    EXPECT_EQ(history_line(HISTORY_LINES - 1), "G4XYZ de John (1)>") << "the output reached the history";
}

// The PMS's own lines reach the history as the terminal collects received
// ones: at most 80 characters to a line, without their control characters.
TEST_F(PmsSession, OwnOutputLinesAreCollectedAsReceivedOnesAre) {
    // Each line tries one rule: 100 characters must split into 80 and 20, the tab and the \x01
    // must vanish while the DEL stays, and a line of exactly 80 must not leave an extra empty line
    // behind it.
    vm.write_file("pms/vornpms.inf", std::string(100, 'x') + "\r\n" + "tab\there\x01 and\x7f on\r\n" +
                                         std::string(80, 'y') + "\r\n\r\nend\r\n");
    Station& s = john_at_prompt();
    command(s, "I", JOHN_PROMPT);
    std::vector<std::string> last;
    // Seven lines, ending one before the newest. The newest is the prompt itself, which is left
    // out here.
    for (int line = HISTORY_LINES - 8; line < HISTORY_LINES - 1; ++line) last.push_back(history_line(line));
    // (the last line is the blank one the prompt starts with)
    EXPECT_EQ(last, (std::vector<std::string>{std::string(80, 'x'), std::string(20, 'x'), "tabhere and\x7f on",
                                              std::string(80, 'y'), "", "end", ""}));
}

TEST_F(PmsSession, AfterTheSessionThePmsMarkShowsAndTheNextCallerIsGreeted) {
    Station& s = john_at_prompt();
    EXPECT_EQ(command(s, "B", "see you soon !!\r\r"), "\r\rGoodbye John and see you soon !!\r\r");
    ASSERT_TRUE(vm.run_until([&] { return !s.connected(); }, 20));
    vm.run_for(10);  // the logoff puts the TNC back into converse mode
    // Read from the screen after the wait, once the terminal is back from the session.
    EXPECT_EQ(vm.char_at(18, 38), 'P');
    // The first welcome has the same words, so it must be dropped or it would satisfy the
    // expectation for the second call.
    s.clear_received();
    call_pms();
    EXPECT_TRUE(vm.expect_received(s, "\rWelcome John to Test PMS\r"));
}

// ---- The command loop -------------------------------------------------------------------------

// A command line and the answer before the next prompt.
struct CommandCase {
    const char* what;
    std::string line;
    // What the caller receives before the prompt returns. An empty string means the command is
    // passed over without a word.
    std::string answer;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.what; }

class PmsCommandLine : public PmsSession, public testing::WithParamInterface<CommandCase> {};

TEST_P(PmsCommandLine, IsReadAsTheLoopReadsIt) {
    // All cases share these files. The file named secret lies two folders above pms/help, so the
    // argument that climbs out of the help folder points at a file that exists.
    vm.write_file("pms/vornpms.hlp", "General help\r\nLine two\r\n");
    vm.write_file("pms/vornpms.inf", "About this box\r\n");
    vm.write_file("pms/help/vornpms.v", "Help for V\r\n");
    vm.write_file("secret", "not for users\r\n");
    Station& s = john_at_prompt();
    EXPECT_EQ(command(s, GetParam().line, JOHN_PROMPT), GetParam().answer + JOHN_PROMPT) << GetParam().what;
}

// A missing help file and an argument that is not accepted get the same words, so the caller
// cannot tell one from the other.
const std::string NO_HELP = "\r\rSorry - Help File Unavailable\r";

// The line is raised to capitals and freed of "cmd:" prefixes and the blanks around them before
// its letter is looked up, so "cmd:cmd: z 5" is quoted as 'Z 5'. DEL and backspace remove the
// character before them: "zq", DEL, "w" gives 'ZW'. The case with a NUL needs its length of 5, as
// the text would otherwise end after the z; the NUL is dropped and the other control characters
// are quoted back.
INSTANTIATE_TEST_SUITE_P(
    Lines, PmsCommandLine,
    testing::Values(
        CommandCase{"version", "V", VERSION}, CommandCase{"two prefixes in small letters", "cmd:cmd: v", VERSION},
        CommandCase{"blanks around the prefixes", "   CMD:   cmd:v", VERSION},
        CommandCase{"unknown letter quoted from its letter", "cmd:cmd: z 5", "\r\rUnrecognised command 'Z 5'\r"},
        CommandCase{"empty line", "", "\r\rUnrecognised command ''\r"},
        CommandCase{"blanks only", "    ", "\r\rUnrecognised command ''\r"},
        CommandCase{"prefix only", "CMD:", "\r\rUnrecognised command ''\r"},
        CommandCase{"prefix without its colon", "cmdv", "\r\rMessage 0 not on system !!\r"},  // CM, the copy command
        CommandCase{"control characters and a NUL", std::string("z\0\x01\x02\xff", 5),
                    "\r\rUnrecognised command 'Z\x01\x02\xff'\r"},
        CommandCase{"DEL takes back as backspace does", "zq\x7fw", "\r\rUnrecognised command 'ZW'\r"},
        CommandCase{"backspace takes back", "zq\bw", "\r\rUnrecognised command 'ZW'\r"},
        CommandCase{"general help", "H", "\r\rGeneral help\rLine two\r"},
        CommandCase{"general help ignores its argument", "h whatever", "\r\rGeneral help\rLine two\r"},
        CommandCase{"information", "I", "\r\rAbout this box\r"},
        CommandCase{"help for one command", "? V", "\r\rHelp for V\r"},
        CommandCase{"help without a blank", "?v", "\r\rHelp for V\r"},
        CommandCase{"help without a command", "?   ", "\r\rPlease use ? <command>\r"},
        CommandCase{"help for a command without a file", "? Q", NO_HELP},
        CommandCase{"help argument with a blank after it", "? V ", NO_HELP},
        CommandCase{"help argument reaching out of the folder", "? ..\\..\\secret", NO_HELP},
        CommandCase{"help argument as a host path", "? /etc/passwd", NO_HELP},
        CommandCase{"help argument with a dot", "? V.", NO_HELP}, CommandCase{"abort", "A", "\x19\x18\x19\x19\x18\x19"},
        CommandCase{"file writing is the sysop's", "F 1 A X.TXT", ""}, CommandCase{"tidying is the sysop's", "T", ""},
        CommandCase{"bracket without its end", "[VORN-1.40", ""}),
    case_name<CommandCase>);

TEST_F(PmsSession, MissingInfoAndHelpFilesAreReported) {
    // Neither file is written, so both commands have to answer and come back to the prompt.
    Station& s = john_at_prompt();
    EXPECT_EQ(command(s, "I", JOHN_PROMPT), "\r\rSorry - Info File Unavailable\r" + JOHN_PROMPT);
    EXPECT_EQ(command(s, "H", JOHN_PROMPT), NO_HELP + JOHN_PROMPT);
}

TEST_F(PmsSession, AbortWaitsASecondBetweenItsTwoCancels) {
    Station& s = john_at_prompt();
    vm.send(s, "A\r");
    // An exact match on the first three characters, which catches the moment before the second
    // group is sent. It relies on the prompt having been used up already.
    ASSERT_TRUE(vm.run_until([&] { return s.received() == "\x19\x18\x19"; }, 5));
    uint64_t first = vm.now_ms();
    ASSERT_TRUE(vm.run_until([&] { return s.received().size() >= 6; }, 5));
    // The start is taken when the test notices the first group, which can be a little after it was
    // sent. The limit is therefore 10 ms below the full second.
    EXPECT_GE(vm.now_ms() - first, 990u);
}

TEST_F(PmsSession, AAndReturnWaitingStopTheOutput) {
    std::string help;
    // Forty lines give an output long enough to be interrupted.
    for (int i = 1; i <= 40; ++i) help += "Help line " + std::to_string(i) + "\r\n";
    vm.write_file("pms/vornpms.hlp", help);
    Station& s = john_at_prompt();
    // Both lines go in one send, so the "a" is already waiting when the help starts. Sent later,
    // it might arrive after the output had finished and be run as a command.
    vm.send(s, "H\ra\r");
    std::string got = until(s, JOHN_PROMPT);
    EXPECT_EQ(got, "\r\r\x19\x18\x19\x19\x18\x19" + JOHN_PROMPT)
        << "the A is taken as the end request, not as a command";
    // If the "a" were still in the input, another set of cancels would come before the version.
    EXPECT_EQ(command(s, "V", JOHN_PROMPT), VERSION + JOHN_PROMPT);
}

TEST_F(PmsSession, ByeSaysGoodbyeThenDisconnectsFiveSecondsLater) {
    Station& s = john_at_prompt();
    vm.send(s, "b\r");
    until(s, "\r\rGoodbye John and see you soon !!\r\r");
    // The clock is read after the whole goodbye has arrived, so the five seconds are counted from
    // the end of the text.
    uint64_t said = vm.now_ms();
    ASSERT_TRUE(vm.run_until([&] { return !s.connected(); }, 20));
    EXPECT_GE(vm.now_ms() - said, 5000u);
    EXPECT_EQ(log_lines_with("Logged off\r\n"), 1);
}

TEST_F(PmsSession, LostConnectionEndsTheSessionAtTheNextInput) {
    Station& s = john_at_prompt();
    // The station drops the link without saying B, so the log line is the sign to wait for that
    // the session has noticed.
    vm.disconnect(s);
    ASSERT_TRUE(vm.run_until([&] { return log_lines_with("Logged off\r\n") == 1; }, 20)) << vm.report();
    EXPECT_EQ(log_lines_with("Logon by G4XYZ (John)"), 1);
    vm.run_for(10);  // the logoff puts the TNC back into converse mode
    // The next connection is greeted and served as usual.
    call_pms();
    // The prompt is John's again with the same number, which shows that the broken session left
    // his record and the base fit for use.
    EXPECT_TRUE(vm.expect_received(s, JOHN_PROMPT));
}

TEST_F(PmsSession, SixHundredSecondsOfSilenceEndTheSession) {
    Station& s = john_at_prompt();
    // Five seconds short of the limit the link must still be up. The wait of up to 30 seconds that
    // follows then has to see it go.
    vm.run_for(595);
    EXPECT_TRUE(s.connected());
    EXPECT_EQ(log_lines_with("Logged off\r\n"), 0);
    ASSERT_TRUE(vm.run_until([&] { return !s.connected(); }, 30));
    EXPECT_EQ(log_lines_with("Logged off\r\n"), 1);
    EXPECT_EQ(s.received().find("Goodbye"), std::string::npos) << "no goodbye after a time-out";
}

TEST_F(PmsSession, KilobytesOfRandomBytesAreAnsweredWithoutHarm) {
    Station& s = john_at_prompt();
    std::set<std::string> files_before = files_under(vm.home());
    // Kept as bytes, so that even a change that leaves the files the same length is noticed
    // afterwards.
    std::string header = vm.read_file("pms/vornpms.sys"), users = vm.read_file("pms/vornpms.usr");
    // Any byte but a letter (a letter starting one of the 80-character lines
    // would run that command), CR and line feed: one long line of 6 KB.
    std::mt19937 random(7);
    std::string garbage;
    while (garbage.size() < 6000) {
        char c = static_cast<char>(random() & 0xFF);
        // The cast is needed because isalpha is undefined for negative values, which bytes above
        // 127 give where char is signed. The generator has a fixed seed, so each run sends the
        // same garbage.
        if (c != '\r' && c != '\n' && !isalpha(static_cast<unsigned char>(c))) garbage += c;
    }
    vm.send(s, garbage + "\r");
    vm.run_for(30);
    // The answers to the garbage are thrown away first, so the exact comparison of the version
    // sees the one command sent after it.
    s.clear_received();
    EXPECT_EQ(command(s, "V", JOHN_PROMPT), VERSION + JOHN_PROMPT) << "the session goes on";
    EXPECT_EQ(files_under(vm.home()), files_before);
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header);
    EXPECT_EQ(vm.read_file("pms/vornpms.usr"), users);
}

// ---- Sessions run on the program's thread -------------------------------------------------------

TEST_F(PmsSession, CallsignLongerThanTheUserFileHoldsIsRefused) {
    // The node's callsigns fit the user file; the station's own, from the
    // settings, at the keyboard, need not.
    start_program([] {
        // Nine characters, two above the limit of seven. The callsign is set directly and not by a
        // connection.
        pms.caller_call = "G4XYZABCD";
        pms_session(PmsMode::local);
    });
    ASSERT_TRUE(vm.run_to_exit(60)) << vm.report();
    EXPECT_TRUE(vm.screen_contains("Sorry G4XYZABCD, Test PMS takes callsigns of up to 7 characters"));
    // The base itself is created, with all its counts at zero; the refusal comes before a user
    // record is added.
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(0, 0, 0));
    EXPECT_EQ(vm.read_file("pms/vornpms.usr"), "");
}

TEST_F(PmsSession, OfflinePmsSendsTheCallerAway) {
    write_users({john()});
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    // Drops the greeting of the connection, so the received text holds just what the two sessions
    // send.
    s.clear_received();
    start_program([] {
        // Set inside the program's own function, ahead of both sessions. The first caller has no
        // record and is addressed by callsign, the second is John and is addressed by name.
        pms_online = 0;
        pms.caller_call = "G8AAA";
        pms_session(PmsMode::local);
        pms.caller_call = "G4XYZ";
        pms_session(PmsMode::remote);
    });
    ASSERT_TRUE(vm.run_to_exit(60)) << vm.report();
    EXPECT_TRUE(vm.screen_contains("Sorry G8AAA, the PMS is offline .... please try later"))
        << "a caller without a record";
    // The CR and the mail beacon that every logoff sends to the link, then the
    // known user's answer by name.
    const std::string answer = "\rSorry John, the PMS is offline .... please try later\r";
    // Guards the subtraction below: with less text than the answer, the unsigned difference would
    // wrap and substr would throw.
    ASSERT_GE(s.received().size(), answer.size());
    // Eight characters are two CRs, the word BTEXT and a blank, which the first session's logoff
    // sends before the second session has begun.
    EXPECT_EQ(s.received().substr(0, 8), "\r\rBTEXT ");
    EXPECT_NE(s.received().find("Mail For : None\r"), std::string::npos);
    EXPECT_EQ(s.received().substr(s.received().size() - answer.size()), answer);
    // Both callers are logged off, yet neither counts as a logon, so being turned away leaves
    // closing lines without opening ones.
    EXPECT_EQ(log_lines_with("Logged off\r\n"), 2);
    EXPECT_EQ(log_lines_with("Logon"), 0);
}

TEST_F(PmsSession, LocalLogonIsTheSysopAndTheKeyboardDrivesIt) {
    vm.write_file("pms/vornpms.hlp", "Help line 1\r\nHelp line 2\r\n");
    // Set from the program's thread through a reference. It is read after run_to_exit has
    // returned, when that function has finished.
    bool ended = false;
    start_program([&] {
        pms_session(PmsMode::local);
        ended = true;
    });
    ASSERT_TRUE(vm.expect_screen("please tell me your name >"));
    vm.type("Sysop\r");
    // The sysop's prompt ends in # and >, unlike the user prompt seen by the stations.
    ASSERT_TRUE(vm.expect_screen("G0ABC#>"));
    vm.type("v\r");
    ASSERT_TRUE(vm.expect_screen("VORN-PMS Ver 1.40 - 10/08/91"));
    // The "a" needs no return to stop the output. It must also be taken out of the input, or the
    // "b" typed next would be read as "ab".
    vm.type("H\ra");
    vm.run_for(2);
    EXPECT_FALSE(vm.screen_contains("Help line 1")) << "a waiting A ends the output";
    vm.type("b\r");
    ASSERT_TRUE(vm.run_to_exit(20)) << vm.report();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(vm.screen_contains("Goodbye Sysop and see you soon !!"));
    std::string record = vm.read_file("pms/vornpms.usr");
    ASSERT_EQ(record.size(), PMS_USER_SIZE);
    pms_user u = pms_user_unpack(reinterpret_cast<const uint8_t*>(record.data()));
    EXPECT_EQ(u.call, "G0ABC");
    EXPECT_EQ(u.name, "Sysop");
    EXPECT_EQ(u.flags, USER_SYSOP) << "the station's own logon on a new base is the sysop";
    EXPECT_EQ(log_lines_with("Logon by G0ABC (Sysop)"), 1);
}

TEST_F(PmsSession, BaseThatCannotBeCreatedEndsOnlyTheSession) {
    // Folders stand where the files should be, so opening them for writing fails. With the log
    // blocked as well, the session cannot rely on recording its own trouble.
    std::filesystem::create_directories(vm.home() + "pms/vornpms.sys");
    std::filesystem::create_directories(vm.home() + "pms/vornpms.log");
    bool ended = false;
    start_program([&] {
        pms_session(PmsMode::local);
        ended = true;
    });
    ASSERT_TRUE(vm.run_to_exit(20)) << vm.report();
    // Shows that pms_session returned to its caller and did not end the program from inside.
    EXPECT_TRUE(ended) << "the program goes on";
    EXPECT_TRUE(vm.screen_contains("Sorry - PBS Unavailable"));
}

// ---- Prompts ---------------------------------------------------------------------------------

struct PromptCase {
    std::string prompt_template;
    std::string expanded;
};

TEST(PmsPrompt, TemplateCodesExpand) {
    VirtualMachine vm;
    // The virtual clock is fixed, so the codes for date and time have one right answer.
    vm.set_clock(2024, 3, 5, 14, 3, 27);
    cfg.gmt_offset = 0;
    pms_base.current_user = user("CALL1", "John");
    pms_base.current_user.home_bbs = "GB7ABC";
    // Three users, last number 41 and seven active messages. Three different values let the cases
    // tell the codes apart.
    pms_base.pms_hdr = {3, 41, 7};
    // Codes work in either case. $M gives the next number, 41 + 1 = 42. An unknown code and a $ at
    // the end stay as written, and in "$$C" the first $ is kept while the second starts a code.
    // The expansion is cut at 125 characters, not counting the CRs around it.
    const std::vector<PromptCase> cases = {
        {"$c de $N ($M)>", "CALL1 de John (42)>"},
        {"$x stays", "$x stays"},
        {"$a/$U/$h", "7/3/GB7ABC"},
        {"$D $t", "05/03/24 14:03:27"},
        {"end$", "end$"},
        {"$$C", "$CALL1"},
        {"", ""},
        {std::string(130, 'p'), std::string(125, 'p')},
    };
    for (const PromptCase& c : cases) {
        pms_expand_prompt(c.prompt_template);
        EXPECT_EQ(pms.pms_prompt, "\r" + c.expanded + "\r") << c.prompt_template;
    }
    // The offset is subtracted from the local time: 15 hours before 14:03:27 on 5 March is
    // 23:03:27 on 4 March. The date has to go back together with the hour.
    cfg.gmt_offset = 15;
    pms_expand_prompt("$D $T");
    EXPECT_EQ(pms.pms_prompt, "\r04/03/24 23:03:27\r") << "GMT";
}
