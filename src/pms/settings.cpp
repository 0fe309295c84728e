// The mailbox settings, filled at start-up by the settings reader.
#include "pms/settings.h"

std::string pms_sysop_call;
std::string pms_name;
std::string pms_prompt_user;
std::string pms_prompt_expert;
std::string pms_prompt_sysop;
std::string pms_beacon_text;
int16_t pms_open_access = 0;
std::string r_line_text;
int16_t pms_logging = 1;
int16_t pms_configured = 0;
int16_t pms_online = 0;
file_area_entry file_area[FILE_AREA_COUNT];
