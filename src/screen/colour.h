// The colour set: one attribute byte per screen element, read at the moment
// of drawing, kept in the colour file "vorn.clr" in the home directory.
#pragma once

#include <cstdint>

constexpr int COLOUR_BYTES = 28;

// The 28 bytes in their file order.
struct colour_record {
    uint8_t help_bar = 0;  // key help line at the bottom of the main frame
    uint8_t unused = 0;    // no meaning; written back as it was read
    uint8_t main_border = 0;
    uint8_t main_title = 0;
    uint8_t tnc_text = 0;   // the terminal windows
    uint8_t user_text = 0;  // the input window
    uint8_t time_text = 0;
    uint8_t connect_text = 0;
    uint8_t main_text = 0;
    uint8_t swap_text = 0;
    uint8_t flag_text = 0;
    uint8_t help_header = 0;
    uint8_t help_footer = 0;
    uint8_t help_text = 0;
    uint8_t help_border = 0;
    uint8_t menu_header = 0;
    uint8_t menu_footer = 0;
    uint8_t menu_text = 0;
    uint8_t menu_border = 0;
    uint8_t yapp_header = 0;
    uint8_t yapp_messages = 0;
    uint8_t yapp_text = 0;
    uint8_t yapp_border = 0;
    uint8_t browse_header = 0;
    uint8_t browse_text = 0;
    uint8_t browse_border = 0;
    uint8_t viewer_header = 0;
    uint8_t viewer_text = 0;
};

extern colour_record colour_set;

// The built-in monochrome or colour set; byte 1 is left as it is.
void colour_load_mono();
void colour_load_colour();
// Writes the 28 bytes to "vorn.clr"; a file that cannot be created is passed over.
void colour_write_file();
// Reads "vorn.clr" (binary) into the colour set: 0, or 1 when it cannot be opened.
int colour_read_file();

// The colour set as at start, every byte 0.
void colour_reset();
