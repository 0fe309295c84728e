// The user commands on a small base: a user's name and home BBS, the flag
// toggles, the sysop's EU with its refusals, creating and deleting users,
// the user list and the counts; each run by a remote station over the node,
// the list also at the keyboard.
#include "pms/users.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "platform/pc.h"
#include "pms/pms_fixture.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "terminal/received.h"

using namespace pms_test;

namespace {

// Tue Feb 27 14:03:27 2024, GMT.
constexpr int32_t LAST_CALL = 1709042607;
// The machine's clock at the start, 1 March 2024 10:00:00.
constexpr int32_t MACHINE_START = 1709287200;

// G0ABC is the callsign the stations in these tests connect to, which sets this record apart from
// Ann's: the flag is the same, but some commands refuse to touch this one.
pms_user sysop() {
    pms_user u = user("G0ABC", "Sysop", USER_SYSOP);
    u.last_call = LAST_CALL;
    return u;
}

pms_user john() {
    pms_user u = user("G4XYZ", "John");
    // A home BBS is filled in, so a test can tell one that was left alone from one that was
    // cleared.
    u.home_bbs = "GB7OLD";
    u.last_call = LAST_CALL;
    u.calls = 3;
    return u;
}

// A second sysop, who is not the station.
pms_user ann() { return user("G4ANN", "Ann", USER_SYSOP); }

// Joins the packed records in the given order without anything between them, which is the layout
// of the user file. Whole files can thus be compared in one go.
std::string records(const std::vector<pms_user>& users) {
    std::string bytes;
    for (const pms_user& u : users) bytes += user_bytes(u);
    return bytes;
}

// The record at a position of a user file's bytes.
pms_user record_at(const std::string& file, size_t position) {
    EXPECT_GE(file.size(), (position + 1) * PMS_USER_SIZE);
    // The expectation above reports the failure but does not stop, and a function that returns a
    // value cannot use ASSERT. Returning an empty user avoids reading past the end: position 1
    // needs two full records.
    if (file.size() < (position + 1) * PMS_USER_SIZE) return {};
    return pms_user_unpack(reinterpret_cast<const uint8_t*>(file.data() + position * PMS_USER_SIZE));
}

// Every file under a directory, by its path inside it.
std::set<std::string> files_under(const std::string& dir) {
    // Folders are listed along with files. Comparing a listing from before a command with one from
    // after it shows anything created, removed or left behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        names.insert(entry.path().lexically_relative(dir).string());
    return names;
}

class PmsUser : public PmsSessionTest {
protected:
    void SetUp() override {
        // The fixture's own set-up runs first, as the file is written into the machine it
        // prepares. The entry G8 bans callsigns that begin with it, such as G8AAA in the refusals.
        PmsSessionTest::SetUp();
        vm.write_file("pms/vornpms.bad", "G8\r\n");
    }
    // Runs body on the program's thread for a caller logged on to the base,
    // as a session would have it (the base opened, the caller's record in
    // current_user), and returns what the station received. After body,
    // current_call holds the callsign of the current user.
    std::string run_as(const std::string& caller, std::function<void()> body) {
        // The link belongs to G4XYZ whoever the caller is. A test that runs as G0ABC or G4ANN
        // still reads its answers from this station.
        Station& s = vm.station("G4XYZ");
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        // Removes the text of the connection, so the returned string is the output of the body
        // alone.
        s.clear_received();
        // The caller and the body are copied into the function that runs on the program's thread.
        // Bodies often refer to a test's local variables, which still exist because run_as waits
        // for the program to end.
        start_program([this, caller, body] {
            pms_io.pms_lost = 0;
            // The order matters from here on: the callsign is used for the search, the base must
            // be open to be searched, and the commands work on the record the search leaves in
            // current_user.
            pms.caller_call = caller;
            pms.pms_vouched = 1;
            pms_open_base(PmsMode::remote);
            pms_find_user(pms.caller_call);
            body();
            // Copied at the very end, so a test can tell whether a command that worked on another
            // user put the caller's record back.
            current_call = pms_base.current_user.call;
        });
        EXPECT_TRUE(vm.run_to_exit(60)) << vm.report();
        return s.received();
    }
    // Reads the file afresh at every call, so a body can look at it between two commands while the
    // program is still running.
    std::string users_file() const { return vm.read_file("pms/vornpms.usr"); }
    std::string header_file() const { return vm.read_file("pms/vornpms.sys"); }
    std::string current_call;
};

// ---- A user's own name and home BBS --------------------------------------------------------

// What follows E on the command line, the answer, and John's record after it.
struct OwnRecordCase {
    const char* what;
    // Passed straight to pms_edit. The command loop, which would raise the line to capitals, is
    // not involved, and so small letters reach the command in some cases.
    std::string arguments;
    std::string answer;
    // John's name after the command. Where the command is refused it repeats the old one, so the
    // same comparison shows that nothing was written.
    std::string name;
    std::string home_bbs;
};

void PrintTo(const OwnRecordCase& c, std::ostream* os) { *os << c.what; }

class PmsUserOwnRecord : public PmsUser, public testing::WithParamInterface<OwnRecordCase> {};

TEST_P(PmsUserOwnRecord, ChangesOnlyTheCallersRecord) {
    const OwnRecordCase& c = GetParam();
    // John stands between two others, so a record written at the wrong position or with the wrong
    // length would damage a neighbour and be seen.
    write_users({sysop(), john(), ann()}, 2, 5);
    std::string header = header_file();
    std::string answer = run_as("G4XYZ", [&] { pms_edit(PmsMode::remote, c.arguments); });
    EXPECT_EQ(answer, c.answer);
    pms_user expected = john();
    expected.name = c.name;
    expected.home_bbs = c.home_bbs;
    EXPECT_EQ(users_file(), records({sysop(), expected, ann()}));
    // A change to a user's own record leaves the counts alone, so the header must be the same byte
    // for byte.
    EXPECT_EQ(header_file(), header);
}

const std::string FORGOT_NAME = "\r\rYou forgot to tell me your name !!\r";
const std::string USE_E = "\r\rUse EN, EH or EA!!\r";

// The first letter of a name stays as given and later capitals are lowered: JOHNNY becomes Johnny,
// but "fred" keeps its small f, and the byte \xC4 is not touched. Names are cut to nine characters
// and a home BBS to seven, so GB7ABCDEF becomes GB7ABCD. The letter must follow E directly; a
// blank before it gives the usage text. An H without a callsign behind it keeps the old home BBS.
INSTANTIATE_TEST_SUITE_P(
    Commands, PmsUserOwnRecord,
    testing::Values(
        OwnRecordCase{"name lowered after its first letter", "N JOHNNY", "\rHi Johnny !!\r", "Johnny", "GB7OLD"},
        OwnRecordCase{"name cut to nine", "N MAXIMILIAN", "\rHi Maximilia !!\r", "Maximilia", "GB7OLD"},
        OwnRecordCase{"blanks before the name", "N    FRED", "\rHi Fred !!\r", "Fred", "GB7OLD"},
        OwnRecordCase{"home BBS after H", "N FRED H BBS1", "\rHi Fred !!\r", "Fred", "BBS1"},
        OwnRecordCase{"home BBS straight after H", "N FRED HBBS1", "\rHi Fred !!\r", "Fred", "BBS1"},
        OwnRecordCase{"home BBS after the name cut to seven", "N FRED  H  GB7ABCDEF", "\rHi Fred !!\r", "Fred",
                      "GB7ABCD"},
        OwnRecordCase{"a word other than H leaves the home BBS", "N FRED X BBS1", "\rHi Fred !!\r", "Fred", "GB7OLD"},
        OwnRecordCase{"H with nothing after it", "N FRED H   ", "\rHi Fred !!\r", "Fred", "GB7OLD"},
        OwnRecordCase{"letters after the first lowered, others kept", "N A1-\xC4Z", "\rHi A1-\xC4z !!\r", "A1-\xC4z",
                      "GB7OLD"},
        OwnRecordCase{"letter in small type", "n fred", "\rHi fred !!\r", "fred", "GB7OLD"},
        OwnRecordCase{"no name", "N", FORGOT_NAME, "John", "GB7OLD"},
        OwnRecordCase{"blanks only", "N    ", FORGOT_NAME, "John", "GB7OLD"},
        OwnRecordCase{"home BBS cut to seven", "H BBSABCDEF", "\rThank you John !!\r", "John", "BBSABCD"},
        OwnRecordCase{"home BBS after blanks", "H   GB7XX", "\rThank you John !!\r", "John", "GB7XX"},
        OwnRecordCase{"no home BBS", "H  ", "\r\rYou forgot to tell me your home BBS !!\r", "John", "GB7OLD"},
        OwnRecordCase{"E alone", "", USE_E, "John", "GB7OLD"},
        OwnRecordCase{"E with another letter", "Q FRED", USE_E, "John", "GB7OLD"},
        OwnRecordCase{"a blank before the letter", " N FRED", USE_E, "John", "GB7OLD"},
        OwnRecordCase{"message editing is not there yet", "M 5 K", "\r\rUnrecognised command 'EM 5 K'\r", "John",
                      "GB7OLD"}),
    case_name<OwnRecordCase>);

// ---- The flags ---------------------------------------------------------------------------------

// A command that toggles one flag, who gives it, whose record it changes,
// and the answers when the flag is set and when it is cleared.
struct ToggleCase {
    const char* what;
    const char* caller;
    std::string arguments;  // after E; empty for X
    uint8_t flag;
    // Counted from 0 in the order sysop, John, Ann. For EU it is not the caller's own position.
    size_t target;  // position of the record in the file
    // The answer to the first toggle. For a flag that is already set it holds the text for
    // clearing, as in the case of the second sysop.
    std::string set_text;
    std::string clear_text;
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.what; }

class PmsUserToggle : public PmsUser, public testing::WithParamInterface<ToggleCase> {};

TEST_P(PmsUserToggle, SetsThenClearsOneFlagOfOneRecord) {
    const ToggleCase& c = GetParam();
    const std::vector<pms_user> before = {sysop(), john(), ann()};
    write_users(before);
    // X has a command function of its own, while the others go through pms_edit. Empty arguments
    // choose between them.
    auto toggle = [&] {
        if (c.arguments.empty()) pms_expert_command(PmsMode::remote, "");
        else pms_edit(PmsMode::remote, c.arguments);
    };
    std::string after_first;
    std::string answer = run_as(c.caller, [&] {
        toggle();
        // The file is read inside the body, between the two toggles. Read after the program had
        // ended, it would show the second one's result.
        after_first = users_file();
        toggle();
    });
    EXPECT_EQ(answer, c.set_text + c.clear_text);
    std::vector<pms_user> flagged = before;
    // Exclusive or turns the bit over whichever way it stood: it sets the expert flag for John and
    // clears the sysop flag for Ann. The result is an int and has to be cast back to the width of
    // the field.
    flagged[c.target].flags = static_cast<uint8_t>(flagged[c.target].flags ^ c.flag);
    EXPECT_EQ(after_first, records(flagged)) << "the first toggle changes the one flag";
    // The flag must be the only thing that changed, so after two toggles the file has to equal the
    // one written at the start.
    EXPECT_EQ(users_file(), records(before)) << "the second takes it back";
    EXPECT_EQ(current_call, c.caller) << "the caller is the current user again";
}

// Ann begins as a sysop, so her two texts are in the opposite order to John's. In the last case
// she gives the command herself: the flag is enough for EU, and the caller need not be the
// station. That line also shows that more than one blank and small letters are accepted.
INSTANTIATE_TEST_SUITE_P(
    Commands, PmsUserToggle,
    testing::Values(ToggleCase{"X", "G4XYZ", "", USER_EXPERT, 1, "\r\rYou are now an expert user John !!\r",
                               "\r\rYou are now a normal user John !!\r"},
                    ToggleCase{"EC", "G4XYZ", "C", USER_COLOUR, 1, "\r\rJohn wants colour !!\r",
                               "\r\rJohn does not want colour !!\r"},
                    ToggleCase{"X of a sysop", "G0ABC", "", USER_EXPERT, 0, "\r\rYou are now an expert user Sysop !!\r",
                               "\r\rYou are now a normal user Sysop !!\r"},
                    ToggleCase{"EU X", "G0ABC", "U G4XYZ X", USER_EXPERT, 1, "\r\rYou are now an expert user John !!\r",
                               "\r\rYou are now a normal user John !!\r"},
                    ToggleCase{"EU S", "G0ABC", "U G4XYZ S", USER_SYSOP, 1, "\r\rJohn is a SYSOP !!\r",
                               "\r\rJohn is not a SYSOP !!\r"},
                    ToggleCase{"EU S of a second sysop", "G0ABC", "U G4ANN S", USER_SYSOP, 2,
                               "\r\rAnn is not a SYSOP !!\r", "\r\rAnn is a SYSOP !!\r"},
                    ToggleCase{"EU B", "G0ABC", "U G4XYZ B", USER_BBS, 1, "\r\rJohn is a BBS !!\r",
                               "\r\rJohn is not a BBS !!\r"},
                    ToggleCase{"EU C", "G0ABC", "U G4XYZ C", USER_COLOUR, 1, "\r\rJohn wants colour !!\r",
                               "\r\rJohn does not want colour !!\r"},
                    ToggleCase{"EU with blanks and a small letter", "G4ANN", "u   G4XYZ   b", USER_BBS, 1,
                               "\r\rJohn is a BBS !!\r", "\r\rJohn is not a BBS !!\r"}),
    case_name<ToggleCase>);

// ---- EU: what it refuses ---------------------------------------------------------------------------

// A command line (after E) that must change nothing, who gives it, and the answer.
struct RefusalCase {
    const char* what;
    const char* caller;
    std::string arguments;
    // The exact answer. Where the caller is no sysop it quotes the line back with E in front and
    // the blanks as they were typed.
    std::string answer;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class PmsUserRefusal : public PmsUser, public testing::WithParamInterface<RefusalCase> {};

TEST_P(PmsUserRefusal, AnswersAndChangesNothing) {
    const RefusalCase& c = GetParam();
    // Counts other than zero are written, so a header that was rebuilt or reset by a refused
    // command would differ.
    write_users({sysop(), john(), ann()}, 2, 5);
    std::string header = header_file(), users = users_file();
    // The file list is taken after the base is written, so a working file left behind by a refused
    // command would stand out.
    std::set<std::string> files = files_under(vm.home());
    EXPECT_EQ(run_as(c.caller, [&] { pms_edit(PmsMode::remote, c.arguments); }), c.answer);
    EXPECT_EQ(header_file(), header);
    EXPECT_EQ(users_file(), users);
    EXPECT_EQ(files_under(vm.home()), files);
    // Several of these lines are turned down after another callsign has been looked at, and the
    // caller must still be the current user afterwards.
    EXPECT_EQ(current_call, c.caller);
}

const std::string EU_USAGE = "\r\rUse EU <call> N <name>, EU <call> H <bbs> or EU <call> D !!\r";

// The cases also fix the order of the checks. CALLABCD has eight characters, but alone it gets the
// usage text, and the complaint about its length comes once a letter follows. Deleting the unknown
// G9ZZZ is refused without first making a record for it. The station's sysop flag cannot be
// changed even by the station itself.
INSTANTIATE_TEST_SUITE_P(
    Lines, PmsUserRefusal,
    testing::Values(
        RefusalCase{"EU by a user who is no sysop", "G4XYZ", "U G4ANN S", "\r\rUnrecognised command 'EU G4ANN S'\r"},
        RefusalCase{"EU by a user who is no sysop deleting", "G4XYZ", "U  G4ANN D",
                    "\r\rUnrecognised command 'EU  G4ANN D'\r"},
        RefusalCase{"no callsign", "G0ABC", "U", "\r\rYou forgot to tell me who to edit !!\r"},
        RefusalCase{"blanks only", "G0ABC", "U    ", "\r\rYou forgot to tell me who to edit !!\r"},
        RefusalCase{"callsign alone", "G0ABC", "U G4XYZ", EU_USAGE},
        RefusalCase{"callsign and blanks", "G0ABC", "U G4XYZ   ", EU_USAGE},
        RefusalCase{"a long callsign alone", "G0ABC", "U CALLABCD", EU_USAGE},
        RefusalCase{"callsign too long", "G0ABC", "U CALLABCD N FRED", "\r\rCallsign too long !!\r"},
        RefusalCase{"unknown letter", "G0ABC", "U G4XYZ Q", EU_USAGE},
        RefusalCase{"banned callsign", "G0ABC", "U G8AAA N FRED", "\r\rUser G8AAA is banned from system !!\r"},
        RefusalCase{"deleting a user not on the system", "G0ABC", "U G9ZZZ D", "\r\rUser G9ZZZ not on system !!\r"},
        RefusalCase{"the station's sysop flag", "G0ABC", "U G0ABC S", "\r\rYou cannot change the Sysop !!\r"},
        RefusalCase{"the station's sysop flag by another sysop", "G4ANN", "U G0ABC S",
                    "\r\rYou cannot change the Sysop !!\r"},
        RefusalCase{"deleting the station's sysop", "G4ANN", "U G0ABC D", "\r\rYou cannot delete the Sysop !!\r"},
        RefusalCase{"deleting oneself", "G4ANN", "U G4ANN D", "\r\rYou cannot delete yourself !!\r"}),
    case_name<RefusalCase>);

// ---- EU: a callsign not yet on the system ---------------------------------------------------------

// A command line for a new callsign, the answer and the record made.
struct NewUserCase {
    const char* what;
    std::string arguments;
    std::string answer;
    // A new user is called by the callsign until a name is given, so CALL2 is expected here unless
    // the command sets another.
    std::string name;
    uint8_t flags;
};

void PrintTo(const NewUserCase& c, std::ostream* os) { *os << c.what; }

class PmsUserNew : public PmsUser, public testing::WithParamInterface<NewUserCase> {};

TEST_P(PmsUserNew, GetsARecordAtTheEndBeforeTheLetterIsApplied) {
    const NewUserCase& c = GetParam();
    // Two users, so the new record belongs at position 2. The last number 5 and the two active
    // messages must come through unchanged.
    write_users({sysop(), john()}, 2, 5);
    EXPECT_EQ(run_as("G0ABC", [&] { pms_edit(PmsMode::remote, c.arguments); }), c.answer);
    // The user count goes from 2 to 3, followed by the last number 5 and the active count 2 as
    // before.
    EXPECT_EQ(header_file(), header_bytes(3, 5, 2));
    std::string file = users_file();
    // Stops the test unless there are three whole records, because the lines below cut the file up
    // by position.
    ASSERT_EQ(file.size(), 3 * PMS_USER_SIZE);
    EXPECT_EQ(file.substr(0, 2 * PMS_USER_SIZE), records({sysop(), john()}));
    pms_user made = record_at(file, 2);
    // The record is stamped with the machine's time when it is made. The program does little
    // before that, so five seconds from the start are enough room.
    EXPECT_GE(made.last_call, MACHINE_START);
    EXPECT_LE(made.last_call, MACHINE_START + 5);
    pms_user expected = user("CALL2", c.name, c.flags);
    // The stamp has just been checked by range, so it is copied to let the comparison of the full
    // record cover the rest.
    expected.last_call = made.last_call;
    EXPECT_EQ(file.substr(2 * PMS_USER_SIZE), user_bytes(expected));
    EXPECT_EQ(current_call, "G0ABC");
}

// The last two lines do not succeed and answer as they would for a known user, yet the record
// stays: it is made before the letter is looked at.
INSTANTIATE_TEST_SUITE_P(Lines, PmsUserNew,
                         testing::Values(NewUserCase{"named", "U CALL2 N FRED", "\rHi Fred !!\r", "Fred", 0},
                                         NewUserCase{"made an expert", "U CALL2 X",
                                                     "\r\rYou are now an expert user CALL2 !!\r", "CALL2", USER_EXPERT},
                                         NewUserCase{"a letter that does nothing", "U CALL2 Q", EU_USAGE, "CALL2", 0},
                                         NewUserCase{"a name that is missing", "U CALL2 N", FORGOT_NAME, "CALL2", 0}),
                         case_name<NewUserCase>);

// ---- EU: deleting a user ------------------------------------------------------------------------

// A record as bytes with junk after the NULs of its texts and in its reserved byte.
std::string record_with_junk(const pms_user& u, char junk) {
    std::string bytes = user_bytes(u);
    // The text fields end at 8, 18 and 26, so the junk goes into bytes 7, 17 and 25. The texts
    // used here are short enough for a NUL to come before it, and reading the record therefore
    // gives the same user.
    for (size_t field_end : {size_t{8}, size_t{18}, size_t{26}}) bytes[field_end - 1] = junk;
    bytes[27] = junk;
    return bytes;
}

TEST_F(PmsUser, DeletingRewritesTheUserFileWithoutTheRecordByteForByte) {
    pms_user station = sysop();
    // Each record gets junk of its own, so a copy that took the texts apart and packed them again
    // would lose it, and records that were swapped or mixed would be recognised.
    const std::string first = record_with_junk(john(), 'j'), second = record_with_junk(ann(), 'a'),
                      third = record_with_junk(station, 's');
    // The files are written by hand because the junk has to be in them. The header counts three
    // users, with last number 7 and four active messages.
    vm.write_file("pms/vornpms.sys", header_bytes(3, 7, 4));
    vm.write_file("pms/vornpms.usr", first + second + third);
    vm.write_file("pms/vornpms.idx", "");
    vm.write_file("pms/vornpms.msg", "");
    std::string after_delete;
    std::string answer = run_as("G0ABC", [&] {
        pms_edit(PmsMode::remote, "U G4XYZ D");
        // Saved before the next command changes the station's record, so the plain result of the
        // deletion can be compared on its own.
        after_delete = users_file();
        // The station's record moved up by one; a change to it lands there.
        pms_expert_command(PmsMode::remote, "");
    });
    EXPECT_EQ(answer, "\r\rZapped user G4XYZ !!\r\r\rYou are now an expert user Sysop !!\r");
    EXPECT_EQ(after_delete, second + third);
    // The user count alone drops, from 3 to 2. Messages are not touched by deleting a user.
    EXPECT_EQ(header_file(), header_bytes(2, 7, 4));
    std::string file = users_file();
    // A change written to the station's old position 2 would make the file longer than two records
    // and be caught here.
    ASSERT_EQ(file.size(), 2 * PMS_USER_SIZE);
    // Ann's record still has its junk after the second command, so that command wrote to the
    // station's place and nowhere else.
    EXPECT_EQ(file.substr(0, PMS_USER_SIZE), second);
    EXPECT_EQ(record_at(file, 1).flags, USER_SYSOP | USER_EXPERT);
    // The working file must be gone once the new user file is in place.
    EXPECT_FALSE(vm.file_exists("pms/vornpms.$$$"));
}

TEST_F(PmsUser, DeletingTheOnlyOtherUserLeavesOneRecord) {
    write_users({sysop(), john()});
    EXPECT_EQ(run_as("G0ABC", [] { pms_edit(PmsMode::remote, "U G4XYZ D"); }), "\r\rZapped user G4XYZ !!\r");
    // The deleted record was the last in the file, so the file has to become shorter; overwriting
    // in place would leave John's bytes at the end.
    EXPECT_EQ(users_file(), records({sysop()}));
    EXPECT_EQ(header_file(), header_bytes(1, 0, 0));
    EXPECT_EQ(current_call, "G0ABC");
}

TEST_F(PmsUser, DeletingKeepsToTheRecordsTheHeaderCounts) {
    // A record beyond user_count is not one of the base's: it goes with the rewrite.
    write_users({sysop(), john(), ann()});
    // The file holds three records but the header now counts two, which puts Ann outside the base.
    // Deleting John leaves the sysop alone.
    vm.write_file("pms/vornpms.sys", header_bytes(2, 0, 0));
    EXPECT_EQ(run_as("G0ABC", [] { pms_edit(PmsMode::remote, "U G4XYZ D"); }), "\r\rZapped user G4XYZ !!\r");
    EXPECT_EQ(users_file(), records({sysop()}));
    EXPECT_EQ(header_file(), header_bytes(1, 0, 0));
}

// ---- DU and DS ----------------------------------------------------------------------------------

const std::string LIST_HEAD =
    "\r\rCall    Name      HomeBBS Stat Last Called          Downloaded  Uploaded  Calls\r"
    "======= ========= ======= ==== ==================== === ====== === ====== =====\r";

// Between them the three users fill the columns with their extremes: a home BBS that is empty or
// seven characters long, counts of 0, 999 and 65535, and a user whose last call is still zero.
std::vector<pms_user> listed_users() {
    pms_user a = user("G0ABC", "Sysop", USER_SYSOP | USER_EXPERT);
    a.last_call = LAST_CALL;
    a.calls = 12;
    a.downloads = 2;
    a.download_bytes = 512;
    pms_user b = user("G4XYZ", "John", USER_BBS | USER_COLOUR);
    b.home_bbs = "GB7ABC";
    b.calls = 1;
    b.uploads = 3;
    b.upload_bytes = 10240;
    pms_user c = user("G4ANN", "Annabelle");
    c.home_bbs = "GB7ABCD";
    c.last_call = LAST_CALL;
    c.calls = 65535;
    c.downloads = 999;
    // 1048576 bytes are 1024.0 in units of 1024, the widest size in the list, which takes up the
    // whole column.
    c.download_bytes = 1048576;
    c.uploads = 1;
    c.upload_bytes = 1536;
    return {a, b, c};
}

// Every flag has its own place in the Stat column, in the order S, X, B, C. The sysop's line has
// "SX" and two blanks there, John's has two blanks and then "BC". A last call of zero is shown as
// the start of 1970.
const std::string SYSOP_LINE = "G0ABC   Sysop             SX   Feb 27 14:03:27 2024   2    0.5   0    0.0    12\r";
const std::string JOHN_LINE = "G4XYZ   John      GB7ABC    BC Jan  1 00:00:00 1970   0    0.0   3   10.0     1\r";
const std::string ANN_LINE = "G4ANN   Annabelle GB7ABCD      Feb 27 14:03:27 2024 999 1024.0   1    1.5 65535\r";

struct ListCase {
    const char* what;
    // What follows the command letters, including the blank the caller may have typed after them.
    std::string arguments;
    std::string answer;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class PmsUserList : public PmsUser, public testing::WithParamInterface<ListCase> {};

TEST_P(PmsUserList, ShowsTheUsersInFileOrder) {
    write_users(listed_users());
    // Listing must not write to the base, so the file is compared with this copy afterwards.
    std::string users = users_file();
    EXPECT_EQ(run_as("G4XYZ", [&] { pms_user_list(PmsMode::remote, GetParam().arguments); }), GetParam().answer);
    EXPECT_EQ(users_file(), users);
}

// Leading blanks are skipped, and with nothing left all users are listed. A callsign has to match
// in full: G4 finds nobody although two users begin with it. The heading comes with a match;
// without one the answer is the single line.
INSTANTIATE_TEST_SUITE_P(
    Lines, PmsUserList,
    testing::Values(ListCase{"all", "", LIST_HEAD + SYSOP_LINE + JOHN_LINE + ANN_LINE},
                    ListCase{"all after blanks", "   ", LIST_HEAD + SYSOP_LINE + JOHN_LINE + ANN_LINE},
                    ListCase{"one", " G4ANN", LIST_HEAD + ANN_LINE},
                    ListCase{"one without a blank", "G4XYZ", LIST_HEAD + JOHN_LINE},
                    ListCase{"one not found", " G9ZZZ", "\r\rUser G9ZZZ not found !!\r"},
                    ListCase{"a part of a callsign is not found", " G4", "\r\rUser G4 not found !!\r"}),
    case_name<ListCase>);

TEST_F(PmsUser, ListReadsOnlyTheRecordsTheHeaderCounts) {
    write_users(listed_users());
    // The file still holds three records. Going by its length and not by the header would add
    // Annabelle to the list.
    vm.write_file("pms/vornpms.sys", header_bytes(2, 0, 0));
    EXPECT_EQ(run_as("G4XYZ", [] { pms_user_list(PmsMode::remote, ""); }), LIST_HEAD + SYSOP_LINE + JOHN_LINE);
}

TEST_F(PmsUser, ListOfAnEmptyUserFileSaysNothing) {
    // Without users even the heading is left out, so the caller gets no output at all.
    write_users({});
    EXPECT_EQ(run_as("G4XYZ", [] { pms_user_list(PmsMode::remote, ""); }), "");
}

// The user list at the keyboard, with or without an "A" typed while it starts.
class PmsUserListLocal : public PmsUser, public testing::WithParamInterface<bool> {};

// One body serves both runs. The parameter says whether the key is typed and so whether the rest
// of the list is expected.
TEST_P(PmsUserListLocal, StopsAfterTheTextShownWhenAnAIsWaiting) {
    bool stop = GetParam();
    write_users(listed_users());
    start_program([] {
        pms_io.pms_lost = 0;
        pms.caller_call = "G0ABC";
        pms_open_base(PmsMode::local);
        pms_find_user(pms.caller_call);
        // The pause gives the test time to type the key while the program is running, so it is
        // waiting when the list begins.
        pc_delay(100);
        pms_user_list(PmsMode::local, "");
    });
    if (stop) vm.type("a");
    ASSERT_TRUE(vm.run_to_exit(60)) << vm.report();
    // The first heading line is expected in both runs: the waiting key is acted on after this text
    // has been shown.
    EXPECT_TRUE(vm.screen_contains("Call    Name      HomeBBS")) << vm.dump();
    // The rule of equals signs comes directly after the column names, so its absence shows how
    // soon the output stops.
    EXPECT_EQ(vm.screen_contains("==================== ==="), !stop) << vm.dump();
    EXPECT_EQ(vm.screen_contains("Annabelle GB7ABCD"), !stop) << vm.dump();
}

// The function supplies readable names for the two runs; by default GoogleTest would number them 0
// and 1.
INSTANTIATE_TEST_SUITE_P(Keys, PmsUserListLocal, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& test_info) {
                             return test_info.param ? "AWaiting" : "NoKey";
                         });

TEST_F(PmsUser, StatsCountUsersActiveMessagesAndTheNextNumber) {
    write_users({sysop(), john(), ann()});
    std::string answer = run_as("G4XYZ", [] {
        // Three messages are added through the usual begin, line and end steps, on a base that
        // starts with none. The last number becomes 3, so the next is 4.
        for (int n = 1; n <= 3; ++n) {
            pms_append m;
            pms_append_begin(m, MSG_PERSONAL, "G4XYZ", "G0ABC", "Message " + std::to_string(n), "0103/1000");
            pms_append_line(m, "Body");
            pms_append_end(m);
        }
        // The argument has no effect on the answer, which is the same as for the bare command.
        pms_stats_command(PmsMode::remote, " anything");
    });
    EXPECT_EQ(answer, "\r\r3 users, 3 active messages, next message 4\r");
}

TEST_F(PmsUser, StatsCountTheNextNumberInSixteenBits) {
    // The last number stands at the highest value 16 bits can hold, so adding one wraps round and
    // the answer gives 0. The active count of 1 keeps the plural here, unlike in the welcome.
    write_users({sysop(), john()}, 1, 65535);
    EXPECT_EQ(run_as("G4XYZ", [] { pms_stats(PmsMode::remote); }), "\r\r2 users, 1 active messages, next message 0\r");
}

// ---- Garbage ----------------------------------------------------------------------------------

TEST_F(PmsUser, GarbageArgumentsLeaveAConsistentBase) {
    write_users({sysop(), john(), ann()}, 2, 5);
    std::set<std::string> files = files_under(vm.home());
    // Random bytes behind each way into the commands, given by the station's sysop.
    const std::vector<std::string> starts = {"", "U", "U ", "U G4", "U G4XYZ ", "N", "H", "C", "M", "Q"};
    // A fixed seed makes the same 400 lines in each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<std::string> lines;
    for (int n = 0; n < 400; ++n) {
        std::string line = starts[random() % starts.size()];
        size_t length = random() % 120;
        for (size_t i = 0; i < length; ++i) {
            // Of eight values, three give a blank, two give one of the letters the commands know
            // and three give any byte. The lines thus often break into words that look like a
            // command.
            unsigned r = random() % 8;
            line += r < 3 ? ' ' : r < 5 ? "DNXSHBC"[random() % 7] : static_cast<char>(random() & 0xFF);
        }
        lines.push_back(line);
    }
    std::string answer = run_as("G0ABC", [&] {
        // All lines run in one session, so whatever one of them does to the base or the current
        // user is what the next one meets.
        for (const std::string& line : lines) {
            pms_edit(PmsMode::remote, line);
            pms_user_list(PmsMode::remote, line);
            pms_expert_command(PmsMode::remote, line);
            pms_stats_command(PmsMode::remote, line);
        }
    });
    EXPECT_FALSE(answer.empty());
    EXPECT_EQ(files_under(vm.home()), files) << "no file made or left outside the base's own";
    // The counts are taken from the file after the program has ended. The string from header_file
    // lives until the end of this statement, so the pointer into it holds.
    pms_header h = pms_header_unpack(reinterpret_cast<const uint8_t*>(header_file().data()));
    // None of these commands deals with messages, so the last number and the active count must be
    // those written at the start.
    EXPECT_EQ(h.last_number, 5);
    EXPECT_EQ(h.active_count, 2);
    std::string file = users_file();
    // How many users remain depends on the lines, since some may create or delete one. What has to
    // hold is the relation between the header's count and the length of the file.
    EXPECT_EQ(file.size(), h.user_count * PMS_USER_SIZE) << "the header counts exactly the records";
    // The station's record was first and cannot be deleted, so it must still be at position 0 with
    // its sysop flag set, whatever happened behind it.
    pms_user station = record_at(file, 0);
    EXPECT_EQ(station.call, "G0ABC");
    EXPECT_TRUE(station.flags & USER_SYSOP);
    EXPECT_EQ(current_call, "G0ABC");
}

}  // namespace
