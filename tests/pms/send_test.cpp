// S and CM: personal messages and bulletins, replies and copies, byte for
// byte in the index and the text, with the refusals that store nothing.
#include "pms/send.h"

#include <gtest/gtest.h>

#include "platform/dos_faults.h"
#include "pms/listing.h"
#include "pms/message_fixture.h"

using namespace pms_test;

namespace {

// Each answer starts with the carriage return that ends the line before it, so tests can join
// these constants in sequence and compare a whole dialogue exactly.
const std::string SUBJECT_PROMPT = "\r\rSubject:\r";
const std::string TEXT_PROMPT = "\rEnter Text - Ctrl Z or /ex to end\r";
const std::string SAVED = "\rMessage 8 saved\r";
const std::string NOTHING = "\r\rNothing found in search\r";
const std::string ONLY_SYSOP = "\r\rYou can only mail the Sysop (G0ABC) !!\r";
const std::string NO_ADDRESS = "\r\rYou forgot to tell me who to send it to !!\r";
// 80 characters, so a reply that puts "Re : " (5 characters) in front would need 85. The reply
// test expects 75 of the x to remain.
const std::string LONG_SUBJECT(80, 'x');

// Messages 1 to 7; a new one is number 8.
const std::vector<fixture_message> MESSAGES = {
    {MSG_PERSONAL, "G4XYZ", "G4ANN", "Hello", {"Hi John", "from Ann"}},
    {0, "ALL", "G8AAA", "Re : Net", {"x"}},
    {MSG_PERSONAL, "G8AAA", "G4ANN", "Ann to Fred", {"secret"}},
    {MSG_PERSONAL | MSG_READ | MSG_FORWARDED, "G4XYZ", "G0ABC", "Flagged", {"abc"}},
    {MSG_PERSONAL | MSG_KILLED, "G4XYZ", "G8AAA", "Killed"},
    {MSG_PERSONAL, "G4XYZ", "G7NEW", "Stranger"},
    {MSG_PERSONAL, "G4XYZ", "G8AAA", LONG_SUBJECT},
};

// Gives the tests a base with four users and the seven messages above. Test classes with
// parameters derive from it and add a table of cases.
class PmsSendBase : public PmsMessageTest {
protected:
    // The snapshot of the text file must come after write_base. Its length is the offset at which
    // the next block should start, and its content must still stand in front of that block after a
    // send.
    void SetUp() override {
        PmsMessageTest::SetUp();
        write_base({sysop_user(), john_user(), fred_user(), ann_user()}, MESSAGES);
        text_before = vm.read_file("pms/vornpms.msg");
    }
    // The newest message: its record and its block.
    msg_index newest() const { return records().back(); }
    // Finds the block through the newest index record, so a wrong offset in the record shows up as
    // a wrong block. If nothing was stored, newest() is still message 7, which is why most tests
    // first assert that there are eight records.
    std::string newest_block() const { return block(newest()); }
    std::string text_before;
};

// The size check must come first: with a text shorter than end, the unsigned subtraction would
// wrap round to a huge position.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// ---- Sending --------------------------------------------------------------------------------

TEST_F(PmsSendBase, SendAppendsTheBlockTheRecordAndCountsAndLogsIt) {
    // The third argument is what the caller types: the subject, two lines of text and the ending
    // line. The comparison covers the whole answer, so an extra prompt or a missing one fails.
    EXPECT_EQ(as_remote(
                  "G4XYZ", [] { pms_send(PmsMode::remote, " G0ABC"); }, "Test subject\rFirst line\rSecond\r/EX\r"),
              SUBJECT_PROMPT + TEXT_PROMPT + SAVED);
    ASSERT_EQ(records().size(), 8u);
    // A block holds the addressee, the sender, the subject, the date and time, then the body
    // lines, with a Ctrl-Z at the end. Typed carriage returns are stored as line feeds, and the
    // /EX line is not stored.
    std::string block = "G0ABC\nG4XYZ\nTest subject\n0103/1000\nFirst line\nSecond\n\x1A";
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), text_before + block);
    // Skips the seven old records and compares the rest, so a second new record would fail too.
    // The size is 16, from "First line" (10) and "Second" (6): line ends are not counted.
    EXPECT_EQ(vm.read_file("pms/vornpms.idx").substr(7 * MSG_INDEX_SIZE),
              index_bytes(static_cast<uint32_t>(text_before.size()), 16, MSG_PERSONAL, 8));
    // Four users, last number 8, and 7 active messages: of the seven at the start, message 5 is
    // killed, which leaves 6, and the new one makes 7.
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(4, 8, 7));
    EXPECT_EQ(log_lines_with("Sent message 8\r\n"), 1);
}

// The kinds of message and the addresses the forms of S give.
struct KindCase {
    const char* what;
    const char* call;
    // Open access for the run, handed on to as_remote. With 0, G4XYZ may write to the sysop's call
    // and is refused other addresses.
    int16_t open;
    // What follows the letter S, with its blanks kept: " G0ABC" stands for the command "S G0ABC",
    // and "P G0ABC" for "SP G0ABC".
    std::string arguments;
    uint16_t flags;
    std::string to;
};

// GoogleTest finds PrintTo by the type of its argument and uses it to show the parameter, so a
// failure names the case instead of dumping the bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

// Adds WithParamInterface rather than TestWithParam, because PmsSendBase already derives from
// testing::Test and a second copy of that base would not work.
class PmsSendKind : public PmsSendBase, public testing::WithParamInterface<KindCase> {};

TEST_P(PmsSendKind, OptionLettersComeFirstAndInOrder) {
    const KindCase& c = GetParam();
    std::string arguments = c.arguments;
    // The answer is checked at its end alone, since SendAppendsTheBlockTheRecordAndCountsAndLogsIt
    // already compares the full dialogue. The /EX straight after the subject gives an empty body.
    EXPECT_TRUE(ends_with(as_remote(
                              c.call, [arguments] { pms_send(PmsMode::remote, arguments); }, "Subj\r/EX\r", c.open),
                          SAVED));
    ASSERT_EQ(records().size(), 8u);
    EXPECT_EQ(newest().flags, c.flags);
    // The first line of the block is the address left once the option letters and leading blanks
    // are taken off. This shows where the parsing of options stopped.
    EXPECT_EQ(newest_block(), c.to + "\n" + c.call + "\nSubj\n0103/1000\n\x1A");
}

// P is looked for before B, and B wins when both are given. In "BP G8AAA" the P comes too late, so
// the address is "P G8AAA" and the message is a bulletin. That case runs as the sysop because
// another user without open access would be refused such an address.
INSTANTIATE_TEST_SUITE_P(
    Forms, PmsSendKind,
    testing::Values(KindCase{"personal to the sysop", "G4XYZ", 0, " G0ABC", MSG_PERSONAL, "G0ABC"},
                    KindCase{"P is personal", "G4XYZ", 0, "P G0ABC", MSG_PERSONAL, "G0ABC"},
                    KindCase{"B is a bulletin", "G4XYZ", 0, "B G0ABC", 0, "G0ABC"},
                    KindCase{"P then B is a bulletin", "G4XYZ", 0, "PB G0ABC", 0, "G0ABC"},
                    KindCase{"P after B is part of the address", "G0ABC", 0, "BP G8AAA", 0, "P G8AAA"},
                    KindCase{"address without a blank", "G0ABC", 0, "ALL", MSG_PERSONAL, "ALL"},
                    KindCase{"blanks before the address", "G4XYZ", 0, "    G0ABC", MSG_PERSONAL, "G0ABC"},
                    KindCase{"anyone with open access", "G4XYZ", 1, "B ALL", 0, "ALL"},
                    KindCase{"the sysop writes to a BBS address", "G0ABC", 0, " G8AAA @ GB7ABC.REG.EU", MSG_PERSONAL,
                             "G8AAA @ GB7ABC.REG.EU"}),
    case_name<KindCase>);

// What the user types as the text, and what the message holds.
struct TextCase {
    const char* what;
    // Typed after the subject has been given, so it includes whatever ends the text.
    std::string typed;
    std::string body;
    // The size the index records: the characters of the stored lines without their line feeds.
    // "/EX \n" counts 4, and a single empty line counts 0 although it takes a byte in the block.
    uint16_t size;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class PmsSendText : public PmsSendBase, public testing::WithParamInterface<TextCase> {};

// The ending is exact: a whole line of /EX or /ex, or a line that begins with Ctrl-Z. What follows
// that Ctrl-Z on its line is dropped, and the lines typed after it do not reach the message.
TEST_P(PmsSendText, EndsAtCtrlZOrAnExLine) {
    std::string answer = as_remote(
        "G4XYZ", [] { pms_send(PmsMode::remote, " G0ABC"); }, "Subj\r" + GetParam().typed);
    EXPECT_TRUE(ends_with(answer, SAVED)) << testing::PrintToString(answer);
    ASSERT_EQ(records().size(), 8u);
    EXPECT_EQ(newest_block(), "G0ABC\nG4XYZ\nSubj\n0103/1000\n" + GetParam().body + "\x1A");
    EXPECT_EQ(newest().size, GetParam().size);
}

// A Ctrl-Z inside a line is stored as a blank, because the same byte marks the end of a block:
// "a", Ctrl-Z, "b" becomes "a b" with size 3. In the source that string is split after \x1A since
// a following b would be read as another hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, PmsSendText,
    testing::Values(TextCase{"capital ex line", "one\r/EX\r", "one\n", 3},
                    TextCase{"small ex line", "one\r/ex\r", "one\n", 3},
                    TextCase{"mixed case ex is text", "/Ex\r/EX\r", "/Ex\n", 3},
                    TextCase{"ex with a blank is text", "/EX \r/ex\r", "/EX \n", 4},
                    TextCase{"a line beginning with Ctrl-Z ends and is dropped", "one\r\x1Arest\rnot stored\r", "one\n",
                             3},
                    TextCase{"ended at once", "/EX\r", "", 0}, TextCase{"an empty line is text", "\r/EX\r", "\n", 0},
                    TextCase{"Ctrl-Z inside a line is kept out of the block",
                             "a\x1A"
                             "b\r/EX\r",
                             "a b\n", 3},
                    TextCase{"control characters are text", "\x1b[2J\x07\r/EX\r", "\x1b[2J\x07\n", 5}),
    case_name<TextCase>);

// Commands that are refused: the whole answer, and the base as it was.
struct RefusalCase {
    const char* what;
    const char* call;
    // pms_send and pms_copy have the same signature, so one table can hold the refusals of both
    // commands.
    int (*run)(PmsMode mode, const std::string& arguments);
    std::string arguments;
    std::string answer;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class PmsSendRefusal : public PmsSendBase, public testing::WithParamInterface<RefusalCase> {};

// The caller's input would be enough to complete a message. A command that wrongly went on would
// therefore show its prompts in the answer and change the base, and both are compared in full.
TEST_P(PmsSendRefusal, StoresNothing) {
    const RefusalCase& c = GetParam();
    std::string before = base_files();
    auto run = c.run;
    std::string arguments = c.arguments;
    EXPECT_EQ(as_remote(
                  c.call, [run, arguments] { run(PmsMode::remote, arguments); }, "Subj\rtext\r/EX\r"),
              c.answer);
    EXPECT_EQ(base_files(), before);
    // The word occurs in the log lines of both commands, "Sent message" and "Copied message", so
    // one search covers them.
    EXPECT_EQ(log_lines_with("message"), 0);
}

const std::string NO_READ = "\r\rI don't know the last message you read !!\r";
const std::string NO_NUMBER = "\r\rYou forgot to tell me which message to copy !!\r";

// The address is compared as a whole, so "G0ABC " with a blank after it is not the sysop. The
// number 65540 is 65536 + 4: cut to sixteen bits it would be message 4, which G4XYZ may copy, so
// the range must be checked before any narrowing. A word counts as number 0. Strings with control
// characters give their length, since one that begins with a zero byte would otherwise be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PmsSendRefusal,
    testing::Values(
        RefusalCase{"send to nobody", "G4XYZ", pms_send, "", NO_ADDRESS},
        RefusalCase{"send to blanks", "G4XYZ", pms_send, "   ", NO_ADDRESS},
        RefusalCase{"bulletin to nobody", "G4XYZ", pms_send, "B", NO_ADDRESS},
        RefusalCase{"another user without open access", "G4XYZ", pms_send, " G8AAA", ONLY_SYSOP},
        RefusalCase{"the sysop at a BBS", "G4XYZ", pms_send, " G0ABC @ GB7ABC", ONLY_SYSOP},
        RefusalCase{"the sysop with a blank after", "G4XYZ", pms_send, " G0ABC ", ONLY_SYSOP},
        RefusalCase{"control characters as the address", "G4XYZ", pms_send, std::string(" \x01\x1a\xff", 4),
                    ONLY_SYSOP},
        RefusalCase{"reply with nothing read", "G4XYZ", pms_send, "R", NO_READ},
        RefusalCase{"bulletin reply with nothing read", "G0ABC", pms_send, "BR", NO_READ},
        RefusalCase{"personal reply with nothing read", "G0ABC", pms_send, "PR G8AAA", NO_READ},
        RefusalCase{"copy of nothing", "G4XYZ", pms_copy, "", NO_NUMBER},
        RefusalCase{"copy of blanks", "G4XYZ", pms_copy, "   ", NO_NUMBER},
        RefusalCase{"copy of message zero", "G4XYZ", pms_copy, " 0 G0ABC", "\r\rMessage 0 not on system !!\r"},
        RefusalCase{"copy above the last", "G4XYZ", pms_copy, " 9 G0ABC", "\r\rMessage 9 not on system !!\r"},
        RefusalCase{"copy beyond sixteen bits", "G4XYZ", pms_copy, " 65540 G0ABC",
                    "\r\rMessage 65540 not on system !!\r"},
        RefusalCase{"copy of a word", "G4XYZ", pms_copy, " X G0ABC", "\r\rMessage 0 not on system !!\r"},
        RefusalCase{"copy of control characters", "G4XYZ", pms_copy, std::string("\0\xff 1", 4),
                    "\r\rMessage 0 not on system !!\r"},
        RefusalCase{"copy of a killed message", "G4XYZ", pms_copy, " 5 G0ABC", NOTHING},
        RefusalCase{"copy of a personal message of others", "G4XYZ", pms_copy, " 3 G0ABC", NOTHING},
        RefusalCase{"the sysop copies no message of others", "G0ABC", pms_copy, " 3 G0ABC", NOTHING},
        RefusalCase{"copy to nobody", "G4XYZ", pms_copy, " 1", NO_ADDRESS},
        RefusalCase{"copy to blanks", "G4XYZ", pms_copy, " 1    ", NO_ADDRESS},
        RefusalCase{"copy to another user without open access", "G4XYZ", pms_copy, " 1 G8AAA", ONLY_SYSOP}),
    case_name<RefusalCase>);

// The last argument of as_remote makes the caller drop the link once the input is used up. With no
// subject yet, there is no message to keep.
TEST_F(PmsSendBase, LostDuringTheSubjectStoresNothing) {
    std::string before = base_files();
    EXPECT_EQ(as_remote(
                  "G4XYZ", [] { pms_send(PmsMode::remote, " G0ABC"); }, "", 0, true),
              SUBJECT_PROMPT);
    EXPECT_EQ(base_files(), before);
}

// Unlike a loss at the subject, a loss in the text still stores the message, closed with its
// Ctrl-Z and counted in the header. The sender gets no confirmation and the log has no "Sent
// message" line.
TEST_F(PmsSendBase, LostDuringTheTextKeepsTheLinesSoFar) {
    std::string answer = as_remote(
        "G4XYZ", [] { pms_send(PmsMode::remote, " G0ABC"); }, "Subj\rline one\r", 0, true);
    EXPECT_EQ(answer, SUBJECT_PROMPT + TEXT_PROMPT);
    ASSERT_EQ(records().size(), 8u);
    EXPECT_EQ(newest_block(), "G0ABC\nG4XYZ\nSubj\n0103/1000\nline one\n\x1A");
    // "line one" is 8 characters; its line feed is not counted.
    EXPECT_EQ(newest().size, 8);
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(4, 8, 7));
    EXPECT_EQ(log_lines_with("Sent message"), 0);
}

// Both commands run in one session. The kill takes none of the typed input, as "After" is still
// there to become the subject.
TEST_F(PmsSendBase, AfterKillingAllTheNextMessageTakesTheNextNumber) {
    as_remote(
        "G0ABC",
        [] {
            pms_kill(PmsMode::remote, " 0");
            pms_send(PmsMode::remote, " ALL");
        },
        "After\r/EX\r");
    // The index holds one record, with offset 0 and size 0, yet its number is 8. Numbering goes on
    // from the last number in the header and does not depend on how many records are left.
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"), index_bytes(0, 0, MSG_PERSONAL, 8));
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), "ALL\nG0ABC\nAfter\n0103/1000\n\x1A");
    // The last number moves from 7 to 8 while the active count drops to 1.
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(4, 8, 1));
}

TEST_F(PmsSendBase, LocalUserTypesTheMessageAtTheKeyboard) {
    // Unlike the remote runs, this gets no scripted input: the test itself waits for each prompt
    // and then types, so keys are not sent before the program asks for them.
    as_local("G0ABC", [] { pms_send(PmsMode::local, "B ALL"); });
    ASSERT_TRUE(vm.expect_screen("Subject:"));
    vm.type("Local\r");
    ASSERT_TRUE(vm.expect_screen("Enter Text - Ctrl Z or /ex to end"));
    vm.type("typed here\r/ex\r");
    // The program must have ended before the base and the screen are checked, otherwise the record
    // might not be written yet.
    ASSERT_TRUE(vm.run_to_exit(60)) << vm.report();
    EXPECT_TRUE(vm.screen_contains("Message 8 saved")) << vm.dump();
    EXPECT_EQ(newest_block(), "ALL\nG0ABC\nLocal\n0103/1000\ntyped here\n\x1A");
    EXPECT_EQ(newest().flags, 0);
}

// ---- Replying --------------------------------------------------------------------------------

// The message John reads, the form of S, and the reply it writes.
struct ReplyCase {
    const char* what;
    // Number of the message read just before the reply. A reply takes its addressee and subject
    // from it.
    int read;
    std::string arguments;
    // The line that announces the reply. It comes in place of the subject prompt and shows the
    // same address as the one stored in the block.
    std::string sending;
    // The sender's call, with " @ " and the home BBS when the sender has a user record. If that
    // record has an empty home BBS, "G8AAA @ " keeps its trailing blank; G7NEW is not among the
    // users, so the bare call is used.
    std::string to;
    // The old subject with "Re : " in front, unless it already has that, cut to 80 characters.
    std::string subject;
    uint16_t flags;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.what; }

class PmsSendReply : public PmsSendBase, public testing::WithParamInterface<ReplyCase> {};

TEST_P(PmsSendReply, GoesToTheSenderOfTheMessageReadLast) {
    const ReplyCase& c = GetParam();
    std::string users = vm.read_file("pms/vornpms.usr");
    int read = c.read;
    std::string arguments = c.arguments;
    std::string user_after;
    std::string answer = as_remote(
        "G4XYZ",
        [read, arguments, &user_after] {
            // Reading and replying must share one session, because the reply goes to the message
            // read last. Without this step the answer would be NO_READ.
            pms_read(PmsMode::remote, " " + std::to_string(read));
            pms_send(PmsMode::remote, arguments);
            // Taken inside the session, after the reply. The address of the reply needs data from
            // the sender's user record, and that must not replace the user who is logged on.
            user_after = pms_base.current_user.call;
        },
        "Thanks\r/EX\r");
    // The answer begins with the output of the read command, so the comparison starts at the
    // reply's own announcement.
    size_t sending = answer.find("\r\rSending");
    // Must stop the test here: substr with npos as its start would throw.
    ASSERT_NE(sending, std::string::npos) << testing::PrintToString(answer);
    EXPECT_EQ(answer.substr(sending), c.sending + TEXT_PROMPT + SAVED) << "no subject is asked for";
    EXPECT_EQ(newest_block(), c.to + "\nG4XYZ\n" + c.subject + "\n0103/1000\nThanks\n\x1A");
    EXPECT_EQ(newest().flags, c.flags);
    EXPECT_EQ(user_after, "G4XYZ") << "the user is still the one logged on";
    EXPECT_EQ(vm.read_file("pms/vornpms.usr"), users);
}

INSTANTIATE_TEST_SUITE_P(Replies, PmsSendReply,
                         testing::Values(ReplyCase{"personal reply to a sender with a home BBS", 1, "R",
                                                   "\r\rSending personal reply to message 1 (from G4ANN @ GB7ABC)\r",
                                                   "G4ANN @ GB7ABC", "Re : Hello", MSG_PERSONAL},
                                         ReplyCase{"bulletin reply keeps a subject that has Re", 2, "BR",
                                                   "\r\rSending reply to message 2 (from G8AAA @ )\r", "G8AAA @ ",
                                                   "Re : Net", 0},
                                         ReplyCase{"sender without a record", 6, "PR",
                                                   "\r\rSending personal reply to message 6 (from G7NEW)\r", "G7NEW",
                                                   "Re : Stranger", MSG_PERSONAL},
                                         ReplyCase{"address after R is not read", 6, "R G8AAA",
                                                   "\r\rSending personal reply to message 6 (from G7NEW)\r", "G7NEW",
                                                   "Re : Stranger", MSG_PERSONAL},
                                         ReplyCase{"long subject cut to a line", 7, "R",
                                                   "\r\rSending personal reply to message 7 (from G8AAA @ )\r",
                                                   "G8AAA @ ", "Re : " + std::string(75, 'x'), MSG_PERSONAL}),
                         case_name<ReplyCase>);

// ---- A body past what a message holds -----------------------------------------------------------

// 1095 lines of 60 characters: line 1093 would take the size past 65535, so
// it and the lines after it are not stored, and the sender is told once.
TEST_F(PmsSendBase, BodyPastWhatASizeCountsStopsAtTheLastLineThatFits) {
    // Each line has its number in it and is padded to 60 characters, so the sum is simple and a
    // lost or doubled line shows in the final comparison. 1092 lines make 65520, which fits in
    // sixteen bits; one more would make 65580.
    std::vector<std::string> lines;
    for (int n = 1; n <= 1095; ++n) {
        std::string line = "line " + std::to_string(n);
        lines.push_back(line + std::string(60 - line.size(), '.'));
    }
    std::string typed = "Long one\r";
    for (const std::string& line : lines) typed += line + "\r";
    std::string answer = as_remote(
        "G4XYZ", [] { pms_send(PmsMode::remote, " G0ABC"); }, typed + "/EX\r");
    // The notice appears once although three lines are left out. The input is still read up to
    // /EX, and the shortened message is saved and confirmed as usual.
    EXPECT_EQ(answer, SUBJECT_PROMPT + TEXT_PROMPT + "\r\rMessage too long, the rest is not stored !!\r" + SAVED);
    ASSERT_EQ(records().size(), 8u);
    // The body takes more room than this in the file: 1092 lines of 61 bytes with their line feeds
    // are 66612, past 65535. The size therefore can't serve as the length of the block in bytes.
    EXPECT_EQ(newest().size, 1092 * 60);
    std::string body;
    for (size_t n = 0; n < 1092; ++n) body += lines[n] + "\n";
    EXPECT_EQ(newest_block(), "G0ABC\nG4XYZ\nLong one\n0103/1000\n" + body + "\x1A");
}

// ---- Copying ---------------------------------------------------------------------------------

TEST_F(PmsSendBase, CopyTakesTheFlagsAndSizeOfItsSource) {
    // The recorded size of message 4 is what the copy keeps, whatever its body holds.
    std::string index = vm.read_file("pms/vornpms.idx");
    // Goes to the record of message 4, the fourth, and past its 4-byte offset to the 2-byte size.
    // The body "abc" would count 3, so 99 in the copy proves that the size comes from the record.
    index.replace(3 * MSG_INDEX_SIZE + 4, 2, le16(99));
    vm.write_file("pms/vornpms.idx", index);
    // A copy asks for a new subject but not for text; the body comes from the source message.
    EXPECT_EQ(as_remote(
                  "G4XYZ", [] { pms_copy(PmsMode::remote, " 4 G0ABC"); }, "New subject\r"),
              SUBJECT_PROMPT + SAVED);
    ASSERT_EQ(records().size(), 8u);
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), text_before + "G0ABC\nG4XYZ\nNew subject\n0103/1000\nabc\n\x1A");
    // The read and forwarded flags go along with the personal flag, so the new message is already
    // marked as read. The offset and the number are its own.
    EXPECT_EQ(vm.read_file("pms/vornpms.idx").substr(7 * MSG_INDEX_SIZE),
              index_bytes(static_cast<uint32_t>(text_before.size()), 99, MSG_PERSONAL | MSG_READ | MSG_FORWARDED, 8));
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(4, 8, 7));
    EXPECT_EQ(log_lines_with("Copied message 4\r\n"), 1);
}

// Who may copy which message (with open access, so that every address is allowed).
struct CopyCase {
    const char* what;
    const char* call;
    int number;
    // True if the copy is made; false if the answer is NOTHING and the base stays as it was.
    bool copied;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.what; }

class PmsCopyRule : public PmsSendBase, public testing::WithParamInterface<CopyCase> {};

// Open access is on, so a refusal here comes from the rule about the source message and not from
// the address.
TEST_P(PmsCopyRule, OnlyMessagesToAllToMeOrFromMe) {
    std::string before = base_files();
    // Two blanks follow the number, and the stored address must begin at G8AAA without them.
    std::string arguments = " " + std::to_string(GetParam().number) + "  G8AAA @ GB7ABC";
    std::string answer = as_remote(
        GetParam().call, [arguments] { pms_copy(PmsMode::remote, arguments); }, "Copy\r", 1);
    if (!GetParam().copied) {
        EXPECT_EQ(answer, NOTHING);
        EXPECT_EQ(base_files(), before);
        return;
    }
    EXPECT_EQ(answer, SUBJECT_PROMPT + SAVED);
    // Records are in order of number from 1, so message n is at position n - 1.
    std::string source = block(records()[static_cast<size_t>(GetParam().number - 1)]);
    // The 10 is the length of "0103/1000\n", the last line before the body. What remains includes
    // the closing Ctrl-Z, so the expected block below adds none.
    std::string body = source.substr(source.find("0103/1000\n") + 10);
    EXPECT_EQ(newest_block(), "G8AAA @ GB7ABC\n" + std::string(GetParam().call) + "\nCopy\n0103/1000\n" + body);
}

// Message 3 goes from G4ANN to G8AAA: its sender may copy it, while G4XYZ and even the sysop may
// not. Message 5 is addressed to G4XYZ but is killed, which rules it out first.
INSTANTIATE_TEST_SUITE_P(Users, PmsCopyRule,
                         testing::Values(CopyCase{"to me", "G4XYZ", 1, true}, CopyCase{"to ALL", "G4XYZ", 2, true},
                                         CopyCase{"to ALL from me", "G8AAA", 2, true},
                                         CopyCase{"from me", "G4ANN", 3, true},
                                         CopyCase{"between others", "G4XYZ", 3, false},
                                         CopyCase{"between others for the sysop", "G0ABC", 3, false},
                                         CopyCase{"killed", "G4XYZ", 5, false}),
                         case_name<CopyCase>);

// The copy stores its message after the subject is in, so a link lost at that prompt leaves the
// index, text and header alone.
TEST_F(PmsSendBase, LostDuringTheCopySubjectStoresNothing) {
    std::string before = base_files();
    EXPECT_EQ(as_remote(
                  "G4XYZ", [] { pms_copy(PmsMode::remote, " 1 G0ABC"); }, "", 0, true),
              SUBJECT_PROMPT);
    EXPECT_EQ(base_files(), before);
}

// ---- A full disc, on the whole station -------------------------------------------------------

const std::string NOT_SAVED = "\r\rMessage not saved, disc error !!\r";
// Part of the box on the station's own screen that asks the operator what to do about a disc
// error. The remote caller does not see it.
const std::string BOX = "[I]gnore or [R]etry";

// John at the prompt of a station with an empty base, and the disc full from now on.
class PmsSendDiscFull : public PmsMessageTest {
protected:
    // The order matters. The prompt must be up before the snapshot, so that whatever the log-on
    // writes is already in it, and the disc must fill up after that, so that the failing writes
    // are those of the message.
    Station& john_at_prompt_of_full_disc() {
        write_users({sysop_user(), john_user()});
        start();
        Station& s = call_pms("G4XYZ");
        until(s, user_prompt("G4XYZ", "John", 1));
        before = base_files();
        dos_test_fail_write(1, DOS_FAULT_FULL, true);
        return s;
    }
    // With room again, the next message is saved as number 1 and reads its own text.
    void next_message_reads_its_own_text(Station& s) {
        // Gives the disc room again, which must happen before the command is sent. The command
        // below has no carriage return after /ex because command() adds it.
        dos_test_fail_write(0, 0);
        EXPECT_EQ(command(s, "S G0ABC\rRoom again\rit fits\r/ex", user_prompt("G4XYZ", "John", 2)),
                  SUBJECT_PROMPT + TEXT_PROMPT + "\rMessage 1 saved\r" + user_prompt("G4XYZ", "John", 2));
        // Reads the message back to prove that its record points at its own block. Remains of the
        // failed message in the text file, or an offset taken from it, could bring up "line one"
        // here.
        std::string read = command(s, "R 1", user_prompt("G4XYZ", "John", 2));
        EXPECT_NE(read.find("Room again"), std::string::npos) << read;
        EXPECT_NE(read.find("it fits"), std::string::npos) << read;
        EXPECT_EQ(read.find("line one"), std::string::npos) << read;
    }
    // The fault is set through a free function and not through the fixture's machine, so it is
    // cleared here as well, even when an assertion ends the test early.
    void TearDown() override { dos_test_fail_write(0, 0); }
    std::string before;
};

TEST_F(PmsSendDiscFull, OperatorIsAskedOnceAndTheSenderHearsItWasNotSaved) {
    Station& s = john_at_prompt_of_full_disc();
    // The whole message is sent in one go. The program reads it at its own pace and then stops at
    // the box, which waits for a key.
    vm.send(s, "S G0ABC\rFull disc\rline one\rline two\r/ex\r");
    ASSERT_TRUE(vm.expect_screen(BOX));
    vm.press("I");
    // A second box would hold the program, and the prompt would not come.
    EXPECT_EQ(until(s, user_prompt("G4XYZ", "John", 1)),
              SUBJECT_PROMPT + TEXT_PROMPT + NOT_SAVED + user_prompt("G4XYZ", "John", 1));
    EXPECT_FALSE(vm.screen_contains(BOX)) << vm.dump();
    // A failed save must leave nothing behind, neither a record nor a changed count. The prompt
    // above still offers number 1 for the same reason.
    EXPECT_EQ(base_files(), before);
    EXPECT_EQ(log_lines_with("Sent message"), 0);
    next_message_reads_its_own_text(s);
}

// Unattended, nobody answers the box: the error is ignored at once and
// written to standard error.
TEST_F(PmsSendDiscFull, UnattendedStationIgnoresTheErrorAndLogsIt) {
    // Set before the station starts, so the whole session runs unattended.
    vm.set_attended(false);
    Station& s = john_at_prompt_of_full_disc();
    // Capturing starts after log-on and ends once the prompt is back, so the text holds what was
    // written to standard error while the message was being handled.
    testing::internal::CaptureStderr();
    vm.send(s, "S G0ABC\rFull disc\rline one\rline two\r/ex\r");
    std::string answer = until(s, user_prompt("G4XYZ", "John", 1));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, SUBJECT_PROMPT + TEXT_PROMPT + NOT_SAVED + user_prompt("G4XYZ", "John", 1));
    const std::string logged = "vorn: disc or printer error (No space left on device), ignored\n";
    size_t at = errors.find(logged);
    EXPECT_NE(at, std::string::npos) << errors;
    // The search resumes one character past the first hit, so a second report of the error fails
    // the test even though the disc stays full.
    EXPECT_EQ(errors.find(logged, at + 1), std::string::npos) << "once: " << errors;
    EXPECT_FALSE(vm.screen_contains(BOX));
    EXPECT_EQ(base_files(), before);
    next_message_reads_its_own_text(s);
}
