// The mailbox settings read from "pms\vornpms.cfg" at start-up: the station,
// the prompts, the beacon, the switches and the file areas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Longest texts the settings hold, in characters.
constexpr size_t PMS_SYSOP_CALL_MAX = 49;
constexpr size_t PMS_NAME_MAX = 81;
constexpr size_t PMS_PROMPT_USER_MAX = 80;
constexpr size_t PMS_PROMPT_EXPERT_MAX = 80;
constexpr size_t PMS_PROMPT_SYSOP_MAX = 81;
constexpr size_t PMS_BEACON_TEXT_MAX = 80;
constexpr size_t R_LINE_TEXT_MAX = 79;

extern std::string pms_sysop_call;   // the station's and the sysop's callsign
extern std::string pms_name;         // the name of the PMS in the welcome
extern std::string pms_prompt_user;  // prompt templates for users, experts and sysops
extern std::string pms_prompt_expert;
extern std::string pms_prompt_sysop;
extern std::string pms_beacon_text;
extern int16_t pms_open_access;  // 1: users may read and address everything
extern std::string r_line_text;  // put after the callsign in the routing line of forwarded mail
extern int16_t pms_logging;      // 1: the PMS log is written
extern int16_t pms_configured;   // 1 once the settings file has been read
extern int16_t pms_online;       // 1 while the PMS takes logons

// The file areas A to Z, entry 0 for area A.
constexpr int FILE_AREA_COUNT = 26;
constexpr size_t FILE_AREA_PATH_MAX = 64;
constexpr size_t FILE_AREA_DESCRIPTION_MAX = 40;

struct file_area_entry {
    std::string path;  // directory ending in a backslash; empty when the area is not defined
    std::string description;
    int16_t may_upload = 0;
    int16_t may_download = 0;
};

extern file_area_entry file_area[FILE_AREA_COUNT];

// No mailbox settings read, as at start.
void pms_settings_reset();
