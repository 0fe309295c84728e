// Events told to a command of the operator's choosing (--notify): a message
// for the sysop, a page, a caller, a station new today, the radio lost or back.
#pragma once

#include <string>

// The command that hears of events, run through /bin/sh in the host
// directory dir; an empty command tells nobody.
void notify_set_command(const std::string& command, const std::string& dir);

// Starts the command with kind and text as its positional parameters ($1 and
// $2), never waiting for it: the text may come from the air, and as a
// parameter it is never read as shell syntax. Control characters in the text
// become blanks.
void pc_notify(const std::string& kind, const std::string& text);

// No command, as at start.
void notify_reset();
