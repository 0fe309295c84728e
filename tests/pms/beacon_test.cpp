// The mail notices: the beacon with its Mail For list, and the mail-waiting
// line at logon.
#include "pms/beacon.h"

#include <gtest/gtest.h>

#include "base/state.h"
#include "harness/vm.h"
#include "link/link.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/screens.h"

namespace {

struct Message {
    uint16_t flags;
    // May carry a route after the call, as in "G4XYZ @ GB7ABC"; the beacon lists only the part
    // before the "@".
    const char* to;
    const char* from;
};

class PmsBeacon : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.node().set_link_port(1);
        link_io.link_port = 1;
        program.home_dir = vm.home();
        pms_sysop_call = "G0ABC";
        pms_beacon_text = "G0ABC mailbox";
        vm.write_file("pms/vornpms.day", "");
        // The setting is a global that outlives a test, so it is put back here after the test that
        // turns it on.
        pms_open_access = 0;
        window_create(11, 80, term_window_normal);
        terminal_window = term_window_normal;
        window_open(terminal_window, 6, 1);
    }
    // A base holding the messages, oldest first.
    void base(const std::vector<Message>& messages) {
        ASSERT_EQ(pms_open_base(PmsMode::local), 0);
        for (const Message& m : messages) {
            pms_append a;
            // The message has no body lines; pms_append_end still has to follow to store it.
            pms_append_begin(a, m.flags, m.to, m.from, "subject", "0503/1403");
            pms_append_end(a);
        }
    }
    // What the beacon sends to a station connected to the terminal, and its result.
    std::string beacon(int& result) {
        Station& s = vm.station("G4XYZ");
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        // Lets the text of the connection arrive, so that clearing it leaves only what the beacon
        // sends.
        vm.run_for(1);
        s.clear_received();
        vm.start([&] {
            result = pms_mail_beacon();
            return 0;
        });
        EXPECT_TRUE(vm.run_to_exit(5));
        // The search starts at 1 because the beacon itself begins with "\r", which would end the
        // wait at the first byte. When no beacon is sent, the wait runs out and the string comes
        // back empty.
        vm.run_until([&] { return s.received().find("\r", 1) != std::string::npos; }, 5);
        return s.received();
    }
    static std::string line(const std::string& list) {
        // The text is padded with spaces to 80 columns: "G0ABC mailbox" has 13 characters, so 67
        // spaces follow.
        return "\rBTEXT " + std::string("G0ABC mailbox") + std::string(80 - 13, ' ') + "Mail For : " + list + "\r";
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(PmsBeacon, ListsWhoHasMailAndTellsOfTheSysops) {
    base({{MSG_PERSONAL, "G0ABC", "G4DEF"},
          {MSG_PERSONAL, "G4XYZ @ GB7ABC", "G0ABC"},
          {0, "ALL @ EU", "G8AAA"},
          {MSG_PERSONAL, "G8BBB", "G4DEF"},             // neither to ALL nor to or from the sysop
          {MSG_PERSONAL | MSG_READ, "G8CCC", "G0ABC"},  // read
          {MSG_PERSONAL, "G4XYZ", "G0ABC"}});           // already listed
    int result = -1;
    // Calls appear in the order of the base, each followed by a space, including the last. The
    // sysop's own mail is not listed but sets the result to 1.
    EXPECT_EQ(beacon(result), line("G4XYZ ALL "));
    EXPECT_EQ(result, 1) << "mail waits for the sysop";
}

TEST_F(PmsBeacon, OpenAccessListsEveryone) {
    pms_open_access = 1;
    base({{MSG_PERSONAL, "G8BBB", "G4DEF"}, {MSG_PERSONAL | MSG_KILLED, "G8DDD", "G4DEF"}});
    int result = -1;
    // G8BBB is listed here although the message is neither to nor from the sysop; a killed message
    // stays out even with open access.
    EXPECT_EQ(beacon(result), line("G8BBB "));
    EXPECT_EQ(result, 0);
}

TEST_F(PmsBeacon, NothingWaitingSaysNone) {
    // A message from the sysop would normally be listed; the forwarded flag alone keeps it out.
    base({{MSG_PERSONAL | MSG_FORWARDED, "G8BBB", "G0ABC"}});
    int result = -1;
    EXPECT_EQ(beacon(result), line("None"));
    EXPECT_EQ(result, 0);
}

TEST_F(PmsBeacon, NoBaseNoBeacon) {
    int result = -1;
    // The base was never opened. The result starts at -1, so the 0 below shows that the call
    // returned.
    EXPECT_EQ(beacon(result), "");
    EXPECT_EQ(result, 0);
}

TEST_F(PmsBeacon, MailWaitingIsToldToItsAddressee) {
    base({{MSG_PERSONAL, "G4XYZ", "G0ABC"}, {MSG_PERSONAL | MSG_READ, "G8BBB", "G0ABC"}});
    struct Case {
        const char* call;
        bool told;
    };
    // G8BBB's only message is already read, and G0ABC has merely sent messages, so neither is
    // told.
    for (const Case& c : {Case{"G4XYZ", true}, Case{"G8BBB", false}, Case{"G0ABC", false}}) {
        colour_load_colour();
        pms_base.current_user.call = c.call;
        vm.start([&] {
            pms_check_mail(PmsMode::local);
            return 0;
        });
        ASSERT_TRUE(vm.run_to_exit(5));
        EXPECT_EQ(vm.screen_contains("You have mail waiting"), c.told) << c.call;
        // Removes the notice shown to G4XYZ, which the next case would otherwise find still on the
        // screen.
        window_clear(terminal_window);
    }
}
