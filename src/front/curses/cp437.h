// The glyphs of the PC character set (code page 437) as Unicode characters.
#pragma once

#include <cstdint>

// The glyph of a character byte as a Unicode code point. Byte 0 shows as a
// blank; 01h-1Fh and 7Fh show the PC's graphic glyphs, not control codes.
char32_t cp437_to_unicode(uint8_t byte);

// The byte whose glyph is the code point cp, or -1 when the PC has none.
// Code points below 80h are the byte itself (ASCII and control codes).
int cp437_from_unicode(char32_t cp);
