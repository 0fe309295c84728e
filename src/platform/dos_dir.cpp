// DOS files and directories: delete, rename, make and remove directory,
// current drive and directory, free space.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "platform/dos_path.h"
#include "platform/machine.h"

namespace {

// A drive argument where 0 is the current drive and 1 is A, as 0 = A; -1
// when it is not valid.
int drive_arg(int drive) {
    int d = drive == 0 ? dos_current_drive() : drive - 1;
    return dos_drive_valid(d) ? d : -1;
}

}  // namespace

int dos_unlink(const std::string& path) {
    DosPath p;
    if (!dos_resolve(path, p) || !p.exists) return -1;
    struct stat st;
    if (lstat(p.host().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    // DOS does not delete a read-only file.
    if (!S_ISLNK(st.st_mode) && (st.st_mode & 0222) == 0) return -1;
    dos_write_held();
    dos_test_file_step();
    return ::unlink(p.host().c_str()) == 0 ? 0 : -1;
}

int dos_rename(const std::string& from, const std::string& to) {
    DosPath src, dst;
    if (!dos_resolve(from, src) || !src.exists) return -1;
    if (!dos_resolve(to, dst)) return -1;
    // DOS renames within one drive only.
    if (src.drive != DOS_NO_DRIVE && dst.drive != DOS_NO_DRIVE && src.drive != dst.drive) return -1;
    std::string s = src.host(), d = dst.host();
    if (dst.exists) {
        // The target exists; only a change of case of the same file goes on.
        struct stat a, b;
        if (lstat(s.c_str(), &a) != 0 || lstat(d.c_str(), &b) != 0) return -1;
        if (a.st_dev != b.st_dev || a.st_ino != b.st_ino || dst.parts.empty()) return -1;
        size_t cut = to.find_last_of("\\/");
        std::string leaf =
            cut != std::string::npos ? to.substr(cut + 1) : to.substr(to.size() >= 2 && to[1] == ':' ? 2 : 0);
        while (!leaf.empty() && leaf.back() == '.') leaf.pop_back();
        if (leaf.empty()) return -1;
        dst.parts.back() = leaf;
        d = dst.host();
        if (d == s) return -1;  // the same name: nothing to rename
    }
    dos_write_held();
    dos_test_file_step();
    return ::rename(s.c_str(), d.c_str()) == 0 ? 0 : -1;
}

int dos_replace(const std::string& from, const std::string& to) {
    DosPath src, dst;
    if (!dos_resolve(from, src) || !src.exists || !dos_resolve(to, dst)) return -1;
    dos_write_held();
    dos_test_file_step();
    return ::rename(src.host().c_str(), dst.host().c_str()) == 0 ? 0 : -1;
}

int dos_mkdir(const std::string& path) {
    DosPath p;
    if (!dos_resolve(path, p) || p.exists || p.at_root()) return -1;
    return ::mkdir(p.host().c_str(), 0777) == 0 ? 0 : -1;
}

int dos_rmdir(const std::string& path) {
    DosPath p;
    if (!dos_resolve(path, p) || !p.exists || p.at_root()) return -1;
    std::string host = p.host();
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    // DOS does not remove the current directory of a drive.
    std::vector<std::string> parts;
    int drive = p.drive != DOS_NO_DRIVE ? p.drive : dos_drive_of_host(host, parts);
    if (p.drive != DOS_NO_DRIVE) parts = p.parts;
    if (drive != DOS_NO_DRIVE && parts == dos_drive_curdir(drive)) return -1;
    return ::rmdir(host.c_str()) == 0 ? 0 : -1;
}

int dos_chdir(const std::string& path) {
    DosPath p;
    if (!dos_resolve(path, p) || !p.exists) return -1;
    struct stat st;
    if (stat(p.host().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    int drive = p.drive;
    std::vector<std::string> parts = p.parts;
    if (drive == DOS_NO_DRIVE) {
        // A host path: the drive whose root holds it.
        drive = dos_drive_of_host(p.host(), parts);
        if (drive == DOS_NO_DRIVE) return -1;
    }
    // As on DOS, this changes the drive's directory, not the current drive.
    dos_set_drive_curdir(drive, parts);
    return 0;
}

int dos_getdisk() { return dos_current_drive(); }

void dos_setdisk(int drive) {
    if (dos_drive_valid(drive)) dos_set_current_drive(drive);
}

int dos_getcurdir(int drive, std::string& dir) {
    int d = drive_arg(drive);
    if (d < 0) return -1;
    dir.clear();
    for (const auto& part : dos_drive_curdir(d)) {
        if (!dir.empty()) dir += '\\';
        dir += part;
    }
    return 0;
}

bool dos_drive_valid(int drive) {
    std::string root;
    return dos_drive_root(drive, root);
}

int dos_getdfree(int drive, dos_dfree& out) {
    int d = drive_arg(drive);
    if (d < 0) return -1;
    std::string root;
    dos_drive_root(d, root);
    DosPath cur;
    cur.drive = d;
    cur.root = root;
    cur.parts = dos_drive_curdir(d);
    // The file system of the drive's current directory (with no drive map the
    // root of C is "/", but the files live where its current directory is).
    struct statvfs vfs;
    if (statvfs(cur.host().c_str(), &vfs) != 0 && statvfs(root.c_str(), &vfs) != 0) return -1;
    // Clusters of 8 sectors of 512 bytes. The counts are clamped so that
    // clusters x sectors per cluster x bytes per sector stays below 2^31:
    // the program keeps free space in a signed 32-bit long ("%ld", and
    // comparisons with a file size), so a larger disc must not come out
    // negative.
    constexpr uint16_t bytes_per_sector = 512;
    constexpr uint16_t sectors_per_cluster = 8;
    constexpr uint64_t cluster = uint64_t(bytes_per_sector) * sectors_per_cluster;
    constexpr uint64_t max_clusters = 0x7FFFFFFFull / cluster;
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    uint64_t avail = std::min<uint64_t>(uint64_t(vfs.f_bavail) * unit / cluster, max_clusters);
    uint64_t total = std::min<uint64_t>(uint64_t(vfs.f_blocks) * unit / cluster, max_clusters);
    out.avail_clusters = uint32_t(avail);
    out.total_clusters = uint32_t(std::max(total, avail));
    out.bytes_per_sector = bytes_per_sector;
    out.sectors_per_cluster = sectors_per_cluster;
    return 0;
}
