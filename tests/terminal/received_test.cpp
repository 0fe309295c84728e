// Received-line processing on the running program: connects and
// disconnects with the carrier, the connect bar, the tune, the connect log,
// the mail announcement question, and the monitor taking over.
#include "terminal/received.h"

#include <gtest/gtest.h>

#include "core/command_keys.h"
#include "harness/case_name.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "pms/session.h"
#include "screen/colour.h"
#include "script/script.h"
#include "terminal/heard.h"
#include "terminal/monitor.h"
#include "terminal/screens.h"

namespace {

class Received : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", main_settings());
        vm.write_file("pms/vornpms.cfg", "G0ABC\r\nTest PMS\r\n*\r\n>\r\n>\r\n>\r\nbeacon\r\nN\r\nTest\r\n");
        vm.set_clock(2024, 3, 5, 14, 3, 0);
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
    // The text of the connect bar, without the blanks after it.
    std::string bar() const {
        std::string text = vm.row(4).substr(16, 62);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    bool bar_shows(const std::string& call, double seconds = 5) {
        return vm.run_until([&] { return bar() == call; }, seconds);
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(Received, ConnectShowsTheCallerLogsAndPlaysTheTune) {
    Station& s = vm.station("G4XYZ-7");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(bar_shows("G4XYZ-7")) << vm.dump();
    EXPECT_EQ(vm.attr_at(4, 17), colour_set.connect_text | 0x80) << "the bar blinks while the tune plays";
    EXPECT_EQ(pms.caller_call, "G4XYZ") << "the SSID is not part of the caller";
    EXPECT_EQ(screens.connect_shown, 1);
    vm.run_for(4);
    EXPECT_EQ(vm.attr_at(4, 17), colour_set.connect_text);
    ASSERT_EQ(vm.tones().size(), 6u);
    EXPECT_EQ(vm.tones()[0].hz, 500u);
    EXPECT_EQ(vm.tones()[1].hz, 800u);
    EXPECT_EQ(vm.read_file("vorn.log"), "05-Mar-24 14:03 CONNECTED to G4XYZ-7\r\n");
    EXPECT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r")) << "a station that called us is greeted";
    vm.run_for(3725);
    EXPECT_EQ(vm.row(2).substr(71, 6), "01:02:") << "the connection timer runs in the corner";
}

TEST_F(Received, BellOffConnectsSilently) {
    vm.press("Alt-B");
    vm.run_for(1);
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(bar_shows("G4XYZ")) << vm.dump();
    vm.run_for(5);
    EXPECT_TRUE(vm.tones().empty());
}

TEST_F(Received, DisconnectClearsTheBarOnlyOnceTheCarrierHasGone) {
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(5);
    vm.send(s, "this line says Disconnected and DISCONNECTED\r");
    vm.run_for(2);
    EXPECT_EQ(bar(), "G4XYZ") << "the carrier is still up";
    EXPECT_EQ(pms.caller_call, "G4XYZ");
    vm.disconnect(s);
    ASSERT_TRUE(bar_shows(""));
    EXPECT_EQ(pms.caller_call, "");
    EXPECT_EQ(screens.connect_shown, 0);
    EXPECT_NE(vm.read_file("vorn.log").find(" Disconnected\r\n"), std::string::npos);
}

TEST_F(Received, ConnectWhileTheBarIsHiddenStartsNoTimer) {
    vm.press("Alt-W");
    vm.run_for(1);
    ASSERT_EQ(screens.connect_bar_hidden, 1);
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(5);
    EXPECT_EQ(pms.caller_call, "G4XYZ");
    EXPECT_EQ(screens.connect_shown, 0);
    EXPECT_FALSE(vm.screen_contains("Connected To"));
}

// The mail announcement: answered, refused, or left for a minute.
struct MailCase {
    const char* what;
    const char* key;  // nullptr: no answer
    bool starts_script;
};

void PrintTo(const MailCase& c, std::ostream* os) { *os << c.what; }

class MailQuestion : public Received, public testing::WithParamInterface<MailCase> {};

TEST_P(MailQuestion, AnsweredOrNot) {
    // A running script is stopped when the mail script is started, and the
    // mail script shows that it runs.
    vm.write_file("script/GB7XYZ.mai", "DISPLAY Collecting mail^M\r\n");
    script_run.script_file = dos_fopen(vm.home() + "vorn.cfg", "rt");
    Station& bbs = vm.station("GB7XYZ");
    bbs.send_ui("MAIL", "MAIL FOR G0ABC");
    ASSERT_TRUE(vm.expect_screen("You Have Mail Waiting At GB7XYZ"));
    EXPECT_TRUE(vm.screen_contains("Logon And Collect Mail ?"));
    if (GetParam().key) vm.press(GetParam().key);
    vm.run_for(GetParam().key ? 1 : 61);
    EXPECT_FALSE(vm.screen_contains("You Have Mail Waiting"));
    EXPECT_EQ(script_run.script_file == nullptr, GetParam().starts_script) << GetParam().what;
    EXPECT_EQ(vm.screen_contains("Collecting mail"), GetParam().starts_script) << vm.dump();
}

INSTANTIATE_TEST_SUITE_P(Answers, MailQuestion,
                         testing::Values(MailCase{"yes", "y", true}, MailCase{"no", "N", false},
                                         MailCase{"no answer", nullptr, true}),
                         case_name<MailCase>);

TEST_F(Received, WhileMonitoringConnectsAreNotTakenUp) {
    monitor.monitor_pair = {"G4DEF", "G8XYZ", 1};
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(5);
    EXPECT_EQ(pms.caller_call, "");
    EXPECT_EQ(bar(), "");
    EXPECT_EQ(history_line(HISTORY_LINES - 1).find("CONNECTED to G4XYZ"), 4u) << "the line still goes to the history";
}

// A connect text inside a connection that names nobody (a BBS's own
// "Connected to" line) leaves the caller in the bar.
TEST_F(Received, ConnectTextNamingNobodyLeavesTheBar) {
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(bar_shows("G4XYZ")) << vm.dump();
    for (const char* text : {"*** Connected to \r", "CONNECTED to\t \r"}) {
        vm.send(s, text);
        vm.run_for(2);
        EXPECT_EQ(bar(), "G4XYZ") << testing::PrintToString(std::string(text));
    }
    EXPECT_EQ(pms.caller_call, "G4XYZ");
}

// The identifier a caller is greeted with starts a line of its own, after
// the node's connect line, in the window as in the history.
TEST_F(Received, IdentifierFollowsTheConnectLineOnALineOfItsOwn) {
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
    vm.run_for(2);
    int connect_row = 0;
    for (int r = 6; r <= 16; ++r)
        if (vm.row(r).rfind("*** CONNECTED to G4XYZ", 0) == 0) connect_row = r;
    ASSERT_NE(connect_row, 0) << vm.dump();
    EXPECT_EQ(vm.row(connect_row).find_last_not_of(' '), std::string("*** CONNECTED to G4XYZ").size() - 1) << vm.dump();
    EXPECT_EQ(vm.row(connect_row + 1).rfind("[VORN-1.40-$]", 0), 0u) << vm.dump();
}
