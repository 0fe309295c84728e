// The three single-line input fields. The result is the buffer, empty when
// the operator pressed Esc.
#pragma once

#include <string>

struct window;

// Where a field stands: the 1-based window row and column of its first
// character, and the largest number of characters it takes.
struct input_place {
    int row;
    int col;
    int max;
};

// Whether a field takes a file name, which the directory browser may pick.
enum class input_browse { NONE, FILE_NAME };

// Reads a word without blanks into the buffer, which starts empty.
void input_token(window* w, std::string& buffer, input_place at, input_browse browse = input_browse::NONE);
// Edits the text already in the buffer (and already shown); blanks allowed.
void input_field(window* w, std::string& buffer, input_place at, input_browse browse = input_browse::NONE);
// Both with input_browse::FILE_NAME take a file name: an empty one becomes
// "*.*", and a name with a wildcard ("*" or "?") goes to the installed file
// picker; the file chosen there, or an empty buffer after Esc, is the result.

// Edits a string of decimal digits already in the buffer (and already shown).
void input_digits(window* w, std::string& buffer, input_place at);

// Lets the operator pick a file from a pattern such as "*.TXT": the pattern
// becomes the file chosen, or an empty text when none was.
using InputBrowser = void (*)(std::string& pattern);
// Makes browser the file picker of the file-name fields. Until one is
// installed a pattern picks nothing, as if the operator had left with Esc.
void input_browser_set(InputBrowser browser);
