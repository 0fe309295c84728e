// Paging the sysop for a chat: the bell strokes, the message offered when
// nobody answers, and the chat itself until Ctrl-Z.
#include <gtest/gtest.h>

#include "base/state.h"
#include "core/core.h"
#include "harness/vm.h"
#include "link/link.h"
#include "pms/maintenance.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/screens.h"

namespace {

class PmsChat : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.node().set_link_port(1);
        link_io.link_port = 1;
        // Hooks the timer interrupt, so that the ticks passing during a run reach tick_handler.
        dos_setvect(0x1C, tick_handler);
        program.home_dir = vm.home();
        pms_sysop_call = "G0ABC";
        vm.write_file("pms/vornpms.day", "");
        colour_load_colour();
        ansi_reset();
        main_screen_build();
        ASSERT_EQ(pms_open_base(PmsMode::local), 0);
        // The base is global, so the user of an earlier test is wiped before the caller's call and
        // name go in.
        pms_base.current_user = pms_user{};
        pms_base.current_user.call = "G4XYZ";
        pms_base.current_user.name = "Fred";
    }
    Station& caller() {
        Station& s = vm.station("G4XYZ");
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        // Lets the text of the connection arrive before it is cleared, so that the tests match
        // only what the chat sends.
        vm.run_for(1);
        s.clear_received();
        return s;
    }
    VirtualMachine vm;
    // Starts at a value no test expects, so a chat that never returned cannot pass for a result of
    // 0.
    int result = -1;
};

}  // namespace

TEST_F(PmsChat, NotInLocalMode) {
    vm.start([&] { return pms_chat(PmsMode::local, ""); });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_TRUE(vm.screen_contains("Not in local mode !!"));
}

TEST_F(PmsChat, UnansweredPageOffersAMessage) {
    Station& s = caller();
    vm.start([&] { return result = pms_chat(PmsMode::remote, ""); });
    ASSERT_TRUE(vm.expect_received(s, "Please wait, paging Sysop ...\r"));
    EXPECT_TRUE(vm.screen_contains("Fred would like a chat"));
    // The limit of 40 seconds leaves room for the thirty seconds of bell that come before the
    // question.
    ASSERT_TRUE(vm.expect_received(s, "Would you like to leave the sysop a message ? [Y/N]\r", 40));
    EXPECT_GE(vm.bells(), 30) << "a stroke a second for thirty seconds";
    vm.send(s, "n\r");
    ASSERT_TRUE(vm.run_to_exit(10));
    // Declining the message gives 0, the same result as a chat closed with Ctrl-Z; a lost caller
    // gives 1.
    EXPECT_EQ(result, 0);
}

TEST_F(PmsChat, AnsweredPageIsAChatUntilCtrlZ) {
    Station& s = caller();
    vm.start([&] { return result = pms_chat(PmsMode::remote, ""); });
    ASSERT_TRUE(vm.expect_received(s, "paging Sysop"));
    vm.run_for(3);
    // The key that answers the page is also the first letter of the chat: "h" now and "i there"
    // later reach the caller as "hi there".
    vm.press("h");
    ASSERT_TRUE(vm.expect_received(s, "Please type Ctrl Z to return to the PMS\r\r"));
    vm.type("i there\r");
    ASSERT_TRUE(vm.expect_received(s, "hi there\r"));
    vm.send(s, "hello sysop\r");
    ASSERT_TRUE(vm.expect_screen("hello sysop"));
    // This is Ctrl-Z, sent without a carriage return after it.
    vm.send(s, "\x1a");
    ASSERT_TRUE(vm.run_to_exit(10));
    EXPECT_EQ(result, 0);
}

TEST_F(PmsChat, CallerLostInTheChatEndsIt) {
    Station& s = caller();
    vm.start([&] { return result = pms_chat(PmsMode::remote, ""); });
    ASSERT_TRUE(vm.expect_received(s, "paging Sysop"));
    vm.press("h");
    ASSERT_TRUE(vm.expect_received(s, "Please type Ctrl Z to return to the PMS\r\r"));
    // The loss comes after the prompt, when the chat is already running, so it is the chat's own
    // loop that must notice it.
    vm.disconnect(s);
    ASSERT_TRUE(vm.run_to_exit(10)) << "the chat does not go on with nobody";
    EXPECT_EQ(result, 1) << "the session ends";
    EXPECT_EQ(pms_io.pms_lost, 1);
}

TEST_F(PmsChat, CallerLostWhilePagedStopsTheBell) {
    Station& s = caller();
    vm.start([&] { return result = pms_chat(PmsMode::remote, ""); });
    ASSERT_TRUE(vm.expect_received(s, "paging Sysop"));
    vm.run_for(3);
    vm.disconnect(s);
    // Three seconds of the page have gone by, so five more cannot reach its end at thirty: the
    // program can only exit in time by noticing the loss.
    ASSERT_TRUE(vm.run_to_exit(5));
    // About three strokes are due by the time the caller goes; five allows for one or two more
    // before the loss is seen.
    EXPECT_LE(vm.bells(), 5) << "no thirty strokes for a caller who has gone";
}
