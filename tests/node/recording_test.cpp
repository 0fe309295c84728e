// Recordings of the node's traffic, and their replay: a session recorded
// and played into a fresh station leaves the same PMS base.
#include "node/recording.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "harness/case_name.h"
#include "pms/pms_fixture.h"

namespace {

// Runs the whole program on a VirtualMachine with its own clock, records a caller's session as
// text and plays recordings into other machines. The settings come first, then record_open or
// replay_open on the node, then the start of the program. Replay times count from replay_open, so
// the tests that time the end note the clock right after it. The remaining tests do not start the
// program: they check the byte escaping, the refusal of bad recordings and the mode of the
// recorder's file.
const char* const BASE_FILES[] = {"pms/vornpms.sys", "pms/vornpms.usr", "pms/vornpms.idx", "pms/vornpms.msg"};

// The station's settings on a machine, with an empty message base.
void set_up_station(VirtualMachine& vm) {
    vm.node().set_own_call("G0ABC");
    vm.node().set_link_port(1);
    vm.write_file("vorn.cfg", main_settings());
    vm.write_file("pms/vornpms.cfg", pms_test::pms_settings());
}

// Waits until the program has ended, so the base files are compared after it has gone. A failed
// ASSERT returns from this helper only; the calling test runs on, marked as failed.
void stop(VirtualMachine& vm) {
    vm.press("Alt-X");
    ASSERT_TRUE(vm.expect_screen("Exit Program ?"));
    vm.press("y");
    ASSERT_TRUE(vm.run_to_exit(5));
}

class RecordingTest : public pms_test::PmsSessionTest {
protected:
    void SetUp() override {
        PmsSessionTest::SetUp();
        std::string error;
        ASSERT_TRUE(vm.node().record_open(vm.home() + "session.rec", error)) << error;
    }
    // A new user logs on, thinks for a hundred seconds, leaves the sysop a
    // message and logs off.
    void session() {
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
        Station& s = call_pms();
        register_as(s, "Fred", pms_test::user_prompt("G4XYZ", "Fred", 1));
        vm.run_for(100);
        command(s, "S G0ABC", "Subject:\r");
        command(s, "Antenna", "Enter Text - Ctrl Z or /ex to end\r");
        command(s, "The new beam is up.\r/ex", pms_test::user_prompt("G4XYZ", "Fred", 2));
        vm.send(s, "B\r");
        ASSERT_TRUE(vm.run_until([&] { return !s.connected(); }, 20));
        vm.run_for(5);
        stop(vm);
    }
};

}  // namespace

TEST_F(RecordingTest, IsPlainTextOfEveryEvent) {
    session();
    std::string text = vm.read_file("session.rec");
    EXPECT_EQ(text.rfind("VORN RECORDING 1\n# started 2024-03-01 10:00:00 GMT", 0), 0u) << text;
    // The pattern starts at the space after the event's time, which is left unchecked. CR and LF
    // in the data are written as escapes; the real newline ends the event.
    for (const char* event : {" G4XYZ connect G0ABC\n", " G4XYZ received [VORN-1.40-$]\\r\n", " G4XYZ sent PMS\\r\n",
                              " G4XYZ sent S G0ABC\\r\n", " G4XYZ ended\n"})
        EXPECT_NE(text.find(event), std::string::npos) << event << " in\n" << text;
}

TEST_F(RecordingTest, ReplayedGivesTheSameBase) {
    session();
    VirtualMachine replayed;
    set_up_station(replayed);
    replayed.write_file("session.rec", vm.read_file("session.rec"));
    std::string error;
    ASSERT_TRUE(replayed.node().replay_open(replayed.home() + "session.rec", 1, error)) << error;
    replayed.start_vorn({"-C"});
    ASSERT_TRUE(replayed.expect_main_screen());
    // Runs for the first machine's whole clock reading, which is at least as long as its
    // recording, so every event comes due before the exit. The cast keeps the fraction: 130500 ms
    // would give 130.5 seconds, not 130.
    replayed.run_for(static_cast<double>(vm.now_ms()) / 1000);
    stop(replayed);
    for (const char* file : BASE_FILES) {
        ASSERT_TRUE(replayed.file_exists(file)) << file;
        EXPECT_EQ(replayed.read_file(file), vm.read_file(file)) << file;
    }
}

TEST_F(RecordingTest, ReplayedTenTimesAsFastStoresTheMessage) {
    session();
    VirtualMachine replayed;
    set_up_station(replayed);
    replayed.write_file("session.rec", vm.read_file("session.rec"));
    std::string error;
    ASSERT_TRUE(replayed.node().replay_open(replayed.home() + "session.rec", 10, error)) << error;
    replayed.start_vorn({"-C"});
    ASSERT_TRUE(replayed.expect_main_screen());
    // At the recorded speed the user's pause alone would take 100 seconds, so finding the text
    // within 25 shows that the waits are divided by ten.
    EXPECT_TRUE(replayed.run_until(
        [&] { return replayed.read_file("pms/vornpms.msg").find("beam is up") != std::string::npos; }, 25))
        << "the hundred seconds of thought take ten\n"
        << replayed.report();
    replayed.run_for(2);
    stop(replayed);
}

namespace {

// One recording that replay_open must refuse. The error is matched as a part of the message, so a
// case can pin the line, the reason or both.
struct BadRecording {
    const char* what;
    std::string text;
    std::string error;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in BadRecording's namespace;
// without it a failure prints the object's raw bytes.
void PrintTo(const BadRecording& c, std::ostream* os) { *os << c.what; }

class ReplayRefuses : public testing::TestWithParam<BadRecording> {};

}  // namespace

TEST_P(ReplayRefuses, ABadRecordingWithTheLineAtFault) {
    const BadRecording& c = GetParam();
    VirtualMachine vm;
    vm.write_file("bad.rec", c.text);
    std::string error;
    EXPECT_FALSE(vm.node().replay_open(vm.home() + "bad.rec", 1, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayRefuses,
    testing::Values(
        BadRecording{"no first line", "1.000 G4XYZ connect G0ABC\n", "is no recording"},
        BadRecording{"a time without milliseconds", "VORN RECORDING 1\n1 G4XYZ connect G0ABC\n", "line 2: a time"},
        BadRecording{"no callsign", "VORN RECORDING 1\n1.000 G4/XYZ connect G0ABC\n", "line 2: \"G4/XYZ\" is not"},
        BadRecording{"bytes outside a connection", "VORN RECORDING 1\n1.000 G4XYZ sent hi\n", "outside a connection"},
        BadRecording{"a bad escape", "VORN RECORDING 1\n1.000 G4XYZ connect G0ABC\n2.000 G4XYZ sent \\q\n",
                     "line 3: \"sent\" is no event"},
        BadRecording{"an unknown event", "VORN RECORDING 1\n1.000 G4XYZ connect G0ABC\n2.000 G4XYZ waves\n",
                     "line 3: \"waves\""}),
    case_name<BadRecording>);

TEST(TapEscape, EveryByteComesBack) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    std::string text = tap_escape(bytes);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "one line";
    std::string back;
    ASSERT_TRUE(tap_unescape(text, back));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(tap_escape("PMS\r\\ok\x1A"), "PMS\\r\\\\ok\\x1A");
    // Cut escapes are refused, not passed on as text: a lone backslash at the end, and an x with
    // one hex digit.
    EXPECT_FALSE(tap_unescape("cut\\", back));
    EXPECT_FALSE(tap_unescape("\\x4", back));
}

// A station marked "called" waits for the program's call, and its later events keep their distance
// from the connection, not from the start. Here 302 - 300 puts the greeting 2 seconds after the
// connection and 310 - 300 the disconnect 10 seconds after it, although the call is made long
// before 300 seconds have passed.
TEST(Replay, AStationTheProgramCallsAnswersAsItDid) {
    VirtualMachine vm;
    set_up_station(vm);
    vm.write_file("bbs.rec",
                  "VORN RECORDING 1\n"
                  "300.000 GB7BBS called\n"
                  "302.000 GB7BBS sent Hello from the BBS\\r\n"
                  "310.000 GB7BBS disconnect\n");
    std::string error;
    ASSERT_TRUE(vm.node().replay_open(vm.home() + "bbs.rec", 1, error)) << error;
    vm.start_vorn({"-C"});
    ASSERT_TRUE(vm.expect_main_screen());
    vm.run_for(20);
    EXPECT_FALSE(vm.screen_contains("Hello from the BBS")) << "a station called by the node waits for the call";
    vm.type("C GB7BBS\r");
    ASSERT_TRUE(vm.expect_screen("*** CONNECTED to GB7BBS", 5));
    uint64_t connected = vm.now_ms();
    ASSERT_TRUE(vm.expect_screen("Hello from the BBS", 5));
    // The clock is read only once the screen shows the connection, a little after it was made, so
    // the gap seen can fall short of 2000 ms; 100 ms are allowed for that.
    EXPECT_GE(vm.now_ms() - connected, 1900u) << "two seconds after the connection, as recorded";
    EXPECT_TRUE(vm.expect_screen("*** DISCONNECTED", 15));
}

namespace {

// A caller that connects ten seconds in (the program has started by then),
// says hello a second later and leaves two seconds after that.
const char HELLO_RECORDING[] =
    "VORN RECORDING 1\n"
    "10.000 G4XYZ connect G0ABC\n"
    "11.000 G4XYZ sent Hello\\r\n"
    "13.000 G4XYZ disconnect\n";

// The status line's text where the radio's state shows.
std::string replay_mark(const VirtualMachine& vm) { return vm.glyphs(18, 21, 10); }

}  // namespace

TEST(Replay, EndsWhenPlayedOutAndSaysWhatItPlayed) {
    VirtualMachine vm;
    set_up_station(vm);
    vm.write_file("hello.rec", HELLO_RECORDING);
    std::string error;
    ASSERT_TRUE(vm.node().replay_open(vm.home() + "hello.rec", 1, error)) << error;
    vm.start_vorn({"-C"});
    ASSERT_TRUE(vm.expect_main_screen());
    ASSERT_TRUE(vm.expect_screen("*** CONNECTED to G4XYZ", 15));
    EXPECT_FALSE(vm.node().replay()->ended()) << "the caller is still connected";
    EXPECT_EQ(replay_mark(vm), "          ");
    ASSERT_TRUE(vm.run_until([&] { return vm.node().replay()->ended(); }, 10)) << vm.report();
    EXPECT_TRUE(vm.expect_screen("Hello", 2));
    EXPECT_TRUE(vm.expect_screen("*** DISCONNECTED", 2));
    std::string summary = vm.node().replay()->summary();
    // The escaped CR counts as one byte, so it makes 6 with Hello; the newline after it only ends
    // the event's line.
    EXPECT_EQ(summary.rfind("the replay of " + vm.home() + "hello.rec has ended: 1 station, 6 bytes sent, ", 0), 0u)
        << summary;
    EXPECT_NE(summary.find(" received, 13.0 seconds"), std::string::npos) << summary;
    // The space before the 0 matters: a count such as 120 also ends in "0 received".
    EXPECT_EQ(summary.find(" 0 received"), std::string::npos) << "the program's greeting reached the caller";
    EXPECT_TRUE(vm.run_until([&] { return replay_mark(vm) == "Replay End"; }, 2)) << vm.dump();
    stop(vm);
}

// A station the program was to call, and does not, is waited for a minute
// past its time; then the replay has nothing left to play.
TEST(Replay, ACallTheProgramNeverMakesIsGivenUpAfterAMinute) {
    VirtualMachine vm;
    set_up_station(vm);
    vm.write_file("bbs.rec",
                  "VORN RECORDING 1\n"
                  "10.000 GB7BBS called\n"
                  "12.000 GB7BBS sent Hello from the BBS\\r\n"
                  "20.000 GB7BBS disconnect\n");
    std::string error;
    ASSERT_TRUE(vm.node().replay_open(vm.home() + "bbs.rec", 1, error)) << error;
    uint64_t opened = vm.now_ms();
    vm.start_vorn({"-C"});
    ASSERT_TRUE(vm.expect_main_screen());
    ASSERT_TRUE(vm.run_until([&] { return vm.node().replay()->ended(); }, 120)) << vm.report();
    // The call is due at 10 s and waited for 60 s more, which gives 70000 ms; the bound below
    // leaves one second for the end to be noticed.
    EXPECT_GE(vm.now_ms() - opened, 70000u) << "ten seconds to the call, a minute's wait";
    EXPECT_LT(vm.now_ms() - opened, 71000u);
    // The greeting at 12 s and the disconnect at 20 s hang on the call, so neither is played and
    // no station is counted.
    EXPECT_NE(vm.node().replay()->summary().find(": 0 stations, 0 bytes sent, 0 received, 70.0 seconds"),
              std::string::npos)
        << vm.node().replay()->summary();
    stop(vm);
}

// A call given up while another station is still connected leaves the
// replay going, and time with it, until that station has gone.
TEST(Replay, EndsWithTheLastStationAfterACallIsGivenUp) {
    VirtualMachine vm;
    set_up_station(vm);
    vm.write_file("two.rec",
                  "VORN RECORDING 1\n"
                  "10.000 GB7BBS called\n"
                  "20.000 G4XYZ connect G0ABC\n"
                  "100.000 G4XYZ disconnect\n");
    std::string error;
    ASSERT_TRUE(vm.node().replay_open(vm.home() + "two.rec", 1, error)) << error;
    uint64_t opened = vm.now_ms();
    vm.start_vorn({"-C"});
    ASSERT_TRUE(vm.expect_main_screen());
    // Brings the clock to 90 s after the opening, whatever the start took: after 3 s it runs 87
    // more. That lies between the call given up at 70 s and G4XYZ leaving at 100 s.
    vm.run_for(90 - static_cast<double>(vm.now_ms() - opened) / 1000);
    EXPECT_FALSE(vm.node().replay()->ended()) << "G4XYZ is still connected";
    ASSERT_TRUE(vm.run_until([&] { return vm.node().replay()->ended(); }, 20)) << vm.report();
    EXPECT_GE(vm.now_ms() - opened, 100000u);
    EXPECT_NE(vm.node().replay()->summary().find(": 1 station, 0 bytes sent, "), std::string::npos)
        << vm.node().replay()->summary();
    stop(vm);
}

// A script's BBS password passes through a recording in the clear: a new
// one, and one written over, are the owner's alone, whatever the umask.
TEST(Recorder, TheFileIsReadableByTheOwnerOnly) {
    VirtualMachine vm;
    const std::string path = vm.home() + "session.rec";
    for (mode_t mask : {mode_t{022}, mode_t{0}}) {
        for (bool there : {false, true}) {
            SCOPED_TRACE("umask " + std::to_string(mask) + (there ? ", a file there" : ", a new file"));
            std::filesystem::remove(path);
            if (there) {
                vm.write_file("session.rec", "old\n");
                // The mode given when a file is opened applies only to one being created, so a
                // file already there at 0644 shows whether the recorder changes the mode as well.
                ASSERT_EQ(chmod(path.c_str(), 0644), 0);
            }
            // The umask belongs to the whole process, so it is put back before the ASSERT below
            // can leave the test.
            mode_t old = umask(mask);
            Recorder recorder;
            std::string error;
            bool opened = recorder.open(path, 0, error);
            umask(old);
            ASSERT_TRUE(opened) << error;
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            // The recorder is still open here, so the header must have reached the file by the
            // time open returns, in place of the old contents.
            EXPECT_EQ(vm.read_file("session.rec").rfind("VORN RECORDING 1\n", 0), 0u);
        }
    }
}
