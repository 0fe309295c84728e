// DOS services and the C runtime file streams of the time.
//
// Paths are written as the program writes them: backslashes or slashes, an
// optional drive letter ("C:\\FILES\\X.TXT", "%spms\\vornpms.sys"). A drive
// letter goes through the drive map; a path that starts with "/" and has no
// drive letter is a host path as it stands; every other path is taken from the
// current directory of its drive. Each existing component is found without
// regard to case; a new name keeps the case it was given.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// ---- File streams ----------------------------------------------------------
//
// Modes as fopen takes them: "r", "w", "a", each with an optional "+" and "t"
// or "b" in either order; without "b" the stream is a text stream. A text
// stream writes a line feed as CR LF, reads CR LF as one line feed and ends at
// the byte 1Ah; a binary stream is byte for byte. Positions from dos_ftell and
// for dos_fseek are byte offsets in the file for both kinds.

struct DosFile;

constexpr int DOS_EOF = -1;
constexpr int DOS_SEEK_SET = 0;
constexpr int DOS_SEEK_CUR = 1;
constexpr int DOS_SEEK_END = 2;

DosFile* dos_fopen(const std::string& path, const char* mode);  // nullptr on failure
int dos_fclose(DosFile* f);                                     // 0, or DOS_EOF
int dos_fgetc(DosFile* f);                                      // byte, or DOS_EOF
int dos_ungetc(int c, DosFile* f);
// Reads up to size - 1 bytes into line, stopping after a line feed (kept), as
// fgets does. Returns 0, or DOS_EOF when nothing could be read.
int dos_fgets(std::string& line, int size, DosFile* f);
int dos_fputc(int c, DosFile* f);                    // c, or DOS_EOF
int dos_fputs(const std::string& text, DosFile* f);  // 0, or DOS_EOF
size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* f);
size_t dos_fwrite(const void* buffer, size_t size, size_t count, DosFile* f);
int dos_fprintf(DosFile* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
int dos_fseek(DosFile* f, long offset, int whence);  // 0, or -1
long dos_ftell(DosFile* f);
void dos_rewind(DosFile* f);
int dos_feof(DosFile* f);
int dos_ferror(DosFile* f);
// Why the last call that failed failed, as the C library says it ("No such
// file or directory").
const char* dos_error_text();
int dos_fflush(DosFile* f);
long dos_filelength(DosFile* f);
int dos_chsize(DosFile* f, long size);  // truncate or extend; 0, or -1

// The DOS standard printer stream: bytes go to the first printer.
DosFile* dos_stdprn();

// Flushes every open stream (used when the program ends).
void dos_flush_all();

// The number of streams open now (the standard printer stream not counted).
int dos_open_count();

// ---- Files and directories ---------------------------------------------------

int dos_unlink(const std::string& path);                         // 0, or -1
int dos_rename(const std::string& from, const std::string& to);  // fails when to exists
// Puts from in the place of to in one step, replacing it if it exists, so
// that no moment is left without either file.
int dos_replace(const std::string& from, const std::string& to);
int dos_mkdir(const std::string& path);
int dos_rmdir(const std::string& path);
int dos_chdir(const std::string& path);  // may name a drive
int dos_getdisk();                       // current drive, 0 = A
void dos_setdisk(int drive);             // 0 = A; invalid drives are ignored
// The current directory of a drive (0 = current, 1 = A) without drive letter
// and without leading backslash, as getcurdir gives it ("" for the root).
int dos_getcurdir(int drive, std::string& dir);  // 0, or -1 for an invalid drive
bool dos_drive_valid(int drive);                 // 0 = A

struct dos_dfree {
    uint32_t avail_clusters = 0;
    uint32_t total_clusters = 0;
    uint16_t bytes_per_sector = 0;
    uint16_t sectors_per_cluster = 0;
};
// Free space of a drive (0 = current, 1 = A); the byte counts that the fields
// multiply to are clamped to what 32 bits hold. 0, or -1 for an invalid drive.
int dos_getdfree(int drive, dos_dfree& out);

// ---- Find-first and find-next ------------------------------------------------

constexpr uint8_t DOS_ATTR_READONLY = 0x01;
constexpr uint8_t DOS_ATTR_HIDDEN = 0x02;
constexpr uint8_t DOS_ATTR_SYSTEM = 0x04;
constexpr uint8_t DOS_ATTR_LABEL = 0x08;
constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;
// In the attrib of a search: names longer than the 12 characters of a DOS
// name are listed too, cut to 12 in name and whole in long_name.
constexpr uint8_t DOS_FIND_LONG_NAMES = 0x80;

// The DOS find record. reserved[] carries the search between calls; its first
// byte is free for the caller once the record has been filled.
struct dos_ffblk {
    uint8_t reserved[21] = {};
    uint8_t attrib = 0;
    uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
    uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
    uint32_t size = 0;
    char name[13] = {};
    std::string long_name;  // the whole name when name cannot hold it, else empty
};

// Finds the first name matching a DOS pattern ("*.*", "C:\\FILES\\*.TXT").
// Ordinary files always match; hidden, system and directory entries only when
// their bit is in attrib. Names that do not fit the 12 characters of a DOS
// name are listed only with DOS_FIND_LONG_NAMES. 0, or -1 when nothing (more) matches.
int dos_findfirst(const std::string& pattern, dos_ffblk& blk, uint8_t attrib);
int dos_findnext(dos_ffblk& blk);

// ---- Date and time -------------------------------------------------------------

struct dos_tm {
    int year = 1980;  // full year
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    int day_of_week = 0;  // 0 = Sunday
};

// The PC clock (local time) as seconds since 1 January 1970, counted as if
// the local time were GMT, the way the C runtime of the PC counted it.
int32_t dos_calendar_time();
// The fields of a calendar time.
void dos_split_time(int32_t t, dos_tm& out);
// The PC clock now, to the hundredth of a second.
void dos_clock(dos_tm& out);

// ---- Interrupt vectors and the critical-error handler ---------------------------

using dos_vector = void (*)();
// Only interrupt 1Ch is delivered: its handler is called 18.2 times a second.
dos_vector dos_getvect(int number);
void dos_setvect(int number, dos_vector handler);

constexpr int CRITICAL_IGNORE = 0;
constexpr int CRITICAL_RETRY = 1;
// Called inside a read or write that failed on an I/O error; answers ignore
// (the call returns its error) or retry (the call is tried again).
using dos_critical_handler = int (*)();
void dos_set_critical_handler(dos_critical_handler handler);
// The error the handler is called for, as text ("No space left on device").
const char* dos_critical_error_text();

// ---- Programs and the environment ----------------------------------------------

// Runs a program and waits for it; the screen is given up meanwhile. The
// editor "ed.exe" is the file of that name if it exists, else $VISUAL,
// $EDITOR, nano or vi; "command" (or "command.com") is the command processor.
// Returns the program's exit status, or -1 when it could not be run.
int dos_spawn(const std::string& program, const std::vector<std::string>& args);
// Runs a command line through the command processor; "command" alone, or an
// empty line, runs it interactively.
int dos_system(const std::string& command);
// Runs a command line through /bin/sh -c with dir (a DOS path) as its
// directory, whatever the current one is.
int dos_system_at(const std::string& dir, const std::string& command);
// The environment of programs run.
bool dos_getenv(const std::string& name, std::string& value);
void dos_putenv(const std::string& assignment);  // "NAME=value"; "NAME=" removes it
