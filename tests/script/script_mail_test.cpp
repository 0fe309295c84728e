// Scripts that forward and collect mail with a BBS station over the node:
// COLLECT, FORWARD and REVERSE, REVERSE failing to its label, and the
// sample forwarding script of a new home adapted to the BBS.
#include <gtest/gtest.h>

#include "forward/forward_fixture.h"
#include "new_home.h"
#include "script/script.h"

using namespace forward_test;

namespace {

// A personal message for the BBS and a bulletin for elsewhere.
const std::vector<fixture_message> MESSAGES = {
    {MSG_PERSONAL, "G4XYZ @ GB7BBS", "G8AAA", "First", {"one"}},
    {0, "ALL @ EU", "G4ANN", "Bulletin", {"all"}},
};

const std::string OFFER_1 = "SP G4XYZ @ GB7BBS < G8AAA $1_G0ABC\r";
const std::string SENT_1 = "First\r" + routing(1) + "one\r" + ctrl_z_line();
// The BBS's mail for the station: its offer, and the message once accepted.
const std::string BBS_OFFER = "SP G0ABC < G4BBS $77_GB7BBS\r";
const std::string BBS_MESSAGE = "Hello\rR:240229/0900Z @:GB7BBS\rbody line\r" + ctrl_z_line();

// Connects to the BBS, waits for its prompt, forwards what waits for it,
// asks for its mail and logs off; a lost link shows on the screen.
const std::string FORWARDING_SCRIPT =
    "REPLY C 1 GB7BBS^M\r\nWHEN CONNECTED to GB7BBS\r\nWHEN >\r\nCOLLECT GB7BBS,none\r\nFORWARD BBS\r\n"
    ":none\r\nREVERSE lost\r\nREPLY B^M\r\nSTOP\r\n:lost\r\nDISPLAY link lost^M\r\n";

class ScriptMail : public ForwardTest {
protected:
    void SetUp() override {
        ForwardTest::SetUp();
        write_base({sysop_user(), john_user()}, MESSAGES);
    }
    // Starts the program on the script; the BBS answers once it is called.
    Station& start_calling(const std::string& script, const std::string& bbs = "GB7BBS") {
        Station& s = vm.station(bbs);
        vm.write_file("script/mail.scr", script);
        start({"-C", "-S", "script\\mail.scr"});
        EXPECT_TRUE(vm.run_until([&] { return s.connected(); }, 30)) << vm.report();
        return s;
    }
    // The message stored last, as its block.
    std::string last_block() const { return block(records().back()); }
};

}  // namespace

TEST_F(ScriptMail, CollectForwardAndReverseWithABbs) {
    Station& s = start_calling(FORWARDING_SCRIPT);
    vm.send(s, "[BBS-7.00-HM$]\rWelcome\r>\r");
    answer_steps(vm, s,
                 {{OFFER_1, "OK\r"},
                  {SENT_1, ">\r"},
                  {"F>\r", BBS_OFFER},
                  {"OK\r", BBS_MESSAGE},
                  {"F>\r", "*** DONE\r"},
                  {"B\r", ""}});
    vm.run_for(5);
    EXPECT_EQ(s.received(), OFFER_1 + SENT_1 + "F>\rOK\rF>\rB\r");
    ASSERT_EQ(records().size(), 3u);
    EXPECT_EQ(records()[0].flags, MSG_PERSONAL | MSG_FORWARDED) << "forwarded";
    EXPECT_EQ(records()[1].flags, 0) << "not for the BBS";
    EXPECT_EQ(records()[2].flags, MSG_PERSONAL) << "collected from the BBS";
    EXPECT_EQ(last_block(), "G0ABC\nG4BBS\nHello\n2902/0900\nbody line\n\x1A");
    EXPECT_EQ(log_lines_with("Forwarded message 1\r\n"), 1);
    EXPECT_EQ(log_lines_with("Finished reverse forwarding\r\n"), 1);
    EXPECT_EQ(script_run.script_file, nullptr) << "the script has stopped";
    EXPECT_FALSE(vm.screen_contains("link lost"));
}

TEST_F(ScriptMail, NothingCollectedGoesToTheLabel) {
    write_base({sysop_user()}, {{MSG_PERSONAL, "G4XYZ @ GB7XYZ", "G8AAA", "Elsewhere", {"x"}}});
    Station& s = start_calling(FORWARDING_SCRIPT);
    vm.send(s, ">\r");
    answer_steps(vm, s, {{"F>\r", "*** DONE\r"}, {"B\r", ""}});
    vm.run_for(5);
    EXPECT_EQ(s.received(), "F>\rB\r") << "nothing offered";
    EXPECT_EQ(records()[0].flags, MSG_PERSONAL);
}

TEST_F(ScriptMail, ReverseGoesToItsLabelWhenTheLinkFails) {
    Station& s = start_calling(FORWARDING_SCRIPT);
    vm.send(s, ">\r");
    answer_steps(vm, s, {{OFFER_1, "OK\r"}, {SENT_1, ">\r"}, {"F>\r", BBS_OFFER}, {"OK\r", "Hello\r"}});
    vm.disconnect(s);
    ASSERT_TRUE(vm.expect_screen("link lost", 30));
    EXPECT_EQ(s.received().find("B\r"), std::string::npos) << "no log-off after the failure";
    EXPECT_EQ(records().size(), 2u) << "a message cut short before its body is not stored";
    EXPECT_EQ(script_run.script_file, nullptr);
}

// The sample a new home gets, with the BBS's callsign, its login prompt and
// the password put in, against a BBS that asks for the caller's callsign
// and password; the BBS's part up to its first prompt after our identifier.
class SampleScript : public ScriptMail {
protected:
    Station& start_sample() {
        std::string error;
        EXPECT_TRUE(init_home(vm.home(), "G0ABC", false, error)) << error;
        std::string script = vm.read_file("script/forward.scr");
        for (size_t at; (at = script.find("GB7BBS")) != std::string::npos;) script.replace(at, 6, "GB7XYZ");
        script.replace(script.find("WHEN Callsign :"), 15, "WHEN Your call ?");
        script.replace(script.find("REPLY PASSWORD^M"), 16, "REPLY SECRET^M");
        write_base({sysop_user(), john_user()}, {{MSG_PERSONAL, "G4XYZ @ GB7XYZ", "G8AAA", "First", {"one"}}});
        Station& s = start_calling(script, "GB7XYZ");
        vm.send(s, "[BBS-7.00-HM$]\rYour call ? ");
        return s;
    }
    const std::string offer = "SP G4XYZ @ GB7XYZ < G8AAA $1_G0ABC\r";
    const std::vector<step> login = {
        {"G0ABC\r", "Password : "}, {"SECRET\r", "Hello G0ABC\r>\r"}, {"[VORN-1.40-B1F$]\r", ">\r"}};
    // The BBS's part to its last message for us.
    std::vector<step> exchange() const {
        std::vector<step> steps = login;
        steps.insert(
            steps.end(),
            {{offer, "OK\r"}, {SENT_1, ">\r"}, {"F>\r", "SP G0ABC < G4BBS $77_GB7XYZ\r"}, {"OK\r", BBS_MESSAGE}});
        return steps;
    }
    // Forwarded both ways, and the outcome shown and printed.
    void expect_done() {
        ASSERT_EQ(records().size(), 2u);
        EXPECT_EQ(records()[0].flags, MSG_PERSONAL | MSG_FORWARDED);
        EXPECT_EQ(last_block(), "G0ABC\nG4BBS\nHello\n2902/0900\nbody line\n\x1A");
        EXPECT_TRUE(vm.screen_contains("Forwarding with GB7XYZ done")) << vm.report();
        EXPECT_NE(vm.printer().find("Forwarding with GB7XYZ done\r\n"), std::string::npos) << vm.printer();
        EXPECT_FALSE(vm.screen_contains("was lost"));
    }
};

TEST_F(SampleScript, ForwardsCollectsAndLogsOffWhenTheBbsIsDone) {
    Station& s = start_sample();
    std::vector<step> steps = exchange();
    steps.push_back({"F>\r", "*** DONE\r"});
    ASSERT_TRUE(answer_steps(vm, s, steps));
    ASSERT_TRUE(vm.run_until([&] { return s.received().ends_with("B\r"); }, 30)) << s.received();
    vm.disconnect(s);
    ASSERT_TRUE(vm.run_until([] { return script_run.script_file == nullptr; }, 30))
        << "the script ends when the BBS has gone";
    expect_done();
}

// A BBS that hangs up after its last message instead of answering the
// next request with "*** DONE" has ended a run that went well.
TEST_F(SampleScript, ABbsThatHangsUpAfterItsLastMessageEndsARunThatWentWell) {
    Station& s = start_sample();
    std::vector<step> steps = exchange();
    steps.back().hang_up = true;
    ASSERT_TRUE(answer_steps(vm, s, steps));
    ASSERT_TRUE(vm.run_until([] { return script_run.script_file == nullptr; }, 30)) << vm.report();
    expect_done();
}

// A BBS that stops answering: the wait gives up after the sample's three
// minutes, says so and disconnects.
TEST_F(SampleScript, ABbsThatNeverAsksForThePasswordIsLeftAfterThreeMinutes) {
    Station& s = start_sample();
    ASSERT_TRUE(answer_steps(vm, s, {{"G0ABC\r", "Who are you?\r"}}));
    vm.run_for(170);
    EXPECT_TRUE(s.connected()) << "still waiting";
    ASSERT_TRUE(vm.run_until([&] { return !s.connected(); }, 30)) << vm.report();
    EXPECT_TRUE(vm.screen_contains("GB7XYZ stopped answering")) << vm.report();
    EXPECT_EQ(script_run.script_file, nullptr);
    EXPECT_EQ(records()[0].flags, MSG_PERSONAL) << "nothing was forwarded";
}
