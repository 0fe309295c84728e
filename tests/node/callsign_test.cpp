// Callsign checks and their normal form.
#include "node/callsign.h"

#include <gtest/gtest.h>

namespace {

// Feeds callsign texts to the normaliser and the parser, comparing acceptance, the upper-case form
// and the split into base and SSID with fixed expectations.
TEST(Callsign, ValidationTable) {
    struct Case {
        const char* text;
        const char* normal;  // nullptr: refused
    };
    // An SSID of 0 is dropped from the normal form, 15 is accepted and 16 refused, and padding
    // with zeros, as in -007, is refused too.
    const Case cases[] = {
        {"G0ABC", "G0ABC"},       {"g0abc", "G0ABC"},       {"G0ABC-0", "G0ABC"},
        {"G0ABC-7", "G0ABC-7"},   {"G0ABC-15", "G0ABC-15"}, {"2E0ABC", "2E0ABC"},
        {"VK2XYZ-1", "VK2XYZ-1"}, {"W1AW", "W1AW"},         {"M0A", "M0A"},
        {"G0ABC-16", nullptr},    {"G0ABC-", nullptr},      {"G0ABC-1-2", nullptr},
        {"G0ABC-A", nullptr},     {"G0ABC-007", nullptr},   {"G0", nullptr},
        {"MH", nullptr},          {"NOCALL", nullptr},      {"123456", nullptr},
        {"G0ABCD", "G0ABCD"},                           // suffix of four letters
        {"N0CALL", "N0CALL"},     {"ABC1DE", nullptr},  // prefix of three
        {"G0AB1", nullptr},                             // suffix must be letters
        {"G0 ABC", nullptr},      {"G0ABC ", nullptr},      {"", nullptr},
        {"-1", nullptr},          {"G0ÄBC", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string normal;
        bool ok = callsign_normal(c.text, normal);
        EXPECT_EQ(ok, c.normal != nullptr);
        // A failed EXPECT_EQ does not end the pass, so a text accepted against the table gets here
        // with a null c.normal, which must not be compared with a string.
        if (ok && c.normal) {
            EXPECT_EQ(normal, c.normal);
        }
    }
}

TEST(Callsign, ParseKeepsBaseAndSsidApart) {
    Callsign call;
    // ASSERT ends the test here on a refusal, so the fields are read only after a successful
    // parse.
    ASSERT_TRUE(callsign_parse("vk2xyz-12", call));
    EXPECT_EQ(call.base, "VK2XYZ");
    EXPECT_EQ(call.ssid, 12);
    EXPECT_EQ(callsign_text(call), "VK2XYZ-12");
}

}  // namespace
