// The proposals, answers and message frames of the batch protocol, read
// and written: the checksums BBSs check, every answer letter in both
// spellings, and blocks that are malformed refused rather than half taken.
#include <gtest/gtest.h>

#include "forward/fbb.h"

namespace {

// The writer puts the fields on the line in this order, so the at field (GB7FBB) stands before the
// to field (G4SYS). The tests use this one proposal both for the exact text and for the checksum
// sums, so changing a field here changes the numbers there.
const fbb_proposal PERSONAL = {'A', 'P', "G0ABC", "GB7FBB", "G4SYS", "1_G0ABC", 1345};

// The block end as the public description works it: the bytes of the
// lines, CRs included, and the checksum sum to 0 modulo 256.
unsigned sum_of(const std::string& bytes) {
    // The sum is not reduced here; callers mask it with 0xFF after adding the checksum.
    unsigned sum = 0;
    // Plain char may be signed, and a byte such as 0xFA would then be added as a negative number;
    // the cast keeps each one in 0 to 255.
    for (char c : bytes) sum += static_cast<uint8_t>(c);
    return sum;
}

}  // namespace

// ---- Proposals --------------------------------------------------------------------------

TEST(FbbProposal, IsWrittenWithItsSevenFields) {
    EXPECT_EQ(fbb_proposal_line(PERSONAL), "FA P G0ABC GB7FBB G4SYS 1_G0ABC 1345\r");
}

TEST(FbbProposal, ReadsBackWhatWasWrittenAndWhatABbsSends) {
    fbb_proposal p;
    std::string line = fbb_proposal_line(PERSONAL);
    // The parser takes the line without its CR, while the writer ends it with one, so the last
    // character is cut off first.
    ASSERT_EQ(fbb_parse_proposal(line.substr(0, line.size() - 1), p), 0);
    // Writing the parsed proposal again compares all seven fields in one check.
    EXPECT_EQ(fbb_proposal_line(p), line);
    // A run of blanks counts as one separator, and the lower-case type b is stored as B.
    ASSERT_EQ(fbb_parse_proposal("FB  b F6FBB   FRA FBB 22_456_F6FBB 8548", p), 0);
    EXPECT_EQ(p.form, 'B');
    EXPECT_EQ(p.type, 'B');
    EXPECT_EQ(p.from, "F6FBB");
    EXPECT_EQ(p.at, "FRA");
    EXPECT_EQ(p.to, "FBB");
    EXPECT_EQ(p.bid, "22_456_F6FBB");
    EXPECT_EQ(p.size, 8548u);
}

TEST(FbbProposal, MalformedLinesAreRefused) {
    const char* lines[] = {
        "",                                                // nothing
        "FA P G0ABC GB7FBB G4SYS 1_G0ABC",                 // a field short
        "FA P G0ABC GB7FBB G4SYS 1_G0ABC 1345 extra",      // a field too many
        "FC P G0ABC GB7FBB G4SYS 1_G0ABC 1345",            // no such form
        "FA X G0ABC GB7FBB G4SYS 1_G0ABC 1345",            // no such type
        "FA PB G0ABC GB7FBB G4SYS 1_G0ABC 1345",           // a type of two letters
        "FA P G0ABC GB7FBB G4SYS 1_G0ABC 13x5",            // a size not in digits
        "FA P G0ABC GB7FBB G4SYS 1_G0ABC -1",              // a negative size
        "FA P G0ABC GB7FBB G4SYS 1_G0ABC 99999999999999",  // a size out of range
        "SP G4SYS @ GB7FBB < G0ABC $1_G0ABC",              // a plain offer
    };
    // The parser returns 1 for a refused line and 0 for an accepted one. Each line gets its own
    // proposal, so nothing carries over from the line before.
    for (const char* line : lines) {
        fbb_proposal p;
        EXPECT_EQ(fbb_parse_proposal(line, p), 1) << line;
    }
    fbb_proposal p;
    // All seven fields are present and otherwise well formed, so only the 81 characters of the
    // from field can cause the refusal.
    EXPECT_EQ(fbb_parse_proposal("FA P " + std::string(81, 'A') + " GB7FBB G4SYS 1_G0ABC 1", p), 1);
}

// ---- Block ends -------------------------------------------------------------------------

TEST(FbbBlock, TheEndCarriesTheChecksumOfEveryByteOfTheBlock) {
    std::string lines =
        fbb_proposal_line(PERSONAL) + fbb_proposal_line({'A', 'B', "G0ABC", "EU", "ALL", "2_G0ABC", 17});
    // Worked through: the two lines, CRs included, sum to 2175 + 1660 = 3835, and 3835 + 5 = 3840
    // is 15 times 256, so the end is "F> 05" and a CR.
    std::string end = fbb_block_end(lines);
    // The six bytes are "F> ", two hexadecimal digits and the CR. This must stop the test on
    // failure, because the digits are cut out by position below.
    ASSERT_EQ(end.size(), 6u);
    EXPECT_EQ(end.substr(0, 3), "F> ");
    unsigned checksum = static_cast<unsigned>(std::stoul(end.substr(3, 2), nullptr, 16));
    EXPECT_EQ((sum_of(lines) + checksum) & 0xFF, 0u);
}

TEST(FbbBlock, AReceivedEndIsCheckedAgainstTheLinesBeforeIt) {
    std::vector<std::string> lines = {"FA P G0ABC GB7FBB G4SYS 1_G0ABC 1345", "FA B G0ABC EU ALL 2_G0ABC 17"};
    std::string end = fbb_block_end(lines[0] + "\r" + lines[1] + "\r");
    // Both the end and the lines are handed over without their CRs, yet the checksum was made with
    // a CR after each line. The check therefore has to count one CR per line itself.
    std::string received = end.substr(0, end.size() - 1);
    EXPECT_TRUE(fbb_block_end_holds(received, lines));
    // Lower-case hexadecimal is the same number.
    std::string lower = received;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The loop also lowered the F of the prefix, so it is put back and the prefix stays as it was
    // written.
    lower[0] = 'F';
    EXPECT_TRUE(fbb_block_end_holds(lower, lines));
    // A line changed on the way, or a line lost, shows.
    EXPECT_FALSE(fbb_block_end_holds(received, {lines[0], "FA B G0ABC EU ALL 2_G0ABC 18"}));
    // With the second line lost the sum is 2175 + 5 = 2180, which leaves 132 modulo 256 instead of
    // 0.
    EXPECT_FALSE(fbb_block_end_holds(received, {lines[0]}));
    // The accepted form is strict: the prefix with its blank, then exactly two hexadecimal digits
    // and nothing after them.
    for (const char* bad : {"F>", "F> ", "F> 1", "F> 123", "F> XY", "F>12", "F> 12 34"})
        EXPECT_FALSE(fbb_block_end_holds(bad, lines)) << bad;
}

// ---- Answers ----------------------------------------------------------------------------

namespace {

// One answer in its letter and its sign spelling, with what both must parse to. The offset matters
// for a resume and is 0 for the other kinds.
struct AnswerSpelling {
    const char* letters;
    const char* signs;
    fbb_answer_kind kind;
    unsigned long offset;
};
// H, R and E have no sign of their own and are spelled alike in both columns. A0 has to stay a
// resume at offset 0 and not turn into an accept.
const AnswerSpelling SPELLINGS[] = {
    {"Y", "+", FBB_ACCEPT, 0},   {"N", "-", FBB_REFUSE, 0},
    {"L", "=", FBB_LATER, 0},    {"A1234", "!1234", FBB_RESUME, 1234},
    {"A0", "!0", FBB_RESUME, 0}, {"H", "H", FBB_HOLD, 0},
    {"R", "R", FBB_REJECT, 0},   {"E", "E", FBB_ERROR, 0},
};

}  // namespace

TEST(FbbAnswer, EveryLetterReadsInBothSpellingsAndIsWrittenInEither) {
    for (const AnswerSpelling& s : SPELLINGS) {
        for (const char* spelling : {s.letters, s.signs}) {
            std::vector<fbb_answer> answers;
            // The count passed in is the number of proposals being answered. A failure has to stop
            // here, since answers[0] is read next.
            ASSERT_EQ(fbb_parse_answers(std::string("FS ") + spelling, 1, answers), 0) << spelling;
            EXPECT_EQ(answers[0].kind, s.kind) << spelling;
            EXPECT_EQ(answers[0].offset, s.offset) << spelling;
        }
        fbb_answer a{s.kind, s.offset};
        // The second argument picks the spelling: true writes letters, false writes signs.
        EXPECT_EQ(fbb_answer_line({a}, true), std::string("FS ") + s.letters + "\r");
        EXPECT_EQ(fbb_answer_line({a}, false), std::string("FS ") + s.signs + "\r");
    }
}

TEST(FbbAnswer, ABlockOfAnswersReadsInOrder) {
    std::vector<fbb_answer> answers;
    // What the real BBS answers to five proposals.
    ASSERT_EQ(fbb_parse_answers("FS YYYYY", 5, answers), 0);
    for (const fbb_answer& a : answers) EXPECT_EQ(a.kind, FBB_ACCEPT);
    // Letters and signs may be mixed in one line. The digits after ! run up to the first character
    // that is not a digit, so the N ends 250 and is the fifth answer. The vector still holds five
    // accepts from the call before, so the parser must replace its contents, not append to them.
    ASSERT_EQ(fbb_parse_answers("FS +-=!250N", 5, answers), 0);
    EXPECT_EQ(answers[0].kind, FBB_ACCEPT);
    EXPECT_EQ(answers[1].kind, FBB_REFUSE);
    EXPECT_EQ(answers[2].kind, FBB_LATER);
    EXPECT_EQ(answers[3].kind, FBB_RESUME);
    EXPECT_EQ(answers[3].offset, 250u);
    EXPECT_EQ(answers[4].kind, FBB_REFUSE);
    // Lower case is accepted both for the FS prefix and for the answer letters.
    EXPECT_EQ(fbb_parse_answers("fs y-", 2, answers), 0);
}

TEST(FbbAnswer, MalformedAnswersAreRefused) {
    // Each line is paired with the number of answers expected. The offset 12345678901 is above
    // 4294967295, the largest 32-bit value, and must be refused even where unsigned long has 64
    // bits.
    const std::pair<const char*, size_t> lines[] = {
        {"FS +", 2},             // one answer short
        {"FS +++", 2},           // one answer too many
        {"FS +X", 2},            // no such letter
        {"FS !", 1},             // a resume without its offset
        {"FS A12345678901", 1},  // an offset out of range
        {"FS + -", 2},           // the answers apart
        {"F> +", 1},             // no FS
        {"", 1},
        {"FF", 1},
    };
    for (const auto& [line, count] : lines) {
        std::vector<fbb_answer> answers;
        EXPECT_EQ(fbb_parse_answers(line, count, answers), 1) << line;
        // A refusal leaves no partial result: in "FS +X" the + is valid by itself, but the caller
        // still gets an empty vector.
        EXPECT_TRUE(answers.empty()) << line;
    }
}

// ---- Message frames ---------------------------------------------------------------------

namespace {

// Feeds bytes to a reader: the last state, and where it came.
fbb_frame_state feed_all(fbb_frame_reader& r, const std::string& bytes, size_t* at = nullptr) {
    // Feeding stops at the first state other than FRAME_MORE, so later bytes never reach the
    // reader. Input that runs out early returns FRAME_MORE, which is neither done nor bad, and at
    // is then left untouched.
    fbb_frame_state s = FRAME_MORE;
    for (size_t i = 0; i < bytes.size(); ++i) {
        s = r.feed(static_cast<uint8_t>(bytes[i]));
        if (s != FRAME_MORE) {
            if (at) *at = i;
            return s;
        }
    }
    return s;
}

std::string data_of(size_t size) {
    std::string d;
    // The bytes go 0, 7, 14 and so on modulo 256. As 7 is odd, 256 in a row take every value once,
    // so longer data also contains the bytes that mark SOH, STX and EOT, and the reader has to go
    // by block lengths.
    for (size_t i = 0; i < size; ++i) d += static_cast<char>(i * 7);
    return d;
}

}  // namespace

TEST(FbbFrame, IsAHeaderBlocksOfAtMost250AndAChecksum) {
    // The 300 bytes become a block of 250 (0xFA) and one of 50 (0x32). The header takes 10 bytes,
    // its length byte 8 counting "Hello", a NUL, "0" and a NUL. The second block thus starts at 10
    // + 2 + 250 = 262.
    std::string framed = fbb_frame_message("Hello", 0, data_of(300));
    // The literal is split so that "\0" followed by "0" is not read as one octal escape, and the
    // length is given because the string contains NULs.
    EXPECT_EQ(framed.substr(0, 10), std::string("\x01\x08Hello\0"
                                                "0\0",
                                                10));
    EXPECT_EQ(framed.substr(10, 2), std::string("\x02\xFA"));
    EXPECT_EQ(framed.substr(262, 2), std::string("\x02\x32"));
    ASSERT_EQ(framed.size(), 10 + 252 + 52 + 2u);
    EXPECT_EQ(framed[framed.size() - 2], '\x04');
    // The frame's checksum covers the message data only, not the header or the block lengths.
    EXPECT_EQ((sum_of(data_of(300)) + static_cast<uint8_t>(framed.back())) & 0xFF, 0u);
}

TEST(FbbFrame, ReadsBackTitleOffsetAndData) {
    // The sizes sit on the block edges: 250 fills one block, 251 needs a second one holding a
    // single byte, and 5000 makes twenty full blocks. Size 0 must produce no block at all, because
    // a length byte of 0 means 256.
    for (size_t size : {size_t{0}, size_t{1}, size_t{250}, size_t{251}, size_t{5000}}) {
        fbb_frame_reader r;
        size_t at = 0;
        std::string framed = fbb_frame_message("A title", 42, data_of(size));
        ASSERT_EQ(feed_all(r, framed, &at), FRAME_DONE) << size;
        // The frame is done on the checksum byte, the last one, and not already on the EOT before
        // it.
        EXPECT_EQ(at, framed.size() - 1);
        EXPECT_EQ(r.title, "A title");
        EXPECT_EQ(r.offset, 42u);
        EXPECT_EQ(r.data, data_of(size));
    }
}

TEST(FbbFrame, TakesBlocksOf256AndAnOffsetPaddedWithBlanks) {
    std::string data = data_of(256);
    // Built by hand, since the writer stops at 250 bytes per block. The header length 0x0C is 4 +
    // 1 + 5 + 1 + 1 = 12, and the block length 0 stands for 256. The data sums to 32640, which is
    // 128 modulo 256, so the checksum is 128 as well.
    std::string framed = std::string("\x01\x0Csubj\0     0\0", 14) + "\x02" + std::string(1, '\0') + data + "\x04" +
                         static_cast<char>(static_cast<uint8_t>(-static_cast<int>(sum_of(data))));
    fbb_frame_reader r;
    ASSERT_EQ(feed_all(r, framed), FRAME_DONE);
    EXPECT_EQ(r.title, "subj");
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(r.data, data);
}

TEST(FbbFrame, MalformedFramesAreRefused) {
    std::string good = fbb_frame_message("T", 0, data_of(10));
    std::string wrong_sum = good;
    wrong_sum.back() = static_cast<char>(wrong_sum.back() + 1);
    std::string wrong_data = good;
    // Index 8 is the first data byte, after 6 header bytes, the STX and the block length. The
    // checksum stays as it was and no longer fits.
    wrong_data[8] = static_cast<char>(wrong_data[8] + 1);
    // The strings with NULs carry explicit lengths, or they would be cut at the first one. For the
    // long title the length byte 0x54 is 84 = 81 + 3 and agrees with the header, so only the
    // title's length is wrong.
    const std::pair<const char*, std::string> cases[] = {
        {"no SOH first", good.substr(1)},
        {"a header without its second NUL", std::string("\x01\x03T\0"
                                                        "0\x02",
                                                        6)},
        {"an offset not in digits", std::string("\x01\x04T\0x\0", 6)},
        {"an empty offset", std::string("\x01\x03T\0\0", 5)},
        {"a header too short to hold anything", std::string("\x01\x01T", 3)},
        {"a title over 80 characters", "\x01\x54" + std::string(81, 'T') +
                                           std::string("\0"
                                                       "0\0",
                                                       3)},
        {"a byte that is neither STX nor EOT", good.substr(0, 5) + "\x03"},
        {"a wrong checksum", wrong_sum},
        {"a data byte changed", wrong_data},
    };
    for (const auto& [what, bytes] : cases) {
        fbb_frame_reader r;
        EXPECT_EQ(feed_all(r, bytes), FRAME_BAD) << what;
    }
    fbb_frame_reader ended;
    ASSERT_EQ(feed_all(ended, good), FRAME_DONE);
    // A reader serves one frame: once it is done, a further byte turns the state bad.
    EXPECT_EQ(ended.feed('x'), FRAME_BAD) << "a byte after the end";
}

TEST(FbbFrame, MoreDataThanTheLimitIsRefused) {
    fbb_frame_reader r;
    // The limit counts message data, not frame bytes, and is inclusive: 101 bytes are refused and
    // exactly 100 still pass.
    r.max_data = 100;
    EXPECT_EQ(feed_all(r, fbb_frame_message("T", 0, data_of(101))), FRAME_BAD);
    fbb_frame_reader fits;
    fits.max_data = 100;
    EXPECT_EQ(feed_all(fits, fbb_frame_message("T", 0, data_of(100))), FRAME_DONE);
}
