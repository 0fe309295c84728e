// The BIOS keyboard's key words: scan code in the high byte, character in the
// low byte (0 for extended keys), for the keys of a US keyboard.
#pragma once

#include <cstdint>
#include <string>

// The key word of a typed character (1 to 255): the scan code of the key that
// gives it, or 0 for characters no key gives (they come with scan code 0).
uint16_t bios_char_key(uint8_t c);

enum class KeyShift { NONE, SHIFT, CTRL, ALT };

// A key without a character of its own, by name ("F1" to "F10", "Home", "Up",
// "PgUp", "Left", "Right", "End", "Down", "PgDn", "Ins", "Del", "Tab",
// "Enter", "Esc", "Backspace", "A" to "Z" for Alt) with a shift state.
// 0 when the combination gives no key.
uint16_t bios_named_key(const std::string& name, KeyShift shift);
