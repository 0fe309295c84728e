// The file areas: W lists the areas or one area's files; DA and UA move a
// file as text lines over the PMS text channel, DY and UY as raw bytes with
// YAPP. Every completed transfer is counted in the user's record.
#include "pms/files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "base/format.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "pms/users.h"
#include "transfer/yapp.h"

namespace {

constexpr int DOWNLOAD_LINE = 300;  // a text line read for ASCII, with its NUL
constexpr int INFO_LINE = 82;       // a line of area.inf, with its NUL
constexpr uint8_t LISTED = DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;

bool area_active(const file_area_entry& a) { return !a.path.empty() && !a.description.empty(); }

double kilobytes(double bytes) { return bytes / 1024 + 0.04; }

// The direction of a transfer: its permission and its texts.
struct transfer_way {
    int16_t file_area_entry::*permission;
    const char* refusal;        // the area does not allow it
    uint16_t pms_user::*files;  // the user's count of completed transfers
    uint32_t pms_user::*bytes;  // and of their bytes
    const char* completed;      // the counts after a completed transfer
};
constexpr transfer_way DOWN = {&file_area_entry::may_download, "\r\rYou cannot download from area %c !!\r",
                               &pms_user::downloads, &pms_user::download_bytes,
                               "\rYou have downloaded %d file(s) in %6.1fK\r"};
constexpr transfer_way UP = {&file_area_entry::may_upload, "\r\rYou cannot upload to area %c !!\r", &pms_user::uploads,
                             &pms_user::upload_bytes, "\rYou have uploaded %d file(s) in %6.1fK\r"};

// Sends a refusal; -1.
int refuse(const std::string& text, PmsMode mode) {
    pms_print(text, mode);
    return -1;
}

// A name refused as the answers show it: a byte outside printable ASCII as
// "?", so that the answer sends none of them to the caller or the screen.
std::string shown_name(const std::string& name) {
    std::string shown = name;
    for (char& c : shown)
        if (c < 0x20 || c > 0x7E) c = '?';
    return shown;
}

// The area and file of a DA, DY, UA or UY, from the arguments after the
// transfer letter. The area index, with the file's name and path, the path
// empty when the name is no file of the area (the name then as shown); -1
// when a check failed (its text sent).
int choose_area_file(PmsMode mode, const std::string& arguments, const transfer_way& way, std::string& name,
                     std::string& path) {
    size_t at = pms_skip_blanks(arguments, 0);
    if (at >= arguments.size()) return refuse("\r\rYou forgot to specify a file area!!\r", mode);
    char letter = ascii_upper(arguments[at]);
    if (letter < 'A' || letter > 'Z') return refuse("\r\rPlease specify the area as A to Z !!\r", mode);
    const file_area_entry& area = file_area[letter - 'A'];
    if (!area_active(area)) return refuse(format("\r\rArea %c not active !!\r", letter), mode);
    if (area.*way.permission != 1) return refuse(format(way.refusal, letter), mode);
    at = pms_skip_blanks(arguments, at + 1);
    if (at >= arguments.size()) return refuse("\r\rYou forgot to specify a file !!\r", mode);
    std::string given = arguments.substr(at);
    name = yapp_station_file_name(given);
    path = name.empty() ? "" : area.path + name;
    if (name.empty()) name = shown_name(yapp_file_name(given));
    return letter - 'A';
}

// A completed transfer counted in the user's record, or the abort text.
void report_outcome(PmsMode mode, bool completed, const transfer_way& way, long bytes) {
    if (!completed) {
        pms_print("\r\rTransfer aborted\r", mode);
        return;
    }
    uint16_t& files = pms_base.current_user.*way.files;
    uint32_t& total = pms_base.current_user.*way.bytes;
    ++files;
    total += static_cast<uint32_t>(bytes);
    pms_save_user();
    pms_print(format(way.completed, int{files}, kilobytes(total)), mode);
}

// The log line of a YAPP transfer's outcome; 1 when it timed out.
int log_yapp_outcome(const char* direction, const std::string& name, long bytes) {
    if (yapp.result == YAPP_TIMED_OUT) {
        pms_log(format("Timed out on YAPP %s of %s\r\n", direction, name.c_str()));
        return 1;
    }
    if (yapp.result == YAPP_COMPLETED)
        pms_log(format("YAPP %s of %s, %ld bytes OK\r\n", direction, name.c_str(), bytes));
    else pms_log(format("Abort on YAPP %s of %s\r\n", direction, name.c_str()));
    return 0;
}

// Runs the engine in the PMS's transparent mode, with no switch of modes
// before or after: a sender's first packet, sent as soon as it reads that
// the PMS is ready, is answered, and the prompt follows the transfer at once.
void run_yapp(uint16_t state, DosFile* file, const std::string& name, const std::string& path) {
    yapp_set_state(state);
    yapp.result = YAPP_NOT_COMPLETED;
    yapp.file = file;
    yapp.name = name.substr(0, YAPP_NAME_MAX);
    yapp.path = path;
    // The prompt's sending may have seen the link drop.
    if (!pms_link_ours()) return;
    // The session's read-ahead is empty on both sides of the transfer: what
    // it held is no part of the file, nor a command after it.
    pms_input_ring_clear();
    yapp_transfer(true);
    pms_input_ring_clear();
}

// ---- Downloads ---------------------------------------------------------------

// The file's lines, each ended with CR, until its end or the user's stop.
long send_ascii(PmsMode mode, DosFile* file) {
    std::string line;
    while (dos_fgets(line, DOWNLOAD_LINE, file) == 0) {
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (pms_print(line + "\r", mode)) break;
    }
    return dos_ftell(file);
}

int download_file(PmsMode mode, const std::string& arguments, bool by_yapp) {
    std::string name, path;
    if (choose_area_file(mode, arguments, DOWN, name, path) < 0) return 0;
    DosFile* file = path.empty() ? nullptr : dos_fopen(path, "rt");
    if (!file) {
        pms_print(format("\r\rFile '%s' not found !!\r", name.c_str()), mode);
        return 0;
    }
    long bytes;
    if (by_yapp) {
        dos_fclose(file);
        file = dos_fopen(path, "rb");
        if (!file) {
            pms_print(format("\r\rFile '%s' not found !!\r", name.c_str()), mode);
            return 0;
        }
        run_yapp(YAPP_SEND_INIT, file, name, path);  // the sender leaves the file open
        bytes = dos_ftell(file);
        dos_fclose(file);
        yapp.file = nullptr;
        if (log_yapp_outcome("download", name, bytes)) return 1;
    } else {
        bytes = send_ascii(mode, file);
        dos_fclose(file);
        pms_log(format("ASCII download of %s, %ld bytes OK\r\n", name.c_str(), bytes));
    }
    report_outcome(mode, !by_yapp || yapp.result == YAPP_COMPLETED, DOWN, bytes);
    return 0;
}

// ---- Uploads -----------------------------------------------------------------

constexpr long INPUT_FAILED = -1;
constexpr long WRITE_FAILED = -2;

// Text lines into the file until the end mark: the file's length. After a
// failed write the lines are still read to the end mark, so that none of
// them is taken for a command, and the file goes: WRITE_FAILED. When the
// session's input fails the file stays, closed with what came: INPUT_FAILED.
long receive_ascii(PmsMode mode, DosFile* file, const std::string& path) {
    pms_print("\rEnter Text - Ctrl Z or /ex to end\r", mode);
    std::string line;
    bool written = true;
    int failed;
    while ((failed = pms_input(line, mode)) == 0 && !pms_ends_text(line))
        written = written && dos_fputs(line + "\n", file) == 0;
    written = written && dos_fputc(CTRL_Z, file) == CTRL_Z;
    long bytes = dos_filelength(file);
    written = written && dos_ferror(file) == 0;  // held lines may have failed on their way to the disc
    written = dos_fclose(file) == 0 && written;
    if (!written) {
        dos_unlink(path);
        return WRITE_FAILED;
    }
    return failed ? INPUT_FAILED : bytes;
}

// An upload that did not reach the disc: logged, and the caller told.
void report_disc_error(PmsMode mode, const char* how, const std::string& name) {
    pms_log(format("Disc error on %s upload of %s\r\n", how, name.c_str()));
    pms_print(format("\r\rFile '%s' not saved, disc error !!\r", name.c_str()), mode);
}

// The YAPP receiver's file: the length it reached, the file gone unless it
// was completed. -1 when it cannot be looked at again.
long receive_yapp(PmsMode mode, DosFile* file, const std::string& name, const std::string& path) {
    pms_print("\rReady to receive file\r", mode);
    run_yapp(YAPP_RCV_WAIT, file, name, path);
    if (yapp.file) dos_fclose(yapp.file);
    yapp.file = nullptr;
    DosFile* written = dos_fopen(path, "rb");
    if (!written) {
        pms_print(format("\r\rError in accessing file '%s' !!\r", name.c_str()), mode);
        return -1;
    }
    long bytes = dos_filelength(written);
    dos_fclose(written);
    if (yapp.result != YAPP_COMPLETED) dos_unlink(path);
    return bytes;
}

int upload_file(PmsMode mode, const std::string& arguments, bool by_yapp) {
    std::string name, path;
    if (choose_area_file(mode, arguments, UP, name, path) < 0) return 0;
    bool usable = !path.empty();
    if (DosFile* existing = usable ? dos_fopen(path, "rb") : nullptr) {
        dos_fclose(existing);
        pms_print(format("\r\rFile '%s' already exists !!\r", name.c_str()), mode);
        return 0;
    }
    DosFile* file = usable ? dos_fopen(path, by_yapp ? "wb" : "wt") : nullptr;
    if (!file) {
        pms_print(format("\r\rError in creating file '%s' !!\r", name.c_str()), mode);
        return 0;
    }
    if (by_yapp) {
        long bytes = receive_yapp(mode, file, name, path);
        if (bytes < 0) return 0;
        if (yapp.write_failed && yapp.result != YAPP_TIMED_OUT) {
            report_disc_error(mode, "YAPP", name);
            return 0;
        }
        if (log_yapp_outcome("upload", name, bytes)) return 1;
        report_outcome(mode, yapp.result == YAPP_COMPLETED, UP, bytes);
        return 0;
    }
    long bytes = receive_ascii(mode, file, path);
    if (bytes == WRITE_FAILED) report_disc_error(mode, "ASCII", name);
    if (bytes < 0) return 0;
    pms_log(format("ASCII upload of %s, %ld bytes OK\r\n", name.c_str(), bytes));
    report_outcome(mode, true, UP, bytes);
    return 0;
}

// ---- Area lists --------------------------------------------------------------

int print_area_heading(PmsMode mode) {
    if (pms_print("\r\rArea D U Description\r", mode)) return 1;
    return pms_print("==== = = ========================================\r", mode);
}

std::string area_line(int index) {
    const file_area_entry& a = file_area[index];
    return format("  %c  %c %c %-40s\r", 'A' + index, a.may_download == 1 ? 'Y' : 'N', a.may_upload == 1 ? 'Y' : 'N',
                  a.description.c_str());
}

// The lines of the area's area.inf, each followed by its own CR; 1 when the user stopped them.
int send_area_info(PmsMode mode, const std::string& dir) {
    DosFile* info = dos_fopen(dir + "area.inf", "rt");
    if (!info) return 0;
    std::string line;
    int stop = 0;
    while (stop == 0 && dos_fgets(line, INFO_LINE, info) == 0) {
        if (!line.empty() && line.back() == '\n') line.pop_back();
        stop = pms_print(line, mode) || pms_print("\r", mode);
    }
    dos_fclose(info);
    return stop;
}

struct listed_file {
    std::string name;
    uint32_t size;
};

// The files of a directory that match a pattern, sorted by name.
std::vector<listed_file> matching_files(const std::string& dir, const std::string& pattern) {
    std::vector<listed_file> files;
    dos_ffblk blk;
    for (int found = dos_findfirst(dir + pattern, blk, LISTED); found == 0; found = dos_findnext(blk))
        files.push_back({blk.name, blk.size});
    std::sort(files.begin(), files.end(), [](const listed_file& a, const listed_file& b) { return a.name < b.name; });
    return files;
}

// The area's heading, its area.inf, its files four to a line and the totals.
void list_area(PmsMode mode, int index, const std::string& pattern) {
    const std::string& dir = file_area[index].path;
    if (print_area_heading(mode) || pms_print(area_line(index) + "\r", mode)) return;
    if (send_area_info(mode, dir)) return;
    uint32_t free = yapp_drive_free(dir);
    std::vector<listed_file> files = matching_files(dir, pattern);
    double total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const char* gap = (i + 1) % 4 == 0 ? "\r" : " ";
        if (pms_print(format("%-12s %5.1fK%s", files[i].name.c_str(), kilobytes(files[i].size), gap), mode)) return;
        total += files[i].size;
    }
    if (files.size() % 4 != 0 && pms_print("\r", mode)) return;
    pms_print(format("\rTotal %d file(s) in %6.1fK, %8.1fK free\r", static_cast<int>(files.size()), kilobytes(total),
                     kilobytes(free)),
              mode);
}

}  // namespace

int pms_download(PmsMode mode, const std::string& arguments) {
    char choice = arguments.empty() ? '\0' : ascii_upper(arguments[0]);
    std::string rest = arguments.empty() ? arguments : arguments.substr(1);
    if (choice == 'U') return pms_user_list(mode, rest);
    if (choice == 'S') pms_stats(mode);
    else if (choice == 'A') return download_file(mode, rest, false);
    else if (choice == 'Y' && mode == PmsMode::local) pms_print("\r\rNot in local mode !!\r", mode);
    else if (choice == 'Y') return download_file(mode, rest, true);
    else pms_print("\r\rUse DA for ASCII or DY for YAPP !!\r", mode);
    return 0;
}

int pms_upload(PmsMode mode, const std::string& arguments) {
    char choice = arguments.empty() ? '\0' : ascii_upper(arguments[0]);
    std::string rest = arguments.empty() ? arguments : arguments.substr(1);
    if (choice == 'A') return upload_file(mode, rest, false);
    if (choice == 'Y' && mode == PmsMode::local) pms_print("\r\rNot in local mode !!\r", mode);
    else if (choice == 'Y') return upload_file(mode, rest, true);
    else pms_print("\r\rUse UA for ASCII or UY for YAPP !!\r", mode);
    return 0;
}

void pms_area_list(PmsMode mode) {
    if (print_area_heading(mode)) return;
    for (int i = 0; i < FILE_AREA_COUNT; ++i)
        if (area_active(file_area[i]) && pms_print(area_line(i), mode)) return;
}

int pms_area_dir(PmsMode mode, const std::string& arguments) {
    size_t at = pms_skip_blanks(arguments, 0);
    if (at >= arguments.size()) {
        pms_area_list(mode);
        return 0;
    }
    char letter = ascii_upper(arguments[at]);
    if (letter < 'A' || letter > 'Z') {
        pms_print("\r\rPlease specify the area as A to Z !!\r", mode);
        return 0;
    }
    if (!area_active(file_area[letter - 'A'])) {
        pms_print(format("\r\rArea %c not active !!\r", letter), mode);
        return 0;
    }
    at = pms_skip_blanks(arguments, at + 1);
    std::string pattern = at >= arguments.size() ? "*.*" : yapp_file_name(arguments.substr(at));
    list_area(mode, letter - 'A', pattern.empty() ? "*.*" : pattern);
    return 0;
}

// The module keeps nothing between commands: there is nothing to put back.
void pms_files_reset() {}
