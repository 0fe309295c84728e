// The PC the program runs on: text-mode video memory, the timer tick, waiting,
// the speaker port, the console and the program's end.
//
// Program code reaches the machine only through this header, bios.h and dos.h.
#pragma once

#include <cstdint>
#include <string>

constexpr int VIDEO_COLS = 80;
constexpr int VIDEO_ROWS = 25;
constexpr int VIDEO_CELLS = VIDEO_COLS * VIDEO_ROWS;
constexpr uint16_t VIDEO_SEG_MONO = 0xB000;
constexpr uint16_t VIDEO_SEG_COLOUR = 0xB800;

// The 80 x 25 cells of the text screen at a video segment (B000h or B800h):
// character in the low byte, attribute in the high byte, row by row.
uint16_t* pc_video_ram(uint16_t segment);

// Waits until something may have arrived (a key, a byte from the node) or the
// next timer tick is due. Every loop that waits calls it once in each pass in
// which nothing arrived.
void pc_idle();

// Pauses for ms milliseconds; timer ticks and keys arriving meanwhile are
// delivered as usual.
void pc_delay(unsigned ms);

// Milliseconds since the machine started.
uint64_t pc_millis();

// I/O ports. Only the speaker gate at 61h (bits 0 and 1) does anything.
uint8_t pc_inp(uint16_t port);
void pc_outp(uint16_t port, uint8_t value);
constexpr uint16_t PORT_SPEAKER = 0x61;

// The speaker: a tone of hz until pc_nosound.
void pc_sound(unsigned hz);
void pc_nosound();

// Text to the DOS console (standard output). A BEL sounds the terminal bell;
// other text is shown on the real terminal once the screen has been released.
void pc_console_write(const std::string& text);

// A line about a fault for the operator of a station that runs unattended,
// who has no screen to read it on: to standard error, with its line end.
void pc_error_write(const std::string& text);

// Whether someone watches the screen and answers at the keyboard (false for
// a station running unattended).
bool pc_attended();

// Ends the program with an exit code; open files are flushed first.
[[noreturn]] void pc_exit(int code);
// A function pc_exit calls once before it ends the program (stopped by a
// signal, or by a fatal error), for what the program keeps across runs.
void pc_set_exit_handler(void (*handler)());
