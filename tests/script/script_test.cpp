// Scripts on the running program: the waits for received text, the branches
// and loops, the errors, the log files, READ and RUN, each with a caller on
// the link whose typing the script answers.
#include "script/script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "harness/case_name.h"
#include "platform/dos.h"
#include "pms/pms_fixture.h"
#include "terminal/capture.h"
#include "terminal/keyboard.h"

namespace {

// What the caller sends, then everything it receives for that.
struct exchange {
    // Empty when the step just listens for what the script sends without being prompted.
    std::string send;
    // Empty when nothing may come; talk() then watches for a fixed time, as there is no text to
    // wait for.
    std::string expect;
};

// Every script here first waits for the caller's "go", so that it starts
// once the caller has been greeted.
const std::string WAIT_FOR_GO = "WHEN go\r\n";

class ScriptTest : public pms_test::PmsSessionTest {
protected:
    // Starts the program running the script from the command line.
    void start_script(const std::string& script) {
        // The script has to be on disk before the program starts, because the command line names
        // it.
        vm.write_file("script/test.scr", script);
        start({"-C", "-S", "script\\test.scr"});
    }
    // The script with a caller connected and greeted, who has sent "go".
    Station& run_with_caller(const std::string& script) {
        start_script(WAIT_FOR_GO + script);
        Station& s = vm.station("G4XYZ");
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        // The caller must have the whole greeting before it is cleared below; a part that came
        // later would be taken for an answer of the script.
        EXPECT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
        vm.run_for(5);  // the connect tune holds the program up
        s.clear_received();
        // Sent without a return, so "go" stays at the start of the caller's current line. Cases
        // that count characters or need a fresh line therefore begin by sending "\r".
        vm.send(s, "go");
        // Gives the script time to reach its next wait. What it replies meanwhile stays in
        // received(), where a first exchange with nothing to send picks it up.
        vm.run_for(2);
        return s;
    }
    // Each exchange: what the caller sends, and exactly what it receives.
    void talk(Station& s, const std::vector<exchange>& steps, const std::string& what) {
        for (const exchange& e : steps) {
            if (!e.send.empty()) vm.send(s, e.send);
            // With no text expected there is no length to wait for, so three seconds of silence,
            // and the one below, have to do. Otherwise the wait ends as soon as enough characters
            // have come, or after 20 seconds.
            if (e.expect.empty()) vm.run_for(3);
            else vm.run_until([&] { return s.received().size() >= e.expect.size(); }, 20);
            // The wait above stops at the expected length; this extra second lets surplus
            // characters arrive, so that the exact comparison catches them.
            vm.run_for(1);
            EXPECT_EQ(s.received(), e.expect) << what << ", after " << testing::PrintToString(e.send) << "\n"
                                              << vm.report();
            // Cleared after each step, so that expect holds the answer to one step and not the
            // whole conversation.
            s.clear_received();
        }
    }
};

// A script after its wait for "go", and the exchanges with the caller.
struct StatementCase {
    const char* what;
    // Leaves out the wait for "go", which run_with_caller() puts in front.
    std::string script;
    std::vector<exchange> steps;
};
void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.what; }

class ScriptStatement : public ScriptTest, public testing::WithParamInterface<StatementCase> {};

// The lines of an IF run up to the next IF or the ENDSCAN, and the script then goes on behind the
// ENDSCAN. Both branches therefore end with "after", and neither may send the other's text.
const std::string SCAN_ONE_TWO =
    "SCAN\r\nIF one\r\nREPLY got one^M\r\nIF two\r\nREPLY got two^M\r\nENDSCAN\r\nREPLY after^M\r\n";
// The outer scan waits for "a" or "c", the inner one for "b". A first "b" is ignored; "a" enters
// the inner scan, where "c" no longer counts. The next "b" answers "inner b", and the outer IF c
// then ends the branch of "a", which leads to "after".
const std::string NESTED_SCAN =
    "SCAN\r\nIF a\r\nSCAN\r\nIF b\r\nREPLY inner b^M\r\nENDSCAN\r\nIF c\r\n"
    "REPLY outer c^M\r\nENDSCAN\r\nREPLY after^M\r\n";
const std::string MATCHED = "REPLY matched^M\r\n";

}  // namespace

TEST_P(ScriptStatement, AnswersTheCaller) {
    const StatementCase& c = GetParam();
    Station& s = run_with_caller(c.script);
    talk(s, c.steps, c.what);
}

// A line matches up to 255 characters: 252 "a" and "xyz" make 255 and match, 253 make 256 and do
// not. In the same way "REPLY " and 249 "a" fill one read of 255, and what follows is taken as a
// new statement. A loop runs its body before its first test: one star comes before any typing and
// one after each of "a", "b", "e" and "n", five in all. In the nested loops "a" repeats the inner
// body, "x" leaves the inner loop, and the outer UNTIL then waits for a further character:
// "iioio".
INSTANTIATE_TEST_SUITE_P(
    Statements, ScriptStatement,
    testing::Values(
        StatementCase{"when waits until the line ends with its text",
                      "WHEN ogin:\r\nREPLY G0ABC^M\r\n",
                      {{"\rlog", ""}, {"in:", "G0ABC\r"}}},
        StatementCase{"when with nothing after it goes on at the next character",
                      "WHEN \r\n" + MATCHED,
                      {{"", ""}, {"x", "matched\r"}}},
        StatementCase{"a text that came before the when does not match",
                      "WHEN b\r\nWHEN ab\r\n" + MATCHED,
                      {{"ab", ""}, {"c", ""}, {"ab", "matched\r"}}},
        StatementCase{"texts never match across a carriage return",
                      "WHEN ab\r\n" + MATCHED,
                      {{"a\r", ""}, {"b", ""}, {"ab", "matched\r"}}},
        StatementCase{"the 255th character of a line still matches",
                      "WHEN xyz\r\n" + MATCHED,
                      {{"\r" + std::string(252, 'a') + "xyz", "matched\r"}}},
        StatementCase{"past the 255th character nothing matches until the next carriage return",
                      "WHEN xyz\r\n" + MATCHED,
                      {{"\r" + std::string(253, 'a') + "xyz", ""}, {"\rxyz", "matched\r"}}},
        StatementCase{
            "scan runs the lines of the if whose text comes first", SCAN_ONE_TWO, {{"two", "got two\rafter\r"}}},
        StatementCase{"the next if ends the lines of the matched one", SCAN_ONE_TWO, {{"one", "got one\rafter\r"}}},
        StatementCase{"the ifs of a nested scan belong to it",
                      NESTED_SCAN,
                      {{"b", ""}, {"a", ""}, {"c", ""}, {"b", "inner b\rafter\r"}}},
        StatementCase{"a scan without ifs goes straight on",
                      "SCAN\r\nENDSCAN\r\nREPLY straight on^M\r\n",
                      {{"", "straight on\r"}}},
        StatementCase{"a when that leads to a scan tests the same character again",
                      "WHEN x\r\nSCAN\r\nIF x\r\nREPLY again^M\r\nENDSCAN\r\n",
                      {{"x", "again\r"}}},
        StatementCase{"a scan that leads to an until tests the same character again",
                      "SCAN\r\nIF x\r\nDO\r\nUNTIL x\r\nREPLY out^M\r\nENDSCAN\r\n",
                      {{"x", "out\r"}}},
        StatementCase{"do until runs its body for every character until the text comes",
                      "DO\r\nREPLY *\r\nUNTIL end\r\nREPLY ^M\r\n",
                      {{"a", ""}, {"b", ""}, {"e", ""}, {"n", ""}, {"d", "*****\r"}}},
        StatementCase{"loops nest",
                      "DO\r\nDO\r\nREPLY i\r\nUNTIL x\r\nREPLY o\r\nUNTIL y\r\nREPLY ^M\r\n",
                      {{"a", ""}, {"x", ""}, {"b", ""}, {"x", ""}, {"y", "iioio\r"}}},
        StatementCase{"of a label defined twice the first counts",
                      "GOTO x\r\n:x\r\nREPLY first^M\r\nSTOP\r\n:x\r\nREPLY second^M\r\n",
                      {{"", "first\r"}}},
        StatementCase{"goto jumps forward and back",
                      "GOTO b\r\n:a\r\nREPLY a^M\r\nSTOP\r\n:b\r\nREPLY b^M\r\nGOTO a\r\n",
                      {{"", "b\ra\r"}}},
        StatementCase{"blanks before a statement and empty lines are passed over",
                      "\r\n   REPLY x^M\r\n\r\n  REPLY y^M\r\n",
                      {{"", "x\ry\r"}}},
        StatementCase{"comments and labels reached in sequence are passed over",
                      "; REPLY no^M\r\n:REPLY no^M\r\nREPLY yes^M\r\n",
                      {{"", "yes\r"}}},
        StatementCase{"stop ends the script", "STOP\r\nREPLY never^M\r\n", {{"", ""}, {"go", ""}}},
        StatementCase{"the end of the file ends the script", "REPLY last^M\r\n", {{"", "last\r"}, {"go", ""}}},
        StatementCase{"a statement line is read 255 characters at a time",
                      "REPLY " + std::string(249, 'a') + "REPLY b^M\r\n",
                      {{"", std::string(249, 'a') + "b\r"}}},
        StatementCase{"read collects the numbers of the lines with a field and asks for each at the prompt",
                      "READ >,G0ABC,ALL\r\nREPLY B^M\r\n",
                      {{"\r12 G0ABC  Subject\r 13 G4XYZ  Other\r  14 ALL  Bulletin\r", ""},
                       {">\r", "R 12\r"},
                       {"text of 12\r>\r", "R 14\r"},
                       {"text of 14\r>\r", "B\r"}}},
        StatementCase{"read without a field reads nothing and goes on at the first prompt",
                      "READ >\r\nREPLY done^M\r\n",
                      {{"\r12 G0ABC  Subject\r", ""}, {">\r", "done\r"}}}),
    case_name<StatementCase>);

namespace {

// A script that ends in an error: the message, and that it ends the script.
struct ErrorCase {
    const char* what;
    // Runs from its first line without a wait for "go", since the errors have to show with no
    // caller connected.
    std::string script;
    std::string message;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class ScriptError : public ScriptTest, public testing::WithParamInterface<ErrorCase> {};

// Also expected where a known keyword is not written exactly: in small letters, after a tab, or
// with a blank too many or too few.
const char* const UNRECOGNISED = "Unrecognised Command In Script File";
const char* const MALFORMED_SCAN = "Malformed SCAN In Script File";

// Builds scripts that reach or pass a nesting or count limit; zero times gives an empty text.
std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

}  // namespace

TEST_P(ScriptError, ShowsItsMessageAndEndsTheScript) {
    const ErrorCase& c = GetParam();
    // The added DISPLAY would show its text if the script went on after the error.
    start_script(c.script + "DISPLAY not reached^M\r\n");
    ASSERT_TRUE(vm.expect_screen(c.message));
    EXPECT_TRUE(vm.screen_contains("System Error"));
    EXPECT_TRUE(vm.screen_contains("Press Any Key"));
    // The box waits for a key. The checks below come after it has closed, so that the box cannot
    // hide the text of a script that went on.
    vm.press("x");
    vm.run_for(1);
    EXPECT_FALSE(vm.screen_contains(c.message)) << "the box has gone";
    // A null script_file is how these tests tell that no script is running.
    EXPECT_EQ(script_run.script_file, nullptr);
    EXPECT_FALSE(vm.screen_contains("not reached"));
}

// The limits are nine IFs to a scan and nine open DOs, so ten of either fail. In the scan without
// its ENDSCAN, the one that is there closes the inner scan and leaves the outer one open. For
// TIMEOUT, a missing number makes the statement unrecognised, while a number without a separate
// label after it gives the label message: "3x y" fails because no blank follows the 3.
INSTANTIATE_TEST_SUITE_P(
    Errors, ScriptError,
    testing::Values(ErrorCase{"an unknown statement", "HELLO\r\n", UNRECOGNISED},
                    ErrorCase{"a keyword in small letters", "reply x\r\n", UNRECOGNISED},
                    ErrorCase{"stop with a trailing blank", "STOP \r\n", UNRECOGNISED},
                    ErrorCase{"a statement indented with a tab", "\tSTOP\r\n", UNRECOGNISED},
                    ErrorCase{"a keyword without its blank", "WHEN\r\n", UNRECOGNISED},
                    ErrorCase{"a goto to no label", "GOTO nowhere\r\n:elsewhere\r\n",
                              "Missing GOTO Label In Script File"},
                    ErrorCase{"a label with a trailing blank is another label", "GOTO x\r\n:x \r\n",
                              "Missing GOTO Label In Script File"},
                    ErrorCase{"a scan without its endscan", "SCAN\r\nIF x\r\nSCAN\r\nENDSCAN\r\n", MALFORMED_SCAN},
                    ErrorCase{"an if outside a scan", "IF x\r\n", MALFORMED_SCAN},
                    ErrorCase{"the tenth if of a scan", "SCAN\r\n" + repeated("IF x\r\n", 10) + "ENDSCAN\r\n",
                              "Too many IF's In Script File"},
                    ErrorCase{"the tenth level of do", repeated("DO\r\n", 10), "DO's Nested Too Deep In Script File"},
                    ErrorCase{"an until without its do", "UNTIL x\r\n", "No DO In Script File"},
                    ErrorCase{"collect without a label", "COLLECT GB7BBS\r\n", "No GOTO label In COLLECT"},
                    ErrorCase{"reverse without a label", "REVERSE   \r\n", "No GOTO label In REVERSE"},
                    ErrorCase{"forward with nothing collected", "FORWARD BBS\r\n", "Nothing COLLECT'ed"},
                    ErrorCase{"timeout without a label", "TIMEOUT 3\r\n", "No GOTO label In TIMEOUT"},
                    ErrorCase{"timeout with blanks for a label", "TIMEOUT 3   \r\n", "No GOTO label In TIMEOUT"},
                    ErrorCase{"timeout without minutes", "TIMEOUT soon x\r\n", UNRECOGNISED},
                    ErrorCase{"timeout minutes run into the label", "TIMEOUT 3x y\r\n", "No GOTO label In TIMEOUT"}),
    case_name<ErrorCase>);

TEST_F(ScriptTest, NineIfsAndNineLevelsOfDoAreAllowed) {
    // The accepted side of both limits in one script: nine IFs, then nine DOs that stay open until
    // the UNTIL.
    start_script("SCAN\r\n" + repeated("IF x\r\n", 9) + "ENDSCAN\r\n" + repeated("DO\r\n", 9) + "UNTIL y\r\n");
    // Reaching the scan state shows that nine IFs were accepted. The caller connects after that,
    // so no "go" is needed to hold the script back.
    ASSERT_TRUE(vm.run_until([] { return script_run.script_state == SCRIPT_SCAN; }, 10));
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(5);
    // Matches an IF without lines of its own, so the script passes the ENDSCAN and opens the nine
    // loops. The UNTIL state below is reached only if the ninth DO was accepted too.
    vm.send(s, "x");
    EXPECT_TRUE(vm.run_until([] { return script_run.script_state == SCRIPT_UNTIL; }, 10));
    EXPECT_FALSE(vm.screen_contains("System Error"));
}

TEST_F(ScriptTest, ReplyWithoutCarriageReturnLeavesTheTextInTheInputLine) {
    // The WHEN keeps the script running after the REPLY, so that the test can wait for a known
    // statement before it looks at the input line.
    Station& s = run_with_caller("REPLY half typed\r\nWHEN end\r\n");
    ASSERT_TRUE(vm.run_until([] { return script_run.script_line == "WHEN end"; }, 10));
    EXPECT_EQ(terminal_keyboard.input_line, "half typed");
    vm.run_for(3);
    EXPECT_EQ(s.received(), "") << "the line is not sent";
}

TEST_F(ScriptTest, AFunctionKeyTextDoesNotEndAWait) {
    std::string settings = main_settings();
    // Replaces the first pair of empty texts in the settings, five characters long, which gives
    // Shift-F1 the text "hello ". The file is written before run_with_caller() starts the program.
    settings.replace(settings.find("\"\",\"\""), 5, "\"hello \",\"\"");
    vm.write_file("vorn.cfg", settings);
    Station& s = run_with_caller("WHEN end\r\n" + MATCHED);
    ASSERT_TRUE(vm.run_until([] { return script_run.script_line == "WHEN end"; }, 10));
    vm.press("Shift-F1");
    vm.run_for(3);
    EXPECT_EQ(terminal_keyboard.input_line, "hello ") << "the text is typed";
    // The key's text has gone into the input line and not through the received text that WHEN
    // compares.
    EXPECT_EQ(script_run.script_state, SCRIPT_WHEN) << "the script still waits";
    EXPECT_EQ(terminal_keyboard.typeahead_playing, -1);
    EXPECT_EQ(s.received(), "");
    vm.send(s, "end");
    // The key's text had no return and was still in the input line, so the REPLY is added to it
    // and its ^M sends both as one line.
    ASSERT_TRUE(vm.run_until([&] { return s.received() == "hello matched\r"; }, 10)) << s.received();
}

TEST_F(ScriptTest, LogTakesTheNextFreeNumberAndCapturesUntilEndlog) {
    // With 001 and 002 taken, the log has to go to QSO.003 and leave the older files as they are.
    vm.write_file("log/QSO.001", "first");
    vm.write_file("log/QSO.002", "second");
    Station& s = run_with_caller("LOG QSO\r\nWHEN end\r\nENDLOG\r\nREPLY closed^M\r\n");
    // Nothing may be sent before the capture is on, or the start of the text would be missing from
    // the log.
    ASSERT_TRUE(vm.run_until([] { return capture.capture_active == 1; }, 10));
    // The capture field on the screen is five characters wide, so "<ON< " is filled up with a
    // blank to the length of ">OFF>".
    EXPECT_EQ(vm.row(18).substr(46, 5), "<ON< ");
    vm.send(s, "hello\rthe end");
    ASSERT_TRUE(vm.run_until([&] { return s.received() == "closed\r"; }, 10)) << s.received();
    EXPECT_EQ(capture.capture_active, 0);
    EXPECT_EQ(vm.row(18).substr(46, 5), ">OFF>");
    // The return is stored as return and line feed, and a Ctrl-Z closes the file. The "end" that
    // finishes the wait is still captured, because ENDLOG runs after the match.
    EXPECT_EQ(vm.read_file("log/QSO.003"), "hello\r\nthe end\x1A") << "received text as the terminal shows it";
    EXPECT_EQ(vm.read_file("log/QSO.001"), "first");
}

TEST_F(ScriptTest, ALogThatCannotBeCreatedLeavesTheCaptureOff) {
    // No log folder in this home.
    Station& s = run_with_caller("LOG QSO\r\n" + MATCHED);
    // The reply shows that the script goes on after a LOG that failed, without an error box to
    // hold it up.
    ASSERT_TRUE(vm.run_until([&] { return s.received() == "matched\r"; }, 10)) << s.received();
    EXPECT_EQ(capture.capture_active, 0);
    EXPECT_EQ(vm.row(18).substr(46, 5), ">OFF>");
}

TEST_F(ScriptTest, RunGoesThroughTheShellInTheHomeDirectoryAndTheScriptGoesOn) {
    std::vector<std::string> ran;
    std::string directory;
    // Stands in for the start of a program: it notes the arguments and the working directory at
    // that moment, then really runs the command, so that its redirection can be checked on disk.
    vm.on_program([&](const std::vector<std::string>& argv) {
        ran = argv;
        // getcwd allocates the buffer itself when given a null pointer, so it has to be released
        // with free and not delete.
        std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
        directory = cwd ? cwd.get() : "";
        // The command is the third argument, after the shell and "-c"; with any other number of
        // arguments argv[2] is not touched and -1 is returned.
        return argv.size() == 3 ? std::system(argv[2].c_str()) : -1;
    });
    // Written for the sake of its folder, which dos_chdir needs below.
    vm.write_file("sub/x", "");
    Station& s = run_with_caller("RUN echo ran > ran.txt; exit 3\r\n" + MATCHED);
    ASSERT_EQ(dos_chdir(vm.home() + "sub"), 0) << "the DOS directory is elsewhere when the command runs";
    ASSERT_TRUE(vm.run_until([&] { return s.received() == "matched\r"; }, 10)) << s.received();
    // The command stays one argument, semicolon and redirection included, so that the shell takes
    // it apart.
    EXPECT_EQ(ran, (std::vector<std::string>{"/bin/sh", "-c", "echo ran > ran.txt; exit 3"}));
    // The home path ends with a slash and the result of getcwd does not.
    EXPECT_EQ(directory + "/", vm.home());
    EXPECT_EQ(vm.read_file("ran.txt"), "ran\n");
    EXPECT_TRUE(vm.screen_contains("Terminal Driver")) << "the screen is back";
    EXPECT_FALSE(vm.finished()) << "the command's exit status ends nothing";
}

TEST_F(ScriptTest, DisplayAndPrint) {
    run_with_caller("DISPLAY On the screen^M\r\nPRINT On paper^M\r\n");
    ASSERT_TRUE(vm.expect_screen("On the screen"));
    vm.run_for(1);
    // The ^M of the statement reaches the printer as return and line feed.
    EXPECT_EQ(vm.printer(), "On paper\r\n");
    EXPECT_EQ(script_run.script_file, nullptr);
}

// ---- Where scripts start and end -------------------------------------------------------

TEST_F(ScriptTest, TheStartUpScriptRunsOnceTheScreenIsUp) {
    vm.write_file("script/vorninit.scr", "DISPLAY started^M\r\n");
    start();
    ASSERT_TRUE(vm.expect_screen("started"));
    // The script's text could be overwritten by the start-up box if it ran earlier, so the box
    // must be gone once "started" shows.
    EXPECT_FALSE(vm.screen_contains("VORN Driver V 1.40")) << "after the start-up box";
    EXPECT_EQ(script_run.script_file, nullptr);
}

TEST_F(ScriptTest, AScriptFromTheCommandLineTakesThePlaceOfTheStartUpScript) {
    vm.write_file("script/vorninit.scr", "DISPLAY from vorninit^M\r\n");
    start_script("DISPLAY from the command line^M\r\n");
    ASSERT_TRUE(vm.expect_screen("from the command line"));
    // Leaves the start-up script time to show its text, in case it ran after the one from the
    // command line.
    vm.run_for(2);
    EXPECT_FALSE(vm.screen_contains("from vorninit"));
}

TEST_F(ScriptTest, TheExitScriptRunsAndTheProgramEndsWhenItEnds) {
    vm.write_file("script/vornexit.scr", "WHEN bye\r\n");
    // With an empty text the script is just the wait for "go" and has ended by now, so the exit
    // script starts with no other running. The caller stays connected to send "bye".
    Station& s = run_with_caller("");
    vm.press("Alt-X");
    ASSERT_TRUE(vm.expect_screen("Exit Program ?"));
    vm.press("y");
    vm.run_for(5);
    EXPECT_FALSE(vm.finished()) << "the exit script waits";
    vm.send(s, "bye");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.console(), "Ok, bye bye .....\n");
}

TEST_F(ScriptTest, ASecondAltXEndsTheProgramWhileTheExitScriptWaits) {
    vm.write_file("script/vornexit.scr", "WHEN bye\r\n");
    start();
    ASSERT_TRUE(vm.run_until([&] { return !vm.screen_contains("VORN Driver V 1.40"); }, 10));
    // The first round starts the exit script, which waits for a "bye" that no caller is there to
    // send. The second round has to end the program all the same.
    for (int round = 0; round < 2; ++round) {
        vm.press("Alt-X");
        ASSERT_TRUE(vm.expect_screen("Exit Program ?"));
        vm.press("y");
        vm.run_for(2);
    }
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.console(), "Ok, bye bye .....\n");
}

TEST_F(ScriptTest, AltGWithAnEmptyNameStopsTheRunningScript) {
    run_with_caller("WHEN end\r\n");
    // Makes sure that the script has passed its first wait and is still running, so that the null
    // script_file below is due to Alt-G.
    ASSERT_TRUE(vm.run_until([] { return script_run.script_line == "WHEN end"; }, 10));
    vm.press("Alt-G");
    ASSERT_TRUE(vm.expect_screen("Enter Filename > "));
    vm.press("Esc");  // no name (Enter on an empty field picks from the directory)
    vm.run_for(1);
    EXPECT_EQ(script_run.script_file, nullptr);
    EXPECT_EQ(script_run.script_state, SCRIPT_NONE);
}

TEST_F(ScriptTest, AnUnattendedStationEndsAFailedScriptWithoutWaitingForAKey) {
    // Set before the start, as the script fails as soon as it runs. The test presses no key, so an
    // error box that waited for one would keep script_file set until the 30 seconds were over.
    vm.set_attended(false);
    start_script("HELLO\r\n");
    ASSERT_TRUE(vm.run_until([] { return script_run.script_file == nullptr; }, 30));
    EXPECT_FALSE(vm.screen_contains("System Error"));
}

// ---- TIMEOUT ----------------------------------------------------------------------------

namespace {

// A wait after "TIMEOUT 2 late", and how the caller takes part: whether the
// script goes on at the label once two minutes pass without what it waits
// for.
struct TimeoutCase {
    const char* what;
    // Followed by a REPLY of "came", so a wait that wrongly succeeds shows as a different answer
    // from the timeout's "late".
    std::string wait;  // the statements that wait
    // Empty for a silent caller. Otherwise it is text that does not satisfy the wait, and so must
    // not restart its clock.
    std::string sent;  // what the caller sends every 30 seconds meanwhile
};
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.what; }

class ScriptTimeout : public ScriptTest, public testing::WithParamInterface<TimeoutCase> {};

// Put behind a STOP by the tests, so that "late" can be reached by the jump of the timeout but not
// by running on from the lines above.
const std::string LATE = ":late\r\nREPLY late^M\r\n";

}  // namespace

TEST_P(ScriptTimeout, AWaitThatSeesNothingItWaitsForGoesOnAtTheLabel) {
    const TimeoutCase& c = GetParam();
    Station& s = run_with_caller("TIMEOUT 2 late\r\n" + c.wait + "REPLY came^M\r\nSTOP\r\n" + LATE);
    // Three rounds of 30 seconds, with the two seconds in run_with_caller(), bring the wait to
    // about 92 of its 120 seconds.
    for (int half_minute = 1; half_minute < 4; ++half_minute) {
        if (!c.sent.empty()) vm.send(s, c.sent);
        vm.run_for(30);
    }
    EXPECT_EQ(s.received(), "") << "still waiting after a minute and a half";
    // Now about 127 seconds have passed, just beyond the two minutes. Had the text sent at about
    // 62 seconds restarted the clock, the timeout would come near 182 and nothing would be
    // received yet.
    vm.run_for(35);
    EXPECT_EQ(s.received(), "late\r") << vm.report();
    EXPECT_EQ(script_run.script_file, nullptr);
}

// The loop begins a new pass at each character of "chatter", yet its clock must run on. READ does
// find a line with its field in "1 G0ABC", but a collected line is not the prompt it waits for, so
// it times out as well.
INSTANTIATE_TEST_SUITE_P(Waits, ScriptTimeout,
                         testing::Values(TimeoutCase{"when", "WHEN hello\r\n", ""},
                                         TimeoutCase{"when with other lines coming", "WHEN hello\r\n", "chatter\r"},
                                         TimeoutCase{"scan", "SCAN\r\nIF one\r\nIF two\r\nENDSCAN\r\n", "three\r"},
                                         TimeoutCase{"a loop run for every character", "DO\r\nUNTIL hello\r\n",
                                                     "chatter\r"},
                                         TimeoutCase{"read", "READ BBS>,G0ABC\r\n", "1 G0ABC\r"}),
                         case_name<TimeoutCase>);

TEST_F(ScriptTimeout, WhatCameInTimeStartsTheClockOfTheNextWaitAgain) {
    Station& s = run_with_caller("TIMEOUT 2 late\r\nWHEN one\r\nWHEN two\r\nREPLY came^M\r\nSTOP\r\n" + LATE);
    // 90 seconds twice make 180, more than the two minutes, but neither wait alone reaches 120.
    // "late" would come here if the clock ran on from the first WHEN into the second.
    vm.run_for(90);
    vm.send(s, "one\r");
    vm.run_for(90);
    vm.send(s, "two\r");
    vm.run_for(5);
    EXPECT_EQ(s.received(), "came\r") << vm.report();
}

TEST_F(ScriptTimeout, ZeroMinutesWaitsForEverAgain) {
    // The second TIMEOUT replaces the first: with 0 minutes its label is never used, though it
    // still has to be given. The 300 seconds below are five times the one minute set before.
    Station& s = run_with_caller("TIMEOUT 1 late\r\nTIMEOUT 0 late\r\nWHEN hello\r\nREPLY came^M\r\nSTOP\r\n" + LATE);
    vm.run_for(300);
    EXPECT_EQ(s.received(), "");
    vm.send(s, "hello");
    vm.run_for(5);
    EXPECT_EQ(s.received(), "came\r");
}
