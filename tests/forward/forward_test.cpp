// Mail the PMS sends: the collected messages in the BBS dialogue and as plain
// send commands, and the offers made on a BBS's "F>" requests.
#include <gtest/gtest.h>

#include "forward/forward_fixture.h"

using namespace forward_test;

namespace {

// Two personal messages and a bulletin, numbered 1 to 3.
const std::vector<fixture_message> MESSAGES = {
    {MSG_PERSONAL, "G4XYZ @ GB7BBS", "G8AAA", "First", {"one"}},
    {MSG_PERSONAL, "G4ANN @ GB7BBS.REG.EU", "G8AAA", "Second", {"two", "lines"}},
    {0, "ALL @ EU", "G4ANN", "Bulletin", {"all"}},
};

// An offer is built from the record: SP when the personal flag is set, else SB, then the To line
// as stored, the sender, and an id of the message number and the station's call, so number 2 gives
// $2_G0ABC.
const std::string OFFER_1 = "SP G4XYZ @ GB7BBS < G8AAA $1_G0ABC\r";
const std::string OFFER_2 = "SP G4ANN @ GB7BBS.REG.EU < G8AAA $2_G0ABC\r";
const std::string OFFER_3 = "SB ALL @ EU < G4ANN $3_G0ABC\r";
// Order matters here: the subject comes first, then the station's own routing line, then the body,
// and the Ctrl-Z line closes the message.
const std::string SENT_2 = "Second\r" + routing(2) + "two\rlines\r" + ctrl_z_line();

class ForwardCollected : public ForwardTest {
protected:
    // The base is written after the parent's set-up. Positions count from 0 in the index, so
    // positions 0, 1 and 2 hold the messages numbered 1, 2 and 3.
    void SetUp() override {
        ForwardTest::SetUp();
        write_base({sysop_user(), john_user()}, MESSAGES);
    }
    // FORWARD with text over the collected positions, the BBS typing typed.
    std::string forward(const std::vector<uint16_t>& positions, const std::string& text, const std::vector<step>& steps,
                        bool hang_up = false) {
        // The body runs on the program's thread, so positions and text are captured by value,
        // while this is captured to bring count_after back to the test.
        return converse(
            "GB7BBS",
            [positions, text, this] {
                // Fills the found list directly, so that a test chooses both which messages are
                // forwarded and in what order, without a search.
                pms_listing.found_count = static_cast<uint16_t>(positions.size());
                for (size_t i = 0; i < positions.size(); ++i) pms_listing.found_list[i] = positions[i];
                forward_collected(text);
                count_after = pms_listing.found_count;
            },
            steps, hang_up);
    }
    // Starts at a value no test expects, so that a 0 can only have come from the found count read
    // after forward_collected returned.
    uint16_t count_after = 99;
};

}  // namespace

// ---- The BBS dialogue -------------------------------------------------------------------

TEST_F(ForwardCollected, GotSkipsTheFirstAndOkSendsTheSecond) {
    // GOT declines message 1, so the next text is the second offer and no subject goes out for the
    // first. The lower-case "bbs" selects the same dialogue as the "BBS" of the other tests.
    EXPECT_EQ(forward({0, 1}, "bbs", {{OFFER_1, "GOT\r"}, {OFFER_2, "OK\r"}, {SENT_2, ">\r"}}),
              OFFER_1 + OFFER_2 + SENT_2);
    // Only the message answered with a prompt after its end line gains the forwarded flag; the
    // third was not collected and keeps 0.
    EXPECT_EQ(flags(), (std::vector<uint16_t>{MSG_PERSONAL, MSG_PERSONAL | MSG_FORWARDED, 0}));
    EXPECT_EQ(count_after, 0);
    EXPECT_EQ(log_lines_with("Starting forwarding\r\n"), 1);
    EXPECT_EQ(log_lines_with("Forwarded message 2\r\n"), 1);
    EXPECT_EQ(log_lines_with("Forwarded message 1\r\n"), 0);
    EXPECT_EQ(log_lines_with("Finished forwarding\r\n"), 1);
}

namespace {

// Answers that decline an offer, as BBSs in use write them, and lines that
// are no answer at all and are read past.
struct AnswerCase {
    const char* what;
    std::string answer;
    bool declines;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class ForwardAnswer : public ForwardCollected, public testing::WithParamInterface<AnswerCase> {};

}  // namespace

// Both kinds of answer run through one test: a declining line leads straight to the second offer,
// any other line leaves the first offer open until the OK that follows.
TEST_P(ForwardAnswer, DeclinedMessagesKeepTheirFlagsAndForwardingGoesOn) {
    const AnswerCase& c = GetParam();
    // Not an answer: the OK after it sends the first message.
    std::string sent_1 = "First\r" + routing(1) + "one\r" + ctrl_z_line();
    std::vector<step> steps = {{OFFER_1, c.answer + "\r"}};
    // The empty text to wait for is found at once, so the OK goes out right behind the line that
    // is no answer, with nothing expected from the program in between.
    if (!c.declines) steps.insert(steps.end(), {{"", "OK\r"}, {sent_1, ">\r"}});
    steps.insert(steps.end(), {{OFFER_2, "OK\r"}, {SENT_2, ">\r"}});
    std::string got = forward({0, 1}, "BBS", steps);
    EXPECT_EQ(got, c.declines ? OFFER_1 + OFFER_2 + SENT_2 : OFFER_1 + sent_1 + OFFER_2 + SENT_2);
    // A declined message keeps its flags exactly as they were; a decline is not recorded as
    // forwarded.
    uint16_t first = c.declines ? MSG_PERSONAL : MSG_PERSONAL | MSG_FORWARDED;
    EXPECT_EQ(flags(), (std::vector<uint16_t>{first, MSG_PERSONAL | MSG_FORWARDED, 0}));
}

// The cases come in pairs that fix where a word ends: N declines but NEXT does not, NO - BID
// declines but "Now checking" does not, REJ duplicate declines but Rejoice does not. Case is
// ignored, as "got it" shows.
INSTANTIATE_TEST_SUITE_P(Answers, ForwardAnswer,
                         testing::Values(AnswerCase{"got", "GOT", true},
                                         AnswerCase{"got in lower case", "got it", true}, AnswerCase{"no", "NO", true},
                                         AnswerCase{"n dash bid", "N - BID", true}, AnswerCase{"n alone", "N", true},
                                         AnswerCase{"rej", "REJ", true},
                                         AnswerCase{"a word beginning with n", "NEXT", false},
                                         AnswerCase{"no with its reason", "NO - BID", true},
                                         AnswerCase{"rej with its reason", "REJ duplicate", true},
                                         AnswerCase{"a line beginning with no", "Now checking the BID", false},
                                         AnswerCase{"a word beginning with rej", "Rejoice", false},
                                         AnswerCase{"a greeting", "Hello there", false}),
                         case_name<AnswerCase>);

TEST_F(ForwardCollected, PlainSendTypesSendCommandsWithoutWaitingOrLogging) {
    // With "sp" there are no steps, so the text must go out without any answer. It has no sender,
    // id or routing line, ends in /ex instead of Ctrl-Z, and uses SP for the bulletin too.
    EXPECT_EQ(forward({0, 2}, "sp", {}), "SP G4XYZ @ GB7BBS\rFirst\rone\r/ex\rSP ALL @ EU\rBulletin\rall\r/ex\r");
    // Nothing confirms these messages, yet both are marked as forwarded once typed; message 2 was
    // not collected and stays as it was.
    EXPECT_EQ(flags(), (std::vector<uint16_t>{MSG_PERSONAL | MSG_FORWARDED, MSG_PERSONAL, MSG_FORWARDED}));
    EXPECT_EQ(log_lines_with("forwarding"), 0);
    EXPECT_EQ(log_lines_with("Forwarded"), 0);
    EXPECT_EQ(count_after, 0);
}

TEST_F(ForwardCollected, AMessageKilledAfterCollectingIsSkipped) {
    std::string got = converse("GB7BBS",
                               [] {
                                   // The search takes in messages 1 and 2, both addressed to
                                   // GB7BBS; the kill below comes after it, so position 0 is still
                                   // in the found list.
                                   pms_find_messages("GB7BBS");
                                   pms_base_files files = pms_open_files(true);
                                   msg_index m;
                                   msg_index_read(files.index, 0, m);
                                   // Only the flag in the index record tells forward_collected to
                                   // pass over message 1, so the flags have to be read again at
                                   // sending time and not remembered from the search.
                                   m.flags |= MSG_KILLED;
                                   msg_index_write(files.index, 0, m);
                                   // Assigning an empty set lets go of the files opened here, so
                                   // they are not held while forward_collected works on the base.
                                   files = pms_base_files{};
                                   forward_collected("BBS");
                               },
                               {{OFFER_2, "OK\r"}, {SENT_2, ">\r"}});
    EXPECT_EQ(got, OFFER_2 + SENT_2);
}

TEST_F(ForwardCollected, ABulletinIsOfferedWithSb) {
    // The record has flags 0, and the missing personal flag is what turns SP into SB; the message
    // itself is framed like a personal one.
    std::string sent = "Bulletin\r" + routing(3) + "all\r" + ctrl_z_line();
    EXPECT_EQ(forward({2}, "BBS", {{OFFER_3, "OK\r"}, {sent, ">\r"}}), OFFER_3 + sent);
}

TEST_F(ForwardCollected, CaretsInAMessageAreSentAsTheyStand) {
    // Replaces the base of SetUp with one message that has a caret in its To line, subject and
    // body. Each pair such as ^C must arrive as two characters and not as one control character.
    write_base({sysop_user()}, {{MSG_PERSONAL, "G4XYZ^C", "G8AAA", "a^Db", {"^CD"}}});
    std::string offer = "SP G4XYZ^C < G8AAA $1_G0ABC\r", sent = "a^Db\r" + routing(1) + "^CD\r" + ctrl_z_line();
    EXPECT_EQ(forward({0}, "BBS", {{offer, "OK\r"}, {sent, ">\r"}}), offer + sent);
}

class ForwardStamp : public ForwardTest {};

TEST_F(ForwardStamp, RoutingLineCarriesTheMomentOfSendingAndTheStation) {
    // The last argument is the number before the first message, so the single record at position 0
    // becomes number 42, as the offer's $42 shows.
    write_base({sysop_user()}, {{MSG_PERSONAL, "CALL1 @ BBS1", "CALL2", "Subj", {}}}, 41);
    // The clock starts at second 0 of 14:03, which leaves a full minute for the connect and the
    // offer before the stamp 920105/1403 would change.
    vm.set_clock(1992, 1, 5, 14, 3, 0);
    std::string offer = "SP CALL1 @ BBS1 < CALL2 $42_HOME\r";
    // The message has no body lines, so the end line follows the routing line directly.
    std::string sent = "Subj\rR:920105/1403 42@HOME Northtown VORN V1.40\r" + ctrl_z_line();
    std::string got = converse("GB7BBS",
                               [] {
                                   // The call is changed after converse has opened the base, and
                                   // it must show up in both the id and the routing line in place
                                   // of G0ABC.
                                   pms_sysop_call = "HOME";
                                   pms_listing.found_count = 1;
                                   pms_listing.found_list[0] = 0;
                                   forward_collected("BBS");
                               },
                               {{offer, "OK\r"}, {sent, ">\r"}});
    EXPECT_EQ(got, offer + sent);
}

// ---- Failures of the link ---------------------------------------------------------------

TEST_F(ForwardCollected, SilenceAfterTheOfferEndsForwardingWithNothingMarked) {
    // No steps means the BBS never answers; converse then lets the program run on until its own
    // wait gives up and it exits.
    std::string got = forward({0, 1}, "BBS", {});
    EXPECT_EQ(got.substr(0, OFFER_1.size()), OFFER_1);
    EXPECT_EQ(got.find(OFFER_2), std::string::npos) << "forwarding ends at the failure";
    EXPECT_EQ(flags(), (std::vector<uint16_t>{MSG_PERSONAL, MSG_PERSONAL, 0}));
    EXPECT_EQ(log_lines_with("Disconnected\r\n"), 1);
    EXPECT_EQ(log_lines_with("Finished forwarding\r\n"), 1);
    // The found list is emptied after a failure as well, so going on later needs a new search.
    EXPECT_EQ(count_after, 0);
}

TEST_F(ForwardCollected, SilenceAfterTheMessageLeavesItUnmarkedAndEnds) {
    // Message 2 is sent first here, so a missing offer of message 1 proves that forwarding stopped
    // and did not merely go on to the next position.
    std::string got = forward({1, 0}, "BBS", {{OFFER_2, "OK\r"}});
    EXPECT_EQ(got.find(OFFER_1), std::string::npos);
    // The OK only asks for the text. Without a prompt after the end line the program cannot know
    // that the message was taken, so it stays unmarked.
    EXPECT_EQ(flags(), (std::vector<uint16_t>{MSG_PERSONAL, MSG_PERSONAL, 0})) << "no answer after its end";
    EXPECT_EQ(log_lines_with("Forwarded message 2\r\n"), 0);
    EXPECT_EQ(log_lines_with("Disconnected\r\n"), 1);
}

TEST_F(ForwardCollected, ALostLinkBeforeTheAnswerMarksNothing) {
    // The step waits for the offer and sends nothing; converse then hangs up five seconds later,
    // while the program is still waiting for the answer.
    forward({0, 1}, "BBS", {{OFFER_1, ""}}, true);
    EXPECT_EQ(flags(), (std::vector<uint16_t>{MSG_PERSONAL, MSG_PERSONAL, 0}));
    EXPECT_EQ(log_lines_with("Forwarded"), 0);
    EXPECT_EQ(count_after, 0);
}

// ---- A route that drops while a message goes out --------------------------------------------

namespace {

// A personal message whose text from its subject to its last body line is
// 512 characters: two frames of the node in transparent mode, so that its
// end line goes in a frame of its own.
const std::string LONG_OFFER = "SP G4XYZ @ GB7BBS < G8AAA $1_G0ABC\r";
// Subject and routing line make 48 characters, 5 and 43, which count towards the 512.
const std::string LONG_HEAD = "Long\r" + routing(1);

// Seven lines of 63 characters plus their carriage returns bring 48 to 496; the eighth is cut to
// 15 characters plus its return, which lands on exactly 512.
std::vector<std::string> long_body() {
    std::vector<std::string> lines;
    size_t used = LONG_HEAD.size();
    while (used < 512) {
        std::string line = "Line " + std::to_string(lines.size()) + " ";
        // The last 1 taken off leaves room for the carriage return; without it the total would
        // overshoot 512 and the end line would no longer start a new frame.
        line.resize(std::min<size_t>(63, 512 - used - 1), '.');
        used += line.size() + 1;
        lines.push_back(line);
    }
    return lines;
}

// The text as the program sends it, without the end line, so that a cut can be placed exactly
// between the two.
std::string long_text() {
    std::string text = LONG_HEAD;
    for (const std::string& line : long_body()) text += line + "\r";
    return text;
}

// Where the route to the BBS drops once it has answered the offer with OK:
// what it has received of the message by then, and whether the end line
// was among it.
struct CutCase {
    const char* what;
    std::string received;  // empty: the route drops with the OK
    bool end_arrived;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.what; }

// Must stay below LONG_HEAD: objects in one source file are initialised in the order of their
// definition, and long_text() reads it.
const std::vector<CutCase> CUTS = {
    {"with the answer to the offer", "", false},
    {"in the text", LONG_HEAD, false},
    {"after the text before the end line", long_text(), false},
    {"after the end line before the answer", long_text() + ctrl_z_line(), true},
};

class ForwardCut : public ForwardTest, public testing::WithParamInterface<CutCase> {
protected:
    void SetUp() override {
        ForwardTest::SetUp();
        write_base({sysop_user()}, {{MSG_PERSONAL, "G4XYZ @ GB7BBS", "G8AAA", "Long", long_body()}});
    }
    // The BBS's part up to the cut, at 30 characters a second so that the
    // message is still on its way when the route drops.
    std::vector<step> steps_to_cut() {
        const CutCase& c = GetParam();
        // At this rate the 512 characters take about 17 seconds, so a drop one second after the OK
        // falls early in the text.
        vm.station("GB7BBS").set_baud(300);
        // With nothing to receive, the OK step itself hangs up; otherwise the OK leaves the link
        // up and a second step, with an empty reply, drops it as soon as the text has arrived.
        std::vector<step> steps = {{LONG_OFFER, "OK\r", c.received.empty()}};
        if (!c.received.empty()) steps.push_back({c.received, "", true});
        return steps;
    }
    // After the cut: what reached the BBS shows the cut point, and nothing is
    // marked or logged as forwarded.
    void expect_unsent(const std::string& got) {
        EXPECT_EQ(got.find(ctrl_z_line()) != std::string::npos, GetParam().end_arrived) << "the cut point";
        // This holds for the cut after the end line too: the BBS may have the whole message, but
        // without its answer the message counts as unsent and will be offered again.
        EXPECT_EQ(flags(), (std::vector<uint16_t>{MSG_PERSONAL}));
        EXPECT_EQ(log_lines_with("Forwarded"), 0);
        // Takes back the slow rate of steps_to_cut, so that the second run of the test is not held
        // to it.
        vm.station("GB7BBS").set_baud(0);
    }
    // After the next run, in which the BBS took the message whole.
    void expect_forwarded_once() {
        EXPECT_EQ(flags(), (std::vector<uint16_t>{MSG_PERSONAL | MSG_FORWARDED}));
        // The log covers both runs, so one line means that the cut run added none.
        EXPECT_EQ(log_lines_with("Forwarded message 1\r\n"), 1);
    }
};

// Searches anew each time, since forward_collected leaves the found list empty; a message left
// unmarked is found again.
void collect_and_forward() {
    pms_find_messages("GB7BBS");
    forward_collected("BBS");
}

void transfer() { mail_transfer(PmsMode::remote, 0); }

}  // namespace

TEST_P(ForwardCut, ACollectedMessageCutByTheRouteIsCollectedAndOfferedAgain) {
    // The steps are worked out before converse starts, so the slow rate is already set when the
    // BBS connects.
    expect_unsent(converse("GB7BBS", collect_and_forward, steps_to_cut()));
    std::string sent = long_text() + ctrl_z_line();
    EXPECT_EQ(converse("GB7BBS", collect_and_forward, {{LONG_OFFER, "OK\r"}, {sent, ">\r"}}), LONG_OFFER + sent);
    expect_forwarded_once();
}

TEST_P(ForwardCut, AMessageAskedForAndCutByTheRouteIsOfferedInTheNextTransfer) {
    std::vector<step> steps = steps_to_cut();
    // In a transfer the program speaks first: the BBS waits for its prompt and then asks with F>,
    // after which the steps are those of the collected case.
    steps.insert(steps.begin(), {">\r", "F>\r"});
    expect_unsent(converse("GB7BBS", transfer, steps));
    // The BBS's next command after the message is its answer to it.
    std::string sent = long_text() + ctrl_z_line() + ">\r";
    EXPECT_EQ(converse("GB7BBS", transfer, {{">\r", "F>\r"}, {LONG_OFFER, "OK\r"}, {sent, "B\r"}}),
              ">\r" + LONG_OFFER + sent);
    expect_forwarded_once();
}

INSTANTIATE_TEST_SUITE_P(Cuts, ForwardCut, testing::ValuesIn(CUTS), case_name<CutCase>);

// ---- On request -------------------------------------------------------------------------

namespace {

class ForwardRequest : public ForwardTest {
protected:
    // A mail transfer in which the BBS bbs types typed: its F> requests,
    // its answers, its other commands.
    std::string request(const std::string& bbs, const std::string& typed, bool hang_up = false) {
        // The BBS's whole side is handed over as one string, unlike converse, where each reply
        // waits for a text from the program.
        return as_remote(
            bbs, [] { mail_transfer(PmsMode::remote, 0); }, typed, 0, hang_up);
    }
};

// Which To lines are meant for the BBS GB7BBS, with its forward list.
struct MatchCase {
    const char* what;
    std::string to;
    std::string list;  // the forward list's text; empty for none
    bool offered;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.what; }

class ForwardMatch : public ForwardRequest, public testing::WithParamInterface<MatchCase> {};

}  // namespace

TEST_P(ForwardMatch, TheBbsCallOrItsForwardListChooses) {
    const MatchCase& c = GetParam();
    write_base({sysop_user()}, {{0, c.to, "G8AAA", "Subj", {"x"}}});
    // The list file is named after the connected BBS and is written only when the case has one, so
    // the other cases run without any file.
    if (!c.list.empty()) vm.write_file("pms/forward/GB7BBS.lst", c.list);
    // The OK is typed only when an offer is due.
    std::string got = request("GB7BBS", c.offered ? "F>\rOK\rB\r" : "F>\rB\r");
    std::string offer = "SB " + c.to + " < G8AAA $1_G0ABC\r";
    EXPECT_EQ(got, ">\r" + (c.offered ? offer + "Subj\r" + routing(1) + "x\r" + ctrl_z_line() : "*** DONE\r") + ">\r");
    EXPECT_EQ(records()[0].flags, c.offered ? MSG_FORWARDED : 0);
}

// A To line matches by its BBS part up to the first full stop, by its callsign part, or by a whole
// line of the list: AREA in the list takes "ALL @ AREA" but not "ALL @ AREAS".
INSTANTIATE_TEST_SUITE_P(Matching, ForwardMatch,
                         testing::Values(MatchCase{"bbs part cut at its first full stop", "ALL @ GB7BBS.REGION.AREA",
                                                   "", true},
                                         MatchCase{"the callsign part", "GB7BBS", "", true},
                                         MatchCase{"area alone without a list", "ALL @ AREA", "", false},
                                         MatchCase{"area alone in the list", "ALL @ AREA", "OTHER\r\nAREA\r\n", true},
                                         MatchCase{"callsign in the list", "G4XYZ", "G4XYZ\r\n", true},
                                         MatchCase{"a list line must match whole", "ALL @ AREAS", "AREA\r\n", false},
                                         MatchCase{"another bbs", "G4XYZ @ BBS2.REGION", "", false}),
                         case_name<MatchCase>);

TEST_F(ForwardRequest, TwoRequestsOnABaseWithOneMessage) {
    write_base({sysop_user()}, {{MSG_PERSONAL, "G4XYZ @ GB7BBS", "G8AAA", "Subj", {}}});
    // The second F> does two jobs: it confirms the message just sent, which marks it, and then
    // asks for another, which gives *** DONE.
    EXPECT_EQ(request("GB7BBS", "F>\rOK\rF>\rB\r"),
              ">\rSP G4XYZ @ GB7BBS < G8AAA $1_G0ABC\rSubj\r" + routing(1) + ctrl_z_line() + ">\r*** DONE\r>\r");
    EXPECT_EQ(log_lines_with("Forwarded message 1\r\n"), 1);
}

TEST_F(ForwardRequest, NewestFirstAndADeclinedMessageIsNotOfferedAgainInTheTransfer) {
    write_base({sysop_user()}, {{0, "A @ GB7BBS", "G8AAA", "Old", {}},
                                {MSG_PERSONAL | MSG_READ, "B @ GB7BBS", "G8AAA", "Read", {}},
                                {0, "C @ GB7BBS", "G8AAA", "New", {}}});
    // Message 3 is offered first and declined, the read personal message 2 is passed over, message
    // 1 is declined, and the third request finds nothing left.
    EXPECT_EQ(request("GB7BBS", "F>\rN - BID\rF>\rGOT\rF>\rB\r"),
              ">\rSB C @ GB7BBS < G8AAA $3_G0ABC\r>\rSB A @ GB7BBS < G8AAA $1_G0ABC\r>\r*** DONE\r>\r");
    // The declines leave no trace in the flags, so what was declined is remembered outside the
    // index records.
    EXPECT_EQ(flags(), (std::vector<uint16_t>{0, MSG_PERSONAL | MSG_READ, 0}));
}

TEST_F(ForwardRequest, ALineBeginningWithNoBeforeTheOkIsNoRefusal) {
    write_base({sysop_user()}, {{MSG_PERSONAL, "G4XYZ @ GB7BBS", "G8AAA", "Subj", {}}});
    // The first line starts with the letters N and O but is another word, so the offer stays open
    // and the OK after it still sends the message.
    EXPECT_EQ(request("GB7BBS", "F>\rNow checking the BID\rOK\rB\r"),
              ">\rSP G4XYZ @ GB7BBS < G8AAA $1_G0ABC\rSubj\r" + routing(1) + ctrl_z_line() + ">\r");
    EXPECT_EQ(flags(), (std::vector<uint16_t>{MSG_PERSONAL | MSG_FORWARDED}));
}

TEST_F(ForwardRequest, ALostLinkLeavesTheMessageUnmarked) {
    write_base({sysop_user()}, {{0, "A @ GB7BBS", "G8AAA", "Old", {"x"}}});
    // The link drops after the request, with no OK given, so the message must not count as sent.
    request("GB7BBS", "F>\r", true);
    EXPECT_EQ(flags(), (std::vector<uint16_t>{0}));
    EXPECT_EQ(log_lines_with("Forwarded"), 0);
}
