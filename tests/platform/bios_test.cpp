// The BIOS services, the speaker and the console, run on the virtual machine.
#include "platform/bios.h"

#include <gtest/gtest.h>

#include "harness/vm.h"
#include "platform/dos.h"
#include "platform/pc.h"

namespace {

// Only the low byte of al_or_ax reaches the call, because set_ah overwrites the high byte
// afterwards: call10(0, 7) goes in with ax 0007h. Results are read from the returned block.
Regs call10(uint8_t ah, uint16_t al_or_ax = 0) {
    Regs r;
    r.ax = al_or_ax;
    r.set_ah(ah);
    bios_int10(r);
    return r;
}

// Row and col count from 0 here, while vm.row, char_at and attr_at count from 1. The attribute is
// the high byte of a cell, so 'X' with 4Fh is stored as 4F58h; the cast of c keeps a negative char
// from spreading its sign bits over the attribute.
void put(int row, int col, char c, uint8_t attr) {
    pc_video_ram(VIDEO_SEG_COLOUR)[row * VIDEO_COLS + col] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(c));
}

// Scrolls rows top..bottom, columns left..right by lines.
void scroll(bool up, int lines, int top, int left, int bottom, int right, uint8_t attr) {
    Regs r;
    r.set_ah(up ? 6 : 7);
    r.set_al(static_cast<uint8_t>(lines));
    r.set_bh(attr);
    r.set_ch(static_cast<uint8_t>(top));
    r.set_cl(static_cast<uint8_t>(left));
    r.set_dh(static_cast<uint8_t>(bottom));
    r.set_dl(static_cast<uint8_t>(right));
    bios_int10(r);
}

}  // namespace

TEST(BiosVideo, CursorPositionAndShapeReadBack) {
    VirtualMachine vm;
    Regs r;
    r.set_ah(2);
    r.set_dh(24);
    r.set_dl(79);
    bios_int10(r);
    // Starts from a fresh block so that nothing of the position call is carried into the shape
    // call.
    r = Regs{};
    r.set_ah(1);
    r.cx = 0x0F0F;
    bios_int10(r);
    Regs got = call10(3);
    EXPECT_EQ(got.dh(), 24);
    EXPECT_EQ(got.dl(), 79);
    EXPECT_EQ(got.cx, 0x0F0F);
    EXPECT_EQ(pc_screen().cursor_shape, 0x0F0F);
}

TEST(BiosVideo, WriteAndReadAtTheCursor) {
    VirtualMachine vm;
    Regs r;
    r.set_ah(2);
    r.set_dh(3);
    r.set_dl(78);
    bios_int10(r);
    r = Regs{};
    r.set_ah(9);
    r.set_al('Q');
    r.set_bl(0x1E);
    r.cx = 3;  // runs on into the next row
    bios_int10(r);
    // The cursor is at row 3, column 78 counted from 0, so the three cells are columns 79 and 80
    // of row 4 and column 1 of row 5 counted from 1.
    EXPECT_EQ(vm.char_at(4, 79), 'Q');
    EXPECT_EQ(vm.char_at(4, 80), 'Q');
    EXPECT_EQ(vm.char_at(5, 1), 'Q');
    EXPECT_EQ(vm.attr_at(5, 1), 0x1E);
    EXPECT_EQ(call10(8).ax, 0x1E51);
    EXPECT_EQ(call10(3).dl(), 78) << "writing does not move the cursor";
}

TEST(BiosVideo, ScrollMovesOnlyTheWindowAndBlanksTheFreedLine) {
    VirtualMachine vm;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) put(row, col, static_cast<char>('a' + row), 0x07);
    // Counted from 1, the window is rows 2 to 4, columns 2 and 3. Row 1 and the outer columns must
    // keep their letters, so row 2 turns from "bbbb" into "bccb".
    scroll(true, 1, 1, 1, 3, 2, 0x70);
    EXPECT_EQ(vm.row(1).substr(0, 4), "aaaa");
    EXPECT_EQ(vm.row(2).substr(0, 4), "bccb");
    EXPECT_EQ(vm.row(3).substr(0, 4), "cddc");
    EXPECT_EQ(vm.row(4).substr(0, 4), "d  d");
    EXPECT_EQ(vm.attr_at(4, 2), 0x70);
    // Scrolling back restores the c and d rows, but the two b cells were pushed out by the first
    // scroll, so blanks take their place.
    scroll(false, 1, 1, 1, 3, 2, 0x07);
    EXPECT_EQ(vm.row(2).substr(0, 4), "b  b");
    EXPECT_EQ(vm.row(3).substr(0, 4), "cccc");
    EXPECT_EQ(vm.row(4).substr(0, 4), "dddd");
}

TEST(BiosVideo, ModeIsReportedAndSettingItClears) {
    VirtualMachine vm;
    put(0, 0, 'X', 0x4F);
    call10(0, 7);
    EXPECT_EQ(call10(0x0F).al(), 7);
    EXPECT_EQ(call10(0x0F).ah(), 80);
    EXPECT_EQ(vm.char_at(1, 1), ' ');
    EXPECT_EQ(vm.attr_at(1, 1), 0x07);
}

TEST(BiosKeyboard, TestLeavesTheKeyAndTakeRemovesIt) {
    VirtualMachine vm;
    Regs r;
    r.set_ah(1);
    bios_int16(r);
    EXPECT_TRUE(r.zero_flag);
    ASSERT_TRUE(pc_key_push(0x3B00));
    // The earlier call may have changed ax, so the function number is set again before each use of
    // the same block.
    r.set_ah(1);
    bios_int16(r);
    EXPECT_FALSE(r.zero_flag);
    EXPECT_EQ(r.ax, 0x3B00);
    EXPECT_EQ(pc_key_count(), 1);
    r.set_ah(0);
    bios_int16(r);
    EXPECT_EQ(r.ax, 0x3B00);
    EXPECT_EQ(pc_key_count(), 0);
}

TEST(BiosKeyboard, BufferHoldsFifteenKeys) {
    VirtualMachine vm;
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc_key_push(static_cast<uint16_t>(0x1E61)));
    EXPECT_FALSE(pc_key_push(0x1E61));
}

TEST(BiosPrinter, BytesReachThePrinterInOrder) {
    VirtualMachine vm;
    for (char c : std::string("OK\r\n")) {
        Regs r;
        r.set_ah(0);
        r.set_al(static_cast<uint8_t>(c));
        bios_int17(r);
        EXPECT_EQ(r.ah(), 0x90);
    }
    EXPECT_EQ(vm.printer(), "OK\r\n");
}

TEST(DosRegisters, DesqviewIsAbsentAndDriveCIsFixed) {
    VirtualMachine vm;
    Regs r;
    r.ax = 0x2B01;
    r.cx = 0x4445;
    r.dx = 0x5351;
    dos_int21(r);
    EXPECT_EQ(r.al(), 0xFF);
    r = Regs{};
    r.ax = 0x4408;
    // Drives count from 1 for A:, which makes C: 3 and Q: 17.
    r.set_bl(3);  // C:
    dos_int21(r);
    EXPECT_FALSE(r.carry_flag);
    EXPECT_EQ(r.ax, 1);
    r = Regs{};
    r.ax = 0x4408;
    r.set_bl(17);  // Q: is not there
    dos_int21(r);
    EXPECT_TRUE(r.carry_flag);
}

TEST(Speaker, TonesAreRecordedWithTheirLengths) {
    VirtualMachine vm;
    vm.start([] {
        pc_outp(PORT_SPEAKER, pc_inp(PORT_SPEAKER) & 0xFC);
        for (unsigned hz : {500u, 800u, 500u}) {
            pc_sound(hz);
            pc_delay(100);
        }
        pc_nosound();
        pc_delay(1000);
        pc_sound(500);
        pc_delay(100);
        pc_nosound();
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    // A new pitch ends the running tone without pc_nosound, so the first three calls give three
    // tones of 100 ms each.
    ASSERT_EQ(vm.tones().size(), 4u);
    EXPECT_EQ(vm.tones()[1].hz, 800u);
    EXPECT_EQ(vm.tones()[1].start_ms, 100u);
    EXPECT_EQ(vm.tones()[1].length_ms, 100u);
    // Three tones of 100 ms and the silence of 1000 ms come before the fourth.
    EXPECT_EQ(vm.tones()[3].start_ms, 1300u);
    EXPECT_EQ(vm.bells(), 1) << "one terminal bell for the whole tune";
}
