// The directory browser: a full-screen file manager for the current drive and
// directory, which also lets the file-name fields pick a file.
#pragma once

#include <string>

// What the browser is opened for: to manage files, or to pick one for a
// file-name field.
enum class browser_mode { BROWSE, SELECT };

// Browses from path, a pattern such as "*.*" or "C:\\FILES\\*.TXT": its drive
// and directory become the current ones (and stay so afterwards), its name
// and extension choose the files listed. In SELECT mode the result goes
// back into path: the file chosen with Enter as drive letter, colon and name,
// or an empty text after Esc. In BROWSE mode path is left as it was.
// Returns 0.
int dir_browser(std::string& path, browser_mode mode);
// The file picker of the file-name fields: the browser in SELECT mode.
void dir_browser_pick(std::string& pattern);
