// Keys by the names tests give them.
#pragma once

#include <cstdint>
#include <string>

// The BIOS key word of a named key ("Alt-X", "Shift-F3", "Enter", "a"), or 0.
uint16_t key_word_by_name(const std::string& name);
