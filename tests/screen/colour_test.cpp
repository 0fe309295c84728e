// The colour set: the built-in sets and the colour file, byte for byte.
#include "screen/colour.h"

#include <gtest/gtest.h>

#include <string>

#include "base/state.h"
#include "harness/vm.h"

namespace {

// Indexed by field order: byte 16, for example, is menu_footer, 0x74. The string is built from a
// list of characters because a plain literal would end at the zero in byte 1.
const std::string COLOUR_BYTES_FILE = {'\x4E', '\x00', '\x16', '\x1E', '\x1F', '\x13', '\x1E', '\x13', '\x13', '\x1F',
                                       '\x4F', '\x24', '\x4F', '\x4F', '\x4E', '\x4E', '\x74', '\x4F', '\x4F', '\x4E',
                                       '\x4E', '\x4F', '\x4F', '\x1F', '\x1E', '\x1F', '\x70', '\x0E'};

const std::string MONO_BYTES_FILE = {'\x70', '\x00', '\x07', '\x07', '\x07', '\x07', '\x70', '\x07', '\x07', '\x07',
                                     '\x07', '\x70', '\xF0', '\x07', '\x07', '\x70', '\xF0', '\x07', '\x07', '\x07',
                                     '\x07', '\x07', '\x07', '\x07', '\x07', '\x07', '\x70', '\x07'};

// A fresh home directory and a colour set as the program has it before start-up.
class ColourFile : public testing::Test {
protected:
    void SetUp() override {
        program.home_dir = vm.home();
        // The sets leave byte 1 alone, so clearing the record here is what makes it 0 in the two
        // expected files.
        colour_set = colour_record{};
    }
    VirtualMachine vm;
};

TEST_F(ColourFile, ColourDefaultsAreWrittenByteForByte) {
    colour_load_colour();
    colour_write_file();
    EXPECT_EQ(vm.read_file("vorn.clr"), COLOUR_BYTES_FILE);
}

TEST_F(ColourFile, MonoDefaultsAreWrittenByteForByte) {
    colour_load_mono();
    colour_write_file();
    EXPECT_EQ(vm.read_file("vorn.clr"), MONO_BYTES_FILE);
}

// Starts from a value that neither set would put there, then loads both in turn, so a load that
// cleared or replaced the byte would show in memory and in the file.
TEST_F(ColourFile, LoadingADefaultSetLeavesByteOneAsItWas) {
    colour_set.unused = 0x5A;
    colour_load_colour();
    EXPECT_EQ(colour_set.unused, 0x5A);
    colour_load_mono();
    EXPECT_EQ(colour_set.unused, 0x5A);
    colour_write_file();
    EXPECT_EQ(vm.read_file("vorn.clr")[1], '\x5A');
}

TEST_F(ColourFile, ReadTakesTheRawBytesInFieldOrder) {
    std::string bytes;
    // A different value at each position, so that a field read from the wrong offset fails.
    for (int i = 0; i < COLOUR_BYTES; ++i) bytes += static_cast<char>(0x80 + i);
    bytes[5] = '\x0D';  // a text stream would take CR LF as one line feed
    bytes[6] = '\x0A';
    bytes[9] = '\x1A';  // and end at 1Ah
    vm.write_file("vorn.clr", bytes);
    ASSERT_EQ(colour_read_file(), 0);
    EXPECT_EQ(colour_set.help_bar, 0x80);
    EXPECT_EQ(colour_set.unused, 0x81);
    EXPECT_EQ(colour_set.tnc_text, 0x84);
    EXPECT_EQ(colour_set.user_text, 0x0D);
    EXPECT_EQ(colour_set.time_text, 0x0A);
    EXPECT_EQ(colour_set.swap_text, 0x1A);
    EXPECT_EQ(colour_set.menu_text, 0x80 + 17);
    EXPECT_EQ(colour_set.viewer_text, 0x80 + 27);
    // Empties the file first; otherwise the last comparison would pass even if nothing were
    // written.
    vm.write_file("vorn.clr", "");
    colour_write_file();
    EXPECT_EQ(vm.read_file("vorn.clr"), bytes) << "written back as read";
}

TEST_F(ColourFile, FileNameIsFoundWhateverItsCase) {
    // The other tests use the name in lower case, so this one stores it in capitals.
    vm.write_file("VORN.CLR", COLOUR_BYTES_FILE);
    ASSERT_EQ(colour_read_file(), 0);
    EXPECT_EQ(colour_set.menu_footer, 0x74);
}

// The set is loaded before the failed read. The first and last entries must still hold their
// defaults, so a read that returns 1 has not cleared them.
TEST_F(ColourFile, MissingFileReadsNothing) {
    colour_load_colour();
    EXPECT_EQ(colour_read_file(), 1);
    EXPECT_EQ(colour_set.help_bar, 0x4E);
    EXPECT_EQ(colour_set.viewer_text, 0x0E);
}

TEST_F(ColourFile, FileThatCannotBeCreatedIsPassedOverSilently) {
    // Nothing creates this directory, so the file cannot be opened for writing. The checks then
    // make sure that no directory appeared and that no message was printed.
    program.home_dir = vm.home() + "no-such-directory/";
    colour_load_colour();
    colour_write_file();
    EXPECT_FALSE(vm.file_exists("no-such-directory"));
    EXPECT_EQ(vm.console(), "");
}

}  // namespace
