// The password responder: reads a challenge from the link and answers it with
// characters picked out of the Shift-F10 and Ctrl-F10 texts.
#include "script/responder.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/settings.h"
#include "link/link.h"
#include "platform/pc.h"
#include "screen/keys.h"
#include "screen/menu.h"

namespace {

constexpr size_t CHALLENGE_LINE_MAX = 40;  // each of the three 41-byte line buffers
constexpr size_t GRID_LINE_BELOW = 10;     // a first line shorter than this is a grid challenge
constexpr long GRID_COLS = 8;              // the Ctrl-F10 text as a grid of 8 to a row
constexpr long KEY_TEXT_FIELD = 65;        // the function-key texts are kept in 65-byte fields
constexpr int PASSWORD_KEY = 9;            // cfg.fkey_def entry of F10

// Reads one line of the challenge from the link, keeping at most 40
// characters. While nothing waits on the link the keyboard is polled: false
// when a key ended the wait (the key is taken).
bool challenge_read_line(std::string& line) {
    line.clear();
    for (;;) {
        int c = link_read_char();
        if (c < 0) {
            if (read_key() != 0) return false;
            pc_idle();
            continue;
        }
        if (c == '\r' || c == '\n') return true;
        if (line.size() < CHALLENGE_LINE_MAX) line += static_cast<char>(c);
    }
}

// The numbers of a challenge line: the first from the start of the line, each
// further one after the next blank, runs of blanks skipped. Text that is no
// number counts as 0, as the C runtime reads it.
std::vector<long> challenge_numbers(const std::string& line) {
    std::vector<long> numbers;
    size_t pos = line.find_first_not_of(' ');
    while (pos != std::string::npos) {
        numbers.push_back(strtol(line.c_str() + pos, nullptr, 10));
        pos = line.find(' ', pos);
        if (pos != std::string::npos) pos = line.find_first_not_of(' ', pos);
    }
    return numbers;
}

// Sends the character at pos of a function-key text, taken as its 65-byte
// field: past the end of the text the field holds NULs. A number pointing
// outside the field sends nothing for that number.
void send_key_text_char(const std::string& text, long pos) {
    if (pos < 0 || pos >= KEY_TEXT_FIELD) return;
    link_send_char(static_cast<size_t>(pos) < text.size() ? static_cast<uint8_t>(text[static_cast<size_t>(pos)]) : 0);
}

}  // namespace

void password_responder() {
    if (ask_choice(0, "Enter Password", {"Yes", "No"}) != 0) return;
    std::string lines[3];
    if (!challenge_read_line(lines[0])) return;
    if (lines[0].size() < GRID_LINE_BELOW) {
        // Grid form: number n is row n / 10 and column n mod 10 of the Ctrl-F10 grid.
        for (long n : challenge_numbers(lines[0]))
            send_key_text_char(cfg.fkey_def[PASSWORD_KEY].ctrl_text, n / 10 * GRID_COLS + n % 10);
    } else {
        // List form: one of three lines, each as likely, picks from the Shift-F10 text.
        if (!challenge_read_line(lines[1]) || !challenge_read_line(lines[2])) return;
        int pick = rand() % 32768 * 3 / 32768;
        for (long n : challenge_numbers(lines[pick])) send_key_text_char(cfg.fkey_def[PASSWORD_KEY].shift_text, n);
    }
    link_send_char('\r');
}
