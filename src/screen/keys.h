// Where typed keys come from. Dialogs, menus and help screens read keys here;
// the terminal hands in its own reader, which plays the upload file and the
// type-ahead before the keyboard. Until it does, keys come from the BIOS
// keyboard alone.
#pragma once

#include "platform/keyboard.h"

// Key codes: 0 no key, 1 to 255 a character, minus the scan code for an
// extended key.
constexpr int KEY_F1 = -SCAN_F1;
constexpr int KEY_ALT_X = -SCAN_ALT_X;

using KeyReader = int (*)();

// The next key code, or 0; never waits.
int read_key();
// A key from the BIOS keyboard, or 0; never waits.
int bios_key();
// Makes reader the source of read_key.
void key_reader_set(KeyReader reader);
