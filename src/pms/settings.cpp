// The mailbox settings, filled at start-up by the settings reader.
#include "pms/settings.h"

#include <algorithm>
#include <initializer_list>

// Holds the one definition of the mailbox settings as plain globals and puts them all back to
// their start values on request.
std::string pms_sysop_call;
std::string pms_name;
std::string pms_prompt_user;
std::string pms_prompt_expert;
std::string pms_prompt_sysop;
std::string pms_beacon_text;
int16_t pms_open_access = 0;
std::string r_line_text;
// The only switch that starts at 1, so the reset sets it apart from the zeroed ones.
int16_t pms_logging = 1;
int16_t pms_configured = 0;
int16_t pms_online = 0;
file_area_entry file_area[FILE_AREA_COUNT];

// Repeats the initialisers above by hand: a new setting or a changed default must be entered in
// both places, or a reset differs from a fresh start.
void pms_settings_reset() {
    for (std::string* s : {&pms_sysop_call, &pms_name, &pms_prompt_user, &pms_prompt_expert, &pms_prompt_sysop,
                           &pms_beacon_text, &r_line_text})
        s->clear();
    pms_open_access = 0;
    pms_logging = 1;
    pms_configured = 0;
    pms_online = 0;
    // Replaces whole entries, so no path, description or permission of an earlier area survives.
    std::fill(std::begin(file_area), std::end(file_area), file_area_entry{});
}
