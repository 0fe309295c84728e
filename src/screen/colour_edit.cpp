// The colour picker, the colour editor and the video colours dialog.
#include "screen/colour_edit.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/format.h"
#include "screen/colour.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"

namespace {

// The picker and the note box are drawn in plain white on black, whatever
// the colour set holds, so that they stay readable while it is being changed.
constexpr uint8_t PLAIN = 0x07;
constexpr uint8_t PLAIN_INVERSE = 0x70;

// Rows of the picker: the foreground marker, the palette, the background marker.
constexpr int FG_ROW = 2, PALETTE_ROW = 3, BG_ROW = 4;
constexpr int COLOURS = 16;

// What a key does in the picker.
enum class pick_action { FG_LOWER, FG_HIGHER, BG_LOWER, BG_HIGHER, NORMAL, HELP, CHOOSE, CANCEL };

// A picker key, the action and the offer bit it needs (0: always there).
struct pick_key {
    int code;
    pick_action action;
    int needs;
};

constexpr pick_key PICK_KEYS[] = {
    {KEY_F2, pick_action::FG_LOWER, PICK_FOREGROUND},
    {KEY_F3, pick_action::FG_HIGHER, PICK_FOREGROUND},
    {KEY_F4, pick_action::BG_LOWER, PICK_BACKGROUND},
    {KEY_F5, pick_action::BG_HIGHER, PICK_BACKGROUND},
    {KEY_F6, pick_action::NORMAL, PICK_NORMAL},
    {KEY_F1, pick_action::HELP, 0},
    {KEY_ENTER, pick_action::CHOOSE, 0},
    {KEY_ESC, pick_action::CANCEL, 0},
};

// A line of a box: text, row, column.
struct box_line {
    const char* text;
    int row, col;
};

// An entry of the colour set under its label in the editor.
struct colour_label {
    const char* label;
    uint8_t colour_record::*field;
};

// A screen of the editor: its name in "Which Screen?", its title and labels.
struct colour_screen {
    const char* name;
    const char* title;
    std::vector<colour_label> labels;
};

const colour_screen COLOUR_SCREENS[] = {
    {"Main",
     "Main Screen",
     {{"Title", &colour_record::main_title},
      {"Main Text", &colour_record::main_text},
      {"Border", &colour_record::main_border},
      {"TNC Text", &colour_record::tnc_text},
      {"User Text", &colour_record::user_text},
      {"Help Bar", &colour_record::help_bar},
      {"Time Text", &colour_record::time_text},
      {"Connect Text", &colour_record::connect_text},
      {"Flag Text", &colour_record::flag_text},
      {"Swap Text", &colour_record::swap_text}}},
    {"Help",
     "Help Screen",
     {{"Header", &colour_record::help_header},
      {"Footer", &colour_record::help_footer},
      {"Text", &colour_record::help_text},
      {"Border", &colour_record::help_border}}},
    {"Menu",
     "Menu Screen",
     {{"Header", &colour_record::menu_header},
      {"Footer", &colour_record::menu_footer},
      {"Text", &colour_record::menu_text},
      {"Border", &colour_record::menu_border}}},
    {"YAPP",
     "YAPP Screen",
     {{"Header", &colour_record::yapp_header},
      {"Messages", &colour_record::yapp_messages},
      {"Text", &colour_record::yapp_text},
      {"Border", &colour_record::yapp_border}}},
    {"Browser",
     "Browse Screen",
     {{"Header", &colour_record::browse_header},
      {"Text", &colour_record::browse_text},
      {"Border", &colour_record::browse_border}}},
    {"Viewer", "Viewer Screen", {{"Header", &colour_record::viewer_header}, {"Text", &colour_record::viewer_text}}},
};

constexpr int SCREEN_COUNT = sizeof COLOUR_SCREENS / sizeof COLOUR_SCREENS[0];

// The editor starts where the operator last chose: the screen, and the label
// of each screen.
struct colour_edit_state {
    int last_screen = 0;
    int last_label[SCREEN_COUNT] = {};
};

colour_edit_state colour_edit;

// The video colours choices, in the order of the dialog.
void (*const VIDEO_ACTIONS[])() = {colour_load_mono, colour_load_colour, colour_editor};

// The entry of a key in the picker's table, or nullptr.
const pick_key* pick_key_find(int k) {
    for (const pick_key& entry : PICK_KEYS)
        if (entry.code == k) return &entry;
    return nullptr;
}

// The window column of colour c in the palette and of its markers.
int palette_col(int c) { return 5 + 2 * c; }

// The two triangles over or under the chosen colour.
void marker_show(window* w, int row, int c) { window_print(w, format("%c%c", 17, 16), row, palette_col(c), PLAIN); }

void marker_clear(window* w, int row, int c) { window_print(w, "   ", row, palette_col(c), PLAIN); }

// Moves a marker one colour on, unless that leaves the palette.
void marker_move(window* w, int row, int& c, int step) {
    int next = c + step;
    if (next < 0 || next >= COLOURS) return;
    marker_clear(w, row, c);
    c = next;
    marker_show(w, row, c);
}

// The picker's box, hidden: the key labels it offers and the palette.
window* pick_box_create(int offer) {
    window* w = window_box(5, 40, PLAIN, PLAIN);
    window_print(w, "F1-Help", 1, 3, PLAIN);
    if (offer & PICK_FOREGROUND) window_print(w, format(" %cF2 Characters F3%c ", 27, 26), 1, 11, PLAIN);
    if (offer & PICK_BACKGROUND) window_print(w, format(" %cF4 Background F5%c ", 27, 26), 5, 11, PLAIN);
    if (offer & PICK_NORMAL) window_print(w, "F6 Normal", 1, 31, PLAIN);
    for (int c = 0; c < COLOURS; ++c) window_print(w, "\xDB\xDB", PALETTE_ROW, palette_col(c), static_cast<uint8_t>(c));
    return w;
}

// The F1 box that tells how the picker works; any key closes it.
void pick_help_box() {
    const box_line lines[] = {
        {"Press F2, F3 to change foreground colour", 2, 3}, {"   (High intensity background colours   ", 4, 3},
        {"      will FLASH the normal colours)    ", 5, 3}, {"   Press <ENTER> to select the colour   ", 6, 3},
        {"    Press <ESC> for original colour     ", 7, 3},
    };
    window* box = window_box(8, 44, colour_set.help_text, colour_set.help_border);
    window_print(box, " Colour Selection Help ", 1, 13, colour_set.help_header);
    for (const box_line& line : lines) window_print(box, line.text, line.row, line.col, colour_set.help_text);
    window_print(box, " Press A Key ", 8, 16, colour_set.help_footer);
    window_open(box, 15, 19);
    menu_wait_key();
    window_destroy(box);
}

// The labels of the editor's screens, or of one screen, as choice options.
std::vector<std::string> screen_names() {
    std::vector<std::string> names;
    for (const colour_screen& screen : COLOUR_SCREENS) names.push_back(screen.name);
    return names;
}

std::vector<std::string> label_names(const colour_screen& screen) {
    std::vector<std::string> names;
    for (const colour_label& label : screen.labels) names.push_back(label.label);
    return names;
}

// Changes entries of one screen until Esc; last is the label chosen last.
void colour_edit_screen(const colour_screen& screen, int& last) {
    for (;;) {
        int choice = ask_choice(last, screen.title, label_names(screen));
        if (choice < 0) return;
        last = choice;
        uint8_t& entry = colour_set.*screen.labels[static_cast<size_t>(choice)].field;
        entry = static_cast<uint8_t>(colour_pick(entry, PICK_FOREGROUND | PICK_BACKGROUND));
    }
}

// The box that tells the operator the new colours need a restart; any key closes it.
void restart_note_box() {
    window* box = window_box(6, 32, PLAIN, PLAIN);
    window_draw_rule(box, 3, PLAIN);
    window_print(box, "         Please Note !        ", 2, 2, PLAIN);
    window_print(box, "      Re-run software for     ", 4, 2, PLAIN);
    window_print(box, " colour change to take effect ", 5, 2, PLAIN);
    window_print(box, "         Press Return         ", 6, 2, PLAIN_INVERSE);
    window_open(box, 7, 24);
    menu_wait_key();
    window_destroy(box);
}

}  // namespace

// A background of 8 to 15 sets bit 7 of the result: blinking text on a
// standard adapter.
int colour_pick(int initial, int offer) {
    window* w = pick_box_create(offer);
    window_open(w, 7, 21);
    int fg = initial % 16, bg = initial / 16;
    if (offer & PICK_FOREGROUND) marker_show(w, FG_ROW, fg);
    if (offer & PICK_BACKGROUND) marker_show(w, BG_ROW, bg);
    int result = initial;
    for (bool done = false; !done;) {
        const pick_key* entry = pick_key_find(menu_wait_key());
        if (!entry || (entry->needs && !(offer & entry->needs))) continue;
        switch (entry->action) {
        case pick_action::FG_LOWER: marker_move(w, FG_ROW, fg, -1); break;
        case pick_action::FG_HIGHER: marker_move(w, FG_ROW, fg, 1); break;
        case pick_action::BG_LOWER: marker_move(w, BG_ROW, bg, -1); break;
        case pick_action::BG_HIGHER: marker_move(w, BG_ROW, bg, 1); break;
        case pick_action::HELP: pick_help_box(); break;
        case pick_action::NORMAL:
            result = -1;
            done = true;
            break;
        case pick_action::CHOOSE:
            result = fg + 16 * bg;
            done = true;
            break;
        case pick_action::CANCEL: done = true; break;
        }
    }
    window_destroy(w);
    return result;
}

void colour_editor() {
    for (;;) {
        int choice = ask_choice(colour_edit.last_screen, "Which Screen?", screen_names());
        if (choice < 0) return;
        colour_edit.last_screen = choice;
        colour_edit_screen(COLOUR_SCREENS[choice], colour_edit.last_label[choice]);
    }
}

void video_colours() {
    int choice = ask_choice(0, "Select Video Colours", {"Default Mono Set", "Default Colour Set", "Change Colours"});
    if (choice < 0) return;
    VIDEO_ACTIONS[choice]();
    colour_write_file();
    restart_note_box();
}

void colour_edit_reset() { colour_edit = {}; }
