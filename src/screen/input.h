// The three single-line input fields. row and col are the 1-based window
// position of the field's first character, max the largest number of
// characters; the result is the buffer, empty when the operator pressed Esc.
#pragma once

#include <string>

struct window;

// Reads a word without blanks into the buffer, which starts empty.
void input_token(window* w, std::string& buffer, int row, int col, int max, int browse);
// Edits the text already in the buffer (and already shown); blanks allowed.
void input_field(window* w, std::string& buffer, int row, int col, int max, int browse);
// Both with browse 1 take a file name: an empty one becomes "*.*", and a name
// with a wildcard ("*" or "?") opens the directory browser on it in select
// mode; the file chosen there, or an empty buffer after Esc, is the result.

// Edits a string of decimal digits already in the buffer (and already shown).
void input_digits(window* w, std::string& buffer, int row, int col, int max);
