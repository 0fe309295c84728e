// A PMS session from logon to logoff: the checks, the registration of a new
// user or the welcome of a known one, the logon report, the command loop,
// the goodbye and the logoff with its link calls.
#include "pms/session.h"

#include <algorithm>

#include "base/format.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "pms/beacon.h"
#include "pms/msgbase.h"
#include "pms/settings.h"
#include "screen/colour.h"
#include "screen/window.h"

pms_session_state pms;

namespace {

constexpr long LAST_CALLER_WINDOW = 1024;
constexpr size_t NAME_MIN = 3;

// A piece of a text, empty where the text is shorter.
std::string cut(const std::string& text, size_t from, size_t count = std::string::npos) {
    return from < text.size() ? text.substr(from, count) : std::string();
}

// Whether a callsign is the station's own, the sysop's callsign without its SSID.
bool station_call(const std::string& call) {
    std::string own = pms_sysop_call.substr(0, pms_sysop_call.find('-'));
    return !own.empty() && call.substr(0, call.find('-')) == own;
}

// Whether the user is the station's sysop: the station's own callsign, at the
// keyboard or vouched for by the node.
bool sysop_by_call() { return station_call(pms.caller_call) && pms.pms_vouched; }

// A new user: asks for a name of 3 to 9 characters and adds the record at the
// end of the user file. The record is the sysop's when it is the station's
// own callsign, wherever it stands, so that a stranger first on a new base
// gains nothing. 1 when the user was lost meanwhile.
int register_user(PmsMode mode) {
    pms_print(format("\rWelcome %s to %s\r", pms.caller_call.c_str(), pms_name.c_str()), mode);
    std::string name;
    do {
        pms_print("\rYou are a new user so please tell me your name >\r", mode);
        if (pms_input(name, mode) != 0) return 1;
        name = name.substr(0, PMS_USER_NAME_MAX);
    } while (name.size() < NAME_MIN);
    std::string path = pms_file("vornpms.usr");
    DosFile* users = dos_fopen(path, "r+b");
    pms_check_open(users, path);
    dos_fseek(users, 0, DOS_SEEK_END);
    pms_base.current_user_pos = dos_ftell(users);
    pms_base.current_user = {};
    pms_base.current_user.call = pms.caller_call;
    pms_base.current_user.name = name;
    if (sysop_by_call()) pms_base.current_user.flags = USER_SYSOP;
    pms_user_write(users, pms_base.current_user);
    ++pms_base.pms_hdr.user_count;
    dos_fclose(users);
    pms_rewrite_header();
    pms_print("\r", mode);
    return 0;
}

// A known user: the welcome with the last logon and the number of logons.
void welcome_back(PmsMode mode) {
    pms_print(format("\rWelcome %s to %s\r", pms_base.current_user.name.c_str(), pms_name.c_str()), mode);
    pms_print("\rYou last called " + pms_date_text(pms_base.current_user.last_call), mode);
    pms_print(" and have called ", mode);
    pms_print(pms_base.current_user.calls == 1 ? std::string("once") : format("%u times", pms_base.current_user.calls),
              mode);
    pms_print(" before\r", mode);
}

// The last "Logon by " line of the log's last 1024 bytes, as the previous caller.
void last_caller(PmsMode mode) {
    DosFile* log = dos_fopen(pms_file("vornpms.log"), "rt");
    if (!log) return;
    dos_fseek(log, std::max(0L, dos_filelength(log) - LAST_CALLER_WINDOW), DOS_SEEK_SET);
    std::string line, last;
    while (dos_fgets(line, 256, log) == 0)
        if (line.find("Logon by ") != std::string::npos) last = line;
    dos_fclose(log);
    if (last.empty()) return;
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
    pms_print(format("\rLast caller was %s on %s at %s\r", cut(last, 25).c_str(), cut(last, 0, 9).c_str(),
                     cut(last, 10, 5).c_str()),
              mode);
}

// What a user learns at logon: transfers, messages, the last caller and the
// day file. The logon is counted and logged on the way.
void logon_report(PmsMode mode) {
    pms_print(format("You have downloaded %4d file(s) in %6.1fK\r", pms_base.current_user.downloads,
                     pms_base.current_user.download_bytes / 1024.0 + 0.04),
              mode);
    pms_print(format("You have uploaded   %4d file(s) in %6.1fK\r", pms_base.current_user.uploads,
                     pms_base.current_user.upload_bytes / 1024.0 + 0.04),
              mode);
    if (pms_base.pms_hdr.active_count == 1) pms_print("\rThere is 1 active message\r", mode);
    else pms_print(format("\rThere are %d active messages\r", pms_base.pms_hdr.active_count), mode);
    pms_check_mail(mode);
    ++pms_base.current_user.calls;
    pms_base.current_user.last_call = pms_gmt_now();
    pms_save_user();
    last_caller(mode);
    pms_log(format("Logon by %s (%s)\r\n", pms_base.current_user.call.c_str(), pms_base.current_user.name.c_str()));
    pms_send_file(pms_file("vornpms.day"), "", 100, mode);
}

}  // namespace

int pms_logon_refused(PmsMode mode, int& r) {
    if (pms_open_base(mode) != 0) return 1;
    r = pms_find_user(pms.caller_call);
    if (!pms_online) {
        const std::string& who = r == 0 ? pms_base.current_user.name : pms.caller_call;
        pms_print(format("\rSorry %s, the PMS is offline .... please try later\r", who.c_str()), mode);
        return 1;
    }
    if (r == 2) {
        pms_log(format("Illegal access attempt by %s\r\n", pms.caller_call.c_str()));
        pms_print(format("\rSorry %s, you cannot access %s\r", pms.caller_call.c_str(), pms_name.c_str()), mode);
        return 1;
    }
    return 0;
}

namespace {

// The checks, then registration or welcome and the report. 0 when the
// command loop is to run, 1 when the session goes straight to logoff.
int logon(PmsMode mode) {
    int r;
    if (pms_logon_refused(mode, r)) return 1;
    // The user file holds callsigns of 7 characters; a longer one is refused
    // rather than matched, cut, against someone else's record.
    if (pms.caller_call.size() > PMS_CALL_MAX) {
        pms_print(format("\rSorry %s, %s takes callsigns of up to %zu characters\r", pms.caller_call.c_str(),
                         pms_name.c_str(), PMS_CALL_MAX),
                  mode);
        return 1;
    }
    if (mode == PmsMode::remote) link_transparent();
    if (r == 1) {
        if (register_user(mode) != 0) return 1;
    } else {
        // The station's own record lacks the flag where a stranger registered
        // first on a new base; logon_report saves it with the flag.
        if (sysop_by_call()) pms_base.current_user.flags |= USER_SYSOP;
        welcome_back(mode);
    }
    logon_report(mode);
    return 0;
}

// The prompt template for the user's flags.
const std::string& prompt_template() {
    if (pms_is_sysop()) return pms_prompt_sysop;
    if (pms_base.current_user.flags & USER_EXPERT) return pms_prompt_expert;
    return pms_prompt_user;
}

// Prompt, line, command, until a command or a failed input ends the session.
void command_loop(PmsMode mode) {
    std::string line;
    for (;;) {
        pms_expand_prompt(prompt_template());
        pms_print(pms.pms_prompt, mode);
        if (pms_input(line, mode) != 0) return;
        if (pms_command(line, mode) != 0) return;
    }
}

// The remote caller disconnected at the node's command level, once the TNC
// is back in converse mode. A station that connected after a drop during
// the waits is left in converse mode instead.
void disconnect_caller() {
    link_converse();
    link_command_mode(1);
    pc_delay(500);
    send_text(pms_link_ours() ? "D\r" : "CONV\r", SEND_LINK);
}

// The end of every session: logged, the link let go, the debug report of
// the files still open.
void logoff(PmsMode mode, int streams_at_start) {
    pms_log("Logged off\r\n");
    pms_end_link(mode);
    if (program.debug_mode)
        for (char c : format("Start = %d, end = %d\r", streams_at_start, dos_open_count()))
            pms_terminal.show(static_cast<uint8_t>(c));
}

// A value of a prompt code, or false for a letter that is not a code.
bool prompt_code(char letter, const dos_tm& t, std::string& value) {
    switch (letter) {
    case 'A': value = format("%d", pms_base.pms_hdr.active_count); return true;
    case 'C': value = pms_base.current_user.call; return true;
    case 'D': value = format("%02d/%02d/%02d", t.day, t.month, t.year % 100); return true;
    case 'H': value = pms_base.current_user.home_bbs; return true;
    case 'M': value = format("%u", pms_base.pms_hdr.last_number + 1u); return true;
    case 'N': value = pms_base.current_user.name; return true;
    case 'T': value = format("%02d:%02d:%02d", t.hour, t.minute, t.second); return true;
    case 'U': value = format("%d", pms_base.pms_hdr.user_count); return true;
    default: return false;
    }
}

// Who the user is: at the keyboard the station's sysop unless a caller was
// named; over the link the station the node has connected, vouched for only
// where the node says so.
void identify_user(PmsMode mode) {
    if (mode == PmsMode::local) {
        if (pms.caller_call.empty()) pms.caller_call = pms_sysop_call;
        pms.pms_vouched = 1;
        return;
    }
    std::string call;
    uint16_t state = link_stream_query(call, 1);
    if (state != 0) pms.caller_call = call;
    pms.pms_vouched = (state & LINK_VOUCHED) ? 1 : 0;
}

}  // namespace

bool pms_is_sysop() { return (pms_base.current_user.flags & USER_SYSOP) && pms.pms_vouched; }

void pms_end_link(PmsMode mode) {
    if (mode == PmsMode::local) send_text("\r", SEND_LINK);
    else if (pms_link_ours()) disconnect_caller();
    if (mode == PmsMode::local || link_connection(1) < 0)
        pms_beacon.pms_mail_waiting = static_cast<int16_t>(pms_mail_beacon());
}

void pms_session(PmsMode mode) {
    // One session at a time: a command key pressed during a session does not start another.
    if (pms.pms_in_session) return;
    pms.pms_in_session = 1;
    int streams_at_start = dos_open_count();
    pms_link_follow();
    pms.last_read_number = 0;
    // Nothing one user typed reaches the next.
    pms_input_ring_clear();
    identify_user(mode);
    if (logon(mode) == 0) command_loop(mode);
    logoff(mode, streams_at_start);
    pms_input_ring_clear();
    pms.pms_in_session = 0;
}

void pms_goodbye(PmsMode mode) {
    pms_print(format("\r\rGoodbye %s and see you soon !!\r\r", pms_base.current_user.name.c_str()), mode);
    if (mode != PmsMode::remote) return;
    pc_delay(5000);
    if (pms_link_ours()) link_disconnect(1);
}

void pms_expand_prompt(const std::string& prompt_template) {
    dos_tm t;
    dos_split_time(pms_gmt_now(), t);
    std::string text;
    for (size_t i = 0; i < prompt_template.size(); ++i) {
        std::string value;
        char letter = i + 1 < prompt_template.size() ? prompt_template[i + 1] : '\0';
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (prompt_template[i] == '$' && prompt_code(letter, t, value)) {
            text += value;
            ++i;
        } else {
            text += prompt_template[i];
        }
    }
    // A template that expands beyond what the prompt holds is cut.
    pms.pms_prompt = "\r" + text.substr(0, PMS_PROMPT_MAX) + "\r";
}

void pms_session_reset() { pms = {}; }
