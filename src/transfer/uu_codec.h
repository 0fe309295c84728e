// The UU codec: data lines, the numbered section files a file is encoded
// into, and the decoding of such a series (or one uuencoded file) back into
// the file it was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DosFile;

// Source bytes on one data line.
constexpr int UU_LINE_BYTES = 45;
// Source bytes read at a time when encoding: whole lines, just under 64 KB.
constexpr size_t UU_READ_BLOCK = UU_LINE_BYTES * 1456;

// Appends the data line for n source bytes (1 to UU_LINE_BYTES), without a
// line end, to out. The last group of three is always written whole, its
// missing bytes as zero; only the n bytes of buf are read.
void uu_encode_line(const uint8_t* buf, int n, std::string& out);
// Appends the bytes of a data line to out, as many as its length character
// says (characters missing at the end count as 0). Returns 1, appending
// nothing, when the line ends the data instead: a length of 0, or "end".
int uu_decode_line(const std::string& line, std::string& out);

// ---- Encoding into sections --------------------------------------------------

// An encoding run: the block read ahead and text not yet written.
struct uu_encoder {
    DosFile* source = nullptr;
    std::vector<uint8_t> block = std::vector<uint8_t>(UU_READ_BLOCK);
    std::string text;
};
// The name of section j of the series dest: dest.u01, dest.u02 ...
std::string uu_section_name(const std::string& dest, long j);
// The lines a section file starts with: "section j of sections", then the
// begin line with the source's name without its directory.
std::string uu_section_head(long j, long sections, const std::string& source_name);
// One section file: its head, count bytes of data and the end. false when
// it cannot be created.
bool uu_encode_section(uu_encoder& e, const std::string& name, const std::string& head, long count);

// ---- Decoding a series ---------------------------------------------------------

// A series being decoded.
struct uu_series {
    std::string name;                // the file being read
    size_t dot = std::string::npos;  // the dot of the first name's extension; npos for a single file
    bool sectioned = false;          // a section line has been seen
    long total = 0;                  // the sections it announced
    long number = 1;                 // the section being read
    DosFile* out = nullptr;
    std::string out_name;       // the output's name, as the begin line gave it
    std::string bytes;          // decoded, not yet written
    bool write_failed = false;  // a write did not reach the disc: the decoding stops
};
// A series that starts with the file first: a single file when its name has
// no extension.
uu_series uu_series_start(const std::string& first);
// Decodes the file the series is at into the output, the first file
// creating it: the error text, or empty.
std::string uu_decode_section(uu_series& s);
// Moves the series on to its next file; false when it is done: a single
// file, the last section read, or a write that failed.
bool uu_series_next(uu_series& s);
// Closes the output after the last of its bytes; false, with the output
// gone, when any of them did not reach the disc.
bool uu_close_output(uu_series& s);
