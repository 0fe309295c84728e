// Path translation, drives, current directories and the directory services.
#include <unistd.h>

#include "platform/dos_test_dir.h"

namespace {

std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Folds dos_resolve's success flag and the host path into one string, so a table can list
// "<invalid>" as an expected value next to real paths.
std::string resolved(const std::string& path) {
    DosPath p;
    if (!dos_resolve(path, p)) return "<invalid>";
    return p.host();
}

class DosPathTest : public DosTempDir {
protected:
    void SetUp() override {
        // The base set-up comes first because it fills in dir, which make_dir and write_file reach
        // through host(). ReadMe.txt needs Files to exist already, since opening a stream creates
        // no directories. The mixed case matters: the tests ask for these names in other cases and
        // expect the spelling on disk back.
        DosTempDir::SetUp();
        make_dir("Files/Sub");
        make_dir("other");
        write_file("Files/ReadMe.txt", "x");
    }
};

class DosNoMapTest : public DosTempDir {
protected:
    // SetUp still resets the path state but skips dos_map_drive, so these tests start with no
    // drive mapped at all.
    bool map_c() const override { return false; }
};

// Restores the process's directory after a test that changes it.
class CwdGuard {
public:
    CwdGuard() : saved_(cwd()) {}
    // A guard local to a test body is destroyed before TearDown runs, so the process has left the
    // temporary directory by the time remove_all deletes it.
    ~CwdGuard() { EXPECT_EQ(::chdir(saved_.c_str()), 0); }

private:
    std::string saved_;
};

}  // namespace

TEST_F(DosNoMapTest, WithoutMapDriveCIsTheRootAndTheOnlyDrive) {
    // Drives count from 0 for A here and in dos_getdisk, dos_setdisk and dos_map_drive, so 2 is C
    // and 3 is D. dos_getcurdir and dos_getdfree count from 1 instead, with 0 for the current
    // drive, so there C is 3.
    EXPECT_TRUE(dos_drive_valid(2));
    EXPECT_FALSE(dos_drive_valid(0));
    EXPECT_FALSE(dos_drive_valid(3));
    EXPECT_EQ(dos_getdisk(), 2);
    EXPECT_EQ(resolved("C:\\tmp\\x"), "/tmp/x");
    // Any letter in a path is the root.
    EXPECT_EQ(resolved("D:\\tmp\\x"), "/tmp/x");
    EXPECT_EQ(resolved("\\tmp"), "/tmp");
}

TEST_F(DosNoMapTest, WithoutMapTheCurrentDirectoryIsTheProcessDirectory) {
    std::string here = cwd();
    std::string expect = here.substr(1);
    std::replace(expect.begin(), expect.end(), '/', '\\');
    std::string got;
    ASSERT_EQ(dos_getcurdir(0, got), 0);
    // The process directory as found on disk; compare without regard to links.
    char real[PATH_MAX];
    ASSERT_NE(realpath(here.c_str(), real), nullptr);
    // A DOS current directory has neither a drive nor a leading backslash: "/tmp/a" on the host is
    // expected as "tmp\a".
    std::string real_expect = std::string(real).substr(1);
    std::replace(real_expect.begin(), real_expect.end(), '/', '\\');
    EXPECT_EQ(got, real_expect);
    EXPECT_EQ(dos_getcurdir(3, got), 0);   // C
    EXPECT_EQ(dos_getcurdir(4, got), -1);  // D
    EXPECT_EQ(dos_current_host_dir(), std::string(real));
}

TEST_F(DosPathTest, ResolvesDosPathsAgainstTheDisk) {
    struct Case {
        const char* path;
        const char* expect;  // below the drive's directory; "<invalid>" for a failure
    };
    // A part found on disk takes its spelling there, and a part not found keeps the one given, so
    // c:/files/sub/new.Txt becomes Files/Sub/new.Txt. Missing directories do not make a path
    // invalid. ".." at the root stays at the root, a trailing dot is dropped, and a bare "C:" is
    // the drive's current directory, here its root. D fails because only C is mapped.
    const Case cases[] = {
        {"C:\\FILES\\README.TXT", "Files/ReadMe.txt"},
        {"c:/files/sub/new.Txt", "Files/Sub/new.Txt"},
        {"C:\\files\\SUB\\NewDir\\New.txt", "Files/Sub/NewDir/New.txt"},
        {"\\files\\..\\OTHER", "other"},
        {"C:\\..\\..\\files", "Files"},
        {"..\\FILES", "Files"},
        {"C:files\\.\\sub", "Files/Sub"},
        {"NEW\\Thing.TXT", "NEW/Thing.TXT"},
        {"C:\\FILES\\README.", "Files/README"},  // no extension: another name
        {"C:\\FILES\\Name.", "Files/Name"},
        {"C:\\", ""},
        {"C:", ""},
        {"C:/Files//Sub/", "Files/Sub"},
        {"D:\\FILES", "<invalid>"},
        {"", "<invalid>"},
    };
    for (const Case& c : cases) {
        std::string expect = c.expect;
        // The failure marker must not get the directory put in front of it. An empty expectation
        // turns into the drive's directory itself, without a trailing slash.
        if (expect != "<invalid>") expect = host(expect);
        EXPECT_EQ(resolved(c.path), expect) << "path " << c.path;
    }
}

TEST_F(DosPathTest, ExactCasePreferredElseFirstMatch) {
    // Both files can exist side by side only on a case-sensitive file system; elsewhere the second
    // write would replace the first.
    write_file("abc", "lower");
    write_file("ABC", "upper");
    EXPECT_EQ(resolved("abc"), host("abc"));
    EXPECT_EQ(resolved("ABC"), host("ABC"));
    // "A" is 0x41 and "a" is 0x61, so ABC wins over abc in whatever order the host lists the
    // directory.
    EXPECT_EQ(resolved("Abc"), host("ABC"));  // the smallest name in byte order
}

TEST_F(DosPathTest, HostPathsStandAsTheyAreWithCaseMatched) {
    // A home directory ending in "/" with a DOS tail, as the program forms them.
    std::string home = dir + "/";
    // The leading "/" makes this a host path, yet the backslash in the tail still separates names
    // and each part is still matched without regard to case.
    EXPECT_EQ(resolved(home + "files\\readme.TXT"), host("Files/ReadMe.txt"));
    EXPECT_EQ(resolved(home + "Files\\new.DAT"), host("Files/new.DAT"));
    // A host path lies outside the drive map and never climbs above "/".
    EXPECT_EQ(resolved("/../../tmp"), "/tmp");
    DosPath p;
    ASSERT_TRUE(dos_resolve(home + "other", p));
    // The path leads into the directory mapped as C but has no drive, because it was written in
    // host form. dos_chdir, by contrast, accepts such a path and finds the drive that holds it.
    EXPECT_EQ(p.drive, DOS_NO_DRIVE);
    EXPECT_TRUE(p.exists);
}

TEST_F(DosPathTest, DriveMapDecidesWhichDrivesAreValid) {
    std::string d_dir = host("other");
    // D's directory lies inside C's, so the climb with ".." below would land in C's files if it
    // did not stop at the directory D is mapped to.
    dos_map_drive(3, d_dir);
    EXPECT_TRUE(dos_drive_valid(2));
    EXPECT_TRUE(dos_drive_valid(3));
    EXPECT_FALSE(dos_drive_valid(0));
    EXPECT_FALSE(dos_drive_valid(4));
    EXPECT_EQ(resolved("D:\\x.txt"), d_dir + "/x.txt");
    EXPECT_EQ(resolved("d:..\\..\\X.TXT"), d_dir + "/X.TXT");
    EXPECT_EQ(resolved("E:\\x.txt"), "<invalid>");
    EXPECT_EQ(dos_fopen("E:\\x.txt", "w"), nullptr);
    // A map with a trailing slash works the same.
    dos_map_drive(4, d_dir + "/");
    EXPECT_EQ(resolved("E:\\a"), d_dir + "/a");
}

TEST_F(DosPathTest, ChdirChangesTheDrivesDirectoryNotTheCurrentDrive) {
    dos_map_drive(3, host("other"));
    make_dir("other/Deep");
    EXPECT_EQ(dos_getdisk(), 2);
    ASSERT_EQ(dos_chdir("files\\sub"), 0);
    std::string cur;
    ASSERT_EQ(dos_getcurdir(0, cur), 0);
    // The directory is kept in the spelling found on disk, not as typed in the call.
    EXPECT_EQ(cur, "Files\\Sub");
    EXPECT_EQ(resolved("x.txt"), host("Files/Sub/x.txt"));
    EXPECT_EQ(resolved("..\\README.TXT"), host("Files/ReadMe.txt"));
    EXPECT_EQ(resolved("\\other"), host("other"));

    // Each drive has a current directory of its own. Changing D's leaves C current, and "D:y",
    // with no backslash after the colon, starts from Deep.
    ASSERT_EQ(dos_chdir("D:\\DEEP"), 0);
    EXPECT_EQ(dos_getdisk(), 2);
    ASSERT_EQ(dos_getcurdir(4, cur), 0);
    EXPECT_EQ(cur, "Deep");
    EXPECT_EQ(resolved("D:y"), host("other/Deep/y"));

    dos_setdisk(3);
    EXPECT_EQ(dos_getdisk(), 3);
    ASSERT_EQ(dos_getcurdir(0, cur), 0);
    EXPECT_EQ(cur, "Deep");
    EXPECT_EQ(resolved("y"), host("other/Deep/y"));
    dos_setdisk(10);  // not valid: ignored
    EXPECT_EQ(dos_getdisk(), 3);
    // 11 is K in this numbering, the same unmapped drive that 10 named for dos_setdisk.
    EXPECT_EQ(dos_getcurdir(11, cur), -1);
    EXPECT_EQ(dos_current_host_dir(), host("other/Deep"));

    // Relative chdir, the root, and a host path inside a drive.
    dos_setdisk(2);
    // C still stands in Files\Sub from before the switch to D, so ".." leads to Files.
    ASSERT_EQ(dos_chdir(".."), 0);
    ASSERT_EQ(dos_getcurdir(0, cur), 0);
    EXPECT_EQ(cur, "Files");
    ASSERT_EQ(dos_chdir("\\"), 0);
    ASSERT_EQ(dos_getcurdir(3, cur), 0);
    EXPECT_EQ(cur, "");
    ASSERT_EQ(dos_chdir(host("Files/Sub")), 0);
    ASSERT_EQ(dos_getcurdir(3, cur), 0);
    EXPECT_EQ(cur, "Files\\Sub");
}

TEST_F(DosPathTest, ChdirFailsForFilesMissingDirectoriesAndBadDrives) {
    EXPECT_EQ(dos_chdir("FILES\\README.TXT"), -1);
    EXPECT_EQ(dos_chdir("NOWHERE"), -1);
    EXPECT_EQ(dos_chdir("Q:\\"), -1);
    EXPECT_EQ(dos_chdir(""), -1);
    EXPECT_EQ(dos_chdir("/"), -1);  // a host path outside every drive
    std::string cur;
    // None of the failed calls above may move the drive, so C is still at its root.
    ASSERT_EQ(dos_getcurdir(0, cur), 0);
    EXPECT_EQ(cur, "");
}

TEST_F(DosPathTest, StartsInTheDriveThatHoldsTheProcessDirectory) {
    CwdGuard guard;
    // The starting drive follows from both the process directory and the drive map, so both are in
    // place before the first query. Only D, mapped to the whole test directory, holds Files/Sub;
    // C, mapped to other, therefore starts at its root.
    ASSERT_EQ(::chdir(host("Files/Sub").c_str()), 0);
    dos_path_reset();
    dos_map_drive(2, host("other"));
    dos_map_drive(3, dir);
    EXPECT_EQ(dos_getdisk(), 3);
    std::string cur;
    ASSERT_EQ(dos_getcurdir(0, cur), 0);
    EXPECT_EQ(cur, "Files\\Sub");
    ASSERT_EQ(dos_getcurdir(3, cur), 0);
    EXPECT_EQ(cur, "");
}

TEST_F(DosPathTest, StartsAtTheRootOfCWhenTheProcessIsElsewhere) {
    CwdGuard guard;
    ASSERT_EQ(::chdir("/"), 0);
    dos_path_reset();
    dos_map_drive(3, host("other"));
    // "/" lies in neither mapped directory, so the start falls back to C, even though D was mapped
    // first.
    dos_map_drive(2, host("Files"));
    EXPECT_EQ(dos_getdisk(), 2);
    std::string cur;
    ASSERT_EQ(dos_getcurdir(0, cur), 0);
    EXPECT_EQ(cur, "");
}

// The home, wherever the process was started: the drive that holds it and
// its directory there, with every drive letter the root or with a drive map.
TEST_F(DosNoMapTest, HomeIsTheCurrentDirectoryWhereverTheProcessStarted) {
    CwdGuard guard;
    ASSERT_EQ(::chdir("/"), 0);
    make_dir("home");
    dos_set_home(host("home") + "/");
    EXPECT_EQ(resolved("notepad.txt"), host("home/notepad.txt"));
    // With no drive map there is no drive directory to stop the climb, so ".." goes from home to
    // its parent.
    EXPECT_EQ(resolved("..\\x"), host("x"));
    EXPECT_EQ(resolved("C:\\tmp\\x"), "/tmp/x") << "drive paths are as before";
    EXPECT_EQ(dos_current_host_dir(), host("home"));
    std::string cur;
    ASSERT_EQ(dos_getcurdir(0, cur), 0);
    std::string expect = host("home").substr(1);
    std::replace(expect.begin(), expect.end(), '/', '\\');
    EXPECT_EQ(cur, expect);
}

TEST_F(DosPathTest, HomeDecidesTheStartingDriveAndDirectory) {
    CwdGuard guard;
    ASSERT_EQ(::chdir("/"), 0);
    struct Case {
        const char* what;
        const char* home;  // below the test's directory
        int drive;
        const char* curdir;
    };
    // The second home lies within both drives, since C maps the whole test directory. D, whose
    // directory is the home itself, wins, and its current directory is then the root, an empty
    // string.
    const Case cases[] = {
        {"in drive C", "Files/Sub", 2, "Files\\Sub"},
        {"in drive D, which holds it", "other", 3, ""},
    };
    for (const Case& c : cases) {
        // Clears the drives and home of the row before, so that each row starts from nothing.
        dos_path_reset();
        dos_map_drive(2, dir);
        dos_map_drive(3, host("other"));
        dos_set_home(host(c.home) + "/");
        EXPECT_EQ(dos_getdisk(), c.drive) << c.what;
        std::string cur;
        ASSERT_EQ(dos_getcurdir(0, cur), 0);
        EXPECT_EQ(cur, c.curdir) << c.what;
        EXPECT_EQ(resolved("capture.txt"), host(c.home) + "/capture.txt") << c.what;
        EXPECT_EQ(resolved("C:\\FILES\\README.TXT"), host("Files/ReadMe.txt")) << c.what;
    }
}

TEST_F(DosPathTest, NewHomeStartsTheDirectoriesOver) {
    dos_set_home(host("Files") + "/");
    ASSERT_EQ(dos_chdir("SUB"), 0);
    EXPECT_EQ(resolved("x"), host("Files/Sub/x"));
    // The new home also discards the move into Sub, so "x" lands directly in other.
    dos_set_home(host("other") + "/");
    EXPECT_EQ(resolved("x"), host("other/x"));
}

TEST_F(DosPathTest, MakeAndRemoveDirectories) {
    EXPECT_EQ(dos_mkdir("C:\\NewDir"), 0);
    EXPECT_TRUE(exists("NewDir"));
    EXPECT_EQ(dos_mkdir("newdir"), -1);     // exists, whatever the case
    EXPECT_EQ(dos_mkdir("NOPE\\SUB"), -1);  // no parent
    EXPECT_EQ(dos_mkdir("Q:\\X"), -1);
    EXPECT_EQ(dos_rmdir("FILES"), -1);  // not empty
    EXPECT_EQ(dos_rmdir("C:\\"), -1);   // the root
    EXPECT_EQ(dos_rmdir("FILES\\README.TXT"), -1);
    EXPECT_EQ(dos_rmdir("MISSING"), -1);
    ASSERT_EQ(dos_chdir("NEWDIR"), 0);
    // The directory is empty, so only its being current makes this fail. That is why the test goes
    // back to the root before the removal that succeeds.
    EXPECT_EQ(dos_rmdir("\\NEWDIR"), -1);  // the current directory
    ASSERT_EQ(dos_chdir("\\"), 0);
    EXPECT_EQ(dos_rmdir("NEWDIR"), 0);
    EXPECT_FALSE(exists("NewDir"));
}

TEST_F(DosPathTest, UnlinkDeletesFilesOnly) {
    write_file("Files/Gone.txt", "x");
    EXPECT_EQ(dos_unlink("FILES\\GONE.TXT"), 0);
    EXPECT_FALSE(exists("Files/Gone.txt"));
    EXPECT_EQ(dos_unlink("FILES\\GONE.TXT"), -1);
    EXPECT_EQ(dos_unlink("FILES\\SUB"), -1);
    write_file("ro.txt", "x");
    // On the host, deleting a file depends on the permissions of its directory, not its own, so
    // the refusal has to come from dos_unlink.
    ASSERT_EQ(chmod(host("ro.txt").c_str(), 0444), 0);
    EXPECT_EQ(dos_unlink("RO.TXT"), -1);  // read-only, as DOS refuses
    EXPECT_TRUE(exists("ro.txt"));
}

TEST_F(DosPathTest, RenameFailsCleanlyForMissingSourceOrExistingTarget) {
    // Missing source: nothing happens.
    auto before = names("Files");
    EXPECT_EQ(dos_rename("FILES\\MISSING.TXT", "FILES\\NEW.TXT"), -1);
    EXPECT_EQ(names("Files"), before);

    // Existing target, in another case: both files stay as they were.
    write_file("Files/Target.txt", "target");
    // The host's own rename would silently replace the target. dos_rename has to look for it
    // first, and without regard to case, as TARGET.TXT is Target.txt on disk.
    EXPECT_EQ(dos_rename("FILES\\README.TXT", "files\\TARGET.TXT"), -1);
    EXPECT_EQ(read_file("Files/ReadMe.txt"), "x");
    EXPECT_EQ(read_file("Files/Target.txt"), "target");

    // Other drives and invalid drives fail.
    dos_map_drive(3, host("other"));
    // Both drives are directories of one temporary tree, where a host rename could work; differing
    // drives are reason enough to fail.
    EXPECT_EQ(dos_rename("FILES\\README.TXT", "D:\\README.TXT"), -1);
    EXPECT_EQ(dos_rename("FILES\\README.TXT", "Q:\\README.TXT"), -1);
    EXPECT_TRUE(exists("Files/ReadMe.txt"));
}

TEST_F(DosPathTest, RenameMovesAndKeepsTheNewCase) {
    EXPECT_EQ(dos_rename("FILES\\README.TXT", "FILES\\SUB\\Moved.Txt"), 0);
    EXPECT_FALSE(exists("Files/ReadMe.txt"));
    EXPECT_EQ(read_file("Files/Sub/Moved.Txt"), "x");
    // A change of case only is allowed.
    EXPECT_EQ(dos_rename("FILES\\SUB\\MOVED.TXT", "FILES\\SUB\\MOVED.TXT"), 0);
    // Source and target were the same file here, so the rule against an existing target did not
    // apply. The listing shows the spelling really stored, and that no second entry was left.
    EXPECT_EQ(names("Files/Sub"), std::vector<std::string>{"MOVED.TXT"});
    // Directories too.
    EXPECT_EQ(dos_rename("OTHER", "Renamed"), 0);
    EXPECT_TRUE(exists("Renamed"));
}

TEST_F(DosPathTest, FreeSpaceFitsASignedLong) {
    dos_dfree df;
    ASSERT_EQ(dos_getdfree(0, df), 0);
    EXPECT_EQ(df.bytes_per_sector, 512);
    EXPECT_GT(df.sectors_per_cluster, 0);
    // The products are formed in 64 bits so that an excess shows instead of wrapping round. With
    // 64 sectors of 512 bytes to a cluster, 65535 clusters make 2147450880 bytes, which fits,
    // while 65536 make 0x80000000, one too many.
    uint64_t avail = uint64_t(df.avail_clusters) * df.sectors_per_cluster * df.bytes_per_sector;
    uint64_t total = uint64_t(df.total_clusters) * df.sectors_per_cluster * df.bytes_per_sector;
    EXPECT_LE(avail, 0x7FFFFFFFull);
    EXPECT_LE(total, 0x7FFFFFFFull);
    EXPECT_LE(avail, total);
    EXPECT_GT(df.avail_clusters, 0u);
    ASSERT_EQ(dos_getdfree(3, df), 0);   // C
    EXPECT_EQ(dos_getdfree(4, df), -1);  // D is not mapped
}

TEST_F(DosTempDir, ReplacePutsTheNewFileInPlaceOfTheOld) {
    write_file("idx.tmp", "new");
    write_file("IDX.DAT", "old");
    // This comes before dos_replace, since a successful replace uses up idx.tmp. The target
    // idx.dat is matched to IDX.DAT, so the new bytes end up under the old file's spelling.
    EXPECT_EQ(dos_rename("idx.tmp", "idx.dat"), -1) << "rename never replaces";
    EXPECT_EQ(dos_replace("idx.tmp", "idx.dat"), 0);
    EXPECT_EQ(read_file("IDX.DAT"), "new");
    EXPECT_FALSE(exists("idx.tmp"));
    EXPECT_EQ(dos_replace("missing.tmp", "idx.dat"), -1);
}
