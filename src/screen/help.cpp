// The function-key help screen and the start-up box.
#include "screen/help.h"

#include <string>

#include "base/format.h"
#include "base/settings.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"

namespace {

// The fixed texts of a function key: its Normal and its Alt column.
struct help_key_text {
    const char* normal;
    const char* alt;
};

// F1 to F10, trailing blanks as the screen has them.
constexpr help_key_text HELP_KEYS[FKEY_COUNT] = {
    {"ASCII DOWNLOAD", "HELP SCREEN"}, {"ASCII UPLOAD ", "START MARKER"}, {"PAUSE DOWNLOAD", "END MARKER"},
    {"YAPP DOWNLOAD", "CLEAR MARKER"}, {"YAPP UPLOAD  ", "SCREEN 1"},     {"             ", "SCREEN 2"},
    {"SET F/G TEXT ", "SCREEN 3"},     {"SET B/G TEXT ", "SCREEN 4"},     {"DOS SHELL    ", "TOGGLE PMS"},
    {"DUMP SCREEN  ", "DUMP BLOCK"},
};

// Columns of the table: the key, the four ways of pressing it, and the
// vertical lines between them.
constexpr int KEY_COL = 7, NORMAL_COL = 18, SHIFT_COL = 34, CTRL_COL = 50, ALT_COL = 66;
constexpr int DIVIDER_COLS[] = {16, 32, 48, 64};

const std::string HELP_FOOTNOTE = "Tab - Swap Screen, Shift Tab - History, Alt H - Utility Menu";

// Steps of the start-up box's wait: 20 looks for a key, 250 ms apart.
constexpr int ABOUT_STEPS = 20;
constexpr unsigned ABOUT_STEP_MS = 250;

// The frame, the row-3 separator, the column lines and the headings.
void help_draw_frame(window* w) {
    fill_attr_scope fill(colour_set.help_border);
    window_draw_box(w, 1, 1, 25, 80);
    window_draw_line(w, 3, 1, 3, 80);
    for (int col : DIVIDER_COLS) window_draw_line(w, 1, col, 23, col);
    window_print(w, " Help Screen ", 1, 34, colour_set.help_header);
    uint8_t heading = attr_inverse(colour_set.help_text);
    window_print(w, "Key", 2, 7, heading);
    window_print(w, "Normal", 2, 22, heading);
    window_print(w, "Shift", 2, 38, heading);
    window_print(w, "Control", 2, 53, heading);
    window_print(w, "Alt", 2, 71, heading);
}

// One row per function key with its own help texts, each closed by a line
// across the table that joins the column lines; then the fixed texts, which
// are written last and so stand over a Control help that runs into them.
void help_draw_keys(window* w) {
    for (int n = 1; n <= FKEY_COUNT; ++n) {
        int row = 2 + 2 * n;
        const fkey_entry& key = cfg.fkey_def[n - 1];
        window_print(w, format("F %d", n), row, KEY_COL, attr_inverse(colour_set.help_text));
        window_print(w, key.shift_help, row, SHIFT_COL, colour_set.help_text);
        window_print(w, key.ctrl_help, row, CTRL_COL, colour_set.help_text);
        window_draw_rule(w, row + 1, colour_set.help_border);
    }
    for (int n = 1; n <= FKEY_COUNT; ++n) {
        window_print(w, HELP_KEYS[n - 1].normal, 2 + 2 * n, NORMAL_COL, colour_set.help_text);
        window_print(w, HELP_KEYS[n - 1].alt, 2 + 2 * n, ALT_COL, colour_set.help_text);
    }
}

}  // namespace

void help_screen() {
    window* w = window_filled(25, 80, colour_set.help_text);
    help_draw_frame(w);
    help_draw_keys(w);
    window_print(w, HELP_FOOTNOTE, 24, centred_on(41, HELP_FOOTNOTE), colour_set.help_text);
    window_print(w, " Press Any Key To Continue ", 25, 27, colour_set.help_footer);
    cursor_hide();
    window_open(w, 1, 1);
    menu_wait_key();
    window_destroy(w);
    cursor_restore();
}

// A key seen at one of the looks closes the box and is taken; one that comes
// during the last step stays for whoever reads the keyboard next.
void about_box() {
    window* w = menu_box(13, 37);
    window_draw_rule(w, 4, colour_set.menu_border);
    const std::string title = "VORN Driver V 1.40";
    window_print(w, title, 2, centred_on(19, title), colour_set.menu_header);
    window_open(w, 6, 22);
    for (int step = 0; step < ABOUT_STEPS; ++step) {
        if (read_key() != 0) break;
        pc_delay(ABOUT_STEP_MS);
    }
    window_destroy(w);
}
