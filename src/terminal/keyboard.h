// Keyboard input: the terminal's key reader with its three sources (the
// upload file, the type-ahead with its escapes, the BIOS keyboard), and the
// input line that typed keys build and send.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "screen/keys.h"

constexpr size_t TYPEAHEAD_SIZE = 1024;
constexpr int SENT_LINES = 16;

// The type-ahead, the input line and the lines sent.
struct terminal_keyboard_state {
    std::string typeahead_buffer;    // the text, at most TYPEAHEAD_SIZE - 1 characters
    size_t typeahead_pos = 0;        // next character to deliver
    int16_t typeahead_playing = -1;  // 1 while an inserted text is typed, -1 otherwise

    std::string input_line;  // typed since the last line was sent
    std::string sent_lines[SENT_LINES];
    int16_t sent_next = 0;
    int16_t recall_active = 0;  // a recalled line is being typed
    int16_t local_echo = 1;
};
extern terminal_keyboard_state terminal_keyboard;

// Makes the terminal the source of read_key and hands the link the terminal
// functions it calls back: typed and shown text, an upload a key abandons,
// bytes read away in debug mode.
void terminal_attach();
// An ordinary key: into the input line, echoed, and sent to the TNC.
void terminal_key(int k);
// Puts text in front of the unread rest of the type-ahead and plays it.
void typeahead_insert(const std::string& text);
// Empties the type-ahead and stops playing it.
void typeahead_reset();

// Keyboard input as at start: no type-ahead, an empty input line, no lines
// sent, local echo on.
void terminal_keyboard_reset();
