// Two stations talking through the node, as the operator meets them: heard
// in the lists, and followed with the QSO monitor.
#include <gtest/gtest.h>

#include "harness/settings.h"
#include "harness/vm.h"
#include "terminal/heard.h"
#include "terminal/monitor.h"

namespace {

const std::string MAIN_SETTINGS = main_settings();

class Qso : public testing::Test {
protected:
    void SetUp() override {
        // The node gets its own call before the program starts. Neither station in these tests
        // calls G0ABC, so their traffic only passes through.
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", MAIN_SETTINGS);
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(Qso, StationsTalkingThroughTheNodeAreHeard) {
    Station& a = vm.station("G4DEF");
    Station& b = vm.station("G8XYZ-2");
    ASSERT_TRUE(vm.connect(a, "G8XYZ-2"));
    EXPECT_TRUE(b.connected());
    vm.send(a, "good morning\r");
    ASSERT_TRUE(vm.expect_received(b, "good morning\r"));
    // Gives the program time to process the frames before its lists are read.
    vm.run_for(1);
    EXPECT_EQ(heard.heard_list[0].call, "G4DEF");
    EXPECT_EQ(heard.heard_connects[0].source, "G4DEF");
    // The SSID stays part of the call in the list of connections.
    EXPECT_EQ(heard.heard_connects[0].destination, "G8XYZ-2");
    EXPECT_TRUE(vm.screen_contains("G4DEF>G8XYZ-2 Port=1")) << "without a monitor the frames show as they come";
}

TEST_F(Qso, MonitorFollowsTheirConversation) {
    Station& a = vm.station("G4DEF");
    Station& b = vm.station("G8XYZ");
    ASSERT_TRUE(vm.connect(a, "G8XYZ"));
    vm.send(a, "first\r");
    // The pair must have been heard before Alt-J, or its box would have no such entry to choose.
    vm.run_for(1);
    vm.press("Alt-J");
    ASSERT_TRUE(vm.expect_screen("Monitor Call"));
    vm.press("Down");
    vm.press("Enter");
    ASSERT_TRUE(vm.expect_screen("G4DEF"));
    // The newest pair is already selected, so Enter alone takes it.
    vm.press("Enter");
    ASSERT_TRUE(vm.expect_screen(" Monitoring G4DEF <> G8XYZ "));
    EXPECT_EQ(monitor.monitor_pair.monitoring, 1);
    vm.send(b, "hello from the other end\r");
    EXPECT_TRUE(vm.expect_screen("hello from the other end"));
    // Only the reply's direction is checked, because headers from G4DEF shown before monitoring
    // began may still be in the window.
    EXPECT_FALSE(vm.screen_contains("G8XYZ>G4DEF Port=1 <I C")) << "the monitor shows the text, not the headers";
    vm.disconnect(a);
    vm.run_for(1);
    EXPECT_FALSE(b.connected());
}
