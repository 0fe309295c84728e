// The PC clock: local time counted as the C runtime of the PC counted it.
#include <ctime>

#include "platform/dos.h"
#include "platform/machine.h"

int32_t dos_calendar_time() { return static_cast<int32_t>(machine_local_wall_ms() / 1000); }

void dos_split_time(int32_t t, dos_tm& out) {
    time_t seconds = t;
    struct tm fields {};
    gmtime_r(&seconds, &fields);
    out.year = fields.tm_year + 1900;
    out.month = fields.tm_mon + 1;
    out.day = fields.tm_mday;
    out.hour = fields.tm_hour;
    out.minute = fields.tm_min;
    out.second = fields.tm_sec;
    out.hundredths = 0;
    out.day_of_week = fields.tm_wday;
}

void dos_clock(dos_tm& out) {
    int64_t ms = machine_local_wall_ms();
    dos_split_time(static_cast<int32_t>(ms / 1000), out);
    out.hundredths = static_cast<int>(ms % 1000 / 10);
}
