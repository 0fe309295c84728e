// The fixed information screens: the function-key help screen and the
// start-up box with the program's name and version.
#pragma once

// Shows what every function key does, normal, shifted, with Control and with
// Alt, until a key is pressed.
void help_screen();
// Shows the start-up box for 5 seconds or until a key, which is taken.
void about_box();
