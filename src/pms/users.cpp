// The user commands: EN, EH, X, EC, the sysop's EU, the user list DU and
// the counts DS.
#include "pms/users.h"

#include <cstdint>

#include "base/format.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "pms/maintenance.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"

namespace {

const char* const EU_USAGE = "\r\rUse EU <call> N <name>, EU <call> H <bbs> or EU <call> D !!\r";

// The letters of the user list's status column, one per flag.
struct flag_letter {
    uint8_t flag;
    char letter;
};
constexpr flag_letter STATUS_LETTERS[] = {
    {USER_SYSOP, 'S'},
    {USER_EXPERT, 'X'},
    {USER_BBS, 'B'},
    {USER_COLOUR, 'C'},
};

// A text from its first character that is not a blank; empty when there is none.
std::string skip_blanks(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Inverts one flag of the current user and saves the record; true when the flag is now set.
bool toggle_flag(uint8_t flag) {
    pms_base.current_user.flags = static_cast<uint8_t>(pms_base.current_user.flags ^ flag);
    pms_save_user();
    return (pms_base.current_user.flags & flag) != 0;
}

// A new record for a callsign: named by its callsign, no flags, counted in
// the header. It goes where the next scan of user_count records looks for
// it, which is the end of a user file that holds just those records.
void add_user(const std::string& call) {
    std::string path = pms_file("vornpms.usr");
    DosFile* users = dos_fopen(path, "r+b");
    pms_check_open(users, path);
    pms_base.current_user_pos = static_cast<long>(pms_base.pms_hdr.user_count) * static_cast<long>(PMS_USER_SIZE);
    dos_fseek(users, pms_base.current_user_pos, DOS_SEEK_SET);
    pms_base.current_user = {};
    pms_base.current_user.call = call;
    pms_base.current_user.name = call;
    pms_base.current_user.last_call = pms_gmt_now();
    pms_user_write(users, pms_base.current_user);
    dos_fclose(users);
    ++pms_base.pms_hdr.user_count;
    pms_rewrite_header();
}

// Copies the user file without the record at current_user_pos, byte for
// byte, into the temporary file, which then takes the place of the user file
// in one step. False when a write failed or the temporary file could not be
// put in its place: the user file then stays as it was. A stop between the
// step and the header's new count leaves a count too high, which the next
// opening of the base brings down to the file's records.
bool rewrite_without_current(const std::string& path) {
    std::string temp_path = pms_file("vornpms.$$$");
    DosFile* users = dos_fopen(path, "rb");
    pms_check_open(users, path);
    DosFile* temp = dos_fopen(temp_path, "w+b");
    pms_check_open(temp, temp_path);
    bool written = true;
    for (uint16_t n = 0; written && n < pms_base.pms_hdr.user_count; ++n) {
        long position = dos_ftell(users);
        uint8_t record[PMS_USER_SIZE];
        if (dos_fread(record, 1, sizeof record, users) != sizeof record) break;
        if (position != pms_base.current_user_pos)
            written = dos_fwrite(record, 1, sizeof record, temp) == sizeof record;
    }
    if (written)
        dos_chsize(temp, static_cast<long>(pms_base.pms_hdr.user_count - 1) * static_cast<long>(PMS_USER_SIZE));
    written = dos_fclose(temp) == 0 && written;
    dos_fclose(users);
    if (written && dos_replace(temp_path, path) == 0) return true;
    dos_unlink(temp_path);
    return false;
}

// EU call D: the user's record leaves the user file; the sysop and the user
// at the keyboard cannot be deleted.
void delete_user(PmsMode mode, const std::string& call) {
    if (call == pms_sysop_call) {
        pms_print("\r\rYou cannot delete the Sysop !!\r", mode);
        return;
    }
    if (call == pms.caller_call) {
        pms_print("\r\rYou cannot delete yourself !!\r", mode);
        return;
    }
    if (!rewrite_without_current(pms_file("vornpms.usr"))) {
        pms_print(format("\r\rUser %s not deleted, disc error !!\r", call.c_str()), mode);
        return;
    }
    --pms_base.pms_hdr.user_count;
    pms_rewrite_header();
    pms_print(format("\r\rZapped user %s !!\r", call.c_str()), mode);
}

// The letter of EU on the record now in current_user: text is what follows the letter.
void edit_letter(PmsMode mode, const std::string& call, char letter, const std::string& text) {
    switch (ascii_upper(letter)) {
    case 'N': pms_set_name(mode, text); break;
    case 'H': pms_set_home_bbs(mode, text); break;
    case 'X': pms_toggle_expert(mode); break;
    case 'S': pms_toggle_sysop(mode, call); break;
    case 'B': pms_toggle_bbs(mode); break;
    case 'C': pms_toggle_colour(mode); break;
    case 'D': delete_user(mode, call); break;
    default: pms_print(EU_USAGE, mode); break;
    }
}

// EU on a callsign that fits the user file: looks it up, makes a record for
// it unless it is banned or is to be deleted, and applies the letter.
void edit_call(PmsMode mode, const std::string& call, const std::string& after) {
    int found = pms_find_user(call);
    if (found == 2) {
        pms_print(format("\r\rUser %s is banned from system !!\r", call.c_str()), mode);
        return;
    }
    if (found == 1) {
        if (ascii_upper(after[0]) == 'D') {
            pms_print(format("\r\rUser %s not on system !!\r", call.c_str()), mode);
            return;
        }
        add_user(call);
    }
    edit_letter(mode, call, after[0], after.substr(1));
}

// The header lines of the user list; 1 when the output must stop.
int list_header(PmsMode mode) {
    if (pms_print("\r\rCall    Name      HomeBBS Stat Last Called          Downloaded  Uploaded  Calls\r", mode))
        return 1;
    return pms_print("======= ========= ======= ==== ==================== === ====== === ====== =====\r", mode);
}

// One user in the list; 1 when the output must stop.
int list_user(const pms_user& u, PmsMode mode) {
    std::string status;
    for (const flag_letter& f : STATUS_LETTERS) status += (u.flags & f.flag) ? f.letter : ' ';
    // The date without its weekday and the blank after it.
    std::string last_called = pms_date_text(u.last_call).substr(4);
    if (pms_print(format("%-7s %-9s %-7s %s %s", u.call.c_str(), u.name.c_str(), u.home_bbs.c_str(), status.c_str(),
                         last_called.c_str()),
                  mode))
        return 1;
    return pms_print(format(" %3d %6.1lf %3d %6.1lf %5u\r", u.downloads, u.download_bytes / 1024.0 + 0.04, u.uploads,
                            u.upload_bytes / 1024.0 + 0.04, static_cast<unsigned>(u.calls)),
                     mode);
}

}  // namespace

int pms_edit(PmsMode mode, const std::string& arguments) {
    char letter = arguments.empty() ? '\0' : ascii_upper(arguments[0]);
    std::string rest = arguments.empty() ? std::string() : arguments.substr(1);
    switch (letter) {
    case 'U': pms_edit_user(mode, rest); break;
    case 'N': pms_set_name(mode, rest); break;
    case 'H': pms_set_home_bbs(mode, rest); break;
    case 'M': pms_edit_message(mode, rest); break;
    case 'C': pms_toggle_colour(mode); break;
    default: pms_print("\r\rUse EN, EH or EA!!\r", mode); break;
    }
    return 0;
}

int pms_edit_user(PmsMode mode, const std::string& arguments) {
    if (!pms_is_sysop()) {
        pms_unrecognised("EU" + arguments, mode);
        return 0;
    }
    std::string rest = skip_blanks(arguments);
    if (rest.empty()) {
        pms_print("\r\rYou forgot to tell me who to edit !!\r", mode);
        return 0;
    }
    size_t blank = rest.find(' ');
    std::string call = rest.substr(0, blank);
    std::string after = blank == std::string::npos ? std::string() : skip_blanks(rest.substr(blank));
    if (after.empty()) {
        pms_print(EU_USAGE, mode);
        return 0;
    }
    if (call.size() > PMS_CALL_MAX) {
        pms_print("\r\rCallsign too long !!\r", mode);
        return 0;
    }
    edit_call(mode, call, after);
    // Whatever was edited, the user at the keyboard is the current user again.
    pms_find_user(pms.caller_call);
    return 0;
}

void pms_set_name(PmsMode mode, const std::string& text) {
    std::string rest = skip_blanks(text);
    if (rest.empty()) {
        pms_print("\r\rYou forgot to tell me your name !!\r", mode);
        return;
    }
    size_t blank = rest.find(' ');
    std::string name = rest.substr(0, blank);
    if (blank != std::string::npos) {
        std::string after = skip_blanks(rest.substr(blank));
        if (!after.empty() && ascii_upper(after[0]) == 'H') {
            std::string bbs = skip_blanks(after.substr(1));
            if (!bbs.empty()) pms_base.current_user.home_bbs = bbs.substr(0, PMS_HOME_BBS_MAX);
        }
    }
    for (size_t i = 1; i < name.size(); ++i) name[i] = ascii_lower(name[i]);
    pms_base.current_user.name = name.substr(0, PMS_USER_NAME_MAX);
    pms_save_user();
    pms_print(format("\rHi %s !!\r", pms_base.current_user.name.c_str()), mode);
}

void pms_set_home_bbs(PmsMode mode, const std::string& text) {
    std::string bbs = skip_blanks(text);
    if (bbs.empty()) {
        pms_print("\r\rYou forgot to tell me your home BBS !!\r", mode);
        return;
    }
    pms_base.current_user.home_bbs = bbs.substr(0, PMS_HOME_BBS_MAX);
    pms_save_user();
    pms_print(format("\rThank you %s !!\r", pms_base.current_user.name.c_str()), mode);
}

void pms_toggle_expert(PmsMode mode) {
    const char* kind = toggle_flag(USER_EXPERT) ? "an expert" : "a normal";
    pms_print(format("\r\rYou are now %s user %s !!\r", kind, pms_base.current_user.name.c_str()), mode);
}

void pms_toggle_sysop(PmsMode mode, const std::string& call) {
    if (call == pms_sysop_call) {
        pms_print("\r\rYou cannot change the Sysop !!\r", mode);
        return;
    }
    const char* is = toggle_flag(USER_SYSOP) ? "" : " not";
    pms_print(format("\r\r%s is%s a SYSOP !!\r", pms_base.current_user.name.c_str(), is), mode);
}

void pms_toggle_bbs(PmsMode mode) {
    const char* is = toggle_flag(USER_BBS) ? "" : " not";
    pms_print(format("\r\r%s is%s a BBS !!\r", pms_base.current_user.name.c_str(), is), mode);
}

void pms_toggle_colour(PmsMode mode) {
    const char* wants = toggle_flag(USER_COLOUR) ? "wants" : "does not want";
    pms_print(format("\r\r%s %s colour !!\r", pms_base.current_user.name.c_str(), wants), mode);
}

int pms_user_list(PmsMode mode, const std::string& arguments) {
    std::string call = skip_blanks(arguments);
    std::string path = pms_file("vornpms.usr");
    DosFile* users = dos_fopen(path, "rb");
    pms_check_open(users, path);
    bool listed = false;
    int stop = 0;
    pms_user u;
    for (uint16_t n = 0; n < pms_base.pms_hdr.user_count && stop == 0 && pms_user_read(users, u) == 0; ++n) {
        if (!call.empty() && u.call != call) continue;
        if (!listed) stop = list_header(mode);
        listed = true;
        if (stop == 0) stop = list_user(u, mode);
    }
    dos_fclose(users);
    if (!call.empty() && !listed) pms_print(format("\r\rUser %s not found !!\r", call.c_str()), mode);
    return 0;
}

void pms_stats(PmsMode mode) {
    // The number the next message gets, counted in 16 bits as the numbers are.
    uint16_t next = static_cast<uint16_t>(pms_base.pms_hdr.last_number + 1);
    pms_print(format("\r\r%d users, %d active messages, next message %u\r", pms_base.pms_hdr.user_count,
                     pms_base.pms_hdr.active_count, static_cast<unsigned>(next)),
              mode);
}

int pms_expert_command(PmsMode mode, const std::string&) {
    pms_toggle_expert(mode);
    return 0;
}

int pms_stats_command(PmsMode mode, const std::string&) {
    pms_stats(mode);
    return 0;
}
