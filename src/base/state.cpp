#include "base/state.h"

std::string home_dir;
std::string cfg_name = "vorn.cfg";
int16_t debug_mode = 0;
uint16_t tick_count = 0;
uint16_t wait_ticks = 0;

void state_reset() {
    home_dir.clear();
    cfg_name = "vorn.cfg";
    debug_mode = 0;
    tick_count = 0;
    wait_ticks = 0;
}
