// The BIOS keyboard's key words: scan code in the high byte, character in the
// low byte (0 for extended keys), for the keys of a US keyboard.
#pragma once

#include <cstdint>
#include <string>

// The keys without a character of their own, and those with a key word of
// their own whatever the character.
// clang-format off
enum class BiosKey {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
    HOME, UP, PGUP, LEFT, RIGHT, END, DOWN, PGDN, INS, DEL,
    TAB, ENTER, BACKSPACE, ESCAPE,
    COUNT
};
// clang-format on

enum class KeyShift { NORMAL, SHIFT, CTRL, ALT };

// Scan codes (the high byte of a key word) of the keys the program names. A
// key code for an extended key is minus its scan code.
constexpr int SCAN_SHIFT_TAB = 15;
constexpr int SCAN_ALT_Q = 16, SCAN_ALT_W = 17, SCAN_ALT_E = 18, SCAN_ALT_R = 19, SCAN_ALT_T = 20, SCAN_ALT_Y = 21,
              SCAN_ALT_U = 22, SCAN_ALT_I = 23, SCAN_ALT_O = 24, SCAN_ALT_P = 25;
constexpr int SCAN_ALT_A = 30, SCAN_ALT_S = 31, SCAN_ALT_D = 32, SCAN_ALT_F = 33, SCAN_ALT_G = 34, SCAN_ALT_H = 35,
              SCAN_ALT_J = 36, SCAN_ALT_K = 37, SCAN_ALT_L = 38;
constexpr int SCAN_ALT_Z = 44, SCAN_ALT_X = 45, SCAN_ALT_C = 46, SCAN_ALT_V = 47, SCAN_ALT_B = 48, SCAN_ALT_N = 49,
              SCAN_ALT_M = 50;
constexpr int SCAN_F1 = 59, SCAN_F2 = 60, SCAN_F3 = 61, SCAN_F4 = 62, SCAN_F5 = 63, SCAN_F6 = 64, SCAN_F7 = 65,
              SCAN_F8 = 66, SCAN_F9 = 67, SCAN_F10 = 68;
constexpr int SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77, SCAN_END = 79,
              SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82, SCAN_DEL = 83;
constexpr int SCAN_SHIFT_F1 = 84, SCAN_SHIFT_F10 = 93;
constexpr int SCAN_CTRL_F1 = 94, SCAN_CTRL_F10 = 103;
constexpr int SCAN_ALT_F1 = 104, SCAN_ALT_F5 = 108, SCAN_ALT_F8 = 111, SCAN_ALT_F9 = 112;
constexpr int SCAN_CTRL_LEFT = 115;

// The word of a key alone or with Shift, Ctrl or Alt, as interrupt 16h gives it.
uint16_t bios_key_word(BiosKey key, KeyShift shift);

// The word of an ASCII byte (0 to 127): the scan code of the key that types it
// (for a control byte, the key typed with Ctrl) and the byte.
uint16_t bios_ascii_key(uint8_t byte);

// The word of Alt with a letter, a digit, "-" or "=", or 0 for other bytes.
uint16_t bios_alt_key(uint8_t byte);

// A key by its name: "F1" to "F10", "Home", "Up", "PgUp", "Left", "Right",
// "End", "Down", "PgDn", "Ins", "Del", "Tab", "Enter", "Esc", "Backspace".
bool bios_key_by_name(const std::string& name, BiosKey& key);
