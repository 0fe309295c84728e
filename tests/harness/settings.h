// The settings files the tests start the program with.
#pragma once

#include <string>

// The main settings: stream 1, no GMT offset, no printer or editor lines,
// ten empty function-key lines.
inline std::string main_settings() {
    std::string text = "1\r\n0\r\n\r\n\r\n";
    for (int i = 0; i < 10; ++i) text += "\"\",\"\",\"\",\"\"\r\n";
    return text;
}
