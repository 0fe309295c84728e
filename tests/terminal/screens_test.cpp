// The terminal screens: received bytes shown, printed and captured; the
// history with its marks; the clock and the connection timer.
#include "terminal/screens.h"

#include <gtest/gtest.h>

#include "core/config.h"
#include "harness/vm.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "terminal/capture.h"

namespace {

class ScreensTest : public testing::Test {
protected:
    // The colours are loaded first because the windows take theirs from colour_set. fill_attr is
    // the colour of the windows created next, so it is set to the TNC colour only for the terminal
    // window and then put back to 7.
    void SetUp() override {
        colour_load_colour();
        ansi_reset();
        window_create(25, 80, main_frame);
        window_open(main_frame, 1, 1);
        window_create(1, 80, status_line);
        window_open(status_line, 18, 1);
        fill_attr = colour_set.tnc_text;
        window_create(11, 80, term_window_normal);
        fill_attr = 7;
        terminal_window = term_window_normal;
        window_open(terminal_window, 6, 1);
        window_create(5, 80, input_pane);
        input_window = input_pane;
        window_open(input_window, 20, 1);
    }
    // The cast keeps bytes from 0x80 up positive where char is signed.
    void show(const std::string& bytes) {
        for (char c : bytes) terminal_show_char(static_cast<uint8_t>(c));
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(ScreensTest, CrLfIsOneLineEverywhereAndALoneLfNothing) {
    screens.printer_echo = 1;
    capture.capture_file = dos_fopen(vm.home() + "cap.txt", "wt");
    capture.capture_active = 1;
    show("ab\r\ncd\n");
    dos_fclose(capture.capture_file);
    capture.capture_file = nullptr;
    EXPECT_EQ(vm.row(6).substr(0, 2), "ab");
    EXPECT_EQ(vm.row(7).substr(0, 2), "cd");
    EXPECT_EQ(terminal_window->cur_row, 1);
    EXPECT_EQ(vm.read_file("cap.txt"), "ab\r\ncd");
    EXPECT_EQ(vm.printer(), "ab\n\rcd");
}

TEST_F(ScreensTest, BellBeepsAndGoesNowhereElse) {
    screens.printer_echo = 1;
    capture.capture_file = dos_fopen(vm.home() + "cap.txt", "wb");
    capture.capture_active = 1;
    show("\a");
    dos_fclose(capture.capture_file);
    EXPECT_EQ(vm.bells(), 1);
    EXPECT_EQ(vm.char_at(6, 1), ' ');
    EXPECT_EQ(vm.read_file("cap.txt"), "");
    EXPECT_EQ(vm.printer(), "");
}

TEST_F(ScreensTest, ColourSequenceColoursTheTextButNeverReachesThePrinter) {
    screens.printer_echo = 1;
    capture.capture_file = dos_fopen(vm.home() + "cap.txt", "wb");
    capture.capture_active = 1;
    show("\x1b[1;33mY");
    dos_fclose(capture.capture_file);
    EXPECT_EQ(vm.char_at(6, 1), 'Y');
    EXPECT_EQ(vm.attr_at(6, 1), (colour_set.tnc_text & 0xF0) | 0x0E);
    EXPECT_EQ(vm.printer(), "Y");
    EXPECT_EQ(vm.read_file("cap.txt"), "\x1b[1;33mY");
}

TEST_F(ScreensTest, CaptureShowsTheFileLengthOnTheStatusLine) {
    capture.capture_file = dos_fopen(vm.home() + "cap.txt", "wt");
    capture.capture_active = 1;
    show("abc\r");
    EXPECT_EQ(vm.row(18).substr(52, 3), "5  ");
    capture.capture_paused = 1;
    show("def");
    dos_fclose(capture.capture_file);
    EXPECT_EQ(vm.read_file("cap.txt"), "abc\r\n");
}

TEST_F(ScreensTest, BinaryAndHexDisplay) {
    screens.display_mode = 1;
    show("A");
    EXPECT_EQ(vm.row(6).substr(0, 8), "01000001");
    screens.display_mode = 2;
    show("A\r");
    EXPECT_EQ(vm.row(6).substr(8, 4), "410a");
    EXPECT_EQ(terminal_window->cur_row, 1) << "a received CR starts a new line";
}

// The operator's cursor stands in the input window, which covers rows 20 to 24. Received text,
// even with a line end, must not take it away.
TEST_F(ScreensTest, HardwareCursorStaysWhereItWas) {
    bios_set_cursor(5, 21);
    show("hello\r");
    int col, row;
    bios_get_cursor(col, row);
    EXPECT_EQ(col, 5);
    EXPECT_EQ(row, 21);
}

TEST(History, FiveHundredLinesAndTheOldestLeaves) {
    for (int i = 0; i < 501; ++i) history_add("line " + std::to_string(i));
    EXPECT_EQ(history_line(0), "line 1");
    EXPECT_EQ(history_line(499), "line 500");
    history_add(std::string(100, 'x'));
    EXPECT_EQ(history_line(499).size(), 80u);
}

TEST(History, MarksMoveWithTheirLinesAndLeave) {
    screens.mark_start = 0;
    screens.mark_end = 3;
    history_add("a");
    EXPECT_EQ(screens.mark_start, 0);
    EXPECT_EQ(screens.mark_end, 2);
    for (int i = 0; i < 3; ++i) history_add("b");
    EXPECT_EQ(screens.mark_start, -1);
    EXPECT_EQ(screens.mark_end, -1);
    history_add("c");
    EXPECT_EQ(screens.mark_start, -1) << "no block stays no block";
}

TEST_F(ScreensTest, ClockShowsGmtWhateverTheOffset) {
    struct Case {
        int offset, hour, minute;
        const char* shown;
    };
    for (const Case& c : {Case{1, 0, 30, "23:30:00"}, Case{-2, 23, 30, "01:30:00"}, Case{0, 12, 5, "12:05:00"}}) {
        cfg.gmt_offset = static_cast<int16_t>(c.offset);
        dos_tm now;
        now.hour = c.hour;
        now.minute = c.minute;
        clock_update(now);
        EXPECT_EQ(vm.row(2).substr(1, 8), c.shown) << "offset " << c.offset;
        EXPECT_EQ(vm.attr_at(2, 2), colour_set.time_text);
    }
    cfg.gmt_offset = 0;
}

TEST_F(ScreensTest, ConnectionTimerInTheCorner) {
    screens.connect_shown = 1;
    screens.connect_start = dos_calendar_time() - 3725;
    dos_tm now;
    clock_update(now);
    EXPECT_EQ(vm.row(2).substr(71, 8), "01:02:05");
}

TEST_F(ScreensTest, SaveAndRestoreTheWholeScreen) {
    show("keep me");
    save_screen();
    // Video BIOS function 6 scrolls a window up and, with a line count of 0, blanks it. The corner
    // 24, 79 counts from 0, so the whole screen is cleared before it is restored.
    Regs r;
    r.set_ah(6);
    r.set_bh(7);
    r.set_dh(24);
    r.set_dl(79);
    bios_int10(r);
    EXPECT_EQ(vm.char_at(6, 1), ' ');
    restore_screen();
    EXPECT_EQ(vm.row(6).substr(0, 7), "keep me");
}
