/*
 * Stamps and appends log entries, opening and closing the file for each one.
 */
#include "base/log_file.h"

#include "base/format.h"
#include "base/settings.h"
#include "base/state.h"
#include "platform/dos.h"

void log_append(const std::string& path, const std::string& text) {
    // Tried first because "wb" would empty an existing log.
    DosFile* log = dos_fopen(path, "r+b");
    if (log) dos_fseek(log, 0, DOS_SEEK_END);
    else log = dos_fopen(path, "wb");
    if (!log) return;
    dos_tm t;
    // With an offset of 5, 02:30 is stamped 21:30 of the day before.
    dos_split_time(dos_calendar_time() - cfg.gmt_offset * 3600, t);
    dos_fputs(format("%02d-%3s-%02d %02d:%02d ", t.day, month_name(t.month), t.year % 100, t.hour, t.minute), log);
    dos_fputs(text, log);
    dos_fclose(log);
}

void debug_log(const std::string& text) { log_append(program.home_dir + "debug.log", text + "\r\n"); }
