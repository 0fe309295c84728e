// The settings read at start-up: the command line options, the main settings
// file (program.home_dir + program.cfg_name) and the mailbox settings file.
#pragma once

#include <string>
#include <vector>

#include "base/settings.h"

// Applies the command line options; argv[0] is the program's own path and is
// not an option.
void read_options(const std::vector<std::string>& argv);
// Reads the main settings file; a missing file or a bad port ends the program.
void read_main_config();
// Reads the mailbox settings and the file areas; without the file there is no
// PMS, a file that stops short ends the program.
void read_pms_config();
