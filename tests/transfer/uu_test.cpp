// UU encoding and decoding on the virtual machine: the dialogs, the section
// files they write, the series they read back, and every error they report.
#include "transfer/uu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/case_name.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "screen/colour.h"
#include "transfer/hostile_names.h"
#include "transfer/uu_codec.h"

namespace {

// Bytes of every value in a pattern that never repeats within a line.
std::string pattern_bytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256 + 7) & 0xFF);
    return bytes;
}

// The lines of a text file written with CR LF, without their line ends.
std::vector<std::string> dos_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// The bytes that the data lines of a section file stand for.
std::string section_data(const std::vector<std::string>& lines) {
    std::string bytes;
    for (size_t i = 2; i < lines.size() && uu_decode_line(lines[i], bytes) == 0; ++i) {
    }
    return bytes;
}

class UuTest : public testing::Test {
protected:
    void SetUp() override { colour_load_colour(); }
    void start(void (*call)()) {
        vm.start([call] {
            call();
            return 0;
        });
    }
    // The encoding dialog answered: source and destination names, then the
    // keys for the section size field (which shows 4096).
    void encode(const std::string& source, const std::string& dest, const std::string& size_keys) {
        start(uu_encode);
        vm.type(source + "\r" + dest + "\r" + size_keys);
        EXPECT_TRUE(vm.run_to_exit(10)) << vm.dump();
    }
    void decode(const std::string& name) {
        start(uu_decode);
        vm.type(name + "\r");
        EXPECT_TRUE(vm.run_to_exit(10)) << vm.dump();
    }
    // Text of a screen row from a 1-based column.
    std::string text_at(int row, int col, size_t count) const {
        return vm.row(row).substr(static_cast<size_t>(col - 1), count);
    }
    // The error box is up with its text on screen row 21.
    bool error_shown(const std::string& text) const {
        return vm.row(20).find("System Error") != std::string::npos && vm.row(21).find(text) != std::string::npos;
    }
    VirtualMachine vm;
};

// ---- Encoding ------------------------------------------------------------------------

TEST_F(UuTest, EncodeDialogAsksForTheThreeEntries) {
    vm.write_file("data.bin", pattern_bytes(10));
    start(uu_encode);
    // The 5 x 45 window at row 10, column 18.
    EXPECT_EQ(text_at(10, 32, 17), " UUEncoding File ");
    EXPECT_EQ(vm.attr_at(10, 33), colour_set.menu_header);
    EXPECT_EQ(text_at(11, 19, 23), "     Source Filename > ");
    EXPECT_EQ(text_at(12, 19, 23), "Destination Filename > ");
    EXPECT_EQ(text_at(13, 19, 23), "   File Section Size > ");
    EXPECT_EQ(pc_screen().cursor_row, 10);
    EXPECT_EQ(pc_screen().cursor_col, 41) << "the source field at window column 25";
    vm.type("data.bin\r");
    vm.run_for(1);
    EXPECT_EQ(pc_screen().cursor_row, 11);
    vm.type("OUT\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(13, 42, 5), "4096 ");
    EXPECT_EQ(pc_screen().cursor_col, 45) << "editing the size from its end";
    vm.type("\r");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_FALSE(vm.screen_contains("UUEncoding")) << "the boxes are gone";
    EXPECT_TRUE(vm.file_exists("OUT.u01"));
}

TEST_F(UuTest, SmallFileGoesIntoOneSection) {
    std::string data = pattern_bytes(100);
    vm.write_file("src/data.bin", data);
    encode("src\\data.bin", "OUT", "\r");
    std::vector<std::string> lines = dos_lines(vm.read_file("OUT.u01"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "section 1 of 1");
    EXPECT_EQ(lines[1], "begin 750 data.bin") << "the name without its directory";
    EXPECT_EQ(lines[2].substr(0, 1), "M");
    EXPECT_EQ(lines[2].size(), 61u);
    EXPECT_EQ(lines[3].substr(0, 1), "M");
    EXPECT_EQ(lines[4].substr(0, 1), "*") << "the last ten bytes";
    EXPECT_EQ(lines[4].size(), 17u) << "four whole groups";
    EXPECT_EQ(lines[5], " ");
    EXPECT_EQ(lines[6], "end");
    EXPECT_EQ(section_data(lines), data);
    EXPECT_FALSE(vm.file_exists("OUT.u02"));
}

// The tenth byte of the last line is a group of its own, completed with zero
// bytes: not with what the line before left in the buffer (bytes 55 and 56),
// whose bits a strict decoder would refuse.
TEST_F(UuTest, ShortLastLineIsCompletedWithZeroBytes) {
    std::string data(100, '\0');
    data[55] = data[56] = '\xFF';
    vm.write_file("data.bin", data);
    encode("data.bin", "OUT", "\r");
    std::vector<std::string> lines = dos_lines(vm.read_file("OUT.u01"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "*" + std::string(16, ' '));
    EXPECT_EQ(section_data(lines), data);
}

TEST_F(UuTest, TenThousandBytesMakeThreeSections) {
    std::string data = pattern_bytes(10000);
    vm.write_file("data.bin", data);
    encode("data.bin", "OUT", "\r");
    const size_t sizes[] = {4096, 4096, 1808};
    std::string joined;
    for (int j = 1; j <= 3; ++j) {
        std::vector<std::string> lines = dos_lines(vm.read_file("OUT.u0" + std::to_string(j)));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "section " + std::to_string(j) + " of 3");
        EXPECT_EQ(lines[1], "begin 750 data.bin");
        EXPECT_EQ(lines[lines.size() - 2], " ");
        EXPECT_EQ(lines.back(), "end");
        std::string bytes = section_data(lines);
        EXPECT_EQ(bytes.size(), sizes[j - 1]) << "section " << j;
        joined += bytes;
    }
    // 4096 bytes are 91 full lines and one of a single byte.
    std::vector<std::string> first = dos_lines(vm.read_file("OUT.u01"));
    EXPECT_EQ(first.size(), 2 + 92 + 2u);
    EXPECT_EQ(first[93].substr(0, 1), "!");
    EXPECT_EQ(joined, data);
    EXPECT_FALSE(vm.file_exists("OUT.u04"));
}

TEST_F(UuTest, EmptySizeGivesOneSectionOfTheWholeFile) {
    std::string data = pattern_bytes(10000);
    vm.write_file("data.bin", data);
    encode("data.bin", "OUT", "\b\b\b\b\r");
    std::vector<std::string> lines = dos_lines(vm.read_file("OUT.u01"));
    EXPECT_EQ(lines[0], "section 1 of 1");
    EXPECT_EQ(section_data(lines), data);
    EXPECT_FALSE(vm.file_exists("OUT.u02"));
}

TEST_F(UuTest, EscInTheSizeFieldAlsoGivesOneSection) {
    vm.write_file("data.bin", pattern_bytes(5000));
    encode("data.bin", "OUT", "\x1b");
    EXPECT_EQ(dos_lines(vm.read_file("OUT.u01"))[0], "section 1 of 1");
}

TEST_F(UuTest, OwnSectionSize) {
    std::string data = pattern_bytes(1000);
    vm.write_file("data.bin", data);
    encode("data.bin", "OUT", "\b\b\b\b300\r");
    std::string joined;
    for (int j = 1; j <= 4; ++j) {
        std::vector<std::string> lines = dos_lines(vm.read_file("OUT.u0" + std::to_string(j)));
        EXPECT_EQ(lines[0], "section " + std::to_string(j) + " of 4");
        joined += section_data(lines);
    }
    EXPECT_EQ(joined, data);
}

// No count of sections of 0 bytes reaches the file's end: the size is asked again.
TEST_F(UuTest, SizeZeroIsAskedAgain) {
    vm.write_file("data.bin", pattern_bytes(10000));
    start(uu_encode);
    vm.type("data.bin\rOUT\r\b\b\b\b00\r");
    vm.run_for(1);
    EXPECT_FALSE(vm.finished());
    EXPECT_EQ(text_at(13, 42, 5), "4096 ") << "the size field as at first";
    vm.type("\r");
    ASSERT_TRUE(vm.run_to_exit(10));
    EXPECT_TRUE(vm.file_exists("OUT.u03"));
}

TEST_F(UuTest, DestinationWithAnExtensionIsRefused) {
    vm.write_file("data.bin", pattern_bytes(100));
    start(uu_encode);
    vm.type("data.bin\rout.x\r");
    vm.run_for(1);
    EXPECT_TRUE(error_shown("Do not use an extension")) << vm.dump();
    vm.press("Enter");
    vm.run_for(1);
    EXPECT_EQ(text_at(12, 42, 8), std::string(8, ' ')) << "the field blanked";
    EXPECT_EQ(pc_screen().cursor_row, 11);
    EXPECT_EQ(pc_screen().cursor_col, 41);
    vm.type("OUT\r\r");
    ASSERT_TRUE(vm.run_to_exit(10));
    EXPECT_TRUE(vm.file_exists("OUT.u01"));
}

TEST_F(UuTest, MissingSourceIsReported) {
    start(uu_encode);
    vm.type("nothere.bin\r");
    vm.run_for(1);
    EXPECT_TRUE(error_shown("Cannot Find nothere.bin")) << vm.dump();
    EXPECT_TRUE(vm.screen_contains(" UUEncoding File ")) << "over the dialog";
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5)) << "then the encoding is over";
    EXPECT_FALSE(vm.screen_contains("UUEncoding"));
}

TEST_F(UuTest, EmptySourceWritesNoSection) {
    vm.write_file("empty.bin", "");
    encode("empty.bin", "OUT", "\r");
    EXPECT_FALSE(vm.file_exists("OUT.u01"));
    EXPECT_FALSE(vm.file_exists("OUT.u00"));
}

// Section 2 cannot be made: encoding stops after the first, with the error.
TEST_F(UuTest, SectionThatCannotBeCreatedStopsTheEncoding) {
    vm.write_file("data.bin", pattern_bytes(10000));
    std::filesystem::create_directory(vm.home() + "OUT.u02");
    start(uu_encode);
    vm.type("data.bin\rOUT\r\r");
    vm.run_for(1);
    EXPECT_TRUE(error_shown("Cannot Create OUT.u02")) << vm.dump();
    // The wait box (4 x 31 at row 10, column 26) under it, on the section it stopped at.
    EXPECT_EQ(text_at(11, 27, 29), " Please Wait - Encoding File ");
    EXPECT_EQ(text_at(12, 27, 29), std::string(11, ' ') + "OUT.u02" + std::string(11, ' '));
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(dos_lines(vm.read_file("OUT.u01"))[0], "section 1 of 3");
    EXPECT_FALSE(vm.file_exists("OUT.u03"));
}

// Entries that give up: Esc in a name field, or a name with a wildcard,
// which names no file to read or make. An empty name or a pattern may open
// the directory pick, so those entries end with the Esc that leaves it.
struct AbandonCase {
    const char* name;
    std::string keys;
};

void PrintTo(const AbandonCase& c, std::ostream* os) { *os << c.name; }

class UuEncodeAbandoned : public UuTest, public testing::WithParamInterface<AbandonCase> {};

TEST_P(UuEncodeAbandoned, WritesNothing) {
    vm.write_file("data.bin", pattern_bytes(100));
    start(uu_encode);
    vm.type(GetParam().keys);
    ASSERT_TRUE(vm.run_to_exit(5)) << vm.dump();
    EXPECT_FALSE(vm.screen_contains("System Error"));
    for (const auto& entry : std::filesystem::directory_iterator(vm.home()))
        EXPECT_EQ(entry.path().filename(), "data.bin") << "no file made";
}

INSTANTIATE_TEST_SUITE_P(Entries, UuEncodeAbandoned,
                         testing::Values(AbandonCase{"esc_in_the_source", "dat\x1b"},
                                         AbandonCase{"empty_source", "\r\x1b"},
                                         AbandonCase{"source_pattern", "*.bin\r\x1b"},
                                         AbandonCase{"source_with_question_mark", "dat?.bin\r\x1b"},
                                         AbandonCase{"esc_in_the_destination", "data.bin\rOU\x1b"},
                                         AbandonCase{"empty_destination", "data.bin\r\r\x1b"},
                                         AbandonCase{"destination_pattern", "data.bin\rOU*\r\x1b"},
                                         AbandonCase{"destination_with_question_mark", "data.bin\rOUT?\r\x1b"}),
                         [](const testing::TestParamInfo<AbandonCase>& test_info) {
                             return std::string(test_info.param.name);
                         });

// ---- Decoding ------------------------------------------------------------------------

TEST_F(UuTest, DecodeDialogAsksForTheFirstFile) {
    start(uu_decode);
    // The 3 x 40 window at row 10, column 20.
    EXPECT_EQ(text_at(10, 32, 17), " UUDecoding File ");
    EXPECT_EQ(text_at(11, 21, 18), "Source Filename > ");
    EXPECT_EQ(pc_screen().cursor_col, 38) << "the field at window column 20";
    vm.type("\x1b");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_FALSE(vm.screen_contains("UUDecoding"));
}

TEST_F(UuTest, SeriesOfThreeSectionsDecodes) {
    std::string data = pattern_bytes(10000);
    vm.write_file("src/data.bin", data);
    encode("src\\data.bin", "OUT", "\r");
    ASSERT_TRUE(vm.file_exists("OUT.u03"));
    decode("out.u01");
    EXPECT_FALSE(vm.screen_contains("System Error"));
    EXPECT_EQ(vm.read_file("data.bin"), data);
}

// Section numbers from 10 on take both digits of the name.
TEST_F(UuTest, TwelveSectionsDecode) {
    std::string data = pattern_bytes(1200);
    vm.write_file("src/data.bin", data);
    encode("src\\data.bin", "OUT", "\b\b\b\b100\r");
    ASSERT_TRUE(vm.file_exists("OUT.u12"));
    ASSERT_FALSE(vm.file_exists("OUT.u13"));
    decode("OUT.u01");
    EXPECT_FALSE(vm.screen_contains("System Error"));
    EXPECT_EQ(vm.read_file("data.bin"), data);
}

// "Cat" as a section file of a series, or as a file of its own.
std::string section_file(const std::string& section_line, const std::string& out = "cat.txt") {
    std::string text = section_line.empty() ? "" : section_line + "\r\n";
    return text + "begin 750 " + out + "\r\n#0V%T\r\n \r\nend\r\n";
}

TEST_F(UuTest, SingleFileWithoutAnExtensionOrSectionLine) {
    vm.write_file("single", "a mail header\r\n\r\n" + section_file(""));
    decode("single");
    EXPECT_FALSE(vm.screen_contains("System Error"));
    EXPECT_EQ(vm.read_file("cat.txt"), "Cat");
}

// The begin line comes from whoever sent the file: whatever path it names,
// the output is made in the current directory under the name alone.
TEST_F(UuTest, BeginLineNamingAPathWritesOnlyIntoTheCurrentDirectory) {
    std::filesystem::create_directories(vm.home() + "inner");
    vm.write_file("inner/cat.uue", section_file("", "..\\..\\C:/etc/cat.txt"));
    vm.write_file("inner/dog.uue", section_file("", "/tmp/dog.txt"));
    decode("inner\\cat.uue");
    decode("inner\\dog.uue");
    EXPECT_FALSE(vm.screen_contains("System Error"));
    EXPECT_EQ(vm.read_file("cat.txt"), "Cat");
    EXPECT_EQ(vm.read_file("dog.txt"), "Cat");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(vm.home()).parent_path().parent_path() / "etc"));
}

TEST_F(UuTest, SingleFileWithAnExtensionButNoSectionLine) {
    vm.write_file("cat.uue", section_file(""));
    decode("cat.uue");
    EXPECT_FALSE(vm.screen_contains("System Error"));
    EXPECT_EQ(vm.read_file("cat.txt"), "Cat");
}

TEST_F(UuTest, FileOfTheOtherCoderDecodes) {
    // Backquotes for 0 and lines ended by a line feed alone.
    vm.write_file("cat.uue", "begin 644 cat.txt\n#0V%T\n#````\n`\nend\n");
    decode("cat.uue");
    EXPECT_EQ(vm.read_file("cat.txt"), std::string("Cat\0\0\0", 6));
}

// The file ends at its end-of-text mark, as a text file does.
TEST_F(UuTest, DecodingStopsAtTheEndOfTextMark) {
    vm.write_file("cat.uue", "begin 750 cat.txt\r\n#0V%T\r\n\x1A#0V%T\r\n \r\nend\r\n");
    decode("cat.uue");
    EXPECT_EQ(vm.read_file("cat.txt"), "Cat");
}

// Lines are read up to 79 characters; the rest of a longer one is a line of
// its own, here a second data line.
TEST_F(UuTest, LongLinesAreReadInPieces) {
    vm.write_file("cat.uue", "begin 750 cat.txt\r\n#0V%T" + std::string(74, ' ') + "#0V%T\r\n \r\nend\r\n");
    decode("cat.uue");
    EXPECT_EQ(vm.read_file("cat.txt"), "CatCat");
}

// A series whose decoding stops with an error: the files there are, the name
// typed, the error, the file shown while it was read, and what the output
// holds afterwards (or nullptr when it should not exist).
struct DecodeErrorCase {
    const char* name;
    std::map<std::string, std::string> files;
    std::string typed;
    std::string error;
    std::string reading;
    const char* output;
};

void PrintTo(const DecodeErrorCase& c, std::ostream* os) { *os << c.name; }

class UuDecodeErrors : public UuTest, public testing::WithParamInterface<DecodeErrorCase> {};

TEST_P(UuDecodeErrors, StopWithTheErrorBox) {
    const DecodeErrorCase& c = GetParam();
    for (const auto& [name, text] : c.files) vm.write_file(name, text);
    start(uu_decode);
    vm.type(c.typed + "\r");
    vm.run_for(1);
    ASSERT_TRUE(error_shown(c.error)) << vm.dump();
    EXPECT_EQ(vm.row(21).substr(40 - c.error.size() / 2, c.error.size()), c.error);
    // The wait box (4 x 40 at row 10, column 21) under it, with the file being read centred.
    EXPECT_EQ(text_at(11, 28, 27), "Please Wait - Decoding File");
    EXPECT_EQ(text_at(12, 41 - static_cast<int>(c.reading.size()) / 2, c.reading.size()), c.reading);
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_FALSE(vm.screen_contains("Decoding"));
    if (c.output) EXPECT_EQ(vm.read_file("cat.txt"), c.output) << "what was written stays";
    else EXPECT_FALSE(vm.file_exists("cat.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Series, UuDecodeErrors,
    testing::Values(
        DecodeErrorCase{"missing_first_file", {}, "cat.u01", "Cannot Find cat.u01", "cat.u01", nullptr},
        DecodeErrorCase{"missing_second_section",
                        {{"cat.u01", section_file("section 1 of 2")}},
                        "cat.u01",
                        "Cannot Find cat.u02",
                        "cat.u02",
                        "Cat"},
        DecodeErrorCase{"second_announces_the_third",
                        {{"cat.u01", section_file("section 1 of 3")}, {"cat.u02", section_file("section 3 of 3")}},
                        "cat.u01",
                        "error in file sequence",
                        "cat.u02",
                        "Cat"},
        DecodeErrorCase{"total_changes",
                        {{"cat.u01", section_file("section 1 of 2")}, {"cat.u02", section_file("section 2 of 3")}},
                        "cat.u01",
                        "error in file sequence",
                        "cat.u02",
                        "Cat"},
        DecodeErrorCase{"first_section_line_not_one",
                        {{"cat.u01", section_file("section 2 of 2")}},
                        "cat.u01",
                        "error in file sequence",
                        "cat.u01",
                        nullptr},
        DecodeErrorCase{"section_line_in_a_file_without_extension",
                        {{"single", section_file("section 1 of 1")}},
                        "single",
                        "error in section line",
                        "single",
                        nullptr},
        DecodeErrorCase{"section_line_without_of",
                        {{"cat.u01", section_file("section 1 from 2")}},
                        "cat.u01",
                        "error in section line",
                        "cat.u01",
                        nullptr},
        DecodeErrorCase{"section_line_without_blank",
                        {{"cat.u01", section_file("section1of2")}},
                        "cat.u01",
                        "error in section line",
                        "cat.u01",
                        nullptr},
        DecodeErrorCase{"no_begin",
                        {{"cat.u01", "section 1 of 1\r\nno data here\r\n"}},
                        "cat.u01",
                        "No Begin Found",
                        "cat.u01",
                        nullptr},
        DecodeErrorCase{"later_section_without_begin",
                        {{"cat.u01", section_file("section 1 of 2")}, {"cat.u02", "section 2 of 2\r\n"}},
                        "cat.u01",
                        "No Begin Found",
                        "cat.u02",
                        "Cat"},
        DecodeErrorCase{"begin_without_a_name",
                        {{"cat.uue", "begin 750\r\n#0V%T\r\n \r\nend\r\n"}},
                        "cat.uue",
                        "Cannot Create ",
                        "cat.uue",
                        nullptr},
        DecodeErrorCase{"begin_naming_a_pattern",
                        {{"cat.uue", section_file("", "*.txt")}},
                        "cat.uue",
                        "Cannot Create *.txt",
                        "cat.uue",
                        nullptr},
        DecodeErrorCase{"begin_naming_only_a_directory",
                        {{"cat.uue", section_file("", "..\\..")}},
                        "cat.uue",
                        "Cannot Create ..",
                        "cat.uue",
                        nullptr}),
    [](const testing::TestParamInfo<DecodeErrorCase>& test_info) { return std::string(test_info.param.name); });

// The names in the home directory.
std::vector<std::string> home_names(const VirtualMachine& vm) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(vm.home())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A begin line naming a file with a byte outside printable ASCII names
// nothing that can be made: the error box, and no file.
class UuHostileBeginLine : public UuTest, public testing::WithParamInterface<hostile::HostileName> {};

TEST_P(UuHostileBeginLine, CreatesNothing) {
    vm.write_file("cat.uue", section_file("", GetParam().name));
    std::vector<std::string> before = home_names(vm);
    start(uu_decode);
    vm.type("cat.uue\r");
    vm.run_for(1);
    EXPECT_TRUE(error_shown("Cannot Create ")) << vm.dump();
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(home_names(vm), before);
}

INSTANTIATE_TEST_SUITE_P(Names, UuHostileBeginLine, testing::ValuesIn(hostile::HOSTILE_NAMES),
                         case_name<hostile::HostileName>);

TEST_F(UuTest, LongBeginNameIsCutWithItsExtensionKept) {
    vm.write_file("cat.uue", section_file("", hostile::LONG_NAME));
    decode("cat.uue");
    EXPECT_FALSE(vm.screen_contains("System Error"));
    EXPECT_EQ(vm.read_file(hostile::LONG_NAME_CUT), "Cat");
    EXPECT_FALSE(vm.file_exists(hostile::LONG_NAME));
}

TEST_F(UuTest, DecodeNameWithAWildcardDecodesNothing) {
    vm.write_file("cat.u01", section_file("section 1 of 1"));
    decode("*.u01\x1b");
    EXPECT_FALSE(vm.screen_contains("System Error"));
    EXPECT_FALSE(vm.file_exists("cat.txt"));
}

// Alt-U on the running program offers the two directions.
TEST(UuKey, AltUOpensTheChoice) {
    VirtualMachine vm;
    vm.write_file("vorn.cfg", main_settings());
    vm.start_vorn({"-C"});
    ASSERT_TRUE(vm.expect_main_screen());
    vm.press("Alt-U");
    ASSERT_TRUE(vm.expect_screen("UUEncode File"));
    EXPECT_TRUE(vm.screen_contains("UUDecode File"));
    EXPECT_TRUE(vm.screen_contains("Select Option"));
    vm.press("Down");
    vm.press("Enter");
    ASSERT_TRUE(vm.expect_screen(" UUDecoding File "));
    vm.press("Esc");
    vm.run_for(1);
    EXPECT_FALSE(vm.screen_contains("UUDecoding"));
    EXPECT_FALSE(vm.screen_contains("Select Option")) << "one choice, then back to the terminal";
    EXPECT_TRUE(vm.screen_contains("Terminal Driver"));
}

}  // namespace
