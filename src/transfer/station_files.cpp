// Names from other stations, and the free space of a drive.
#include "transfer/station_files.h"

#include <algorithm>
#include <cctype>

#include "platform/dos.h"
#include "platform/text.h"

namespace {

// Names DOS gives to its devices, whatever extension follows them.
constexpr const char* DEVICES[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

bool is_device(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    for (char& c : base) c = ascii_upper(c);
    for (const char* d : DEVICES)
        if (base == d) return true;
    return false;
}

// Only bytes from blank to tilde: no control byte or escape sequence of a
// name ever reaches the terminal of whoever lists it later.
bool is_printable(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A name longer than YAPP_NAME_MAX cut to that length, its extension (from
// the last dot, at most three characters) kept after what is left of the name.
std::string cut_keeping_extension(const std::string& name) {
    if (name.size() <= YAPP_NAME_MAX) return name;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name.substr(0, YAPP_NAME_MAX);
    std::string extension = name.substr(dot, 4);
    return name.substr(0, std::min(dot, YAPP_NAME_MAX - extension.size())) + extension;
}

}  // namespace

std::string yapp_file_name(const std::string& path) {
    size_t sep = path.find_last_of("\\/:");
    return path.substr(sep == std::string::npos ? 0 : sep + 1);
}

std::string yapp_station_file_name(const std::string& name) {
    std::string reduced = yapp_file_name(name);
    if (!is_printable(reduced)) return "";
    reduced = cut_keeping_extension(reduced);
    if (reduced.empty() || reduced == "." || reduced == ".." || is_device(reduced)) return "";
    if (reduced.find_first_of("*?") != std::string::npos) return "";
    return reduced;
}

uint32_t yapp_drive_free(const std::string& path) {
    int drive = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A' + 1;
    dos_dfree df;
    if (dos_getdfree(drive, df) != 0) return 0;
    uint64_t bytes = uint64_t{df.avail_clusters} * df.sectors_per_cluster * df.bytes_per_sector;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}
