#include "terminal/heard.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "base/format.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/notify.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "pms/settings.h"
#include "screen/colour.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "script/script.h"
#include "terminal/screens.h"

heard_station heard_list[HEARD_STATIONS];
heard_pair heard_connects[HEARD_PAIRS];
std::string mail_announcer;
monitor_pair_t monitor_pair;

std::string monitor_lines[MONITOR_LINES];
int16_t monitor_index = 0;
int16_t monitor_collecting = 0;
int16_t monitor_newline = 0;
int16_t monitor_last_dir = 0;

namespace {

constexpr std::string_view PROMPT = "cmd:";
constexpr std::string_view PORT_FIELD = " Port=";

// Frames to these go to everyone: they show no conversation.
constexpr std::string_view BROADCASTS[] = {"BEACON", "MAIL", "NODES", "QST"};

constexpr size_t HEARD_CALL_MIN = 3;
constexpr size_t MONITOR_CALL_MIN = 2;
constexpr size_t CALL_MAX = 9;

constexpr int32_t SECONDS_A_DAY = 86400;

// The stations heard on the GMT day heard_day (in days since 1970).
std::set<std::string> heard_today;
int32_t heard_day = -1;

constexpr int DIRECTORY_LINES = 20;
constexpr int DIRECTORY_LINE_MAX = 79;
constexpr size_t DIRECTORY_NAME_MAX = 44;   // the widest name the centring field holds
constexpr size_t PICKER_MIN_WIDTH = 19;

// The SSID the heard-list service answers on, beside the station's own call.
constexpr std::string_view HEARD_SERVICE_SSID = "-8";

// Whether a call is one of the station's own: its callsign (with or without
// an SSID of 0) or the heard-list service's. The node hears what the station
// sends too, and the station is no station it has heard.
bool own_call(const std::string& call) {
    std::string own = pms_sysop_call.substr(0, pms_sysop_call.find('-'));
    if (own.empty()) return false;
    std::string upper = text_upper(call);
    return upper == own || upper == own + "-0" || upper == own + std::string(HEARD_SERVICE_SSID);
}

// ---- Reading headers ---------------------------------------------------------

// The line from its source on: any "cmd:" prompts in front are skipped.
std::string_view after_prompts(const std::string& line) {
    std::string_view rest(line);
    while (rest.starts_with(PROMPT)) rest.remove_prefix(PROMPT.size());
    return rest;
}

// A callsign of min to 9 characters.
bool length_within(const std::string& call, size_t min) { return call.size() >= min && call.size() <= CALL_MAX; }

// Exact names only: "QSTX" or "qst" is somebody's call.
bool is_broadcast(const std::string& dest) {
    return std::find(std::begin(BROADCASTS), std::end(BROADCASTS), dest) != std::end(BROADCASTS);
}

// The entry holds the header's two stations, in either order.
bool same_pair(const heard_pair& p, const monitor_header& h) {
    return (p.source == h.source && p.destination == h.destination) ||
           (p.source == h.destination && p.destination == h.source);
}

// The decimal number at the start of text as a 16-bit port number (wrapping
// as the field does); 0 when no digit comes first.
uint16_t port_number(std::string_view text) {
    uint16_t value = 0;
    for (size_t i = 0; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
    return value;
}

// Puts a new entry on top of a newest-first list: the entry at index (the
// one it repeats, or the oldest) leaves, the ones above it move down one.
// Returns the top entry, for the caller to fill.
template <typename Entry, size_t N>
Entry& push_on_top(Entry (&list)[N], size_t index) {
    std::rotate(list, list + index, list + index + 1);
    return list[0];
}

// ---- The monitor's display ---------------------------------------------------

// A carriage return, as the terminal window shows one.
void monitor_new_line() { terminal_show_char('\r'); }

// The line before the current one of the frame was empty.
bool previous_line_empty() { return monitor_index > 0 && monitor_lines[monitor_index - 1].empty(); }

// A text line of a frame of the pair: shown unless it repeats the line at
// the same place of the frame shown before.
void monitor_text(const std::string& line) {
    if (!monitor_collecting) return;
    std::string text = line.substr(0, MONITOR_LINE_MAX);
    if (text != monitor_lines[monitor_index]) {
        if (monitor_newline) monitor_new_line();
        if (previous_line_empty()) monitor_new_line();
        for (char c : text) terminal_show_char(static_cast<uint8_t>(c));
        monitor_lines[monitor_index] = text;
        if (monitor_index < MONITOR_LINES - 1) monitor_lines[monitor_index + 1].clear();
    }
    monitor_newline = 1;
    if (monitor_index < MONITOR_LINES - 1) ++monitor_index;
}

// A header of the pair: its frame's text starts; a change of direction
// starts a new line.
void monitor_pair_header(int direction) {
    if (previous_line_empty()) monitor_new_line();
    monitor_collecting = 1;
    monitor_newline = direction != monitor_last_dir;
    monitor_last_dir = static_cast<int16_t>(direction);
    // The frame's text on the header line follows the line's first colon.
    size_t colon = script_run.match_line.find(':');
    std::string text = colon == std::string::npos ? std::string() : script_run.match_line.substr(colon + 1);
    monitor_index = 0;
    if (!text.empty()) monitor_text(text);
}

// A header of some other frame: its text is not shown.
void monitor_other_header() {
    if (monitor_newline && previous_line_empty()) monitor_new_line();
    monitor_collecting = 0;
    monitor_newline = 0;
    monitor_index = 0;
}

// ---- Boxes -------------------------------------------------------------------

// A hidden box filled in menu_text and framed in menu_border.
window* menu_box(int rows, int cols) {
    window* box = window_box(rows, cols, colour_set.menu_text, colour_set.menu_border);
    return box;
}

// Text centred on a row of a box, as the dialogs centre it.
void print_centred(window* w, const std::string& text, int row, uint8_t attr) {
    window_print(w, text, row, w->cols / 2 - static_cast<int>(text.size()) / 2 + 1, attr);
}

// ---- Alt-J -------------------------------------------------------------------

// A connection heard as its row of the Alt-J boxes.
std::string pair_text(const heard_pair& p) {
    return format("%9s <> %-9s", p.source.c_str(), p.destination.c_str());
}

// The box of the ten connections heard, with its footer, shown.
window* calls_box(const char* footer, int footer_col) {
    window* box = menu_box(12, 26);
    window_print(box, " Last Heard Calls ", 1, 5, colour_set.menu_header);
    window_print(box, footer, 12, footer_col, colour_set.menu_footer);
    window_open(box, 7, 27);
    return box;
}

// "List Calls": the ten connections heard, until a key is pressed.
void list_calls() {
    window* box = calls_box(" Return To Continue ", 4);
    for (int i = 0; i < HEARD_PAIRS; ++i) window_print(box, pair_text(heard_connects[i]), 2 + i, 3, colour_set.menu_text);
    cursor_hide();
    menu_wait_key();
    cursor_restore();
    window_destroy(box);
}

// "Monitor Call": the chosen connection becomes the monitored pair; an
// unused entry switches monitoring off.
void monitor_call() {
    window* box = calls_box(" ESC To Exit ", 7);
    for (int i = 0; i < HEARD_PAIRS; ++i) menu_add(3, 2 + i, pair_text(heard_connects[i]), "");
    int choice = menu_run(box, 0);
    window_destroy(box);
    if (choice < 0) return;
    monitor_pair.first = heard_connects[choice].source;
    monitor_pair.second = heard_connects[choice].destination;
    monitor_pair.monitoring = !monitor_pair.first.empty();
    if (split_screen == 1) monitor_draw_title();
}

// "Cancel Monitor": no pair is followed any more.
void cancel_monitor() {
    monitor_pair = monitor_pair_t{};
    if (split_screen == 1) monitor_draw_title();
}

// ---- The heard-list service --------------------------------------------------

// The PC clock as GMT calendar seconds.
int32_t gmt_now() { return dos_calendar_time() - gmt_offset * 3600; }

// "hh:mm:ss dd/mm/yy" of a calendar time.
std::string time_and_date(int32_t t) {
    dos_tm tm;
    dos_split_time(t, tm);
    return format("%02d:%02d:%02d %02d/%02d/%02d", tm.hour, tm.minute, tm.second, tm.day, tm.month, tm.year % 100);
}

// Whether a station other than our own is heard for the first time on the
// GMT day of now. A new day starts from the stations of the heard list heard
// on it (a list read back at start-up knows them).
bool first_today(const std::string& call, int32_t now) {
    int32_t day = now / SECONDS_A_DAY;
    if (day != heard_day) {
        heard_day = day;
        heard_today.clear();
        for (const heard_station& h : heard_list)
            if (!h.call.empty() && h.heard / SECONDS_A_DAY == day) heard_today.insert(h.call);
    }
    return heard_today.insert(call).second && text_upper(call) != text_upper(pms_sysop_call);
}

// A text to the station on the heard-list stream; the node's replies are read away.
void send_heard(const std::string& text) {
    link_send_block(mh_stream(), text);
    link_drain(mh_stream());
}

// ---- The connect directory ---------------------------------------------------

// A picker over items at column 2 from row 4, in a box as wide as the
// longest item (at least 19) plus the frame, shown at the top left.
// Returns the chosen item or -1.
int run_picker(const std::vector<std::string>& items) {
    size_t widest = PICKER_MIN_WIDTH;
    for (const std::string& item : items) widest = std::max(widest, item.size());
    int rows = static_cast<int>(items.size()) + 4;
    window* box = menu_box(rows, static_cast<int>(widest) + 2);
    fill_attr = colour_set.menu_border;
    window_draw_line(box, 3, 1, 3, box->cols);
    fill_attr = 7;
    print_centred(box, " Select Connection ", 2, colour_set.menu_header);
    print_centred(box, " ESC To Exit ", rows, colour_set.menu_footer);
    window_open(box, 1, 1);
    for (size_t i = 0; i < items.size(); ++i) menu_add(2, 4 + static_cast<int>(i), items[i], "");
    int choice = menu_run(box, 0);
    window_destroy(box);
    return choice;
}

// The letters, digits and "-" at the start of a call: what the node's
// connect command takes.
std::string connect_call(const std::string& call) {
    size_t n = 0;
    while (n < call.size() && (isalnum(static_cast<unsigned char>(call[n])) || call[n] == '-')) ++n;
    return call.substr(0, n);
}

}  // namespace

bool is_callsign(const std::string& text) {
    size_t dash = text.find('-');
    std::string base = text.substr(0, dash);
    auto alnum = [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; };
    if (base.empty() || base.size() > 6 || !std::all_of(base.begin(), base.end(), alnum)) return false;
    if (dash == std::string::npos) return true;
    std::string ssid = text.substr(dash + 1);
    auto digit = [](char c) { return isdigit(static_cast<unsigned char>(c)) != 0; };
    return !ssid.empty() && ssid.size() <= 2 && std::all_of(ssid.begin(), ssid.end(), digit) && std::stoi(ssid) <= 15;
}

namespace {

// "Monitor Heard": the chosen station is called with the node's connect
// command, typed as if from the keyboard.
void heard_station_picker() {
    std::vector<std::string> items;
    for (const heard_station& h : heard_list) {
        if (h.call.empty()) break;
        items.push_back(format("%-10s ", h.call.c_str()) + time_and_date(h.heard));
    }
    if (items.empty()) return;
    int choice = run_picker(items);
    if (choice < 0) return;
    const heard_station& h = heard_list[choice];
    send_text(format("c %d %s\r", h.port, connect_call(h.call).c_str()), SEND_TYPED);
}

// The lines of "vorn.dir", at most 20 of at most 79 characters, without
// their line ends; none when the file is missing. The rest of a longer
// line is passed over.
std::vector<std::string> read_directory() {
    std::vector<std::string> lines;
    DosFile* f = dos_fopen(home_dir + "vorn.dir", "rt");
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
    size_t comma = lines[choice].find(',');
    if (comma == std::string::npos) return;
    script_start(format("%sscript\\%s", home_dir.c_str(), lines[choice].substr(comma + 1).c_str()));
}

}  // namespace

// ---- Headers and the lists -------------------------------------------------------

monitor_header monitor_header_parse(const std::string& line) {
    std::string_view rest = after_prompts(line);
    size_t arrow = rest.find('>');
    if (arrow == std::string_view::npos) return {};
    std::string_view after = rest.substr(arrow + 1);
    size_t comma = after.find(',');
    size_t end = comma != std::string_view::npos ? comma : after.find(" P");
    size_t p_from = comma != std::string_view::npos ? comma + 1 : 0;
    if (end == std::string_view::npos || after.find(" P", p_from) == std::string_view::npos) return {};
    return {true, std::string(rest.substr(0, arrow)), std::string(after.substr(0, end))};
}

void note_heard_connect(const std::string& line) {
    monitor_header h = monitor_header_parse(line);
    if (!h.is_header || !length_within(h.source, HEARD_CALL_MIN)) return;
    mail_announcer = h.source;
    if (!length_within(h.destination, HEARD_CALL_MIN) || is_broadcast(h.destination)) return;
    size_t index = 0;
    while (index < HEARD_PAIRS - 1 && !same_pair(heard_connects[index], h)) ++index;
    push_on_top(heard_connects, index) = {h.source, h.destination};
}

void note_heard_station(const std::string& line) {
    std::string_view rest = after_prompts(line);
    size_t arrow = rest.find('>');
    if (arrow == std::string_view::npos || arrow < HEARD_CALL_MIN || arrow > CALL_MAX) return;
    size_t port = rest.find(PORT_FIELD, arrow + 1);
    if (port == std::string_view::npos) return;
    std::string call(rest.substr(0, arrow));
    if (own_call(call)) return;
    uint16_t number = port_number(rest.substr(port + PORT_FIELD.size()));
    int32_t now = gmt_now();
    if (first_today(call, now)) pc_notify("heard", format("%s on port %u", call.c_str(), unsigned{number}));
    size_t index = 0;
    while (index < HEARD_STATIONS - 1 && heard_list[index].call != call) ++index;
    push_on_top(heard_list, index) = {call, now, number};
}

// ---- The QSO monitor -------------------------------------------------------------

int monitor_classify(const std::string& line) {
    monitor_header h = monitor_header_parse(line);
    if (!h.is_header || !length_within(h.source, MONITOR_CALL_MIN) || !length_within(h.destination, MONITOR_CALL_MIN))
        return MONITOR_NOT_HEADER;
    if (h.source == monitor_pair.first && h.destination == monitor_pair.second) return MONITOR_FIRST_TO_SECOND;
    if (h.source == monitor_pair.second && h.destination == monitor_pair.first) return MONITOR_SECOND_TO_FIRST;
    return MONITOR_OTHER_FRAME;
}

void monitor_line() {
    int direction = monitor_classify(script_run.match_line);
    if (direction == MONITOR_FIRST_TO_SECOND || direction == MONITOR_SECOND_TO_FIRST) monitor_pair_header(direction);
    else if (direction == MONITOR_OTHER_FRAME) monitor_other_header();
    else monitor_text(script_run.match_line);
}

void monitor_draw_title() {
    fill_attr = colour_set.main_border;
    window_draw_line(main_frame, 17, 1, 17, 80);
    fill_attr = 7;
    if (!monitor_pair.monitoring) return;
    std::string title = format(" Monitoring %s <> %s ", monitor_pair.first.c_str(), monitor_pair.second.c_str());
    window_print(main_frame, title, 17, 41 - static_cast<int>(title.size()) / 2, colour_set.main_text);
}

void monitor_connects() {
    std::vector<std::string> options = {"List Calls", "Monitor Call"};
    if (monitor_pair.monitoring) options.push_back("Cancel Monitor");
    switch (ask_choice(0, "Select Option", options)) {
    case 0:
        list_calls();
        break;
    case 1:
        monitor_call();
        break;
    case 2:
        cancel_monitor();
        break;
    default:
        break;
    }
}

// ---- The heard-list service and the connect directory ------------------------------

void heard_list_service() {
    link_command_mode(mh_stream());
    send_heard("CONV\r");
    send_heard("\rVORNBPQ V 1.40 MHlist at ");
    send_heard(time_and_date(gmt_now()) + "\r\r");
    for (const heard_station& h : heard_list) {
        if (h.call.empty()) break;
        send_heard(format("%d %-10s ", h.port, h.call.c_str()) + time_and_date(h.heard) + "\r");
    }
    send_heard("\r");
    pc_delay(3000);
    link_disconnect(mh_stream());
}

void connect_directory() {
    int choice = ask_choice(0, "Select Option", {"Monitor Heard", "User List"});
    if (choice == 0) heard_station_picker();
    else if (choice == 1) directory_picker();
    window_goto(input_window, input_window->cur_row + 1, input_window->cur_col + 1);
}

void heard_reset() {
    std::fill(std::begin(heard_list), std::end(heard_list), heard_station{});
    std::fill(std::begin(heard_connects), std::end(heard_connects), heard_pair{});
    mail_announcer.clear();
    monitor_pair = monitor_pair_t{};
    std::fill(std::begin(monitor_lines), std::end(monitor_lines), std::string());
    monitor_index = 0;
    monitor_collecting = 0;
    monitor_newline = 0;
    monitor_last_dir = 0;
    heard_today.clear();
    heard_day = -1;
}
