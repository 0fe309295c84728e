#include "terminal/screens.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/settings.h"
#include "link/link.h"
#include "platform/bios.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "pms/beacon.h"
#include "pms/settings.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "terminal/capture.h"

window* main_frame = nullptr;
window* status_line = nullptr;
window* term_window_normal = nullptr;
window* term_window_tall = nullptr;
window* full_window = nullptr;
window* input_pane = nullptr;
window* saved_screens[4] = {};
window* terminal_window = nullptr;
window* input_window = nullptr;

screens_state screens;

namespace {

// A received byte to the printer, as the terminal echoes it.
void echo_to_printer(uint8_t b) {
    dos_fputc(b, dos_stdprn());
    // Carriage returns were already turned into line feeds, so the printer gets its return here.
    if (b == '\n') dos_fputc('\r', dos_stdprn());
}

// A received byte to the capture file, and the file's length on the status line.
void capture_byte(uint8_t b) {
    dos_fputc(b, capture.capture_file);
    window_print(status_line, format("%ld ", dos_ftell(capture.capture_file)), 1, 53, colour_set.main_text);
}

// Shows b in the terminal window as the display mode says.
void display_byte(uint8_t b) {
    if (screens.display_mode == 1) {
        for (int bit = 7; bit >= 0; --bit)
            window_tty_char(terminal_window, (b >> bit) & 1 ? '1' : '0', colour_set.tnc_text, false);
    } else if (screens.display_mode == 2) {
        for (char digit : format("%02x", b))
            window_tty_char(terminal_window, static_cast<uint8_t>(digit), colour_set.tnc_text, false);
        if (b == '\n') window_tty_char(terminal_window, '\n', colour_set.tnc_text, false);
    } else {
        ansi_write_char(terminal_window, b);
    }
}

}  // namespace

void terminal_show_char(uint8_t b) {
    if (b == '\a') {
        pc_console_write("\a");
        return;
    }
    if (b == '\n') return;
    if (b == '\r') b = '\n';
    if (screens.printer_echo == 1 && !ansi_in_sequence(ansi_terminal) && b != 27) echo_to_printer(b);
    int col, row;
    bios_get_cursor(col, row);
    if (capture.capture_active == 1 && capture.capture_paused == 0) capture_byte(b);
    display_byte(b);
    bios_set_cursor(col, row);
    if (screens.split_screen == 0) cursor_to_input_window();
}

namespace {

// Whether the terminal takes text in runs: not while the printer echoes it,
// a capture file takes it, or the bit or hex display shows it, each of which
// takes it byte by byte.
bool terminal_shows_runs() {
    return screens.display_mode == 0 && screens.printer_echo != 1 &&
           !(capture.capture_active == 1 && capture.capture_paused == 0);
}

// Shows a text as terminal_show_char byte by byte would; with printable, its
// bytes above 31 that come outside an escape sequence are appended there, as
// the received line collects them.
void show_text(std::string_view text, std::string* printable) {
    if (!terminal_shows_runs()) {
        for (char c : text) {
            if (printable && static_cast<uint8_t>(c) > 31 && !ansi_in_sequence(ansi_terminal)) *printable += c;
            terminal_show_char(static_cast<uint8_t>(c));
        }
        return;
    }
    int col, row;
    bios_get_cursor(col, row);
    // A bell rings, a line feed is dropped and a carriage return ends the
    // line; what lies between goes through the interpreter as it stands.
    // Each is rare in a text, so each is looked for on its own.
    while (!text.empty()) {
        size_t special = std::min({text.find('\a'), text.find('\n'), text.find('\r')});
        ansi_write_text(terminal_window, text.substr(0, special), printable);
        if (special == std::string_view::npos) break;
        if (text[special] == '\a') pc_console_write("\a");
        else if (text[special] == '\r') ansi_write_text(terminal_window, "\n", printable);
        text.remove_prefix(special + 1);
    }
    bios_set_cursor(col, row);
    if (screens.split_screen == 0) cursor_to_input_window();
}

}  // namespace

void terminal_show_text(std::string_view text) { show_text(text, nullptr); }

void terminal_show_received(std::string_view text, std::string& printable) { show_text(text, &printable); }

const std::string& history_line(int line) {
    return screens.history_ring[(screens.history_newest + 1 + line) % HISTORY_LINES];
}

void history_add(const std::string& text) {
    screens.history_newest = (screens.history_newest + 1) % HISTORY_LINES;
    screens.history_ring[screens.history_newest].assign(text, 0, HISTORY_LINE_MAX);
    // A marked block moves up with its lines; once it has left, no block is marked.
    if (screens.mark_start != -1) {
        --screens.mark_start;
        --screens.mark_end;
        if (screens.mark_start < 0) screens.mark_start = 0;
        if (screens.mark_end < 0) screens.mark_start = screens.mark_end = -1;
    }
}

namespace {

// "Radio Down" on the status line while the node has lost its radio, else
// "Replay End" once the recording played into it has been played out.
void show_radio_state() {
    if (!status_line) return;
    uint16_t status = link_status(link_io.link_port);
    const char* text = status & LINK_RADIO_DOWN     ? "Radio Down"
                       : status & LINK_REPLAY_ENDED ? "Replay End"
                                                    : "          ";
    window_print(status_line, text, 1, 21, colour_set.flag_text);
}

}  // namespace

void clock_update(const dos_tm& now) {
    int hour = gmt_hour(now.hour);
    screens.shown_time = {hour, now.minute, now.hundredths, now.second};
    int col, row;
    bios_get_cursor(col, row);
    cursor_hide();
    window_print(main_frame, format("%02d:%02d:%02d", hour, now.minute, now.second), 2, 2, colour_set.time_text);
    show_radio_state();
    if (screens.connect_shown == 1) {
        long elapsed = dos_calendar_time() - screens.connect_start;
        window_print(main_frame, format("%02ld:%02ld:%02ld", elapsed / 3600, (elapsed / 60) % 60, elapsed % 60), 2, 72,
                     colour_set.time_text);
    }
    bios_set_cursor(col, row);
    cursor_restore();
}

void clock_refresh() {
    if (screens.split_screen != 1) return;
    dos_tm now;
    dos_clock(now);
    if (now.second != screens.shown_time.second || now.minute != screens.shown_time.minute) clock_update(now);
}

void pms_show_mark() {
    if (!pms_online) {
        window_print(status_line, " ", 1, 38, colour_set.main_text);
        return;
    }
    uint8_t attr = colour_set.main_text;
    if (pms_beacon.pms_mail_waiting) attr |= 0x80;
    window_print(status_line, "P", 1, 38, attr);
}

void show_saved_screen(int n) {
    window* screen = saved_screens[n - 1];
    cursor_hide();
    window_open(screen, 1, 1);
    while (menu_wait_key() == KEY_F10) {
        screen_dump(screen, VIDEO_ROWS, VIDEO_COLS);
        cursor_hide();
    }
    // The window is closed and not destroyed, so the same screen can be shown again.
    window_close(screen);
    cursor_restore();
}

void clear_screen() {
    Regs r;
    r.set_ah(6);
    r.set_bh(7);
    // The corner counts from 0, hence the last row and column.
    r.set_dh(VIDEO_ROWS - 1);
    r.set_dl(VIDEO_COLS - 1);
    bios_int10(r);
    bios_set_cursor(0, 0);
}

void save_screen() {
    delete[] screens.saved_screen;
    screens.saved_screen = new uint16_t[VIDEO_CELLS];
    std::memcpy(screens.saved_screen, pc_video_ram(video_segment), VIDEO_CELLS * sizeof(uint16_t));
}

void restore_screen() {
    if (!screens.saved_screen) return;
    std::memcpy(pc_video_ram(video_segment), screens.saved_screen, VIDEO_CELLS * sizeof(uint16_t));
    delete[] screens.saved_screen;
    screens.saved_screen = nullptr;
}

void cursor_to_input_window() { window_goto(input_window, input_window->cur_row + 1, input_window->cur_col + 1); }

void screens_reset() {
    main_frame = status_line = term_window_normal = term_window_tall = full_window = input_pane = nullptr;
    terminal_window = input_window = nullptr;
    std::fill(std::begin(saved_screens), std::end(saved_screens), nullptr);
    delete[] screens.saved_screen;
    screens = {};
}
