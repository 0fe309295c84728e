// Path translation: drive map, current drive and directories, and the
// case-insensitive lookup of each component.
#include "platform/dos_path.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host.h"
#include "platform/text.h"

namespace {

// All state of the path layer. While no root is mapped, every drive letter stands for the host
// root and curdir of drive C serves them all; with the first mapping each drive gets its own root
// and its own directory.
struct DriveState {
    std::string roots[DOS_DRIVES];  // "" = not mapped
    std::string home;               // where the current directory starts
    // Components below the drive's root, outermost first; an empty list is the root itself.
    std::vector<std::string> curdir[DOS_DRIVES];
    int current = DOS_DRIVE_C;
    bool initialised = false;
    // Set once the program changed a drive or directory: a later mapping
    // then leaves the current drive and directories alone.
    bool touched = false;
};

// Raw access without initialisation, for the functions that set up home and drive map. Code that
// reads the current drive or directories goes through ready() instead.
DriveState& state() {
    static DriveState s;
    return s;
}

// The host root. A named string: assigning the literal trips a false
// -Wrestrict warning of g++ 12.
const std::string host_root(1, '/');

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool same_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Empty components vanish, so "/a//b/" gives "a" and "b", and "/" gives an empty list. "." and
// ".." are kept as ordinary components.
std::vector<std::string> split_host(const std::string& rel) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : rel) {
        if (c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

std::string process_cwd() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return "/";
    return buf;
}

// realpath fails for a path that does not exist; the text is then kept as given, so a drive can be
// mapped to a directory that is not there yet.
std::string real_or_same(const std::string& p) {
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf)) return buf;
    return p;
}

// A host path inside root: the components below it.
bool below(const std::string& host, const std::string& root, std::vector<std::string>& parts) {
    // The root "/" needs its own case: the test further down expects a separator right after the
    // root's text, which "/home" does not have at index 1.
    if (root == "/") {
        parts = split_host(host);
        return true;
    }
    if (host == root) {
        parts.clear();
        return true;
    }
    // The separator check keeps "/home/user" from counting as inside "/home/u".
    if (host.size() > root.size() && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/') {
        parts = split_host(host.substr(root.size()));
        return true;
    }
    return false;
}

bool any_mapped(const DriveState& s) {
    for (const auto& r : s.roots)
        if (!r.empty()) return true;
    return false;
}

// The initial drive and directories, from the home directory (else the
// process's directory).
void initialise(DriveState& s) {
    // Directories set earlier are thrown away here, so this runs again only after initialised has
    // been cleared.
    s.initialised = true;
    for (auto& c : s.curdir) c.clear();
    std::string start = real_or_same(s.home.empty() ? process_cwd() : s.home);
    if (!any_mapped(s)) {
        s.current = DOS_DRIVE_C;
        s.curdir[DOS_DRIVE_C] = split_host(start);
        return;
    }
    int best = -1;
    size_t best_len = 0;
    std::vector<std::string> best_parts;
    for (int d = 0; d < DOS_DRIVES; ++d) {
        if (s.roots[d].empty()) continue;
        std::vector<std::string> parts;
        // The longest root wins, since drives may be nested: with C on /home/u and D on
        // /home/u/games, a start in /home/u/games/x gives drive D and the component "x". For equal
        // roots the lower letter stays, because the comparison is strict.
        if (below(start, s.roots[d], parts) && (best < 0 || s.roots[d].size() > best_len)) {
            best = d;
            best_len = s.roots[d].size();
            best_parts = parts;
        }
    }
    if (best >= 0) {
        s.current = best;
        s.curdir[best] = best_parts;
        return;
    }
    // Drive C with its root; when C is not mapped, the first mapped drive.
    s.current = DOS_DRIVE_C;
    if (s.roots[DOS_DRIVE_C].empty()) {
        for (int d = 0; d < DOS_DRIVES; ++d)
            if (!s.roots[d].empty()) {
                s.current = d;
                break;
            }
    }
}

// Initialises on first use rather than at each mapping, so that several drives and the home
// directory can be set in any order before the start state is worked out from all of them.
DriveState& ready() {
    DriveState& s = state();
    if (!s.initialised) initialise(s);
    return s;
}

// Finds name in the host directory dir: the exact name when it exists,
// otherwise the smallest name (byte order) that equals it without regard to
// case. Empty when there is none.
std::string find_entry(const std::string& dir, const std::string& name) {
    struct stat st;
    // lstat rather than stat, so a symbolic link whose target is missing still counts as an
    // existing name.
    if (lstat(join(dir, name).c_str(), &st) == 0) return name;
    DIR* d = opendir(dir.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        // readdir gives no fixed order; taking the smallest name makes the choice between "Readme"
        // and "README" the same on each run ("README" wins).
        if (same_nocase(n, name) && (best.empty() || n < best)) best = n;
    }
    closedir(d);
    return best;
}

// Applies the components of a DOS path (after its drive) to parts.
void apply_components(const std::string& text, std::vector<std::string>& parts) {
    // Works on the text alone, before any disk lookup. With parts holding "A", the text
    // "..\B.\.\C" leaves "B" and "C". Repeated separators flush an empty component, which adds
    // nothing.
    std::string cur;
    auto flush = [&] {
        if (cur.empty() || cur == ".") {
        } else if (cur == "..") {
            // At the root ".." has no effect, so a path cannot climb above its drive's root by
            // this means.
            if (!parts.empty()) parts.pop_back();
        } else {
            // DOS ignores trailing dots: "NAME." is NAME.
            bool all_dots = cur.find_first_not_of('.') == std::string::npos;
            // Names of three or more dots are dropped whole; stripping their dots would leave an
            // empty component.
            if (!all_dots)
                while (!cur.empty() && cur.back() == '.') cur.pop_back();
            if (!all_dots) parts.push_back(cur);
        }
        cur.clear();
    };
    for (char c : text) {
        if (is_sep(c)) flush();
        else cur += c;
    }
    flush();
}

// Matches every component against the disk.
void match_case(DosPath& p) {
    std::string dir = p.root;
    bool found_all = true;
    for (auto& part : p.parts) {
        // After the first miss the remaining components stay as the caller wrote them, so a path
        // to a file yet to be created keeps its given spelling below the directories that were
        // found.
        if (found_all) {
            std::string hit = find_entry(dir, part);
            if (hit.empty()) found_all = false;
            else part = hit;
        }
        dir = join(dir, part);
    }
    // Needed for an empty component list, where the loop has checked nothing and the root itself
    // may be missing.
    if (found_all) {
        struct stat st;
        found_all = lstat(dir.c_str(), &st) == 0;
    }
    p.exists = found_all;
}

// Matches one part ("*", "A?C") against one part of a name.
bool match_part(const std::string& pat, const std::string& name) {
    size_t n = 0;
    for (size_t i = 0; i < pat.size(); ++i) {
        char p = pat[i];
        // The rest of the pattern is ignored after a star, so "A*B" matches whatever "A*" matches.
        if (p == '*') return true;
        if (p == '?') {
            if (n < name.size()) ++n;  // one character, or nothing at the end
            continue;
        }
        if (n >= name.size() || ascii_lower(p) != ascii_lower(name[n])) return false;
        ++n;
    }
    return n == name.size();
}

// Splits at the last dot: "a.b.c" gives "a.b" and "c", ".profile" gives an empty base and
// "profile". The two directory names stay whole, or their dots would be taken for extension
// separators.
void split_ext(const std::string& s, std::string& base, std::string& ext) {
    if (s == "." || s == "..") {
        base = s;
        ext.clear();
        return;
    }
    size_t dot = s.rfind('.');
    if (dot == std::string::npos) {
        base = s;
        ext.clear();
    } else {
        base = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
}

}  // namespace

std::string DosPath::host() const {
    std::string h = root;
    for (const auto& p : parts) h = join(h, p);
    return h;
}

// True means the path could be translated, not that it is on disk; callers look at out.exists for
// that. out is reset even when the result is false.
bool dos_resolve(const std::string& path, DosPath& out) {
    DriveState& s = ready();
    out = DosPath{};
    if (path.empty()) return false;
    size_t i = 0;
    int drive = -1;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        // The low five bits number the letters alike in both cases: 'C' (0x43) and 'c' (0x63) both
        // give 3, hence drive 2.
        drive = (path[0] & 0x1F) - 1;
        i = 2;
    }
    bool mapped = any_mapped(s);
    // A leading slash without a drive letter means the host's root, whereas a leading backslash
    // means the root of the current drive.
    if (drive < 0 && path[0] == '/') {
        // A host path as it stands.
        out.drive = DOS_NO_DRIVE;
        out.root = host_root;
    } else {
        if (!mapped) drive = DOS_DRIVE_C;  // every letter is the root
        else if (drive < 0) drive = s.current;
        if (mapped && s.roots[drive].empty()) return false;
        out.drive = drive;
        out.root = mapped ? s.roots[drive] : host_root;
        // Without a separator after the drive the path is relative: "D:x" starts in the current
        // directory of D, "D:\x" at its root.
        if (!(i < path.size() && is_sep(path[i]))) out.parts = s.curdir[drive];
    }
    apply_components(path.substr(i), out.parts);
    match_case(out);
    return true;
}

bool dos_resolve_parent(const std::string& path, DosPath& dir, std::string& name) {
    size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
    size_t last = std::string::npos;
    for (size_t i = start; i < path.size(); ++i)
        if (is_sep(path[i])) last = i;
    std::string dir_text;
    if (last == std::string::npos) {
        // The dot gives dos_resolve a non-empty path: "*.TXT" resolves ".", and "D:*.TXT" resolves
        // "D:.", the current directory of D.
        dir_text = path.substr(0, start) + ".";
        name = path.substr(start);
    } else {
        // The separator is kept, since "C:\x" must resolve "C:\" and not "C:", which would be the
        // current directory of C. A path ending in a separator leaves name empty.
        dir_text = path.substr(0, last + 1);
        name = path.substr(last + 1);
    }
    return dos_resolve(dir_text, dir);
}

bool dos_any_drive_mapped() { return any_mapped(ready()); }

// With no mapping at all, C alone is valid here, although dos_resolve accepts any letter then.
// root is left unchanged on false.
bool dos_drive_root(int drive, std::string& root) {
    DriveState& s = ready();
    if (drive < 0 || drive >= DOS_DRIVES) return false;
    if (!any_mapped(s)) {
        if (drive != DOS_DRIVE_C) return false;
        root = host_root;
        return true;
    }
    if (s.roots[drive].empty()) return false;
    root = s.roots[drive];
    return true;
}

int dos_current_drive() { return ready().current; }

void dos_set_current_drive(int drive) {
    DriveState& s = ready();
    std::string root;
    if (!dos_drive_root(drive, root)) return;
    s.current = drive;
    s.touched = true;
}

// The reference points into the shared state, so later changes of directory show through it; copy
// it to keep a value.
const std::vector<std::string>& dos_drive_curdir(int drive) {
    static const std::vector<std::string> none;
    DriveState& s = ready();
    if (drive < 0 || drive >= DOS_DRIVES) return none;
    return s.curdir[drive];
}

// The components are stored unchecked; whether the directory exists shows when a path is resolved.
void dos_set_drive_curdir(int drive, const std::vector<std::string>& parts) {
    DriveState& s = ready();
    if (drive < 0 || drive >= DOS_DRIVES) return;
    s.curdir[drive] = parts;
    s.touched = true;
}

// Compares text, with the longest root winning as at start. Mapped roots had their links resolved
// where possible, so a host path that goes through a link may find no drive. parts is untouched
// when there is none.
int dos_drive_of_host(const std::string& host, std::vector<std::string>& parts) {
    DriveState& s = ready();
    if (!any_mapped(s)) {
        parts = split_host(host);
        return DOS_DRIVE_C;
    }
    int best = DOS_NO_DRIVE;
    size_t best_len = 0;
    for (int d = 0; d < DOS_DRIVES; ++d) {
        std::vector<std::string> p;
        if (!s.roots[d].empty() && below(host, s.roots[d], p) &&
            (best == DOS_NO_DRIVE || s.roots[d].size() > best_len)) {
            best = d;
            best_len = s.roots[d].size();
            parts = p;
        }
    }
    return best;
}

std::string dos_current_host_dir() {
    DriveState& s = ready();
    DosPath p;
    p.drive = s.current;
    p.root = any_mapped(s) ? s.roots[s.current] : host_root;
    p.parts = s.curdir[s.current];
    return p.host();
}

void dos_path_reset() { state() = DriveState{}; }

// Clearing both flags discards any drive or directory the program has chosen; the next use starts
// afresh from the new home.
void dos_set_home(const std::string& host_dir) {
    DriveState& s = state();
    s.home = host_dir;
    if (s.home.size() > 1 && s.home.back() == '/') s.home.pop_back();
    s.initialised = false;
    s.touched = false;
}

// An empty host_dir removes the mapping.
void dos_map_drive(int drive, const std::string& host_dir) {
    if (drive < 0 || drive >= DOS_DRIVES) return;
    DriveState& s = state();
    std::string dir = host_dir;
    if (!dir.empty()) {
        // A relative directory is fixed against the process's directory now, so a later change of
        // that directory does not move the drive.
        if (dir[0] != '/') dir = join(process_cwd(), dir);
        dir = real_or_same(dir);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    }
    s.roots[drive] = dir;
    if (!s.touched) {
        // Not yet used by the program: the start state follows the new map.
        s.initialised = false;
    } else {
        // The old components belonged to the previous root and may not exist below the new one.
        s.curdir[drive].clear();
        if (!any_mapped(s)) {
            s.initialised = false;
        } else if (s.roots[s.current].empty()) {
            // The current drive has just lost its root, so the lowest mapped letter takes over.
            for (int d = 0; d < DOS_DRIVES; ++d)
                if (!s.roots[d].empty()) {
                    s.current = d;
                    break;
                }
        }
    }
}

// "*.*" also matches "README", as its star accepts an empty extension; "*" has an empty extension
// pattern and so matches just names without one.
bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
    std::string pb, pe, nb, ne;
    split_ext(pattern, pb, pe);
    split_ext(name, nb, ne);
    return match_part(pb, nb) && match_part(pe, ne);
}
