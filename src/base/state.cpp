/*
 * Holds the shared program state; a reset also empties home_dir.
 */
#include "base/state.h"

program_state program;

void state_reset() { program = {}; }
