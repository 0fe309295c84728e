// While the program waits for a program it runs (the shell, the editor), the
// node beneath it stays resident: it goes on serving its stations, and the
// program's own services answer once it is back.
#include <gtest/gtest.h>

#include "harness/settings.h"
#include "harness/vm.h"
#include "platform/host.h"

namespace {

const std::string MAIN_SETTINGS = main_settings();

constexpr double SHELL_SECONDS = 60;

class Away : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", MAIN_SETTINGS);
        // F9 runs a shell that takes a minute; the test sees what happens meanwhile.
        vm.on_program([this](const std::vector<std::string>&) {
            away = true;
            at_start();
            vm.program_runs_for(SHELL_SECONDS);
            away = false;
            return 0;
        });
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
    // A station connected to the terminal, its greeting over.
    Station& caller(unsigned baud = 0) {
        Station& s = vm.station("G4XYZ");
        s.set_baud(baud);
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        vm.run_for(10);
        s.clear_received();
        return s;
    }
    // Presses F9 and runs until the shell is running.
    void run_shell() {
        vm.press("F9");
        ASSERT_TRUE(vm.run_until([this] { return away; }, 5)) << "the shell did not start";
    }
    VirtualMachine vm;
    bool away = false;
    std::function<void()> at_start = [] {};
};

}  // namespace

TEST_F(Away, QueuedDataGoesOnReachingTheStationAtItsRate) {
    Station& s = caller(1200);
    const std::string line(100, 'q');
    std::string had_at_start;
    at_start = [&] { had_at_start = s.received(); };
    vm.type(line);
    vm.press("Enter");
    run_shell();
    ASSERT_EQ(had_at_start.find(line), std::string::npos) << "the line was all sent before the shell: no test";
    ASSERT_TRUE(vm.run_until([&] { return s.received().find(line + "\r") != std::string::npos; }, 10))
        << "received while the shell ran: \"" << s.received() << "\"";
    EXPECT_TRUE(away) << "the line came only after the shell";
}

TEST_F(Away, StationTextIsTakenMeanwhileAndShownWhenTheProgramIsBack) {
    Station& s = caller();
    run_shell();
    vm.send(s, "sent during the shell\r");
    ASSERT_TRUE(vm.run_until([&] { return s.unsent() == 0; }, 5)) << "the node did not take the text";
    vm.run_for(5);
    EXPECT_TRUE(away);
    EXPECT_FALSE(vm.screen_contains("sent during the shell")) << "the program is away: its screen waits";
    ASSERT_TRUE(vm.run_until([&] { return !away; }, SHELL_SECONDS));
    EXPECT_TRUE(vm.expect_screen("sent during the shell"));
}

TEST_F(Away, StationsConnectMeanwhileAndTheProgramsServiceAnswersWhenBack) {
    run_shell();
    Station& mh = vm.station("G8MHQ");
    ASSERT_TRUE(vm.connect(mh, "MH")) << "the node takes the call while the program is away";
    vm.run_for(5);
    EXPECT_TRUE(away);
    EXPECT_EQ(mh.received().find("MHlist"), std::string::npos) << "the heard list is the program's to send";
    ASSERT_TRUE(vm.run_until([&] { return !away; }, SHELL_SECONDS));
    EXPECT_TRUE(vm.expect_received(mh, "MHlist"));
}

// A device that asks for the program's end the first time it is served.
class EndingDevice : public Device {
public:
    void service(uint64_t) override {
        if (served_++ == 0) pc_exit(9);
    }
    int served() const { return served_; }

private:
    int served_ = 0;
};

TEST(AwayEnd, AnEndAskedForMeanwhileComesAtTheProgramsNextWait) {
    VirtualMachine vm;
    EndingDevice device;
    uint64_t back_at = 0;
    int served_away = 0;
    vm.start([&] {
        pc_attach(&device);
        vm.program_runs_for(10);
        back_at = pc_millis();
        served_away = device.served();
        pc_idle();
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(20));
    pc_detach(&device);
    EXPECT_EQ(served_away, 1) << "the device asked for the end while the program was away";
    EXPECT_EQ(back_at, 10'000u) << "the wait for the program went on to its end";
    EXPECT_EQ(vm.exit_code(), 9);
}
