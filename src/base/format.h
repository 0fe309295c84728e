// The program's C formats, used as they stand.
#pragma once

#include <string>

// The text that printf would print for format and its arguments.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What sscanf takes from text with format: the number of fields assigned.
int scan(const std::string& text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// The English three-letter name of a month, 1 to 12 ("Jan" to "Dec").
const char* month_name(int month);
