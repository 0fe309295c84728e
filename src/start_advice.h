// What the operator is told after a start-up failure, once the screen has
// been released: beside the program's own message, the path it looked for
// and what to do about it.
#pragma once

#include <string>

// The advice for a program that ended with console text (its last line is the
// message a fatal error ended it with), for the home directory (ending in
// "/") and the name of the main settings file; empty for an end that needs
// none. Each line starts with "vorn: ".
std::string start_failure_advice(const std::string& console, const std::string& home, const std::string& settings_name);
