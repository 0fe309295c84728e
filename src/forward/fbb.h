// The pieces of the FBB batch protocol between BBSs, as its public
// description gives them: proposals ("FA"/"FB" lines, up to five in a block
// that "F>" and a checksum end), the answers ("FS" and one letter for each
// proposal), and the framing of one compressed message (a SOH header with
// the title and the offset, STX blocks of data, EOT and a checksum).
// Everything read here comes from another station and is checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Proposals a block holds at most.
constexpr size_t FBB_BLOCK_MAX = 5;
// The longest title a message header carries.
constexpr size_t FBB_TITLE_MAX = 80;
// Data bytes in one STX block as we send them.
constexpr size_t FBB_DATA_BLOCK = 250;

// One proposed message: compressed text ('A') or file ('B'), or where
// nothing is compressed a message ('B'); the type
// (P personal, B bulletin, T traffic), the sender, the BBS of the recipient,
// the recipient, its bulletin identifier and its size in bytes.
struct fbb_proposal {
    char form = 'A';
    char type = 'P';
    std::string from;
    std::string at;
    std::string to;
    std::string bid;
    unsigned long size = 0;
};

// "FA P FROM AT TO BID SIZE\r".
std::string fbb_proposal_line(const fbb_proposal& p);
// A received proposal line (its line end removed); 0 when it has its seven
// fields, a known form and type, and a size in digits; else 1.
int fbb_parse_proposal(const std::string& line, fbb_proposal& p);
// "F> XX\r" after the lines of a block as sent (each with its CR): XX in
// hexadecimal makes the sum of every byte of the block 0 modulo 256.
std::string fbb_block_end(const std::string& lines);
// Whether a received "F> XX" line holds the checksum of the lines before it
// (each counted with its CR).
bool fbb_block_end_holds(const std::string& line, const std::vector<std::string>& lines);

// What a BBS answers to one proposal.
enum fbb_answer_kind {
    FBB_ACCEPT,  // + or Y: send it
    FBB_REFUSE,  // - or N: it has it, or will not take it
    FBB_LATER,   // = or L: offer it again in a later session
    FBB_RESUME,  // ! or A with an offset: send it from the offset on
    FBB_HOLD,    // H: send it, it is held for the sysop
    FBB_REJECT,  // R: rejected
    FBB_ERROR,   // E: the proposal was malformed
};
struct fbb_answer {
    fbb_answer_kind kind = FBB_ACCEPT;
    unsigned long offset = 0;
};

// "FS " and the answers, in the letters of version 1 (Y, N, L, A) when
// letters, else in signs (+, -, =, !).
std::string fbb_answer_line(const std::vector<fbb_answer>& answers, bool letters);
// A received "FS" line with one answer for each of count proposals; 0 and
// the answers, or 1 when it is not that.
int fbb_parse_answers(const std::string& line, size_t count, std::vector<fbb_answer>& answers);

// One message as it goes over the link: the header with its title (cut at
// FBB_TITLE_MAX) and offset, the data in STX blocks, EOT and the checksum.
std::string fbb_frame_message(const std::string& title, unsigned long offset, const std::string& data);

// Reads a framed message a byte at a time.
enum fbb_frame_state { FRAME_MORE, FRAME_DONE, FRAME_BAD };
struct fbb_frame_reader {
    size_t max_data = 1 << 20;  // more data than this is refused
    std::string title;
    unsigned long offset = 0;
    std::string data;

    // The next byte: FRAME_MORE until the EOT's checksum has come and
    // holds (FRAME_DONE); FRAME_BAD for a byte out of place, a header that
    // is not "title NUL digits NUL", too much data or a wrong checksum.
    fbb_frame_state feed(uint8_t byte);

private:
    enum step { SOH_BYTE, HEADER_LENGTH, HEADER, BLOCK_BYTE, BLOCK_LENGTH, BLOCK_DATA, CHECKSUM, FINISHED };
    step at_ = SOH_BYTE;
    size_t left_ = 0;  // bytes of the header or the block still to come
    std::string header_;
    uint8_t sum_ = 0;
    fbb_frame_state header_done();
};
