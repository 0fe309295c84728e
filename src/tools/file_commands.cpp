// The directory browser's commands on files and the boxes that ask for them.
#include "tools/file_commands.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "screen/colour.h"
#include "screen/error_box.h"
#include "screen/input.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"

namespace {

// Marks a position of a name that holds nothing.
constexpr char PAD = '\0';
// The widths of a DOS name and of its extension with the dot.
constexpr size_t NAME_PART = 8, EXTENSION_PART = 4;
// Bytes copied at a time.
constexpr size_t COPY_BLOCK = 2048;
constexpr int FORM_FEED = 12;

// A name or a pattern split at its last dot into the name and the extension
// with its dot ("." when there is none).
void split_name(const std::string& s, std::string& base, std::string& extension) {
    size_t dot = s.rfind('.');
    base = s.substr(0, dot);
    extension = dot == std::string::npos ? "." : s.substr(dot);
}

// One part of a name with the pattern's part laid over it, both as wide as
// the part (or as the longer of the two).
std::string apply_part(std::string pattern, std::string name, size_t width) {
    width = std::max({width, pattern.size(), name.size()});
    pattern.resize(width, ' ');
    name.resize(width, PAD);
    size_t star = pattern.find('*');
    if (star != std::string::npos) std::fill(pattern.begin() + static_cast<long>(star), pattern.end(), '?');
    for (size_t i = 0; i < width; ++i)
        if (pattern[i] != '?') name[i] = pattern[i] == ' ' ? PAD : pattern[i];
    return name;
}

bool has_wildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// A text cut to what width columns hold.
std::string fit(const std::string& text, int width) { return text.substr(0, static_cast<size_t>(std::max(width, 0))); }

// The answers of a Yes/No question, as the light bar numbers them.
constexpr int YES = 0, NO = 1;

// "Yes" and "No" on a row of a shown box, which is then removed, the light
// bar starting on the answer given: YES, NO, or -1 for Esc.
int ask_yes_no(window* box, int row, int yes_col, int no_col, int start) {
    menu_add(yes_col, row, "Yes", "");
    menu_add(no_col, row, "No", "");
    int choice = menu_run(box, start);
    window_destroy(box);
    return choice;
}

// A question on row 2 of a box of 4 rows at row 10, Yes and No on row 3.
int ask_auto(const std::string& question, int cols, int col, int yes_col, int no_col, int start) {
    window* box = menu_box(4, cols);
    window_print(box, question, 2, 3, colour_set.menu_text);
    window_open(box, 10, col);
    return ask_yes_no(box, 3, yes_col, no_col, start);
}

// "File '%s' exists": true when the operator wants it overwritten.
bool overwrite_asked(const std::string& target) {
    std::string text = fit(format("File '%s' exists", target.c_str()), 76);
    int width = std::max(24, static_cast<int>(text.size()) + 4);
    window* box = menu_box(4, width);
    window_print(box, text, 2, centred_col(width, text), colour_set.menu_text);
    const std::string question = "Overwrite ? ";
    int col = centred_col(width, question + "Yes  No");
    window_print(box, question, 3, col, colour_set.menu_text);
    window_open(box, 15, 41 - width / 2);
    return ask_yes_no(box, 3, col + 12, col + 17, YES) == YES;
}

// "Copying File '%s'" and "To File '%s'" in a box, shown while the file is copied.
window* copying_box(const std::string& source, const std::string& target) {
    int width = std::min(80, static_cast<int>(std::max(target.size() + 14, source.size() + 19)));
    window* box = menu_box(4, width);
    for (const auto& [row, text] : {std::pair{2, format("Copying File '%s'", source.c_str())},
                                    std::pair{3, format("To File '%s'", target.c_str())}}) {
        std::string shown = fit(text, width - 2);
        window_print(box, shown, row, centred_col(width, shown), colour_set.menu_text);
    }
    window_open(box, 10, 41 - width / 2);
    return box;
}

// Copies what is left of from into to, a block at a time, until the source
// ends or the target takes less than it was given.
void copy_blocks(DosFile* from, DosFile* to) {
    char block[COPY_BLOCK];
    for (;;) {
        size_t got = dos_fread(block, 1, sizeof block, from);
        if (got == 0 || dos_fwrite(block, 1, got, to) < got) return;
    }
}

// Copies source to target; the copying box is up meanwhile. A file is never
// copied onto itself, which would empty it.
int copy_to(const std::string& source, const std::string& target, int replace_all) {
    if (text_upper(source) == text_upper(target)) return -1;
    DosFile* from = dos_fopen(source, "rb");
    if (!from) return -1;
    if (!replace_all) {
        DosFile* existing = dos_fopen(target, "rb");
        if (existing) {
            dos_fclose(existing);
            if (!overwrite_asked(target)) {
                dos_fclose(from);
                return 0;
            }
        }
    }
    // A name with a wildcard in it is never created.
    DosFile* to = has_wildcard(target) ? nullptr : dos_fopen(target, "wb");
    if (!to) {
        error_box(has_wildcard(target) ? "Invalid argument" : dos_error_text());
        dos_fclose(from);
        return -1;
    }
    copy_blocks(from, to);
    if (dos_ftell(from) != dos_ftell(to)) error_box("Cannot Complete Copy");
    dos_fclose(to);
    dos_fclose(from);
    return 0;
}

// "Rename File": the new-name pattern, empty when abandoned.
std::string ask_rename_pattern() {
    window* box = menu_box(3, 22);
    window_print(box, "Rename File", 1, centred_col(22, "Rename File"), colour_set.menu_header);
    window_print(box, " As > *.*", 2, 2, colour_set.menu_text);
    window_open(box, 10, 29);
    std::string pattern = "*.*";
    input_field(box, pattern, {2, 8, 12});
    window_destroy(box);
    return pattern;
}

// What "Copy File" asks for.
struct copy_request {
    std::string pattern;
    std::string destination;
    int replace_all = 0;
};

// "Copy File" and "Automatically Replace Existing Files ?"; false when abandoned.
bool ask_copy(copy_request& request) {
    window* box = menu_box(4, 33);
    window_print(box, "Copy File", 1, centred_col(33, "Copy File"), colour_set.menu_header);
    window_print(box, " As > *.*", 2, 2, colour_set.menu_text);
    window_print(box, " To > ", 3, 2, colour_set.menu_text);
    window_open(box, 10, 24);
    request.pattern = "*.*";
    input_field(box, request.pattern, {2, 8, 12});
    if (!request.pattern.empty()) input_token(box, request.destination, {3, 8, 25});
    window_destroy(box);
    if (request.pattern.empty()) return false;
    request.pattern = text_upper(request.pattern);
    request.destination = text_upper(request.destination);
    int choice = ask_auto("Automatically Replace Existing Files ?", 42, 20, 18, 23, YES);
    request.replace_all = choice == YES;
    return choice >= 0;
}

// The printing box in the help colours, shown.
window* printing_box(const std::string& name) {
    std::string text = fit(format("Printing '%s'", name.c_str()), 76);
    int width = std::max(static_cast<int>(text.size()) + 4, 28);
    window* box = window_box(5, width, colour_set.help_text, colour_set.help_border);
    window_print(box, " Printing ", 1, centred_col(width, " Printing "), colour_set.help_header);
    window_print(box, text, 3, centred_col(width, text), colour_set.help_text);
    const std::string footer = " Press Any Key To Abort ";
    window_print(box, footer, 5, centred_col(width, footer), colour_set.help_footer);
    window_open(box, 10, 40 - width / 2);
    return box;
}

// One byte to the first printer through the BIOS.
void print_byte(uint8_t b) {
    Regs r;
    r.set_ah(0);
    r.set_al(b);
    bios_int17(r);
}

// Prints the file's bytes until its end or a key, which is taken; the
// keyboard is looked at once a block.
void print_until_key(DosFile* f) {
    uint8_t block[COPY_BLOCK];
    for (size_t got; (got = dos_fread(block, 1, sizeof block, f)) > 0;) {
        for (size_t i = 0; i < got; ++i) print_byte(block[i]);
        if (read_key() != 0) return;
    }
}

}  // namespace

std::string wildcard_name(const std::string& pattern, const std::string& name) {
    std::string pattern_base, pattern_ext, name_base, name_ext;
    split_name(pattern, pattern_base, pattern_ext);
    split_name(name, name_base, name_ext);
    std::string out =
        apply_part(pattern_base, name_base, NAME_PART) + apply_part(pattern_ext, name_ext, EXTENSION_PART);
    std::erase(out, PAD);
    // A name that ends in its dot has no extension, as DOS takes it.
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

int copy_file(const std::string& source, const std::string& destination_prefix, const std::string& pattern,
              int replace_all) {
    std::string target = destination_prefix + wildcard_name(pattern, source);
    window* box = copying_box(source, target);
    int result = copy_to(source, target, replace_all);
    window_destroy(box);
    return result;
}

void print_file(const std::string& name) {
    DosFile* f = dos_fopen(name, "rb");
    if (!f) return;
    window* box = printing_box(name);
    cursor_hide();
    print_until_key(f);
    dos_fclose(f);
    print_byte(FORM_FEED);
    window_destroy(box);
    cursor_restore();
}

bool delete_file_asked(const std::string& name) {
    window* box = menu_box(5, 30);
    window_draw_rule(box, 3, colour_set.menu_border);
    std::string text = fit(format("Delete File '%s' ?", name.c_str()), 28);
    window_print(box, text, 2, centred_col(30, text), colour_set.menu_text);
    window_open(box, 10, 25);
    if (ask_yes_no(box, 4, 10, 20, NO) != YES) return false;
    dos_unlink(name);
    return true;
}

void delete_files(const std::vector<std::string>& names) {
    if (names.empty()) return;
    int choice = ask_auto("Automatically Delete Files ?", 32, 25, 13, 18, NO);
    for (const std::string& name : names) {
        if (choice == YES) dos_unlink(name);
        else if (choice == NO) delete_file_asked(name);
    }
}

int rename_files(const std::vector<std::string>& names) {
    std::string pattern = ask_rename_pattern();
    if (pattern.empty()) return -1;
    int renamed = 0;
    for (const std::string& name : names) {
        std::string new_name = wildcard_name(pattern, name);
        if (!has_wildcard(new_name) && dos_rename(name, new_name) == 0) ++renamed;
    }
    return renamed;
}

int copy_files(const std::vector<std::string>& names) {
    copy_request request;
    if (!ask_copy(request)) return -1;
    int copied = 0;
    for (const std::string& name : names) {
        if (copy_file(name, request.destination, request.pattern, request.replace_all) != 0) break;
        ++copied;
    }
    return copied;
}

bool make_directory() {
    window* box = menu_box(3, 22);
    window_print(box, "Make Directory", 1, 5, colour_set.menu_header);
    window_print(box, "Name > ", 2, 2, colour_set.menu_text);
    window_open(box, 10, 29);
    std::string name;
    input_token(box, name, {2, 9, 12});
    window_destroy(box);
    return !name.empty() && !has_wildcard(name) && dos_mkdir(name) == 0;
}
