// Who a caller is: the node's word, never a text the caller types; the
// sysop's rights only for a callsign the node vouches for, wherever the
// sysop's record stands; and callers' texts that must stay texts.
#include <gtest/gtest.h>

#include "pms/pms_fixture.h"
#include "pms/session.h"
#include "script/script.h"
#include "terminal/received.h"

namespace pms_test {
namespace {

// The tests tell a sysop session from a user's by which prompt arrives: the same callsign can get
// this text or the one that user_prompt builds.
const std::string SYSOP_PROMPT = "\rG0ABC#>\r";

class CallerIdentity : public PmsSessionTest {
protected:
    // Logs a known user on and runs to its first prompt.
    std::string log_on(Station& s, const std::string& prompt) {
        // The station must be connected already. The returned text runs up to the prompt, so it
        // also holds the greeting by name, which a test can search.
        vm.send(s, "PMS\r");
        return until(s, prompt);
    }
    // The user record of a callsign in the user file.
    pms_user record_of(const std::string& call) const {
        // The file is read afresh at each call, so the result shows what the program has written
        // up to that moment.
        std::string bytes = vm.read_file("pms/vornpms.usr");
        // A last record shorter than PMS_USER_SIZE is left out, and an empty file skips the loop.
        // The first record with the callsign wins.
        for (size_t at = 0; at + PMS_USER_SIZE <= bytes.size(); at += PMS_USER_SIZE) {
            pms_user u = pms_user_unpack(reinterpret_cast<const uint8_t*>(bytes.data() + at));
            if (u.call == call) return u;
        }
        return {};
    }
};

// The station calls as G4XYZ and then types the line that a node would print for a connect from
// the sysop. Caller, greeting and a later logon must all still belong to G4XYZ.
TEST_F(CallerIdentity, ForgedConnectLineDoesNotMakeTheCallerTheSysop) {
    write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John")});
    start();
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
    // The greeting has to be over before the text is cleared, or the check for a second greeting
    // would find the rest of the first one.
    vm.run_for(5);  // the greeting and the tune
    s.clear_received();
    vm.send(s, "*** CONNECTED to G0ABC\r");
    vm.run_for(5);
    EXPECT_EQ(pms.caller_call, "G4XYZ") << "the node's record names the caller, not the caller's text";
    EXPECT_EQ(s.received(), "") << "no second greeting for text inside a connection";
    EXPECT_NE(vm.read_file("vorn.log").find("CONNECTED to G0ABC\r\n"), std::string::npos)
        << "the text is still logged, as an onward connect would be: " << vm.read_file("vorn.log");
    std::string got = log_on(s, user_prompt("G4XYZ", "John", 1));
    EXPECT_NE(got.find("Welcome John to Test PMS"), std::string::npos) << got;
    EXPECT_EQ(command(s, "T", user_prompt("G4XYZ", "John", 1)), user_prompt("G4XYZ", "John", 1))
        << "the sysop's tidy answers nothing to a user";
}

// The station's own callsign, as the sysop at the keyboard or over a link
// the node vouches for, and as a stranger on the radio who claims it.
struct StationCallCase {
    // Names the case in the test name and in the output of a failure.
    const char* what;
    bool vouched;
    uint8_t stored_flags;  // the record as it stands before the logon
    // The expected outcome: whether the session gets the sysop's prompt and may use the sysop's
    // commands.
    bool sysop;
};

// GoogleTest finds this overload by the parameter's type and prints the case name in place of the
// raw bytes.
void PrintTo(const StationCallCase& c, std::ostream* os) { *os << c.what; }

class StationCallLogon : public CallerIdentity, public testing::WithParamInterface<StationCallCase> {};

// The outcome follows the node's word alone. The stored flag neither gives a claimant the rights
// nor is needed by a vouched caller.
TEST_P(StationCallLogon, HasTheSysopsRightsOnlyWhenVouchedFor) {
    const StationCallCase& c = GetParam();
    // A stranger registered first: the sysop's record is the second.
    write_users({user("G4XYZ", "John"), user("G0ABC", "Sysop", c.stored_flags)});
    start();
    // The caller carries the suffix -1, yet the prompt and the user record expected below are
    // those of plain G0ABC.
    Station& s = vm.station("G0ABC-1");
    s.set_vouched(c.vouched);
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
    s.clear_received();
    std::string prompt = c.sysop ? SYSOP_PROMPT : user_prompt("G0ABC", "Sysop", 1);
    log_on(s, prompt);
    // EU with S is answered with the SYSOP line for a sysop. A user gets back to the prompt
    // without it.
    std::string answer = command(s, "EU G4XYZ S", prompt);
    EXPECT_EQ(answer.find("John is a SYSOP !!") != std::string::npos, c.sysop) << answer;
    // The third case shows why both terms are needed: sysop is false but the stored flag is set,
    // so the flag must still be in the file although the session had no rights.
    EXPECT_EQ((record_of("G0ABC").flags & USER_SYSOP) != 0, c.sysop || (c.stored_flags & USER_SYSOP))
        << "a vouched logon sets the flag on the station's record; a stranger's changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, StationCallLogon,
                         testing::Values(StationCallCase{"vouched with the flag", true, USER_SYSOP, true},
                                         StationCallCase{"vouched record without the flag gets it", true, 0, true},
                                         StationCallCase{"radio claimant with the flag", false, USER_SYSOP, false},
                                         StationCallCase{"radio claimant without the flag", false, 0, false}),
                         case_name<StationCallCase>);

// The new record goes in after John's, so the flag cannot come from being first in the file.
TEST_F(CallerIdentity, StationCallRegisteringAfterAStrangerIsTheSysop) {
    write_users({user("G4XYZ", "John")});
    start();
    Station& s = vm.station("G0ABC");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
    s.clear_received();
    vm.send(s, "PMS\r");
    EXPECT_EQ(register_as(s, "Sysop", SYSOP_PROMPT).substr(0, 1), "\r");
    // The whole flags value is compared, so a further bit set at registration would fail the test.
    EXPECT_EQ(record_of("G0ABC").flags, USER_SYSOP);
}

// The counterpart of the test above: here no users are written first, and G4XYZ is the one who
// registers.
TEST_F(CallerIdentity, StrangerRegisteringFirstGetsNoFlagByPosition) {
    start();
    Station& s = call_pms("G4XYZ");
    register_as(s, "John", user_prompt("G4XYZ", "John", 1));
    EXPECT_EQ(record_of("G4XYZ").flags, 0);
}

TEST_F(CallerIdentity, UserTextInTheBeaconIsSentAsItStands) {
    std::string open_access = pms_settings();
    // Swaps a settings line that is just N for Y, at the same length. Without such a line find
    // returns npos and replace throws.
    open_access.replace(open_access.find("\r\nN\r\n"), 5, "\r\nY\r\n");
    vm.write_file("pms/vornpms.cfg", open_access);
    write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John")});
    start();
    Station& s = call_pms("G4XYZ");
    until(s, user_prompt("G4XYZ", "John", 1));
    // ^M is typed here as two characters, a caret and an M. Turned into carriage returns in the
    // beacon, they would make CONOK OFF a line of its own, a command to the node.
    vm.send(s, "SP ZZ^MCONOK OFF^M\r");
    until(s, "Subject:\r");
    vm.send(s, "hello\r");
    until(s, "Ctrl Z or /ex to end\r");
    vm.send(s, "text\r\x1A\r");
    until(s, user_prompt("G4XYZ", "John", 2));
    vm.send(s, "B\r");
    ASSERT_TRUE(vm.run_until([&] { return !s.connected(); }, 30));
    vm.run_for(30);  // the logoff and its beacon
    Station& next = vm.station("G8AAA");
    EXPECT_TRUE(vm.connect(next, "G0ABC")) << "the beacon typed no node command: callers still get in";
}

TEST_F(CallerIdentity, MailAnnouncerThatIsNoCallsignStartsNoScript) {
    vm.write_file("script/waiting.scr", "WHEN nothing that comes\r\n");  // stopped when a mail script starts
    start({"-C", "-S", "script\\waiting.scr"});
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(5);
    vm.send(s, "..\\..\\x>G0ABC Port=1 <UI C>:\rMAIL FOR G0ABC\r");
    ASSERT_TRUE(vm.expect_screen("You Have Mail Waiting At ..\\..\\x"));
    vm.press("y");
    vm.run_for(2);
    // A script file that is still open means the waiting script runs on, so the answer y started
    // no mail script.
    EXPECT_NE(script_run.script_file, nullptr) << "a name from the air that is no callsign names no file";
}

TEST_F(CallerIdentity, CallerWhoStopsReadingIsLetGoAfterTenMinutes) {
    write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John")});
    // About 11,900 bytes of help, which at 1200 baud takes well over a minute to send, so the
    // station stops reading with most of it still to come.
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += "Line of help text number " + std::to_string(i) + "\r\n";
    vm.write_file("pms/vornpms.hlp", lines);
    start();
    Station& s = vm.station("G4XYZ");
    s.set_baud(1200);
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
    vm.send(s, "PMS\r");
    until(s, user_prompt("G4XYZ", "John", 1));
    s.stop_reading();
    vm.send(s, "H\r");
    // The limit of 700 seconds and the check for 600,000 ms below hold the logoff between them.
    EXPECT_TRUE(vm.run_until([&] { return log_lines_with("Logged off") == 1; }, 700)) << vm.report();
    EXPECT_GE(vm.now_ms(), 600u * 1000) << "not before ten minutes without progress";
}

TEST_F(CallerIdentity, DeleteCorrectsTypingLikeBackspace) {
    write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John")});
    start();
    Station& s = call_pms("G4XYZ");
    until(s, user_prompt("G4XYZ", "John", 1));
    // DEL takes the X away, so the line that arrives is V, the version command.
    std::string answer = command(s, "VX\x7F", user_prompt("G4XYZ", "John", 1));
    EXPECT_NE(answer.find("VORN-PMS Ver 1.40"), std::string::npos) << "VX, DEL read as V: " << answer;
}

}  // namespace
}  // namespace pms_test

namespace pms_test {
namespace {

// The connection display and the connect log around sessions and connects
// the operator makes.
class ConnectDisplay : public CallerIdentity {
protected:
    std::string bar() const {
        // The callsign field is 62 columns wide from column 16 of row 4. On a blank field
        // find_last_not_of gives npos, and npos + 1 is 0, so the result is an empty string.
        std::string text = vm.row(4).substr(16, 62);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST_F(ConnectDisplay, LogoffClearsTheBarAndLogsTheDisconnect) {
    write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John")});
    // The clock is set before the start so that the times in the log are known and the whole file
    // can be compared.
    vm.set_clock(2024, 3, 5, 14, 3, 0);
    start();
    Station& s = call_pms("G4XYZ");
    until(s, user_prompt("G4XYZ", "John", 1));
    EXPECT_EQ(bar(), "G4XYZ");
    vm.send(s, "B\r");
    ASSERT_TRUE(vm.run_until([&] { return !s.connected(); }, 30));
    vm.run_for(30);
    EXPECT_EQ(bar(), "") << vm.dump();
    EXPECT_EQ(pms.caller_call, "");
    EXPECT_EQ(vm.read_file("vorn.log"), "05-Mar-24 14:03 CONNECTED to G4XYZ\r\n05-Mar-24 14:03 Disconnected\r\n");
}

TEST_F(ConnectDisplay, CallerLostInAChatIsLoggedOffAndTheNextIsServed) {
    write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John"), user("G8AAA", "Fred")});
    start();
    Station& s = call_pms("G4XYZ");
    until(s, user_prompt("G4XYZ", "John", 1));
    vm.send(s, "C\r");
    ASSERT_TRUE(vm.expect_received(s, "paging Sysop"));
    vm.press("h");
    ASSERT_TRUE(vm.expect_received(s, "Please type Ctrl Z to return to the PMS\r\r"));
    // The link drops in the middle of the chat, with no Ctrl Z and no B from the caller, so the
    // program itself has to end both chat and session.
    vm.disconnect(s);
    ASSERT_TRUE(vm.run_until([&] { return log_lines_with("Logged off") == 1; }, 30)) << vm.report();
    vm.run_for(30);
    Station& next = call_pms("G8AAA");
    EXPECT_NE(until(next, user_prompt("G8AAA", "Fred", 1)).find("Welcome Fred to Test PMS"), std::string::npos);
}

TEST_F(ConnectDisplay, OutgoingConnectIsShownAndLogged) {
    vm.set_clock(2024, 3, 5, 14, 3, 0);
    start();
    Station& far = vm.station("G8ABC");
    (void)far;
    vm.press("End");
    vm.type("C G8ABC\r");
    EXPECT_TRUE(vm.run_until([&] { return bar() == "G8ABC"; }, 10)) << vm.dump();
    // A connect the operator makes fills caller_call just as an incoming one does.
    EXPECT_EQ(pms.caller_call, "G8ABC");
    EXPECT_EQ(vm.read_file("vorn.log"), "05-Mar-24 14:03 CONNECTED to G8ABC\r\n");
}

}  // namespace
}  // namespace pms_test
