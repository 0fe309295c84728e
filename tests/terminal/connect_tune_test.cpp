// The connect tune on the running program: it plays while the program reads
// and answers what the caller sends, with its notes and lengths as ever, and
// the connect bar blinks until it is over.
#include <gtest/gtest.h>

#include "pms/pms_fixture.h"
#include "screen/colour.h"

namespace {

using pms_test::PmsSessionTest;

class ConnectTune : public PmsSessionTest {
protected:
    // Connects G4XYZ to the station and runs until the tune has begun; its
    // first note's start.
    uint64_t connect_until_the_tune() {
        start();
        EXPECT_TRUE(vm.connect(caller, "G0ABC"));
        EXPECT_TRUE(vm.expect_received(caller, "[VORN-1.40-$]\r"));
        EXPECT_TRUE(vm.run_until([this] { return !vm.tones().empty() || pc_playing(); }, 10));
        caller.clear_received();
        return vm.now_ms();
    }
    // The tones sounded, their starts counted from start.
    std::vector<PcTone> tones_from(uint64_t start) const {
        std::vector<PcTone> tones = vm.tones();
        for (PcTone& t : tones) t.start_ms -= start;
        return tones;
    }
    bool bar_blinks() const { return (vm.attr_at(4, 17) & 0x80) != 0; }
    Station& caller = vm.station("G4XYZ");
};

const std::vector<PcTone> CONNECT_TUNE{{500, 0, 100},    {800, 100, 100},  {500, 200, 100},
                                       {500, 1300, 100}, {800, 1400, 100}, {500, 1500, 100}};
constexpr uint64_t TUNE_MS = 3600;

}  // namespace

// A caller who asks for the PMS as the tune begins is answered before it
// would have ended; the tune plays on to its end during the session, and the
// bar stops blinking when it is over.
TEST_F(ConnectTune, ACallerIsAnsweredWhileItPlays) {
    uint64_t start = connect_until_the_tune();
    ASSERT_TRUE(pc_playing());
    vm.send(caller, "PMS\r");
    ASSERT_TRUE(vm.expect_received(caller, "please tell me your name >\r"));
    EXPECT_LT(vm.now_ms(), start + TUNE_MS) << "answered while the tune plays";
    EXPECT_TRUE(bar_blinks());
    ASSERT_TRUE(vm.run_until([] { return !pc_playing(); }, 5));
    vm.run_for(0.1);
    EXPECT_EQ(tones_from(start), CONNECT_TUNE);
    EXPECT_FALSE(bar_blinks()) << "the session's own waits steady the bar\n" << vm.dump();
    EXPECT_EQ(caller.received(), "\rWelcome G4XYZ to Test PMS\r\rYou are a new user so please tell me your name >\r")
        << "the session goes on";
}

// Text a caller sends during the tune shows at once; the bar blinks until the
// last note's end and no longer.
TEST_F(ConnectTune, TextShowsWhileItPlaysAndTheBarBlinksToItsEnd) {
    uint64_t start = connect_until_the_tune();
    vm.send(caller, "hello from the caller\r");
    ASSERT_TRUE(vm.expect_screen("hello from the caller", 1));
    EXPECT_LT(vm.now_ms(), start + 200) << "shown within the tune's first notes";
    EXPECT_TRUE(bar_blinks());
    ASSERT_TRUE(vm.run_until([] { return !pc_playing(); }, 5));
    EXPECT_EQ(vm.now_ms(), start + TUNE_MS);
    EXPECT_FALSE(bar_blinks());
    EXPECT_EQ(tones_from(start), CONNECT_TUNE);
}

// A tune that ends while the full screen covers the bar leaves the full
// screen's cells alone; the bar is steady once it shows again.
TEST_F(ConnectTune, EndingUnderTheFullScreenSteadiesTheBarWhenItShows) {
    connect_until_the_tune();
    vm.press("Alt-Z");
    ASSERT_TRUE(vm.run_until([] { return !pc_playing(); }, 5));
    vm.run_for(0.5);
    EXPECT_EQ(vm.attr_at(4, 17), colour_set.tnc_text) << "the full window keeps its colours\n" << vm.dump();
    vm.press("Alt-Z");
    ASSERT_TRUE(vm.expect_screen("G4XYZ", 1));
    vm.run_for(0.1);
    EXPECT_EQ(vm.row(4).substr(16, 5), "G4XYZ");
    EXPECT_FALSE(bar_blinks());
}
