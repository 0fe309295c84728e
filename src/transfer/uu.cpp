// UU coding's dialogs: the choice of encoding or decoding, the boxes that
// ask for the names and the section size, and the wait boxes the codec's
// work runs under.
#include "transfer/uu.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/format.h"
#include "platform/dos.h"
#include "screen/colour.h"
#include "screen/error_box.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "transfer/uu_codec.h"

namespace {

constexpr size_t NPOS = std::string::npos;

void print(window* w, const std::string& text, int row, int col) {
    window_print(w, text, row, col, colour_set.menu_text);
}

// A text centred on a column of a box row, the row blanked first.
void show_centred(window* box, int row, int centre, const std::string& text) {
    print(box, std::string(static_cast<size_t>(box->cols - 2), ' '), row, 2);
    print(box, text, row, centred_on(centre, text));
}

bool has_wildcard(const std::string& name) { return name.find_first_of("*?") != NPOS; }

// A file name typed into a field with the directory pick; empty when the
// operator gave none. A name still holding a wildcard names no file, and
// goes as if the pick had been left with Esc.
std::string ask_name(window* w, int row, int col, int max) {
    std::string name;
    input_token(w, name, {row, col, max}, input_browse::FILE_NAME);
    if (has_wildcard(name)) name.clear();
    return name;
}

// ---- Encoding ----------------------------------------------------------------

// The source file, opened for reading, and its name; nullptr when no name
// is given or the file cannot be found (which the error box says).
DosFile* ask_source(window* w, std::string& name) {
    name = ask_name(w, 2, 25, 20);
    if (name.empty()) return nullptr;
    DosFile* f = dos_fopen(name, "rb");
    if (!f) error_box(format("Cannot Find %s", name.c_str()));
    return f;
}

// The destination name, asked again while it has an extension; empty when
// the operator gives none.
std::string ask_destination(window* w) {
    for (;;) {
        std::string name = ask_name(w, 3, 25, 8);
        if (name.find('.') == NPOS) return name;
        error_box("Do not use an extension");
        print(w, std::string(8, ' '), 3, 25);
    }
}

// Bytes per section: an empty entry gives one section of the whole file
// (length bytes); 0, which no count of sections would ever reach, is asked again.
long ask_section_size(window* w, long length) {
    for (;;) {
        std::string text = "4096";
        print(w, std::string(5, ' '), 4, 25);
        print(w, text, 4, 25);
        input_digits(w, text, {4, 25, 5});
        if (text.empty()) return length;
        long size = std::strtol(text.c_str(), nullptr, 10);
        if (size > 0) return size;
    }
}

// ---- Decoding ----------------------------------------------------------------

// Decodes file after file: the error text, or empty when the series is done.
std::string decode_series(uu_series& s, window* box) {
    for (;;) {
        show_centred(box, 3, 21, s.name);
        std::string error = uu_decode_section(s);
        if (!error.empty() || !uu_series_next(s)) return error;
    }
}

// One entry of the menu.
struct uu_tool {
    const char* name;
    void (*run)();
};

constexpr uu_tool UU_TOOLS[] = {
    {"UUEncode File", uu_encode},
    {"UUDecode File", uu_decode},
};

}  // namespace

void uu_menu() {
    std::vector<std::string> names;
    for (const uu_tool& tool : UU_TOOLS) names.push_back(tool.name);
    int choice = ask_choice(0, "Select Option", names);
    if (choice >= 0) UU_TOOLS[choice].run();
}

void uu_encode() {
    window* box = menu_box(5, 45, " UUEncoding File ", 15);
    print(box, "     Source Filename > ", 2, 2);
    print(box, "Destination Filename > ", 3, 2);
    print(box, "   File Section Size > ", 4, 2);
    window_open(box, 10, 18);
    std::string source;
    DosFile* f = ask_source(box, source);
    std::string dest = f ? ask_destination(box) : "";
    long size = dest.empty() ? 0 : ask_section_size(box, dos_filelength(f));
    window_destroy(box);
    if (!dest.empty()) uu_encode_file(f, source, dest, size);
    if (f) dos_fclose(f);
}

void uu_encode_file(DosFile* source, const std::string& source_name, const std::string& dest, long section_size) {
    long length = dos_filelength(source);
    long sections = length == 0 ? 0 : (length + section_size - 1) / section_size;
    window* box = menu_box(4, 31, "", 0);
    print(box, " Please Wait - Encoding File ", 2, 2);
    window_open(box, 10, 26);
    uu_encoder e;
    e.source = source;
    long left = length;
    for (long j = 1; j <= sections; ++j) {
        std::string name = uu_section_name(dest, j);
        show_centred(box, 3, 16, name);
        long count = std::min(section_size, left);
        if (!uu_encode_section(e, name, uu_section_head(j, sections, source_name), count)) {
            error_box(format("Cannot Create %s", name.c_str()));
            break;
        }
        left -= count;
    }
    window_destroy(box);
}

void uu_decode() {
    window* box = menu_box(3, 40, " UUDecoding File ", 13);
    print(box, "Source Filename > ", 2, 2);
    window_open(box, 10, 20);
    std::string name = ask_name(box, 2, 20, 20);
    window_destroy(box);
    if (!name.empty()) uu_decode_file(name);
}

void uu_decode_file(const std::string& first) {
    uu_series s = uu_series_start(first);
    window* box = menu_box(4, 40, "", 0);
    show_centred(box, 2, 21, "Please Wait - Decoding File");
    window_open(box, 10, 21);
    std::string error = decode_series(s, box);
    if (s.out && !uu_close_output(s) && error.empty()) error = format("Cannot Create %s", s.out_name.c_str());
    if (!error.empty()) error_box(error);
    window_destroy(box);
}
