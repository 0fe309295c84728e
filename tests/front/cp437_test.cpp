// The PC character set as Unicode glyphs, and back.
#include "front/curses/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the conversion between PC bytes and Unicode in both directions, first against a table of
// chosen pairs and then over the byte range. Zero is left out of the uniqueness and round trip
// checks because it is shown as a blank, which belongs to 0x20.
struct GlyphCase {
    uint8_t byte;
    char32_t glyph;
};

const GlyphCase glyph_cases[] = {
    {0x00, U' '}, {0x01, U'☺'}, {0x0E, U'♫'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'}, {0x1B, U'←'},
    {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB3, U'│'},
    {0xB4, U'┤'}, {0xBA, U'║'}, {0xBB, U'╗'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xC1, U'┴'}, {0xC2, U'┬'},
    {0xC3, U'├'}, {0xC4, U'─'}, {0xC5, U'┼'}, {0xC8, U'╚'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xD9, U'┘'},
    {0xDA, U'┌'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'}, {0xF8, U'°'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
};

TEST(Cp437, GlyphsOfBoxArrowsAndSigns) {
    for (const GlyphCase& c : glyph_cases) {
        EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << std::hex << int(c.byte);
    }
}

// The way back depends on this: if two bytes shared a glyph, cp437_from_unicode could return only
// one of them.
TEST(Cp437, EveryByteButZeroHasAGlyphOfItsOwn) {
    std::set<char32_t> seen;
    for (int byte = 1; byte < 256; ++byte) {
        char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(byte));
        EXPECT_TRUE(seen.insert(glyph).second) << "duplicate glyph at " << std::hex << byte;
    }
}

// Covers 0x00 to 0x1F and 0x7F to 0x9F, which a terminal could obey instead of showing.
TEST(Cp437, NoGlyphIsAControlCode) {
    for (int byte = 0; byte < 256; ++byte) {
        char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(byte));
        EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << std::hex << byte;
    }
}

TEST(Cp437, RoundTripOfEveryByte) {
    for (int byte = 1; byte < 256; ++byte) {
        EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(static_cast<uint8_t>(byte))), byte) << std::hex << byte;
    }
}

// Characters outside the set give -1, as does 0x110000, one past the last Unicode code point. CR
// comes back as itself although its byte has a glyph too.
TEST(Cp437, FromUnicode) {
    EXPECT_EQ(cp437_from_unicode(U'a'), 'a');
    EXPECT_EQ(cp437_from_unicode(U'\r'), '\r');
    EXPECT_EQ(cp437_from_unicode(U'é'), 0x82);
    EXPECT_EQ(cp437_from_unicode(U'┼'), 0xC5);
    EXPECT_EQ(cp437_from_unicode(U'☺'), 0x01);
    EXPECT_EQ(cp437_from_unicode(U'€'), -1);
    EXPECT_EQ(cp437_from_unicode(U'ø'), -1);
    EXPECT_EQ(cp437_from_unicode(0x110000), -1);
}

}  // namespace
