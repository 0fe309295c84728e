// Mail the PMS takes in: the mail transfer a BBS drives (standalone after it
// asks for the PMS, or from a session's identifier line), its S, F, B and [
// commands, and reverse forwarding.
#include <gtest/gtest.h>

#include "forward/forward_fixture.h"
#include "platform/notify.h"
#include "pms/beacon.h"

using namespace forward_test;

namespace {

// Plays the part of a BBS against the PMS and compares what comes back with the exact text
// expected, then looks at the stored records, the message file and the log. TransferTest runs
// mail_transfer with text typed in one go, while ReverseTest runs reverse_forward with steps that
// wait for a prompt before they answer, and TransferProgram starts the whole program and calls it.
// The base begins without messages unless a test writes its own, so the first message taken in is
// number 1. The cut cases send the message again afterwards, to show that a failed intake leaves
// no number, record or text behind.
const std::string Z = ctrl_z_line();

class TransferTest : public ForwardTest {
protected:
    // The base gets three users and no messages. The empty message list matters: tests count
    // records from zero and expect number 1 for the first one stored.
    void SetUp() override {
        ForwardTest::SetUp();
        write_base({sysop_user(), john_user(), user("GB7BBS", "Bbs", USER_BBS)}, {});
    }
    // A transfer inside a session for the BBS GB7BBS, which types typed.
    std::string transfer(const std::string& typed, bool hang_up = false) {
        // The return value holds just what the PMS sent, without an echo of typed. With hang_up
        // the link drops once typed has gone out; without it the BBS falls silent, and the
        // transfer has to end by its own time-out unless typed ends with a B line.
        return as_remote(
            "GB7BBS", [] { mail_transfer(PmsMode::remote, 0); }, typed, 0, hang_up);
    }
};

// An S command and what follows its OK, and the message it leaves.
struct IntakeCase {
    const char* what;
    // The offer without its CR, which the test adds.
    std::string command;
    // Subject, body and the closing ctrl Z line, each ending in CR. They go out together with the
    // command, before the OK has been read.
    std::string lines;
    std::string block;  // without the end mark
    uint16_t flags;
    // Counts the body text without line ends and without the head: "Hi" and "To : G4XYZ" make 2 +
    // 10 = 12.
    uint16_t size;
};
// GoogleTest finds this by argument type and prints the short name in place of a byte dump of the
// struct.
void PrintTo(const IntakeCase& c, std::ostream* os) { *os << c.what; }

class TransferIntake : public TransferTest, public testing::WithParamInterface<IntakeCase> {};

// A message taken in by a transfer is marked as forwarded from the start, and a bulletin carries
// that flag alone. Reverse forwarding leaves the flag off, as TakesEachOfferUntilDone checks.
const uint16_t PERSONAL_IN = MSG_PERSONAL | MSG_FORWARDED;

}  // namespace

TEST_P(TransferIntake, StoresTheOfferedMessage) {
    const IntakeCase& c = GetParam();
    // One prompt at the start, OK for the offer and one prompt after the ctrl Z. The B line ends
    // the transfer without an answer.
    EXPECT_EQ(transfer(c.command + "\r" + c.lines + "B\r"), ">\rOK\r>\r");
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(block(records()[0]), c.block + "\x1A");
    EXPECT_EQ(records()[0].flags, c.flags);
    EXPECT_EQ(records()[0].size, c.size);
    EXPECT_EQ(header().last_number, 1);
    // The wording follows the stored flag, not the letter after the S: the ST offer has no
    // MSG_PERSONAL and so is logged as a bulletin.
    const char* logged = (c.flags & MSG_PERSONAL) ? "Received message 1\r\n" : "Received bulletin 1\r\n";
    EXPECT_EQ(log_lines_with(logged), 1);
}

// The cases pin down what is taken off the top of a body. R: lines go, and the first gives the
// date: 920105/1403Z becomes 0501/1403, day before month, even if a later one says 920104. A too
// short one, R:9201, goes too but gives no date, so 0103/1000 stands. After R: lines one empty
// line goes as well, and a From line right behind it replaces the sender, cut at the @. A To line
// directly after that From, and an empty line after it, also go. Without R: lines an empty first
// line stays in the body.
INSTANTIATE_TEST_SUITE_P(
    Offers, TransferIntake,
    testing::Values(IntakeCase{"address with a bulletin identifier", "SP CALL1 @ BBS1 < CALL2 $42_BBS2",
                               "Subj\rHello\r" + Z, "CALL1 @ BBS1\nCALL2\nSubj\n0103/1000\nHello\n", PERSONAL_IN, 5},
                    IntakeCase{"address without the sign", "SB ALL @ EU", "Subj\rx\r" + Z,
                               "ALL @ EU\n\nSubj\n0103/1000\nx\n", MSG_FORWARDED, 1},
                    IntakeCase{"offer in small letters", "sp call1 < call2 $1_X", "Mixed Case\rText\r" + Z,
                               "CALL1\nCALL2\nMixed Case\n0103/1000\nText\n", PERSONAL_IN, 4},
                    IntakeCase{"routing lines give the date", "SB ALL < G8AAA $1_X",
                               "Subj\rR:920105/1403Z @:GB7X.REG\rR:920104/1200Z @:GB7Y\rBody\r" + Z,
                               "ALL\nG8AAA\nSubj\n0501/1403\nBody\n", MSG_FORWARDED, 4},
                    IntakeCase{"empty line and from with a blank", "SP G4XYZ < G8AAA $1_X",
                               "Subj\rR:920105/1403Z\r\rFrom : CALL3\rBody\r" + Z,
                               "G4XYZ\nCALL3\nSubj\n0501/1403\nBody\n", PERSONAL_IN, 4},
                    IntakeCase{"empty line and from without a blank", "SP G4XYZ < G8AAA $1_X",
                               "Subj\rR:920105/1403Z\r\rFrom: CALL3@GB7X.REG.EU\rBody\r" + Z,
                               "G4XYZ\nCALL3\nSubj\n0501/1403\nBody\n", PERSONAL_IN, 4},
                    IntakeCase{"the header block of from, to and an empty line", "SP G4XYZ < G8AAA $1_X",
                               "Subj\rR:920105/1403Z\r\rFrom: CALL3@GB7X.REG.EU\rTo  : G4XYZ@GB7ABC\r\rBody\r" + Z,
                               "G4XYZ\nCALL3\nSubj\n0501/1403\nBody\n", PERSONAL_IN, 4},
                    IntakeCase{"to right after from and text after it", "SP G4XYZ < G8AAA $1_X",
                               "Subj\rR:920105/1403Z\r\rFrom: CALL3\rTo: G4XYZ\rBody\r\r" + Z,
                               "G4XYZ\nCALL3\nSubj\n0501/1403\nBody\n\n", PERSONAL_IN, 4},
                    IntakeCase{"to later in the body is text", "SP G4XYZ < G8AAA $1_X",
                               "Subj\rR:920105/1403Z\r\rFrom: CALL3\rHi\rTo : G4XYZ\r\r" + Z,
                               "G4XYZ\nCALL3\nSubj\n0501/1403\nHi\nTo : G4XYZ\n\n", PERSONAL_IN, 12},
                    IntakeCase{"empty line and ordinary text", "SP G4XYZ < G8AAA $1_X",
                               "Subj\rR:920105/1403Z\r\rFirst\rSecond\r" + Z,
                               "G4XYZ\nG8AAA\nSubj\n0501/1403\nFirst\nSecond\n", PERSONAL_IN, 11},
                    IntakeCase{"from after text is body", "SP G4XYZ < G8AAA $1_X",
                               "Subj\rR:920105/1403Z\rFrom : CALL3\r" + Z,
                               "G4XYZ\nG8AAA\nSubj\n0501/1403\nFrom : CALL3\n", PERSONAL_IN, 12},
                    IntakeCase{"no routing lines and an empty first line", "SP G4XYZ < G8AAA $1_X",
                               "Subj\r\rText\r" + Z, "G4XYZ\nG8AAA\nSubj\n0103/1000\n\nText\n", PERSONAL_IN, 4},
                    IntakeCase{"a short routing line", "SP G4XYZ < G8AAA $1_X", "Subj\rR:9201\rText\r" + Z,
                               "G4XYZ\nG8AAA\nSubj\n0103/1000\nText\n", PERSONAL_IN, 4},
                    IntakeCase{"only ctrl z", "SP G4XYZ < G8AAA $1_X", "Subj\r" + Z, "G4XYZ\nG8AAA\nSubj\n0103/1000\n",
                               PERSONAL_IN, 0},
                    IntakeCase{"only routing lines then ctrl z", "SB ALL < G8AAA $1_X", "Subj\rR:920105/1403Z\r" + Z,
                               "ALL\nG8AAA\nSubj\n0501/1403\n", MSG_FORWARDED, 0},
                    IntakeCase{"ex ends nothing", "ST ALL < G8AAA $1_X", "Subj\r/ex\r" + Z,
                               "ALL\nG8AAA\nSubj\n0103/1000\n/ex\n", MSG_FORWARDED, 3}),
    case_name<IntakeCase>);

// F, FX and an identifier line each bring just a new prompt. In "  cmd: CMD:X y" the blanks and
// both CMD: marks are taken off, in either case of letters, and the rest is shown in capitals as
// 'X Y'. An empty line counts as an unknown command with an empty name.
TEST_F(TransferTest, CommandsThatDoNothingAndTheUnknown) {
    EXPECT_EQ(transfer("F\rFX\r[BBS-1.0-$]\r  cmd: CMD:X y\r\rB\r"),
              ">\r>\r>\r>\r\r\rUnrecognised command 'X Y'\r>\r\r\rUnrecognised command ''\r>\r");
    EXPECT_EQ(log_lines_with("Enter mail transfer\r\n"), 1);
    EXPECT_EQ(log_lines_with("Logged off\r\n"), 0) << "the session logs off";
}

// NO refuses the offer but not the transfer: the prompt follows at once, with no subject or body
// read, and B is still taken as a command.
TEST_F(TransferTest, AnOfferWithoutAnAddressIsDeclined) {
    EXPECT_EQ(transfer("SP\rB\r"), ">\rNO\r>\r");
    EXPECT_TRUE(records().empty());
}

// The offer names message 2 first, then 1, then *** DONE. GOT turns an offer down without the text
// being sent, and the next F> moves on to the older message rather than offering the same one
// again.
TEST_F(TransferTest, ForwardRequestsInATransferStartFromTheNewest) {
    write_base({sysop_user(), user("GB7BBS", "Bbs", USER_BBS)},
               {{0, "ALL @ GB7BBS", "G8AAA", "Old", {}}, {0, "ALL @ GB7BBS", "G8AAA", "New", {}}});
    std::string got = transfer("F>\rGOT\rF>\rGOT\rF>\rB\r");
    EXPECT_EQ(got, ">\rSB ALL @ GB7BBS < G8AAA $2_G0ABC\r>\rSB ALL @ GB7BBS < G8AAA $1_G0ABC\r>\r*** DONE\r>\r");
}

// ---- Failures while a message comes in ------------------------------------------------------

namespace {

// What the BBS types before the link fails or falls silent.
struct StageCase {
    const char* what;
    std::string typed;
};
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.what; }

// The second part of the parameter is true when the link is lost and false when the BBS stays
// connected but silent.
class TransferStage : public TransferTest, public testing::WithParamInterface<std::tuple<StageCase, bool>> {};

// case_name knows only a StageCase, so the stage is taken out of the pair and wrapped again with
// the same index. The ending tells the two tests of one stage apart, as GoogleTest refuses
// duplicate names.
std::string stage_name(const testing::TestParamInfo<std::tuple<StageCase, bool>>& test_info) {
    testing::TestParamInfo<StageCase> inner(std::get<0>(test_info.param), test_info.index);
    return case_name<StageCase>(inner) + (std::get<1>(test_info.param) ? "LinkLost" : "Silence");
}

// Used for both the cut try and the repeat, so the second offer carries the same identifier $1_X
// and must still get OK.
const std::string STAGE_OFFER = "SP G4XYZ < G8AAA $1_X\r";

}  // namespace

TEST_P(TransferStage, StoresNothingOfACutMessageAndTheWholeOneOnce) {
    const StageCase& c = std::get<0>(GetParam());
    bool hang_up = std::get<1>(GetParam());
    std::string got = transfer(STAGE_OFFER + c.typed, hang_up);
    // The five characters are the first prompt and the OK. A further prompt after them would mean
    // that the PMS took the cut message as complete.
    EXPECT_EQ(got.substr(0, 5), ">\rOK\r");
    EXPECT_EQ(got.find(">", 5), std::string::npos) << "the transfer ends";
    EXPECT_TRUE(records().empty());
    // The number is not used up either, so the repeat can become message 1.
    EXPECT_EQ(header().last_number, 0);
    EXPECT_EQ(log_lines_with("Received"), 0);
    // The BBS offers it again, whole.
    Station& s = vm.station("GB7BBS");
    // After a silence the station may still be on the line, and it has to be off before the second
    // transfer connects it afresh. After a lost link there is nothing to drop.
    if (s.connected()) vm.disconnect(s);
    vm.run_for(1);
    EXPECT_EQ(transfer(STAGE_OFFER + "Subj\rR:920105/1403\rone\rtwo\r" + Z + "B\r"), ">\rOK\r>\r");
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(block(records()[0]), "G4XYZ\nG8AAA\nSubj\n0501/1403\none\ntwo\n\x1A");
    // Compares the whole file, not only the record's part of it, so text left by the failed try
    // would show even if no record pointed to it.
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), block(records()[0])) << "nothing of the cut one is left";
}

// Six stages times two ways to fail give twelve tests. No stage contains the ctrl Z, and the last
// one lacks nothing else, so only that mark may make a message complete.
INSTANTIATE_TEST_SUITE_P(
    Stages, TransferStage,
    testing::Combine(testing::Values(StageCase{"before the subject", ""}, StageCase{"after the subject", "Subj\r"},
                                     StageCase{"in the routing lines", "Subj\rR:920105/1403\r"},
                                     StageCase{"after the empty line", "Subj\rR:920105/1403\r\r"},
                                     StageCase{"in the body", "Subj\rone\r"},
                                     StageCase{"after the text before ctrl z", "Subj\rone\rtwo\r"}),
                     testing::Bool()),
    stage_name);

// ---- Standalone and from a session ------------------------------------------------------------

namespace {

// Goes through start and call_pms instead of calling mail_transfer, so logon, goodbye, log off and
// disconnection are covered too.
class TransferProgram : public TransferTest {};

}  // namespace

TEST_F(TransferProgram, ABbsAskingForThePmsGetsTheTransferAndCmdBEndsIt) {
    write_base({sysop_user(), user("GB7BBS", "Bbs", USER_BBS)}, {{MSG_PERSONAL, "G0ABC", "G4XYZ", "Hi", {}}});
    start();
    // Set to 0 by hand so that the 1 expected at the end can only come from a rebuild during this
    // call.
    pms_beacon.pms_mail_waiting = 0;  // as it was before the sysop's mail came
    Station& s = call_pms("GB7BBS");
    // Our identifier before the first prompt offers the batch protocol.
    EXPECT_EQ(until(s, ">\r"), "[VORN-1.40-B1F$]\r>\r");
    // The offer and the message go out together. The PMS must answer OK and then read on from
    // input that has already arrived.
    vm.send(s, "SP G0ABC < G8AAA $7_GB7BBS\rFor you\rR:920105/1403Z\rHello\r" + Z);
    EXPECT_EQ(until(s, ">\r"), "OK\r>\r");
    // The CMD: mark and the small letter are both accepted, so this is the plain B command.
    vm.send(s, "CMD: b\r");
    EXPECT_EQ(until(s, "\r\rGoodbye Bbs and see you soon !!\r\r"), "\r\rGoodbye Bbs and see you soon !!\r\r");
    // Gives the program time to hang up and finish its work after the call before the log and the
    // beacon are checked.
    vm.run_for(30);
    EXPECT_FALSE(s.connected()) << "the transfer disconnects after its goodbye";
    EXPECT_EQ(log_lines_with("Logon by GB7BBS (Bbs)\r\n"), 1);
    EXPECT_EQ(log_lines_with("Enter mail transfer\r\n"), 1);
    // Number 2, as the base written above already holds message 1.
    EXPECT_EQ(log_lines_with("Received message 2\r\n"), 1);
    // Here the transfer stands alone and has to log off itself, unlike one run by mail_transfer
    // inside a session, which leaves that line to the session.
    EXPECT_EQ(log_lines_with("Logged off\r\n"), 1);
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(records()[1].flags, MSG_PERSONAL | MSG_FORWARDED);
    EXPECT_EQ(pms_base.current_user.calls, 1);
    // The beacon rebuilt after the transfer finds the mail waiting for the sysop.
    EXPECT_EQ(pms_beacon.pms_mail_waiting, 1);
}

// The caller is an ordinary user, not a BBS: the bracketed line typed at the command prompt is
// what starts the transfer. Its B ends the session as well, with the user's own goodbye and a
// single log off line.
TEST_F(TransferProgram, AnIdentifierLineInASessionStartsTheTransfer) {
    start();
    Station& s = call_pms("G4XYZ");
    until(s, user_prompt("G4XYZ", "John", 1));
    EXPECT_EQ(command(s, "[BBS-1.0-H$]", ">\r"), ">\r");
    vm.send(s, "B\r");
    EXPECT_EQ(until(s, "\r\rGoodbye John and see you soon !!\r\r"), "\r\rGoodbye John and see you soon !!\r\r");
    vm.run_for(30);
    EXPECT_EQ(log_lines_with("Enter mail transfer\r\n"), 1);
    EXPECT_EQ(log_lines_with("Logged off\r\n"), 1);
}

// ---- Reverse forwarding ---------------------------------------------------------------------------

namespace {

class ReverseTest : public TransferTest {
protected:
    // A step is the text to wait for, the text to type then, and optionally true to hang up after
    // it. When the steps run out the BBS stays silent, or drops the link if hang_up holds.
    std::string reverse(const std::vector<step>& steps, bool hang_up = false) {
        return converse(
            "GB7BBS", [this] { result = reverse_forward(); }, steps, hang_up);
    }
    // Starts at neither 0, finished, nor 1, failed, so a reverse_forward that never returned would
    // not pass for either.
    int result = -1;
};

// Built from Z, which must stay defined earlier in this file so that it is initialised first. It
// is stored with G8AAA as sender, the date 0501/1403 and "Hello" as its only body line.
const std::string REVERSE_MESSAGE = "Subj\rR:920105/1403Z\r\rFrom: G8AAA@GB7BBS.REG\rHello\r" + Z;

}  // namespace

// The PMS asks with F> again after each stored message and stops only at *** DONE. A personal
// message and a bulletin are mixed to show that numbering runs on over both kinds.
TEST_F(ReverseTest, TakesEachOfferUntilDone) {
    std::string got = reverse({{"F>\r", "SP G4XYZ @ GB7ABC < G8AAA $12_GB7BBS\r"},
                               {"OK\r", REVERSE_MESSAGE},
                               {"F>\r", "SB ALL @ EU < G4ANN $13_GB7BBS\r"},
                               {"OK\r", "Bull\rText\r" + Z},
                               {"F>\r", "*** DONE\r"}});
    EXPECT_EQ(got, "F>\rOK\rF>\rOK\rF>\r");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(block(records()[0]), "G4XYZ @ GB7ABC\nG8AAA\nSubj\n0501/1403\nHello\n\x1A");
    // Without MSG_FORWARDED the message can still be sent on, here towards GB7ABC.
    EXPECT_EQ(records()[0].flags, MSG_PERSONAL) << "a candidate for forwarding on";
    EXPECT_EQ(records()[1].flags, 0);
    EXPECT_EQ(log_lines_with("Starting reverse forwarding\r\n"), 1);
    EXPECT_EQ(log_lines_with("Received message 1\r\n"), 1);
    EXPECT_EQ(log_lines_with("Received bulletin 2\r\n"), 1);
    EXPECT_EQ(log_lines_with("Finished reverse forwarding\r\n"), 1);
}

TEST_F(ReverseTest, APromptBeforeTheOfferIsReadPast) {
    // Left by a BBS that declined the last message offered to it: a second
    // "F>" would be taken as the answer to its offer.
    std::string got =
        reverse({{"F>\r", ">\rSP G4XYZ < G8AAA $1_X\r"}, {"OK\r", REVERSE_MESSAGE}, {"F>\r", "*** DONE\r"}});
    // A single F> stands before the OK; the second comes only once the message is in.
    EXPECT_EQ(got, "F>\rOK\rF>\r");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(records().size(), 1u);
}

// A transfer takes "sp" as SP, but reverse forwarding does not: the line is passed over and F> is
// sent again. The empty lines before *** DONE bring no further F>, so the transcript holds exactly
// two.
TEST_F(ReverseTest, AnOfferInSmallLettersIsNotRecognised) {
    EXPECT_EQ(reverse({{"F>\r", "sp G4XYZ < G8AAA $1_X\r"}, {"F>\r", "\r\r*** DONE\r"}}), "F>\rF>\r");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(records().empty());
}

// A BBS that hangs up at its turn has no more mail for us, as one that
// answers "*** DONE".
TEST_F(ReverseTest, ABbsThatHangsUpAfterItsLastMessageHasEndedIt) {
    reverse({{"F>\r", "SP G4XYZ < G8AAA $1_X\r"}, {"OK\r", REVERSE_MESSAGE}}, true);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(log_lines_with("Received message 1\r\n"), 1);
    EXPECT_EQ(log_lines_with("Finished reverse forwarding\r\n"), 1);
}

// The step types nothing and hangs up at the first F>. No message is under way at that moment, so
// the run counts as finished.
TEST_F(ReverseTest, ABbsThatHangsUpAtOnceHasNoMail) {
    EXPECT_EQ(reverse({{"F>\r", "", true}}), "F>\r");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(log_lines_with("Finished reverse forwarding\r\n"), 1);
}

// With no steps the BBS stays connected and never answers. This is told apart from a hang-up at
// the same point: the result is 1 and the log says Disconnected, not Finished.
TEST_F(ReverseTest, SilenceAfterTheRequestIsAFailure) {
    EXPECT_EQ(reverse({}), "F>\r");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(log_lines_with("Disconnected\r\n"), 1);
    EXPECT_EQ(log_lines_with("Finished reverse forwarding\r\n"), 0);
}

TEST_F(ReverseTest, SilenceBeforeTheSubjectStoresNothing) {
    reverse({{"F>\r", "SP G4XYZ < G8AAA $1_X\r"}});
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(log_lines_with("Disconnected\r\n"), 1);
}

namespace {

// What the BBS has sent of its message after the OK when the route drops.
struct ReverseCutCase {
    const char* what;
    std::string sent;
};
void PrintTo(const ReverseCutCase& c, std::ostream* os) { *os << c.what; }

class ReverseCut : public ReverseTest, public testing::WithParamInterface<ReverseCutCase> {};

// The start of REVERSE_MESSAGE up to its From line, so that a cut can fall after the lines that
// never reach the body.
const std::string REVERSE_HEAD = "Subj\rR:920105/1403Z\r\rFrom: G8AAA@GB7BBS.REG\r";

}  // namespace

TEST_P(ReverseCut, StoresNothingOfACutMessageAndTheNextRunStoresItOnce) {
    reverse({{"F>\r", "SP G4XYZ < G8AAA $1_X\r"}, {"OK\r", GetParam().sent, true}});
    // A hang-up inside a message is a failure, while the same hang-up at an F> gives 0.
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(log_lines_with("Received"), 0);
    reverse({{"F>\r", "SP G4XYZ < G8AAA $1_X\r"},
             {"OK\r", REVERSE_HEAD + "Hello\rand more\r" + Z},
             {"F>\r", "*** DONE\r"}});
    EXPECT_EQ(result, 0);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(block(records()[0]), "G4XYZ\nG8AAA\nSubj\n0501/1403\nHello\nand more\n\x1A");
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), block(records()[0])) << "nothing of the cut one is left";
}

// The last case sends exactly the text that the second run completes, so the missing ctrl Z is the
// only difference between nothing stored and one message.
INSTANTIATE_TEST_SUITE_P(
    Cuts, ReverseCut,
    testing::Values(ReverseCutCase{"before the subject", ""}, ReverseCutCase{"after the subject", "Subj\r"},
                    ReverseCutCase{"in the routing lines", "Subj\rR:920105/1403Z\r"},
                    ReverseCutCase{"in the body", REVERSE_HEAD + "Hello\r"},
                    ReverseCutCase{"after the text before ctrl z", REVERSE_HEAD + "Hello\rand more\r"}),
    case_name<ReverseCutCase>);

// ---- A message too large for the base -------------------------------------------------------------

namespace {

const std::string BIG_OFFER = "SB ALL @ EU < G8AAA $BIG1_GB7BBS";

// Body line i of a large bulletin: 63 characters, each line its own.
std::string big_line(size_t i) {
    // The number makes each line differ, so a cut in the wrong place or a lost line shows in the
    // comparison.
    std::string line = "Line " + std::to_string(i) + " ";
    line.resize(63, '.');
    return line;
}

// count lines of the bulletin as the BBS sends them, each ending in CR.
std::string big_body(size_t count) {
    std::string body;
    for (size_t i = 0; i < count; ++i) body += big_line(i) + "\r";
    return body;
}

// A bulletin taken in by a mail transfer or by reverse forwarding.
class TooLarge : public ReverseTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ReverseTest::SetUp();
        // The notice goes to a harmless command, and the tests read the arguments it was started
        // with from vm.detached().
        notify_set_command("true", vm.home());
    }
    // The bulletin with count body lines, by reverse forwarding when reverse
    // holds, else by the S command of a transfer.
    void take_in(size_t count) {
        std::string body = big_body(count);
        if (GetParam()) {
            EXPECT_EQ(reverse({{"F>\r", BIG_OFFER + "\r"}, {"OK\r", "Subj\r" + body + Z}, {"F>\r", "*** DONE\r"}}),
                      "F>\rOK\rF>\r");
        } else {
            // The transfer needs a B to end, where reverse forwarding ends with *** DONE.
            EXPECT_EQ(transfer(BIG_OFFER + "\rSubj\r" + body + Z + "B\r"), ">\rOK\r>\r");
        }
    }
    // The block of the stored bulletin: its head, the first count lines sent, then end.
    static std::string stored(size_t count, const std::string& end) {
        // The body has no R: line, so the head keeps 0103/1000.
        std::string b = "ALL @ EU\nG8AAA\nSubj\n0103/1000\n";
        for (size_t i = 0; i < count; ++i) b += big_line(i) + "\n";
        return b + end + "\x1A";
    }
};

std::string intake_name(const testing::TestParamInfo<bool>& test_info) {
    return test_info.param ? "ReverseForwarding" : "MailTransfer";
}

}  // namespace

TEST_P(TooLarge, AMegabyteIsCutToWhatFitsWithALineSayingSoALogLineAndANotice) {
    take_in(16384);  // 1 MB with the CRs
    // CRs are not counted: 16384 lines of 63 make 1032192, and the 1038 lines kept make 65394. The
    // note is 63 characters long, so the stored size is 65457, still below the 16-bit limit of
    // 65535. The cut falls between two lines.
    const std::string note = "[Message cut at 65394 bytes of 1032192: too large for this PMS]";
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].size, 65394 + note.size());
    EXPECT_EQ(block(records()[0]), stored(1038, note + "\n"));
    EXPECT_EQ(log_lines_with("Received bulletin 1\r\n"), 1);
    EXPECT_EQ(log_lines_with("Cut message 1 at 65394 bytes of 1032192, BID BIG1_GB7BBS\r\n"), 1);
    // One notice for the message, however many lines were dropped.
    ASSERT_EQ(vm.detached().size(), 1u);
    const std::vector<std::string>& notice = vm.detached()[0];
    ASSERT_EQ(notice.size(), 6u);
    EXPECT_EQ(notice[4], "mail");
    EXPECT_EQ(notice[5], "Message 1 from G8AAA cut at 65394 bytes of 1032192, BID BIG1_GB7BBS");
}

// Room for the note may be held back only if the body really overflows: 1040 lines fit and are
// stored without note, log line or notice. One more line would make 65583, past 65535.
TEST_P(TooLarge, ABodyOfTheMostTheBaseHoldsIsStoredWhole) {
    take_in(1040);  // 65,520 characters, more than leave room for a closing line
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].size, 65520);
    EXPECT_EQ(block(records()[0]), stored(1040, ""));
    EXPECT_EQ(log_lines_with("Cut"), 0);
    EXPECT_TRUE(vm.detached().empty());
}

// Both intakes must give the same block, log lines and notice, so a change to one of them alone
// fails here.
INSTANTIATE_TEST_SUITE_P(Intakes, TooLarge, testing::Bool(), intake_name);
