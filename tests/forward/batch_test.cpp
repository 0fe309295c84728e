// The batch session with a BBS station on the virtual machine: our blocks of
// proposals and compressed messages, the BBS's blocks answered and its
// messages stored, the choice between it and the plain dialogue and of the
// messages' form, a damaged message refused and a cut one resumed.
#include <gtest/gtest.h>

#include "forward/fbb.h"
#include "forward/forward_fixture.h"
#include "forward/lzhuf.h"

using namespace forward_test;

namespace {

const std::string THEIRS = "[FBB-7.0.11-AB1FHMRX$]";
const std::string OURS = "[VORN-1.40-B1F$]^M";

// Six personal messages, numbered 1 to 6, of one line each.
std::vector<fixture_message> six_messages() {
    std::vector<fixture_message> list;
    for (int i = 1; i <= 6; ++i)
        list.push_back({MSG_PERSONAL,
                        "G4XYZ @ GB7BBS",
                        "G8AAA",
                        "Subject " + std::to_string(i),
                        {"line of " + std::to_string(i)}});
    return list;
}

// Our proposal of message n of six_messages, and its frame as sent from the start.
std::string text_of(unsigned n) { return routing(n) + "\nline of " + std::to_string(n) + "\r\n"; }
std::string proposal_of(unsigned n) {
    return "FA P G8AAA GB7BBS G4XYZ " + std::to_string(n) + "_G0ABC " + std::to_string(text_of(n).size()) + "\r";
}
std::string frame_of(unsigned n) {
    return fbb_frame_message("Subject " + std::to_string(n), 0, lzhuf_encode(text_of(n)));
}
std::string block_of(const std::string& lines) { return lines + fbb_block_end(lines); }
// The same where nothing is compressed: FB proposes message n, which goes
// as its title line, its text with CR line ends and a Ctrl-Z line.
std::string plain_text_of(unsigned n) { return routing(n) + "line of " + std::to_string(n) + "\r"; }
std::string plain_proposal_of(unsigned n) {
    return "FB P G8AAA GB7BBS G4XYZ " + std::to_string(n) + "_G0ABC " + std::to_string(plain_text_of(n).size()) + "\r";
}
std::string plain_message_of(unsigned n) { return "Subject " + std::to_string(n) + "\r" + plain_text_of(n) + "\x1A\r"; }
// And where it is compressed without version 1: the frame's block has no CRC.
std::string frame_without_crc_of(unsigned n) {
    return fbb_frame_message("Subject " + std::to_string(n), 0, lzhuf_encode(text_of(n)).substr(2));
}

// A message of the BBS: its proposal line and its frame.
struct bbs_message {
    std::string bid;
    std::string subject;
    std::string text;
};
std::string their_text(const std::string& body) { return "R:240229/0900Z @:GB7BBS\r\n\r\n" + body; }
const bbs_message BBS_1 = {"77_GB7BBS", "Hello", their_text("body line\r\n")};
const bbs_message BBS_2 = {"78_GB7BBS", "News", their_text("first\r\nsecond\r\n")};
// Its size is the body's, as a BBS proposes it: the routing lines not counted.
std::string their_proposal(const bbs_message& m) {
    size_t size = m.text.size() - their_text("").size();
    return "FA P G4BBS GB7XYZ G0ABC " + m.bid + " " + std::to_string(size) + "\r";
}
std::string their_frame(const bbs_message& m) { return fbb_frame_message(m.subject, 0, lzhuf_encode(m.text)); }

class BatchTest : public ForwardTest {
protected:
    void SetUp() override {
        ForwardTest::SetUp();
        write_base({sysop_user(), john_user()}, six_messages());
    }
    // FORWARD BBS over positions after the identifiers theirs and ours.
    std::string forward(const std::vector<uint16_t>& positions, const std::vector<step>& steps,
                        const std::string& theirs = THEIRS, const std::string& ours = OURS) {
        return converse(
            "GB7BBS",
            [=, this] {
                forward_heard(theirs);
                forward_said(ours);
                pms_listing.found_count = static_cast<uint16_t>(positions.size());
                for (size_t i = 0; i < positions.size(); ++i) pms_listing.found_list[i] = positions[i];
                forward_collected("BBS");
                result = reverse_forward();
            },
            steps);
    }
    // REVERSE alone after the identifiers.
    std::string reverse(const std::vector<step>& steps) {
        return converse(
            "GB7BBS",
            [this] {
                forward_heard(THEIRS);
                forward_said(OURS);
                result = reverse_forward();
            },
            steps);
    }
    int result = -1;
};

}  // namespace

// ---- Our messages ---------------------------------------------------------------------------

// Six messages go in a block of five and a block of one; only the accepted
// ones are sent, each marked once the BBS's next line has come; the BBS has
// nothing (FF), and our FF is answered FQ, which ends REVERSE too.
TEST_F(BatchTest, ProposesInBlocksOfFiveAndSendsOnlyWhatIsAccepted) {
    std::string first = proposal_of(1) + proposal_of(2) + proposal_of(3) + proposal_of(4) + proposal_of(5);
    std::string got = forward({0, 1, 2, 3, 4, 5}, {{block_of(first), "FS +-=YN\r"},
                                                   {frame_of(4), "FF\r"},
                                                   {block_of(proposal_of(6)), "FS !0\r"},
                                                   {frame_of(6), "FF\r"},
                                                   {"FQ\r", ""}});
    EXPECT_EQ(got, block_of(first) + frame_of(1) + frame_of(4) + block_of(proposal_of(6)) + frame_of(6) + "FQ\r");
    uint16_t done = MSG_PERSONAL | MSG_FORWARDED;
    EXPECT_EQ(flags(), (std::vector<uint16_t>{done, MSG_PERSONAL, MSG_PERSONAL, done, MSG_PERSONAL, done}));
    EXPECT_EQ(log_lines_with("Forwarded message"), 3);
    EXPECT_EQ(log_lines_with("Finished reverse forwarding\r\n"), 1);
    EXPECT_EQ(result, 0);
}

// A resume asks for the compressed block from an offset (CRC and length
// counted): the frame says the offset and carries the CRC and length again,
// then the block from there; an offset inside the CRC and length, or
// beyond the block, is sent from the start.
TEST_F(BatchTest, AResumeSendsTheBlockFromTheOffset) {
    std::string code = lzhuf_encode(text_of(1));
    std::string resumed = fbb_frame_message("Subject 1", 10, code.substr(0, LZHUF_HEAD_SIZE) + code.substr(10));
    for (const auto& [answer, frame] :
         std::vector<std::pair<std::string, std::string>>{{"!10", resumed},
                                                          {"A10", resumed},
                                                          {"!3", frame_of(1)},
                                                          {"!" + std::to_string(code.size() + 1), frame_of(1)}}) {
        SCOPED_TRACE(answer);
        write_base({sysop_user(), john_user()}, six_messages());
        EXPECT_EQ(forward({0}, {{block_of(proposal_of(1)), "FS " + answer + "\r"}, {frame, "FQ\r"}}),
                  block_of(proposal_of(1)) + frame);
        EXPECT_EQ(flags()[0], MSG_PERSONAL | MSG_FORWARDED);
    }
}

// A link lost before the BBS's next line leaves what was sent unmarked, and
// the REVERSE after it goes on at its label.
TEST_F(BatchTest, ALinkLostBeforeTheBbsTookTheBlockMarksNothing) {
    forward({0, 1}, {{block_of(proposal_of(1) + proposal_of(2)), "FS ++\r"}, {frame_of(2), "", true}});
    EXPECT_EQ(flags(), (std::vector<uint16_t>(6, MSG_PERSONAL)));
    EXPECT_EQ(log_lines_with("Forwarded message"), 0);
    EXPECT_EQ(result, 1);
}

// ---- The choice of dialogue ------------------------------------------------------------------

namespace {

struct ChoiceCase {
    const char* what;
    std::string theirs;
    std::string ours;
    std::string proposal;  // of message 1 in the batch session, "" for the plain dialogue
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }

class BatchChoice : public BatchTest, public testing::WithParamInterface<ChoiceCase> {};

const ChoiceCase CHOICES[] = {
    {"both_offer_b1f", THEIRS, OURS, proposal_of(1)},
    {"theirs_with_b_without_b1", "[FBB-5.12-BFHM$]", OURS, proposal_of(1)},
    {"theirs_with_f_alone_plain_text", "[FBB-5.11-FHM$]", OURS, plain_proposal_of(1)},
    {"theirs_without_f", "[BBS-7.00-HM$]", OURS, ""},
    {"ours_without_b1f_turns_it_off", THEIRS, "[VORN-1.40-$]^M", ""},
    {"no_identifier_of_theirs", "GB7BBS Mailbox", OURS, ""},
};

}  // namespace

TEST_P(BatchChoice, TheBatchDialogueRunsOnlyWhenBothIdentifiersOfferIt) {
    const ChoiceCase& c = GetParam();
    std::vector<step> steps;
    if (!c.proposal.empty()) steps = {{block_of(c.proposal), "FS -\rFF\r"}, {"FQ\r", ""}};
    else steps = {{"SP G4XYZ @ GB7BBS < G8AAA $1_G0ABC\r", "NO\r"}, {"F>\r", "*** DONE\r"}};
    forward({0}, steps, c.theirs, c.ours);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log_lines_with("Finished reverse forwarding\r\n"), 1);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, BatchChoice, testing::ValuesIn(CHOICES),
                         [](const testing::TestParamInfo<ChoiceCase>& test_info) {
                             return std::string(test_info.param.what);
                         });

// A BBS that offers F alone gets plain text both ways: FB proposals, each
// accepted message as its title line, text and Ctrl-Z line; its own stored
// as the plain dialogue stores them, confirmed by our next line.
TEST_F(BatchTest, WithABbsOfferingFAloneTheMessagesGoAsPlainTextBothWays) {
    std::string theirs = "FB P G4BBS GB7XYZ G0ABC 77_GB7BBS 10\r";
    std::string their_message = "Hello\rR:240229/0900Z @:GB7BBS\r\rbody line\r\x1A\r";
    std::string got = forward({0, 1},
                              {{block_of(plain_proposal_of(1) + plain_proposal_of(2)), "FS +-\r"},
                               {plain_message_of(1), block_of(theirs)},
                               {"FS +\r", their_message},
                               {"FF\r", "FQ\r"}},
                              "[FBB-5.11-FHM$]");
    EXPECT_EQ(got, block_of(plain_proposal_of(1) + plain_proposal_of(2)) + plain_message_of(1) + "FS +\rFF\r");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(flags()[0], MSG_PERSONAL | MSG_FORWARDED);
    EXPECT_EQ(flags()[1], MSG_PERSONAL);
    ASSERT_EQ(records().size(), 7u);
    EXPECT_EQ(block(records()[6]), "G0ABC @ GB7XYZ\nG4BBS\nHello\n2902/0900\nbody line\n\x1A");
    EXPECT_EQ(vm.read_file("pms/vornpms.bid"), "77_GB7BBS\n");
}

// A link lost inside a plain message stores nothing of it.
TEST_F(BatchTest, APlainMessageCutByALostLinkIsNotStored) {
    forward({},
            {{"FF\r", block_of("FB P G4BBS GB7XYZ G0ABC 77_GB7BBS 10\r")},
             {"FS +\r", "Hello\rR:240229/0900Z @:GB7BBS\r\rbody", true}},
            "[FBB-5.11-FHM$]");
    EXPECT_EQ(records().size(), 6u);
    EXPECT_EQ(result, 1);
}

// A plain message larger than the base holds is stored cut, as the plain
// dialogue stores one, and the session goes on.
TEST_F(BatchTest, APlainMessageLargerThanTheBaseHoldsIsStoredCut) {
    std::string lines;
    while (lines.size() < 70000) lines += std::string(63, 'x') + "\r";
    std::string got = forward({},
                              {{"FF\r", block_of("FB P G4BBS GB7XYZ G0ABC 77_GB7BBS 70000\r")},
                               {"FS +\r", "Big\r" + lines + "\x1A\r"},
                               {"FF\r", "FF\r"},
                               {"FQ\r", ""}},
                              "[FBB-5.11-FHM$]");
    EXPECT_EQ(got, "FF\rFS +\rFF\rFQ\r");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(records().size(), 7u);
    EXPECT_EQ(log_lines_with("Cut message 7 at"), 1);
}

// A BBS that offers B without B1 gets compressed blocks without their CRC
// and sends its own so; an offset it asks for is not sent from, as version
// 0 has no resume.
TEST_F(BatchTest, WithABbsOfferingBWithoutB1TheBlocksGoWithoutTheirCrc) {
    std::string theirs = block_of(their_proposal(BBS_1));
    std::string their_block = fbb_frame_message(BBS_1.subject, 0, lzhuf_encode(BBS_1.text).substr(2));
    std::string got = forward({0, 1},
                              {{block_of(proposal_of(1) + proposal_of(2)), "FS +!10\r"},
                               {frame_without_crc_of(1) + frame_without_crc_of(2), theirs},
                               {"FS +\r", their_block},
                               {"FF\r", "FQ\r"}},
                              "[FBB-5.12-BFHM$]");
    EXPECT_EQ(got, block_of(proposal_of(1) + proposal_of(2)) + frame_without_crc_of(1) + frame_without_crc_of(2) +
                       "FS +\rFF\r");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(flags()[0], MSG_PERSONAL | MSG_FORWARDED);
    EXPECT_EQ(flags()[1], MSG_PERSONAL | MSG_FORWARDED);
    ASSERT_EQ(records().size(), 7u);
    EXPECT_EQ(block(records()[6]), "G0ABC @ GB7XYZ\nG4BBS\nHello\n2902/0900\nbody line\n\x1A");
}

// A message cut by a lost link in the first version keeps nothing for a
// resume, which that version has not.
TEST_F(BatchTest, WithoutB1AMessageCutByALostLinkKeepsNothing) {
    std::string frame = fbb_frame_message(BBS_2.subject, 0, lzhuf_encode(BBS_2.text).substr(2));
    forward({}, {{"FF\r", block_of(their_proposal(BBS_2))}, {"FS +\r", frame.substr(0, frame.size() / 2), true}},
            "[FBB-5.12-BFHM$]");
    EXPECT_EQ(records().size(), 6u);
    EXPECT_EQ(vm.read_file("pms/vornpms.prt"), "");
    EXPECT_EQ(result, 1);
}

// ---- The BBS's messages ----------------------------------------------------------------------

// REVERSE starts the session with FF; the BBS's block is answered, its
// messages stored as the plain dialogue stores them, and confirmed by our
// next FF only then; one it proposes again is answered "-".
TEST_F(BatchTest, ReverseTakesTheBbsBlocksAndRefusesABidItHas) {
    std::string both = block_of(their_proposal(BBS_1) + their_proposal(BBS_2));
    std::string again = block_of(their_proposal(BBS_2));
    std::string got = reverse({{"FF\r", both},
                               {"FS ++\r", their_frame(BBS_1) + their_frame(BBS_2)},
                               {"FF\r", again},
                               {"FS -\r", "FF\r"},
                               {"FQ\r", ""}});
    EXPECT_EQ(got, "FF\rFS ++\rFF\rFS -\rFF\rFQ\r");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(records().size(), 8u);
    EXPECT_EQ(block(records()[6]), "G0ABC @ GB7XYZ\nG4BBS\nHello\n2902/0900\nbody line\n\x1A");
    EXPECT_EQ(block(records()[7]), "G0ABC @ GB7XYZ\nG4BBS\nNews\n2902/0900\nfirst\nsecond\n\x1A");
    EXPECT_EQ(records()[6].flags, MSG_PERSONAL);
    EXPECT_EQ(log_lines_with("Received message 7\r\n"), 1);
    EXPECT_EQ(log_lines_with("Received message 8\r\n"), 1);
}

// A message that does not hold is not stored and never confirmed: no FF
// follows, and the link is cut. A frame whose checksum fails:
TEST_F(BatchTest, AFrameWhoseChecksumFailsIsNotStoredNorConfirmed) {
    std::string frame = their_frame(BBS_1);
    frame.back() = static_cast<char>(frame.back() + 1);
    EXPECT_EQ(reverse({{"FF\r", block_of(their_proposal(BBS_1))}, {"FS +\r", frame}}), "FF\rFS +\r");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(records().size(), 6u);
    EXPECT_EQ(log_lines_with("Damaged message 77_GB7BBS refused"), 1);
}

// A text shorter than its proposal said:
TEST_F(BatchTest, ATextShorterThanItsProposalIsNotStoredNorConfirmed) {
    bbs_message proposed = BBS_1;
    proposed.text = their_text(std::string(200, 'x'));
    EXPECT_EQ(reverse({{"FF\r", block_of(their_proposal(proposed))}, {"FS +\r", their_frame(BBS_1)}}), "FF\rFS +\r");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(records().size(), 6u);
    EXPECT_EQ(log_lines_with("Damaged message 77_GB7BBS refused"), 1);
}

// A link cut inside a message keeps what came of it: the identifier, then
// the CRC, length and code as far as they came.
std::string code_2() { return lzhuf_encode(BBS_2.text); }
constexpr size_t HELD = 20;  // bytes of the frame's data that came before the cut

TEST_F(BatchTest, AMessageCutByALostLinkKeepsWhatCame) {
    std::string frame = their_frame(BBS_2);
    size_t data_start = frame.find(std::string(1, '\x02')) + 2;  // after the first STX and its length
    reverse({{"FF\r", block_of(their_proposal(BBS_2))}, {"FS +\r", frame.substr(0, data_start + HELD), true}});
    EXPECT_EQ(records().size(), 6u);
    EXPECT_EQ(vm.read_file("pms/vornpms.prt"), BBS_2.bid + "\n" + code_2().substr(0, HELD));
}

// The next session answers its proposal with the offset of what it has and
// joins the rest to it.
TEST_F(BatchTest, AMessageCutBeforeIsResumedFromWhatWasKept) {
    vm.write_file("pms/vornpms.prt", BBS_2.bid + "\n" + code_2().substr(0, HELD));
    size_t offset = HELD;
    std::string rest =
        fbb_frame_message(BBS_2.subject, offset, code_2().substr(0, LZHUF_HEAD_SIZE) + code_2().substr(HELD));
    std::string answer = "FS !" + std::to_string(offset) + "\r";
    std::string got = reverse({{"FF\r", block_of(their_proposal(BBS_2))}, {answer, rest}, {"FF\r", "FQ\r"}});
    EXPECT_EQ(got, "FF\r" + answer + "FF\r");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(records().size(), 7u);
    EXPECT_EQ(block(records()[6]), "G0ABC @ GB7XYZ\nG4BBS\nNews\n2902/0900\nfirst\nsecond\n\x1A");
    EXPECT_EQ(vm.read_file("pms/vornpms.prt"), "") << "what was kept is done with";
}

// ---- A BBS that calls the PMS ----------------------------------------------------------------

namespace {

const std::string B1F_OURS = "[VORN-1.40-B1F$]\r";

// The whole program, with the BBS GB7BBS calling it; the six messages are
// all waiting for it, and its "F>" or its turns take them newest first.
class BatchCalled : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        write_base({sysop_user(), john_user(), user("GB7BBS", "Bbs", USER_BBS)}, waiting());
        start();
    }
    virtual std::vector<fixture_message> waiting() const { return six_messages(); }
    // The BBS connects, asks for the PMS, and at the transfer's first
    // prompt, which our identifier comes before, sends first (its
    // identifier and what follows); then the steps. What it received after
    // that prompt.
    std::string call(const std::string& first, const std::vector<step>& steps) {
        Station& s = vm.station("GB7BBS");
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        EXPECT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
        vm.run_for(2);
        s.clear_received();
        vm.send(s, "PMS\r");
        EXPECT_EQ(until(s, ">\r"), B1F_OURS + ">\r");
        vm.send(s, first);
        answer_steps(vm, s, steps);
        vm.run_for(30);
        connected = s.connected();
        return s.received();
    }
    bool connected = true;
};

// The same with no message waiting.
class BatchCalledEmpty : public BatchCalled {
protected:
    std::vector<fixture_message> waiting() const override { return {}; }
};

const uint16_t DONE = MSG_PERSONAL | MSG_FORWARDED;

}  // namespace

// The caller proposes first; its messages are stored and confirmed by our
// block, one whose BID we hold is answered "-"; ours go newest first in
// blocks of five, each marked once the BBS's next line has come; our FQ
// after its FF ends the transfer and the link.
TEST_F(BatchCalled, ABbsOfferingB1fGetsTheBatchSessionBothWays) {
    std::string theirs = block_of(their_proposal(BBS_1) + their_proposal(BBS_2));
    std::string first = proposal_of(6) + proposal_of(5) + proposal_of(4) + proposal_of(3) + proposal_of(2);
    std::string again = block_of(their_proposal(BBS_2));
    std::string got = call(THEIRS + "\r" + theirs, {{"FS ++\r", their_frame(BBS_1) + their_frame(BBS_2)},
                                                    {block_of(first), "FS +-=YN\r"},
                                                    {frame_of(3), again},
                                                    {"FS -\r", ""},
                                                    {block_of(proposal_of(1)), "FS +\r"},
                                                    {frame_of(1), "FF\r"}});
    EXPECT_EQ(got, "FS ++\r" + block_of(first) + frame_of(6) + frame_of(3) + "FS -\r" + block_of(proposal_of(1)) +
                       frame_of(1) + "FQ\r");
    EXPECT_FALSE(connected) << "the transfer ends with the session";
    ASSERT_EQ(records().size(), 8u);
    EXPECT_EQ(block(records()[6]), "G0ABC @ GB7XYZ\nG4BBS\nHello\n2902/0900\nbody line\n\x1A");
    EXPECT_EQ(block(records()[7]), "G0ABC @ GB7XYZ\nG4BBS\nNews\n2902/0900\nfirst\nsecond\n\x1A");
    EXPECT_EQ(records()[6].flags, MSG_PERSONAL);
    std::vector<uint16_t> all = flags();
    EXPECT_EQ(std::vector<uint16_t>(all.begin(), all.begin() + 6),
              (std::vector<uint16_t>{DONE, MSG_PERSONAL, DONE, MSG_PERSONAL, MSG_PERSONAL, DONE}));
    EXPECT_EQ(log_lines_with("Forwarded message"), 3);
    EXPECT_EQ(log_lines_with("Received message 8\r\n"), 1);
    EXPECT_EQ(log_lines_with("Logged off\r\n"), 1);
}

// A caller that offers F alone gets the session in plain text: its FB
// block answered and its message stored, ours proposed with FB.
TEST_F(BatchCalled, ACallerOfferingFAloneGetsPlainTextBatches) {
    std::string theirs = block_of("FB P G4BBS GB7XYZ G0ABC 77_GB7BBS 10\r");
    std::string first = plain_proposal_of(6) + plain_proposal_of(5) + plain_proposal_of(4) + plain_proposal_of(3) +
                        plain_proposal_of(2);
    std::string got =
        call("[FBB-5.11-FHM$]\r" + theirs, {{"FS +\r", "Hello\rR:240229/0900Z @:GB7BBS\r\rbody line\r\x1A\r"},
                                            {block_of(first), "FS -----\rFF\r"},
                                            {block_of(plain_proposal_of(1)), "FS -\rFF\r"}});
    EXPECT_EQ(got, "FS +\r" + block_of(first) + block_of(plain_proposal_of(1)) + "FQ\r");
    EXPECT_FALSE(connected);
    ASSERT_EQ(records().size(), 7u);
    EXPECT_EQ(block(records()[6]), "G0ABC @ GB7XYZ\nG4BBS\nHello\n2902/0900\nbody line\n\x1A");
    EXPECT_EQ(flags(), (std::vector<uint16_t>(7, MSG_PERSONAL)));
}

// A caller with nothing sends FF at once, and our blocks follow until its
// FF after them; one with nothing for a PMS with nothing is answered FQ.
TEST_F(BatchCalled, ACallerWithNothingLetsUsPropose) {
    std::string first = proposal_of(6) + proposal_of(5) + proposal_of(4) + proposal_of(3) + proposal_of(2);
    EXPECT_EQ(call(THEIRS + "\rFF\r", {{block_of(first), "FS -----\rFF\r"}, {block_of(proposal_of(1)), "FS -\rFF\r"}}),
              block_of(first) + block_of(proposal_of(1)) + "FQ\r");
    EXPECT_EQ(flags(), (std::vector<uint16_t>(6, MSG_PERSONAL)));
}

TEST_F(BatchCalledEmpty, BothWithNothingEndAtOnce) {
    EXPECT_EQ(call(THEIRS + "\rFF\r", {{"FQ\r", ""}}), "FQ\r");
    EXPECT_FALSE(connected);
}

// Without F in the caller's identifier, or without one at all, the plain
// dialogue runs: "F>" is offered the newest message.
TEST_F(BatchCalled, ACallerWithoutFGetsThePlainDialogue) {
    for (const std::string& identifier :
         {std::string("[BBS-7.00-HM$]\r"), std::string("[BBS-1.0-$]\r"), std::string()}) {
        SCOPED_TRACE(identifier);
        write_base({sysop_user(), john_user(), user("GB7BBS", "Bbs", USER_BBS)}, six_messages());
        std::string offer = "SP G4XYZ @ GB7BBS < G8AAA $6_G0ABC\r";
        std::string got = call(identifier + "F>\r", {{offer, "NO\r"}, {">\r", "B\r"}});
        std::string prompt = identifier.empty() ? "" : ">\r";
        EXPECT_EQ(got, prompt + offer + ">\r\r\rGoodbye Bbs and see you soon !!\r\r");
        EXPECT_FALSE(connected);
        EXPECT_EQ(flags(), (std::vector<uint16_t>(6, MSG_PERSONAL)));
        vm.run_for(30);
    }
}

// A caller that offers B1F but goes on in the plain dialogue straight after
// its identifier is served in it: only a block or FF opens the session.
TEST_F(BatchCalled, ACallerThatOffersB1fButSpeaksPlainGetsThePlainDialogue) {
    std::string offer = "SP G4XYZ @ GB7BBS < G8AAA $6_G0ABC\r";
    std::string got = call(THEIRS + "\rF>\r", {{offer, "NO\r"}, {">\r", "B\r"}});
    EXPECT_EQ(got, offer + ">\r\r\rGoodbye Bbs and see you soon !!\r\r");
    EXPECT_EQ(flags(), (std::vector<uint16_t>(6, MSG_PERSONAL)));
}

// A link lost marks and stores nothing: our messages sent, before the BBS's
// next line; inside the BBS's message, whose bytes are kept.
TEST_F(BatchCalled, ALostLinkMarksNothing) {
    std::string both = proposal_of(6) + proposal_of(5) + proposal_of(4) + proposal_of(3) + proposal_of(2);
    call(THEIRS + "\rFF\r", {{block_of(both), "FS ++---\r"}, {frame_of(5), "", true}});
    EXPECT_EQ(flags(), (std::vector<uint16_t>(6, MSG_PERSONAL)));
    EXPECT_EQ(log_lines_with("Forwarded message"), 0);

    std::string frame = their_frame(BBS_1);
    call(THEIRS + "\r" + block_of(their_proposal(BBS_1)), {{"FS +\r", frame.substr(0, frame.size() / 2), true}});
    EXPECT_EQ(records().size(), 6u);
    EXPECT_EQ(vm.read_file("pms/vornpms.prt").rfind(BBS_1.bid + "\n", 0), 0u) << "what came is kept for a resume";
    EXPECT_EQ(log_lines_with("Forwarded message"), 0);
}
