// The first printer, shared by interrupt 17h and the DOS printer stream.
#pragma once

#include <cstdint>

// Sends one byte to the printer target (a file appended to, or a pipe).
// Returns false when the target cannot take it.
bool printer_write(uint8_t byte);

// No printer target, and the open one closed (for pc_reset).
void printer_reset();
