// The heard lists kept across runs: written to "%sheard.txt" at shutdown and
// every few minutes, read back at start-up, so that the heard-list service
// and Alt-J still know the stations heard before the program last stopped.
#pragma once

// Start-up: the lists as the file holds them. A missing file leaves them
// empty; a damaged one is not read at all, and the debug log says so. From
// now on the lists are also written when the program is stopped from outside.
void heard_file_read();
// Writes the lists (shutdown, or an end through pc_exit).
void heard_file_write();
// Once a second: the lists are written when the last write is five minutes old.
void heard_file_tick();

// No write made yet, as at start.
void heard_file_reset();
