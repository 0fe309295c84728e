// The notification command: each kind of event starts it once, with the
// event's kind and text as its arguments, and text from the air reaches it
// as an argument, never as shell syntax.
#include "platform/notify.h"

#include <gtest/gtest.h>
#include <poll.h>

#include "e2e/e2e_support.h"
#include "forward/forward_fixture.h"
#include "harness/case_name.h"
#include "harness/loopback_server.h"
#include "pms/pms_fixture.h"

namespace {

// The command the tests give: it appends "KIND|TEXT" to notify.txt in the home.
const char* const NOTE_SCRIPT = "printf '%s|%s\\n' \"$1\" \"$2\" >> notify.txt\n";
// The script and the notify.txt it appends to are relative names, so they depend on the home
// directory handed over with the command.
const char* const NOTE_COMMAND = "sh note.sh";

class NotifyProgram : public pms_test::PmsSessionTest {
protected:
    void SetUp() override {
        PmsSessionTest::SetUp();
        vm.write_file("note.sh", NOTE_SCRIPT);
        notify_set_command(NOTE_COMMAND, vm.home());
    }
    // Notices are appended, so comparing the whole file checks their number and their order as
    // well as their text.
    std::string notes() const { return vm.read_file("notify.txt"); }
    // Starts the program and runs it until the start-up box has gone.
    void start_main() {
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
};

}  // namespace

// The page goes unanswered, which brings the offer to leave a message, so one call gives rise to
// all three kinds of notice.
TEST_F(NotifyProgram, ACallerWhoPagesAndLeavesMailGivesOneNoticeOfEachKind) {
    start();
    Station& s = call_pms();
    register_as(s, "Fred", pms_test::user_prompt("G4XYZ", "Fred", 1));
    vm.send(s, "C\r");
    until(s, "Would you like to leave the sysop a message ? [Y/N]\r", 60);
    vm.send(s, "Y\r");
    until(s, "Subject:\r");
    // Both forms of command substitution are in the subject. A shell that read them would create
    // the file "owned" and lose the words from the notice.
    vm.send(s, "Hello $(touch owned) `touch owned`\r");
    until(s, "Enter Text - Ctrl Z or /ex to end\r");
    command(s, "A line\r/ex", pms_test::user_prompt("G4XYZ", "Fred", 2));
    vm.send(s, "B\r");
    ASSERT_TRUE(vm.run_until([&] { return !s.connected(); }, 20));
    EXPECT_EQ(notes(),
              "connect|G4XYZ\n"
              "page|G4XYZ (Fred) would like a chat\n"
              "mail|Message 1 from G4XYZ: Hello $(touch owned) `touch owned`\n");
    EXPECT_FALSE(vm.file_exists("owned")) << "the subject was read as shell syntax";
    ASSERT_EQ(vm.detached().size(), 3u);
    // With sh -c, the word after the command string becomes $0, here "vorn". "$@" then expands to
    // the kind and the text, each as one argument whatever characters it holds.
    EXPECT_EQ(vm.detached()[0],
              (std::vector<std::string>{"/bin/sh", "-c", "sh note.sh \"$@\"", "vorn", "connect", "G4XYZ"}));
}

TEST_F(NotifyProgram, AStationIsNewOnceADay) {
    start_main();
    Station& heard = vm.station("G8ZZZ");
    heard.send_ui("BEACON", "one");
    vm.run_for(2);
    heard.send_ui("BEACON", "two");
    vm.run_for(2);
    EXPECT_EQ(notes(), "heard|G8ZZZ on port 1\n");
    // One second past midnight is enough: what counts is the change of day, not the time since the
    // station was last heard.
    vm.set_clock(2024, 3, 2, 0, 0, 1);
    heard.send_ui("BEACON", "three");
    vm.run_for(2);
    EXPECT_EQ(notes(), "heard|G8ZZZ on port 1\nheard|G8ZZZ on port 1\n") << "a new GMT day";
}

TEST_F(NotifyProgram, TheRadioLostAndBack) {
    // Nothing listens on this port yet, so the node cannot reach its radio software when the
    // program starts.
    uint16_t port = static_cast<uint16_t>(e2e::free_port());
    std::string error;
    ASSERT_TRUE(vm.node().agw_open("127.0.0.1:" + std::to_string(port), 1, error)) << error;
    start_main();
    ASSERT_TRUE(vm.expect_screen("Radio Down", 3));
    vm.run_for(2);
    EXPECT_EQ(notes(), "radio|Radio Down\n");
    LoopbackServer server;
    ASSERT_TRUE(server.listen(port));
    // The node tries again by itself, and the long limit leaves room for the wait between its
    // attempts.
    EXPECT_TRUE(vm.run_until([&] { return !vm.screen_contains("Radio Down"); }, 120));
    vm.run_for(2);
    // The machine does not run between this and the check below, so closing the server cannot add
    // another notice.
    server.close();
    EXPECT_EQ(notes(), "radio|Radio Down\nradio|Radio Up\n");
}

// The server goes away and comes back twice while the operator is in the
// shell: each loss and each return is told once, in order, as it happens.
TEST_F(NotifyProgram, EachLossAndReturnOfTheRadioIsToldWhileTheProgramIsAway) {
    uint16_t port = static_cast<uint16_t>(e2e::free_port());
    LoopbackServer server;
    // Listening before the node opens the port means the program starts with the radio up, so the
    // first notice comes from the first loss.
    ASSERT_TRUE(server.listen(port));
    std::string error;
    ASSERT_TRUE(vm.node().agw_open("127.0.0.1:" + std::to_string(port), 1, error)) << error;
    start_main();
    vm.run_for(2);
    ASSERT_FALSE(vm.node().radio_down());
    int cycles = 0;
    // This handler stands in for the shell that F9 starts, and program_runs_for lets time pass
    // while the program is away.
    vm.on_program([&](const std::vector<std::string>&) {
        for (; cycles < 2; ++cycles) {
            // In the first round the waiting connection is the one the node made at the start, in
            // the second the one it made on its return. Polling first keeps accept from blocking
            // for good; if none comes, the loop ends early and the count of cycles fails the test.
            pollfd waiting{server.listener, POLLIN, 0};
            if (poll(&waiting, 1, 1000) != 1) break;  // the node has not come back
            server.accept();
            server.close();
            vm.program_runs_for(3);
            server.listen(port);
            vm.program_runs_for(5);
        }
        return 0;
    });
    vm.press("F9");
    vm.run_for(20);
    server.close();
    EXPECT_EQ(cycles, 2);
    EXPECT_EQ(notes(), "radio|Radio Down\nradio|Radio Up\nradio|Radio Down\nradio|Radio Up\n");
}

namespace {

// An offer a BBS makes, and the notice it gives (empty for none).
struct OfferCase {
    const char* what;
    std::string offer;
    std::string notice;
};
void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.what; }

// ForwardTest already brings testing::Test with it, so only the parameter interface is added.
// TestWithParam would bring in a second testing::Test.
class NotifyOffer : public forward_test::ForwardTest, public testing::WithParamInterface<OfferCase> {
protected:
    void SetUp() override {
        ForwardTest::SetUp();
        write_base({pms_test::sysop_user(), pms_test::john_user(), pms_test::user("GB7BBS", "Bbs", USER_BBS)}, {});
        vm.write_file("note.sh", NOTE_SCRIPT);
        notify_set_command(NOTE_COMMAND, vm.home());
    }
};

}  // namespace

TEST_P(NotifyOffer, MailForwardedInForTheSysopIsTold) {
    const OfferCase& c = GetParam();
    // The whole exchange is supplied at once: the offer, the subject, the body with its end mark,
    // and B to finish.
    as_remote(
        "GB7BBS", [] { mail_transfer(PmsMode::remote, 0); },
        c.offer + "\rSubj\rBody\r" + forward_test::ctrl_z_line() + "B\r");
    EXPECT_EQ(vm.read_file("notify.txt"), c.notice);
}

// Only personal mail for G0ABC gives a notice; a bulletin to the same call does not. The offer in
// small letters must give the sender in capitals.
INSTANTIATE_TEST_SUITE_P(Offers, NotifyOffer,
                         testing::Values(OfferCase{"personal for the sysop", "SP G0ABC @ GB7ZZZ < G8AAA $1_X",
                                                   "mail|Message 1 from G8AAA: Subj\n"},
                                         OfferCase{"small letters", "sp g0abc < g8aaa $1_X",
                                                   "mail|Message 1 from G8AAA: Subj\n"},
                                         OfferCase{"personal for another", "SP G4XYZ < G8AAA $1_X", ""},
                                         OfferCase{"bulletin", "SB G0ABC < G8AAA $1_X", ""}),
                         case_name<OfferCase>);
