// Dialog building blocks: the fatal error box and the field splitter.
#pragma once

#include <optional>
#include <string>

// Shows the message in a "System Error" box, leaves it on the screen, writes
// the message to the console and ends the program with exit code 1.
[[noreturn]] void fatal_error(const std::string& message);

// Splits a line at a delimiter character. With a text, copies it (at most 255
// characters) and returns its first field; with nullptr, returns the next
// field of the same copy; nothing once the copy is used up. A field ending in
// a line feed loses it.
std::optional<std::string> next_field(const char* text, char delimiter);

// The dialogs as at start: no fatal error box (the window itself goes with
// window_reset), nothing being split.
void dialog_reset();
