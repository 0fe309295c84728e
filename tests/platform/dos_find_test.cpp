// Find-first and find-next: the wildcard matcher, attributes, "." and "..".
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>

#include "platform/dos_test_dir.h"

namespace {

// Builds one directory tree afresh for each test that uses it, so the exact name lists below
// depend on what SetUp makes. A file added here shows up in the expectations of several tests. The
// base SetUp runs first because the helpers write into the directory it prepares.
class DosFindTest : public DosTempDir {
protected:
    void SetUp() override {
        DosTempDir::SetUp();
        write_file("a.txt", "12345");
        write_file("B.TXT", "");
        write_file("noext", "");
        write_file(".hidden", "");
        // At 21 characters, this name is missing from every listing that does not pass
        // DOS_FIND_LONG_NAMES.
        write_file("averyverylongname.txt", "");  // more than 12 characters
        write_file("ro.txt", "");
        // Without write permission the entry is reported with DOS_ATTR_READONLY, yet a search with
        // attribute 0 still finds it.
        chmod(host("ro.txt").c_str(), 0444);
        make_dir("SUB/Inner");
        write_file("SUB/one.dat", "1");
        make_dir(".hdir");
    }
};

// The names a search finds, in order, with each entry's attributes.
struct Found {
    std::vector<std::string> names;
    std::vector<uint8_t> attribs;
};

// Runs a whole search through a single block, which carries the position from one call to the
// next. A search that fails and one that matches nothing both give empty lists, so tests of
// failure call dos_findfirst themselves.
Found find_all(const std::string& pattern, uint8_t attrib) {
    Found out;
    dos_ffblk blk;
    for (int r = dos_findfirst(pattern, blk, attrib); r == 0; r = dos_findnext(blk)) {
        out.names.push_back(blk.name);
        out.attribs.push_back(blk.attrib);
    }
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(DosWildcard, MatchesNameAndExtensionSeparately) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Letters compare without regard to case, and a missing extension counts as empty. So "*"
    // refuses README.TXT, whose extension has nothing to match it, while "*.?" accepts FILE
    // because "?" may match nothing at the end. In "*.U0?" against FILE.U1 the "0" is literal and
    // meets "1", so that fails.
    const Case cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "README", true},
        {"*.*", ".profile", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*", "README", true},
        {"*", "README.TXT", false},
        {"*", ".", true},
        {"*.TXT", "readme.txt", true},
        {"*.TXT", "readme.txta", false},
        {"*.TXT", "readme", false},
        {"*.T*", "notes.tmp", true},
        {"R*.*", "readme.txt", true},
        {"R*.*", "notes.txt", false},
        {"A?C.*", "ABC.X", true},
        {"A?C.*", "AC.X", false},
        {"A?C.*", "ABBC.X", false},
        {"AB?.*", "AB.X", true},  // "?" matches nothing at the end of a part
        {"AB??.*", "ABC", true},
        {"AB?", "ABCD", false},
        {"*.?", "FILE", true},
        {"*.??", "FILE.C", true},
        {"*.?", "FILE.CC", false},
        {"NAME", "name", true},
        {"NAME", "NAME.TXT", false},
        {"NAME.TXT", "Name.Txt", true},
        {"NAME.TXT", "NAME.TX", false},
        {"*.", "FILE", true},
        {"*.", "FILE.X", false},
        {"A*B.*", "AXYZ.C", true},  // "*" ends what is compared of its part
        {"vornpms.*", "VORNPMS.SYS", true},
        {"*.U0?", "FILE.U01", true},
        {"*.U0?", "FILE.U1", false},
        {"a.b.*", "a.b.c", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(DosFindTest, OrdinaryFilesOnlyUnlessMoreIsAskedFor) {
    // Attribute 0 leaves out directories and names with a leading dot. Results come in byte order,
    // capitals before small letters, hence B.TXT ahead of a.txt.
    Found f = find_all("*.*", 0);
    EXPECT_EQ(f.names, (Names{"B.TXT", "a.txt", "noext", "ro.txt"}));

    f = find_all("*.*", DOS_ATTR_DIRECTORY);
    EXPECT_EQ(f.names, (Names{"B.TXT", "SUB", "a.txt", "noext", "ro.txt"}));  // no "." at the root

    // The hidden bit alone does not bring in .hdir, which is a directory too and needs both bits.
    f = find_all("*.*", DOS_ATTR_HIDDEN);
    EXPECT_EQ(f.names, (Names{".hidden", "B.TXT", "a.txt", "noext", "ro.txt"}));

    f = find_all("*.*", DOS_ATTR_HIDDEN | DOS_ATTR_DIRECTORY | DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE | DOS_ATTR_SYSTEM);
    EXPECT_EQ(f.names, (Names{".hdir", ".hidden", "B.TXT", "SUB", "a.txt", "noext", "ro.txt"}));
    // Runs parallel to the names above: the first value belongs to .hdir and the last to ro.txt.
    EXPECT_EQ(f.attribs, (std::vector<uint8_t>{DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN, DOS_ATTR_ARCHIVE | DOS_ATTR_HIDDEN,
                                               DOS_ATTR_ARCHIVE, DOS_ATTR_DIRECTORY, DOS_ATTR_ARCHIVE, DOS_ATTR_ARCHIVE,
                                               DOS_ATTR_ARCHIVE | DOS_ATTR_READONLY}));
}

TEST_F(DosFindTest, PatternsSelectNames) {
    EXPECT_EQ(find_all("*.txt", 0).names, (Names{"B.TXT", "a.txt", "ro.txt"}));
    // SUB has no extension either, but it is a directory and appears only once that bit is given.
    EXPECT_EQ(find_all("*", 0).names, (Names{"noext"}));
    EXPECT_EQ(find_all("*", DOS_ATTR_DIRECTORY).names, (Names{"SUB", "noext"}));
    // The match ignores case, but the name comes back as the host spells it.
    EXPECT_EQ(find_all("A.TXT", 0).names, (Names{"a.txt"}));
    EXPECT_EQ(find_all("?.TXT", 0).names, (Names{"B.TXT", "a.txt"}));
    EXPECT_EQ(find_all("sub", 0).names, Names{});
    EXPECT_EQ(find_all("sub", DOS_ATTR_DIRECTORY).names, (Names{"SUB"}));
    EXPECT_EQ(find_all("*.none", 0).names, Names{});
}

TEST_F(DosFindTest, LongNamesOnlyWhenAskedForCutInNameWholeInLongName) {
    // Matching uses the whole name: the cut form "averyverylon" is its first 12 characters and has
    // lost the .txt that the pattern asks for.
    Found f = find_all("*.txt", DOS_FIND_LONG_NAMES);
    EXPECT_EQ(f.names, (Names{"B.TXT", "a.txt", "averyverylon", "ro.txt"}));
    dos_ffblk blk;
    ASSERT_EQ(dos_findfirst("avery*.*", blk, DOS_FIND_LONG_NAMES), 0);
    EXPECT_EQ(blk.long_name, "averyverylongname.txt");
    // The block still holds the long name of the previous search, so this also shows that a new
    // search clears it.
    ASSERT_EQ(dos_findfirst("a.txt", blk, DOS_FIND_LONG_NAMES), 0);
    EXPECT_EQ(blk.long_name, "") << "a name that fits has no long name";
}

TEST_F(DosFindTest, DotEntriesBelowTheRootWhenDirectoriesAreAsked) {
    EXPECT_EQ(find_all("SUB\\*.*", 0).names, (Names{"one.dat"}));
    Found f = find_all("C:\\sub\\*.*", DOS_ATTR_DIRECTORY);
    EXPECT_EQ(f.names, (Names{".", "..", "Inner", "one.dat"}));
    EXPECT_EQ(f.attribs[0], DOS_ATTR_DIRECTORY);
    EXPECT_EQ(f.attribs[1], DOS_ATTR_DIRECTORY);
    // From the current directory of the drive.
    ASSERT_EQ(dos_chdir("SUB\\INNER"), 0);
    // The pattern has no path, so the search runs in SUB\INNER, which is empty but for the dot
    // entries.
    EXPECT_EQ(find_all("*.*", DOS_ATTR_DIRECTORY).names, (Names{".", ".."}));
    EXPECT_EQ(find_all("*.*", 0).names, Names{});
    // A drive letter without a backslash stays relative: one step up from SUB\INNER is SUB, where
    // one.dat lies.
    EXPECT_EQ(find_all("C:..\\*.DAT", 0).names, (Names{"one.dat"}));
    EXPECT_EQ(find_all("\\*.TXT", 0).names, (Names{"B.TXT", "a.txt", "ro.txt"}));
    // A drive mapped below: its root shows no dot entries.
    dos_map_drive(3, host("SUB"));
    // Drives count from 0 for A, so 3 is D. The same host directory listed "." and ".." when
    // reached as C:\sub.
    EXPECT_EQ(find_all("D:\\*.*", DOS_ATTR_DIRECTORY).names, (Names{"Inner", "one.dat"}));
}

TEST_F(DosFindTest, RecordCarriesSizeTimeAndDate) {
    struct tm tm {};
    tm.tm_year = 2023 - 1900;
    tm.tm_mon = 5;  // June
    tm.tm_mday = 17;
    tm.tm_hour = 14;
    tm.tm_min = 35;
    tm.tm_sec = 51;
    // Lets mktime work out whether daylight saving applies, so that 14:35:51 is taken as local
    // time whatever the zone.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    struct utimbuf times {
        t, t
    };
    ASSERT_EQ(utime(host("a.txt").c_str(), &times), 0);
    dos_ffblk blk;
    ASSERT_EQ(dos_findfirst("A.TXT", blk, 0), 0);
    EXPECT_STREQ(blk.name, "a.txt");
    EXPECT_EQ(blk.size, 5u);
    EXPECT_EQ(blk.attrib, DOS_ATTR_ARCHIVE);
    // Years count from 1980 and months from 1, so June is 6 here though tm_mon holds 5: 43 << 9 |
    // 6 << 5 | 17 is 22225.
    EXPECT_EQ(blk.date, (2023 - 1980) << 9 | 6 << 5 | 17);
    // Seconds are stored in units of two, so 51 becomes 25 and the odd second is lost.
    EXPECT_EQ(blk.time, 14 << 11 | 35 << 5 | 25);
    // Asked twice, because a finished search must go on reporting its end.
    EXPECT_EQ(dos_findnext(blk), -1);
    EXPECT_EQ(dos_findnext(blk), -1);
}

TEST_F(DosFindTest, SizeIsClampedTo32Bits) {
    int fd = open(host("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extends the file to 5 GiB without writing data. The low 32 bits of that size are 0x40000000,
    // so plain truncation would report 1 GiB instead of the clamped maximum.
    bool sparse = ftruncate(fd, 5LL << 30) == 0;
    close(fd);
    if (!sparse) GTEST_SKIP() << "no large sparse file here";
    dos_ffblk blk;
    ASSERT_EQ(dos_findfirst("HUGE.BIN", blk, 0), 0);
    EXPECT_EQ(blk.size, 0xFFFFFFFFu);
}

TEST_F(DosFindTest, ReservedByteZeroBelongsToTheCaller) {
    dos_ffblk blk;
    ASSERT_EQ(dos_findfirst("*.*", blk, 0), 0);
    EXPECT_EQ(blk.reserved[0], 0);
    Names seen{blk.name};
    // A nonzero mark must neither upset the dos_findnext calls that follow nor be needed by them.
    blk.reserved[0] = 255;  // the browser's tag mark
    // A copy goes on from where it was taken.
    dos_ffblk copy = blk;
    ASSERT_EQ(dos_findnext(copy), 0);
    EXPECT_STREQ(copy.name, "a.txt");
    while (dos_findnext(blk) == 0) seen.push_back(blk.name);
    // The original block still returns a.txt, although its copy has already moved past it.
    EXPECT_EQ(seen, (Names{"B.TXT", "a.txt", "noext", "ro.txt"}));
    // Two searches at once do not disturb each other.
    dos_ffblk first, second;
    ASSERT_EQ(dos_findfirst("*.TXT", first, 0), 0);
    ASSERT_EQ(dos_findfirst("SUB\\*.*", second, 0), 0);
    EXPECT_STREQ(second.name, "one.dat");
    ASSERT_EQ(dos_findnext(first), 0);
    EXPECT_STREQ(first.name, "a.txt");
    // The end of the second search must leave the first one able to reach ro.txt.
    EXPECT_EQ(dos_findnext(second), -1);
    ASSERT_EQ(dos_findnext(first), 0);
    EXPECT_STREQ(first.name, "ro.txt");
    EXPECT_EQ(dos_findnext(first), -1);
}

TEST_F(DosFindTest, FailsForNothingMissingDirectoriesAndBadDrives) {
    dos_ffblk blk;
    // 0xFF sets every attribute bit, so these failures cannot come from entries being filtered
    // out.
    EXPECT_EQ(dos_findfirst("*.XYZ", blk, 0xFF), -1);
    EXPECT_EQ(dos_findfirst("NODIR\\*.*", blk, 0xFF), -1);
    EXPECT_EQ(dos_findfirst("Q:\\*.*", blk, 0xFF), -1);
    // The path ends in a backslash and leaves no pattern, which fails even though SUB exists.
    EXPECT_EQ(dos_findfirst("SUB\\", blk, 0xFF), -1);
    dos_ffblk fresh;
    EXPECT_EQ(dos_findnext(fresh), -1);  // never started
}

TEST_F(DosFindTest, HostPathPatterns) {
    // Host paths may mix both slashes, and "sub" still finds SUB.
    EXPECT_EQ(find_all(dir + "/sub\\*.DAT", 0).names, (Names{"one.dat"}));
    EXPECT_EQ(find_all(dir + "/SUB/*.*", DOS_ATTR_DIRECTORY).names, (Names{".", "..", "Inner", "one.dat"}));
}
