// Files another station names: its names reduced to ones that stay in their
// directory, and the room on the drive a received file goes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t YAPP_NAME_MAX = 12;  // characters of a file name a station may give

// The name and extension of a path, without drive or directory.
std::string yapp_file_name(const std::string& path);
// A file name from another station (a PMS caller's command, a YAPP header, a
// UU begin line) reduced to its name and extension, a name longer than
// YAPP_NAME_MAX cut to that length with its extension kept. Empty when what
// is left names no ordinary file of its directory (".", "..", a device, a
// wildcard) or holds a byte outside printable ASCII, so that no such name
// reaches outside its directory or into a later listing.
std::string yapp_station_file_name(const std::string& name);
// Free bytes on the drive a path names with a leading letter and colon, else
// on the current drive: available clusters times sectors per cluster times
// bytes per sector, in 32 bits.
uint32_t yapp_drive_free(const std::string& path);
