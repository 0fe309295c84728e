// The command line options and the two settings files.
#include "core/config.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include "base/format.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "pms/settings.h"
#include "screen/colour.h"
#include "screen/dialog.h"
#include "screen/window.h"
#include "script/script.h"

namespace {

// Settings lines are read 255 characters at a time, as into a 256-byte buffer.
constexpr int LINE_BUFFER = 256;
const char* const PMS_MISSING = "Missing Information in VORNPMS.CFG";

// The leading decimal number of a line as the DOS runtime's 32-bit long
// conversion gives it: blanks and a sign allowed, 0 without digits, clamped
// at the limits.
int32_t to_long(const std::string& line) {
    long long value = std::strtoll(line.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Reads the next line with its line end; false (and an empty line) at the end of the file.
bool read_line(DosFile* f, std::string& line) {
    if (dos_fgets(line, LINE_BUFFER, f) == DOS_EOF) {
        line.clear();
        return false;
    }
    return true;
}

// The line without its line end.
std::string without_line_end(std::string line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// The first character of a line in upper case, or 0 for an empty line.
char first_upper(const std::string& line) { return line.empty() ? '\0' : ascii_upper(line[0]); }

// A Y or N switch: "Y" gives 1, "N" gives 0, anything else keeps the value.
int16_t yes_no(char first, int16_t value) {
    if (first == 'Y') return 1;
    if (first == 'N') return 0;
    return value;
}

// One call of the function-key split: its delimiter, and where its field goes
// (nowhere for the separators between the quoted texts) cut to what length.
struct fkey_split_step {
    char delimiter;
    std::string fkey_entry::*field;
    size_t max;
};

// The calls that take the four quoted texts out of a function-key line.
constexpr fkey_split_step FKEY_SPLIT[] = {
    {'"', nullptr, 0},  // before the first quote
    {'"', &fkey_entry::shift_text, FKEY_TEXT_MAX},
    {',', nullptr, 0},
    {'"', nullptr, 0},
    {'"', &fkey_entry::shift_help, FKEY_HELP_MAX},
    {',', nullptr, 0},
    {'"', nullptr, 0},
    {'"', &fkey_entry::ctrl_text, FKEY_TEXT_MAX},
    {',', nullptr, 0},
    {'"', nullptr, 0},
    {'"', &fkey_entry::ctrl_help, FKEY_HELP_MAX},
};

// Fills a function key from its line; texts the line does not hold stay empty.
void read_fkey_line(const std::string& line, fkey_entry& key) {
    key = {};
    bool first = true;
    for (const fkey_split_step& step : FKEY_SPLIT) {
        std::optional<std::string> field = next_field(first ? line.c_str() : nullptr, step.delimiter);
        first = false;
        if (field && step.field) key.*step.field = field->substr(0, step.max);
    }
}

// An area path cut to its field, always ending in a backslash.
std::string area_path(std::string path) {
    path.resize(std::min(path.size(), FILE_AREA_PATH_MAX));
    if (path.empty() || path.back() != '\\') {
        path.resize(std::min(path.size(), FILE_AREA_PATH_MAX - 1));
        path += '\\';
    }
    return path;
}

// The character after a position of the line, or 0 past its end.
char char_after(const std::string& line, size_t at) { return at + 1 < line.size() ? line[at + 1] : '\0'; }

// Fills an area from "letter,path,description,download,upload" (line end
// removed), as far as the line's commas go; a letter outside A to Z is passed over.
void read_area_line(const std::string& line) {
    int index = first_upper(line) - 'A';
    if (index < 0 || index >= FILE_AREA_COUNT) return;
    file_area_entry& area = file_area[index];
    area = {};
    size_t path_start = line.find(',');
    size_t path_end = path_start == std::string::npos ? path_start : line.find(',', path_start + 1);
    if (path_end == std::string::npos) return;
    area.path = area_path(line.substr(path_start + 1, path_end - path_start - 1));
    // Without a comma after it the description runs to the end of the line.
    size_t description_end = line.find(',', path_end + 1);
    size_t description_stop = std::min(description_end, line.size());
    area.description = line.substr(path_end + 1, description_stop - path_end - 1).substr(0, FILE_AREA_DESCRIPTION_MAX);
    if (description_end == std::string::npos) return;
    size_t download_end = line.find(',', description_end + 1);
    if (download_end == std::string::npos) return;
    area.may_download = yes_no(ascii_upper(char_after(line, description_end)), 0);
    area.may_upload = yes_no(ascii_upper(char_after(line, download_end)), 0);
}

// A line the mailbox settings cannot do without, line end removed and cut;
// at the end of the file the program ends.
std::string pms_required_line(DosFile* f, size_t max) {
    std::string line;
    if (!read_line(f, line)) {
        dos_fclose(f);
        fatal_error(PMS_MISSING);
    }
    return without_line_end(line).substr(0, max);
}

// The settings after the "*" line: prompts, beacon, switches and the routing text.
void read_pms_tail(DosFile* f) {
    pms_prompt_user = pms_required_line(f, PMS_PROMPT_USER_MAX);
    pms_prompt_expert = pms_required_line(f, PMS_PROMPT_EXPERT_MAX);
    pms_prompt_sysop = pms_required_line(f, PMS_PROMPT_SYSOP_MAX);
    pms_beacon_text = pms_required_line(f, PMS_BEACON_TEXT_MAX);
    std::string line;
    pms_open_access = 0;
    if (read_line(f, line)) pms_open_access = yes_no(first_upper(line), pms_open_access);
    r_line_text = pms_required_line(f, R_LINE_TEXT_MAX);
    pms_logging = 1;
    if (read_line(f, line) && first_upper(line) == 'N') pms_logging = 0;
}

}  // namespace

void read_options(const std::vector<std::string>& argv) {
    for (size_t i = 1; i < argv.size(); ++i) {
        std::string arg = text_upper(argv[i]);
        bool has_value = i + 1 < argv.size();
        if (arg == "-D") {
            program.debug_mode = 1;
        } else if (arg == "-W") {
            bios_output = 1;
        } else if (arg == "-C") {
            colour_load_colour();
            colour_write_file();
        } else if (arg == "-M") {
            colour_load_mono();
            colour_write_file();
        } else if (arg.starts_with("-S") && has_value) {
            std::string path = text_upper(argv[++i]);
            if (!script_run.script_file) script_open(path);
        } else if (arg.starts_with("-T") && has_value) {
            program.cfg_name = text_upper(argv[++i]);
        }
    }
}

void read_main_config() {
    DosFile* f = dos_fopen(program.home_dir + program.cfg_name, "rt");
    if (!f) fatal_error(format("Missing File - %s", program.cfg_name.c_str()));
    std::string line;
    read_line(f, line);
    link_io.link_port = static_cast<uint16_t>(to_long(line));
    if (link_io.link_port < 1 || link_io.link_port > 15) {
        dos_fclose(f);
        fatal_error(format("Unrecognised COM Port %d", link_io.link_port));
    }
    read_line(f, line);
    cfg.gmt_offset = static_cast<int16_t>(to_long(line));
    read_line(f, line);
    cfg.cfg_line3 = without_line_end(line);
    read_line(f, line);
    cfg.cfg_line4 = without_line_end(line);
    for (int n = 0; n < FKEY_COUNT; ++n) {
        read_line(f, line);
        read_fkey_line(line, cfg.fkey_def[n]);
    }
    cfg.connect_log_on = 1;
    if (read_line(f, line) && first_upper(line) == 'N') cfg.connect_log_on = 0;
    dos_fclose(f);
}

void read_pms_config() {
    DosFile* f = dos_fopen(program.home_dir + "pms\\vornpms.cfg", "rt");
    if (!f) {
        pms_configured = 0;
        return;
    }
    pms_sysop_call = pms_required_line(f, PMS_SYSOP_CALL_MAX);
    pms_name = pms_required_line(f, PMS_NAME_MAX);
    for (file_area_entry& area : file_area) area = {};
    std::string line;
    while (read_line(f, line) && line[0] != '*') read_area_line(without_line_end(line));
    read_pms_tail(f);
    dos_fclose(f);
    pms_configured = 1;
    pms_online = 1;
}
