#include "terminal/monitor.h"

#include <vector>

#include "base/format.h"
#include "screen/colour.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "script/script.h"
#include "terminal/heard.h"
#include "terminal/screens.h"

monitor_state monitor;

namespace {

constexpr size_t MONITOR_CALL_MIN = 2;

// ---- The monitor's display ---------------------------------------------------

// A carriage return, as the terminal window shows one.
void monitor_new_line() { terminal_show_char('\r'); }

// The line before the current one of the frame was empty.
bool previous_line_empty() {
    return monitor.monitor_index > 0 && monitor.monitor_lines[monitor.monitor_index - 1].empty();
}

// A text line of a frame of the pair: shown unless it repeats the line at
// the same place of the frame shown before.
void monitor_text(const std::string& line) {
    if (!monitor.monitor_collecting) return;
    std::string text = line.substr(0, MONITOR_LINE_MAX);
    if (text != monitor.monitor_lines[monitor.monitor_index]) {
        if (monitor.monitor_newline) monitor_new_line();
        if (previous_line_empty()) monitor_new_line();
        for (char c : text) terminal_show_char(static_cast<uint8_t>(c));
        monitor.monitor_lines[monitor.monitor_index] = text;
        if (monitor.monitor_index < MONITOR_LINES - 1) monitor.monitor_lines[monitor.monitor_index + 1].clear();
    }
    monitor.monitor_newline = 1;
    if (monitor.monitor_index < MONITOR_LINES - 1) ++monitor.monitor_index;
}

// A header of the pair: its frame's text starts; a change of direction
// starts a new line.
void monitor_pair_header(int direction) {
    if (previous_line_empty()) monitor_new_line();
    monitor.monitor_collecting = 1;
    monitor.monitor_newline = direction != monitor.monitor_last_dir;
    monitor.monitor_last_dir = static_cast<int16_t>(direction);
    // The frame's text on the header line follows the line's first colon.
    size_t colon = script_run.match_line.find(':');
    std::string text = colon == std::string::npos ? std::string() : script_run.match_line.substr(colon + 1);
    monitor.monitor_index = 0;
    if (!text.empty()) monitor_text(text);
}

// A header of some other frame: its text is not shown.
void monitor_other_header() {
    if (monitor.monitor_newline && previous_line_empty()) monitor_new_line();
    monitor.monitor_collecting = 0;
    monitor.monitor_newline = 0;
    monitor.monitor_index = 0;
}

// ---- Alt-J -------------------------------------------------------------------

// A connection heard as its row of the Alt-J boxes.
std::string pair_text(const heard_pair& p) { return format("%9s <> %-9s", p.source.c_str(), p.destination.c_str()); }

// The box of the ten connections heard, with its footer, shown.
window* calls_box(const char* footer, int footer_col) {
    window* box = menu_box(12, 26);
    window_print(box, " Last Heard Calls ", 1, 5, colour_set.menu_header);
    window_print(box, footer, 12, footer_col, colour_set.menu_footer);
    window_open(box, 7, 27);
    return box;
}

// "List Calls": the ten connections heard, until a key is pressed.
void list_calls() {
    window* box = calls_box(" Return To Continue ", 4);
    for (int i = 0; i < HEARD_PAIRS; ++i)
        window_print(box, pair_text(heard.heard_connects[i]), 2 + i, 3, colour_set.menu_text);
    cursor_hide();
    menu_wait_key();
    cursor_restore();
    window_destroy(box);
}

// "Monitor Call": the chosen connection becomes the monitored pair; an
// unused entry switches monitoring off.
void monitor_call() {
    window* box = calls_box(" ESC To Exit ", 7);
    for (int i = 0; i < HEARD_PAIRS; ++i) menu_add(3, 2 + i, pair_text(heard.heard_connects[i]), "");
    int choice = menu_run(box, 0);
    window_destroy(box);
    if (choice < 0) return;
    monitor.monitor_pair.first = heard.heard_connects[choice].source;
    monitor.monitor_pair.second = heard.heard_connects[choice].destination;
    monitor.monitor_pair.monitoring = !monitor.monitor_pair.first.empty();
    if (screens.split_screen == 1) monitor_draw_title();
}

// "Cancel Monitor": no pair is followed any more.
void cancel_monitor() {
    monitor.monitor_pair = monitor_pair_t{};
    if (screens.split_screen == 1) monitor_draw_title();
}

}  // namespace

// ---- The QSO monitor -------------------------------------------------------------

int monitor_classify(const std::string& line) {
    monitor_header h = monitor_header_parse(line);
    if (!h.is_header || !call_length_within(h.source, MONITOR_CALL_MIN) ||
        !call_length_within(h.destination, MONITOR_CALL_MIN))
        return MONITOR_NOT_HEADER;
    const monitor_pair_t& pair = monitor.monitor_pair;
    if (h.source == pair.first && h.destination == pair.second) return MONITOR_FIRST_TO_SECOND;
    if (h.source == pair.second && h.destination == pair.first) return MONITOR_SECOND_TO_FIRST;
    return MONITOR_OTHER_FRAME;
}

void monitor_line() {
    int direction = monitor_classify(script_run.match_line);
    if (direction == MONITOR_FIRST_TO_SECOND || direction == MONITOR_SECOND_TO_FIRST) monitor_pair_header(direction);
    else if (direction == MONITOR_OTHER_FRAME) monitor_other_header();
    else monitor_text(script_run.match_line);
}

void monitor_draw_title() {
    window_draw_rule(main_frame, 17, colour_set.main_border);
    const monitor_pair_t& pair = monitor.monitor_pair;
    if (!pair.monitoring) return;
    std::string title = format(" Monitoring %s <> %s ", pair.first.c_str(), pair.second.c_str());
    window_print(main_frame, title, 17, 41 - static_cast<int>(title.size()) / 2, colour_set.main_text);
}

void monitor_connects() {
    std::vector<std::string> options = {"List Calls", "Monitor Call"};
    if (monitor.monitor_pair.monitoring) options.push_back("Cancel Monitor");
    switch (ask_choice(0, "Select Option", options)) {
    case 0: list_calls(); break;
    case 1: monitor_call(); break;
    case 2: cancel_monitor(); break;
    default: break;
    }
}

void monitor_reset() { monitor = {}; }
