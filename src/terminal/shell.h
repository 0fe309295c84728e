// The programs run in place of the screen: the command processor (the DOS
// shell, or one command line) and the editor. The screen is saved before and
// put back after.
#pragma once

#include <string>

// F9: the command processor, run in place of the screen with a prompt that
// tells how to come back.
void dos_shell();
// Runs a command line through the command processor in place of the
// screen, in the home directory; what the command returns changes nothing.
void run_command(const std::string& command);
// Runs the editor on a file in place of the screen.
void edit_file(const std::string& name);
