// L, R and K over a base of messages between several users, personal and
// bulletin, read, forwarded and killed; who may see and kill what, with open
// access on and off; and the search for messages to forward.
#include "pms/listing.h"

#include <gtest/gtest.h>

#include <set>

#include "pms/message_fixture.h"

using namespace pms_test;

namespace {

using handler = int (*)(PmsMode mode, const std::string& arguments);

// The messages between the users: 1 to 8.
const std::vector<fixture_message> MESSAGES = {
    {MSG_PERSONAL, "G4XYZ", "G8AAA", "Fred to John", {"Hello John", "73 Fred"}},
    {0, "ALL", "G8AAA", "Net tonight", {"Net at 8"}},
    {MSG_PERSONAL, "G8AAA", "G4ANN", "Ann to Fred"},
    {0, "G8AAA", "G4ANN", "Bulletin to Fred"},
    {MSG_PERSONAL | MSG_READ, "G4XYZ @ GB7ABC.REG.EU", "G4ANN", "Read one", {"Line one", "Line two"}},
    {MSG_PERSONAL | MSG_KILLED, "G4XYZ", "G8AAA", "Killed one"},
    {MSG_PERSONAL | MSG_READ, "G8AAA", "G4XYZ", "John to Fred"},
    {MSG_FORWARDED, "ALL @ EUROPE", "G4ANN", "To all Europe"},
};

// Each test starts from the same four users and eight messages. A test that calls write_base again
// works on its own base instead, as the row layout test does.
class PmsListBase : public PmsMessageTest {
protected:
    void SetUp() override {
        PmsMessageTest::SetUp();
        write_base({sysop_user(), john_user(), fred_user(), ann_user()}, MESSAGES);
    }
};

// The message numbers of the rows of a listing, in their order.
std::vector<int> listed(const std::string& answer) {
    // Splits the answer at carriage returns and keeps the lines that look like rows. Headings,
    // empty lines and messages such as "Nothing found" add no number, so an answer without rows
    // gives an empty vector.
    std::vector<int> numbers;
    size_t start = 0;
    while (start < answer.size()) {
        size_t end = answer.find('\r', start);
        std::string line = answer.substr(start, end - start);
        // A row has its number right-aligned in five columns with a blank after it, as in "    3
        // P". In the heading " Msg# STA" the character at index 4 is #, so it is passed over.
        if (line.size() > 6 && line[5] == ' ' && line[4] >= '0' && line[4] <= '9')
            numbers.push_back(std::stoi(line.substr(0, 5)));
        // Needed for a last line without a carriage return: npos + 1 is 0, and the loop would
        // start again at the beginning.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return numbers;
}

// The numbers that follow each occurrence of lead in an answer, in their order.
std::vector<int> numbers_after(const std::string& answer, const std::string& lead) {
    std::vector<int> numbers;
    // stoi stops at the first character that is no digit, so "1 killed" gives 1. It throws when no
    // digit follows the lead, so the lead must be one that a number comes after in the answer
    // being read.
    for (size_t at = answer.find(lead); at != std::string::npos; at = answer.find(lead, at + 1))
        numbers.push_back(std::stoi(answer.substr(at + lead.size())));
    return numbers;
}

// Numbers from newest to oldest, without the ones left out.
std::vector<int> down(int high, int low, std::set<int> without = {}) {
    // Both ends are included: down(25, 23) is 25, 24, 23, and down(20, 10, {12}) holds ten
    // numbers.
    std::vector<int> numbers;
    for (int n = high; n >= low; --n)
        if (!without.count(n)) numbers.push_back(n);
    return numbers;
}

}  // namespace

// ---- Who may see and kill what --------------------------------------------------------------

// A form of the commands, how it is run (once, or once for every number),
// and how the messages it reached are read from the answer.
struct AccessForm {
    const char* name;
    handler run;
    // The text after the command letter, as the handler gets it. With each_number set the number
    // is added at its end, so " " becomes " 3" and "K" becomes "K3".
    const char* arguments;
    bool each_number;
    const char* shown;  // "" for the rows of a listing
};

const AccessForm LIST{"List", pms_list, "", false, ""};
const AccessForm LIST_MINE{"ListMine", pms_list, "M", false, ""};
// The sender of each of the eight messages has a G in the callsign, so this filter lets them all
// through and what is missing from the result was held back by the access rules.
const AccessForm LIST_FROM{"ListFrom", pms_list, "< G", false, ""};
const AccessForm LIST_KILLED{"ListKilled", pms_list, "K", false, ""};
const AccessForm READ{"Read", pms_read, " ", true, "\r\rMsg     : "};
const AccessForm READ_ALL{"ReadAll", pms_read, "A", false, "\r\rMsg     : "};
const AccessForm READ_MINE{"ReadMine", pms_read, "M", false, "\r\rMsg     : "};
const AccessForm READ_KILLED{"ReadKilled", pms_read, "K", true, "\r\rMsg     : "};
// The lead also begins "Message 9 not on system", which would count as a kill. The numbers tried
// are 1 to 8, which all exist, and a refusal reads "Nothing found in search", so the two cannot be
// confused here.
const AccessForm KILL{"Kill", pms_kill, " ", true, "\r\rMessage "};
const AccessForm KILL_MINE{"KillMine", pms_kill, "M", false, "\r\rMessage "};

// One row of the table: what a form reaches for a user, without and with open access.
struct AccessRow {
    AccessForm form;
    const char* call;
    // Message numbers, counted from 1 in the order of MESSAGES.
    std::set<int> closed;
    std::set<int> open;
};

// One run of the test: a table row together with the setting that picks which of its two sets is
// expected.
struct AccessCase {
    AccessRow row;
    bool open;
};

void PrintTo(const AccessCase& c, std::ostream* os) {
    *os << c.row.form.name << " by " << c.row.call << (c.open ? " with open access" : "");
}

class PmsListAccess : public PmsListBase, public testing::WithParamInterface<AccessCase> {};

// Runs the form in one remote session, gathers the message numbers from the answer and compares
// them with the table. Forms that take a number are tried on all eight messages in that same
// session, so a kill must not change what the later numbers give.
TEST_P(PmsListAccess, FormReachesWhatTheTableAllows) {
    const AccessRow& row = GetParam().row;
    // A copy, which the lambda below captures by value in turn, so the command does not depend on
    // the parameter object.
    const AccessForm form = row.form;
    std::string answer = as_remote(
        row.call,
        [form] {
            if (!form.each_number) form.run(PmsMode::remote, form.arguments);
            else
                for (int n = 1; n <= 8; ++n) form.run(PmsMode::remote, form.arguments + std::to_string(n));
        },
        "", GetParam().open ? 1 : 0);
    // An empty lead has the terminating null as its first character, which picks the reading of
    // listing rows.
    std::vector<int> reached = *form.shown ? numbers_after(answer, form.shown) : listed(answer);
    std::set<int> expected = GetParam().open ? row.open : row.closed;
    EXPECT_EQ(std::set<int>(reached.begin(), reached.end()), expected) << testing::PrintToString(answer);
    // The sets above drop repeats, so a message shown twice would pass there. Comparing the count
    // of numbers found catches it.
    EXPECT_EQ(reached.size(), expected.size()) << "each message once";
}

// John's plain listing shows how to read a row. Messages 1 and 5 are to him, 2 and 8 to ALL, and 7
// is from him. 4 is a bulletin between others and comes in with open access, 3 is personal between
// others and stays hidden in both sets, and 6 is killed.
const std::vector<AccessRow> ACCESS_TABLE = {
    // L: to me, to ALL, from me, the sysop; bulletins with open access.
    {LIST, "G4XYZ", {1, 2, 5, 7, 8}, {1, 2, 4, 5, 7, 8}},
    {LIST, "G8AAA", {1, 2, 3, 4, 7, 8}, {1, 2, 3, 4, 7, 8}},
    {LIST, "G0ABC", {1, 2, 3, 4, 5, 7, 8}, {1, 2, 3, 4, 5, 7, 8}},
    // LM: to me only.
    {LIST_MINE, "G4XYZ", {1, 5}, {1, 5}},
    {LIST_MINE, "G8AAA", {3, 4, 7}, {3, 4, 7}},
    {LIST_MINE, "G0ABC", {}, {}},
    // A filtered listing: as L, but ALL is no ground.
    {LIST_FROM, "G4XYZ", {1, 5, 7}, {1, 2, 4, 5, 7, 8}},
    {LIST_FROM, "G8AAA", {1, 2, 3, 4, 7}, {1, 2, 3, 4, 7, 8}},
    {LIST_FROM, "G0ABC", {1, 2, 3, 4, 5, 7, 8}, {1, 2, 3, 4, 5, 7, 8}},
    // LK: the killed ones, for the sysop.
    {LIST_KILLED, "G0ABC", {6}, {6}},
    // R n and RA: as L.
    {READ, "G4XYZ", {1, 2, 5, 7, 8}, {1, 2, 4, 5, 7, 8}},
    {READ, "G8AAA", {1, 2, 3, 4, 7, 8}, {1, 2, 3, 4, 7, 8}},
    {READ, "G0ABC", {1, 2, 3, 4, 5, 7, 8}, {1, 2, 3, 4, 5, 7, 8}},
    {READ_ALL, "G4XYZ", {1, 2, 5, 7, 8}, {1, 2, 4, 5, 7, 8}},
    {READ_ALL, "G0ABC", {1, 2, 3, 4, 5, 7, 8}, {1, 2, 3, 4, 5, 7, 8}},
    // RM: to me and not yet read.
    {READ_MINE, "G4XYZ", {1}, {1}},
    {READ_MINE, "G8AAA", {3, 4}, {3, 4}},
    {READ_MINE, "G0ABC", {}, {}},
    // RK n: the sysop reads every message, killed or not.
    {READ_KILLED, "G0ABC", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    // K n: to me, from me, the sysop; open access gives nothing.
    {KILL, "G4XYZ", {1, 5, 7}, {1, 5, 7}},
    {KILL, "G8AAA", {1, 2, 3, 4, 7}, {1, 2, 3, 4, 7}},
    {KILL, "G0ABC", {1, 2, 3, 4, 5, 7, 8}, {1, 2, 3, 4, 5, 7, 8}},
    // KM: to me and read.
    {KILL_MINE, "G4XYZ", {5}, {5}},
    {KILL_MINE, "G8AAA", {7}, {7}},
    {KILL_MINE, "G0ABC", {}, {}},
};

// Doubles each row, once closed and once open: the 25 rows make 50 tests.
std::vector<AccessCase> access_cases() {
    std::vector<AccessCase> cases;
    for (const AccessRow& row : ACCESS_TABLE)
        for (bool open : {false, true}) cases.push_back({row, open});
    return cases;
}

// GoogleTest takes letters, digits and underscores in a test name and wants each name once. The
// form names therefore have no blanks, and a second row with the same form and callsign would
// clash. The result reads like ListMineByG4XYZOpen.
std::string access_case_name(const testing::TestParamInfo<AccessCase>& test_info) {
    return std::string(test_info.param.row.form.name) + "By" + test_info.param.row.call +
           (test_info.param.open ? "Open" : "Closed");
}

INSTANTIATE_TEST_SUITE_P(Table, PmsListAccess, testing::ValuesIn(access_cases()), access_case_name);

// ---- Answers that change nothing ------------------------------------------------------------

// A command of a user without open access and its whole answer.
struct AnswerCase {
    const char* what;
    const char* call;
    handler run;
    std::string arguments;
    // Compared whole, so a missing carriage return or one line too many fails the case.
    std::string answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class PmsListAnswer : public PmsListBase, public testing::WithParamInterface<AnswerCase> {};

// Takes the base files before and after the command. Refusals, empty results and wrong numbers
// must give their exact text and leave no trace in the files.
TEST_P(PmsListAnswer, IsExactAndLeavesTheBaseAlone) {
    const AnswerCase& c = GetParam();
    std::string before = base_files();
    handler run = c.run;
    std::string arguments = c.arguments;
    EXPECT_EQ(as_remote(c.call, [run, arguments] { run(PmsMode::remote, arguments); }), c.answer);
    EXPECT_EQ(base_files(), before);
}

// One answer serves for no match, for a killed message and for one the user may not see, so the
// text does not tell a user that a hidden message exists.
const std::string NOTHING = "\r\rNothing found in search\r";

// 65537 is 65536 + 1 and would reach message 1 if it were cut to sixteen bits. The number of
// thirty digits loses its leading zeros but is otherwise shown in full. A letter counts as a form
// when it follows the command directly: after a blank, M is read as a number and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PmsListAnswer,
    testing::Values(
        AnswerCase{"list from nobody", "G4XYZ", pms_list, "<",
                   "\r\rYou forgot to tell me who to list messages from !!\r"},
        AnswerCase{"list from blanks", "G4XYZ", pms_list, "<   ",
                   "\r\rYou forgot to tell me who to list messages from !!\r"},
        AnswerCase{"list to nobody", "G4XYZ", pms_list, ">", "\r\rYou forgot to tell me who to list messages to !!\r"},
        AnswerCase{"killed list for a user", "G4XYZ", pms_list, "K 5", "\r\rUnrecognised command 'LK 5'\r"},
        AnswerCase{"count of nothing", "G4XYZ", pms_list, "L", NOTHING},
        AnswerCase{"count of zero", "G4XYZ", pms_list, "L 0", NOTHING},
        AnswerCase{"list of number zero", "G4XYZ", pms_list, " 0", NOTHING},
        AnswerCase{"mine for the sysop", "G0ABC", pms_list, "M", NOTHING},
        AnswerCase{"filter matching nothing", "G0ABC", pms_list, "> NOBODY", NOTHING},
        AnswerCase{"read nothing", "G4XYZ", pms_read, "", "\r\rYou forgot to tell me which message to read !!\r"},
        AnswerCase{"read blanks", "G4XYZ", pms_read, "   ", "\r\rYou forgot to tell me which message to read !!\r"},
        AnswerCase{"read zero", "G4XYZ", pms_read, " 0", "\r\rMessage 0 not on system !!\r"},
        AnswerCase{"read above the last", "G4XYZ", pms_read, " 9", "\r\rMessage 9 not on system !!\r"},
        AnswerCase{"read M after a blank", "G4XYZ", pms_read, " M", "\r\rMessage 0 not on system !!\r"},
        AnswerCase{"read a negative number", "G4XYZ", pms_read, " -1", "\r\rMessage 0 not on system !!\r"},
        AnswerCase{"read beyond sixteen bits", "G4XYZ", pms_read, " 65537", "\r\rMessage 65537 not on system !!\r"},
        AnswerCase{"read a number of many digits", "G4XYZ", pms_read, " 000123456789012345678901234567890",
                   "\r\rMessage 123456789012345678901234567890 not on system !!\r"},
        AnswerCase{"read killed for a user", "G4XYZ", pms_read, "K 6", "\r\rUnrecognised command 'RK 6'\r"},
        AnswerCase{"read a personal message of others", "G4XYZ", pms_read, " 3", NOTHING},
        AnswerCase{"read a killed message", "G0ABC", pms_read, " 6", NOTHING},
        AnswerCase{"read killed without a number", "G0ABC", pms_read, "K",
                   "\r\rYou forgot to tell me which message to read !!\r"},
        AnswerCase{"kill nothing", "G4XYZ", pms_kill, "", "\r\rYou forgot to tell me which message to kill !!\r"},
        AnswerCase{"kill zero by a user", "G4XYZ", pms_kill, " 0", "\r\rMessage 0 not on system !!\r"},
        AnswerCase{"kill above the last", "G0ABC", pms_kill, " 9", "\r\rMessage 9 not on system !!\r"},
        AnswerCase{"kill beyond sixteen bits", "G0ABC", pms_kill, " 65537", "\r\rMessage 65537 not on system !!\r"},
        AnswerCase{"kill M after a blank", "G4XYZ", pms_kill, " M", "\r\rMessage 0 not on system !!\r"},
        AnswerCase{"kill a bulletin of others", "G4XYZ", pms_kill, " 2", NOTHING},
        AnswerCase{"kill a killed message", "G0ABC", pms_kill, " 6", NOTHING},
        AnswerCase{"kill mine with nothing read", "G0ABC", pms_kill, "M", NOTHING}),
    case_name<AnswerCase>);

// Arguments no command expects: each is answered, and the base stays as it was.
class PmsListGarbage : public PmsListBase, public testing::WithParamInterface<std::string> {};

// The three commands run one after the other in one session on the same arguments, so a command
// that upset the program would also take the answers of the next ones away.
TEST_P(PmsListGarbage, IsAnsweredWithoutHarm) {
    std::string before = base_files();
    std::string arguments = GetParam();
    std::string answer = as_remote("G4XYZ", [arguments] {
        for (handler run : {pms_list, pms_read, pms_kill}) run(PmsMode::remote, arguments);
    });
    size_t answers = 0;
    // Going on by two keeps a run of three carriage returns from counting twice. The check asks
    // for at least three, because a message that is read has an empty line of its own after the
    // subject.
    for (size_t at = answer.find("\r\r"); at != std::string::npos; at = answer.find("\r\r", at + 2)) ++answers;
    EXPECT_GE(answers, 3u) << "every command answers: " << testing::PrintToString(answer);
    EXPECT_EQ(base_files(), before);
}

// The lengths are given where a string holds control characters: without the 2, the constructor
// would stop at the null and leave it out of \">\\x00\".
INSTANTIATE_TEST_SUITE_P(Arguments, PmsListGarbage,
                         testing::Values(std::string("\x01\x02\x1b[2J\x7f\xff", 8), std::string(300, '\xfe'),
                                         " " + std::string(200, '9'), std::string("<\x1a\x0a\x0d", 4),
                                         std::string(">\x00", 2), " e5 x10 -3 +1", "<" + std::string(500, 'A')));

// ---- Listing ------------------------------------------------------------------------------

TEST_F(PmsListBase, RowsShowNumberStatusSizeAddressSenderDateAndSubject) {
    // Each message tries a different limit of the row: blanks around the @, a BBS of several
    // elements, a From line with more than a callsign, a long subject, and an empty one.
    write_base({sysop_user()}, {{MSG_PERSONAL | MSG_READ,
                                 "G4XYZ  @  GB7ABC.REG.EU",
                                 "G8AAA",
                                 "A subject that is longer than twenty-nine",
                                 {"12345", "678"}},
                                {MSG_FORWARDED, "ALL", "G4ANN QTH Leeds", "Hi"},
                                {MSG_PERSONAL, "G0ABC", "G4XYZ", "", {}, "1512/2359"}});
    // Size 8 is the 5 and 3 characters of the two lines, without their line ends. GB7ABC is the
    // first element of the BBS, the From line is cut at its first blank, and the title ends after
    // 29 characters. The newest message stands first.
    EXPECT_EQ(as_remote("G0ABC", [] { pms_list(PmsMode::remote, ""); }),
              "\r\r Msg# STA  Size    To    @ BBS    From  Date/Time Title\r"
              "    3   P     0   G0ABC           G4XYZ 1512/2359 \r"
              "    2  F      0     ALL           G4ANN 0103/1000 Hi\r"
              "    1 R P     8   G4XYZ  GB7ABC   G8AAA 0103/1000 A subject that is longer than\r");
}

// The whole answer is compared, so the heading must not appear either when there is nothing to
// list.
TEST_F(PmsListBase, EmptyBaseFindsNothing) {
    write_base({john_user()}, {});
    EXPECT_EQ(as_remote("G4XYZ", [] { pms_list(PmsMode::remote, ""); }), NOTHING);
}

// The bounds and counts of a listing, on 25 bulletins of which 12 is killed.
struct BoundsCase {
    const char* what;
    std::string arguments;
    // The expected numbers in the order of the rows, newest first.
    std::vector<int> listed;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.what; }

// Builds on PmsMessageTest directly, because the test writes its own 25 bulletins and has no use
// for the eight messages.
class PmsListBounds : public PmsMessageTest, public testing::WithParamInterface<BoundsCase> {};

TEST_P(PmsListBounds, ListNewestFirstWithinTheRange) {
    std::vector<fixture_message> bulletins;
    // The cast is needed because the value is an int not known at compile time, and braces do not
    // allow it to be narrowed to the flags field.
    for (int n = 1; n <= 25; ++n) bulletins.push_back({uint16_t(n == 12 ? MSG_KILLED : 0), "ALL", "G8AAA", "Bulletin"});
    write_base({john_user()}, bulletins);
    std::string arguments = GetParam().arguments;
    std::string answer = as_remote("G4XYZ", [arguments] { pms_list(PmsMode::remote, arguments); });
    EXPECT_EQ(listed(answer), GetParam().listed) << testing::PrintToString(answer);
    // An answer that could not be read as rows would look empty too, so here the exact text is
    // checked.
    if (GetParam().listed.empty()) {
        EXPECT_EQ(answer, NOTHING);
    }
}

// 65541 is 65536 + 5, so a bound cut to sixteen bits would list from 5 and not from 25. Zero as
// the low bound reaches down to 1, while zero as the high bound leaves nothing. In " 5 X 3" the X
// ends the bounds, so the 3 is not taken. "L 14" goes from 25 to 11, fifteen numbers less the
// killed 12.
INSTANTIATE_TEST_SUITE_P(Forms, PmsListBounds,
                         testing::Values(BoundsCase{"everything", "", down(25, 1, {12})},
                                         BoundsCase{"down from a number", " 20", down(20, 1, {12})},
                                         BoundsCase{"number without a blank", "20", down(20, 1, {12})},
                                         BoundsCase{"low then high", " 10 20", down(20, 10, {12})},
                                         BoundsCase{"high then low", " 20 10", down(20, 10, {12})},
                                         BoundsCase{"high above the last", " 30", down(25, 1, {12})},
                                         BoundsCase{"high beyond sixteen bits", " 65541", down(25, 1, {12})},
                                         BoundsCase{"low beyond sixteen bits", " 3 65541", down(25, 3, {12})},
                                         BoundsCase{"zero as the high bound", " 0", {}},
                                         BoundsCase{"zero as the low bound", " 5 0", down(5, 1)},
                                         BoundsCase{"a word ends the bounds", " 5 X 3", down(5, 1)},
                                         BoundsCase{"one number that is killed", " 12 12", {}},
                                         BoundsCase{"M after a blank is a plain listing", " M", down(25, 1, {12})},
                                         BoundsCase{"count", "L 3", down(25, 23)},
                                         BoundsCase{"count without a blank", "L3", down(25, 23)},
                                         BoundsCase{"count passes over a killed message", "L 14", down(25, 11, {12})},
                                         BoundsCase{"count above the messages", "L 99999", down(25, 1, {12})},
                                         BoundsCase{"count without a number", "L", {}}),
                         case_name<BoundsCase>);

// The count is of rows shown, not of messages looked at. From 8 down to 2 seven are looked at and
// three passed over, the third being 3, a personal message between others.
TEST_F(PmsListBase, CountListsTheNewestTheUserMaySee) {
    // 6 is killed and 4 is a bulletin between others.
    EXPECT_EQ(listed(as_remote("G4XYZ", [] { pms_list(PmsMode::remote, "L 4"); })), std::vector<int>({8, 7, 5, 2}));
}

TEST_F(PmsListBase, KilledListIsForTheSysop) {
    EXPECT_EQ(listed(as_remote("G0ABC", [] { pms_list(PmsMode::remote, "K"); })), std::vector<int>({6}));
}

// Filters: From anywhere in the From line; To anywhere in the To callsign or
// in the first element of the BBS.
struct FilterCase {
    const char* what;
    const char* call;
    std::string arguments;
    // Handed to as_remote as the open access setting: 0 is closed, 1 is open.
    int16_t open;
    std::vector<int> listed;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.what; }

class PmsListFilter : public PmsListBase, public testing::WithParamInterface<FilterCase> {};

// Compares the rows in order, so a filter must keep the newest first as well as pick the right
// messages.
TEST_P(PmsListFilter, MatchesInsideTheField) {
    std::string arguments = GetParam().arguments;
    std::string answer = as_remote(
        GetParam().call, [arguments] { pms_list(PmsMode::remote, arguments); }, "", GetParam().open);
    EXPECT_EQ(listed(answer), GetParam().listed) << testing::PrintToString(answer);
}

// Ann sent 3, 4, 5 and 8. John gets 5, which is to him; open access adds the bulletins 4 and 8,
// and the personal 3 stays hidden. "> B7A" is found inside GB7ABC, but REG is the second element
// and is not searched.
INSTANTIATE_TEST_SUITE_P(Filters, PmsListFilter,
                         testing::Values(FilterCase{"from part of a callsign", "G4XYZ", "< ANN", 0, {5}},
                                         FilterCase{"from with open access", "G4XYZ", "< ANN", 1, {8, 5, 4}},
                                         FilterCase{"from without a blank", "G8AAA", "<G4XYZ", 0, {7}},
                                         FilterCase{"to part of a callsign", "G4XYZ", "> XYZ", 0, {5, 1}},
                                         FilterCase{"to part of a BBS", "G4XYZ", "> B7A", 0, {5}},
                                         FilterCase{"to a later element of a BBS", "G4XYZ", "> REG", 0, {}},
                                         FilterCase{"to ALL only from me", "G8AAA", "> ALL", 0, {2}},
                                         FilterCase{"to ALL with open access", "G8AAA", "> ALL", 1, {8, 2}},
                                         FilterCase{"to a BBS for the sysop", "G0ABC", "> EUROPE", 0, {8}}),
                         case_name<FilterCase>);

TEST_F(PmsListBase, KeyAtTheKeyboardStopsTheListingAtOnce) {
    // The key is typed before the program runs, so it is already waiting when the listing begins.
    vm.type("a");
    as_local("G0ABC", [] { pms_list(PmsMode::local, ""); });
    ASSERT_TRUE(vm.run_to_exit(60)) << vm.report();
    EXPECT_TRUE(vm.screen_contains(" Msg# STA  Size")) << vm.dump();
    EXPECT_FALSE(vm.screen_contains("To all Europe")) << "no row after the end request";
    // A listing that was stopped is not an empty one, so the closing line for no result must stay
    // away.
    EXPECT_FALSE(vm.screen_contains("Nothing found")) << vm.dump();
}

// ---- Reading ------------------------------------------------------------------------------

TEST_F(PmsListBase, ReadShowsTheHeaderLinesAndTheBody) {
    // The To line shows the whole BBS address, where a listing has room for its first element.
    EXPECT_EQ(as_remote("G4XYZ", [] { pms_read(PmsMode::remote, " 5"); }),
              "\r\rMsg     : 5\r"
              "To      : G4XYZ @ GB7ABC.REG.EU\r"
              "From    : G4ANN\r"
              "Time    : 0103/1000\r"
              "Subject : Read one\r\r"
              "Line one\r"
              "Line two\r");
    // Reading also leaves the number, sender and subject of the message in pms, where they outlast
    // the command.
    EXPECT_EQ(pms.last_read_number, 5);
    EXPECT_EQ(pms.last_read_from, "G4ANN");
    EXPECT_EQ(pms.last_read_subject, "Read one");
}

// The @ is printed even when the address has no BBS. The number is given without a blank before
// it, which is accepted as well.
TEST_F(PmsListBase, ReadToAllShowsAnEmptyBbs) {
    EXPECT_EQ(
        as_remote("G4XYZ", [] { pms_read(PmsMode::remote, "2"); }),
        "\r\rMsg     : 2\rTo      : ALL @ \rFrom    : G8AAA\rTime    : 0103/1000\rSubject : Net tonight\r\rNet at 8\r");
}

TEST_F(PmsListBase, ReadAllShowsNewestFirstAndRemembersTheLastShown) {
    // John's messages come in the order 8, 7, 5, 2, 1. The remembered fields are written anew for
    // each one, so they end up with the values of message 1.
    std::string answer = as_remote("G4XYZ", [] { pms_read(PmsMode::remote, "A"); });
    EXPECT_EQ(numbers_after(answer, "\r\rMsg     : "), std::vector<int>({8, 7, 5, 2, 1}));
    EXPECT_EQ(pms.last_read_number, 1) << "the oldest is shown last";
    EXPECT_EQ(pms.last_read_subject, "Fred to John");
}

// Who reads a message, and whether that marks it read.
struct MarkCase {
    const char* what;
    const char* call;
    int number;
    // Whether MSG_READ is expected on the message afterwards.
    bool marked;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.what; }

class PmsReadMark : public PmsListBase, public testing::WithParamInterface<MarkCase> {};

// Compares the flags of all records before and after, so a mark on the wrong message fails as
// surely as a missing one.
TEST_P(PmsReadMark, OnlyTheAddresseeMarksAMessageRead) {
    std::vector<msg_index> before = records();
    int number = GetParam().number;
    as_remote(GetParam().call, [number] { pms_read(PmsMode::remote, " " + std::to_string(number)); });
    std::vector<msg_index> after = records();
    for (size_t i = 0; i < after.size(); ++i) {
        uint16_t expected = before[i].flags;
        // Numbers count from 1 and records from 0, so record 0 is message 1.
        if (static_cast<int>(i) + 1 == number && GetParam().marked) expected |= MSG_READ;
        EXPECT_EQ(after[i].flags, expected) << "message " << i + 1;
    }
    // This is set for every reader in the table, also for those whose reading leaves no mark.
    EXPECT_EQ(pms.last_read_number, number);
}

// Being personal makes no difference: message 4 is a bulletin, but it is addressed to Fred and
// gets marked. Message 2 is to ALL, so John's reading leaves it as it was.
INSTANTIATE_TEST_SUITE_P(Readers, PmsReadMark,
                         testing::Values(MarkCase{"the addressee", "G4XYZ", 1, true},
                                         MarkCase{"the sender", "G8AAA", 1, false},
                                         MarkCase{"the sysop", "G0ABC", 1, false},
                                         MarkCase{"a message to ALL", "G4XYZ", 2, false},
                                         MarkCase{"a bulletin to the addressee", "G8AAA", 4, true}),
                         case_name<MarkCase>);

// Of Fred's messages 3, 4 and 7, the last is read already. The first command shows 4 and 3 and
// marks them, which leaves nothing for the second.
TEST_F(PmsListBase, ReadMineMarksWhatItShowsSoThatItIsNotShownAgain) {
    std::string answer = as_remote("G8AAA", [] {
        pms_read(PmsMode::remote, "M");
        pms_read(PmsMode::remote, "M");
    });
    EXPECT_EQ(numbers_after(answer, "\r\rMsg     : "), std::vector<int>({4, 3}));
    EXPECT_EQ(answer.substr(answer.size() - NOTHING.size()), NOTHING);
    std::vector<msg_index> after = records();
    // Record 2 is message 3. MSG_READ is added and the personal flag stays.
    EXPECT_EQ(after[2].flags, MSG_PERSONAL | MSG_READ);
    EXPECT_EQ(after[3].flags, MSG_READ);
}

TEST_F(PmsListBase, SysopReadsAKilledMessage) {
    // The number may follow the K directly. The message has no lines, so the answer ends with the
    // empty line after the subject.
    std::string answer = as_remote("G0ABC", [] { pms_read(PmsMode::remote, "K6"); });
    EXPECT_EQ(answer,
              "\r\rMsg     : 6\rTo      : G4XYZ @ \rFrom    : G8AAA\rTime    : 0103/1000\rSubject : Killed one\r\r");
}

// The key is waiting when the read starts. The first header line of message 8 still comes out,
// then the rest of the header and the older messages are dropped.
TEST_F(PmsListBase, KeyAtTheKeyboardDuringTheHeaderEndsTheWholeRead) {
    vm.type("A");
    as_local("G0ABC", [] { pms_read(PmsMode::local, "A"); });
    ASSERT_TRUE(vm.run_to_exit(60)) << vm.report();
    EXPECT_TRUE(vm.screen_contains("Msg     : 8")) << vm.dump();
    EXPECT_FALSE(vm.screen_contains("To      :")) << vm.dump();
    EXPECT_FALSE(vm.screen_contains("Nothing found")) << vm.dump();
}

// A message block cut short, or an index record pointing past the text,
// ends the scan quietly.
TEST_F(PmsListBase, RecordBeyondTheTextEndsTheScan) {
    std::string index = vm.read_file("pms/vornpms.idx");
    // Overwrites the first four bytes of the eighth index record, its place in the text, with a
    // little-endian position far past the end. The newest message is the one damaged because the
    // scans start there.
    index.replace(7 * MSG_INDEX_SIZE, 4, le32(1000000));  // message 8
    vm.write_file("pms/vornpms.idx", index);
    std::string answer = as_remote("G0ABC", [] {
        pms_list(PmsMode::remote, "");
        pms_read(PmsMode::remote, "A");
    });
    // The seven sound messages below it are not reached, so both commands answer as if the base
    // were empty.
    EXPECT_EQ(answer, NOTHING + NOTHING);
}

// ---- Killing ------------------------------------------------------------------------------

TEST_F(PmsListBase, KillFlagsTheRecordCountsAndLogs) {
    std::vector<msg_index> before = records();
    std::string text = vm.read_file("pms/vornpms.msg");
    EXPECT_EQ(as_remote("G4XYZ",
                        [] {
                            pms_kill(PmsMode::remote, " 1");
                            // The same number again, now on a killed message: it is answered as
                            // not found, so the count and the log below must show one kill.
                            pms_kill(PmsMode::remote, "1");
                        }),
              "\r\rMessage 1 killed\r" + NOTHING);
    std::vector<msg_index> after = records();
    before[0].flags |= MSG_KILLED;
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].flags, before[i].flags) << "message " << i + 1;
    // The 4 is the number of users and the 8 the last message number. Eight messages with one
    // killed make seven active, and this kill brings them to 6.
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(4, 8, 6));
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), text) << "the text stays until the base is tidied";
    EXPECT_EQ(log_lines_with("Killed message 1\r\n"), 1);
}

// John's messages are 1, 5 and 6. 1 is unread and 6 is killed already, so 5 is the one that goes,
// and the active count falls from 7 to 6.
TEST_F(PmsListBase, KillMineKillsOnlyReadMessagesToMe) {
    EXPECT_EQ(as_remote("G4XYZ", [] { pms_kill(PmsMode::remote, "M"); }), "\r\rMessage 5 killed\r");
    std::vector<msg_index> after = records();
    EXPECT_EQ(after[4].flags, MSG_PERSONAL | MSG_READ | MSG_KILLED);
    EXPECT_EQ(after[0].flags, MSG_PERSONAL) << "unread, so kept";
    EXPECT_EQ(header().active_count, 6);
}

// K 0 of the sysop, also written with more zeros or letters after it.
class PmsKillAll : public PmsListBase, public testing::WithParamInterface<std::string> {};

// Index and text files are emptied and the active count drops to 0, but the last message number
// stays at 8 and the user file is untouched.
TEST_P(PmsKillAll, ZapsTheBaseAndKeepsTheNumbers) {
    std::string users = vm.read_file("pms/vornpms.usr");
    std::string arguments = GetParam();
    EXPECT_EQ(as_remote("G0ABC", [arguments] { pms_kill(PmsMode::remote, arguments); }),
              "\r\rMessage base zapped !!\r");
    EXPECT_EQ(vm.read_file("pms/vornpms.sys"), header_bytes(4, 8, 0));
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"), "");
    EXPECT_EQ(vm.read_file("pms/vornpms.msg"), "");
    EXPECT_EQ(vm.read_file("pms/vornpms.usr"), users);
    EXPECT_EQ(log_lines_with("Killed all messages\r\n"), 1);
}

// The argument counts as zero by its leading digits, so more zeros or a letter after them change
// nothing. For a user who is not the sysop " 0" is an ordinary wrong number, as the answer cases
// show.
INSTANTIATE_TEST_SUITE_P(Zeros, PmsKillAll, testing::Values(" 0", "0", " 000", " 0X"));

TEST_F(PmsListBase, ZappedBaseListsNothing) {
    EXPECT_EQ(as_remote("G0ABC",
                        [] {
                            pms_kill(PmsMode::remote, " 0");
                            pms_list(PmsMode::remote, "");
                            // 3 is still below the last number of 8, so the answer is that nothing
                            // was found, and not that the message is not on the system.
                            pms_read(PmsMode::remote, " 3");
                        }),
              "\r\rMessage base zapped !!\r" + NOTHING + NOTHING);
}

// ---- The forward search ---------------------------------------------------------------------

// Messages numbered from 101, so that positions and numbers differ.
const std::vector<fixture_message> OUTGOING = {
    {MSG_PERSONAL, "CALL1", "G0ABC", "a"},
    {MSG_PERSONAL, "G4XYZ @ CALBBS.REG", "G0ABC", "b"},
    {0, "G4XYZ @ GB7ABC", "G0ABC", "c"},
    {MSG_PERSONAL | MSG_READ, "CALL2", "G0ABC", "d"},
    {MSG_PERSONAL | MSG_FORWARDED, "CALL3", "G0ABC", "e"},
    {MSG_PERSONAL | MSG_KILLED, "CALL4", "G0ABC", "f"},
    {0, "XCAL", "G0ABC", "g"},
    {0, "G8AAA @ ABC.CAL", "G0ABC", "h"},
};

struct FindCase {
    const char* what;
    // Entries separated by commas. A message is found when one of them fits.
    std::string list;
    // Places in the index counted from 0, not message numbers: position 0 is message 101 here.
    std::vector<int> positions;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.what; }

class PmsFindMessages : public PmsMessageTest, public testing::WithParamInterface<FindCase> {};

TEST_P(PmsFindMessages, CollectsPositionsOfUnsentMessagesOldestFirst) {
    write_base({sysop_user()}, OUTGOING, 100);
    // A count left from an earlier search, which the new search has to reset before it adds its
    // own finds.
    pms_listing.found_count = 99;
    pms_find_messages(GetParam().list);
    EXPECT_EQ(std::vector<int>(pms_listing.found_list, pms_listing.found_list + pms_listing.found_count),
              GetParam().positions);
}

// For CAL, position 0 fits by its callsign and 1 by its BBS. 3 is read, 4 forwarded and 5 killed,
// so these are left out whatever the entry. 6 has CAL inside XCAL but not at the start, and 7 has
// it in the second element of the BBS.
INSTANTIATE_TEST_SUITE_P(
    Lists, PmsFindMessages,
    testing::Values(FindCase{"callsign or BBS beginning with the entry", "CAL", {0, 1}},
                    FindCase{"small letters", "cal", {0, 1}}, FindCase{"two entries", "GB7,CAL", {0, 1, 2}},
                    FindCase{"a whole callsign", "G4XYZ", {1, 2}},
                    FindCase{"the first element of a BBS only", "ABC", {7}}, FindCase{"no match inside", "XYZ", {}},
                    FindCase{"an empty entry matches every unsent message", "GB7,,X", {0, 1, 2, 6, 7}},
                    FindCase{"an empty list", "", {0, 1, 2, 6, 7}}),
    case_name<FindCase>);

// This plain test uses the fixture of the parameterised ones, so it has no parameter and must not
// call GetParam.
TEST_F(PmsFindMessages, FullListKeepsTheOldest) {
    std::vector<fixture_message> many(260, fixture_message{MSG_PERSONAL, "CALL1", "G0ABC", "x"});
    write_base({sysop_user()}, many);
    pms_find_messages("CALL1");
    // An ASSERT, because the checks below read the list up to its last place. With 260 matches the
    // list must fill exactly, and its last entry being FOUND_LIST_SIZE - 1 shows that the later
    // messages were dropped.
    ASSERT_EQ(pms_listing.found_count, FOUND_LIST_SIZE);
    EXPECT_EQ(pms_listing.found_list[0], 0);
    EXPECT_EQ(pms_listing.found_list[FOUND_LIST_SIZE - 1], FOUND_LIST_SIZE - 1);
}

TEST_F(PmsFindMessages, DebugShowsEachFindOnTheTerminal) {
    write_base({sysop_user()}, OUTGOING, 100);
    start_program([] {
        // Set inside the program's run and put back to 0 at its end, so the global does not stay
        // switched on afterwards.
        program.debug_mode = 1;
        pms_find_messages("CAL");
        program.debug_mode = 0;
    });
    ASSERT_TRUE(vm.run_to_exit(60)) << vm.report();
    // The terminal shows the message numbers 101 and 102, where found_list holds the positions 0
    // and 1.
    EXPECT_TRUE(vm.screen_contains("Found message number 101")) << vm.dump();
    EXPECT_TRUE(vm.screen_contains("Found message number 102")) << vm.dump();
    EXPECT_TRUE(vm.screen_contains("Total messages 2")) << vm.dump();
}
