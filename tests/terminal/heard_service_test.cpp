// The heard-list service on the machine: a station that connects to the MH
// application gets the list in GMT and is disconnected three seconds later.
#include "terminal/heard_service.h"

#include <gtest/gtest.h>

#include "core/config.h"
#include "harness/vm.h"
#include "link/link.h"
#include "platform/pc.h"
#include "terminal/heard.h"

namespace {

// Runs the heard-list service as a small program inside the virtual machine while the test body
// plays the station that calls it. The program sets up the stream, notes stations from header
// lines and then serves one caller per call of serve_one_station. The heard lists are global and
// outlast a test, so each one starts by clearing them. Replies are compared with the machine's
// clock, which moves only as the machine runs.
void reset_heard_state() { heard_reset(); }

// Waits for a station on the heard-list stream and serves it, as the main
// loop does once a second.
void serve_one_station() {
    std::string call;
    while (link_stream_query(call, mh_stream()) == 0) pc_idle();
    heard_list_service();
}

}  // namespace

class HeardService : public testing::Test {
protected:
    void SetUp() override {
        reset_heard_state();
        vm.node().set_own_call("G0ABC");
        // 01:00 local with the PC clock two hours ahead: 23:00 GMT the day before.
        vm.set_clock(2024, 3, 5, 1, 0, 0);
        cfg.gmt_offset = 2;
    }

    VirtualMachine vm;
};

TEST_F(HeardService, AStationGetsTheListInGmtAndIsDisconnectedAfterThreeSeconds) {
    vm.start([] {
        link_stream_setup(8, mh_stream());
        note_heard_station("G4DEF>G0ABC Port=1 <I C S0 R0>:");
        // 61 seconds take the second station to 23:01:01, and a further 1.5 put the heading at
        // 23:01:02, the half second being cut off.
        pc_delay(61'000);
        note_heard_station("cmd:G8XYZ-15>QST Port=2 <UI C>:");
        pc_delay(1'500);
        serve_one_station();
        return 0;
    });
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "MH"));
    const std::string expected =
        "\rVORNBPQ V 1.40 MHlist at 23:01:02 04/03/24\r\r"
        "2 G8XYZ-15   23:01:01 04/03/24\r"
        "1 G4DEF      23:00:00 04/03/24\r"
        "\r";
    // The caller connects while the program is still in its delays, so the wait must outlast their
    // 62.5 seconds.
    ASSERT_TRUE(vm.expect_received(s, expected, 100));
    uint64_t listed = vm.now_ms();
    EXPECT_EQ(s.received(), expected) << "nothing before or after the list";
    // The time counts from the arrival of the whole list. The station must still be there at 2.9
    // seconds and be gone between 3.0 and 3.1.
    vm.run_for(2.9);
    EXPECT_TRUE(s.connected()) << "still connected before three seconds";
    ASSERT_TRUE(vm.run_until([&] { return !s.connected(); }, 1));
    EXPECT_GE(vm.now_ms() - listed, 3000u);
    EXPECT_LE(vm.now_ms() - listed, 3100u);
    EXPECT_TRUE(vm.run_to_exit(1));
}

TEST_F(HeardService, AnEmptyListGivesTheHeaderAndTheEmptyLine) {
    vm.start([] {
        link_stream_setup(8, mh_stream());
        serve_one_station();
        return 0;
    });
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "MH"));
    ASSERT_TRUE(vm.run_to_exit(10));
    // Two returns end the heading as usual; the third is the empty line that closes a list, here
    // with no entries between.
    EXPECT_EQ(s.received(), "\rVORNBPQ V 1.40 MHlist at 23:00:00 04/03/24\r\r\r");
    EXPECT_FALSE(s.connected());
}

// The stream is set up once and served twice, so the service must leave it ready for another
// caller.
TEST_F(HeardService, TheStreamServesTheNextStationAfterwards) {
    vm.start([] {
        link_stream_setup(8, mh_stream());
        note_heard_station("G4DEF>G0ABC Port=1 <I C S0 R0>:");
        serve_one_station();
        serve_one_station();
        return 0;
    });
    Station& first = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(first, "MH"));
    // Both stations use the same stream, so the first must be gone before the second connects.
    ASSERT_TRUE(vm.run_until([&] { return first.dropped(); }, 10));
    Station& second = vm.station("G8ABC");
    ASSERT_TRUE(vm.connect(second, "MH"));
    ASSERT_TRUE(vm.run_to_exit(10));
    for (const Station* s : {&first, &second}) {
        // A match at position 0 means the text starts this way. The last digit of the seconds is
        // left open, as the second caller is served some seconds after the first.
        EXPECT_EQ(s->received().rfind("\rVORNBPQ V 1.40 MHlist at 23:00:0", 0), 0u) << s->received();
        // The double returns on both sides show that this is the only entry: the callers
        // themselves are not added to the list.
        EXPECT_NE(s->received().find("\r\r1 G4DEF      23:00:00 04/03/24\r\r"), std::string::npos) << s->received();
    }
    EXPECT_FALSE(second.connected());
}
