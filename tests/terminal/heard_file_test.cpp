// The heard lists kept across runs in heard.txt: written at shutdown and
// every five minutes, read at start-up; a damaged file is not read.
#include <gtest/gtest.h>

#include "harness/case_name.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "platform/host.h"
#include "terminal/heard.h"

namespace {

// Runs the whole program in a virtual machine, lets two stations be heard and checks what ends up
// in heard.txt. A run ends by the operator's Alt-X or by an exit forced from a device, and one
// test just waits for the timed save. A restart is played by a second machine that is given the
// first one's saved text. Files must be in place before start(), as the program reads them while
// starting. The loaded lists are read straight from the global heard.
class HeardFileTest : public testing::Test {
protected:
    void SetUp() override { vm.write_file("vorn.cfg", main_settings()); }
    void start() {
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
    // The two frames are a second apart, so their times differ and the order of the list shows.
    // The one to BEACON adds a station but no pair.
    void hear_stations() {
        vm.station("G8ZZZ").send_ui("BEACON", "hello");
        vm.run_for(1);
        vm.station("G4AAA").send_ui("G4BBB", "are you there");
        vm.run_for(1);
    }
    void stop() {
        vm.press("Alt-X");
        ASSERT_TRUE(vm.expect_screen("Exit Program ?"));
        vm.press("y");
        ASSERT_TRUE(vm.run_to_exit(5));
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(HeardFileTest, TheListsOutliveARestart) {
    start();
    hear_stations();
    stop();
    std::string saved = vm.read_file("heard.txt");
    // Stations come newest first with their time in seconds and their port, then the pairs.
    // 1709287205 is 10:00:05 on 1 March 2024, the time the MH reply below shows for G8ZZZ.
    EXPECT_EQ(saved, "VORN HEARD 1\r\nS G4AAA 1709287206 1\r\nS G8ZZZ 1709287205 1\r\nC G4AAA G4BBB\r\n");

    VirtualMachine next;
    next.write_file("vorn.cfg", main_settings());
    next.write_file("heard.txt", saved);
    next.start_vorn({"-C"});
    ASSERT_TRUE(next.expect_main_screen());
    // The pair is checked in memory because the MH reply lists only stations.
    EXPECT_EQ(heard.heard_connects[0].source, "G4AAA");
    EXPECT_EQ(heard.heard_connects[0].destination, "G4BBB");
    Station& asker = next.station("G4QQQ");
    ASSERT_TRUE(next.connect(asker, "MH"));
    EXPECT_TRUE(next.expect_received(asker, "\r1 G4AAA      10:00:06 01/03/24\r1 G8ZZZ      10:00:05 01/03/24\r\r"))
        << "the stations heard in the run before";
    next.run_until([&] { return !asker.connected(); }, 10);
}

namespace {

// Stops the program from outside, as a termination signal does.
class Stopper : public Device {
public:
    // Does nothing until armed, so the program can start and hear the stations first.
    void service(uint64_t) override {
        if (armed) pc_exit(143);
    }
    bool armed = false;
};

}  // namespace

TEST_F(HeardFileTest, AStationStoppedFromOutsideKeepsThem) {
    Stopper stopper;
    pc_attach(&stopper);
    start();
    hear_stations();
    stopper.armed = true;
    EXPECT_TRUE(vm.run_to_exit(2));
    // The machine was given a pointer to a local object, so it is detached before that object goes
    // out of scope.
    pc_detach(&stopper);
    EXPECT_EQ(vm.exit_code(), 143);
    EXPECT_NE(vm.read_file("heard.txt").find("S G8ZZZ "), std::string::npos);
}

TEST_F(HeardFileTest, WrittenEveryFiveMinutes) {
    start();
    hear_stations();
    // 200 seconds stay short of the five minutes; the further 110 take the run past them, to a
    // little over 310.
    vm.run_for(200);
    EXPECT_FALSE(vm.file_exists("heard.txt"));
    vm.run_for(110);
    EXPECT_NE(vm.read_file("heard.txt").find("S G8ZZZ "), std::string::npos);
}

namespace {

struct DamageCase {
    const char* what;
    std::string file;
    // Counted from 1, with the "VORN HEARD" line as the first.
    int line;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class HeardFileDamage : public HeardFileTest, public testing::WithParamInterface<DamageCase> {};

std::string many_stations(int n) {
    std::string text = "VORN HEARD 1\n";
    for (int i = 0; i < n; ++i) text += "S G4A" + std::string(1, static_cast<char>('A' + i)) + " 1709287205 1\n";
    return text;
}

}  // namespace

TEST_P(HeardFileDamage, IsNotReadAndTheDebugLogSaysSo) {
    const DamageCase& c = GetParam();
    vm.write_file("heard.txt", c.file);
    start();
    EXPECT_TRUE(heard.heard_list[0].call.empty()) << "nothing of a damaged file is taken";
    EXPECT_TRUE(heard.heard_connects[0].source.empty());
    EXPECT_NE(vm.read_file("debug.log")
                  .find("heard.txt is damaged at line " + std::to_string(c.line) + ": the heard lists start empty\r\n"),
              std::string::npos)
        << vm.read_file("debug.log");
}

// Port 65536 is one more than sixteen bits hold. The literal with the bell is split because a hex
// escape takes in every hex digit after it, and B is one. The line cut short has all its fields
// and lacks only the newline.
INSTANTIATE_TEST_SUITE_P(
    Files, HeardFileDamage,
    testing::Values(DamageCase{"another first line", "VORN HEARD 2\nS G8ZZZ 1709287205 1\n", 1},
                    DamageCase{"a time that is no number", "VORN HEARD 1\nC G4AAA G4BBB\nS G8ZZZ 17092x7205 1\n", 3},
                    DamageCase{"a port out of range", "VORN HEARD 1\nS G8ZZZ 1709287205 65536\n", 2},
                    DamageCase{"a call too long", "VORN HEARD 1\nC G4AAA G4BBBBBBBBB\n", 2},
                    DamageCase{"an escape sequence in a call", "VORN HEARD 1\nS G8\x1b[2J 1709287205 1\n", 2},
                    DamageCase{"a bell in a call of a pair",
                               "VORN HEARD 1\nC G4AAA G4\x07"
                               "B\n",
                               2},
                    DamageCase{"a byte past ASCII in a call", "VORN HEARD 1\nS G8\xe9Z 1709287205 1\n", 2},
                    DamageCase{"an unknown line", "VORN HEARD 1\nX G8ZZZ\n", 2},
                    DamageCase{"a line cut short", "VORN HEARD 1\nS G8ZZZ 1709287205 1", 2},
                    DamageCase{"more stations than the list holds", many_stations(21), 22}),
    case_name<DamageCase>);
