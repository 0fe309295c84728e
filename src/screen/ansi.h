// The ANSI escape interpreter: colours and cursor movement sent by remote
// stations (the terminal window) and echoed locally (the input window).
// Everything that is not an escape sequence goes to teletype output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/window.h"

constexpr int ANSI_PARAM_BYTES = 208;

// States of an interpreter.
constexpr uint16_t ANSI_NORMAL = 0;
constexpr uint16_t ANSI_ESCAPE = 1;  // ESC seen
constexpr uint16_t ANSI_PARAMS = 2;  // inside the parameters
constexpr uint16_t ANSI_QUOTED = 3;  // inside a quoted string

struct ansi_interpreter {
    uint16_t state = ANSI_NORMAL;
    uint8_t params[ANSI_PARAM_BYTES] = {};  // one unsigned byte each; digits wrap at 256
    int16_t count = 0;                      // index of the parameter being collected
    uint16_t quote = 0;                     // the character that opened a quoted string
    uint16_t attr = 0;                      // current text attribute
    int16_t saved_col = 0, saved_row = 0;   // cursor kept by "s"
    uint8_t default_attr = 0;               // what "m" code 0 gives; set by ansi_reset
    bool cursor_follows = false;            // the hardware cursor follows the window cursor
};

// The received text's interpreter: the caller keeps the hardware cursor.
extern ansi_interpreter ansi_terminal;
// The input window's interpreter: the hardware cursor follows.
extern ansi_interpreter ansi_input;

// Both interpreters to their start, in the colours of the colour set.
void ansi_reset();
// One received character through ansi_terminal on the current terminal window.
void ansi_write_char(window* w, uint8_t ch);
// Received text through ansi_terminal, as ansi_write_char byte by byte would
// show it, each run between escape sequences written at once. The printable
// bytes (above 31) that came outside a sequence are appended to printable
// when it is given: what a received line collects.
void ansi_write_text(window* w, std::string_view text, std::string* printable = nullptr);
// One local character through ansi_input on the input window.
void ansi_echo_char(window* w, uint8_t ch);
// True while an escape sequence is pending.
bool ansi_in_sequence(const ansi_interpreter& instance);

// Both interpreters as at start, before any colours are known.
void ansi_interpreters_reset();
