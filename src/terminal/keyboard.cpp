#include "terminal/keyboard.h"

#include <cctype>
#include <cstdlib>

#include "base/format.h"
#include "link/link.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "script/responder.h"
#include "script/script.h"
#include "terminal/capture.h"
#include "terminal/received.h"
#include "terminal/screens.h"

terminal_keyboard_state terminal_keyboard;

namespace {

// The type-ahead from the read position on ("" once it is used up).
std::string_view typeahead_rest() {
    if (terminal_keyboard.typeahead_pos >= terminal_keyboard.typeahead_buffer.size()) return {};
    return std::string_view(terminal_keyboard.typeahead_buffer).substr(terminal_keyboard.typeahead_pos);
}

// The decimal number at the start of text, 0 when there is none.
int leading_number(std::string_view text) { return atoi(std::string(text.substr(0, 8)).c_str()); }

// A function key escape: key n of the row whose first key is first (the
// codes count down as the scan codes count up); none_code when there is no
// number or it is 0.
int function_key(std::string_view number, int first, int none_code) {
    int n = leading_number(number);
    return n == 0 ? none_code : first - (n - 1);
}

// The key code a "{...}" escape names; text starts after the brace.
int brace_key(std::string_view text) {
    auto starts = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
    if (!text.empty() && isdigit(static_cast<unsigned char>(text[0]))) return -leading_number(text);
    if (starts("PU")) return KEY_PGUP;
    if (starts("PD")) return KEY_PGDN;
    if (text.size() >= 2 && text[0] == 'C') {
        static constexpr struct {
            char letter;
            int code;
        } cursor_keys[] = {{'U', KEY_UP},    {'D', KEY_DOWN}, {'L', KEY_LEFT},
                           {'R', KEY_RIGHT}, {'H', KEY_HOME}, {'E', KEY_END}};
        for (auto [letter, code] : cursor_keys)
            if (text[1] == letter) return code;
    }
    if (starts("CF")) return function_key(text.substr(2), KEY_CTRL_F1, 0);
    if (starts("SF")) return function_key(text.substr(2), KEY_SHIFT_F1, 0);
    if (starts("F")) return function_key(text.substr(1), KEY_F1, 0);
    if (starts("AF")) return function_key(text.substr(2), KEY_ALT_F1, KEY_ALT_F);
    if (text.size() >= 2 && text[0] == 'A' && text[1] >= 'A' && text[1] <= 'Z')
        return -(bios_alt_key(static_cast<uint8_t>(text[1])) >> 8);
    return 0;
}

// The type-ahead is typed out, or its rest thrown away. A reply lets the
// script go on; a function-key text only empties the type-ahead, so that it
// never ends what a waiting script waits for.
void typeahead_finished() {
    if (script_run.script_state == SCRIPT_REPLY) script_continue();
    else typeahead_reset();
}

// The next key of the type-ahead, with its escapes.
int typeahead_key() {
    std::string_view rest = typeahead_rest();
    if (rest.empty()) {
        typeahead_finished();
        return 0;
    }
    char c = rest[0];
    char next = rest.size() > 1 ? rest[1] : '\0';
    if (c == '^') {
        terminal_keyboard.typeahead_pos += 2;
        if (next == '^') return '^';
        if ((next >= 'A' && next <= 'Z') || next == '[') return next - 64;
        if (next == '.') {
            pc_delay(500);
            return 0;
        }
        terminal_keyboard.typeahead_pos -= 1;
        return '^';
    }
    if (c == '{') {
        if (next == '{') {
            terminal_keyboard.typeahead_pos += 2;
            return '{';
        }
        int key = brace_key(rest.substr(1));
        size_t close = rest.find('}');
        if (close == std::string_view::npos) typeahead_finished();  // the rest is thrown away
        else terminal_keyboard.typeahead_pos += close + 1;
        return key;
    }
    ++terminal_keyboard.typeahead_pos;
    return static_cast<uint8_t>(c);
}

// The next character of the upload file, as if typed.
int upload_key() {
    int c = dos_feof(capture.upload_file) ? DOS_EOF : dos_fgetc(capture.upload_file);
    if (c == DOS_EOF) {
        upload_stop();
        return 0;
    }
    window_print(status_line, format("%ld ", static_cast<long>(capture.upload_length - dos_ftell(capture.upload_file))),
                 1, 53, colour_set.main_text);
    return c == '\n' ? '\r' : c;
}

// The terminal's keys: the upload file, then the type-ahead, then the keyboard.
int terminal_read_key() {
    if (capture.upload_active) return upload_key();
    if (script_run.script_state == SCRIPT_REPLY || terminal_keyboard.typeahead_playing == 1) return typeahead_key();
    return bios_key();
}

}  // namespace

void terminal_key(int k) {
    terminal_keyboard_state& kb = terminal_keyboard;
    std::string completed;
    bool line_done = false;
    if (!kb.recall_active) {
        if (k >= 32 && k <= 126 && !ansi_in_sequence(ansi_input)) kb.input_line += static_cast<char>(k);
        if (k == KEY_BACKSPACE && !kb.input_line.empty()) kb.input_line.pop_back();
        if (k == KEY_ENTER || static_cast<int>(kb.input_line.size()) == input_window->cols) {
            kb.sent_lines[kb.sent_next] = kb.input_line;
            kb.sent_next = static_cast<int16_t>((kb.sent_next + 1) % SENT_LINES);
            completed = kb.input_line;
            line_done = true;
            kb.input_line.clear();
        }
    }
    if (kb.local_echo == 1) ansi_echo_char(input_window, k == KEY_ENTER ? '\n' : static_cast<uint8_t>(k));
    link_send_char(static_cast<uint8_t>(k));
    if (line_done && completed == "@") password_responder();
}

void terminal_attach() {
    key_reader_set(terminal_read_key);
    link_terminal_set({
        [](uint8_t c) { terminal_key(c); },
        [](uint8_t c) { ansi_echo_char(input_window, c == '\r' ? '\n' : c); },
        [] {
            if (capture.upload_active) upload_stop();
        },
        terminal_show_char,
    });
}

void typeahead_insert(const std::string& text) {
    std::string rest(typeahead_rest());
    // The buffer holds 1024 bytes with its NUL: a text that does not fit with
    // the unread rest is refused whole, so nothing already waiting is lost.
    if (text.size() + rest.size() + 1 > TYPEAHEAD_SIZE) return;
    terminal_keyboard.typeahead_buffer = text + rest;
    terminal_keyboard.typeahead_pos = 0;
    terminal_keyboard.typeahead_playing = 1;
}

void typeahead_reset() {
    terminal_keyboard.typeahead_buffer.clear();
    terminal_keyboard.typeahead_pos = 0;
    terminal_keyboard.typeahead_playing = -1;
}

void terminal_keyboard_reset() { terminal_keyboard = {}; }
