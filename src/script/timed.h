// Timed events: the file vorn.tim lists times of day and scripts; the next
// event due is kept in memory, and when it comes the operator is asked
// whether to run its script. Event times are GMT, the time the clock on the
// screen shows: the PC clock less cfg.gmt_offset, at start-up and when due alike.
// A line that does not read as an event (an hour, ":", a minute, a name), a
// comment starting with ";" for one, is passed over like an empty line.
#pragma once

#include <cstdint>
#include <string>

struct DosFile;
struct dos_tm;

// Longest script name of an event, in characters.
constexpr size_t TIMED_SCRIPT_MAX = 81;

// The event file and the next event due.
struct timed_state {
    DosFile* timed_file = nullptr;  // vorn.tim, open for the whole run
    int16_t timed_disabled = 1;     // 1 while there is no event to wait for, as before the first event line is read
    int16_t timed_hour = 0;         // time of the next event
    int16_t timed_minute = 0;
    std::string timed_script;  // script name of the next event
    // The minute (calendar time / 60) in which an event last fired: a quick
    // answer leaves the clock in the same second, and an event file of one
    // line makes that event the next again, which must not fire twice.
    int32_t fired_minute = -1;
};
extern timed_state timed;

// Opens vorn.tim and finds the first event not yet passed today.
void timed_events_init();
// Loads the next event line, going round from the last line to the first.
// Returns 1 when the end of the file was passed, else 0.
int timed_read_next();
// Whether the next event is due at this reading of the PC clock: its hour
// and minute in GMT, on the stroke of the minute.
bool timed_event_due(const dos_tm& now);
// Asks whether to run the due event's script, runs it on "Y" or no answer
// within a minute, and loads the next event.
void timed_event_fire();

// No event file and nothing due, as at start; the file is the machine's to close.
void timed_reset();
