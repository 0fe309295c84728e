// The message base of the PMS: the header, the message index, the message
// text, the user file and the log under "pms" in the home directory, with the
// operations every PMS command and the mail transfers share. No file stays
// open between operations; the header and the current user live in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pms/session.h"

struct DosFile;

// ---- Records ------------------------------------------------------------------

// The header file: exactly one record.
struct pms_header {
    uint16_t user_count = 0;    // records in the user file
    uint16_t last_number = 0;   // highest message number handed out
    uint16_t active_count = 0;  // messages not killed
};
constexpr size_t PMS_HEADER_SIZE = 6;

// Message flags.
constexpr uint16_t MSG_READ = 1;
constexpr uint16_t MSG_FORWARDED = 2;
constexpr uint16_t MSG_KILLED = 4;
constexpr uint16_t MSG_PERSONAL = 8;

// One message in the index, in the order the messages were created.
struct msg_index {
    uint32_t text_offset = 0;  // first byte of the message block in the text file
    uint16_t size = 0;         // characters of body text, line ends not counted
    uint16_t flags = 0;
    uint16_t number = 0;
};
constexpr size_t MSG_INDEX_SIZE = 10;
constexpr size_t MSG_INDEX_OLD_SIZE = 8;  // the earlier layout, without the number
constexpr uint32_t MSG_SIZE_MAX = 65535;  // the most a record's size holds

// User flags.
constexpr uint8_t USER_SYSOP = 1;
constexpr uint8_t USER_EXPERT = 2;
constexpr uint8_t USER_BBS = 4;
constexpr uint8_t USER_COLOUR = 8;

// Longest texts of a user record, in characters (each field holds one more for its NUL).
constexpr size_t PMS_CALL_MAX = 7;
constexpr size_t PMS_USER_NAME_MAX = 9;
constexpr size_t PMS_HOME_BBS_MAX = 7;

// One user of the PMS, in the order users were created.
struct pms_user {
    std::string call;
    std::string name;
    std::string home_bbs;  // empty when not given
    uint8_t flags = 0;
    int32_t last_call = 0;  // seconds since 1 January 1970, GMT
    uint16_t calls = 0;
    uint16_t uploads = 0;
    uint32_t upload_bytes = 0;
    uint16_t downloads = 0;
    uint32_t download_bytes = 0;
};
constexpr size_t PMS_USER_SIZE = 46;

// The byte images of the records, little-endian, field by field. Text fields
// are cut to their width less one and padded with NULs; a text is read up to
// its NUL and never beyond its width less one.
void pms_header_pack(const pms_header& h, uint8_t out[PMS_HEADER_SIZE]);
pms_header pms_header_unpack(const uint8_t in[PMS_HEADER_SIZE]);
void msg_index_pack(const msg_index& m, uint8_t out[MSG_INDEX_SIZE]);
msg_index msg_index_unpack(const uint8_t in[MSG_INDEX_SIZE]);
void pms_user_pack(const pms_user& u, uint8_t out[PMS_USER_SIZE]);
pms_user pms_user_unpack(const uint8_t in[PMS_USER_SIZE]);

// ---- State ----------------------------------------------------------------------

struct pms_msgbase_state {
    pms_header pms_hdr;         // the copy of the header file
    pms_user current_user;      // the station now using the PMS
    long current_user_pos = 0;  // byte position of its record in the user file
};
extern pms_msgbase_state pms_base;

// ---- Files ----------------------------------------------------------------------

// The path of a file in the PMS folder: program.home_dir, "pms\", name.
std::string pms_file(const std::string& name);
// Ends the program with "Error Accessing - path" when the open failed.
void pms_check_open(DosFile* stream, const std::string& path);

// Creates the base when there is none, finishes a replacement of files that
// a stop cut short (pms_replace_files), upgrades an index of the earlier
// layout, and reads the header into pms_hdr, mending what a stop in the
// middle of an operation leaves: a last index record that is not killed and
// has the number after last_number is a message whose header was not yet
// rewritten, and is counted; after a change of killed flags cut short (see
// pms_count_change_begin) the active count is the index's; a user count above the user file's whole
// records comes down to them; a header file cut short takes all three
// counts from the files. 0 when the base is ready; 1 when it cannot be
// created or upgraded (the user has been told).
int pms_open_base(PmsMode mode);
// Writes pms_hdr over the six bytes of the header file, in place, so that a
// stop at any moment leaves the old header or the new one (the file is made
// when it is missing). 0, or 1 when the write failed.
int pms_rewrite_header();
// A change of killed flags in the index, then of the header's active count:
// while the marker that begin makes is there, a stop or a failed header
// write may have left the count behind the index, and the next opening takes
// the count from the index. begin: 0, or 1 when the marker cannot be made
// (nothing may be changed). end rewrites the header; the marker goes once
// the header is written.
int pms_count_change_begin();
void pms_count_change_end();

// A temporary file of the PMS folder that is to take the place of a target.
struct pms_replacement {
    std::string temp;
    std::string target;
};
// Puts every temporary file in the place of its target, all or none as the
// next opening of the base sees them: a marker naming the finished temporary
// files is written first and deleted last, and pms_open_base completes the
// replacements of a whole marker it finds (a torn one had replaced nothing:
// its temporary files are deleted). 0 when the replacements are made; 1 when
// the marker could not be written, and nothing was replaced.
int pms_replace_files(const std::vector<pms_replacement>& replacements);

// Looks a callsign up: 2 when it is banned, 0 when its record is now in
// current_user (at current_user_pos), 1 when it has none.
int pms_find_user(const std::string& call);
// Non-zero when the callsign has a record with USER_BBS; reads the header
// afresh and leaves the record found in current_user.
int pms_user_is_bbs(const std::string& call);
// Rewrites current_user at current_user_pos.
void pms_save_user();
// Reads the user record at the stream's position; 0, or 1 when it is not there.
int pms_user_read(DosFile* users, pms_user& u);
// Writes a user record at the stream's position; 0, or 1 when it failed.
int pms_user_write(DosFile* users, const pms_user& u);

// Appends one line to the PMS log, after the date stamp, when logging is on;
// a log that cannot be opened or created is passed over. The event text ends
// in CR LF; control characters inside it are written as blanks, so that what
// a user typed cannot end or split a line of the log.
void pms_log(const std::string& event);

// ---- The index ---------------------------------------------------------------------

// Records in an open index.
long msg_index_count(DosFile* index);
// The record at a position (byte offset / 10); 0, or 1 when it is not there.
int msg_index_read(DosFile* index, long position, msg_index& m);
// Writes a record at a position; 0, or 1 when it failed.
int msg_index_write(DosFile* index, long position, const msg_index& m);
// Visits the records numbered low to high, newest first (the index is read
// backwards in blocks): records outside the range are skipped, all the way
// to the oldest, since numbers begin again from 1 once they pass 65,535.
// visit gets the position
// and the record and returns 0 to go on, 1 to stop; it may write the record
// back at the same position.
void pms_scan_newest(DosFile* index, uint16_t low, uint16_t high,
                     const std::function<int(long position, msg_index& m)>& visit);
// The newest record with a number into m: its position, or -1 when there is none.
long pms_find_message(DosFile* index, uint16_t number, msg_index& m);

// ---- Appending a message --------------------------------------------------------------
//
// The order keeps the base whole at every moment: the block goes to the end
// of the text first, the index record written after it makes it a message,
// and the header counts it last. A stop before the record leaves a block no
// record points at; a stop after it, a header that the next opening of the
// base brings up to the record. Once a write fails nothing more is written,
// and the end cuts the text and the index back to what they were.

// A message being added; its index and text file stay open until pms_append_end.
struct pms_append {
    DosFile* index = nullptr;
    DosFile* text = nullptr;
    msg_index record;
    long index_length = 0;   // the index before the message
    bool failed = false;     // a write failed: the message is not stored
    bool full = false;       // the body holds what its size can count; no more lines are stored
    long room_offset = 0;    // the text after the last body line that left room for a closing line
    uint16_t room_size = 0;  // size there
};
// Opens index and text at their ends, numbers the new message with the
// number after last_number (after 65,535 on from 1 again, skipping the
// numbers still in the base; failed when all 65,535 are taken) and writes
// its To, From, Subject and date lines. flags as the caller says.
void pms_append_begin(pms_append& m, uint16_t flags, const std::string& to, const std::string& from,
                      const std::string& subject, const std::string& date);
// A body line: written with its line feed, its length added to size. 0 when
// it is stored; 1 when it is not: a write failed, or the line would take
// size past MSG_SIZE_MAX (full is then set, and no later line is stored).
int pms_append_line(pms_append& m, const std::string& line);
// The end mark, the index record, then the header with the message counted;
// both files closed. A copy sets record.size to its source's before calling
// it. 0 when the message is stored; 1 when a write failed: the text and the
// index are cut back to what they were, and the header was never touched.
int pms_append_end(pms_append& m);
// A body too large for its size to count: the lines after the last one
// that left room for a line of PMS_LINE_MAX characters are taken off again
// and line (no longer than that) is written in their place, so that the
// body ends by saying it was cut. 0, or 1 when a write failed.
int pms_append_cut(pms_append& m, const std::string& line);
// Gives up a message being added: the text is cut back to what it was, no
// record is written and the header is not touched; both files closed.
void pms_append_abandon(pms_append& m);

// ---- Addresses, dates and times --------------------------------------------------------

// A To line cut at its first "@": the callsign without trailing blanks and the
// BBS without leading blanks, empty without "@". With first_element the BBS
// keeps only what comes before its first ".".
struct pms_address {
    std::string call;
    std::string bbs;
};
pms_address pms_split_address(const std::string& to, bool first_element);

// The PC clock less cfg.gmt_offset hours, in seconds since 1970.
int32_t pms_gmt_now();
// A message's date line without its line feed: day, month, "/", hour, minute.
std::string pms_date_line(int32_t gmt);
// The 24-character layout "Sun Jan  5 14:03:27 1992".
std::string pms_date_text(int32_t gmt);

// No message base header and no user read, as at start.
void pms_msgbase_reset();
