#include "base/settings.h"

#include <algorithm>

int16_t gmt_offset = 0;
std::string cfg_line3;
std::string cfg_line4;
fkey_entry fkey_def[FKEY_COUNT];
int16_t connect_log_on = 1;

int gmt_hour(int pc_hour) { return ((pc_hour - gmt_offset) % 24 + 24) % 24; }

void settings_reset() {
    gmt_offset = 0;
    cfg_line3.clear();
    cfg_line4.clear();
    std::fill(std::begin(fkey_def), std::end(fkey_def), fkey_entry{});
    connect_log_on = 1;
}
