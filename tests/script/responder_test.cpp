// The password responder on the virtual machine: a remote station sends the
// challenge over the node, the responder answers from the F10 texts.
#include "script/responder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/config.h"
#include "harness/vm.h"
#include "link/link.h"
#include "platform/host.h"
#include "platform/pc.h"

namespace {

// The Ctrl-F10 grid, 8 to a row: position 10 is "K", 28 is "2".
const std::string GRID = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz!@";
// The Shift-F10 password string.
const std::string PASSWORD = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ#$";

// The function key texts are indexed from 0, so F10 is entry 9.
constexpr int F10 = 9;

// Reads the link until the node's connect message has come, so that the
// responder sees only the challenge.
void wait_for_connection() {
    std::string seen;
    // While seen is empty, find fails and the test stops there, so back() is never called on an
    // empty string. Waiting for the return as well takes the rest of the connect line off the
    // link; left there, it would be read as the first challenge line.
    while (seen.find("CONNECTED") == std::string::npos || seen.back() != '\r') {
        int c = link_read_char();
        if (c < 0) pc_idle();
        else seen += static_cast<char>(c);
    }
}

// A station connected to the terminal's stream, the program running the
// responder rounds times after the connect message.
class ResponderTest : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.node().set_link_port(1);
        cfg.fkey_def[F10].ctrl_text = GRID;
        cfg.fkey_def[F10].shift_text = PASSWORD;
    }

    void start(int rounds = 1) {
        // rounds is captured by value because the program goes on running after start() has
        // returned.
        vm.start([rounds] {
            wait_for_connection();
            for (int i = 0; i < rounds; ++i) password_responder();
            return 0;
        });
        ASSERT_TRUE(vm.connect(remote, "G0ABC"));
    }

    // Waits for the question and answers "Yes", preselected, with Enter.
    void answer_yes() {
        ASSERT_TRUE(vm.expect_screen("Enter Password"));
        vm.press("Enter");
        // Waits until the question has left the screen, so that with several rounds the next call
        // finds the new question and not the old one.
        vm.run_until([this] { return !vm.screen_contains("Enter Password"); }, 5);
    }

    VirtualMachine vm;
    // Declared after vm, because its initialiser uses vm and members are set up in the order of
    // declaration.
    Station& remote = vm.station("G4XYZ");
};

// ---- Grid form ---------------------------------------------------------------------------

struct GridCase {
    const char* name;
    // Held without its return, which the test adds; the answer includes the return that ends the
    // reply.
    std::string challenge;
    std::string answer;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class ResponderGrid : public ResponderTest, public testing::WithParamInterface<GridCase> {};

TEST_P(ResponderGrid, SendsTheGridCharactersOfTheNumbers) {
    start();
    answer_yes();
    vm.send(remote, GetParam().challenge + "\r");
    ASSERT_TRUE(vm.run_to_exit(10));
    EXPECT_EQ(remote.received(), GetParam().answer);
}

// The two digits of a number are row and column: 12 is 1*8+2 = 10, "K", and 34 is 3*8+4 = 28, "2".
// 80 gives 64, one past the 64 characters, and sends a NUL, while 81 gives 65 and sends nothing.
// That answer is built with its length of 2, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    ResponderChallenges, ResponderGrid,
    testing::Values(GridCase{"row_and_column", "12 34", "K2\r"}, GridCase{"leading_blanks_skipped", "   5", "F\r"},
                    GridCase{"runs_of_blanks_skipped", "1    17", "BP\r"},
                    GridCase{"nine_characters_are_still_a_grid", "1 2 3 4 5", "BCDEF\r"},
                    GridCase{"text_reads_as_zero", "x 3", "AD\r"},
                    GridCase{"outside_the_text_sends_nothing", "99 -3 8", "I\r"},
                    GridCase{"past_the_text_inside_the_field_sends_nul", "80 81", std::string("\0\r", 2)},
                    GridCase{"an_empty_line_sends_only_the_return", "", "\r"}));

// ---- List form ---------------------------------------------------------------------------

const std::string LONG_LINE = "0 1 2 3 4 5";  // 11 characters: list form
// In the list form a number is a plain index into PASSWORD: 26 and 27 give "01", 62 and 63 give
// "#$". These later lines are shorter than 10 characters, so the length of the first line alone
// decides the form.
const std::vector<std::string> LIST = {LONG_LINE, "26 27", "62 63"};
const std::set<std::string> LIST_ANSWERS = {"abcdef\r", "01\r", "#$\r"};

TEST_F(ResponderTest, ListFormWaitsForThreeLines) {
    start();
    answer_yes();
    vm.send(remote, LIST[0] + "\r");
    vm.run_for(5);
    EXPECT_EQ(remote.received(), "") << "a first line of 10 characters or more waits for two more";
    vm.send(remote, LIST[1] + "\r");
    vm.run_for(5);
    EXPECT_EQ(remote.received(), "");
    vm.send(remote, LIST[2] + "\r");
    ASSERT_TRUE(vm.run_to_exit(10));
    EXPECT_EQ(LIST_ANSWERS.count(remote.received()), 1u) << remote.received();
}

TEST_F(ResponderTest, ListFormChoosesAmongAllThreeLines) {
    // If the choice is even, 30 rounds miss one of the lines about once in 60,000 runs: 3 *
    // (2/3)^30.
    constexpr int ROUNDS = 30;
    start(ROUNDS);
    std::set<std::string> seen;
    for (int i = 0; i < ROUNDS; ++i) {
        answer_yes();
        // The answer of the round before has to go first, as its final return would satisfy the
        // wait below at once.
        remote.clear_received();
        vm.send(remote, LIST[0] + "\r" + LIST[1] + "\r" + LIST[2] + "\r");
        ASSERT_TRUE(vm.run_until([&] { return !remote.received().empty() && remote.received().back() == '\r'; }, 10));
        ASSERT_EQ(LIST_ANSWERS.count(remote.received()), 1u) << "round " << i << ": " << remote.received();
        seen.insert(remote.received());
    }
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(seen, LIST_ANSWERS) << "each of the three lines is chosen at some time";
}

TEST_F(ResponderTest, LinesKeepAtMost40Characters) {
    start();
    answer_yes();
    // Numbers 1 and 23, the 2 at index 39 and the 3 beyond the 40 kept.
    std::string line = "1" + std::string(38, ' ') + "23";
    // Three equal lines make the answer the same whichever is chosen. Without the cut the last
    // number would be 23 and the answer "bx\r".
    vm.send(remote, line + "\r" + line + "\r" + line + "\r");
    ASSERT_TRUE(vm.run_to_exit(10));
    EXPECT_EQ(remote.received(), "bc\r");
}

TEST_F(ResponderTest, LineFeedAfterReturnGivesAnEmptyLine) {
    start();
    answer_yes();
    vm.send(remote, LIST[0] + "\r\n");
    vm.run_for(5);
    EXPECT_EQ(remote.received(), "") << "two lines so far";
    // The line feed has ended an empty second line and this return ends an empty third one, so two
    // of the three choices answer with a bare return.
    vm.send(remote, "\r");
    ASSERT_TRUE(vm.run_to_exit(10));
    EXPECT_TRUE(remote.received() == "abcdef\r" || remote.received() == "\r") << remote.received();
}

// ---- Leaving ---------------------------------------------------------------------------

TEST_F(ResponderTest, AKeyEndsTheWaitForTheChallenge) {
    start();
    answer_yes();
    vm.run_for(30);
    EXPECT_FALSE(vm.finished());
    vm.press("x");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(pc_key_count(), 0) << "the key is taken";
    vm.send(remote, "12 34\r");
    vm.run_for(5);
    EXPECT_EQ(remote.received(), "");
}

TEST_F(ResponderTest, AKeyEndsTheWaitForTheFurtherLines) {
    start();
    answer_yes();
    vm.send(remote, LIST[0] + "\r" + LIST[1] + "\r");
    vm.run_for(5);
    vm.press("Esc");
    ASSERT_TRUE(vm.run_to_exit(5));
    vm.send(remote, LIST[2] + "\r");
    vm.run_for(5);
    EXPECT_EQ(remote.received(), "");
}

// The keys that answer the question with anything but "Yes".
class ResponderDeclined : public ResponderTest, public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ResponderDeclined, EndsWithoutReadingTheLink) {
    start();
    // Sent before the question is answered, so that the challenge is already waiting on the link
    // when the user declines.
    vm.send(remote, "12 34\r");
    ASSERT_TRUE(vm.expect_screen("Enter Password"));
    // The keys are pressed in order: "Down" moves off the preselected "Yes", so that "Enter" then
    // declines.
    for (const std::string& k : GetParam()) vm.press(k);
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(remote.received(), "");
    EXPECT_EQ(link_read_char(), '1') << "the challenge is left on the link";
}

INSTANTIATE_TEST_SUITE_P(ResponderAnswers, ResponderDeclined,
                         testing::Values(std::vector<std::string>{"n"}, std::vector<std::string>{"Esc"},
                                         std::vector<std::string>{"Down", "Enter"}));

}  // namespace
