// The PMS commands that look at the message base: L lists message headers,
// R shows messages and marks them read, K kills them; the table of who may
// see, kill or copy what; and the search for messages waiting to be
// forwarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "pms/msgbase.h"

struct DosFile;

// ---- Who may see what -------------------------------------------------------------

// The forms of the commands, each with its row in the access table.
enum pms_access_form {
    ACCESS_LIST,         // L, L n [m], LL n
    ACCESS_LIST_MINE,    // LM
    ACCESS_LIST_FILTER,  // L< call, L> call (the filter itself is checked by the listing)
    ACCESS_LIST_KILLED,  // LK
    ACCESS_READ,         // R n, RA
    ACCESS_READ_MINE,    // RM
    ACCESS_READ_KILLED,  // RK n
    ACCESS_KILL,         // K n
    ACCESS_KILL_MINE,    // KM
    ACCESS_COPY,         // CM n call
};

// Whether the current user may see (or kill, or copy) a message in this form:
// to is its split To line, from its whole From line, flags its index flags.
bool pms_may(pms_access_form form, const pms_address& to, const std::string& from, uint16_t flags);

// ---- Message blocks ----------------------------------------------------------------

// The index and the text of the base, open for one command and closed when
// it goes out of scope. The text is read as text, so that reading a message
// ends at its end mark.
struct pms_base_files {
    DosFile* index = nullptr;
    DosFile* text = nullptr;
    long text_length = 0;
    // The text as raw bytes, read a large block at a time for the message
    // heads: a listing reads its heads newest first, from memory.
    mutable DosFile* heads = nullptr;
    mutable std::string head_block;
    mutable long head_block_start = 0;

    pms_base_files() = default;
    pms_base_files(pms_base_files&& other) noexcept { *this = std::move(other); }
    pms_base_files& operator=(pms_base_files&& other) noexcept;
    ~pms_base_files();
    // Closes both files now; a writer closes them itself, so that what
    // closing a written file does happens in the writer, not on its way out.
    void close();
};
// Opens both files, the index for update when asked; a file that cannot be
// opened ends the program.
pms_base_files pms_open_files(bool update_index);

// The four lines a message block starts with, without their line feeds.
struct pms_block_head {
    std::string to;
    std::string from;
    std::string subject;
    std::string date;
};

// One line of a text stream without its line feed; false at the end of the
// stream (in a text stream, the end mark of a message) when nothing was read.
bool pms_read_line(DosFile* text, std::string& line);
// Moves to a message's block and reads its four lines; the text stream is
// then at the first line of the body. False when the block lies outside the
// text file.
bool pms_read_head(const pms_base_files& files, const msg_index& m, pms_block_head& head);

// ---- Message numbers as typed -------------------------------------------------------

// A number the user typed: its value (saturated, so that no number wraps onto
// another message) and its digits as they are shown back, "0" when none.
struct pms_typed_number {
    uint32_t value = 0;
    std::string text = "0";
    bool digits = false;  // whether it began with a digit
    size_t end = 0;       // the position after its digits
};
// Reads the digits of a number at pos.
pms_typed_number pms_read_number(const std::string& text, size_t pos);
// Whether a number names a message the base can hold (1 to last_number);
// otherwise the user is told that it is not on the system.
bool pms_number_on_system(const pms_typed_number& n, PmsMode mode);
// The position of the first character at or after pos that is not a blank.
size_t pms_skip_blanks(const std::string& text, size_t pos);

// ---- Commands ------------------------------------------------------------------------

// L, R and K: arguments is the upper-case rest of the command line after the
// letter. Each returns 0: none of them ends the session.
int pms_list(PmsMode mode, const std::string& arguments);
int pms_read(PmsMode mode, const std::string& arguments);
int pms_kill(PmsMode mode, const std::string& arguments);

// ---- Messages waiting to be forwarded ---------------------------------------------------

constexpr size_t FOUND_LIST_SIZE = 250;
// The messages the last search found.
struct pms_listing_state {
    uint16_t found_count = 0;
    uint16_t found_list[FOUND_LIST_SIZE] = {};  // index positions, oldest first
};
extern pms_listing_state pms_listing;

// Collects the unread, unforwarded messages whose To callsign or BBS begins
// with one of the comma-separated entries of list.
void pms_find_messages(const std::string& list);

// Nothing found, as at start.
void pms_listing_reset();
