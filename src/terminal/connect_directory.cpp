#include "terminal/connect_directory.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/format.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/dos.h"
#include "screen/colour.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "script/script.h"
#include "terminal/heard.h"
#include "terminal/screens.h"

namespace {

constexpr int DIRECTORY_LINES = 20;
constexpr int DIRECTORY_LINE_MAX = 79;
constexpr size_t DIRECTORY_NAME_MAX = 44;  // the widest name the centring field holds
constexpr size_t PICKER_MIN_WIDTH = 19;

// A picker over items at column 2 from row 4, in a box as wide as the
// longest item (at least 19) plus the frame, shown at the top left.
// Returns the chosen item or -1.
int run_picker(const std::vector<std::string>& items) {
    size_t widest = PICKER_MIN_WIDTH;
    for (const std::string& item : items) widest = std::max(widest, item.size());
    int rows = static_cast<int>(items.size()) + 4;
    window* box = menu_box(rows, static_cast<int>(widest) + 2);
    window_draw_rule(box, 3, colour_set.menu_border);
    window_print_centred(box, " Select Connection ", 2, colour_set.menu_header);
    window_print_centred(box, " ESC To Exit ", rows, colour_set.menu_footer);
    window_open(box, 1, 1);
    for (size_t i = 0; i < items.size(); ++i) menu_add(2, 4 + static_cast<int>(i), items[i], "");
    int choice = menu_run(box, 0);
    window_destroy(box);
    return choice;
}

// ---- Monitor Heard -----------------------------------------------------------

// The letters, digits and "-" at the start of a call: what the node's
// connect command takes.
std::string connect_call(const std::string& call) {
    size_t n = 0;
    while (n < call.size() && (isalnum(static_cast<unsigned char>(call[n])) || call[n] == '-')) ++n;
    return call.substr(0, n);
}

// "Monitor Heard": the chosen station is called with the node's connect
// command, typed as if from the keyboard.
void heard_station_picker() {
    std::vector<std::string> items;
    for (const heard_station& h : heard.heard_list) {
        if (h.call.empty()) break;
        items.push_back(format("%-10s ", h.call.c_str()) + heard_time_text(h.heard));
    }
    if (items.empty()) return;
    int choice = run_picker(items);
    if (choice < 0) return;
    const heard_station& h = heard.heard_list[choice];
    send_text(format("c %d %s\r", h.port, connect_call(h.call).c_str()), SEND_TYPED);
}

// ---- User List ---------------------------------------------------------------

// The lines of "vorn.dir", at most 20 of at most 79 characters, without
// their line ends; none when the file is missing. The rest of a longer
// line is passed over.
std::vector<std::string> read_directory() {
    std::vector<std::string> lines;
    DosFile* f = dos_fopen(program.home_dir + "vorn.dir", "rt");
    if (!f) return lines;
    std::string line;
    while (static_cast<int>(lines.size()) < DIRECTORY_LINES && dos_fgets(line, DIRECTORY_LINE_MAX + 1, f) == 0) {
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        } else {
            int c;
            do c = dos_fgetc(f);
            while (c != '\n' && c != DOS_EOF);
        }
        lines.push_back(line);
    }
    dos_fclose(f);
    return lines;
}

// A directory entry's name: the line up to its first comma, cut to the
// widest name the box centres.
std::string entry_name(const std::string& line) { return line.substr(0, line.find(',')).substr(0, DIRECTORY_NAME_MAX); }

// "User List": the chosen entry's script is started; an entry without a
// comma names no script.
void directory_picker() {
    std::vector<std::string> lines = read_directory();
    if (lines.empty()) return;
    size_t field = PICKER_MIN_WIDTH;
    for (const std::string& line : lines) field = std::max(field, entry_name(line).size());
    std::vector<std::string> items;
    for (const std::string& line : lines) {
        std::string name = entry_name(line);
        std::string item(field, ' ');
        item.replace(field / 2 - name.size() / 2, name.size(), name);
        items.push_back(item);
    }
    int choice = run_picker(items);
    if (choice < 0) return;
    size_t comma = lines[static_cast<size_t>(choice)].find(',');
    if (comma == std::string::npos) return;
    script_start(
        format("%sscript\\%s", program.home_dir.c_str(), lines[static_cast<size_t>(choice)].substr(comma + 1).c_str()));
}

}  // namespace

void connect_directory() {
    int choice = ask_choice(0, "Select Option", {"Monitor Heard", "User List"});
    if (choice == 0) heard_station_picker();
    else if (choice == 1) directory_picker();
    cursor_to_input_window();
}
