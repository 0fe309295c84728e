// The PMS mail beacon and the mark that shows mail waiting for the sysop.
#pragma once

#include <cstdint>

// 1 when the last beacon found mail for the sysop: the status line's PMS mark blinks.
extern int16_t pms_mail_waiting;
