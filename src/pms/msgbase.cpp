#include "pms/msgbase.h"

#include <algorithm>

#include "base/format.h"
#include "base/settings.h"
#include "base/state.h"
#include "platform/bytes.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "screen/dialog.h"

pms_msgbase_state pms_base;

namespace {

// The marker of replacements under way (pms_replace_files).
const char* const REPLACE_MARKER = "vornpms.mrk";
// The marker of a change of killed flags under way (pms_count_change_begin).
const char* const COUNT_MARKER = "vornpms.cnt";
// The temporary files of the base's operations; none outlives its operation,
// so whatever a stop left of them goes when the base is opened.
const char* const TEMPORARY_FILES[] = {"vornpms.i$$", "vornidx.tmp", "vornmsg.tmp", "vornpms.$$$"};

// Index records read at once by the newest-first scan.
constexpr long SCAN_BLOCK = 2048;

// A text into a field of width bytes: at most width - 1 characters, NULs after.
void put_text(uint8_t* p, size_t width, const std::string& text) {
    size_t n = 0;
    for (; n < text.size() && n + 1 < width && text[n] != '\0'; ++n) p[n] = static_cast<uint8_t>(text[n]);
    for (; n < width; ++n) p[n] = 0;
}

// A text field up to its NUL, never more than width - 1 characters.
std::string get_text(const uint8_t* p, size_t width) {
    std::string text;
    for (size_t n = 0; n + 1 < width && p[n] != 0; ++n) text += static_cast<char>(p[n]);
    return text;
}

// Creates an empty file; false when it cannot be created.
bool create_empty(const std::string& name) {
    DosFile* f = dos_fopen(pms_file(name), "wb");
    if (!f) return false;
    dos_fclose(f);
    return true;
}

// A new base: empty index, text and user files, then the header with three
// zero counts. The header comes last, so that a base whose making was cut
// short has none and is made again. False when a file cannot be created.
bool create_base() {
    pms_base.pms_hdr = {};
    if (!create_empty("vornpms.idx") || !create_empty("vornpms.msg") || !create_empty("vornpms.usr")) return false;
    uint8_t bytes[PMS_HEADER_SIZE];
    pms_header_pack(pms_base.pms_hdr, bytes);
    DosFile* f = dos_fopen(pms_file("vornpms.sys"), "wb");
    if (!f) return false;
    bool written = dos_fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    return dos_fclose(f) == 0 && written;
}

// Reads the header file into pms_hdr; false when there is none. A short file
// gives zeros for what is missing, and whole is false.
bool read_header(bool& whole) {
    DosFile* f = dos_fopen(pms_file("vornpms.sys"), "rb");
    if (!f) return false;
    uint8_t bytes[PMS_HEADER_SIZE] = {};
    whole = dos_fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    dos_fclose(f);
    pms_base.pms_hdr = pms_header_unpack(bytes);
    return true;
}

// The whole of an open file, which is then closed.
std::string read_and_close(DosFile* f) {
    long length = dos_filelength(f);
    std::string bytes(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    bytes.resize(dos_fread(bytes.data(), 1, bytes.size(), f));
    dos_fclose(f);
    return bytes;
}

// The whole of a PMS file that must exist.
std::string file_bytes(const std::string& name) {
    std::string path = pms_file(name);
    DosFile* f = dos_fopen(path, "rb");
    pms_check_open(f, path);
    return read_and_close(f);
}

// Length of a PMS file that must exist.
long file_length(const std::string& name) {
    std::string path = pms_file(name);
    DosFile* f = dos_fopen(path, "rb");
    pms_check_open(f, path);
    long length = dos_filelength(f);
    dos_fclose(f);
    return length;
}

// Whether an index whose length passes the earlier layout's test already
// holds records of ten bytes: numbers rising within 1 to last_number (the
// last record may have the number after it: a message whose header was not
// yet rewritten) and text offsets rising inside the text file. Records of
// eight bytes read this way never pass, since their text offsets and sizes
// fall where the numbers would be; so an index of the present layout that
// merely has the length is left alone.
bool index_reads_as_current(DosFile* index, long length) {
    if (length % static_cast<long>(MSG_INDEX_SIZE) != 0) return false;
    long text_length = file_length("vornpms.msg");
    msg_index previous;
    long records = msg_index_count(index);
    for (long pos = 0; pos < records; ++pos) {
        msg_index m;
        if (msg_index_read(index, pos, m) != 0) return false;
        uint32_t highest = pms_base.pms_hdr.last_number + (pos == records - 1 ? 1u : 0u);
        if (m.number < 1 || m.number > highest || m.text_offset >= static_cast<uint32_t>(text_length)) return false;
        if (pos > 0 && (m.number <= previous.number || m.text_offset <= previous.text_offset)) return false;
        previous = m;
    }
    return true;
}

// Rewrites an index of eight-byte records as ten-byte records numbered by
// their position, and puts it in the place of the old one in one step. False
// when a write failed: the old index stays.
bool upgrade_index(DosFile* index) {
    std::string temp_path = pms_file("vornpms.i$$");
    DosFile* temp = dos_fopen(temp_path, "w+b");
    pms_check_open(temp, temp_path);
    dos_fseek(index, 0, DOS_SEEK_SET);
    bool written = true;
    for (uint16_t pos = 0; written && pos < pms_base.pms_hdr.last_number; ++pos) {
        uint8_t old_record[MSG_INDEX_SIZE] = {};
        dos_fread(old_record, 1, MSG_INDEX_OLD_SIZE, index);
        put16(old_record + MSG_INDEX_OLD_SIZE, static_cast<uint16_t>(pos + 1));
        written = dos_fwrite(old_record, 1, MSG_INDEX_SIZE, temp) == MSG_INDEX_SIZE;
    }
    dos_chsize(temp, static_cast<long>(pms_base.pms_hdr.last_number) * static_cast<long>(MSG_INDEX_SIZE));
    written = dos_fclose(temp) == 0 && written;
    dos_fclose(index);
    if (written && dos_replace(temp_path, pms_file("vornpms.idx")) == 0) return true;
    dos_unlink(temp_path);
    return false;
}

// Upgrades the index when it has the earlier layout: shorter than 64K and
// eight bytes for every number handed out (counted in 16 bits). False when
// it has and could not be upgraded.
bool check_index_layout() {
    std::string path = pms_file("vornpms.idx");
    DosFile* index = dos_fopen(path, "rb");
    pms_check_open(index, path);
    long length = dos_filelength(index);
    uint16_t old_length = static_cast<uint16_t>(pms_base.pms_hdr.last_number * MSG_INDEX_OLD_SIZE);
    if (length < 65536 && length == old_length && !index_reads_as_current(index, length)) return upgrade_index(index);
    dos_fclose(index);
    return true;
}

// Whether a name from the marker is a plain file name of the PMS folder.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/: ") == std::string::npos;
}

// The marker's text: a line "temp target" for each replacement, then "end".
std::string marker_text(const std::vector<pms_replacement>& replacements) {
    std::string text;
    for (const pms_replacement& r : replacements) text += r.temp + " " + r.target + "\r\n";
    return text + "end\r\n";
}

// Reads a marker's text: the replacements of its whole lines, and whether
// it ends with its "end" line (a marker cut short does not).
bool read_marker(const std::string& text, std::vector<pms_replacement>& replacements) {
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "end") return true;
        size_t blank = line.find(' ');
        if (blank == std::string::npos) return false;
        pms_replacement r{line.substr(0, blank), line.substr(blank + 1)};
        if (!plain_name(r.temp) || !plain_name(r.target)) return false;
        replacements.push_back(r);
    }
    return false;
}

// Finishes what a stop cut short: the replacements of a whole marker that
// had not been made yet are made now; a torn marker had replaced nothing,
// and its temporary files go. Then the marker goes, and every temporary file
// left over.
void finish_replacements() {
    std::string marker = pms_file(REPLACE_MARKER);
    if (DosFile* f = dos_fopen(marker, "rb")) {
        std::vector<pms_replacement> replacements;
        bool whole = read_marker(read_and_close(f), replacements);
        for (const pms_replacement& r : replacements) {
            if (whole) dos_replace(pms_file(r.temp), pms_file(r.target));
            else dos_unlink(pms_file(r.temp));
        }
        dos_unlink(marker);
    }
    for (const char* name : TEMPORARY_FILES) dos_unlink(pms_file(name));
}

// All three counts as the files give them, for a header file cut short.
pms_header header_from_files(long users) {
    std::string index = file_bytes("vornpms.idx");
    pms_header h;
    h.user_count = static_cast<uint16_t>(std::min<long>(users, UINT16_MAX));
    uint32_t active = 0;
    for (size_t at = 0; at + MSG_INDEX_SIZE <= index.size(); at += MSG_INDEX_SIZE) {
        msg_index m = msg_index_unpack(reinterpret_cast<const uint8_t*>(index.data() + at));
        if (!(m.flags & MSG_KILLED)) ++active;
        h.last_number = std::max(h.last_number, m.number);
    }
    h.active_count = static_cast<uint16_t>(std::min<uint32_t>(active, UINT16_MAX));
    return h;
}

// The numbers of the first records of an index's bytes, as a table of all
// 65,536 numbers.
std::vector<bool> numbers_in_use(const std::string& index, size_t records) {
    std::vector<bool> used(UINT16_MAX + 1, false);
    for (size_t at = 0; at < records * MSG_INDEX_SIZE; at += MSG_INDEX_SIZE)
        used[msg_index_unpack(reinterpret_cast<const uint8_t*>(index.data() + at)).number] = true;
    return used;
}

// The number a new message gets: the one after last, from 65,535 on to 1
// again, skipping the numbers still in the base, so that a number never
// names two messages; 0 when every number is taken.
uint16_t next_number(uint16_t last, const std::vector<bool>& used) {
    uint16_t n = last;
    for (uint32_t tried = 0; tried < UINT16_MAX; ++tried) {
        n = n == UINT16_MAX ? 1 : static_cast<uint16_t>(n + 1);
        if (!used[n]) return n;
    }
    return 0;
}

// Counts a message whose index record was written but whose header was not:
// the last record, not killed, with the number that came after last_number.
void count_unheaded_message(pms_header& h) {
    std::string index = file_bytes("vornpms.idx");
    size_t records = index.size() / MSG_INDEX_SIZE;
    if (records == 0) return;
    msg_index last = msg_index_unpack(reinterpret_cast<const uint8_t*>(index.data() + (records - 1) * MSG_INDEX_SIZE));
    if ((last.flags & MSG_KILLED) || last.number != next_number(h.last_number, numbers_in_use(index, records - 1)))
        return;
    h.last_number = last.number;
    ++h.active_count;
}

// Mends the header as pms_open_base says, and rewrites it when it changed.
void mend_header(bool whole) {
    long users = file_length("vornpms.usr") / static_cast<long>(PMS_USER_SIZE);
    std::string count_marker = pms_file(COUNT_MARKER);
    DosFile* marker = dos_fopen(count_marker, "rb");
    if (marker) dos_fclose(marker);
    pms_header h = pms_base.pms_hdr;
    if (!whole) {
        h = header_from_files(users);
    } else {
        if (users < h.user_count) h.user_count = static_cast<uint16_t>(users);
        count_unheaded_message(h);
        if (marker) h.active_count = header_from_files(users).active_count;
    }
    bool same = h.user_count == pms_base.pms_hdr.user_count && h.last_number == pms_base.pms_hdr.last_number &&
                h.active_count == pms_base.pms_hdr.active_count;
    pms_base.pms_hdr = h;
    bool written = same && whole ? true : pms_rewrite_header() == 0;
    if (marker && written) dos_unlink(count_marker);
}

// Whether a callsign begins with one of the banned prefixes; a blank line bans everyone.
bool banned(const std::string& call) {
    DosFile* list = dos_fopen(pms_file("vornpms.bad"), "rt");
    if (!list) return false;
    std::string line;
    bool found = false;
    while (!found && dos_fgets(line, 256, list) == 0) {
        if (!line.empty() && line.back() == '\n') line.pop_back();
        found = call.compare(0, line.size(), line) == 0;
    }
    dos_fclose(list);
    return found;
}

// Opens a PMS file that must exist for update, at its end.
DosFile* open_at_end(const std::string& name) {
    std::string path = pms_file(name);
    DosFile* f = dos_fopen(path, "r+b");
    pms_check_open(f, path);
    dos_fseek(f, 0, DOS_SEEK_END);
    return f;
}

// The numbers of the records of an open index of length bytes; the stream
// is left at its end.
std::vector<bool> index_numbers(DosFile* index, long length) {
    std::string bytes(static_cast<size_t>(std::max(length, 0L)), '\0');
    dos_fseek(index, 0, DOS_SEEK_SET);
    bytes.resize(dos_fread(bytes.data(), 1, bytes.size(), index));
    dos_fseek(index, 0, DOS_SEEK_END);
    return numbers_in_use(bytes, bytes.size() / MSG_INDEX_SIZE);
}

// A line of a message block: a line feed or an end mark inside it would split
// the block or end it early, so each is written as a blank. False when the
// write failed.
bool write_block_line(DosFile* text, const std::string& line) {
    std::string safe = line;
    for (char& c : safe)
        if (c == '\n' || c == CTRL_Z || c == '\0') c = ' ';
    return dos_fputs(safe + "\n", text) == 0;
}

}  // namespace

void pms_header_pack(const pms_header& h, uint8_t out[PMS_HEADER_SIZE]) {
    put16(out, h.user_count);
    put16(out + 2, h.last_number);
    put16(out + 4, h.active_count);
}

pms_header pms_header_unpack(const uint8_t in[PMS_HEADER_SIZE]) {
    return pms_header{get16(in), get16(in + 2), get16(in + 4)};
}

void msg_index_pack(const msg_index& m, uint8_t out[MSG_INDEX_SIZE]) {
    put32(out, m.text_offset);
    put16(out + 4, m.size);
    put16(out + 6, m.flags);
    put16(out + 8, m.number);
}

msg_index msg_index_unpack(const uint8_t in[MSG_INDEX_SIZE]) {
    return msg_index{get32(in), get16(in + 4), get16(in + 6), get16(in + 8)};
}

void pms_user_pack(const pms_user& u, uint8_t out[PMS_USER_SIZE]) {
    put_text(out, 8, u.call);
    put_text(out + 8, 10, u.name);
    put_text(out + 18, 8, u.home_bbs);
    out[26] = u.flags;
    out[27] = 0;
    put32(out + 28, static_cast<uint32_t>(u.last_call));
    put16(out + 32, u.calls);
    put16(out + 34, u.uploads);
    put32(out + 36, u.upload_bytes);
    put16(out + 40, u.downloads);
    put32(out + 42, u.download_bytes);
}

pms_user pms_user_unpack(const uint8_t in[PMS_USER_SIZE]) {
    pms_user u;
    u.call = get_text(in, 8);
    u.name = get_text(in + 8, 10);
    u.home_bbs = get_text(in + 18, 8);
    u.flags = in[26];
    u.last_call = static_cast<int32_t>(get32(in + 28));
    u.calls = get16(in + 32);
    u.uploads = get16(in + 34);
    u.upload_bytes = get32(in + 36);
    u.downloads = get16(in + 40);
    u.download_bytes = get32(in + 42);
    return u;
}

std::string pms_file(const std::string& name) { return program.home_dir + "pms\\" + name; }

void pms_check_open(DosFile* stream, const std::string& path) {
    if (!stream) fatal_error("Error Accessing - " + path);
}

int pms_open_base(PmsMode mode) {
    bool whole = true;
    if (!read_header(whole)) {
        if (create_base()) return 0;
        pms_print("\r\rSorry - PBS Unavailable\r", mode);
        return 1;
    }
    finish_replacements();
    if (pms_base.pms_hdr.last_number != 0 && !check_index_layout()) {
        pms_print("\r\rSorry - PBS Unavailable\r", mode);
        return 1;
    }
    mend_header(whole);
    return 0;
}

int pms_count_change_begin() {
    std::string path = pms_file(COUNT_MARKER);
    DosFile* f = dos_fopen(path, "wb");
    return f && dos_fclose(f) == 0 ? 0 : 1;
}

void pms_count_change_end() {
    if (pms_rewrite_header() == 0) dos_unlink(pms_file(COUNT_MARKER));
}

int pms_rewrite_header() {
    std::string path = pms_file("vornpms.sys");
    DosFile* f = dos_fopen(path, "r+b");
    if (!f) f = dos_fopen(path, "wb");
    pms_check_open(f, path);
    uint8_t bytes[PMS_HEADER_SIZE];
    pms_header_pack(pms_base.pms_hdr, bytes);
    bool written = dos_fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    return dos_fclose(f) == 0 && written ? 0 : 1;
}

int pms_replace_files(const std::vector<pms_replacement>& replacements) {
    std::string marker = pms_file(REPLACE_MARKER);
    DosFile* f = dos_fopen(marker, "wb");
    pms_check_open(f, marker);
    bool written = dos_fputs(marker_text(replacements), f) == 0;
    // The marker is whole on the disc before the first replacement.
    written = dos_fclose(f) == 0 && written;
    if (!written) {
        dos_unlink(marker);
        return 1;
    }
    for (const pms_replacement& r : replacements) dos_replace(pms_file(r.temp), pms_file(r.target));
    dos_unlink(marker);
    return 0;
}

int pms_find_user(const std::string& call) {
    if (banned(call)) return 2;
    pms_base.current_user = {};
    if (pms_base.pms_hdr.user_count == 0) return 1;
    std::string path = pms_file("vornpms.usr");
    DosFile* users = dos_fopen(path, "rb");
    pms_check_open(users, path);
    int result = 1;
    for (uint16_t n = 0; n < pms_base.pms_hdr.user_count && result == 1; ++n) {
        pms_base.current_user_pos = dos_ftell(users);
        if (pms_user_read(users, pms_base.current_user) != 0) break;
        if (pms_base.current_user.call == call) result = 0;
    }
    dos_fclose(users);
    if (result != 0) pms_base.current_user = {};
    return result;
}

int pms_user_is_bbs(const std::string& call) {
    bool whole;
    if (!read_header(whole)) pms_base.pms_hdr = {};
    return pms_find_user(call) == 0 && (pms_base.current_user.flags & USER_BBS) ? 1 : 0;
}

void pms_save_user() {
    std::string path = pms_file("vornpms.usr");
    DosFile* users = dos_fopen(path, "r+b");
    pms_check_open(users, path);
    dos_fseek(users, pms_base.current_user_pos, DOS_SEEK_SET);
    pms_user_write(users, pms_base.current_user);
    dos_fclose(users);
}

int pms_user_read(DosFile* users, pms_user& u) {
    uint8_t bytes[PMS_USER_SIZE];
    if (dos_fread(bytes, 1, sizeof bytes, users) != sizeof bytes) return 1;
    u = pms_user_unpack(bytes);
    return 0;
}

int pms_user_write(DosFile* users, const pms_user& u) {
    uint8_t bytes[PMS_USER_SIZE];
    pms_user_pack(u, bytes);
    return dos_fwrite(bytes, 1, sizeof bytes, users) == sizeof bytes ? 0 : 1;
}

void pms_log(const std::string& event) {
    if (!pms_logging) return;
    std::string path = pms_file("vornpms.log");
    DosFile* log = dos_fopen(path, "r+b");
    if (log) dos_fseek(log, 0, DOS_SEEK_END);
    else log = dos_fopen(path, "wb");
    // A log that can be neither opened nor created is passed over, so that a
    // session whose base could not be made still ends in its logoff.
    if (!log) return;
    std::string text = event;
    size_t body = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 ? text.size() - 2 : text.size();
    for (size_t i = 0; i < body; ++i)
        if (static_cast<unsigned char>(text[i]) < 32) text[i] = ' ';
    dos_tm t;
    dos_split_time(pms_gmt_now(), t);
    // One write for the line, so that a full disc costs one error, not two.
    dos_fputs(format("%02d-%3s-%02d %02d:%02d ", t.day, month_name(t.month), t.year % 100, t.hour, t.minute) + text,
              log);
    dos_fclose(log);
}

long msg_index_count(DosFile* index) { return dos_filelength(index) / static_cast<long>(MSG_INDEX_SIZE); }

int msg_index_read(DosFile* index, long position, msg_index& m) {
    uint8_t bytes[MSG_INDEX_SIZE];
    if (dos_fseek(index, position * static_cast<long>(MSG_INDEX_SIZE), DOS_SEEK_SET) != 0) return 1;
    if (dos_fread(bytes, 1, sizeof bytes, index) != sizeof bytes) return 1;
    m = msg_index_unpack(bytes);
    return 0;
}

int msg_index_write(DosFile* index, long position, const msg_index& m) {
    uint8_t bytes[MSG_INDEX_SIZE];
    msg_index_pack(m, bytes);
    if (dos_fseek(index, position * static_cast<long>(MSG_INDEX_SIZE), DOS_SEEK_SET) != 0) return 1;
    return dos_fwrite(bytes, 1, sizeof bytes, index) == sizeof bytes ? 0 : 1;
}

void pms_scan_newest(DosFile* index, uint16_t low, uint16_t high,
                     const std::function<int(long position, msg_index& m)>& visit) {
    uint8_t block[SCAN_BLOCK * MSG_INDEX_SIZE];
    for (long end = msg_index_count(index); end > 0;) {
        long start = std::max(0L, end - SCAN_BLOCK);
        size_t records = static_cast<size_t>(end - start);
        if (dos_fseek(index, start * static_cast<long>(MSG_INDEX_SIZE), DOS_SEEK_SET) != 0) return;
        if (dos_fread(block, MSG_INDEX_SIZE, records, index) != records) return;
        for (long pos = end - 1; pos >= start; --pos) {
            msg_index m = msg_index_unpack(block + static_cast<size_t>(pos - start) * MSG_INDEX_SIZE);
            if (m.number < low || m.number > high) continue;
            if (visit(pos, m) != 0) return;
        }
        end = start;
    }
}

long pms_find_message(DosFile* index, uint16_t number, msg_index& m) {
    long found = -1;
    pms_scan_newest(index, number, number, [&](long position, msg_index& record) {
        m = record;
        found = position;
        return 1;
    });
    return found;
}

void pms_append_begin(pms_append& m, uint16_t flags, const std::string& to, const std::string& from,
                      const std::string& subject, const std::string& date) {
    m = {};
    m.index = open_at_end("vornpms.idx");
    m.text = open_at_end("vornpms.msg");
    m.index_length = dos_ftell(m.index);
    m.record.text_offset = static_cast<uint32_t>(dos_ftell(m.text));
    m.record.flags = flags;
    m.record.number = next_number(pms_base.pms_hdr.last_number, index_numbers(m.index, m.index_length));
    m.failed = m.record.number == 0;
    for (const std::string* line : {&to, &from, &subject, &date})
        if (!m.failed) m.failed = !write_block_line(m.text, *line);
    m.room_offset = dos_ftell(m.text);
}

int pms_append_line(pms_append& m, const std::string& line) {
    if (m.failed || m.full) return 1;
    if (m.record.size + line.size() > MSG_SIZE_MAX) {
        m.full = true;
        return 1;
    }
    if (!write_block_line(m.text, line)) {
        m.failed = true;
        return 1;
    }
    m.record.size = static_cast<uint16_t>(m.record.size + line.size());
    if (m.record.size + PMS_LINE_MAX <= MSG_SIZE_MAX) {
        m.room_offset = dos_ftell(m.text);
        m.room_size = m.record.size;
    }
    return 0;
}

int pms_append_cut(pms_append& m, const std::string& line) {
    if (m.failed) return 1;
    m.failed = dos_fflush(m.text) != 0 || dos_chsize(m.text, m.room_offset) != 0;
    if (m.failed) return 1;
    dos_fseek(m.text, 0, DOS_SEEK_END);
    m.record.size = m.room_size;
    m.full = false;
    return pms_append_line(m, line.substr(0, PMS_LINE_MAX));
}

void pms_append_abandon(pms_append& m) {
    m.failed = true;
    pms_append_end(m);
}

int pms_append_end(pms_append& m) {
    // The block reaches the disc before its record, and the record before
    // the message counts as saved.
    if (!m.failed) m.failed = dos_fputc(CTRL_Z, m.text) == DOS_EOF || dos_fflush(m.text) != 0;
    if (!m.failed) {
        uint8_t bytes[MSG_INDEX_SIZE];
        msg_index_pack(m.record, bytes);
        dos_fseek(m.index, 0, DOS_SEEK_END);
        m.failed = dos_fwrite(bytes, 1, sizeof bytes, m.index) != sizeof bytes || dos_fflush(m.index) != 0;
    }
    if (m.failed) {
        // Nothing of the message stays: no part of a block, no part of a record.
        dos_chsize(m.text, static_cast<long>(m.record.text_offset));
        dos_chsize(m.index, m.index_length);
    }
    dos_fclose(m.text);
    dos_fclose(m.index);
    m.index = m.text = nullptr;
    if (m.failed) return 1;
    // The record makes the message: a header that cannot be written now is
    // brought up to it when the base is next opened.
    pms_base.pms_hdr.last_number = m.record.number;
    ++pms_base.pms_hdr.active_count;
    pms_rewrite_header();
    return 0;
}

pms_address pms_split_address(const std::string& to, bool first_element) {
    pms_address a;
    size_t at = to.find('@');
    a.call = to.substr(0, at);
    while (!a.call.empty() && a.call.back() == ' ') a.call.pop_back();
    if (at == std::string::npos) return a;
    size_t start = to.find_first_not_of(' ', at + 1);
    if (start != std::string::npos) a.bbs = to.substr(start);
    if (first_element) a.bbs = a.bbs.substr(0, a.bbs.find('.'));
    return a;
}

int32_t pms_gmt_now() { return dos_calendar_time() - cfg.gmt_offset * 3600; }

std::string pms_date_line(int32_t gmt) {
    dos_tm t;
    dos_split_time(gmt, t);
    return format("%02d%02d/%02d%02d", t.day, t.month, t.hour, t.minute);
}

std::string pms_date_text(int32_t gmt) {
    static constexpr const char* DAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    dos_tm t;
    dos_split_time(gmt, t);
    return format("%s %s %2d %02d:%02d:%02d %04d", DAYS[t.day_of_week % 7], month_name(t.month), t.day, t.hour,
                  t.minute, t.second, t.year);
}

void pms_msgbase_reset() { pms_base = {}; }
