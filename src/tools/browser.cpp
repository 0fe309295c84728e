// The directory browser: the list of names, its two displays, moving through
// it and tagging, and the keys that hand its files to the commands.
#include "tools/browser.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/format.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "screen/colour.h"
#include "screen/input.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "terminal/screens.h"
#include "terminal/shell.h"
#include "tools/file_commands.h"
#include "tools/viewer.h"

namespace {

constexpr uint8_t TAGGED = 255;     // reserved[0] of a tagged entry
constexpr char TAG_MARK = 4;        // after the name of a tagged file
constexpr char LONG_MARK = '\xAF';  // the last column of a name too long for its 12
constexpr size_t NAME_COLUMNS = 12;
constexpr int LIST_ROWS = 10;      // rows of each column of the list
constexpr int LIST_TOP = 6;        // window row of the list's first row
constexpr int LIST_LEFT = 5;       // window column of the first column
constexpr int LIST_BLANK_COL = 4;  // the list area: 58 columns from column 4
constexpr int LIST_WIDTH = 58;
constexpr int PATTERN_ROW = 3, PATTERN_COL = 16, PATTERN_MAX = 46;
constexpr int DRIVES = 26;
constexpr uint8_t FILE_ATTRIBUTES = DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;

// The key lines under the list: a letter acts on the cursor entry, the same
// letter with Ctrl (^) on every tagged file.
constexpr const char* KEY_LINES[] = {
    "  ^[C]opy  ^[D]elete   [E]dit   [F]ilespec   [L]og Drive    ",
    " [M]ake Dir  ^[P]rint  ^[R]ename  ^[T]ag  ^[U]ntag   [V]iew ",
    "[RET] Select   [TAB] Display   [ESC] Exit   Cursor Keys Scroll",
};

// The two displays: names in 4 columns, details with the sizes in 2.
struct display_layout {
    int columns;
    int column_width;
};
constexpr display_layout DISPLAYS[] = {{4, 14}, {2, 28}};

struct browser_view {
    window* box = nullptr;
    browser_mode mode = browser_mode::BROWSE;
    std::vector<dos_ffblk> list;  // the names of the last scan: directories first, then by name
    int display = 0;              // 0 names, 1 details
    int top = 0;                  // the first shown entry
    int cursor = 0;
    std::string name = "*";  // the pattern's name and extension
    std::string extension = ".*";
    bool done = false;
    std::string chosen;  // select mode: the file handed back, empty after Esc
};

int count(const browser_view& v) { return static_cast<int>(v.list.size()); }
int page_size(const browser_view& v) { return DISPLAYS[v.display].columns * LIST_ROWS; }
int last_shown(const browser_view& v) { return std::min(v.top + page_size(v), count(v)) - 1; }

std::string entry_name(const dos_ffblk& e) { return e.long_name.empty() ? std::string(e.name) : e.long_name; }
bool is_directory(const dos_ffblk& e) { return (e.attrib & DOS_ATTR_DIRECTORY) != 0; }
bool is_tagged(const dos_ffblk& e) { return e.reserved[0] == TAGGED; }

// Directories before files, otherwise by the bytes of the names.
bool browser_compare(const dos_ffblk& a, const dos_ffblk& b) {
    if (is_directory(a) != is_directory(b)) return is_directory(a);
    return entry_name(a) < entry_name(b);
}

// A name in the 12 columns of the list; a longer one is cut and marked.
std::string column_name(const std::string& name) {
    if (name.size() <= NAME_COLUMNS) return name;
    return name.substr(0, NAME_COLUMNS - 1) + LONG_MARK;
}

// An entry as the display shows it.
std::string entry_text(const browser_view& v, const dos_ffblk& e) {
    std::string shown = column_name(entry_name(e));
    std::string mark(1, is_tagged(e) ? TAG_MARK : ' ');
    if (v.display == 0)
        return is_directory(e) ? format(" \\%-12s", shown.c_str()) : format(" %-12s", shown.c_str()) + mark;
    if (is_directory(e)) return format(" \\%-12s        <DIR> ", shown.c_str());
    return format(" %-12s    %10ld", shown.c_str(), static_cast<long>(e.size)) + mark;
}

// Draws entry i where the page puts it, the cursor entry with the light bar.
void draw_entry(const browser_view& v, int i) {
    int k = i - v.top;
    uint8_t attr = i == v.cursor ? attr_inverse(colour_set.browse_text) : colour_set.browse_text;
    window_print(v.box, entry_text(v, v.list[static_cast<size_t>(i)]), k % LIST_ROWS + LIST_TOP,
                 k / LIST_ROWS * DISPLAYS[v.display].column_width + LIST_LEFT, attr);
}

void blank_list(const browser_view& v) {
    for (int row = LIST_TOP; row < LIST_TOP + LIST_ROWS; ++row)
        window_print(v.box, std::string(LIST_WIDTH, ' '), row, LIST_BLANK_COL, colour_set.browse_text);
}

void draw_page(const browser_view& v) {
    blank_list(v);
    for (int i = v.top; i <= last_shown(v); ++i) draw_entry(v, i);
}

// The light bar from the cursor entry to entry i of the same page.
void move_to(browser_view& v, int i) {
    int old = v.cursor;
    v.cursor = i;
    draw_entry(v, old);
    draw_entry(v, i);
}

// Moves each column of the list one row up or down with the BIOS, every
// column in its own region, so that an entry leaving the top of a column
// can come in at the bottom of the one to its left.
void scroll_columns(const browser_view& v, int direction) {
    const display_layout& d = DISPLAYS[v.display];
    int top = v.box->top + LIST_TOP - 1;
    for (int c = 0; c < d.columns; ++c) {
        int left = v.box->left + LIST_LEFT - 1 + c * d.column_width;
        Regs r;
        r.set_ah(direction == SCROLL_UP ? 6 : 7);
        r.set_al(1);
        r.set_bh(colour_set.browse_text);
        r.set_ch(static_cast<uint8_t>(top));
        r.set_cl(static_cast<uint8_t>(left));
        r.set_dh(static_cast<uint8_t>(top + LIST_ROWS - 1));
        r.set_dl(static_cast<uint8_t>(left + d.column_width - 1));
        bios_int10(r);
    }
}

// Down: at the last place of the page the list moves on by one entry.
void move_down(browser_view& v) {
    if (v.cursor >= count(v) - 1) return;
    if (v.cursor - v.top < page_size(v) - 1) {
        move_to(v, v.cursor + 1);
        return;
    }
    scroll_columns(v, SCROLL_UP);
    ++v.top;
    int old = v.cursor++;
    for (int c = 0; c < DISPLAYS[v.display].columns; ++c) draw_entry(v, v.top + c * LIST_ROWS + LIST_ROWS - 1);
    draw_entry(v, old);
}

// Up: at the first place of the page the list moves back by one entry.
void move_up(browser_view& v) {
    if (v.cursor == 0) return;
    if (v.cursor > v.top) {
        move_to(v, v.cursor - 1);
        return;
    }
    scroll_columns(v, SCROLL_DOWN);
    --v.top;
    int old = v.cursor--;
    for (int c = 0; c < DISPLAYS[v.display].columns; ++c)
        if (v.top + c * LIST_ROWS < count(v)) draw_entry(v, v.top + c * LIST_ROWS);
    draw_entry(v, old);
}

// Right: one column on; past the page, the page moves on by a column.
void move_right(browser_view& v) {
    int target = v.cursor + LIST_ROWS;
    if (target > count(v) - 1) return;
    if (target <= v.top + page_size(v) - 1) {
        move_to(v, target);
        return;
    }
    v.top += LIST_ROWS;
    v.cursor = target;
    draw_page(v);
}

// Left: one column back; before the page, the page moves back by a column.
void move_left(browser_view& v) {
    int target = v.cursor - LIST_ROWS;
    if (target < 0) return;
    if (target >= v.top) {
        move_to(v, target);
        return;
    }
    v.top = std::max(0, v.top - LIST_ROWS);
    v.cursor = target;
    draw_page(v);
}

// PgDn: to the last place of the page; from there, the next page starts
// with the cursor entry and the cursor goes to its last place.
void page_down(browser_view& v) {
    int last = last_shown(v);
    if (v.cursor != last) {
        move_to(v, last);
        return;
    }
    if (v.cursor == count(v) - 1) return;
    v.top = v.cursor;
    v.cursor = last_shown(v);
    draw_page(v);
}

// PgUp: to the first place of the page; from there, the page before, whose
// last place is the cursor entry.
void page_up(browser_view& v) {
    if (v.cursor != v.top) {
        move_to(v, v.top);
        return;
    }
    if (v.top == 0) return;
    v.top = std::max(0, v.top - (page_size(v) - 1));
    draw_page(v);
}

void go_home(browser_view& v) {
    if (v.top == 0) {
        move_to(v, 0);
        return;
    }
    v.top = v.cursor = 0;
    draw_page(v);
}

void go_end(browser_view& v) {
    int last = count(v) - 1;
    if (last <= v.top + page_size(v) - 1) {
        move_to(v, last);
        return;
    }
    v.top = last - page_size(v) + 1;
    v.cursor = last;
    draw_page(v);
}

// TAB: names or details, from the first entry.
void switch_display(browser_view& v) {
    v.display = 1 - v.display;
    v.top = v.cursor = 0;
    draw_page(v);
}

// The full pattern: drive, current directory, name and extension.
std::string full_pattern(const browser_view& v) {
    std::string dir;
    dos_getcurdir(0, dir);
    return format("%c:\\", 'A' + dos_getdisk()) + dir + (dir.empty() ? "" : "\\") + v.name + v.extension;
}

void show_pattern(const browser_view& v) {
    window_print(v.box, std::string(PATTERN_MAX, ' '), PATTERN_ROW, PATTERN_COL, colour_set.menu_text);
    window_print(v.box, full_pattern(v).substr(0, PATTERN_MAX), PATTERN_ROW, PATTERN_COL, colour_set.menu_text);
}

// The free space of the current drive on the top edge of the pattern's
// frame, kept off its corner.
void show_free_space(const browser_view& v) {
    dos_dfree df;
    long bytes = 0;
    if (dos_getdfree(0, df) == 0)
        bytes = static_cast<long>(df.avail_clusters) * df.bytes_per_sector * df.sectors_per_cluster;
    window_print(v.box, format(" Bytes Free : %8ld ", bytes).substr(0, 24), 2, 38, colour_set.browse_header);
}

// The files of the current directory that match the pattern, and all its
// directories, untagged and sorted.
std::vector<dos_ffblk> read_list(const std::string& pattern) {
    std::vector<dos_ffblk> list;
    dos_ffblk blk;
    for (int r = dos_findfirst(pattern, blk, FILE_ATTRIBUTES | DOS_FIND_LONG_NAMES); r == 0; r = dos_findnext(blk))
        list.push_back(blk);
    for (int r = dos_findfirst("*.*", blk, DOS_ATTR_DIRECTORY | DOS_FIND_LONG_NAMES); r == 0; r = dos_findnext(blk))
        if (is_directory(blk)) list.push_back(blk);
    for (dos_ffblk& e : list) e.reserved[0] = 0;
    std::sort(list.begin(), list.end(), browser_compare);
    return list;
}

// Reads the list again after a change to the disc or the pattern.
void scan(browser_view& v) {
    show_free_space(v);
    show_pattern(v);
    v.list = read_list(v.name + v.extension);
    v.top = v.cursor = 0;
    if (v.list.empty()) {
        blank_list(v);
        window_print(v.box, "No Files !", LIST_TOP, 6, colour_set.browse_text);
        return;
    }
    draw_page(v);
}

// Makes a pattern's drive and directory the current ones and keeps its name
// and extension, "*" and ".*" where it has none.
void take_pattern(browser_view& v, const std::string& pattern) {
    size_t start = 0;
    if (pattern.size() >= 2 && pattern[1] == ':') {
        dos_setdisk(toupper(static_cast<unsigned char>(pattern[0])) - 'A');
        start = 2;
    }
    size_t cut = pattern.find_last_of("\\/");
    if (cut != std::string::npos && cut >= start)
        dos_chdir(pattern.substr(0, cut == start ? cut + 1 : cut));  // the root keeps its backslash
    std::string leaf = pattern.substr(cut == std::string::npos || cut < start ? start : cut + 1);
    size_t dot = leaf.rfind('.');
    v.name = leaf.substr(0, dot);
    v.extension = dot == std::string::npos ? "" : leaf.substr(dot);
    if (v.name.empty()) v.name = "*";
    if (v.extension.empty()) v.extension = ".*";
}

const dos_ffblk& current(const browser_view& v) { return v.list[static_cast<size_t>(v.cursor)]; }

std::vector<std::string> tagged_names(const browser_view& v) {
    std::vector<std::string> names;
    for (const dos_ffblk& e : v.list)
        if (is_tagged(e)) names.push_back(entry_name(e));
    return names;
}

// Enter: into a directory; in select mode a file is the result.
void enter_entry(browser_view& v) {
    const dos_ffblk& e = current(v);
    if (is_directory(e)) {
        dos_chdir(entry_name(e));
        scan(v);
    } else if (v.mode == browser_mode::SELECT) {
        v.chosen = format("%c:", 'A' + dos_getdisk()) + entry_name(e);
        v.done = true;
    }
}

void set_tag(browser_view& v, uint8_t mark) {
    dos_ffblk& e = v.list[static_cast<size_t>(v.cursor)];
    if (is_directory(e)) return;
    e.reserved[0] = mark;
    draw_entry(v, v.cursor);
}

void set_all_tags(browser_view& v, uint8_t mark) {
    for (dos_ffblk& e : v.list)
        if (!is_directory(e)) e.reserved[0] = mark;
    draw_page(v);
}

void tag_entry(browser_view& v) { set_tag(v, TAGGED); }
void untag_entry(browser_view& v) { set_tag(v, 0); }
void tag_all(browser_view& v) { set_all_tags(v, TAGGED); }
void untag_all(browser_view& v) { set_all_tags(v, 0); }

// D: a file after the question; a directory at once, which DOS removes only when empty.
void delete_entry(browser_view& v) {
    const dos_ffblk& e = current(v);
    if (is_directory(e) ? dos_rmdir(entry_name(e)) == 0 : delete_file_asked(entry_name(e))) scan(v);
}

void delete_tagged(browser_view& v) {
    delete_files(tagged_names(v));
    scan(v);
}

void rename_entry(browser_view& v) {
    if (!is_directory(current(v)) && rename_files({entry_name(current(v))}) > 0) scan(v);
}

void rename_tagged(browser_view& v) {
    if (rename_files(tagged_names(v)) >= 0) scan(v);
}

void copy_entry(browser_view& v) {
    if (!is_directory(current(v)) && copy_files({entry_name(current(v))}) > 0) scan(v);
}

void copy_tagged(browser_view& v) {
    if (copy_files(tagged_names(v)) >= 0) scan(v);
}

void print_entry(browser_view& v) {
    if (!is_directory(current(v))) print_file(entry_name(current(v)));
}

void print_tagged(browser_view& v) {
    for (const std::string& name : tagged_names(v)) print_file(name);
}

// E: the editor on the file in place of the screen.
void edit_entry(browser_view& v) {
    if (is_directory(current(v))) return;
    edit_file(entry_name(current(v)));
    scan(v);
}

// V: the file viewer in place of the screen.
void view_entry(browser_view& v) {
    if (is_directory(current(v))) return;
    save_screen();
    clear_screen();
    view_file_show(entry_name(current(v)));
    restore_screen();
}

void make_directory_entry(browser_view& v) {
    if (make_directory()) scan(v);
}

// F: the whole pattern edited where it is shown; Esc leaves it as it was.
void edit_pattern(browser_view& v) {
    std::string pattern = full_pattern(v);
    input_field(v.box, pattern, {PATTERN_ROW, PATTERN_COL, PATTERN_MAX});
    if (pattern.empty()) {
        show_pattern(v);
        return;
    }
    take_pattern(v, pattern);
    scan(v);
}

// A drive that the removable-media query does not call invalid (error 15).
bool drive_present(int drive) {
    Regs r;
    r.ax = 0x4408;
    r.set_bl(static_cast<uint8_t>(drive + 1));
    dos_int21(r);
    return !(r.carry_flag && r.ax == 15);
}

// L: " Select Drive " offers every drive there is; the chosen one becomes
// current with every file listed.
void choose_drive(browser_view& v) {
    std::vector<int> drives;
    for (int d = 0; d < DRIVES; ++d)
        if (drive_present(d)) drives.push_back(d);
    int n = static_cast<int>(drives.size());
    int width = std::max(2 * n + 3, 16);
    const std::string title = " Select Drive ";
    window* box = menu_box(3, width, title, centred_col(width, title));
    int first = width / 2 - (2 * n - 1) / 2 + 1;
    for (int i = 0; i < n; ++i)
        menu_add(first + 2 * i, 2, std::string(1, static_cast<char>('A' + drives[static_cast<size_t>(i)])), "");
    window_open(box, 10, 41 - width / 2);
    int choice = menu_run(box, 0);
    window_destroy(box);
    if (choice < 0) return;
    dos_setdisk(drives[static_cast<size_t>(choice)]);
    v.name = "*";
    v.extension = ".*";
    scan(v);
}

void leave(browser_view& v) {
    v.chosen.clear();
    v.done = true;
}

struct browser_key {
    int code;
    void (*action)(browser_view&);
    bool needs_entries;  // does nothing while the list is empty
};

// The keys and what they do; letters in upper case stand for both cases.
constexpr browser_key BROWSER_KEYS[] = {
    {KEY_DOWN, move_down, true},
    {KEY_UP, move_up, true},
    {KEY_RIGHT, move_right, true},
    {KEY_LEFT, move_left, true},
    {KEY_PGDN, page_down, true},
    {KEY_PGUP, page_up, true},
    {KEY_HOME, go_home, true},
    {KEY_END, go_end, true},
    {KEY_TAB, switch_display, true},
    {KEY_ENTER, enter_entry, true},
    {'T', tag_entry, true},
    {'U', untag_entry, true},
    {20, tag_all, true},    // Ctrl-T
    {21, untag_all, true},  // Ctrl-U
    {'D', delete_entry, true},
    {4, delete_tagged, true},  // Ctrl-D
    {'R', rename_entry, true},
    {18, rename_tagged, true},  // Ctrl-R
    {'C', copy_entry, true},
    {3, copy_tagged, true},  // Ctrl-C
    {'P', print_entry, true},
    {16, print_tagged, true},  // Ctrl-P
    {'E', edit_entry, true},
    {'V', view_entry, true},
    {'M', make_directory_entry, false},
    {'F', edit_pattern, false},
    {'L', choose_drive, false},
    {KEY_ESC, leave, false},
};

void browser_key_press(browser_view& v, int k) {
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    for (const browser_key& entry : BROWSER_KEYS)
        if (entry.code == k) {
            if (!entry.needs_entries || !v.list.empty()) entry.action(v);
            return;
        }
}

// The browser's box with its frames, title, label and key lines, not yet shown.
window* browser_window(browser_mode mode) {
    window* w = window_box(20, 64, colour_set.browse_text, colour_set.browse_text);
    {
        fill_attr_scope fill(colour_set.browse_border);
        window_draw_box(w, 2, 15, 4, 62);
        window_draw_box(w, 5, 3, 16, 62);
    }
    if (mode == browser_mode::SELECT) window_print(w, " Select File ", 1, 26, colour_set.browse_header);
    else window_print(w, " Directory ", 1, 27, colour_set.browse_header);
    window_print(w, "File Name : ", 3, 3, colour_set.browse_header);
    for (int i = 0; i < 3; ++i) window_print(w, KEY_LINES[i], 17 + i, 2, colour_set.browse_text);
    return w;
}

}  // namespace

int dir_browser(std::string& path, browser_mode mode) {
    browser_view v;
    v.mode = mode;
    take_pattern(v, path);
    v.box = browser_window(mode);
    window_open(v.box, 4, 8);
    scan(v);
    while (!v.done) browser_key_press(v, menu_wait_key());
    window_destroy(v.box);
    if (mode == browser_mode::SELECT) path = v.chosen;
    return 0;
}

void dir_browser_pick(std::string& pattern) { dir_browser(pattern, browser_mode::SELECT); }
