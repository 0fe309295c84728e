// The user commands of the PMS: a user's own name, home BBS, expert prompt
// and colour wish (EN, EH, X, EC), the sysop's editing and deleting of any
// user (EU), the user list (DU) and the counts of the base (DS). Every change
// is made to current_user and written back at once.
#pragma once

#include <string>

#include "pms/session.h"

// E: the letter after it chooses EU, EN, EH, EM or EC; each gets the rest of
// the line after its letter. Returns 0.
int pms_edit(PmsMode mode, const std::string& arguments);
// EU call letter [text]: a sysop edits, creates or deletes a user; others
// are answered as for an unknown command.
int pms_edit_user(PmsMode mode, const std::string& arguments);

// EN name [H bbs]: the user's first name, optionally the home BBS after it.
void pms_set_name(PmsMode mode, const std::string& text);
// EH bbs: the user's home BBS.
void pms_set_home_bbs(PmsMode mode, const std::string& text);

// The flag toggles: each inverts one flag of current_user, saves it and says so.
void pms_toggle_expert(PmsMode mode);
// Refused for the station's own callsign, so that the sysop keeps the rights.
void pms_toggle_sysop(PmsMode mode, const std::string& call);
void pms_toggle_bbs(PmsMode mode);
void pms_toggle_colour(PmsMode mode);

// DU [call]: the users in file order, or the one with this callsign. Returns 0.
int pms_user_list(PmsMode mode, const std::string& arguments);
// DS: users, active messages and the next message number.
void pms_stats(PmsMode mode);

// The command loop's handlers for X and DS.
int pms_expert_command(PmsMode mode, const std::string& arguments);
int pms_stats_command(PmsMode mode, const std::string& arguments);
