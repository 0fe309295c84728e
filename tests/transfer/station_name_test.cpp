// A file name from another station reduced to a name of its directory: the
// drive and directory dropped, a long name cut with its extension kept, and
// nothing left of a name that is no ordinary file or holds a byte outside
// printable ASCII.
#include <gtest/gtest.h>

#include <string>

#include "harness/case_name.h"
#include "transfer/hostile_names.h"
#include "transfer/yapp.h"

namespace {

using namespace hostile;

struct NameCase {
    // Labels the case in failure messages and also serves as the source of its test name.
    const char* what;
    std::string given;
    std::string taken;  // empty: refused
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class StationFileName : public testing::TestWithParam<NameCase> {};

TEST_P(StationFileName, IsReducedToANameOfItsDirectory) {
    EXPECT_EQ(yapp_station_file_name(GetParam().given), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StationFileName,
    testing::Values(NameCase{"drive and directory dropped", "C:\\DOS\\COMMAND.COM", "COMMAND.COM"},
                    NameCase{"parent directories dropped", "..\\..\\X", "X"},
                    NameCase{"host path dropped", "/etc/passwd", "passwd"}, NameCase{"empty", "", ""},
                    NameCase{"directory itself", ".", ""}, NameCase{"parent directory", "..", ""},
                    NameCase{"parent after a directory", "a/..", ""}, NameCase{"device", "NUL", ""},
                    NameCase{"device in lower case with extension", "nul.txt", ""},
                    NameCase{"serial device", "COM1", ""}, NameCase{"serial device with extension", "com4.x", ""},
                    NameCase{"printer device", "LPT3", ""}, NameCase{"auxiliary device", "AUX", ""},
                    NameCase{"printer", "PRN", ""}, NameCase{"wildcard", "F*.*", ""},
                    NameCase{"question mark", "F?.TXT", ""}, NameCase{"serial port past the devices", "COM5", "COM5"},
                    NameCase{"printer port past the devices", "LPT4", "LPT4"},
                    NameCase{"device name inside a name", "CONFIG.SYS", "CONFIG.SYS"},
                    NameCase{"longer than a device", "NULL", "NULL"}, NameCase{"two dots", "X..Y", "X..Y"},
                    NameCase{"twelve characters kept", "ABCDEFGH.TXT", "ABCDEFGH.TXT"},
                    NameCase{"long name cut with its extension kept", LONG_NAME, LONG_NAME_CUT},
                    NameCase{"long name without extension cut", std::string(20, 'N'), std::string(12, 'N')},
                    NameCase{"long extension cut to three", "NAME.EXTENSIONS", "NAME.EXT"},
                    NameCase{"long name after a directory", "C:\\DIR\\" + LONG_NAME, LONG_NAME_CUT},
                    NameCase{"control byte past the cut", std::string(20, 'L') + "\x1B.TXT", ""}),
    case_name<NameCase>);

// Every name here has the same result, an empty string, so the table needs no expected value.
class StationFileNameHostile : public testing::TestWithParam<HostileName> {};

TEST_P(StationFileNameHostile, IsRefused) {
    EXPECT_EQ(yapp_station_file_name(GetParam().name), "");
    // The drive and directory are printable, so dropping them must not let the byte in the name
    // behind them through.
    EXPECT_EQ(yapp_station_file_name("C:\\FILES\\" + GetParam().name), "") << "after a directory";
}

// Takes the whole table, including the name with a NUL inside, which std::string carries at its
// full length.
INSTANTIATE_TEST_SUITE_P(Names, StationFileNameHostile, testing::ValuesIn(HOSTILE_NAMES), case_name<HostileName>);

}  // namespace
