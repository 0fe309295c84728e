// Waiting on the machine: an idle that lets several timer ticks go by sleeps
// once, to the tick it names, and the ticks that went by all reach interrupt
// 1Ch when it wakes; a key ends any wait at once.
#include <gtest/gtest.h>

#include <vector>

#include "harness/vm.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/host.h"

namespace {

unsigned ticks = 0;
void count_tick() { ++ticks; }

// When timer tick n falls due: 1193182 / 65536 ticks a second.
uint64_t tick_ms(uint64_t n) { return n * 65536000 / 1193182; }

// A wake of the program: when it came, and the ticks delivered by then.
struct Wake {
    uint64_t ms;
    unsigned ticks;
    bool operator==(const Wake&) const = default;
};
std::vector<Wake> wakes;

void note_wake() { wakes.push_back({pc_millis(), ticks}); }

bool key_waiting() {
    Regs r;
    r.set_ah(1);
    bios_int16(r);
    return !r.zero_flag;
}

class IdleForTicks : public testing::TestWithParam<unsigned> {};

TEST_P(IdleForTicks, SleepsOnceToTheTickAndDeliversEveryTick) {
    static unsigned per_wait;
    per_wait = GetParam();
    ticks = 0;
    wakes.clear();
    VirtualMachine vm;
    vm.start([] {
        dos_setvect(0x1C, count_tick);
        for (int i = 0; i < 5; ++i) {
            pc_idle_ticks(per_wait);
            note_wake();
        }
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(600));
    std::vector<Wake> expected;
    for (unsigned k = 1; k <= 5; ++k) expected.push_back({tick_ms(k * per_wait), k * per_wait});
    EXPECT_EQ(wakes, expected);
    EXPECT_LE(vm.waits(), 6u) << "one wait for each idle, whatever the ticks it lets go by";
}

INSTANTIATE_TEST_SUITE_P(Ticks, IdleForTicks, testing::Values(1u, 18u, 1000u));

TEST(IdleForTicks, NoTicksIsOneTick) {
    wakes.clear();
    ticks = 0;
    VirtualMachine vm;
    vm.start([] {
        dos_setvect(0x1C, count_tick);
        pc_idle_ticks(0);
        note_wake();
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(wakes, (std::vector<Wake>{{tick_ms(1), 1}}));
}

// A key pressed in the middle of a long idle is seen when it comes, with the
// ticks up to that moment already counted.
TEST(IdleForTicks, AKeyEndsTheIdleAtOnce) {
    wakes.clear();
    ticks = 0;
    VirtualMachine vm;
    vm.start([] {
        dos_setvect(0x1C, count_tick);
        while (!key_waiting()) pc_idle_ticks(100'000);
        note_wake();
        return 0;
    });
    vm.run_for(2.5);
    vm.press("a");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(wakes, (std::vector<Wake>{{2500, 45}}));
}

// The BIOS's wait for a key sleeps until the key, not from tick to tick.
TEST(KeyWait, SleepsUntilTheKeyAndCountsTheTicksMeanwhile) {
    ticks = 0;
    VirtualMachine vm;
    static int key = 0;
    vm.start([] {
        dos_setvect(0x1C, count_tick);
        Regs r;
        r.set_ah(0);
        bios_int16(r);
        key = r.al();
        return 0;
    });
    uint64_t before = vm.waits();
    vm.run_for(60);
    EXPECT_LE(vm.waits() - before, 2u);
    vm.press("x");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(key, 'x');
    EXPECT_EQ(ticks, 1092u) << "60 seconds of ticks, all delivered when the key came";
}

}  // namespace
