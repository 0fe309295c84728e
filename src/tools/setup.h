// The setup menu: the GMT offset, the function-key texts, the video colours
// and the connect log switch, changed while the program runs, with the main
// settings file written back when the menu is left.
#pragma once

// Alt-S: runs the menu until Esc, then writes the main settings file anew
// from the values in memory, whether anything changed or not.
void setup_menu();

// The menu starts on its first entry again.
void setup_reset();
