// The UU codec: data lines, section files and the series decoder.
//
// Every write of the file layer reaches the disc at once, so the coders read
// and write in blocks of about 64 KB rather than a line at a time, and they
// do the text-file line ends themselves (CR LF written, CR LF and a lone LF
// read as a line end, 1Ah read as the end) over binary streams, so that the
// megabytes of a large file pass through no byte-by-byte layer.
#include "transfer/uu_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "platform/dos.h"
#include "transfer/station_files.h"

namespace {

constexpr size_t WRITE_BLOCK = 65536;
constexpr size_t LINE_MAX = 79;  // characters of a line read when decoding
constexpr size_t NPOS = std::string::npos;
constexpr char END_OF_TEXT = 0x1A;

char uu_char(int value) { return static_cast<char>(32 + (value & 0x3F)); }
int uu_value(char c) { return (static_cast<unsigned char>(c) - 32) & 0x3F; }

// Where the name of a path starts: after its drive and directory.
size_t name_start(const std::string& path) {
    size_t sep = path.find_last_of("\\/:");
    return sep == NPOS ? 0 : sep + 1;
}

// ---- Encoding ----------------------------------------------------------------

void flush_text(uu_encoder& e, DosFile* out) {
    dos_fwrite(e.text.data(), 1, e.text.size(), out);
    e.text.clear();
}

// Encodes up to count source bytes as data lines, written to out as they
// fill a block; stops early when the source has no more.
void encode_data(uu_encoder& e, long count, DosFile* out) {
    long done = 0;
    while (done < count) {
        size_t want = static_cast<size_t>(std::min<long>(count - done, static_cast<long>(UU_READ_BLOCK)));
        size_t got = dos_fread(e.block.data(), 1, want, e.source);
        for (size_t at = 0; at < got; at += UU_LINE_BYTES) {
            int n = static_cast<int>(std::min<size_t>(UU_LINE_BYTES, got - at));
            uu_encode_line(e.block.data() + at, n, e.text);
            e.text += "\r\n";
        }
        done += static_cast<long>(got);
        if (e.text.size() >= WRITE_BLOCK) flush_text(e, out);
        if (got < want) break;
    }
}

// ---- Decoding ----------------------------------------------------------------

// Lines of a text file, a block at a time.
struct line_reader {
    DosFile* f = nullptr;
    std::vector<char> block = std::vector<char>(UU_READ_BLOCK);
    size_t at = 0, len = 0;
    bool ended = false;  // 1Ah or the end of the file met
    bool cut = false;    // the last line read was a piece of a longer one
};

// The byte at the reading position, the next block read when this one is
// used up; -1 at the end of the text (the end of the file, or 1Ah).
int reader_peek(line_reader& r) {
    if (r.at == r.len && !r.ended) {
        r.len = dos_fread(r.block.data(), 1, r.block.size(), r.f);
        r.at = 0;
        r.ended = r.len == 0;
    }
    if (r.ended || r.block[r.at] == END_OF_TEXT) {
        r.ended = true;
        return -1;
    }
    return static_cast<unsigned char>(r.block[r.at]);
}

// The next byte, CR LF as one line feed; -1 at the end of the text.
int reader_next(line_reader& r) {
    int c = reader_peek(r);
    if (c < 0) return c;
    ++r.at;
    if (c == '\r' && reader_peek(r) == '\n') {
        ++r.at;
        return '\n';
    }
    return c;
}

// The bytes of text before the first c, or n when none of them is c.
size_t run_length(const char* text, size_t n, char c) {
    const void* found = std::memchr(text, c, n);
    return found ? static_cast<size_t>(static_cast<const char*>(found) - text) : n;
}

// The next line without its line end, at most LINE_MAX characters (a longer
// one comes in pieces); false at the end of the text. Runs of ordinary bytes
// are taken from the block at once; the bytes that matter (CR, LF, 1Ah) go
// through reader_next.
bool read_line(line_reader& r, std::string& line) {
    line.clear();
    r.cut = false;
    while (line.size() < LINE_MAX) {
        if (reader_peek(r) < 0) return !line.empty();
        const char* from = r.block.data() + r.at;
        size_t n = std::min(r.len - r.at, LINE_MAX - line.size());
        size_t k = run_length(from, n, '\n');
        k = run_length(from, k, '\r');
        k = run_length(from, k, END_OF_TEXT);
        line.append(from, k);
        r.at += k;
        if (k == n) continue;
        int c = reader_next(r);
        if (c < 0) return !line.empty();
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    r.cut = true;
    return true;
}

// Writes the decoded bytes. A write that fails (its critical-error box
// answered with ignore) stops the decoding, and the output goes: a file
// with a gap, or one that stops short, is never left as if it were whole.
void flush_bytes(uu_series& s) {
    if (dos_fwrite(s.bytes.data(), 1, s.bytes.size(), s.out) != s.bytes.size()) s.write_failed = true;
    s.bytes.clear();
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "section N of T": the error text for a line that does not fit the series,
// empty when it does.
std::string check_section_line(uu_series& s, const std::string& line) {
    size_t blank = line.find(' '), of = line.find("of ");
    if (s.dot == NPOS || blank == NPOS || of == NPOS) return "error in section line";
    long number = std::strtol(line.c_str() + blank + 1, nullptr, 10);
    long total = std::strtol(line.c_str() + of + 3, nullptr, 10);
    if (!s.sectioned) {
        if (number != 1) return "error in file sequence";
        s.sectioned = true;
        s.total = total;
    } else if (number != s.number || total != s.total) {
        return "error in file sequence";
    }
    return "";
}

// The rest of a line read in pieces, added to what was read of it.
void read_rest_of_line(line_reader& f, std::string& line) {
    std::string piece;
    while (f.cut && read_line(f, piece)) line += piece;
}

// Reads up to the begin line, checking the section lines on the way: the
// error text, or empty with the begin line. A begin line is taken whole,
// so that a long name in it keeps its extension.
std::string read_to_begin(line_reader& f, uu_series& s, std::string& begin) {
    while (read_line(f, begin)) {
        if (starts_with(begin, "begin")) {
            read_rest_of_line(f, begin);
            return "";
        }
        if (!starts_with(begin, "section")) continue;
        std::string error = check_section_line(s, begin);
        if (!error.empty()) return error;
    }
    return "No Begin Found";
}

// The output name of a begin line: what follows the blank after the mode.
std::string output_name(const std::string& begin) {
    size_t mode = begin.find(' ');
    size_t after = mode == NPOS ? NPOS : begin.find(' ', mode + 1);
    return after == NPOS ? "" : begin.substr(after + 1);
}

// The first file of a series creates the output its begin line names. The
// line comes from whoever sent the file: only a name another station may
// give is taken, without drive or directory, so that the output lands in the
// current directory and nowhere else; a line without such a name (none, ".",
// a device, a wildcard, a control byte) names nothing that can be made.
std::string open_output(uu_series& s, const std::string& begin) {
    s.out_name = yapp_station_file_name(output_name(begin));
    if (!s.out_name.empty()) s.out = dos_fopen(s.out_name, "wb");
    return s.out ? "" : format("Cannot Create %s", yapp_file_name(output_name(begin)).c_str());
}

// Decodes one file of the series into the output: the error text, or empty.
std::string decode_one(line_reader& f, uu_series& s) {
    std::string line;
    std::string error = read_to_begin(f, s, line);
    if (error.empty() && !s.out) error = open_output(s, line);
    if (!error.empty()) return error;
    while (!s.write_failed && read_line(f, line) && uu_decode_line(line, s.bytes) == 0)
        if (s.bytes.size() >= WRITE_BLOCK) flush_bytes(s);
    return "";
}

// The number of the next section into the file name, in the two characters
// after the one that follows the dot: both digits from 10 on, else only the
// units digit. An extension too short to hold them is padded with "0" first.
void put_section_number(uu_series& s) {
    size_t at = s.dot + 2;
    bool room = s.name.size() >= at + 2;
    if (!room) s.name.resize(at + 2, '0');
    if (s.number >= 10 || !room) s.name[at] = static_cast<char>('0' + s.number / 10 % 10);
    s.name[at + 1] = static_cast<char>('0' + s.number % 10);
}

}  // namespace

void uu_encode_line(const uint8_t* buf, int n, std::string& out) {
    char line[1 + 4 * (UU_LINE_BYTES / 3)];
    size_t len = 0;
    line[len++] = uu_char(n);
    for (int i = 0; i < n; i += 3) {
        // A short last group is filled with zero bytes, so that its pad bits
        // are zero, as strict decoders require.
        uint8_t b0 = buf[i], b1 = i + 1 < n ? buf[i + 1] : 0, b2 = i + 2 < n ? buf[i + 2] : 0;
        line[len++] = uu_char(b0 >> 2);
        line[len++] = uu_char(((b0 << 4) & 0x30) | (b1 >> 4));
        line[len++] = uu_char(((b1 << 2) & 0x3C) | (b2 >> 6));
        line[len++] = uu_char(b2 & 0x3F);
    }
    out.append(line, len);
}

// A line with nothing on it has no length character: it ends the data as a
// length of 0 does.
int uu_decode_line(const std::string& line, std::string& out) {
    int n = line.empty() ? 0 : uu_value(line[0]);
    if (n == 0 || starts_with(line, "end")) return 1;
    // The groups the length calls for, blanks (0) where the line falls short.
    constexpr size_t MOST_BYTES = 63;  // the most a length character can announce, in whole groups
    char padded[1 + 4 * MOST_BYTES / 3];
    const char* chars = line.data();
    size_t need = 1 + 4 * static_cast<size_t>((n + 2) / 3);
    if (line.size() < need) {
        std::memcpy(padded, line.data(), line.size());
        std::memset(padded + line.size(), ' ', need - line.size());
        chars = padded;
    }
    char bytes[MOST_BYTES];
    size_t len = 0;
    for (const char* group = chars + 1; n > 0; group += 4, n -= 3) {
        int c0 = uu_value(group[0]), c1 = uu_value(group[1]), c2 = uu_value(group[2]), c3 = uu_value(group[3]);
        bytes[len] = static_cast<char>(c0 << 2 | c1 >> 4);
        bytes[len + 1] = static_cast<char>(c1 << 4 | c2 >> 2);
        bytes[len + 2] = static_cast<char>(c2 << 6 | c3);
        len += static_cast<size_t>(std::min(n, 3));  // a short last group keeps only its real bytes
    }
    out.append(bytes, len);
    return 0;
}

std::string uu_section_name(const std::string& dest, long j) { return format("%s.u%02ld", dest.c_str(), j); }

std::string uu_section_head(long j, long sections, const std::string& source_name) {
    return format("section %ld of %ld\r\n", j, sections) +
           format("begin 750 %s\r\n", source_name.substr(name_start(source_name)).c_str());
}

bool uu_encode_section(uu_encoder& e, const std::string& name, const std::string& head, long count) {
    DosFile* out = dos_fopen(name, "wb");
    if (!out) return false;
    e.text = head;
    encode_data(e, count, out);
    e.text += " \r\nend\r\n";
    flush_text(e, out);
    dos_fclose(out);
    return true;
}

uu_series uu_series_start(const std::string& first) {
    uu_series s;
    s.name = first;
    size_t dot = first.rfind('.');
    if (dot != NPOS && dot >= name_start(first)) s.dot = dot;
    return s;
}

std::string uu_decode_section(uu_series& s) {
    line_reader r;
    r.f = dos_fopen(s.name, "rb");
    if (!r.f) return format("Cannot Find %s", s.name.c_str());
    std::string error = decode_one(r, s);
    dos_fclose(r.f);
    return error;
}

bool uu_series_next(uu_series& s) {
    if (s.write_failed || !s.sectioned || s.number + 1 > s.total) return false;
    ++s.number;
    put_section_number(s);
    return true;
}

bool uu_close_output(uu_series& s) {
    if (!s.write_failed) flush_bytes(s);
    if (dos_ferror(s.out)) s.write_failed = true;
    if (dos_fclose(s.out) != 0) s.write_failed = true;
    s.out = nullptr;
    if (s.write_failed) dos_unlink(s.out_name);
    return !s.write_failed;
}
