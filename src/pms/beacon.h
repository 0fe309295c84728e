// The PMS's two mail notices: the mail-waiting line at logon, and the beacon
// with its "Mail For" list, sent to the TNC after every session.
#pragma once

#include <cstdint>

#include "pms/session.h"

// What the beacon found last.
struct pms_beacon_state {
    int16_t pms_mail_waiting = 0;  // 1: mail waits for the sysop, and the status line's PMS mark blinks
};
extern pms_beacon_state pms_beacon;

// Tells the user at logon when a message waits for them.
void pms_check_mail(PmsMode mode);
// Sends the beacon text with the calls that have mail; 1 when mail waits for
// the sysop, else 0.
int pms_mail_beacon();

// No mail known to wait, as at start.
void pms_beacon_reset();
