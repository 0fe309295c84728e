// Timed events: the event file read in a circle, the search for the next event
// at start-up, and the question asked when an event is due.
#include "script/timed.h"

#include <cctype>

#include "base/format.h"
#include "base/settings.h"
#include "base/state.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/keys.h"
#include "screen/window.h"
#include "script/script.h"

timed_state timed;

namespace {

constexpr int LINE_SIZE = 256;     // an event line holds at most 255 characters
constexpr int ANSWER_WAITS = 600;  // the question waits 600 x 100 ms for an answer
constexpr unsigned ANSWER_WAIT_MS = 100;

// Takes hour, minute and script name from an event line; false, with nothing
// taken, when the line is no event.
bool timed_parse(const std::string& line) {
    int hour = 0, minute = 0;
    char script[TIMED_SCRIPT_MAX + 1];
    if (scan(line, "%2d:%2d %81s", &hour, &minute, script) != 3) return false;
    timed.timed_hour = static_cast<int16_t>(hour);
    timed.timed_minute = static_cast<int16_t>(minute);
    timed.timed_script = script;
    return true;
}

// Seconds since midnight of the clock less the GMT offset.
int seconds_now() {
    dos_tm now;
    dos_clock(now);
    return gmt_hour(now.hour) * 3600 + now.minute * 60 + now.second;
}

// Shows the question box for the due event's script.
window* timed_question() {
    window* box = window_box(4, 31, colour_set.menu_text, colour_set.menu_border);
    window_print(box, "Execute Timed Script File ?", 1, 3, colour_set.menu_header);
    window_print(box, timed.timed_script, 2, 16 - static_cast<int>(timed.timed_script.size()) / 2,
                 colour_set.menu_text);
    window_print(box, "[Y]es or [N]o", 3, 10, colour_set.menu_text);
    window_open(box, 7, 24);
    return box;
}

// "Y" or "N" when the operator answers within the minute, else 0; other keys are discarded.
int timed_answer() {
    for (int i = 0; i < ANSWER_WAITS; ++i) {
        int k = read_key();
        if (k > 0 && k < 256) k = toupper(k);
        if (k == 'Y' || k == 'N') return k;
        pc_delay(ANSWER_WAIT_MS);
    }
    return 0;
}

}  // namespace

int timed_read_next() {
    if (!timed.timed_file) return 1;
    int ends = 0;  // times the end of the file was met in this call
    std::string line;
    for (;;) {
        if (dos_fgets(line, LINE_SIZE, timed.timed_file) == DOS_EOF) {
            // Round the whole file without an event line: there is none to wait for.
            if (++ends == 2) {
                timed.timed_disabled = 1;
                return 1;
            }
            dos_rewind(timed.timed_file);
            continue;
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (timed_parse(line)) break;
    }
    timed.timed_disabled = 0;
    return ends > 0 ? 1 : 0;
}

void timed_events_init() {
    timed.timed_file = dos_fopen(program.home_dir + "vorn.tim", "rt");
    if (!timed.timed_file) {
        timed.timed_disabled = 1;
        return;
    }
    for (;;) {
        int now = seconds_now();
        if (timed_read_next()) return;
        if (timed.timed_hour * 3600 + timed.timed_minute * 60 >= now) return;
    }
}

bool timed_event_due(const dos_tm& now) {
    return !timed.timed_disabled && gmt_hour(now.hour) == timed.timed_hour && now.minute == timed.timed_minute &&
           now.second == 0 && dos_calendar_time() / 60 != timed.fired_minute;
}

void timed_event_fire() {
    timed.fired_minute = dos_calendar_time() / 60;
    window* box = timed_question();
    int answer = timed_answer();
    window_destroy(box);
    // The path is held whole, however long program.home_dir and the name make it.
    if (answer != 'N') script_start(format("%sscript\\%s", program.home_dir.c_str(), timed.timed_script.c_str()));
    timed_read_next();
}

void timed_reset() { timed = {}; }
