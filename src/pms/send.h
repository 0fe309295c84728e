// The PMS commands that add a message to the base: S writes a personal
// message, a bulletin or a reply to the message read last; CM copies a
// message, with a new subject, to another addressee.
#pragma once

#include <cstdint>
#include <string>

#include "pms/session.h"

// S, SP, SB, SR, SPR, SBR: arguments is the upper-case rest of the command
// line after the S. Returns 0: the command never ends the session.
int pms_send(PmsMode mode, const std::string& arguments);
// CM n call: arguments is the rest after the M. Returns 0.
int pms_copy(PmsMode mode, const std::string& arguments);

// A new message with these flags (MSG_PERSONAL, or 0 for a bulletin) to the
// address the user gave (leading blanks skipped): refused when it is empty
// or the user may not write to it; otherwise the subject is asked for, then
// the text. Also used to leave a message for a sysop who did not answer.
void pms_send_message(PmsMode mode, uint16_t flags, const std::string& address);

// A message stored: when it is personal mail for the sysop, the operator's
// notification command hears of it.
void pms_mail_notice(uint16_t flags, const std::string& to, const std::string& from, const std::string& subject,
                     unsigned number);
