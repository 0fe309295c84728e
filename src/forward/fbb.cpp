// Proposals, answers and message frames of the FBB batch protocol: writing
// them as BBSs expect them and reading them as BBSs send them, with every
// field, length and checksum checked before it is used.
#include "forward/fbb.h"

#include "base/format.h"
#include "platform/text.h"

namespace {

constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04;
constexpr size_t FIELD_MAX = 80;     // the longest field of a proposal we take
constexpr size_t SIZE_DIGITS = 9;    // the longest size of a proposal
constexpr size_t OFFSET_DIGITS = 9;  // the longest offset of a header or an answer

// Splits at blanks only. A run of blanks gives no empty word, and after the last word `at` is
// npos, which makes the next search fail and ends the loop.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
}

// Guards each std::stoul below, which throws on an empty text or a number too large. With at most
// nine digits the value is no more than 999999999, which fits even a 32-bit unsigned long.
bool all_digits(const std::string& text, size_t most) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

uint8_t byte_sum(const std::string& bytes) {
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<uint8_t>(c);
    return static_cast<uint8_t>(sum);
}

int hex_digit(char c) {
    c = ascii_upper(c);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The answer letters, both spellings: version 1's letter, then the sign.
struct answer_letter {
    char letter;
    char sign;  // 0 where there is none
    fbb_answer_kind kind;
};
// Both directions use this table: fbb_answer_line looks up by kind, read_answers by letter or
// sign. A kind without a row would be written as nothing, leaving the line an answer short.
constexpr answer_letter ANSWER_LETTERS[] = {
    {'Y', '+', FBB_ACCEPT}, {'N', '-', FBB_REFUSE}, {'L', '=', FBB_LATER}, {'A', '!', FBB_RESUME},
    {'H', 0, FBB_HOLD},     {'R', 0, FBB_REJECT},   {'E', 0, FBB_ERROR},
};

}  // namespace

// The fields must be non-empty and free of blanks, since fbb_parse_proposal splits at blanks and
// wants exactly seven words.
std::string fbb_proposal_line(const fbb_proposal& p) {
    return format("F%c %c %s %s %s %s %lu\r", p.form, p.type, p.from.c_str(), p.at.c_str(), p.to.c_str(), p.bid.c_str(),
                  p.size);
}

int fbb_parse_proposal(const std::string& line, fbb_proposal& p) {
    std::vector<std::string> w = words_of(line);
    if (w.size() != 7 || w[0].size() != 2 || ascii_upper(w[0][0]) != 'F') return 1;
    char form = ascii_upper(w[0][1]);
    if (form != 'A' && form != 'B') return 1;
    if (w[1].size() != 1 || std::string("PBT").find(ascii_upper(w[1][0])) == std::string::npos) return 1;
    for (size_t i = 2; i < 6; ++i)
        if (w[i].size() > FIELD_MAX) return 1;
    if (!all_digits(w[6], SIZE_DIGITS)) return 1;
    // Assigned only after all checks have passed, so a refused line leaves the caller's proposal
    // as it was.
    p = {form, ascii_upper(w[1][0]), w[2], w[3], w[4], w[5], std::stoul(w[6])};
    return 0;
}

std::string fbb_block_end(const std::string& lines) {
    // The two's complement of the sum: lines adding up to 0x1F0 have the byte sum 0xF0, so "F> 10"
    // is written, and 0xF0 + 0x10 is 0 modulo 256.
    return format("F> %02X\r", static_cast<unsigned>(static_cast<uint8_t>(-byte_sum(lines))));
}

bool fbb_block_end_holds(const std::string& line, const std::vector<std::string>& lines) {
    std::vector<std::string> w = words_of(line);
    if (w.size() != 2 || w[0] != "F>" || w[1].size() != 2) return false;
    int high = hex_digit(w[1][0]), low = hex_digit(w[1][1]);
    if (high < 0 || low < 0) return false;
    unsigned sum = static_cast<unsigned>(high * 16 + low);
    // The lines are held without their CR, but the checksum counts it, so it is put back here.
    for (const std::string& l : lines) sum += byte_sum(l + "\r");
    return (sum & 0xFF) == 0;
}

std::string fbb_answer_line(const std::vector<fbb_answer>& answers, bool letters) {
    std::string line = "FS ";
    for (const fbb_answer& a : answers)
        for (const answer_letter& row : ANSWER_LETTERS)
            if (row.kind == a.kind) {
                // Hold, reject and error have no sign and go out as letters in either spelling.
                // Accept, resume at 500 and hold give "FS +!500H" in signs and "FS YA500H" in
                // letters.
                line += (letters || !row.sign) ? row.letter : row.sign;
                if (a.kind == FBB_RESUME) line += std::to_string(a.offset);
                break;
            }
    return line + "\r";
}

namespace {

// The answers of an "FS" line, however many there are; 1 when it is no such line.
int read_answers(const std::string& line, std::vector<fbb_answer>& answers) {
    if (line.size() < 2 || ascii_upper(line[0]) != 'F' || ascii_upper(line[1]) != 'S') return 1;
    // The blank after "FS" may be missing. With nothing after it the result is zero answers, which
    // fbb_parse_answers then compares with the count.
    size_t at = line.find_first_not_of(' ', 2);
    while (at != std::string::npos && at < line.size() && line[at] != ' ') {
        char c = ascii_upper(line[at++]);
        const answer_letter* found = nullptr;
        // The test of row.sign keeps a NUL in the line from matching the rows that have no sign.
        for (const answer_letter& row : ANSWER_LETTERS)
            if (c == row.letter || (row.sign && c == row.sign)) found = &row;
        if (!found) return 1;
        fbb_answer a{found->kind, 0};
        if (a.kind == FBB_RESUME) {
            // The offset runs to the first non-digit: in "A1200+" it is 1200, and the scan goes on
            // at "+". An A or ! with no digits after it is refused.
            size_t end = line.find_first_not_of("0123456789", at);
            std::string digits = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!all_digits(digits, OFFSET_DIGITS)) return 1;
            a.offset = std::stoul(digits);
            at += digits.size();
        }
        answers.push_back(a);
    }
    // Only blanks may follow the answers, so "FS + -" is refused.
    if (at != std::string::npos && line.find_first_not_of(' ', at) != std::string::npos) return 1;
    return 0;
}

}  // namespace

int fbb_parse_answers(const std::string& line, size_t count, std::vector<fbb_answer>& answers) {
    answers.clear();
    if (read_answers(line, answers) == 0 && answers.size() == count) return 0;
    // read_answers may have stored some answers before it failed, or a wrong number of them; the
    // caller gets none.
    answers.clear();
    return 1;
}

std::string fbb_frame_message(const std::string& title, unsigned long offset, const std::string& data) {
    // The NULs are appended as single characters, so they stay in the string and count in the
    // length byte. With the title cut to 80, the header length fits one byte.
    std::string head = title.substr(0, FBB_TITLE_MAX) + '\0' + std::to_string(offset) + '\0';
    std::string framed;
    framed += static_cast<char>(SOH);
    framed += static_cast<char>(head.size());
    framed += head;
    // 600 bytes go out as blocks of 250, 250 and 100. Empty data gives no block at all, just EOT
    // and a checksum of 0.
    for (size_t at = 0; at < data.size(); at += FBB_DATA_BLOCK) {
        std::string block = data.substr(at, FBB_DATA_BLOCK);
        framed += static_cast<char>(STX);
        framed += static_cast<char>(block.size());
        framed += block;
    }
    framed += static_cast<char>(EOT);
    // The checksum covers the data alone, not the header, the block marks or the lengths.
    framed += static_cast<char>(static_cast<uint8_t>(-byte_sum(data)));
    return framed;
}

fbb_frame_state fbb_frame_reader::header_done() {
    size_t nul = header_.find('\0');
    if (nul == std::string::npos || nul > FBB_TITLE_MAX) return FRAME_BAD;
    size_t second = header_.find('\0', nul + 1);
    // The second NUL must be the header's last byte, so nothing can follow the offset.
    if (second == std::string::npos || second + 1 != header_.size()) return FRAME_BAD;
    // Some BBSs pad the offset with blanks in front.
    std::string digits = header_.substr(nul + 1, second - nul - 1);
    size_t first = digits.find_first_not_of(' ');
    // An offset of blanks alone becomes empty here and is refused by all_digits.
    digits = first == std::string::npos ? std::string() : digits.substr(first);
    if (!all_digits(digits, OFFSET_DIGITS)) return FRAME_BAD;
    title = header_.substr(0, nul);
    offset = std::stoul(digits);
    at_ = BLOCK_BYTE;
    return FRAME_MORE;
}

// One reader takes one message. FRAME_BAD does not reset the step or what was gathered, so the
// caller must stop feeding this reader after it.
fbb_frame_state fbb_frame_reader::feed(uint8_t byte) {
    switch (at_) {
    case SOH_BYTE:
        if (byte != SOH) return FRAME_BAD;
        at_ = HEADER_LENGTH;
        return FRAME_MORE;
    case HEADER_LENGTH:
        // The two NULs alone need two bytes. This also keeps left_ from starting at 0, where the
        // countdown in HEADER would wrap round.
        if (byte < 2) return FRAME_BAD;
        left_ = byte;
        at_ = HEADER;
        return FRAME_MORE;
    case HEADER: header_ += static_cast<char>(byte); return --left_ == 0 ? header_done() : FRAME_MORE;
    case BLOCK_BYTE:
        if (byte == STX) at_ = BLOCK_LENGTH;
        else if (byte == EOT) at_ = CHECKSUM;
        else return FRAME_BAD;
        return FRAME_MORE;
    case BLOCK_LENGTH:
        left_ = byte == 0 ? 256 : byte;  // a length of 0 stands for 256
        at_ = BLOCK_DATA;
        return FRAME_MORE;
    case BLOCK_DATA:
        // Tested before the byte is stored, so data never grows past max_data; a message of
        // exactly that size still passes.
        if (data.size() >= max_data) return FRAME_BAD;
        data += static_cast<char>(byte);
        sum_ = static_cast<uint8_t>(sum_ + byte);
        if (--left_ == 0) at_ = BLOCK_BYTE;
        return FRAME_MORE;
    case CHECKSUM:
        // Data bytes 01, 02 and FF leave sum_ at 02, so only a checksum of FE is accepted.
        if (static_cast<uint8_t>(sum_ + byte) != 0) return FRAME_BAD;
        at_ = FINISHED;
        return FRAME_DONE;
    // Any byte after the checksum is out of place and gives FRAME_BAD.
    case FINISHED: break;
    }
    return FRAME_BAD;
}
