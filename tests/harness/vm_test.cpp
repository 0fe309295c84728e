// The virtual machine's own promises: virtual time, lockstep, the busy-loop
// detector and failure messages that show the screen.
#include "harness/vm.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "base/state.h"
#include "harness/settings.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "terminal/screens.h"

namespace {

// Writes text at the top-left of the screen.
void show(const std::string& text) {
    uint16_t* screen = pc_video_ram(VIDEO_SEG_COLOUR);
    // Each screen cell is a 16-bit word with the character in the low byte and the attribute 0x07
    // in the high one, so 'H' is stored as 0x0748. The inner cast keeps a char above 127 from
    // sign-extending into the attribute.
    for (size_t i = 0; i < text.size(); ++i) screen[i] = static_cast<uint16_t>(0x0700 | static_cast<uint8_t>(text[i]));
}

// Failures the block reports, from any thread, without failing this test.
template <typename F>
std::vector<std::string> failures_of(F block) {
    testing::TestPartResultArray results;
    {
        // The reporter takes failures only while it lives, so the inner block ends it before the
        // results are read, and later failures count against the test again.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        block();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

// The handler is a plain function and can capture nothing, so its count lives here; a test that
// uses it must set it to zero first.
uint16_t ticks = 0;
void count_tick() { ++ticks; }

}  // namespace

// A long delay goes straight from one timer tick to the next: the machine
// waits once a tick at most, never once a millisecond. (What it costs in real
// time is measured by the benchmarks.)
TEST(VirtualMachine, LongWaitsGoFromTickToTick) {
    VirtualMachine vm;
    vm.start([] {
        pc_delay(600'000);
        return 7;
    });
    ASSERT_TRUE(vm.run_to_exit(700));
    EXPECT_EQ(vm.exit_code(), 7);
    EXPECT_EQ(vm.now_ms(), 600'000u);
    // At 1193182 / 65536, about 18.2 ticks a second, 600 seconds hold 10923 whole ticks, so up to
    // 10925 waits pass. The ull suffix keeps the product, about 7.2e11, in 64 bits. This local
    // hides the global of the same name.
    const uint64_t ticks = 600'000 * 1193182ull / 65536 / 1000;
    EXPECT_LE(vm.waits(), ticks + 2) << "a wait per tick of the ten minutes, no more";
}

TEST(VirtualMachine, TimerTicksAtEighteenPointTwoASecond) {
    VirtualMachine vm;
    ticks = 0;
    vm.start([] {
        dos_setvect(0x1C, count_tick);
        for (;;) pc_idle();
        return 0;
    });
    vm.run_for(10);
    // Ten seconds hold 182.07 tick periods, and only whole ones are counted.
    EXPECT_EQ(ticks, 182);
}

TEST(VirtualMachine, KeysReachAProgramWaitingForThem) {
    VirtualMachine vm;
    std::vector<uint16_t> got;
    vm.start([&] {
        for (int i = 0; i < 3; ++i) {
            Regs r;
            // Function 0 takes a key, waiting if there is none, and leaves the scan code in the
            // high byte of AX and the character in the low byte.
            r.set_ah(0x00);
            bios_int16(r);
            got.push_back(r.ax);
        }
        return 0;
    });
    vm.press("Alt-X");
    vm.press("Shift-F3");
    vm.type("a");
    ASSERT_TRUE(vm.run_to_exit(1));
    // Alt-X is scan code 0x2D and Shift-F3 is 0x56, both with a zero character; 'a' is scan code
    // 0x1E with character 0x61.
    EXPECT_EQ(got, (std::vector<uint16_t>{0x2D00, 0x5600, 0x1E61}));
    EXPECT_EQ(vm.now_ms(), 0u) << "keys arriving must not move time on";
}

TEST(VirtualMachine, BusyLoopIsCaughtAndNamed) {
    VirtualMachine vm;
    auto failed = failures_of([&] {
        vm.start([] {
            Regs r;
            // Function 1 only looks for a key and sets the zero flag when there is none. No key is
            // pressed here and the loop never idles, so the program can only be ended from
            // outside.
            do {
                r.set_ah(0x01);
                bios_int16(r);
            } while (r.zero_flag);
            return 0;
        });
        vm.run_to_exit(1);
    });
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("busy loop"), std::string::npos) << failed[0];
    EXPECT_NE(failed[0].find("keyboard"), std::string::npos) << failed[0];
    EXPECT_TRUE(vm.finished());
}

TEST(VirtualMachine, TimeOutShowsTheScreen) {
    VirtualMachine vm;
    vm.start([] {
        show("HELLO FROM THE SCREEN");
        for (;;) pc_idle();
        return 0;
    });
    auto failed = failures_of([&] { vm.expect_screen("never shown", 5); });
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("\"never shown\" did not show within"), std::string::npos) << failed[0];
    EXPECT_NE(failed[0].find(" 1|HELLO FROM THE SCREEN"), std::string::npos) << failed[0];
    EXPECT_EQ(vm.now_ms(), 5000u);
}

TEST(VirtualMachine, EndsAProgramStillRunningWhenTheTestEnds) {
    bool unwound = false;
    {
        VirtualMachine vm;
        vm.start([&] {
            // The program's loop never ends, so this destructor can run only if the machine
            // unwinds the program's stack as it is destroyed. The flag is declared outside the
            // block so that it outlives both.
            struct Guard {
                bool& flag;
                ~Guard() { flag = true; }
            } guard{unwound};
            for (;;) pc_idle();
            return 0;
        });
        // Lets the program get as far as building the guard; before that there would be nothing to
        // unwind.
        vm.run_for(1);
    }
    EXPECT_TRUE(unwound);
}

// A program stopped in its full screen, with a file open, a drive mapped and
// the file hooks set, leaves nothing for the next machine: it starts from the
// program's initial state and shows the same main screen.
TEST(VirtualMachine, AFreshMachineStartsFromTheProgramsInitialState) {
    // Both machines go through these same steps, so a difference between their screens can only
    // come from something the first one left behind.
    auto start_vorn = [](VirtualMachine& vm) {
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", main_settings());
        vm.start_vorn({"-C"});
        return vm.expect_main_screen();
    };
    std::string first_screen;
    {
        VirtualMachine vm;
        ASSERT_TRUE(start_vorn(vm));
        first_screen = vm.dump();
        vm.press("Alt-Z");
        // Waits until the program has acted on the key, so that the first machine ends with a
        // value other than the initial 1 expected further down.
        ASSERT_TRUE(vm.run_until([] { return screens.split_screen == 0; }, 5));
        ASSERT_NE(dos_fopen(vm.home() + "open.txt", "w"), nullptr);
        dos_map_drive(3, vm.home());
        dos_set_critical_handler([] { return CRITICAL_IGNORE; });
        dos_test_fail_write(1, DOS_FAULT_FULL, true);
    }
    VirtualMachine vm;
    // These checks come before the program is started again, so the initial values cannot be the
    // work of its own start-up.
    EXPECT_EQ(dos_open_count(), 0);
    EXPECT_FALSE(dos_drive_valid(3));
    EXPECT_EQ(program.home_dir, "");
    EXPECT_EQ(screens.split_screen, 1);
    EXPECT_EQ(terminal_window, nullptr);
    DosFile* f = dos_fopen(vm.home() + "written.txt", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fputs("all of it", f), 0) << "no fault is left set";
    dos_fclose(f);
    EXPECT_EQ(vm.read_file("written.txt"), "all of it");
    ASSERT_TRUE(start_vorn(vm));
    EXPECT_EQ(vm.dump(), first_screen);
}

TEST(VirtualMachine, ExitEndsTheProgramWithItsCode) {
    VirtualMachine vm;
    // The result type is written out because the body has no return statement and would otherwise
    // be deduced as void.
    vm.start([]() -> int {
        pc_console_write("bye\a\n");
        pc_exit(3);
    });
    ASSERT_TRUE(vm.run_to_exit(1));
    EXPECT_EQ(vm.exit_code(), 3);
    EXPECT_EQ(vm.console(), "bye\n");
    EXPECT_EQ(vm.bells(), 1);
}

TEST(VirtualMachine, ClockFollowsVirtualTime) {
    VirtualMachine vm;
    vm.set_clock(1991, 10, 8, 23, 59, 58);
    dos_tm at{};
    vm.start([&] {
        pc_delay(2500);
        dos_clock(at);
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    // 2.5 seconds after 23:59:58 is 00:00:00.50 on the next day, so the carry has to run through
    // seconds, minutes and hours into the date.
    EXPECT_EQ(at.year, 1991);
    EXPECT_EQ(at.month, 10);
    EXPECT_EQ(at.day, 9);
    EXPECT_EQ(at.hour, 0);
    EXPECT_EQ(at.second, 0);
    EXPECT_EQ(at.hundredths, 50);
}

TEST(VirtualMachine, StationsTalkToTheProgramThroughTheNode) {
    VirtualMachine vm;
    vm.node().set_own_call("G0ABC");
    vm.node().set_link_port(1);
    vm.start([] {
        // Echoes every byte the stream receives back to the station.
        for (;;) {
            Regs r;
            r.set_ah(3);
            bios_int14(r);
            // Function 3 returns the line status in AH, where bit 0, here 0x0100 of AX, means a
            // received byte is waiting. Without one the program idles, as polling on without a
            // pause would be a busy loop.
            if (!(r.ax & 0x0100)) {
                pc_idle();
                continue;
            }
            r = Regs{};
            r.set_ah(2);
            bios_int14(r);
            // The byte is saved first because the registers are cleared before function 1 sends it
            // back.
            uint8_t b = r.al();
            r = Regs{};
            r.set_ah(1);
            r.set_al(b);
            bios_int14(r);
        }
        return 0;
    });
    Station& caller = vm.station("G4XYZ-3");
    ASSERT_TRUE(vm.connect(caller, "G0ABC"));
    vm.send(caller, "hello\r");
    EXPECT_TRUE(vm.expect_received(caller, "hello\r"));
    EXPECT_EQ(vm.now_ms(), 0u) << "nothing here needed time to pass";
}

TEST(VirtualMachine, FailureReportNamesWhatStationsReceived) {
    VirtualMachine vm;
    vm.node().set_own_call("G0ABC");
    vm.start([] {
        for (;;) pc_idle();
        return 0;
    });
    Station& caller = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(caller, "G0ABC"));
    auto failed = failures_of([&] { vm.expect_received(caller, "never", 2); });
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("G4XYZ did not receive \"never\""), std::string::npos) << failed[0];
    EXPECT_NE(failed[0].find("G4XYZ (connected) received:"), std::string::npos) << failed[0];
}
