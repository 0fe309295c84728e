#include "pms/beacon.h"

int16_t pms_mail_waiting = 0;
