#include "terminal/heard.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/format.h"
#include "base/settings.h"
#include "platform/dos.h"
#include "platform/notify.h"
#include "platform/text.h"
#include "pms/settings.h"

heard_state heard;

namespace {

constexpr std::string_view PROMPT = "cmd:";
constexpr std::string_view PORT_FIELD = " Port=";

// Frames to these go to everyone: they show no conversation.
constexpr std::string_view BROADCASTS[] = {"BEACON", "MAIL", "NODES", "QST"};

constexpr size_t HEARD_CALL_MIN = 3;
constexpr size_t CALL_MAX = 9;

constexpr int32_t SECONDS_A_DAY = 86400;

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

// Whether a station other than our own is heard for the first time on the
// GMT day of now. A new day starts from the stations of the heard list heard
// on it (a list read back at start-up knows them).
bool first_today(const std::string& call, int32_t now) {
    int32_t day = now / SECONDS_A_DAY;
    if (day != heard.heard_day) {
        heard.heard_day = day;
        heard.heard_today.clear();
        for (const heard_station& h : heard.heard_list)
            if (!h.call.empty() && h.heard / SECONDS_A_DAY == day) heard.heard_today.insert(h.call);
    }
    return heard.heard_today.insert(call).second && text_upper(call) != text_upper(pms_sysop_call);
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

bool call_length_within(const std::string& call, size_t min) { return call.size() >= min && call.size() <= CALL_MAX; }

int32_t heard_now() { return dos_calendar_time() - cfg.gmt_offset * 3600; }

std::string heard_time_text(int32_t t) {
    dos_tm tm;
    dos_split_time(t, tm);
    return format("%02d:%02d:%02d %02d/%02d/%02d", tm.hour, tm.minute, tm.second, tm.day, tm.month, tm.year % 100);
}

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
    if (!h.is_header || !call_length_within(h.source, HEARD_CALL_MIN)) return;
    heard.mail_announcer = h.source;
    if (!call_length_within(h.destination, HEARD_CALL_MIN) || is_broadcast(h.destination)) return;
    size_t index = 0;
    while (index < HEARD_PAIRS - 1 && !same_pair(heard.heard_connects[index], h)) ++index;
    push_on_top(heard.heard_connects, index) = {h.source, h.destination};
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
    int32_t now = heard_now();
    if (first_today(call, now)) pc_notify("heard", format("%s on port %u", call.c_str(), unsigned{number}));
    size_t index = 0;
    while (index < HEARD_STATIONS - 1 && heard.heard_list[index].call != call) ++index;
    push_on_top(heard.heard_list, index) = {call, now, number};
}

void heard_reset() { heard = {}; }
