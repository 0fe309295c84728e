// Upkeep of the message base by the sysop.
#pragma once

#include <cstdint>
#include <string>

#include "pms/session.h"

// T: rewrites the index and the text without the killed messages.
void pms_tidy(PmsMode mode);
// EM n letter (sysop): changes a message's status; EM n S sets the next
// message number. arguments is the rest of the line after "EM".
void pms_edit_message(PmsMode mode, const std::string& arguments);
void pms_set_next_number(PmsMode mode, uint32_t n);
// F n area file (sysop): writes a message out as a text file in a file area.
void pms_msg_to_file(PmsMode mode, const std::string& arguments);
// C: pages the sysop and, when the page is answered, a chat; C M copies a
// message. 1 when the session must end at once (Alt-X in the chat).
int pms_chat(PmsMode mode, const std::string& arguments);
// A file name a user gave, without its drive and directory.
std::string pms_name_only(const std::string& name);
