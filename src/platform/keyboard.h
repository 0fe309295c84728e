// The BIOS keyboard's key words: scan code in the high byte, character in the
// low byte (0 for extended keys), for the keys of a US keyboard.
#pragma once

#include <cstdint>
#include <string>

// The keys without a character of their own, and those with a key word of
// their own whatever the character.
enum class BiosKey {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
    HOME, UP, PGUP, LEFT, RIGHT, END, DOWN, PGDN, INS, DEL,
    TAB, ENTER, BACKSPACE, ESCAPE,
    COUNT
};

enum class KeyShift { NORMAL, SHIFT, CTRL, ALT };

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
