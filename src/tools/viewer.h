// The file viewer: any file on the whole screen, as text pages with
// horizontal scrolling or as a hex dump, with ten markers to jump back to.
#pragma once

#include <string>

// Views the file until the operator presses Enter, then leaves the screen
// cleared. A file that cannot be opened, or is empty, only clears the screen.
// The caller saves the screen before and restores it after.
void view_file_show(const std::string& path);

// The viewer as at start: no file (the machine closes open streams), no
// line index, no markers.
void viewer_reset();
