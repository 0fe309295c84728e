// The colour set, its two built-in sets and the colour file.
#include "screen/colour.h"

#include <string>

#include "base/state.h"
#include "platform/dos.h"

colour_record colour_set;

namespace {

// A byte of the colour set with its monochrome and colour defaults.
struct colour_entry {
    uint8_t colour_record::*field;
    uint8_t mono;
    uint8_t colour;
};

// Every byte in file order; byte 1 has no defaults.
constexpr colour_entry COLOUR_TABLE[COLOUR_BYTES] = {
    {&colour_record::help_bar, 0x70, 0x4E},      {&colour_record::unused, 0x00, 0x00},
    {&colour_record::main_border, 0x07, 0x16},   {&colour_record::main_title, 0x07, 0x1E},
    {&colour_record::tnc_text, 0x07, 0x1F},      {&colour_record::user_text, 0x07, 0x13},
    {&colour_record::time_text, 0x70, 0x1E},     {&colour_record::connect_text, 0x07, 0x13},
    {&colour_record::main_text, 0x07, 0x13},     {&colour_record::swap_text, 0x07, 0x1F},
    {&colour_record::flag_text, 0x07, 0x4F},     {&colour_record::help_header, 0x70, 0x24},
    {&colour_record::help_footer, 0xF0, 0x4F},   {&colour_record::help_text, 0x07, 0x4F},
    {&colour_record::help_border, 0x07, 0x4E},   {&colour_record::menu_header, 0x70, 0x4E},
    {&colour_record::menu_footer, 0xF0, 0x74},   {&colour_record::menu_text, 0x07, 0x4F},
    {&colour_record::menu_border, 0x07, 0x4F},   {&colour_record::yapp_header, 0x07, 0x4E},
    {&colour_record::yapp_messages, 0x07, 0x4E}, {&colour_record::yapp_text, 0x07, 0x4F},
    {&colour_record::yapp_border, 0x07, 0x4F},   {&colour_record::browse_header, 0x07, 0x1F},
    {&colour_record::browse_text, 0x07, 0x1E},   {&colour_record::browse_border, 0x07, 0x1F},
    {&colour_record::viewer_header, 0x70, 0x70}, {&colour_record::viewer_text, 0x07, 0x0E},
};

// Fills every byte but byte 1 from one column of the table.
void colour_load(uint8_t colour_entry::*column) {
    for (const colour_entry& e : COLOUR_TABLE)
        if (e.field != &colour_record::unused) colour_set.*e.field = e.*column;
}

std::string colour_path() { return program.home_dir + "vorn.clr"; }

}  // namespace

void colour_load_mono() { colour_load(&colour_entry::mono); }

void colour_load_colour() { colour_load(&colour_entry::colour); }

void colour_write_file() {
    DosFile* f = dos_fopen(colour_path(), "wb");
    if (!f) return;
    for (const colour_entry& e : COLOUR_TABLE) dos_fputc(colour_set.*e.field, f);
    dos_fclose(f);
}

// A file shorter than 28 bytes fills only the bytes it holds.
int colour_read_file() {
    DosFile* f = dos_fopen(colour_path(), "rb");
    if (!f) return 1;
    for (const colour_entry& e : COLOUR_TABLE) {
        int byte = dos_fgetc(f);
        if (byte == DOS_EOF) break;
        colour_set.*e.field = static_cast<uint8_t>(byte);
    }
    dos_fclose(f);
    return 0;
}

void colour_reset() { colour_set = colour_record{}; }
