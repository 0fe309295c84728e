// BIOS video, keyboard and printer services, and the DOS calls made by register.
#include "platform/bios.h"

#include <algorithm>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/printer.h"

namespace {

uint16_t& cell_at(int row, int col) { return pc_video_ram(VIDEO_SEG_COLOUR)[row * VIDEO_COLS + col]; }

// Scrolls the rectangle (top, left)-(bottom, right) by lines, a row at a
// time; 0 lines clears it.
void scroll(Regs& r, bool up) {
    int top = r.ch(), left = r.cl();
    int bottom = std::min<int>(r.dh(), VIDEO_ROWS - 1), right = std::min<int>(r.dl(), VIDEO_COLS - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1, width = right - left + 1;
    int lines = r.al() == 0 || r.al() > height ? height : r.al();
    uint16_t blank = static_cast<uint16_t>(r.bh() << 8 | ' ');
    uint16_t* video = pc_video_ram(VIDEO_SEG_COLOUR);
    auto row_start = [&](int row) { return video + row * VIDEO_COLS + left; };
    for (int i = 0; i < height; ++i) {
        int row = up ? top + i : bottom - i;
        int from = up ? row + lines : row - lines;
        bool inside = up ? from <= bottom : from >= top;
        if (inside) std::copy_n(row_start(from), width, row_start(row));
        else std::fill_n(row_start(row), width, blank);
    }
}

// Writes AL with attribute BL CX times from the cursor on, without moving it.
void write_cells(Regs& r) {
    int row, col;
    machine_get_cursor(row, col);
    int at = row * VIDEO_COLS + col;
    for (int i = 0; i < r.cx && at + i < VIDEO_CELLS; ++i)
        pc_video_ram(VIDEO_SEG_COLOUR)[at + i] = static_cast<uint16_t>(r.bl() << 8 | r.al());
}

}  // namespace

void bios_set_cursor(int col, int row) {
    // DH and DL are bytes: a position is taken as its low byte, as the call
    // with registers takes it.
    machine_set_cursor(std::min<int>(row & 0xFF, VIDEO_ROWS - 1), std::min<int>(col & 0xFF, VIDEO_COLS - 1));
}

void bios_get_cursor(int& col, int& row) { machine_get_cursor(row, col); }

void bios_int10(Regs& r) {
    switch (r.ah()) {
    case 0x00:  // set video mode
        pc_set_video_mode(r.al() & 0x7F);
        break;
    case 0x01:  // set cursor shape
        machine_set_cursor_shape(r.cx);
        break;
    case 0x02:  // set cursor position
        bios_set_cursor(r.dl(), r.dh());
        break;
    case 0x03: {  // read cursor position and shape
        int row, col;
        machine_get_cursor(row, col);
        r.set_dh(static_cast<uint8_t>(row));
        r.set_dl(static_cast<uint8_t>(col));
        r.cx = machine_cursor_shape();
        break;
    }
    case 0x06:  // scroll up
        scroll(r, true);
        break;
    case 0x07:  // scroll down
        scroll(r, false);
        break;
    case 0x08: {  // read character and attribute at the cursor
        int row, col;
        machine_get_cursor(row, col);
        r.ax = cell_at(row, col);
        break;
    }
    case 0x09:  // write character and attribute at the cursor
        write_cells(r);
        break;
    case 0x0F:  // video mode
        r.set_al(machine_video_mode());
        r.set_ah(VIDEO_COLS);
        r.set_bh(0);
        break;
    default: break;
    }
}

void bios_int16(Regs& r) {
    uint16_t key = 0;
    switch (r.ah()) {
    case 0x00:  // take a key, waiting for one
        r.ax = machine_key_take();
        break;
    case 0x01:  // test for a key
        r.zero_flag = !machine_key_peek(key);
        if (!r.zero_flag) r.ax = key;
        break;
    case 0x02:  // shift flags: none held
        r.set_al(0);
        break;
    default: break;
    }
}

void bios_int17(Regs& r) {
    constexpr uint8_t READY = 0x90, IO_ERROR = 0x08;
    switch (r.ah()) {
    case 0x00:  // print a character
        r.set_ah(printer_write(r.al()) ? READY : IO_ERROR);
        break;
    case 0x01:  // initialise
    case 0x02:  // status
        r.set_ah(READY);
        break;
    default: break;
    }
}

void dos_int21(Regs& r) {
    if (r.ax == 0x2B01) {  // set date with an invalid date: also the DESQview probe
        r.set_al(0xFF);
    } else if (r.ax == 0x4408) {  // is the drive's medium removable?
        int drive = r.bl() == 0 ? dos_getdisk() : r.bl() - 1;
        r.carry_flag = !dos_drive_valid(drive);
        r.ax = r.carry_flag ? 0x0F : 1;
    }
}
