// The program's entry. For now it shows that the machine beneath it works: a
// banner, the clock driven by the timer tick, and the key words typed, until
// Alt-X.
#include "core/core.h"

#include <cstdio>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/pc.h"

namespace {

uint16_t tick_count = 0;
dos_vector old_tick_vector = nullptr;

void tick_handler() {
    ++tick_count;
    if (old_tick_vector) old_tick_vector();
}

void print_at(int row, int col, const std::string& text, uint8_t attr) {
    uint16_t* screen = pc_video_ram(VIDEO_SEG_COLOUR);
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < VIDEO_COLS; ++i)
        screen[row * VIDEO_COLS + col + static_cast<int>(i)] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(text[i]));
}

void show_clock() {
    dos_tm now;
    dos_clock(now);
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    print_at(0, 1, text, 0x0E);
}

}  // namespace

int vorn_main(const std::vector<std::string>&) {
    Regs r;
    r.ax = 0x0003;
    bios_int10(r);
    print_at(0, 11, "VORN Driver Program  version 1.40", 0x0F);
    print_at(2, 1, "The machine is running. Keys show as BIOS key words; Alt-X ends.", 0x07);
    old_tick_vector = dos_getvect(0x1C);
    dos_setvect(0x1C, tick_handler);
    int line = 4;
    for (;;) {
        if (tick_count % 18 == 0) show_clock();
        r = Regs{};
        r.set_ah(0x01);
        bios_int16(r);
        if (r.zero_flag) {
            pc_idle();
            continue;
        }
        r.set_ah(0x00);
        bios_int16(r);
        if (r.ax == 0x2D00) break;
        char text[32];
        snprintf(text, sizeof text, "key %04Xh", r.ax);
        print_at(line, 1, text, 0x07);
        line = line == 23 ? 4 : line + 1;
    }
    dos_setvect(0x1C, old_tick_vector);
    r = Regs{};
    r.ax = 0x0003;
    bios_int10(r);
    pc_console_write("Ok, bye bye .....\n");
    return 0;
}
