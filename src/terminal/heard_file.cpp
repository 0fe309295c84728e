// The file is text: a first line "VORN HEARD 1", then one line a heard
// station, "S CALL SECONDS PORT" (newest first, GMT calendar seconds), and
// one line a pair of stations heard talking, "C SOURCE DESTINATION". It is
// written whole beside the old one and then put in its place, so that a stop
// in the middle of a write leaves the old file.
#include "terminal/heard_file.h"

#include <charconv>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/log_file.h"
#include "base/state.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "terminal/heard.h"

namespace {

constexpr const char* FIRST_LINE = "VORN HEARD 1";
constexpr int32_t WRITE_EVERY_S = 300;
constexpr int LINE_MAX = 128;
constexpr size_t CALL_MAX = 10;

struct heard_file_state {
    int32_t last_write = 0;  // when the lists were last written; 0 for not yet
};
heard_file_state heard_file;

std::string file_path() { return program.home_dir + "heard.txt"; }

// A whole decimal number within 0 to max.
bool read_number(const std::string& text, long long max, long long& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && out >= 0 && out <= max;
}

// Whether a call can stand as one word of a line of the file: printable
// characters without blanks. The monitor takes whatever comes before a ">",
// blanks and control bytes and all; such a call is neither kept nor read
// back, so that it never reaches the MH lists from the file.
bool call_in_file(const std::string& call) {
    for (char c : call)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) return false;
    return !call.empty() && call.size() <= CALL_MAX;
}

// One line of the file into the lists being read. False when it is no line
// the file can hold, or one too many.
bool read_line(const std::vector<std::string>& words, heard_station* stations, int& station_count, heard_pair* pairs,
               int& pair_count) {
    if (words.size() == 4 && words[0] == "S" && station_count < HEARD_STATIONS) {
        long long seconds = 0, port = 0;
        if (!call_in_file(words[1]) || !read_number(words[2], INT32_MAX, seconds) ||
            !read_number(words[3], 65535, port))
            return false;
        stations[station_count++] = {words[1], static_cast<int32_t>(seconds), static_cast<uint16_t>(port)};
        return true;
    }
    if (words.size() == 3 && words[0] == "C" && pair_count < HEARD_PAIRS) {
        if (!call_in_file(words[1]) || !call_in_file(words[2])) return false;
        pairs[pair_count++] = {words[1], words[2]};
        return true;
    }
    return false;
}

// Reads the open file into the lists; 0 when it was read whole, else the
// number of the first line that is wrong. The lists change only when it is whole.
int read_lists(DosFile* f) {
    heard_station stations[HEARD_STATIONS];
    heard_pair pairs[HEARD_PAIRS];
    int station_count = 0, pair_count = 0;
    std::string line;
    for (int number = 1; dos_fgets(line, LINE_MAX, f) == 0; ++number) {
        bool whole = !line.empty() && line.back() == '\n';
        if (whole) line.pop_back();
        if (!whole) return number;
        if (number == 1 ? line != FIRST_LINE : !read_line(text_words(line), stations, station_count, pairs, pair_count))
            return number;
    }
    std::copy(std::begin(stations), std::end(stations), heard.heard_list);
    std::copy(std::begin(pairs), std::end(pairs), heard.heard_connects);
    return 0;
}

}  // namespace

void heard_file_read() {
    // A station stopped from outside (a signal, a fatal error) keeps its lists too.
    pc_set_exit_handler(heard_file_write);
    DosFile* f = dos_fopen(file_path(), "r");
    if (!f) return;
    int wrong = read_lists(f);
    dos_fclose(f);
    if (wrong != 0) debug_log(format("heard.txt is damaged at line %d: the heard lists start empty", wrong));
}

void heard_file_write() {
    heard_file.last_write = dos_calendar_time();
    std::string fresh = program.home_dir + "heard.new";
    DosFile* f = dos_fopen(fresh, "w");
    if (!f) return;
    std::string text = std::string(FIRST_LINE) + "\n";
    for (const heard_station& h : heard.heard_list)
        if (call_in_file(h.call)) text += format("S %s %ld %u\n", h.call.c_str(), long{h.heard}, unsigned{h.port});
    for (const heard_pair& p : heard.heard_connects)
        if (call_in_file(p.source) && call_in_file(p.destination))
            text += format("C %s %s\n", p.source.c_str(), p.destination.c_str());
    bool written = dos_fputs(text, f) == 0;
    if (dos_fclose(f) == 0 && written) dos_replace(fresh, file_path());
    else dos_unlink(fresh);
}

void heard_file_tick() {
    int32_t now = dos_calendar_time();
    if (heard_file.last_write == 0) heard_file.last_write = now;
    if (now - heard_file.last_write >= WRITE_EVERY_S) heard_file_write();
}

void heard_file_reset() { heard_file = {}; }
