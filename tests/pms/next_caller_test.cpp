// A caller's link drops in the middle of something the program is doing for
// it, and another station connects at once: the newcomer is greeted as a new
// connection and logs on as itself, never inside the first caller's session.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "pms/pms_fixture.h"
#include "transfer/yapp_peer.h"

namespace {

using namespace pms_test;
using namespace yapp_test;

std::string area_settings() {
    return "G0ABC\r\nTest PMS\r\nA,FILES\\A\\,General files,Y,Y\r\n"
           "*\r\n$c de $N ($M)>\r\n$C>\r\n$C#>\r\nMail for: $L\r\nN\r\nNorthtown\r\nY\r\n";
}

class NextCaller;

// What the first caller was doing when its link went: a lead-up that brings
// the program to that point.
struct CutCase {
    const char* name;
    void (NextCaller::*lead_up)();
};

struct NextCallerCase {
    CutCase cut;
    double seconds;  // from the drop to the next connect
};

void PrintTo(const NextCallerCase& c, std::ostream* os) { *os << c.cut.name << " then " << c.seconds << " s"; }

class NextCaller : public PmsSessionTest, public testing::WithParamInterface<NextCallerCase> {
protected:
    void SetUp() override {
        PmsSessionTest::SetUp();
        vm.write_file("pms/vornpms.cfg", area_settings());
        std::filesystem::create_directories(vm.home() + "FILES/A");
        write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John"), user("GB7BBS", "Bbs", USER_BBS)});
        start();
    }
    // The station connects and is greeted.
    void greeted(Station& s) {
        ASSERT_TRUE(vm.connect(s, "G0ABC"));
        ASSERT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
        vm.run_for(2);
        s.clear_received();
    }

public:
    // ---- Lead-ups ----
    void logged_on() {
        greeted(first);
        vm.send(first, "PMS\r");
        until(first, PROMPT);
    }
    void at_the_prompt() { logged_on(); }
    void yapp_upload_waiting() {
        logged_on();
        vm.send(first, "UY A UP.BIN\r");
        peer.await_receiver();
    }
    void yapp_upload_cancelled() {
        yapp_upload_waiting();
        peer.send(SI);
        peer.expect(YAPP_RR);
        peer.send(CN);
        peer.expect(YAPP_CA);
    }
    void yapp_upload_in_the_data() {
        yapp_upload_waiting();
        peer.send(SI);
        peer.expect(YAPP_RR);
        peer.send(header("UP.BIN", 6000));
        peer.expect(YAPP_RF);
        peer.send(counted(0x02, std::string(256, 'x')));
        vm.run_for(1);
    }
    void yapp_download_offered() {
        vm.write_file("FILES/A/DATA.BIN", std::string(20000, 'd'));
        logged_on();
        vm.send(first, "DY A DATA.BIN\r");
        peer.expect(YAPP_SI);
    }
    void yapp_download_in_the_data() {
        first.set_baud(1200);
        yapp_download_offered();
        peer.send(RR);
        peer.expect(YAPP_HD);
        peer.send(RF);
        peer.expect(YAPP_DT);
    }
    void ascii_upload_in_the_text() {
        logged_on();
        vm.send(first, "UA A NEW.TXT\r");
        until(first, "\rEnter Text - Ctrl Z or /ex to end\r");
        vm.send(first, "a line\r");
        vm.run_for(1);
    }
    void ascii_download_in_the_file() {
        first.set_baud(1200);
        std::string text;
        for (int i = 0; i < 400; ++i) text += "line of the file\r\n";
        vm.write_file("FILES/A/BIG.TXT", text);
        logged_on();
        vm.send(first, "DA A BIG.TXT\r");
        vm.run_for(3);
    }
    void message_in_the_text() {
        logged_on();
        vm.send(first, "SP G0ABC\r");
        until(first, "\r\rSubject:\r");
        vm.send(first, "hello\r");
        until(first, "\rEnter Text - Ctrl Z or /ex to end\r");
        vm.send(first, "first line\r");
        vm.run_for(1);
    }
    void paging_the_sysop() {
        logged_on();
        vm.send(first, "C\r");
        until(first, "\r\rPlease wait, paging Sysop ...\r");
    }
    void chatting() {
        paging_the_sysop();
        vm.press("x");
        until(first, "Please type Ctrl Z to return to the PMS\r\r");
    }
    // A BBS in the mail transfer, in the middle of a message it sends.
    void mail_transfer_in_a_message() {
        cut = &bbs;
        greeted(bbs);
        vm.send(bbs, "PMS\r");
        until(bbs, ">\r");
        vm.send(bbs, "SP G0ABC < G8AAA $1_X\r");
        until(bbs, "OK\r");
        vm.send(bbs, "Subject\rfirst line\r");
        vm.run_for(1);
    }
    // The operator's F4 and F5 with a caller on the terminal's stream.
    void terminal_yapp_receive() {
        greeted(first);
        vm.press("F4");
        ASSERT_TRUE(vm.expect_screen(" Download Yapp File "));
        vm.type("IN.BIN\r");
        peer.await_receiver();
        peer.send(SI);
        peer.expect(YAPP_RR);
        peer.send(header("IN.BIN", 6000) + counted(0x02, "part"));
        peer.expect(YAPP_RF);
    }
    void terminal_yapp_send() {
        first.set_baud(1200);
        greeted(first);
        vm.write_file("OUT.BIN", std::string(20000, 'o'));
        vm.press("F5");
        ASSERT_TRUE(vm.expect_screen(" Upload Yapp File "));
        vm.type("OUT.BIN\r");
        peer.expect(YAPP_SI);
        peer.send(RR);
        peer.expect(YAPP_HD);
        peer.send(RF);
        peer.expect(YAPP_DT);
    }

protected:
    const std::string PROMPT = user_prompt("G4XYZ", "John", 1);
    Station& first = vm.station("G4XYZ");
    Station& bbs = vm.station("GB7BBS");
    Station& next = vm.station("G8NEW");
    Station* cut = &first;  // the station whose link drops
    YappPeer peer{vm, first};
};

TEST_P(NextCaller, IsGreetedAndLogsOnAsItself) {
    (this->*GetParam().cut.lead_up)();
    vm.disconnect(*cut);
    vm.run_for(GetParam().seconds);
    ASSERT_TRUE(vm.connect(next, "G0ABC"));
    ASSERT_TRUE(vm.expect_received(next, "[VORN-1.40-$]\r", 60));
    // Nothing of the first caller's session comes before the greeting.
    EXPECT_EQ(next.received().rfind("[VORN-1.40-$]\r", 0), 0u) << testing::PrintToString(next.received());
    vm.run_for(5);
    next.clear_received();
    vm.send(next, "PMS\r");
    until(next, "\rYou are a new user so please tell me your name >\r", 60);
    vm.send(next, "Newton\r");
    until(next, ")>\r", 60);
    EXPECT_EQ(log_lines_with("Logon by G8NEW (Newton)"), 1);
}

const CutCase CUTS[] = {
    {"at_the_prompt", &NextCaller::at_the_prompt},
    {"yapp_upload_waiting", &NextCaller::yapp_upload_waiting},
    {"yapp_upload_cancelled", &NextCaller::yapp_upload_cancelled},
    {"yapp_upload_in_the_data", &NextCaller::yapp_upload_in_the_data},
    {"yapp_download_offered", &NextCaller::yapp_download_offered},
    {"yapp_download_in_the_data", &NextCaller::yapp_download_in_the_data},
    {"ascii_upload_in_the_text", &NextCaller::ascii_upload_in_the_text},
    {"ascii_download_in_the_file", &NextCaller::ascii_download_in_the_file},
    {"message_in_the_text", &NextCaller::message_in_the_text},
    {"paging_the_sysop", &NextCaller::paging_the_sysop},
    {"chatting", &NextCaller::chatting},
    {"mail_transfer_in_a_message", &NextCaller::mail_transfer_in_a_message},
    {"terminal_yapp_receive", &NextCaller::terminal_yapp_receive},
    {"terminal_yapp_send", &NextCaller::terminal_yapp_send},
};

std::vector<NextCallerCase> next_caller_cases() {
    std::vector<NextCallerCase> cases;
    for (const CutCase& cut : CUTS)
        for (double seconds : {0.1, 0.5, 2.0}) cases.push_back({cut, seconds});
    return cases;
}

std::string next_caller_name(const testing::TestParamInfo<NextCallerCase>& test_info) {
    return std::string(test_info.param.cut.name) + "_after_" +
           std::to_string(static_cast<int>(test_info.param.seconds * 1000)) + "ms";
}

INSTANTIATE_TEST_SUITE_P(Drops, NextCaller, testing::ValuesIn(next_caller_cases()), next_caller_name);

}  // namespace

namespace {

// The end of a connection shows in the window as the node's line, and the
// connect bar empties, however the connection ended.
class ConnectionEnd : public NextCaller {
protected:
    bool bar_empties() {
        return vm.run_until([&] { return vm.row(4).substr(16, 62).find_first_not_of(' ') == std::string::npos; }, 5);
    }
};

TEST_F(ConnectionEnd, AfterASessionEndedWithByeTheWindowSaysDisconnected) {
    logged_on();
    vm.send(first, "B\r");
    ASSERT_TRUE(vm.run_until([&] { return !first.connected(); }, 30));
    EXPECT_TRUE(vm.expect_screen("*** DISCONNECTED", 5));
    EXPECT_TRUE(bar_empties()) << vm.dump();
}

TEST_F(ConnectionEnd, ADropInTheTerminalsYappReceiveSaysDisconnected) {
    terminal_yapp_receive();
    vm.disconnect(first);
    EXPECT_TRUE(vm.expect_screen("*** DISCONNECTED", 10));
    EXPECT_TRUE(bar_empties()) << vm.dump();
}

// The switch to converse mode for the chat reads away what comes in its
// quiet moment, the node's disconnect line with it.
TEST_F(ConnectionEnd, ADropInAQuietWaitStillSaysDisconnected) {
    paging_the_sysop();
    vm.press("x");
    vm.run_for(0.2);
    vm.disconnect(first);
    EXPECT_TRUE(vm.expect_screen("*** DISCONNECTED", 10));
    EXPECT_TRUE(bar_empties()) << vm.dump();
}

}  // namespace
