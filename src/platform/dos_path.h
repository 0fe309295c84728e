// Path translation of the DOS layer: drive letters, current directories and
// the case-insensitive lookup of names. Internal to the platform (and its
// tests); program code uses dos.h.
#pragma once

#include <string>
#include <vector>

constexpr int DOS_DRIVES = 26;
constexpr int DOS_DRIVE_C = 2;
// The drive of a host path ("/home/u/x") that lies in no drive's root.
constexpr int DOS_NO_DRIVE = -1;

// A path resolved to the host.
struct DosPath {
    int drive = DOS_NO_DRIVE;        // 0 = A, or DOS_NO_DRIVE for a host path
    std::string root;                // host directory of the drive's root; "/" for a host path
    std::vector<std::string> parts;  // components below root, as found on disk (or as given)
    bool exists = false;             // every component was found

    std::string host() const;  // root and parts joined with "/"
    bool at_root() const { return parts.empty(); }
};

// Resolves a DOS path ("C:\\FILES\\x.txt", "sub/x", "\\x", "/home/u/x").
// False for an empty path or one that names a drive that is not valid.
bool dos_resolve(const std::string& path, DosPath& out);

// Resolves the directory part of a path and hands back its last component
// unresolved ("C:\\FILES\\*.TXT" gives C:\FILES and "*.TXT"; "*.*" gives the
// current directory and "*.*").
bool dos_resolve_parent(const std::string& path, DosPath& dir, std::string& name);

// The drive map and the current directories.
bool dos_any_drive_mapped();
bool dos_drive_root(int drive, std::string& root);  // false for an invalid drive
int dos_current_drive();                            // 0 = A
void dos_set_current_drive(int drive);              // must be valid
// Current directory of a drive (0 = A) as components below its root.
const std::vector<std::string>& dos_drive_curdir(int drive);
void dos_set_drive_curdir(int drive, const std::vector<std::string>& parts);
// The drive whose root holds a host path, or DOS_NO_DRIVE; parts get the
// components below that root.
int dos_drive_of_host(const std::string& host, std::vector<std::string>& parts);
// The host directory of the current directory of the current drive: where a
// program that is run should start.
std::string dos_current_host_dir();

// Forgets the drive map and the current directories, as at start (tests).
void dos_path_reset();

// DOS wildcard match of a pattern ("*.*", "A?C.TXT") against one name,
// without regard to case; name and extension are matched separately.
bool dos_wildcard_match(const std::string& pattern, const std::string& name);
