#include "core/command_keys.h"

#include <algorithm>
#include <array>

#include "base/format.h"
#include "base/settings.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/colour_edit.h"
#include "screen/help.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "script/script.h"
#include "script/timed.h"
#include "terminal/capture.h"
#include "terminal/connect_directory.h"
#include "terminal/keyboard.h"
#include "terminal/monitor.h"
#include "terminal/notepad.h"
#include "terminal/received.h"
#include "terminal/screens.h"
#include "terminal/shell.h"
#include "tools/browser.h"
#include "tools/history_view.h"
#include "tools/locator.h"
#include "tools/setup.h"
#include "transfer/uu.h"
#include "transfer/yapp_window.h"

namespace {

// The PC colour numbers 0 to 7 as ANSI colour numbers.
constexpr std::array<int, 8> ansi_colour_map = {0, 4, 2, 6, 1, 5, 3, 7};

// The windows of the split screen, kept while the full screen is up.
struct command_keys_state {
    window* saved_terminal_window = nullptr;
    window* saved_input_window = nullptr;
};
command_keys_state keys;

void cursor_to_input() { window_goto(input_window, input_window->cur_row + 1, input_window->cur_col + 1); }

// ">OFF>" or "<ON< " at a status-line column.
void show_mark(int col, bool on) {
    if (on) window_print(status_line, "<ON< ", 1, col, attr_inverse(colour_set.flag_text));
    else window_print(status_line, ">OFF>", 1, col, colour_set.flag_text);
}

// Up: the terminal window cleared, its cursor at the start of its last row.
void clear_terminal() {
    {
        fill_attr_scope fill(colour_set.tnc_text);
        window_clear(terminal_window);
    }
    terminal_window->cur_row = static_cast<int16_t>(terminal_window->rows - 1);
    terminal_window->cur_col = 0;
}

// Ctrl-Left: the connection display cleared.
void clear_connection() {
    if (screens.connect_bar_hidden) return;
    if (screens.split_screen == 1) {
        window_print(main_frame, std::string(62, ' '), 4, 17, colour_set.connect_text);
        window_print(main_frame, "AF1-Help", 2, 72, colour_set.time_text);
    }
    screens.connect_shown = 0;
    pms.caller_call.clear();
}

void toggle_local_echo() { terminal_keyboard.local_echo = !terminal_keyboard.local_echo; }

void toggle_bell() {
    received_lines.bell_off = !received_lines.bell_off;
    window_print(status_line, received_lines.bell_off ? " " : "\x0E", 1, 37, colour_set.main_text);
}

void toggle_printer() {
    screens.printer_echo = !screens.printer_echo;
    show_mark(74, screens.printer_echo);
}

void next_display_mode() { screens.display_mode = static_cast<int16_t>((screens.display_mode + 1) % 3); }

// Alt-K: the frame that takes a TNC out of KISS mode.
void leave_kiss() {
    for (uint8_t b : {uint8_t{0xC0}, uint8_t{0xFF}, uint8_t{0xC0}}) link_send_char(b);
}

// Alt-T: the GMT date and time typed as a line.
void send_date_time() {
    int32_t now = dos_calendar_time() - cfg.gmt_offset * 3600;
    dos_tm t;
    dos_split_time(now, t);
    typeahead_insert(format("%02d-%3s-%02d  ", t.day, month_name(t.month), t.year % 100) +
                     format("%02d:%02d:%02d", t.hour, t.minute, t.second) + "^M");
}

void end_command_mode() { link_command_mode(link_io.link_port); }

// F7 and F8: a colour picked for the foreground or the background, typed
// to the link as a colour sequence; F6 Normal (-1) sends the reset.
void remote_colour(int offer) {
    int a = colour_pick(ansi_input.attr, offer | PICK_NORMAL);
    std::string text;
    if (a == -1) {
        text = format("%c[0m", KEY_ESC);
    } else if (offer == PICK_FOREGROUND) {
        text = format("%c[%dm", KEY_ESC, 30 + ansi_colour_map[a & 7]);
        if (a & 8) text += format("%c[1m", KEY_ESC);
    } else {
        text = format("%c[%dm", KEY_ESC, 40 + ansi_colour_map[(a / 16) & 7]);
        if (a & 0x80) text += format("%c[5m", KEY_ESC);
    }
    typeahead_insert(text);
}

void remote_foreground() { remote_colour(PICK_FOREGROUND); }
void remote_background() { remote_colour(PICK_BACKGROUND); }

// F10: the terminal window to the printer or a file.
void dump_terminal() { screen_dump(terminal_window, terminal_window->rows, terminal_window->cols); }

// Down: the abort bytes twice, a second apart (as the PMS sends them when a
// user aborts), the PMS input ring emptied, then a line end as if typed.
void abort_sequence() {
    pms_send_cancel();
    pms_input_ring_clear();
    terminal_key(KEY_ENTER);
}

// Alt-O: the operator logs on to the PMS at the keyboard, with the node
// turning callers away meanwhile.
void local_pms() {
    if (!pms_configured || pms.pms_in_session) return;
    pms.caller_call.clear();
    link_stream_release(mh_stream());
    send_text("^MCONOK OFF^M", SEND_TYPED);
    link_wait_until_quiet(9);
    pms_session(PmsMode::local);
    send_text("^MCONOK ON^M", SEND_TYPED);
    link_stream_setup(8, mh_stream());
    pms_show_mark();
}

// Alt-F9: the PMS takes logons, or stops taking them.
void toggle_pms_online() {
    if (!pms_configured) return;
    pms_online = !pms_online;
    pms_show_mark();
}

// The input window's current row blanked and text shown on it, the cursor after it.
void show_on_input_row(const std::string& text) {
    int row = input_window->cur_row + 1;
    window_print(input_window, std::string(static_cast<size_t>(input_window->cols), ' '), row, 1, colour_set.user_text);
    window_print(input_window, text, row, 1, colour_set.user_text);
    window_goto(input_window, row, static_cast<int>(text.size()) + 1);
}

// Shift-Tab: steps back through the sent lines; Enter sends the one shown,
// Space gives up. The recalled line does not enter the ring again.
void recall_sent_lines() {
    if (screens.split_screen != 1) return;
    terminal_keyboard.recall_active = 1;
    int entry = (terminal_keyboard.sent_next + SENT_LINES - 1) % SENT_LINES;
    show_on_input_row(terminal_keyboard.sent_lines[entry]);
    for (;;) {
        int k = menu_wait_key();
        if (k == KEY_SHIFT_TAB) {
            entry = (entry + SENT_LINES - 1) % SENT_LINES;
            show_on_input_row(terminal_keyboard.sent_lines[entry]);
        } else if (k == KEY_SPACE || k == KEY_ENTER) {
            show_on_input_row("");
            if (k == KEY_ENTER) {
                for (char c : terminal_keyboard.sent_lines[entry]) terminal_key(static_cast<uint8_t>(c));
                terminal_key(KEY_ENTER);
            }
            break;
        }
    }
    terminal_keyboard.recall_active = 0;
}

// Alt-E: the editor on a named file.
void edit_named_file() {
    std::string name = file_name_dialog("", 0);
    if (!name.empty()) edit_file(name);
}

// Alt-G: the named script started in place of a running one; no name only
// stops the running one.
void perform_script() {
    std::string name = file_name_dialog("", 0);
    if (name.empty()) script_stop();
    else script_start(name);
}

// Alt-Q: the TNC reads its input from the named file ahead of the port.
void tnc_input_from_file() {
    if (link_io.link_input_file) dos_fclose(link_io.link_input_file);
    link_io.link_input_file = nullptr;
    std::string name = file_name_dialog("", 0);
    if (!name.empty()) link_io.link_input_file = dos_fopen(name, "rt");
}

// A box in the help colours, framed, not yet shown.
window* help_box(int rows, int cols) {
    window* box = window_box(rows, cols, colour_set.help_text, colour_set.help_border);
    return box;
}

// Shows a box with the cursor hidden until a key is pressed, then removes it.
void show_until_key(window* box, int row, int col) {
    cursor_hide();
    window_open(box, row, col);
    menu_wait_key();
    window_destroy(box);
    cursor_restore();
}

// The two columns of the Alt help box, rows 4 to 14.
constexpr const char* ALT_HELP_LEFT[] = {
    " Alt A - Toggle Local Echo   ", " Alt B - Toggle Connect Bell ", " Alt C - Connect Directory   ",
    " Alt D - Directory Browser   ", " Alt E - Edit File           ", " Alt G - Perform Script      ",
    " Alt H - This Help Screen    ", " Alt I - Info Screen         ", " Alt J - Monitor Connects    ",
    " Alt K - Exit Kiss Mode      ", " Alt L - Locator Calculations",
};
constexpr const char* ALT_HELP_RIGHT[] = {
    " Alt M - Monitor Data       ", " Alt N - Note Pad           ", " Alt O - Enter PMS locally  ",
    " Alt P - Toggle Printer     ", " Alt Q - TNC I/P From File  ", " Alt S - Change Setup       ",
    " Alt T - Send Date/Time     ", " Alt U - UUcode File        ", " Alt W - Toggle Connect Bar ",
    " Alt X - Exit Program       ", " Alt Z - Toggle Full Screen ",
};

// Alt-H: what every Alt key does.
void alt_help_box() {
    window* box = help_box(15, 61);
    {
        fill_attr_scope fill(colour_set.help_border);
        window_draw_line(box, 3, 1, 3, 61);
        window_draw_line(box, 3, 31, 15, 31);
    }
    window_print(box, " Alt Help Screen ", 2, 23, colour_set.help_header);
    for (int i = 0; i < 11; ++i) {
        window_print(box, ALT_HELP_LEFT[i], 4 + i, 2, colour_set.help_text);
        window_print(box, ALT_HELP_RIGHT[i], 4 + i, 32, colour_set.help_text);
    }
    window_print(box, " Press Any Key To Continue ", 15, 18, colour_set.help_footer);
    show_until_key(box, 6, 10);
}

// A line of the information box, centred on column 19 and kept inside the frame.
void print_centred(window* box, int row, const std::string& text) {
    std::string shown = text.substr(0, static_cast<size_t>(box->cols - 2));
    window_print(box, shown, row, centred_on(19, shown), colour_set.help_text);
}

// Alt-I: the version, the next timed event and the running script.
void information_box() {
    window* box = help_box(15, 37);
    window_draw_rule(box, 4, colour_set.help_border);
    print_centred(box, 2, "VORN Driver V 1.40");
    if (timed.timed_disabled) {
        print_centred(box, 11, "Timed Events Disabled");
    } else {
        print_centred(box, 10, format("Next Timed Event At %02d:%02d", timed.timed_hour, timed.timed_minute));
        print_centred(box, 11, format("Running '%s'", timed.timed_script.c_str()));
    }
    if (script_run.script_file)
        print_centred(box, 13, format("Executing '%s'", script_run.script_line.substr(0, 20).c_str()));
    else print_centred(box, 13, "No Script In Operation");
    window_print(box, " Press Any Key To Continue ", 15, 6, colour_set.help_footer);
    show_until_key(box, 6, 22);
}

// Copies count rows of cells from one window to another, each from its given first row (0-based).
void copy_rows(const window* from, int from_row, window* to, int to_row, int count) {
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < from->cols; ++c) {
            uint16_t cell = window_read_cell(from, c, from_row + r);
            window_write_cell(to, c, to_row + r, static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8));
        }
}

// Makes w the terminal window, shown at a screen row, with the old window's
// cursor moved down by shift rows (up when negative, never above the top).
void take_over_terminal(window* w, int screen_row, int shift) {
    window* old = terminal_window;
    terminal_window = w;
    window_open(w, screen_row, 1);
    w->cur_row = static_cast<int16_t>(std::max(0, old->cur_row + shift));
    w->cur_col = old->cur_col;
}

// Split screen: the rows of the connect bar given to the received text, or
// given back.
void toggle_connect_bar() {
    if (screens.connect_shown) return;
    screens.connect_bar_hidden = !screens.connect_bar_hidden;
    if (screens.connect_bar_hidden) {
        copy_rows(term_window_normal, 0, term_window_tall, 2, term_window_normal->rows);
        for (int row : {1, 2}) window_print(term_window_tall, std::string(80, ' '), row, 1, colour_set.tnc_text);
        window_close(terminal_window);
        // The top box closes above the window.
        window_print(main_frame, "\xC0", 3, 1, colour_set.main_border);
        window_print(main_frame, "\xD9", 3, 80, colour_set.main_border);
        window_print(main_frame, "\xC4", 3, 15, colour_set.main_border);
        take_over_terminal(term_window_tall, 4, 2);
    } else {
        copy_rows(term_window_tall, 2, term_window_normal, 0, term_window_normal->rows);
        window_close(terminal_window);
        window_print(main_frame, "Connected To", 4, 2, colour_set.connect_text);
        {
            fill_attr_scope fill(colour_set.main_border);
            window_draw_line(main_frame, 3, 15, 5, 15);
            window_draw_box(main_frame, 1, 1, 5, 80);
        }
        take_over_terminal(term_window_normal, 6, -2);
    }
}

// The full window is shown and hidden with all its 24 rows: its rows count
// only limits the text while the status line covers its last row.
void full_window_open() {
    int16_t rows = full_window->rows;
    full_window->rows = 24;
    window_open(full_window, 1, 1);
    full_window->rows = rows;
}

void full_window_close() {
    int16_t rows = full_window->rows;
    full_window->rows = 24;
    window_close(full_window);
    full_window->rows = rows;
}

// Full screen: the status line taken away from the last row, or put there.
void toggle_status_line() {
    if (status_line->shown) {
        window_close(status_line);
        full_window->rows = 24;
        return;
    }
    if (full_window->cur_row == full_window->rows - 1) {
        window_scroll(full_window, SCROLL_UP, colour_set.main_text);
        --full_window->cur_row;
    }
    window_open(status_line, 24, 1);
    full_window->rows = 23;
}

// Alt-W: the connect bar in the split screen, the status line in the full screen.
void toggle_bars() {
    if (screens.split_screen == 1) toggle_connect_bar();
    else toggle_status_line();
}

// Alt-D: the directory browser to look around in.
void browse_directory() {
    std::string path = "*.*";
    dir_browser(path, browser_mode::BROWSE);
}

// PgUp: the history view, unless an upload types its file.
void history_page_up() {
    if (!capture.upload_active) history_view();
}

struct KeyAction {
    int scan;
    void (*action)();
};

// The keys and what they do; scan codes not listed do nothing.
constexpr KeyAction KEY_ACTIONS[] = {
    {SCAN_F1, capture_toggle},
    {SCAN_F2, upload_toggle},
    {SCAN_F3, capture_pause},
    {SCAN_F4, [] { yapp_download(input_window); }},
    {SCAN_F5, [] { yapp_upload(input_window); }},
    {SCAN_F7, remote_foreground},
    {SCAN_F8, remote_background},
    {SCAN_F9, dos_shell},
    {SCAN_F10, dump_terminal},
    {SCAN_UP, clear_terminal},
    {SCAN_PGUP, history_page_up},
    {SCAN_END, end_command_mode},  // the TNC stream to command mode
    {SCAN_DOWN, abort_sequence},
    {SCAN_ALT_F9, toggle_pms_online},
    {SCAN_ALT_O, local_pms},
    {SCAN_SHIFT_TAB, recall_sent_lines},
    {SCAN_CTRL_LEFT, clear_connection},
    {SCAN_ALT_F1, help_screen},
    {SCAN_ALT_A, toggle_local_echo},
    {SCAN_ALT_D, browse_directory},
    {SCAN_ALT_B, toggle_bell},
    {SCAN_ALT_C, connect_directory},
    {SCAN_ALT_E, edit_named_file},
    {SCAN_ALT_G, perform_script},
    {SCAN_ALT_H, alt_help_box},
    {SCAN_ALT_I, information_box},
    {SCAN_ALT_J, monitor_connects},
    {SCAN_ALT_K, leave_kiss},
    {SCAN_ALT_L, locator_menu},
    {SCAN_ALT_M, next_display_mode},
    {SCAN_ALT_N, notepad},
    {SCAN_ALT_P, toggle_printer},
    {SCAN_ALT_Q, tnc_input_from_file},
    {SCAN_ALT_S, setup_menu},
    {SCAN_ALT_T, send_date_time},
    {SCAN_ALT_U, uu_menu},
    {SCAN_ALT_W, toggle_bars},
    {SCAN_ALT_Z, toggle_full_screen},
};

// Shift-F1..F10 and Ctrl-F1..F10 type their texts.
bool function_key_text(int scan) {
    if (scan >= SCAN_SHIFT_F1 && scan <= SCAN_SHIFT_F10)
        typeahead_insert(cfg.fkey_def[scan - SCAN_SHIFT_F1].shift_text);
    else if (scan >= SCAN_CTRL_F1 && scan <= SCAN_CTRL_F10)
        typeahead_insert(cfg.fkey_def[scan - SCAN_CTRL_F1].ctrl_text);
    else return false;
    return true;
}

// Alt-F5..F8 show saved screens 1 to 4.
bool saved_screen_key(int scan) {
    if (scan < SCAN_ALT_F5 || scan > SCAN_ALT_F8) return false;
    show_saved_screen(scan - SCAN_ALT_F5 + 1);
    return true;
}

}  // namespace

// Alt-Z: the full window for everything, or back to the split screen.
void toggle_full_screen() {
    screens.split_screen = !screens.split_screen;
    if (screens.split_screen == 0) {
        keys.saved_terminal_window = terminal_window;
        keys.saved_input_window = input_window;
        terminal_window = input_window = full_window;
        window_close(status_line);
        full_window_open();
        if (full_window->rows == 23) window_open(status_line, 24, 1);
    } else {
        window_close(status_line);
        full_window_close();
        window_open(status_line, 18, 1);
        terminal_window = keys.saved_terminal_window;
        input_window = keys.saved_input_window;
        monitor_draw_title();
    }
}

void command_key(int scan) {
    if (function_key_text(scan)) return;
    if (!saved_screen_key(scan)) {
        const KeyAction* found = nullptr;
        for (const KeyAction& k : KEY_ACTIONS)
            if (k.scan == scan) found = &k;
        if (!found) return;
        found->action();
    }
    cursor_to_input();
}

bool history_key(int k) {
    if (k != KEY_TAB || capture.upload_active) return false;
    history_view();
    return true;
}

int exit_dialog() {
    window* box = window_box(4, 25, colour_set.menu_text, colour_set.menu_border);
    window_print(box, " Alt X Pressed ! ", 1, 5, colour_set.menu_header);
    window_print(box, "Exit Program ?  Yes  No", 2, 2, colour_set.menu_text);
    window_open(box, 10, 28);
    menu_add(18, 2, "Yes", "Exit to DOS");
    menu_add(23, 2, "No", "Continue Program");
    int choice = menu_run(box, 1);
    window_destroy(box);
    cursor_to_input();
    return choice == 0 ? 1 : 0;
}

void command_keys_reset() { keys = {}; }
