// UU coding of files for the operator: a file encoded into numbered section
// files of a chosen size that travel as text messages, and such a series (or
// one uuencoded file) decoded back into the file it was made from. The
// coding itself is transfer/uu_codec.h.
#pragma once

#include <string>

struct DosFile;

// The choice of encoding or decoding.
void uu_menu();
// The dialogs that ask for the names and the section size, then do the work.
void uu_encode();
void uu_decode();

// Writes the section files dest.u01, dest.u02 ... of section_size source
// bytes each (more than 0), the last one holding the rest, under a wait box;
// source_name goes into their begin lines without its directory. Stops with
// an error box when a section cannot be created.
void uu_encode_file(DosFile* source, const std::string& source_name, const std::string& dest, long section_size);
// Decodes the series that starts with the file first under a wait box: one
// file when the name has no extension or the first file no section line,
// else every section up to the total the section lines give. Stops with an
// error box at the first fault; what was written stays, unless a write of
// the output failed: the output then goes.
void uu_decode_file(const std::string& first);
