// The command keys: function and Alt keys dispatched to their actions, the
// toggles with their status-line marks, and the exit dialog.
#pragma once

#include <cstdint>

// Acts on an extended key, given by its scan code.
void command_key(int scan);
// TAB, from the main loop and the PMS's local input: the history view,
// except while an upload runs, when TAB is typed like any other character.
// True when the view took the key.
bool history_key(int k);
// Alt-Z: the full window for everything, or back to the split screen.
void toggle_full_screen();
// Asks whether to end the program: 1 for "Yes", 0 for "No" or Esc.
int exit_dialog();

// The toggles as at start: no split screen windows kept.
void command_keys_reset();
