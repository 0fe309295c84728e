// Where typed keys come from. Dialogs, menus and help screens read keys here;
// the terminal hands in its own reader, which plays the upload file and the
// type-ahead before the keyboard. Until it does, keys come from the BIOS
// keyboard alone.
#pragma once

#include "platform/keyboard.h"

// Key codes: 0 no key, 1 to 255 a character, minus the scan code for an
// extended key. Every part of the program above the platform names its keys
// from this table.
constexpr int KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_CTRL_Z = 26, KEY_ESC = 27, KEY_SPACE = 32;
constexpr int KEY_F1 = -SCAN_F1, KEY_F2 = -SCAN_F2, KEY_F3 = -SCAN_F3, KEY_F4 = -SCAN_F4, KEY_F5 = -SCAN_F5;
constexpr int KEY_F6 = -SCAN_F6, KEY_F10 = -SCAN_F10;
constexpr int KEY_SHIFT_F1 = -SCAN_SHIFT_F1, KEY_SHIFT_F10 = -SCAN_SHIFT_F10;
constexpr int KEY_CTRL_F1 = -SCAN_CTRL_F1, KEY_CTRL_F10 = -SCAN_CTRL_F10;
constexpr int KEY_ALT_F1 = -SCAN_ALT_F1, KEY_ALT_F5 = -SCAN_ALT_F5, KEY_ALT_F8 = -SCAN_ALT_F8,
              KEY_ALT_F9 = -SCAN_ALT_F9;
constexpr int KEY_ALT_F2 = KEY_ALT_F1 - 1, KEY_ALT_F3 = KEY_ALT_F1 - 2,
              KEY_ALT_F4 = KEY_ALT_F1 - 3;  // scan codes 104 up
constexpr int KEY_ALT_F10 = KEY_ALT_F1 - 9, KEY_ALT_N = -SCAN_ALT_N;
constexpr int KEY_ALT_F = -SCAN_ALT_F;
constexpr int KEY_ALT_X = -SCAN_ALT_X, KEY_SHIFT_TAB = -SCAN_SHIFT_TAB, KEY_CTRL_LEFT = -SCAN_CTRL_LEFT;
constexpr int KEY_HOME = -SCAN_HOME, KEY_UP = -SCAN_UP, KEY_PGUP = -SCAN_PGUP, KEY_LEFT = -SCAN_LEFT;
constexpr int KEY_RIGHT = -SCAN_RIGHT, KEY_END = -SCAN_END, KEY_DOWN = -SCAN_DOWN, KEY_PGDN = -SCAN_PGDN;
constexpr int KEY_INS = -SCAN_INS, KEY_DEL = -SCAN_DEL;

using KeyReader = int (*)();

// The next key code, or 0; never waits.
int read_key();
// A key from the BIOS keyboard, or 0; never waits.
int bios_key();
// Makes reader the source of read_key.
void key_reader_set(KeyReader reader);
