#include "terminal/received.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"
#include "base/log_file.h"
#include "base/settings.h"
#include "base/state.h"
#include "forward/forward.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/notify.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "script/script.h"
#include "terminal/heard.h"
#include "terminal/keyboard.h"
#include "terminal/monitor.h"
#include "terminal/screens.h"

received_state received_lines;

namespace {

constexpr size_t RX_LINE_MAX = 80;
constexpr size_t CONNECT_BAR_TEXT = 62;

bool carrier() { return (link_status(link_io.link_port) & LINK_CARRIER) != 0; }

// Asks whether to log on at a station that announced mail for us; yes, or
// no answer within a minute, starts its mail script.
void mail_question() {
    window* box = window_box(4, 40, colour_set.menu_text, colour_set.menu_border);
    std::string title = format(" You Have Mail Waiting At %s ", heard.mail_announcer.c_str());
    window_print(box, title, 1, 20 - static_cast<int>(title.size()) / 2, colour_set.menu_header);
    std::string question = "Logon And Collect Mail ?";
    window_print(box, question, 2, 20 - static_cast<int>(question.size()) / 2, colour_set.menu_text);
    window_print(box, "[Y]es or [N]o", 3, 14, colour_set.menu_text);
    window_open(box, 7, 21);
    int answer = 0;
    for (int round = 0; round < 600 && answer != 'Y' && answer != 'N'; ++round) {
        answer = toupper(read_key());
        if (answer != 'Y' && answer != 'N') pc_delay(100);
    }
    window_destroy(box);
    // The announcer's call comes from the air and names a file: only a
    // callsign may, so that no name leaves the script folder.
    if (answer != 'N' && is_callsign(heard.mail_announcer))
        script_start(program.home_dir + "script\\" + heard.mail_announcer + ".mai");
}

// The tune that announces a connection.
constexpr PcNote CONNECT_TUNE[] = {{500, 100}, {800, 100}, {500, 100}, {0, 1000},
                                   {500, 100}, {800, 100}, {500, 100}, {0, 2000}};

// The connect bar shows text (blanks after a disconnect); a caller blinks
// while the tune plays. The tune plays on while the program goes on to read
// and answer what the caller sends.
void show_connect_bar(std::string text) {
    if (screens.split_screen != 1 || screens.connect_bar_hidden != 0) return;
    text = text.substr(0, CONNECT_BAR_TEXT);
    window_print(main_frame, std::string(64, ' '), 4, 16, colour_set.connect_text);
    window_print(main_frame, text, 4, 17, colour_set.connect_text);
    window_print(main_frame, "AF1-Help", 2, 72, colour_set.time_text);
    received_lines.bar_blinking = 0;
    if (text.empty() || text[0] == ' ') return;
    window_set_attrs(main_frame, 4, 17, CONNECT_BAR_TEXT, static_cast<uint8_t>(colour_set.connect_text | 0x80));
    received_lines.bar_blinking = 1;
    if (received_lines.bell_off == 0) pc_play(CONNECT_TUNE);
    connect_bar_settle();
}

// A disconnect line: the connection display is cleared once the carrier has gone.
void disconnected() {
    if (carrier()) return;
    if (!pms.caller_call.empty()) connect_log("Disconnected\r\n");
    screens.connect_shown = 0;
    pms.caller_call.clear();
    received_lines.noted_connection = -1;
    show_connect_bar(std::string(CONNECT_BAR_TEXT, ' '));
}

// Whether a line, blanks after its first blank cut off and leading blanks
// removed, is "PMS" or "BBS" in any case (also "PBS" and "BMS").
bool mailbox_request(std::string line) {
    size_t blank = line.find(' ');
    if (blank != std::string::npos && line.find_first_not_of(' ', blank) == std::string::npos) line.resize(blank);
    line.erase(0, line.find_first_not_of(' '));
    std::string u = text_upper(line);
    return u.size() == 3 && (u[0] == 'P' || u[0] == 'B') && (u[1] == 'M' || u[1] == 'B') && u[2] == 'S';
}

// A caller's "PMS" in the lines after a connect: the heard-list stream is
// released while the session runs, and the PMS mark redrawn after it.
void mailbox(const std::string& line) {
    if (received_lines.pms_command_window <= 0) return;
    --received_lines.pms_command_window;
    if (!pms_configured || !mailbox_request(line)) return;
    received_lines.pms_command_window = 0;
    link_stream_release(mh_stream());
    // A station whose user record has USER_BBS gets the mail transfer.
    if (pms_user_is_bbs(pms.caller_call)) mail_transfer(PmsMode::remote, 1);
    else pms_session(PmsMode::remote);
    link_stream_setup(8, mh_stream());
    pms_show_mark();
    // The session's own waits read away the node's disconnect line; a
    // connection gone meanwhile is shown and logged as that line would have.
    disconnected();
}

// The greeting of a station that connected to us: the program's identifier
// and, unless the caller is already typing, the connect text.
void greet_caller() {
    // A new connection: nothing has been lost on it yet.
    pms_link_follow();
    pms_print("[VORN-1.40-$]\r", PmsMode::remote);
    pc_delay(500);
    if (link_status(link_io.link_port) & LINK_DATA_READY) return;
    pms_send_file(program.home_dir + "vorn.ct", "", 100, PmsMode::remote);
}

// A connect line while the carrier is up: the caller is noted, logged and shown.
void connected(const std::string& line) {
    size_t word = line.find("CONNECTED");
    if (word == std::string::npos) word = line.find("Connected");
    if (word == std::string::npos) return;
    size_t to = line.find("to ");
    size_t to_length = 3;
    if (to == std::string::npos) to = line.find("TO ");
    // The carrier is asked about once the line reads as a connect, not for
    // every line received.
    if (to == std::string::npos || !carrier()) return;
    std::string bar = line.substr(to + to_length);
    // A connect text that names nobody changes nothing.
    if (text_trim(bar).empty()) return;
    if (screens.split_screen == 1 && screens.connect_bar_hidden == 0) {
        screens.connect_start = dos_calendar_time();
        screens.connect_shown = 1;
    }
    connect_log(line.substr(word) + "\r\n");
    // Who is connected is what the node says, not what a station types: a
    // connect text inside a connection (one made onward through another
    // node, or a caller's forgery) is shown and logged, and changes nothing.
    std::string call;
    uint16_t state = link_stream_query(call, link_io.link_port);
    int number = (state & LINK_CONNECTION_NUMBER) >> 12;
    if (state != 0 && number != received_lines.noted_connection) {
        received_lines.noted_connection = number;
        pms.caller_call = call.substr(0, 9);
        received_lines.pms_command_window = 5;
        if (state & LINK_INCOMING) {
            pc_notify("connect", call);
            greet_caller();
        }
    }
    show_connect_bar(bar);
}

}  // namespace

void process_received_line(const std::string& received) {
    history_add(received);
    note_heard_connect(received);
    note_heard_station(received);
    // A "MAIL FOR" in the PMS's own output (a message being read) is no announcement.
    if (!pms_io.pms_echoed_line && text_upper(received.substr(0, 8)) == "MAIL FOR" && !pms_sysop_call.empty() &&
        text_upper(received).find(text_upper(pms_sysop_call)) != std::string::npos)
        mail_question();
    script_match_line(received);
    if (monitor.monitor_pair.monitoring) {
        monitor_line();
        return;
    }
    // The PMS's own output is history, never a request or a connection.
    if (pms_io.pms_echoed_line) return;
    mailbox(received);
    if (received.find("DISCONNECTED") != std::string::npos) disconnected();
    else connected(received);
}

void connect_bar_settle() {
    if (received_lines.bar_blinking == 0 || pc_playing()) return;
    // The full screen covers the bar: it is steadied once it shows again.
    if (screens.split_screen != 1 || screens.connect_bar_hidden != 0) return;
    received_lines.bar_blinking = 0;
    window_set_attrs(main_frame, 4, 17, CONNECT_BAR_TEXT, colour_set.connect_text);
}

void received_watch_connection() {
    // Lines still to come tell of the connection themselves; the QSO monitor
    // reads them as it does every line.
    if (link_data_ready() || monitor.monitor_pair.monitoring) return;
    std::string call;
    uint16_t state = link_stream_query(call, link_io.link_port);
    int number = state != 0 ? (state & LINK_CONNECTION_NUMBER) >> 12 : -1;
    if (number == received_lines.noted_connection) return;
    if (number < 0) disconnected();
    else connected("*** CONNECTED to " + call);
}

void connect_log(const std::string& text) {
    if (cfg.connect_log_on == 0) return;
    log_append(program.home_dir + "vorn.log", text);
}

void received_reset() { received_lines = {}; }

// A byte from the link: collected into the line, shown, and offered to the
// script. A line end is shown before its line is processed, so that what
// the processing answers (the identifier a caller is greeted with) starts a
// line of its own in the window and the capture file.
void received_byte(uint8_t b) {
    if (b == '\r') {
        if (!monitor.monitor_pair.monitoring) terminal_show_char(b);
        process_received_line(received_lines.rx_line);
        received_lines.rx_line.clear();
        script_match_char(b);
        return;
    }
    if (b > 31 && !ansi_in_sequence(ansi_terminal)) {
        if (received_lines.rx_line.size() >= RX_LINE_MAX) {
            process_received_line(received_lines.rx_line);
            received_lines.rx_line.clear();
        }
        received_lines.rx_line += static_cast<char>(b);
    }
    if (!monitor.monitor_pair.monitoring) terminal_show_char(b);
    script_match_char(b);
}

namespace {

// How many of the held bytes, at most most, can be handled as one run: text
// up to the line's end or its last collected character, while the terminal
// shows it and no script watches each character. 0 when the first byte must
// come on its own.
size_t run_length(std::string_view held, size_t most) {
    if (monitor.monitor_pair.monitoring || script_watches_chars()) return 0;
    size_t room = RX_LINE_MAX - std::min(received_lines.rx_line.size(), RX_LINE_MAX);
    return std::min({held.find('\r'), room, most});
}

// A run of received bytes with no line end in it and no more printable ones
// than the line has room for: shown, collected and offered to the script.
void received_run(std::string_view run) {
    terminal_show_received(run, received_lines.rx_line);
    script_match_text(run);
}

}  // namespace

bool received_from_link(size_t most, bool (*stop)()) {
    size_t taken = 0;
    while (taken < most && (taken == 0 || !stop())) {
        std::string_view held = link_received_held();
        size_t n = held.empty() ? 0 : run_length(held, most - taken);
        if (n > 0) {
            received_run(held.substr(0, n));
            link_received_take(n);
            taken += n;
            continue;
        }
        int b = link_read_char();
        if (b < 0) return false;
        received_byte(static_cast<uint8_t>(b));
        ++taken;
    }
    return true;
}
