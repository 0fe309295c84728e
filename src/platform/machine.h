// The machine's state as the platform's own services reach it.
#pragma once

#include <cstdint>

#include "platform/host.h"

void machine_set_cursor(int row, int col);
void machine_get_cursor(int& row, int& col);
void machine_set_cursor_shape(uint16_t shape);
uint16_t machine_cursor_shape();
uint8_t machine_video_mode();

// The key at the head of the BIOS buffer, left there; false when none.
bool machine_key_peek(uint16_t& key_word);
// Takes the key at the head of the buffer, waiting for one.
uint16_t machine_key_take();

int64_t machine_local_wall_ms();
Frontend* machine_frontend();

// The DOS layer as at start, for pc_reset: every stream closed without
// another byte written, the printer stream as new, no critical-error handler
// and no test fault; and no search open.
void dos_files_reset();
// Writes what every stream holds to its file, so that the disc has all that
// was written: before the program waits, and before a rename, a delete, a
// search or a program run looks at the disc.
void dos_write_held();
void dos_find_reset();
