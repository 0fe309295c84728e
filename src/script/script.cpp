// The statements of a script are not interpreted yet: until they are, every
// script is a file that cannot be run, so none starts and nothing waits.
#include "script/script.h"

#include "platform/dos.h"
#include "terminal/keyboard.h"

DosFile* script_file = nullptr;
int16_t script_state = SCRIPT_NONE;
std::string match_line;

namespace {

constexpr size_t MATCH_LINE_MAX = 255;

}  // namespace

void script_start(const std::string&) {
    if (script_file) dos_fclose(script_file);
    script_file = nullptr;
    script_state = SCRIPT_NONE;
}

void script_continue() {
    typeahead_reset();
    script_state = SCRIPT_NONE;
}

void script_match_char(uint8_t c) {
    if (c == '\r') {
        match_line.clear();
        return;
    }
    if (match_line.size() >= MATCH_LINE_MAX) return;
    match_line += static_cast<char>(c);
}

void script_match_line(const std::string&) {}

void script_reset() {
    script_file = nullptr;
    script_state = SCRIPT_NONE;
    match_line.clear();
}
