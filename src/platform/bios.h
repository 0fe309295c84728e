// BIOS services as software interrupts: the caller fills the registers, the
// service answers in them, as the program's text describes each call.
#pragma once

#include <cstddef>
#include <cstdint>

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
    bool zero_flag = false;
    bool carry_flag = false;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

// Interrupt 10h, video, page 0: AH 0 set mode, 1 cursor shape (CX), 2 set
// cursor (DH row, DL col), 3 read cursor (DX, CX), 6 and 7 scroll a window up
// or down (AL lines, BH fill attribute, CX top-left, DX bottom-right), 8 read
// character and attribute at the cursor (AX), 9 write AL with attribute BL CX
// times at the cursor, 0Fh video mode (AL mode, AH columns, BH page).
void bios_int10(Regs& r);

// The cursor position calls of interrupt 10h on page 0 (AH 2 with DH row and
// DL col, AH 3 giving them back), 0-based screen positions. They come several
// times for every character shown, so they are made as calls of their own,
// without the registers.
void bios_set_cursor(int col, int row);
void bios_get_cursor(int& col, int& row);

// Interrupt 14h as the packet node extends it, DX = stream - 1 (streams 1 to
// 16): AH 1 send AL, AH 2 take a received byte into AL, AH 3 status word in AX
// (bit 4 clear to send, 7 carrier, 8 data ready, 13 transmitter empty), AH 4
// presence test (AX AA55h when the node is there), AH 7 command mode, AH 1Fh
// with AL 1 connection state in AX (0 when nothing is connected, bit 10 when
// the station connected to us) and ES:SI at the stream record (SI 0 when
// nothing is connected), AH 1Fh with AL 10h disconnect.
void bios_int14(Regs& r);
// The same decode on a given node, without the poll that every call of the
// program's makes (for tools that drive a node of their own).
class Int14Node;
bool bios_int14_on(Int14Node& node, Regs& r);

// The registers of an interrupt 14h call of function ah with argument al on
// a stream (1 to 16).
inline Regs bios_int14_regs(uint8_t ah, uint8_t al, int stream) {
    Regs r;
    r.set_ah(ah);
    r.set_al(al);
    r.dx = static_cast<uint16_t>(stream - 1);
    return r;
}

// The node driver's block receive on stream DX + 1: up to most waiting bytes
// into `into` in one call, the same bytes in the same order as that many AH 2
// calls would take; gives how many (0 when none are waiting).
size_t bios_int14_read(uint16_t dx, uint8_t* into, size_t most);

// The node driver's block send on stream DX + 1: the bytes of from in one
// call, as far as the stream has room, as that many AH 1 calls would send
// them; gives how many were taken (0 when the stream has no room).
size_t bios_int14_write(uint16_t dx, const uint8_t* from, size_t n);

// The 7 bytes of the stream record at ES:SI as function 1Fh/1 left them, or
// nullptr when ES:SI is not a stream record.
const uint8_t* bios_int14_record(uint16_t es, uint16_t si);

// Interrupt 16h, keyboard: AH 0 take a key word (waits), AH 1 test for a key
// (zero_flag set when none; otherwise AX is the waiting key, left in place),
// AH 2 shift flags in AL.
void bios_int16(Regs& r);

// Interrupt 17h, printer (DX = 0): AH 0 print AL, AH 1 initialise, AH 2
// status; AH comes back with the status (90h: selected, not busy).
void bios_int17(Regs& r);

// Interrupt 21h, the few DOS calls the program makes by register: AX 2B01h
// (set date, used as the DESQview probe: AL FFh, no DESQview) and AX 4408h
// (removable-media query for drive BL, 0 the current, 1 A: AX 0 removable,
// 1 fixed; an invalid drive sets carry_flag and AX 0Fh).
void dos_int21(Regs& r);
