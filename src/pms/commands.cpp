// The PMS command loop's table of command letters, the reading of a command
// line, and the commands that need nothing of the message base: V, I, H, ?,
// A and B.
#include <cstring>

#include "platform/text.h"
#include "pms/files.h"
#include "pms/listing.h"
#include "pms/maintenance.h"
#include "pms/msgbase.h"
#include "pms/send.h"
#include "pms/session.h"
#include "pms/users.h"

PmsForward pms_forward = {[](PmsMode, int) {}};

namespace {

// A command: the letters that start it, and its handler, which gets the
// upper-case rest of the line after them and returns 1 when the session
// must end.
struct pms_command_row {
    const char* letters;
    int (*handler)(PmsMode mode, const std::string& arguments);
};

// ?: help for one command.
int command_help(PmsMode mode, const std::string& arguments) {
    pms_show_help(arguments, mode, 1);
    return 0;
}

// A: the cancel bytes, for a remote user who wants output to stop.
int command_abort(PmsMode mode, const std::string&) {
    if (mode == PmsMode::remote) pms_send_cancel();
    return 0;
}

// B: the goodbye, then the session ends.
int command_bye(PmsMode mode, const std::string&) {
    pms_goodbye(mode);
    return 1;
}

// H: the general help; an argument is ignored.
int command_general_help(PmsMode mode, const std::string& arguments) {
    pms_show_help(arguments, mode, 0);
    return 0;
}

// I: the information file.
int command_info(PmsMode mode, const std::string&) {
    pms_show_info(mode);
    return 0;
}

// F, writing a message to a file, is the sysop's; anyone else gets no answer at all.
int command_file_write(PmsMode mode, const std::string& arguments) {
    if (pms_is_sysop()) pms_msg_to_file(mode, arguments);
    return 0;
}

// T, tidying the base, is the sysop's; anyone else gets no answer at all.
int command_tidy(PmsMode mode, const std::string&) {
    if (!pms_is_sysop()) return 0;
    pms_tidy(mode);
    pms.last_read_number = 0;
    return 0;
}

// "[": a line that ends with "]" is a BBS's identifier, which starts a mail
// transfer; the session then ends with the goodbye. Any other line does nothing.
int command_identifier(PmsMode mode, const std::string& arguments) {
    if (arguments.empty() || arguments.back() != ']') return 0;
    pms_forward.mail_transfer(mode, 0);
    pms_goodbye(mode);
    return 1;
}

// V: the version text.
int command_version(PmsMode mode, const std::string&) {
    pms_show_version(mode);
    return 0;
}

// The commands, tried in order: where one command's letters begin another's
// ("CM" and "C", "DS" and "D"), the longer comes first. A letter without a
// row answers as an unrecognised command.
constexpr pms_command_row PMS_COMMANDS[] = {
    {"?", command_help},
    {"A", command_abort},
    {"B", command_bye},
    {"CM", pms_copy},
    {"C", pms_chat},
    {"DS", pms_stats_command},
    {"DU", pms_user_list},
    {"D", pms_download},
    {"E", pms_edit},
    {"F", command_file_write},
    {"H", command_general_help},
    {"I", command_info},
    {"K", pms_kill},
    {"L", pms_list},
    {"R", pms_read},
    {"S", pms_send},
    {"T", command_tidy},
    {"U", pms_upload},
    {"V", command_version},
    {"W", pms_area_dir},
    {"X", pms_expert_command},
    {"[", command_identifier},
};

// Whether a help argument can name a file: letters and digits only, so that
// it never reaches outside the help folder.
bool plain_name(const std::string& name) {
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Sends an operator's text file after "\r\r", or the text for a missing file.
void show_text_file(const std::string& path, const char* missing, PmsMode mode) {
    if (pms_send_file(path, "\r\r", 256, mode) < 0) pms_print(missing, mode);
}

}  // namespace

std::string pms_command_text(const std::string& line) {
    size_t start = line.find_first_not_of(' ');
    std::string command = start == std::string::npos ? std::string() : text_upper(line.substr(start));
    size_t pos = 0;
    while (command.compare(pos, 4, "CMD:") == 0) {
        pos += 4;
        while (pos < command.size() && command[pos] == ' ') ++pos;
    }
    return command.substr(pos);
}

int pms_command(const std::string& line, PmsMode mode) {
    std::string command = pms_command_text(line);
    for (const pms_command_row& row : PMS_COMMANDS) {
        size_t n = std::strlen(row.letters);
        if (command.compare(0, n, row.letters) == 0) return row.handler(mode, command.substr(n));
    }
    pms_unrecognised(command, mode);
    return 0;
}

void pms_unrecognised(const std::string& command, PmsMode mode) {
    pms_print("\r\rUnrecognised command '" + command + "'\r", mode);
}

void pms_show_version(PmsMode mode) {
    pms_print("\r\rVORN-PMS Ver 1.40", mode);
    pms_print(" - 10/08/91\r", mode);
}

void pms_show_info(PmsMode mode) {
    show_text_file(pms_file("vornpms.inf"), "\r\rSorry - Info File Unavailable\r", mode);
}

void pms_show_help(const std::string& argument, PmsMode mode, int specific) {
    const char* missing = "\r\rSorry - Help File Unavailable\r";
    if (!specific) {
        show_text_file(pms_file("vornpms.hlp"), missing, mode);
        return;
    }
    size_t start = argument.find_first_not_of(' ');
    if (start == std::string::npos) {
        pms_print("\r\rPlease use ? <command>\r", mode);
        return;
    }
    std::string name = argument.substr(start);
    if (!plain_name(name)) pms_print(missing, mode);
    else show_text_file(pms_file("help\\vornpms." + name), missing, mode);
}
