// The directory browser: a full-screen file manager for the current drive and
// directory, which also lets the file-name fields pick a file.
#pragma once

#include <string>

// Browses from path, a pattern such as "*.*" or "C:\\FILES\\*.TXT": its drive
// and directory become the current ones (and stay so afterwards), its name
// and extension choose the files listed. In select mode (1) the result goes
// back into path: the file chosen with Enter as drive letter, colon and name,
// or an empty text after Esc. In browse mode (0) path is left as it was.
// Returns 0.
int dir_browser(std::string& path, int select_mode);
