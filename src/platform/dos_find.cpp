// Find-first and find-next.
//
// Find-first reads the whole directory at once, keeps the matching entries,
// sorted by name, in a table of open searches and puts the search's number
// and the index of the next entry into reserved[1..12] of the record:
// reserved[1..4] a mark, [5..8] the search, [9..12] the next entry.
// reserved[0] is cleared and then belongs to the caller. A search is forgotten when its last
// entry has been handed out; at most MAX_SEARCHES unfinished ones are kept.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/bytes.h"
#include "platform/dos.h"
#include "platform/dos_path.h"
#include "platform/machine.h"

namespace {

constexpr size_t MAX_SEARCHES = 64;
constexpr uint8_t MARK[4] = {'V', 'F', 'N', 'D'};

struct Search {
    std::vector<dos_ffblk> hits;
};

std::map<uint32_t, Search>& searches() {
    static std::map<uint32_t, Search> table;
    return table;
}
uint32_t next_search = 1;

void dos_stamp(time_t t, uint16_t& time_out, uint16_t& date_out) {
    struct tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        time_out = 0;
        date_out = (1 << 5) | 1;  // 1 January 1980
        return;
    }
    int year = std::min(tm.tm_year + 1900, 2107);
    time_out = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    date_out = uint16_t((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// The find record of one entry, or false when it is no file or directory.
bool make_entry(const std::string& host, const std::string& name, bool hidden, dos_ffblk& e) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return false;
    e = dos_ffblk{};
    if (S_ISDIR(st.st_mode)) {
        e.attrib = DOS_ATTR_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
        e.attrib = DOS_ATTR_ARCHIVE;
        if ((st.st_mode & 0222) == 0 || access(host.c_str(), W_OK) != 0) e.attrib |= DOS_ATTR_READONLY;
        e.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
    } else {
        return false;
    }
    if (hidden) e.attrib |= DOS_ATTR_HIDDEN;
    dos_stamp(st.st_mtime, e.time, e.date);
    std::memcpy(e.name, name.c_str(), std::min(name.size(), sizeof e.name - 1));
    if (name.size() >= sizeof e.name) e.long_name = name;
    return true;
}

// Ordinary files always match; hidden, system and directory entries only
// when the search asks for them.
bool wanted(uint8_t entry_attrib, uint8_t search_attrib) {
    constexpr uint8_t special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    return (entry_attrib & special & ~search_attrib) == 0;
}

int fill(dos_ffblk& blk, uint32_t id, uint32_t index) {
    auto& table = searches();
    auto it = table.find(id);
    if (it == table.end() || index >= it->second.hits.size()) {
        if (it != table.end()) table.erase(it);
        return -1;
    }
    const dos_ffblk& hit = it->second.hits[index];
    blk.attrib = hit.attrib;
    blk.time = hit.time;
    blk.date = hit.date;
    blk.size = hit.size;
    std::memcpy(blk.name, hit.name, sizeof blk.name);
    blk.long_name = hit.long_name;
    std::memset(blk.reserved, 0, sizeof blk.reserved);
    std::memcpy(blk.reserved + 1, MARK, 4);
    put32(blk.reserved + 5, id);
    put32(blk.reserved + 9, index + 1);
    if (index + 1 >= it->second.hits.size()) table.erase(it);
    return 0;
}

}  // namespace

int dos_findfirst(const std::string& pattern, dos_ffblk& blk, uint8_t attrib) {
    dos_write_held();  // the sizes and times found are those of all that was written
    DosPath dir;
    std::string name;
    if (!dos_resolve_parent(pattern, dir, name) || !dir.exists || name.empty()) return -1;
    std::string host = dir.host();
    Search search;
    DIR* d = opendir(host.c_str());
    if (!d) return -1;
    while (dirent* de = readdir(d)) {
        std::string n = de->d_name;
        if (n == "." || n == ".." || (n.size() > 12 && !(attrib & DOS_FIND_LONG_NAMES))) continue;
        if (!dos_wildcard_match(name, n)) continue;
        dos_ffblk e;
        if (!make_entry(host + (host == "/" ? "" : "/") + n, n, n[0] == '.', e)) continue;
        if (wanted(e.attrib, attrib)) search.hits.push_back(e);
    }
    closedir(d);
    // "." and ".." below a drive's root, when directories are asked for.
    if (!dir.at_root() && (attrib & DOS_ATTR_DIRECTORY)) {
        DosPath parent = dir;
        parent.parts.pop_back();
        for (const char* n : {".", ".."}) {
            dos_ffblk e;
            if (dos_wildcard_match(name, n) && make_entry(std::string(n) == "." ? host : parent.host(), n, false, e))
                search.hits.push_back(e);
        }
    }
    if (search.hits.empty()) return -1;
    std::sort(search.hits.begin(), search.hits.end(),
              [](const dos_ffblk& a, const dos_ffblk& b) { return std::strcmp(a.name, b.name) < 0; });
    auto& table = searches();
    while (table.size() >= MAX_SEARCHES) table.erase(table.begin());
    uint32_t id = next_search++;
    if (next_search == 0) next_search = 1;
    table.emplace(id, std::move(search));
    return fill(blk, id, 0);
}

int dos_findnext(dos_ffblk& blk) {
    if (std::memcmp(blk.reserved + 1, MARK, 4) != 0) return -1;
    return fill(blk, get32(blk.reserved + 5), get32(blk.reserved + 9));
}

void dos_find_reset() {
    searches().clear();
    next_search = 1;
}
