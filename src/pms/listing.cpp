// L, R and K over the message base, with the table of who may see what, and
// the oldest-first search for messages to forward.
#include "pms/listing.h"

#include <algorithm>
#include <functional>

#include "base/format.h"
#include "base/state.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "pms/session.h"
#include "pms/settings.h"

pms_listing_state pms_listing;

namespace {

// What a message holds for the user; each form lets through the messages
// that hold one of its grounds.
constexpr uint8_t GROUND_TO_ME = 1;
constexpr uint8_t GROUND_TO_ALL = 2;
constexpr uint8_t GROUND_FROM_ME = 4;
constexpr uint8_t GROUND_SYSOP = 8;
constexpr uint8_t GROUND_OPEN_BULLETIN = 16;  // open access, and not a personal message
constexpr uint8_t GROUND_ANY = 32;            // every message holds it

// What a status bit must be for a form.
enum bit_rule { EITHER, SET, CLEAR };

struct access_row {
    pms_access_form form;
    uint8_t grounds;
    bit_rule read;
    bit_rule killed;
};

constexpr uint8_t SEEN_BY_ALL = GROUND_TO_ME | GROUND_TO_ALL | GROUND_FROM_ME | GROUND_SYSOP | GROUND_OPEN_BULLETIN;

// Who may list, read, kill and copy what. Killed messages are seen only by
// LK and RK.
constexpr access_row ACCESS_TABLE[] = {
    {ACCESS_LIST, SEEN_BY_ALL, EITHER, CLEAR},
    {ACCESS_LIST_MINE, GROUND_TO_ME, EITHER, CLEAR},
    {ACCESS_LIST_FILTER, GROUND_TO_ME | GROUND_FROM_ME | GROUND_SYSOP | GROUND_OPEN_BULLETIN, EITHER, CLEAR},
    {ACCESS_LIST_KILLED, GROUND_ANY, EITHER, SET},
    {ACCESS_READ, SEEN_BY_ALL, EITHER, CLEAR},
    {ACCESS_READ_MINE, GROUND_TO_ME, CLEAR, CLEAR},
    {ACCESS_READ_KILLED, GROUND_ANY, EITHER, EITHER},
    {ACCESS_KILL, GROUND_TO_ME | GROUND_FROM_ME | GROUND_SYSOP, EITHER, CLEAR},
    {ACCESS_KILL_MINE, GROUND_TO_ME, SET, CLEAR},
    {ACCESS_COPY, GROUND_TO_ME | GROUND_TO_ALL | GROUND_FROM_ME, EITHER, CLEAR},
};

// The row of a form; every form has one.
const access_row& access_rule(pms_access_form form) {
    for (const access_row& row : ACCESS_TABLE)
        if (row.form == form) return row;
    return ACCESS_TABLE[0];
}

// Whether a status bit is as a rule wants it.
bool bit_allows(bit_rule rule, uint16_t flags, uint16_t bit) {
    if (rule == SET) return (flags & bit) != 0;
    if (rule == CLEAR) return (flags & bit) == 0;
    return true;
}

// Whether a form takes a record with these flags at all; checked before its
// text is read.
bool killed_allows(pms_access_form form, uint16_t flags) {
    return bit_allows(access_rule(form).killed, flags, MSG_KILLED);
}

// The grounds a message holds for the current user.
uint8_t grounds_of(const pms_address& to, const std::string& from, uint16_t flags) {
    const std::string& me = pms_base.current_user.call;
    uint8_t grounds = GROUND_ANY;
    if (to.call == me) grounds |= GROUND_TO_ME;
    if (to.call == "ALL") grounds |= GROUND_TO_ALL;
    if (from == me) grounds |= GROUND_FROM_ME;
    if (pms_is_sysop()) grounds |= GROUND_SYSOP;
    if (pms_open_access && !(flags & MSG_PERSONAL)) grounds |= GROUND_OPEN_BULLETIN;
    return grounds;
}

const char* const NOTHING_FOUND = "\r\rNothing found in search\r";

// ---- Listing --------------------------------------------------------------------------

// What an L command lists: its form, its range, its count and its filter.
struct list_request {
    pms_access_form form = ACCESS_LIST;
    uint32_t low = 1;
    uint32_t high = 0;
    bool counted = false;
    uint32_t count = 0;
    char filter_kind = 0;  // '<' for the From line, '>' for the To callsign and BBS
    std::string filter;
};

// The bounds of L n [m]: swapped when the wrong way round, then kept inside
// 1 to last_number. Without numbers, every message.
void read_bounds(const std::string& arguments, list_request& r) {
    uint32_t high = pms_base.pms_hdr.last_number, low = 0;
    pms_typed_number first = pms_read_number(arguments, pms_skip_blanks(arguments, 0));
    if (first.digits) {
        high = first.value;
        pms_typed_number second = pms_read_number(arguments, pms_skip_blanks(arguments, first.end));
        if (second.digits) low = second.value;
    }
    if (high < low) std::swap(high, low);
    r.high = std::min<uint32_t>(high, pms_base.pms_hdr.last_number);
    r.low = std::max<uint32_t>(low, 1);
}

// The filter of L< and L>: the rest after its blanks. False when there is none.
bool read_filter(const std::string& arguments, list_request& r, PmsMode mode) {
    size_t start = pms_skip_blanks(arguments, 1);
    if (start >= arguments.size()) {
        pms_print(arguments[0] == '<' ? "\r\rYou forgot to tell me who to list messages from !!\r"
                                      : "\r\rYou forgot to tell me who to list messages to !!\r",
                  mode);
        return false;
    }
    r.form = ACCESS_LIST_FILTER;
    r.filter_kind = arguments[0];
    r.filter = arguments.substr(start);
    return true;
}

// The form of an L command from the character right after the L. False when
// it has been answered already.
bool read_list_request(const std::string& arguments, list_request& r, PmsMode mode) {
    r.high = pms_base.pms_hdr.last_number;
    char first = arguments.empty() ? '\0' : arguments[0];
    switch (first) {
    case 'M': r.form = ACCESS_LIST_MINE; return true;
    case 'L':
        r.counted = true;
        r.count = pms_read_number(arguments, pms_skip_blanks(arguments, 1)).value;
        return true;
    case 'K':
        if (!pms_is_sysop()) {
            pms_unrecognised("L" + arguments, mode);
            return false;
        }
        r.form = ACCESS_LIST_KILLED;
        return true;
    case '<':
    case '>': return read_filter(arguments, r, mode);
    default: read_bounds(arguments, r); return true;
    }
}

// Whether part occurs anywhere in text.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether a message passes the filter of L< or L>.
bool filter_passes(const list_request& r, const pms_address& to, const std::string& from) {
    if (r.filter_kind == '<') return contains(from, r.filter);
    if (r.filter_kind == '>') return contains(to.call, r.filter) || contains(to.bbs, r.filter);
    return true;
}

// A listing under way.
struct listing {
    list_request request;
    pms_base_files files;
    PmsMode mode = PmsMode::remote;
    bool shown = false;    // a row has been sent
    bool stopped = false;  // pms_print asked to stop
};

// The row of one message, after the column heads when it is the first. 1
// when the listing must stop.
int list_row(listing& l, const msg_index& m, const pms_block_head& head, const pms_address& to) {
    if (!l.shown && pms_print("\r\r Msg# STA  Size    To    @ BBS    From  Date/Time Title\r", l.mode) != 0) return 1;
    l.shown = true;
    std::string from = head.from.substr(0, head.from.find(' '));
    std::string row =
        format("%5u %c%c%c %5u %7s %7s %7s %9s %s\r", unsigned{m.number}, m.flags & MSG_READ ? 'R' : ' ',
               m.flags & MSG_FORWARDED ? 'F' : ' ', m.flags & MSG_PERSONAL ? 'P' : ' ', unsigned{m.size},
               to.call.c_str(), to.bbs.c_str(), from.c_str(), head.date.c_str(), head.subject.substr(0, 29).c_str());
    return pms_print(row, l.mode);
}

// One record of a listing: a row when the user may see it and it passes the
// filter. 1 when the scan ends.
int list_record(listing& l, const msg_index& m) {
    if (!killed_allows(l.request.form, m.flags)) return 0;
    pms_block_head head;
    if (!pms_read_head(l.files, m, head)) return 1;
    pms_address to = pms_split_address(head.to, true);
    if (!pms_may(l.request.form, to, head.from, m.flags) || !filter_passes(l.request, to, head.from)) return 0;
    if (list_row(l, m, head, to) != 0) {
        l.stopped = true;
        return 1;
    }
    return l.request.counted && --l.request.count == 0 ? 1 : 0;
}

// ---- Reading ----------------------------------------------------------------------------

// Sends one message: its header lines, then its body up to the end mark. 1
// when the command must end (a header line was not sent).
int show_message(const pms_base_files& files, const msg_index& m, const pms_block_head& head, const pms_address& to,
                 PmsMode mode) {
    const std::string lines[] = {
        format("\r\rMsg     : %u\r", unsigned{m.number}),
        format("To      : %s @ %s\r", to.call.c_str(), to.bbs.c_str()),
        format("From    : %s\r", head.from.c_str()),
        format("Time    : %s\r", head.date.c_str()),
        format("Subject : %s\r\r", head.subject.c_str()),
    };
    for (const std::string& line : lines)
        if (pms_print(line, mode) != 0) return 1;
    std::string body;
    while (pms_read_line(files.text, body))
        if (pms_print(body + "\r", mode) != 0) break;
    return 0;
}

// The message just shown becomes the one a reply answers; the addressee's
// reading marks it read.
void note_read(const pms_base_files& files, long position, msg_index& m, const pms_block_head& head,
               const pms_address& to) {
    pms.last_read_number = m.number;
    pms.last_read_from = head.from.substr(0, 81);
    pms.last_read_subject = head.subject.substr(0, 79);
    if (to.call != pms_base.current_user.call || (m.flags & MSG_READ)) return;
    m.flags |= MSG_READ;
    msg_index_write(files.index, position, m);
}

// What an R command reads. False when it has been answered already.
bool read_read_request(const std::string& arguments, pms_access_form& form, uint32_t& low, uint32_t& high,
                       PmsMode mode) {
    char first = arguments.empty() ? '\0' : arguments[0];
    low = 1;
    high = pms_base.pms_hdr.last_number;
    if (first == 'M' || first == 'A') {
        form = first == 'M' ? ACCESS_READ_MINE : ACCESS_READ;
        return true;
    }
    form = ACCESS_READ;
    size_t pos = 0;
    if (first == 'K') {
        if (!pms_is_sysop()) {
            pms_unrecognised("R" + arguments, mode);
            return false;
        }
        form = ACCESS_READ_KILLED;
        pos = 1;
    }
    pos = pms_skip_blanks(arguments, pos);
    if (pos >= arguments.size()) {
        pms_print("\r\rYou forgot to tell me which message to read !!\r", mode);
        return false;
    }
    pms_typed_number n = pms_read_number(arguments, pos);
    if (!pms_number_on_system(n, mode)) return false;
    low = high = n.value;
    return true;
}

// ---- Killing ------------------------------------------------------------------------------

// Writes the header over the six bytes of the existing file.
void overwrite_header() {
    std::string path = pms_file("vornpms.sys");
    DosFile* f = dos_fopen(path, "r+b");
    pms_check_open(f, path);
    uint8_t bytes[PMS_HEADER_SIZE];
    pms_header_pack(pms_base.pms_hdr, bytes);
    dos_fwrite(bytes, 1, sizeof bytes, f);
    dos_fclose(f);
}

// Cuts a PMS file to nothing.
void truncate_file(const char* name) {
    std::string path = pms_file(name);
    DosFile* f = dos_fopen(path, "r+b");
    pms_check_open(f, path);
    dos_chsize(f, 0);
    dos_fclose(f);
}

// The sysop's K 0: no message left, the numbers handed out kept.
void zap_base(PmsMode mode) {
    pms_base.pms_hdr.active_count = 0;
    overwrite_header();
    truncate_file("vornpms.idx");
    truncate_file("vornpms.msg");
    pms_log("Killed all messages\r\n");
    pms_print("\r\rMessage base zapped !!\r", mode);
}

// Kills one message: flagged, written back, counted and logged. 1 when the
// user's output asks to stop.
int kill_message(const pms_base_files& files, long position, msg_index& m, PmsMode mode) {
    m.flags |= MSG_KILLED;
    // A record that was not written kills nothing: it is neither counted nor reported.
    if (msg_index_write(files.index, position, m) != 0) return 1;
    if (pms_base.pms_hdr.active_count > 0) --pms_base.pms_hdr.active_count;
    pms_log(format("Killed message %u\r\n", unsigned{m.number}));
    return pms_print(format("\r\rMessage %u killed\r", unsigned{m.number}), mode);
}

// What a K command kills. False when it has been answered (or the base zapped).
bool read_kill_request(const std::string& arguments, pms_access_form& form, uint32_t& low, uint32_t& high,
                       PmsMode mode) {
    low = 1;
    high = pms_base.pms_hdr.last_number;
    form = ACCESS_KILL_MINE;
    if (!arguments.empty() && arguments[0] == 'M') return true;
    size_t pos = pms_skip_blanks(arguments, 0);
    if (pos >= arguments.size()) {
        pms_print("\r\rYou forgot to tell me which message to kill !!\r", mode);
        return false;
    }
    pms_typed_number n = pms_read_number(arguments, pos);
    if (pms_is_sysop() && n.digits && n.value == 0) {
        zap_base(mode);
        return false;
    }
    if (!pms_number_on_system(n, mode)) return false;
    form = ACCESS_KILL;
    low = high = n.value;
    return true;
}

// ---- The scan R and K share ---------------------------------------------------------------

// What R or K does with a message the user may see in its form: the message's
// index position and record, its head and its split To line. 1 ends the scan.
using permitted_visit =
    std::function<int(long position, msg_index& m, const pms_block_head& head, const pms_address& to)>;

// Finds the messages numbered low to high, newest first, and checks the
// user's access to each in the form: visit gets those the user may see. A
// head that cannot be read ends the scan, as does a refused message when
// refusal_ends, and visit's 1.
void scan_permitted(const pms_base_files& files, pms_access_form form, uint32_t low, uint32_t high, bool refusal_ends,
                    const permitted_visit& visit) {
    if (low > high) return;
    pms_scan_newest(files.index, static_cast<uint16_t>(low), static_cast<uint16_t>(high),
                    [&](long position, msg_index& m) {
                        if (!killed_allows(form, m.flags)) return 0;
                        pms_block_head head;
                        if (!pms_read_head(files, m, head)) return 1;
                        pms_address to = pms_split_address(head.to, false);
                        if (!pms_may(form, to, head.from, m.flags)) return refusal_ends ? 1 : 0;
                        return visit(position, m, head, to);
                    });
}

// ---- The forward search ----------------------------------------------------------------------

// Whether a To line's callsign or BBS begins with one of the comma-separated
// entries; an empty entry matches every address.
bool list_matches(const std::string& entries, const pms_address& to) {
    size_t start = 0;
    for (;;) {
        size_t comma = entries.find(',', start);
        std::string entry = entries.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (to.call.compare(0, entry.size(), entry) == 0 || to.bbs.compare(0, entry.size(), entry) == 0) return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

// A line of the search's report on the terminal screen (with -D).
void show_on_terminal(const std::string& text) {
    for (char c : text) pms_terminal.show(static_cast<uint8_t>(c));
}

// ---- Message heads ---------------------------------------------------------------------

constexpr long HEAD_BLOCK = 64 * 1024;
constexpr long HEAD_READ_AHEAD = 2 * 1024;  // of the block, after the head asked for

// Makes the head block hold the byte at offset, read so that the heads before
// it (a listing goes newest first) are in the same block. False when the
// text cannot be read raw.
bool head_block_holds(const pms_base_files& files, long offset) {
    long start = files.head_block_start;
    if (offset >= start && offset < start + static_cast<long>(files.head_block.size())) return true;
    if (!files.heads) files.heads = dos_fopen(pms_file("vornpms.msg"), "rb");
    if (!files.heads) return false;
    start = std::max(0L, offset + HEAD_READ_AHEAD - HEAD_BLOCK);
    files.head_block.resize(static_cast<size_t>(HEAD_BLOCK));
    size_t got = 0;
    if (dos_fseek(files.heads, start, DOS_SEEK_SET) == 0)
        got = dos_fread(files.head_block.data(), 1, files.head_block.size(), files.heads);
    files.head_block.resize(got);
    files.head_block_start = start;
    return offset < start + static_cast<long>(got);
}

// Reads a head's four lines from the head block as the text stream reads
// them (CR LF a line end, 1Ah the end), with after the offset the stream
// would then be at. False when the head runs past the block: the stream reads it.
bool head_from_block(const pms_base_files& files, long offset, pms_block_head& head, long& after) {
    if (!head_block_holds(files, offset)) return false;
    const std::string& block = files.head_block;
    size_t pos = static_cast<size_t>(offset - files.head_block_start);
    bool ended = false;
    for (std::string* line : {&head.to, &head.from, &head.subject, &head.date}) {
        line->clear();
        while (!ended) {
            if (pos >= block.size()) return false;
            char c = block[pos];
            if (c == CTRL_Z) {
                ended = true;
                break;
            }
            if (c == '\r' && pos + 1 >= block.size()) return false;
            ++pos;
            if (c == '\r' && block[pos] == '\n') c = block[pos++];
            if (c == '\n') break;
            *line += c;
        }
    }
    after = files.head_block_start + static_cast<long>(pos);
    return true;
}

}  // namespace

bool pms_may(pms_access_form form, const pms_address& to, const std::string& from, uint16_t flags) {
    const access_row& row = access_rule(form);
    return (grounds_of(to, from, flags) & row.grounds) != 0 && bit_allows(row.read, flags, MSG_READ) &&
           bit_allows(row.killed, flags, MSG_KILLED);
}

pms_base_files pms_open_files(bool update_index) {
    pms_base_files files;
    std::string index_path = pms_file("vornpms.idx"), text_path = pms_file("vornpms.msg");
    files.index = dos_fopen(index_path, update_index ? "r+b" : "rb");
    pms_check_open(files.index, index_path);
    files.text = dos_fopen(text_path, "rt");
    pms_check_open(files.text, text_path);
    files.text_length = dos_filelength(files.text);
    return files;
}

pms_base_files& pms_base_files::operator=(pms_base_files&& other) noexcept {
    std::swap(index, other.index);
    std::swap(text, other.text);
    std::swap(text_length, other.text_length);
    std::swap(heads, other.heads);
    std::swap(head_block, other.head_block);
    std::swap(head_block_start, other.head_block_start);
    return *this;
}

pms_base_files::~pms_base_files() { close(); }

void pms_base_files::close() {
    if (index) dos_fclose(index);
    if (text) dos_fclose(text);
    if (heads) dos_fclose(heads);
    index = text = heads = nullptr;
    head_block.clear();
}

bool pms_read_line(DosFile* text, std::string& line) {
    line.clear();
    int c = dos_fgetc(text);
    if (c == DOS_EOF) return false;
    for (; c != DOS_EOF && c != '\n'; c = dos_fgetc(text)) line += static_cast<char>(c);
    return true;
}

bool pms_read_head(const pms_base_files& files, const msg_index& m, pms_block_head& head) {
    long offset = static_cast<long>(m.text_offset);
    if (offset >= files.text_length) return false;
    long after = 0;
    if (head_from_block(files, offset, head, after)) return dos_fseek(files.text, after, DOS_SEEK_SET) == 0;
    if (dos_fseek(files.text, offset, DOS_SEEK_SET) != 0) return false;
    for (std::string* line : {&head.to, &head.from, &head.subject, &head.date}) pms_read_line(files.text, *line);
    return true;
}

pms_typed_number pms_read_number(const std::string& text, size_t pos) {
    pms_typed_number n;
    size_t end = pos;
    uint64_t value = 0;
    for (; end < text.size() && is_digit(text[end]); ++end)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[end] - '0'), UINT32_MAX);
    n.end = end;
    n.digits = end > pos;
    n.value = static_cast<uint32_t>(value);
    size_t first = text.find_first_not_of('0', pos);
    if (first < end) n.text = text.substr(first, end - first);
    return n;
}

bool pms_number_on_system(const pms_typed_number& n, PmsMode mode) {
    if (n.value >= 1 && n.value <= pms_base.pms_hdr.last_number) return true;
    pms_print(format("\r\rMessage %s not on system !!\r", n.text.c_str()), mode);
    return false;
}

size_t pms_skip_blanks(const std::string& text, size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
}

int pms_list(PmsMode mode, const std::string& arguments) {
    listing l;
    l.mode = mode;
    if (!read_list_request(arguments, l.request, mode)) return 0;
    l.files = pms_open_files(false);
    bool empty = l.request.low > l.request.high || (l.request.counted && l.request.count == 0);
    if (!empty)
        pms_scan_newest(l.files.index, static_cast<uint16_t>(l.request.low), static_cast<uint16_t>(l.request.high),
                        [&](long, msg_index& m) { return list_record(l, m); });
    if (!l.shown && !l.stopped) pms_print(NOTHING_FOUND, mode);
    return 0;
}

int pms_read(PmsMode mode, const std::string& arguments) {
    pms_access_form form;
    uint32_t low, high;
    if (!read_read_request(arguments, form, low, high, mode)) return 0;
    pms_base_files files = pms_open_files(true);
    bool shown = false, ended = false;
    scan_permitted(files, form, low, high, false,
                   [&](long position, msg_index& m, const pms_block_head& head, const pms_address& to) {
                       if (show_message(files, m, head, to, mode) != 0) {
                           ended = true;
                           return 1;
                       }
                       shown = true;
                       note_read(files, position, m, head, to);
                       return 0;
                   });
    if (!shown && !ended) pms_print(NOTHING_FOUND, mode);
    return 0;
}

int pms_kill(PmsMode mode, const std::string& arguments) {
    pms_access_form form;
    uint32_t low, high;
    if (!read_kill_request(arguments, form, low, high, mode) || pms_count_change_begin() != 0) return 0;
    pms_base_files files = pms_open_files(true);
    int killed = 0;
    // A single number that may not be killed ends the scan; KM goes on.
    scan_permitted(files, form, low, high, form == ACCESS_KILL,
                   [&](long position, msg_index& m, const pms_block_head&, const pms_address&) {
                       ++killed;
                       return kill_message(files, position, m, mode);
                   });
    files.close();
    pms_count_change_end();
    if (killed == 0) pms_print(NOTHING_FOUND, mode);
    return 0;
}

void pms_find_messages(const std::string& list) {
    pms_listing.found_count = 0;
    std::string entries = list;
    for (char& c : entries) c = ascii_upper(c);
    pms_base_files files = pms_open_files(false);
    // A position the list cannot hold, or a full list, ends the search; the
    // messages left wait for the next one.
    for (long pos = 0;
         pos < msg_index_count(files.index) && pos <= UINT16_MAX && pms_listing.found_count < FOUND_LIST_SIZE; ++pos) {
        msg_index m;
        if (msg_index_read(files.index, pos, m) != 0) break;
        if (m.flags & (MSG_KILLED | MSG_READ | MSG_FORWARDED)) continue;
        pms_block_head head;
        if (!pms_read_head(files, m, head)) continue;
        if (!list_matches(entries, pms_split_address(head.to, true))) continue;
        pms_listing.found_list[pms_listing.found_count++] = static_cast<uint16_t>(pos);
        if (program.debug_mode) show_on_terminal(format("Found message number %u\r", unsigned{m.number}));
    }
    if (program.debug_mode) show_on_terminal(format("Total messages %d\r", pms_listing.found_count));
}

void pms_listing_reset() { pms_listing = {}; }
