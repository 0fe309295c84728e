/*
 * Holds the shared settings and derives the GMT hour.
 */
#include "base/settings.h"

cfg_state cfg;

// Hour 2 less offset 5 is -3; adding 24 gives 21.
int gmt_hour(int pc_hour) { return ((pc_hour - cfg.gmt_offset) % 24 + 24) % 24; }

void settings_reset() { cfg = {}; }
