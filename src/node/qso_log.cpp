#include "node/qso_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "node/node.h"

namespace {

// A GMT time in a strftime layout.
std::string gmt_text(int64_t gmt_ms, const char* layout) {
    time_t seconds = static_cast<time_t>(gmt_ms / 1000);
    struct tm fields {};
    gmtime_r(&seconds, &fields);
    char text[32];
    // strftime returns the length it wrote, or 0 when the result does not fit, which gives an
    // empty string.
    return std::string(text, strftime(text, sizeof text, layout, &fields));
}

// A callsign as a file name: letters, digits and "-" kept, anything else "_".
std::string safe_name(const std::string& call) {
    std::string name;
    // "AB1C/P" becomes "AB1C_P", so a slash in a call cannot name another directory.
    for (char c : call) name += isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    return name.empty() ? "_" : name;
}

// Appends text to the file in one piece: a write the disc stops short (a
// full disc, the size limit) is cut off again, so that the file never ends
// in part of a line nor runs two lines together.
void append_whole(const std::string& path, const std::string& text) {
    int fd = tap_open_private(path, O_APPEND);
    if (fd < 0) return;
    struct stat st {};
    size_t done = 0;
    if (::fstat(fd, &st) == 0) {
        while (done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done < text.size() && ::ftruncate(fd, st.st_size) != 0)
            node_log("qso log: %s ends in a part line: %s", path.c_str(), std::strerror(errno));
    }
    ::close(fd);
}

}  // namespace

QsoLog::QsoLog(const Node& node, const std::string& dir) : node_(node), dir_(dir) {}

std::string QsoLog::file_of(const std::string& call, int64_t gmt_ms) const {
    return dir_ + safe_name(call) + gmt_text(gmt_ms, "-%Y%m%d.txt");
}

// Appends a line, stamped with the time, to the station's file of today.
void QsoLog::write(const std::string& call, const std::string& text) const {
    int64_t now = pc_gmt_wall_ms();
    std::error_code ignored;  // a log that cannot be made is passed over
    std::filesystem::create_directories(dir_, ignored);
    append_whole(file_of(call, now), gmt_text(now, "%H:%M:%S ") + text + "\n");
}

void QsoLog::tap_open(uint64_t, const std::string& call, const std::string& target) {
    partial_[call] = Partial{};
    if (target.empty()) write(call, "*** " + node_.own_call() + " connected to " + call);
    else write(call, "*** " + call + " connected to " + target);
}

void QsoLog::tap_bytes(uint64_t, const std::string& call, bool from_station, const std::string& bytes) {
    Partial& p = partial_[call];
    std::string& line = from_station ? p.from_station : p.to_station;
    const std::string& speaker = from_station ? call : node_.own_call();
    for (char c : bytes) {
        // "HI\r\nBY" logs "HI" and keeps "BY" for the next call; the line feed is dropped.
        if (c == '\r') {
            write(call, speaker + ": " + tap_escape(line));
            line.clear();
        } else if (c != '\n') {
            line += c;
        }
    }
}

void QsoLog::tap_close(uint64_t, const std::string& call, bool by_station) {
    Partial& p = partial_[call];
    // Text without a final carriage return must be written before the erase, and ahead of the
    // closing line.
    if (!p.from_station.empty()) write(call, call + ": " + tap_escape(p.from_station));
    if (!p.to_station.empty()) write(call, node_.own_call() + ": " + tap_escape(p.to_station));
    partial_.erase(call);
    write(call, by_station ? "*** " + call + " disconnected" : "*** disconnected from " + call);
}
