#include "terminal/command_keys.h"

#include <array>

#include "core/config.h"
#include "core/format.h"
#include "link/link.h"
#include "platform/dos.h"
#include "screen/colour.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "terminal/heard.h"
#include "terminal/keyboard.h"
#include "terminal/received.h"
#include "terminal/screens.h"

int16_t bell_off = 0;

namespace {


// ">OFF>" or "<ON< " at a status-line column.
void show_mark(int col, bool on) {
    if (on) window_print(status_line, "<ON< ", 1, col, attr_inverse(colour_set.flag_text));
    else window_print(status_line, ">OFF>", 1, col, colour_set.flag_text);
}

// Up: the terminal window cleared, its cursor at the start of its last row.
void clear_terminal() {
    fill_attr = colour_set.tnc_text;
    window_clear(terminal_window);
    fill_attr = 7;
    terminal_window->cur_row = static_cast<int16_t>(terminal_window->rows - 1);
    terminal_window->cur_col = 0;
}

// Ctrl-Left: the connection display cleared.
void clear_connection() {
    if (connect_bar_hidden) return;
    if (split_screen == 1) {
        window_print(main_frame, std::string(62, ' '), 4, 17, colour_set.connect_text);
        window_print(main_frame, "AF1-Help", 2, 72, colour_set.time_text);
    }
    connect_shown = 0;
    caller_call.clear();
}

void toggle_local_echo() { local_echo = !local_echo; }

void toggle_bell() {
    bell_off = !bell_off;
    window_print(status_line, bell_off ? " " : "\x0E", 1, 37, colour_set.main_text);
}

void toggle_printer() {
    printer_echo = !printer_echo;
    show_mark(74, printer_echo);
}

void next_display_mode() { display_mode = static_cast<int16_t>((display_mode + 1) % 3); }

// Alt-K: the frame that takes a TNC out of KISS mode.
void leave_kiss() {
    for (uint8_t b : {0xC0, 0xFF, 0xC0}) link_send_char(b);
}

// Alt-T: the GMT date and time typed as a line.
void send_date_time() {
    int32_t now = dos_calendar_time() - gmt_offset * 3600;
    dos_tm t;
    dos_split_time(now, t);
    typeahead_insert(format("%02d-%3s-%02d  ", t.day, month_name(t.month), t.year % 100) +
                     format("%02d:%02d:%02d", t.hour, t.minute, t.second) + "^M");
}

void end_command_mode() { link_command_mode(link_port); }

struct KeyAction {
    int scan;
    void (*action)();
};

// The keys and what they do; scan codes not listed do nothing.
constexpr KeyAction KEY_ACTIONS[] = {
    {72, clear_terminal},      // Up
    {79, end_command_mode},    // End: the TNC stream to command mode
    {115, clear_connection},   // Ctrl-Left
    {30, toggle_local_echo},   // Alt-A
    {48, toggle_bell},         // Alt-B
    {46, connect_directory},   // Alt-C
    {36, monitor_connects},    // Alt-J
    {37, leave_kiss},          // Alt-K
    {50, next_display_mode},   // Alt-M
    {49, notepad},             // Alt-N
    {25, toggle_printer},      // Alt-P
    {20, send_date_time},      // Alt-T
};

// Shift-F1..F10 (84 to 93) and Ctrl-F1..F10 (94 to 103) type their texts.
bool function_key_text(int scan) {
    if (scan >= 84 && scan <= 93) typeahead_insert(fkey_def[scan - 84].shift_text);
    else if (scan >= 94 && scan <= 103) typeahead_insert(fkey_def[scan - 94].ctrl_text);
    else return false;
    return true;
}

}  // namespace

void command_key(int scan) {
    if (function_key_text(scan)) return;
    for (const KeyAction& k : KEY_ACTIONS) {
        if (k.scan != scan) continue;
        k.action();
        window_goto(input_window, input_window->cur_row + 1, input_window->cur_col + 1);
        return;
    }
}

int exit_dialog() {
    window* box;
    fill_attr = colour_set.menu_text;
    window_create(4, 25, box);
    fill_attr = colour_set.menu_border;
    window_draw_box(box, 1, 1, 4, 25);
    fill_attr = 7;
    window_print(box, " Alt X Pressed ! ", 1, 5, colour_set.menu_header);
    window_print(box, "Exit Program ?  Yes  No", 2, 2, colour_set.menu_text);
    window_open(box, 10, 28);
    menu_add(18, 2, "Yes", "Exit to DOS");
    menu_add(23, 2, "No", "Continue Program");
    int choice = menu_run(box, 1);
    window_destroy(box);
    window_goto(input_window, input_window->cur_row + 1, input_window->cur_col + 1);
    return choice == 0 ? 1 : 0;
}
