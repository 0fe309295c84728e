// Upkeep of the message base by the sysop.
#pragma once

// T: rewrites the index and the text without the killed messages.
void pms_tidy(int mode);
