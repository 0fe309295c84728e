// The terminal screens: the windows of the main screen, the display of each
// received byte, the 500-line history, the clock and the saved screens.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "screen/window.h"

extern window* main_frame;
extern window* status_line;
extern window* term_window_normal;
extern window* term_window_tall;
extern window* full_window;
extern window* input_pane;
extern window* saved_screens[4];

extern window* terminal_window;  // where received text goes
extern window* input_window;     // where typed characters are echoed

// The time of day last drawn by the clock, its hour already in GMT.
struct shown_time_t {
    int hour = 0, minute = 0, hundredths = 0, second = 0;
};

constexpr int HISTORY_LINES = 500;
constexpr size_t HISTORY_LINE_MAX = 80;

// How the screens show what comes in, the history and the saved screen.
struct screens_state {
    int16_t split_screen = 1;  // 1, or 0 in full-screen mode
    int16_t connect_bar_hidden = 0;
    int16_t display_mode = 0;  // 0 text, 1 binary, 2 hex
    int16_t printer_echo = 0;
    int16_t connect_shown = 0;
    int32_t connect_start = 0;  // calendar seconds when the connection was shown
    shown_time_t shown_time;
    int16_t mark_start = -1;  // a marked block of history lines, or -1
    int16_t mark_end = -1;
    // The history as a ring: the newest line in history_ring[history_newest],
    // the oldest in the slot after it.
    std::string history_ring[HISTORY_LINES];
    int history_newest = HISTORY_LINES - 1;
    uint16_t* saved_screen = nullptr;  // the whole screen, between save and restore
};
extern screens_state screens;

void terminal_show_char(uint8_t b);
// Shows a text as terminal_show_char byte by byte would, its runs of plain
// text written to the terminal window at once.
void terminal_show_text(std::string_view text);
// Shows received text as terminal_show_text does, and appends to printable
// the bytes above 31 that came outside an escape sequence, as received_byte
// collects them into the received line.
void terminal_show_received(std::string_view text, std::string& printable);
// A line of the history: 0 the oldest, HISTORY_LINES - 1 the newest.
const std::string& history_line(int line);
// Adds the newest line, cut to HISTORY_LINE_MAX; the oldest goes.
void history_add(const std::string& text);
// Redraws the clock from the time of day the caller has read, and the time
// a shown connection has lasted.
void clock_update(const dos_tm& now);
// Redraws the status-line clock when the time of day has moved on since it was drawn.
void clock_refresh();
// The PMS mark at column 38 of the status line: blank while the PMS is
// offline, "P" while it takes logons, blinking while mail waits for the sysop.
void pms_show_mark();
// Shows saved screen n (1 to 4) until a key other than F10, which dumps it.
void show_saved_screen(int n);
// Blanks the whole screen and puts the cursor at the top-left corner.
void clear_screen();
void save_screen();
void restore_screen();
// Puts the cursor where typing goes: at the input window's cursor.
void cursor_to_input_window();

// The screens as at start: no windows (they go with window_reset), the
// split screen in text mode, an empty history, nothing marked or saved.
void screens_reset();
