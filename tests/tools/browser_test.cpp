// The directory browser on the virtual machine: the list and its two
// displays, paging and scrolling, tags, the commands on files, names too long
// for their column, and the file-name fields that pick a file with it.
#include "tools/browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/state.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/capture.h"
#include "tools/file_commands.h"

namespace {

// ---- New names from a pattern --------------------------------------------------

struct WildcardCase {
    // Used as the name of the case, so it is written with underscores in place of blanks.
    const char* name;
    std::string pattern;
    std::string file;
    std::string expected;
};

void PrintTo(const WildcardCase& c, std::ostream* os) { *os << c.name; }

class WildcardName : public testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardName, GivesTheNewName) {
    const WildcardCase& c = GetParam();
    EXPECT_EQ(wildcard_name(c.pattern, c.file), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WildcardNames, WildcardName,
    testing::Values(WildcardCase{"star_with_an_extension", "*.BAK", "FILE.TXT", "FILE.BAK"},
                    WildcardCase{"star_dot_star_keeps_the_name", "*.*", "FILE.TXT", "FILE.TXT"},
                    WildcardCase{"star_dot_star_keeps_a_name_without_extension", "*.*", "README", "README"},
                    WildcardCase{"star_alone_drops_the_extension", "*", "FILE.TXT", "FILE"},
                    WildcardCase{"letters_before_the_star_replace", "A*.*", "FILE.TXT", "AILE.TXT"},
                    WildcardCase{"question_marks_keep_their_places", "??X*.TXT", "ABCDEFGH.DOC", "ABXDEFGH.TXT"},
                    WildcardCase{"a_plain_name_replaces_all", "NEW", "OLD.TXT", "NEW"},
                    WildcardCase{"a_plain_name_keeps_a_star_extension", "NEW.*", "OLD.TXT", "NEW.TXT"},
                    WildcardCase{"a_question_mark_extension_keeps_one_letter", "*.?", "FILE.TXT", "FILE.T"},
                    WildcardCase{"an_extension_for_a_name_without_one", "*.TXT", "NOTES", "NOTES.TXT"},
                    WildcardCase{"a_long_name_kept_whole", "*.*", "averyverylongname.txt", "averyverylongname.txt"},
                    WildcardCase{"a_long_name_with_a_new_extension", "*.BAK", "averyverylongname.txt",
                                 "averyverylongname.BAK"},
                    WildcardCase{"a_blank_in_a_name_stays", "*.*", "my notes.txt", "my notes.txt"}));

// ---- The browser on its own --------------------------------------------------------

// The browser's box stands at screen row 4, column 8.
int screen_row(int window_row) { return 3 + window_row; }
int screen_col(int window_col) { return 7 + window_col; }

// Where list place k (0 to 39 for names, 0 to 19 for details) starts on the screen.
constexpr int NAMES_WIDTH = 14, DETAILS_WIDTH = 28;
// The list runs down columns of ten places, and the first place is in row 6 of the box. Place 12
// of the names display is the third of the second column: box row 8 and column 14 + 5 = 19, which
// is screen row 11 and column 26.
int place_row(int k) { return screen_row(k % 10 + 6); }
int place_col(int k, int width) { return screen_col(k / 10 * width + 5); }

// Fills with blanks or cuts, so the result always has exactly this width.
std::string pad(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}
// List places as the names display shows them.
std::string dir_place(const std::string& name) { return " \\" + pad(name, 12); }
// A blank, 12 columns for the name and one for the tag make the 14 of NAMES_WIDTH. A tagged file
// has character 4 in the last column.
std::string file_place(const std::string& name, bool tagged = false) {
    return " " + pad(name, 12) + (tagged ? '\x04' : ' ');
}
const std::string BLANK_PLACE(NAMES_WIDTH, ' ');
// And as the details display shows them.
std::string dir_detail(const std::string& name) { return " \\" + pad(name, 12) + "        <DIR> "; }
// The size is set to the right in ten columns, and the whole place has the 28 of DETAILS_WIDTH.
// The size may have no more than ten digits, since the subtraction is unsigned and would wrap.
std::string file_detail(const std::string& name, const std::string& size) {
    return " " + pad(name, 12) + "    " + std::string(10 - size.size(), ' ') + size + " ";
}

class Browser : public testing::Test {
protected:
    // The tests compare attributes with colour_set, so it must be loaded before the browser draws.
    void SetUp() override { colour_load_colour(); }

    // Starts the browser on the program's thread on a pattern; the path
    // afterwards is in result.
    void open(const std::string& pattern, browser_mode mode = browser_mode::BROWSE) {
        result = pattern;
        vm.start([this, mode] {
            program.home_dir = vm.home();
            dir_browser(result, mode);
            return 0;
        });
    }
    // Opens the browser on every file of a directory of the home directory.
    void open_in(const std::string& dir, browser_mode mode = browser_mode::BROWSE) {
        open(vm.home() + dir + "/*.*", mode);
    }
    void keys(std::initializer_list<const char*> names) {
        for (const char* k : names) vm.press(k);
        vm.run_for(1);
    }
    void text(const std::string& typed) {
        vm.type(typed);
        vm.run_for(1);
    }
    // The text at a place of the list.
    std::string place(int k, int width = NAMES_WIDTH) const {
        return vm.row(place_row(k)).substr(static_cast<size_t>(place_col(k, width) - 1), static_cast<size_t>(width));
    }
    // The place under the light bar, or -1.
    int cursor_place(int width = NAMES_WIDTH) const {
        int found = -1;
        for (int k = 0; k < (width == NAMES_WIDTH ? 40 : 20); ++k)
            if (vm.attr_at(place_row(k), place_col(k, width)) == attr_inverse(colour_set.browse_text)) found = k;
        return found;
    }
    // The pattern as the box shows it, trailing blanks removed.
    std::string pattern() const {
        std::string shown = vm.row(screen_row(3)).substr(static_cast<size_t>(screen_col(16) - 1), 46);
        return shown.substr(0, shown.find_last_not_of(' ') + 1);
    }
    // A directory of the home directory as the browser names it.
    std::string dos_dir(const std::string& dir) const {
        std::string path = "C:" + vm.home() + dir;
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }
    bool exists(const std::string& relative) const { return vm.file_exists(relative); }

    VirtualMachine vm;
    std::string result;
};

// The directories come before the files, "." and ".." first. Place 5 is checked as blank so that
// an extra entry would be noticed.
TEST_F(Browser, ShowsItsBoxWithDirectoriesFirstAndTheKeyLines) {
    vm.write_file("files/b.txt", "12345");
    vm.write_file("files/A.TXT", "");
    std::filesystem::create_directory(vm.home() + "files/sub");
    open_in("files");
    EXPECT_EQ(vm.row(screen_row(1)).substr(static_cast<size_t>(screen_col(27) - 1), 11), " Directory ");
    EXPECT_EQ(vm.row(screen_row(3)).substr(static_cast<size_t>(screen_col(3) - 1), 12), "File Name : ");
    EXPECT_EQ(pattern(), dos_dir("files\\*.*"));
    EXPECT_EQ(vm.row(screen_row(2)).substr(static_cast<size_t>(screen_col(38) - 1), 14), " Bytes Free : ");
    // The key lines inside the frame, from column 2 to 63.
    EXPECT_EQ(vm.row(screen_row(17)).substr(static_cast<size_t>(screen_col(2) - 1), 62),
              "  ^[C]opy  ^[D]elete   [E]dit   [F]ilespec   [L]og Drive      ");
    EXPECT_EQ(vm.row(screen_row(18)).substr(static_cast<size_t>(screen_col(2) - 1), 62),
              " [M]ake Dir  ^[P]rint  ^[R]ename  ^[T]ag  ^[U]ntag   [V]iew   ");
    EXPECT_EQ(vm.row(screen_row(19)).substr(static_cast<size_t>(screen_col(2) - 1), 62),
              "[RET] Select   [TAB] Display   [ESC] Exit   Cursor Keys Scroll");
    const std::vector<std::string> expected = {dir_place("."), dir_place(".."), dir_place("sub"), file_place("A.TXT"),
                                               file_place("b.txt")};
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(place(static_cast<int>(k)), expected[k]) << k;
    EXPECT_EQ(place(5), BLANK_PLACE);
    EXPECT_EQ(cursor_place(), 0);
    EXPECT_EQ(vm.attr_at(screen_row(1), screen_col(27)), colour_set.browse_header);
    EXPECT_EQ(vm.attr_at(screen_row(5), screen_col(3)), colour_set.browse_border);
    EXPECT_EQ(vm.attr_at(screen_row(3), screen_col(16)), colour_set.menu_text);
    keys({"Esc"});
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, vm.home() + "files/*.*") << "browse mode leaves the path alone";
    EXPECT_TRUE(vm.row(screen_row(1)).find_first_not_of(' ') == std::string::npos) << "the box is gone";
}

// With three entries there is nothing in a second column, so Right leaves the light bar where it
// is. The End before the second Tab moves it to the last entry, which shows that Tab itself puts
// it back to the first.
TEST_F(Browser, TabShowsDetailsWithSizesAndDirectories) {
    vm.write_file("files/b.txt", "12345");
    open_in("files");
    keys({"Tab"});
    EXPECT_EQ(place(0, DETAILS_WIDTH), dir_detail("."));
    EXPECT_EQ(place(1, DETAILS_WIDTH), dir_detail(".."));
    EXPECT_EQ(place(2, DETAILS_WIDTH), file_detail("b.txt", "5"));
    keys({"Right"});
    EXPECT_EQ(cursor_place(DETAILS_WIDTH), 0) << "no entry ten on";
    keys({"End", "Tab"});
    EXPECT_EQ(cursor_place(), 0) << "a switch of display starts at the first entry";
    EXPECT_EQ(place(2), file_place("b.txt"));
}

// Going up keeps the file pattern and changes only the directory, and the list is then read again.
TEST_F(Browser, OnlyDotAndDotDotListAsDirectoriesAndEnterOnDotDotGoesUp) {
    std::filesystem::create_directories(vm.home() + "files/empty");
    open_in("files/empty");
    EXPECT_EQ(place(0), dir_place("."));
    EXPECT_EQ(place(1), dir_place(".."));
    EXPECT_EQ(place(2), BLANK_PLACE);
    keys({"Down", "Enter"});
    EXPECT_EQ(pattern(), dos_dir("files\\*.*"));
    EXPECT_EQ(place(2), dir_place("empty"));
    keys({"Esc"});
    ASSERT_TRUE(vm.run_to_exit(5));
    std::string dir;
    // Drive 0 means the current drive. The directory comes back without a drive or a leading
    // backslash, so "C:\" is put before it. The browser does not return to the directory it
    // started from.
    EXPECT_TRUE(dos_getcurdir(0, dir) == 0 && "C:\\" + dir == dos_dir("files")) << "the directory stays current";
}

// 39 files, "." and "..": 41 names for a page of 40.
class BrowserPages : public Browser {
protected:
    // Numbers from 100 on all have three digits, so the order by name is also the order by number.
    // With "." and ".." the list has files + 2 entries.
    void arrange(int files) {
        for (int i = 0; i < files; ++i) vm.write_file("files/f" + std::to_string(100 + i) + ".txt", "");
        open_in("files");
    }
    // The name of entry i of the list, in the place it takes.
    static std::string entry(int i) {
        // Entries 0 and 1 are the two directories, so entry 2 is f100.txt.
        if (i < 2) return dir_place(i == 0 ? "." : "..");
        return file_place("f" + std::to_string(100 + i - 2) + ".txt");
    }
    // Every place of the names display shows the entries from top on.
    void expect_page(int top, int count) const {
        // Names the page in each failure message, since the same check runs several times in one
        // test. Here count is all entries of the list, and places past the last entry must be
        // blank.
        SCOPED_TRACE("the page from " + std::to_string(top));
        for (int k = 0; k < 40; ++k) {
            std::string want = top + k < count ? entry(top + k) : BLANK_PLACE;
            EXPECT_EQ(place(k), want) << "place " << k;
        }
    }
};

// PgDn first goes to the end of the page. Pressed there, it starts the next page with that same
// entry, so two pages share one name: entry 39 moves from place 39 to place 0, and the light bar
// goes to the last entry, 40. PgUp does the same the other way round.
TEST_F(BrowserPages, PgDnGoesToThePageEndThenStartsThePageThere) {
    arrange(39);
    keys({"PgDn"});
    EXPECT_EQ(cursor_place(), 39) << "the 40th name";
    expect_page(0, 41);
    keys({"PgDn"});
    expect_page(39, 41);
    EXPECT_EQ(cursor_place(), 1) << "the 41st name, after the 40th at the top";
    keys({"PgDn"});
    EXPECT_EQ(cursor_place(), 1) << "already on the last entry";
    keys({"PgUp"});
    EXPECT_EQ(cursor_place(), 0);
    keys({"PgUp"});
    expect_page(0, 41);
    EXPECT_EQ(cursor_place(), 39) << "the page before ends with the cursor entry";
    keys({"Home"});
    EXPECT_EQ(cursor_place(), 0);
}

// 45 entries in a page of 40 make 5 the last possible top, with entry 44 in place 39. Each Down at
// the page end raises the top by one until then, and further ones do nothing.
TEST_F(BrowserPages, DownAtThePageEndMovesEveryColumnUpByOne) {
    arrange(43);
    keys({"PgDn", "Down"});
    expect_page(1, 45);
    EXPECT_EQ(cursor_place(), 39);
    keys({"Down", "Down"});
    expect_page(3, 45);
    keys({"Down", "Down"});
    expect_page(5, 45);
    keys({"Down"});
    expect_page(5, 45);
    EXPECT_EQ(cursor_place(), 39) << "the last entry goes no further";
    // The two Downs scroll the page and leave the light bar at place 39. The three Ups then move
    // only the bar: 38, 37, 36.
    keys({"Home", "PgDn", "Down", "Down", "Up", "Up", "Up"});
    EXPECT_EQ(cursor_place(), 36);
    keys({"Home", "End", "Up"});
    EXPECT_EQ(cursor_place(), 38);
    // PgUp inside a page only goes to its first entry. From there each Up scrolls back by one,
    // from top 5 to 4 and then to 3.
    keys({"PgUp", "Up"});
    expect_page(4, 45);
    keys({"Up"});
    // Back by one: the entry at the bottom of each column goes to the top of the next.
    expect_page(3, 45);
    EXPECT_EQ(cursor_place(), 0);
}

// In the last column Right moves the page on by ten and keeps the bar at place 30, so it goes from
// entry 30 to entry 40. Another step would need entry 50, and there are only 45. Left goes 20, 10,
// 0 and then takes the page back by ten.
TEST_F(BrowserPages, RightAndLeftMoveByAColumnAndTheirPage) {
    arrange(43);
    keys({"Right", "Right", "Right"});
    EXPECT_EQ(cursor_place(), 30);
    keys({"Right"});
    expect_page(10, 45);
    EXPECT_EQ(cursor_place(), 30);
    keys({"Right"});
    EXPECT_EQ(cursor_place(), 30) << "no entry ten on";
    keys({"Left", "Left", "Left", "Left"});
    expect_page(0, 45);
    EXPECT_EQ(cursor_place(), 0);
    keys({"Left"});
    EXPECT_EQ(cursor_place(), 0);
}

// T and U work on the entry under the light bar and do not move it, which is why u right after t
// removes the same tag. Ctrl-T and Ctrl-U go over the whole list, and there too the directories
// are passed over.
TEST_F(Browser, TagsMarkFilesOnly) {
    vm.write_file("files/a.txt", "");
    vm.write_file("files/b.txt", "");
    open_in("files");
    keys({"t", "Down", "T"});
    EXPECT_EQ(place(0), dir_place(".")) << "a directory takes no tag";
    EXPECT_EQ(place(1), dir_place(".."));
    keys({"Down", "t"});
    EXPECT_EQ(place(2), file_place("a.txt", true));
    EXPECT_EQ(place(3), file_place("b.txt"));
    keys({"u"});
    EXPECT_EQ(place(2), file_place("a.txt"));
    text("\x14");  // Ctrl-T
    EXPECT_EQ(place(0), dir_place("."));
    EXPECT_EQ(place(2), file_place("a.txt", true));
    EXPECT_EQ(place(3), file_place("b.txt", true));
    keys({"End", "u"});
    EXPECT_EQ(place(3), file_place("b.txt"));
    text("\x15");  // Ctrl-U
    EXPECT_EQ(place(2), file_place("a.txt"));
}

// The list is ".", "..", "empty", "full", "a.txt", so End is on the file. After a deletion the
// list is read again and the bar is back at the first entry, which is why two Downs reach "empty"
// and then, once that is gone, "full". A directory that holds a file stays.
TEST_F(Browser, DeleteAsksForAFileAndRemovesOnlyEmptyDirectories) {
    vm.write_file("files/a.txt", "");
    vm.write_file("files/full/x", "");
    std::filesystem::create_directory(vm.home() + "files/empty");
    open_in("files");
    keys({"End", "d"});
    ASSERT_TRUE(vm.screen_contains("Delete File 'a.txt' ?"));
    keys({"n"});
    EXPECT_TRUE(exists("files/a.txt"));
    keys({"End", "d", "y"});
    EXPECT_FALSE(exists("files/a.txt"));
    keys({"Down", "Down", "d"});
    EXPECT_FALSE(exists("files/empty")) << "removed without a question";
    EXPECT_FALSE(vm.screen_contains("Delete File"));
    keys({"Down", "Down", "d"});
    EXPECT_TRUE(exists("files/full/x"));
    EXPECT_EQ(place(2), dir_place("full"));
}

// The bar is put on the last entry first. Finding it on the first one afterwards shows that the
// list was read again although nothing was deleted.
TEST_F(Browser, CtrlDWithNothingTaggedAsksNothingAndOnlyScans) {
    vm.write_file("files/a.txt", "");
    open_in("files");
    keys({"End"});
    text("\x04");
    EXPECT_FALSE(vm.screen_contains("Automatically Delete Files ?"));
    EXPECT_EQ(cursor_place(), 0) << "scanned again";
    EXPECT_TRUE(exists("files/a.txt"));
}

struct DeleteTaggedCase {
    const char* name;
    std::vector<const char*> answers;  // after "Automatically Delete Files ?"
    // Whether a.txt and b.txt, the two tagged files, are to be there after the answers.
    bool a_left, b_left;
};

void PrintTo(const DeleteTaggedCase& c, std::ostream* os) { *os << c.name; }

class BrowserDeleteTagged : public Browser, public testing::WithParamInterface<DeleteTaggedCase> {};

TEST_P(BrowserDeleteTagged, DeletesTheTaggedFilesAsAnswered) {
    const DeleteTaggedCase& c = GetParam();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) vm.write_file(std::string("files/") + name, "");
    open_in("files");
    // Two Downs pass "." and "..", so the tags go on a.txt and b.txt.
    keys({"Down", "Down", "t", "Down", "t"});
    text("\x04");
    ASSERT_TRUE(vm.screen_contains("Automatically Delete Files ?"));
    for (const char* k : c.answers) keys({k});
    EXPECT_EQ(exists("files/a.txt"), c.a_left);
    EXPECT_EQ(exists("files/b.txt"), c.b_left);
    EXPECT_TRUE(exists("files/c.txt")) << "not tagged";
    EXPECT_FALSE(vm.screen_contains("Delete File"));
}

// Answering no to the automatic deletion brings one question for each tagged file in list order.
// In {"n", "y", "n"} the y deletes a.txt and the second n keeps b.txt.
INSTANTIATE_TEST_SUITE_P(DeleteTagged, BrowserDeleteTagged,
                         testing::Values(DeleteTaggedCase{"yes_deletes_all", {"y"}, false, false},
                                         DeleteTaggedCase{"esc_deletes_none", {"Esc"}, true, true},
                                         DeleteTaggedCase{"no_asks_for_each", {"n", "y", "n"}, false, true},
                                         DeleteTaggedCase{"no_then_esc_keeps", {"n", "Esc", "Esc"}, true, true}));

// Enter at a delete question takes the light bar's answer, No: a delete
// needs a Yes typed or chosen, in both modes, for one file and for the tagged.
struct DeleteEnterCase {
    const char* name;
    browser_mode mode;
    std::vector<const char*> keys;  // after the tag of a.txt, the cursor on it; "\x04" is Ctrl-D
};

void PrintTo(const DeleteEnterCase& c, std::ostream* os) { *os << c.name; }

class BrowserDeleteEnter : public Browser, public testing::WithParamInterface<DeleteEnterCase> {};

TEST_P(BrowserDeleteEnter, KeepsTheFile) {
    const DeleteEnterCase& c = GetParam();
    vm.write_file("files/a.txt", "");
    open_in("files", c.mode);
    keys({"End", "t"});
    for (const char* k : c.keys) keys({k});
    EXPECT_TRUE(exists("files/a.txt"));
    EXPECT_FALSE(vm.screen_contains("Delete File")) << vm.dump();
    EXPECT_EQ(place(2).substr(0, 13), file_place("a.txt").substr(0, 13)) << "still listed";
}

INSTANTIATE_TEST_SUITE_P(
    DeleteEnter, BrowserDeleteEnter,
    testing::Values(DeleteEnterCase{"browse_d", browser_mode::BROWSE, {"d", "Enter"}},
                    DeleteEnterCase{"select_d", browser_mode::SELECT, {"d", "Enter"}},
                    DeleteEnterCase{"browse_ctrl_d", browser_mode::BROWSE, {"\x04", "Enter", "Enter"}},
                    DeleteEnterCase{"select_ctrl_d", browser_mode::SELECT, {"\x04", "Enter", "Enter"}}),
    [](const testing::TestParamInfo<DeleteEnterCase>& test_info) { return std::string(test_info.param.name); });

// A copy: the name pattern, the destination, then Yes to replacing.
class BrowserCopy : public Browser {
protected:
    // The name field starts as "*.*", so three Backspaces empty it before the new pattern is
    // typed. The destination is a second field, and the question about replacing comes after both.
    void copy_cursor_file(const std::string& name_pattern, const std::string& destination) {
        keys({"c"});
        ASSERT_TRUE(vm.screen_contains("Copy File"));
        keys({"Backspace", "Backspace", "Backspace"});
        text(name_pattern + "\r" + destination + "\r");
        ASSERT_TRUE(vm.screen_contains("Automatically Replace Existing Files ?"));
        keys({"y"});
    }
};

// The destination is put directly before the new name. "sub\" therefore leads into the directory,
// while "sub" becomes the first letters of the file's name, in capitals: SUBa.txt.
TEST_F(BrowserCopy, IntoADirectoryWithOrWithoutItsBackslash) {
    vm.write_file("files/a.txt", "contents");
    std::filesystem::create_directory(vm.home() + "files/sub");
    open_in("files");
    keys({"End"});
    copy_cursor_file("*.*", "sub\\");
    EXPECT_EQ(vm.read_file("files/sub/a.txt"), "contents");
    keys({"End"});
    copy_cursor_file("*.*", "sub");
    EXPECT_EQ(vm.read_file("files/SUBa.txt"), "contents")
        << "without its backslash the directory's name runs into the file's";
}

// One Backspace turns "*.*" into "*.", and BAK completes it. The empty destination means the same
// directory. The new name a.BAK meets the existing A.BAK, because names are matched without regard
// to case, and a copy that replaces it keeps the old file's spelling.
TEST_F(BrowserCopy, WithANewNameAndTheReplaceQuestion) {
    vm.write_file("files/a.txt", "new");
    vm.write_file("files/A.BAK", "old");
    open_in("files");
    keys({"End", "End"});
    ASSERT_EQ(place(cursor_place()), file_place("a.txt"));
    keys({"c", "Backspace"});
    text("BAK\r\r");
    // No to automatic replacing leads to a question for the file itself. A second no leaves the
    // old contents.
    keys({"n"});
    ASSERT_TRUE(vm.screen_contains("File 'a.BAK' exists"));
    keys({"n"});
    EXPECT_EQ(vm.read_file("files/A.BAK"), "old");
    keys({"End", "c", "Backspace"});
    text("BAK\r\r");
    keys({"n", "y"});
    EXPECT_EQ(vm.read_file("files/A.BAK"), "new");
}

TEST_F(BrowserCopy, CtrlCCopiesTheTaggedFiles) {
    vm.write_file("files/a.txt", "one");
    vm.write_file("files/b.txt", "two");
    std::filesystem::create_directory(vm.home() + "files/sub");
    open_in("files");
    // Ctrl-T tags both files and Ctrl-C copies them. The Return that follows accepts the pattern
    // "*.*" as it stands, so the copies keep their names.
    text("\x14\x03");
    ASSERT_TRUE(vm.screen_contains("Copy File"));
    text("\rsub\\\r");
    keys({"y"});
    EXPECT_EQ(vm.read_file("files/sub/a.txt"), "one");
    EXPECT_EQ(vm.read_file("files/sub/b.txt"), "two");
}

// The first rename works on the file under the light bar, the second on all tagged files with one
// pattern.
TEST_F(Browser, RenameWithAWildcardPattern) {
    vm.write_file("files/notes.txt", "text");
    vm.write_file("files/other.dat", "");
    open_in("files");
    keys({"Down", "Down", "r"});
    ASSERT_TRUE(vm.screen_contains("Rename File"));
    keys({"Backspace"});
    text("BAK\r");
    EXPECT_EQ(vm.read_file("files/notes.BAK"), "text");
    EXPECT_FALSE(exists("files/notes.txt"));
    EXPECT_EQ(place(2), file_place("notes.BAK")) << "scanned again";
    text("\x14\x12");  // Ctrl-T, Ctrl-R
    // There are four Backspaces for the three characters of "*.*"; the extra one does nothing on
    // an empty field. In "X*.*" the X takes the place of the first letter, so notes.BAK becomes
    // Xotes.BAK.
    text("\b\b\b\bX*.*\r");
    EXPECT_TRUE(exists("files/Xotes.BAK"));
    EXPECT_TRUE(exists("files/Xther.dat"));
}

TEST_F(Browser, ANameLongerThanItsColumnIsCutWithAMarkAndActedOnWhole) {
    vm.write_file("files/averyverylongname.txt", "long");
    open_in("files", browser_mode::SELECT);
    EXPECT_EQ(vm.row(screen_row(1)).substr(static_cast<size_t>(screen_col(26) - 1), 13), " Select File ");
    EXPECT_EQ(place(2), file_place("averyverylo\xAF"));
    keys({"End", "r"});
    keys({"Backspace"});
    text("BAK\r");
    EXPECT_EQ(vm.read_file("files/averyverylongname.BAK"), "long");
    keys({"End", "Enter"});
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, "C:averyverylongname.BAK");
}

TEST_F(Browser, SelectModeGivesTheFileOrNothing) {
    vm.write_file("files/pick.me", "");
    open_in("files", browser_mode::SELECT);
    keys({"Enter"});
    EXPECT_FALSE(vm.finished()) << "Enter on a directory goes into it";
    keys({"Esc"});
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, "");
}

// Only select mode takes a file with Enter. Here the browser stays open and the bar stays on the
// file.
TEST_F(Browser, EnterOnAFileInBrowseModeDoesNothing) {
    vm.write_file("files/pick.me", "");
    open_in("files");
    keys({"End", "Enter"});
    EXPECT_FALSE(vm.finished());
    EXPECT_EQ(cursor_place(), 2);
}

// Drive C on the home directory and drive D on an empty directory of it.
class BrowserDrives : public Browser {
protected:
    // Drives are numbered from 0 for A, so 2 is C and 3 is D.
    void SetUp() override {
        Browser::SetUp();
        std::filesystem::create_directory(vm.home() + "root");
        dos_map_drive(2, vm.home());
        dos_map_drive(3, vm.home() + "root");
    }
    // The drive mapping is not part of the fixture, so it is undone here; otherwise the tests that
    // follow would still see drive D.
    void TearDown() override {
        dos_map_drive(2, "");
        dos_map_drive(3, "");
    }
    // Reads the ten characters of the message that stands where the list would begin.
    std::string no_files() const { return vm.row(place_row(0)).substr(static_cast<size_t>(screen_col(6) - 1), 10); }
};

// A root has no "." and "..", so an empty one gives a list without any entry for the light bar to
// stand on. The keys that need an entry must then be ignored, and Enter must not end the browser.
TEST_F(BrowserDrives, AnEmptyRootShowsNoFilesUntilADirectoryIsMade) {
    open("D:\\*.*");
    EXPECT_EQ(pattern(), "D:\\*.*");
    EXPECT_EQ(no_files(), "No Files !");
    keys({"Down", "Tab", "t", "d", "r", "c", "Enter"});
    EXPECT_EQ(no_files(), "No Files !") << "only M, F, L and Esc work";
    EXPECT_FALSE(vm.finished());
    keys({"m"});
    ASSERT_TRUE(vm.screen_contains("Make Directory"));
    text("*\r");
    EXPECT_FALSE(exists("root/*")) << "no name with a wildcard is made";
    EXPECT_EQ(no_files(), "No Files !");
    keys({"m"});
    text("NEWDIR\r");
    EXPECT_TRUE(std::filesystem::is_directory(vm.home() + "root/NEWDIR"));
    EXPECT_EQ(place(0), dir_place("NEWDIR"));
}

// Choosing a drive goes to the directory that is current on it. C is still in \files after the
// visit to D, but the *.TXT it was opened with is replaced by *.*.
TEST_F(BrowserDrives, DriveChoiceOffersTheDrivesThereAre) {
    vm.write_file("files/a.txt", "");
    open("C:\\files\\*.TXT");
    keys({"l"});
    // A box of 16 columns at row 10, column 33: the letters from its column 8.
    EXPECT_EQ(vm.row(10).substr(32, 16), "\xDA Select Drive \xBF");
    EXPECT_EQ(vm.row(11).substr(32, 16), "\xB3      C D     \xB3");
    keys({"d"});
    EXPECT_EQ(pattern(), "D:\\*.*");
    EXPECT_EQ(no_files(), "No Files !");
    keys({"l", "Esc"});
    EXPECT_EQ(pattern(), "D:\\*.*") << "Esc changes nothing";
    keys({"l", "c"});
    EXPECT_EQ(pattern(), "C:\\files\\*.*") << "the drive keeps its directory; every file is listed";
    EXPECT_EQ(place(2), file_place("a.txt"));
}

// The pattern field starts with the present path, so one Backspace removes the last star and TXT
// completes "*.TXT". The directories are listed whatever the pattern is.
TEST_F(Browser, FilespecChangesThePatternAndEscKeepsIt) {
    vm.write_file("files/a.txt", "");
    vm.write_file("files/b.dat", "");
    open_in("files");
    keys({"f", "Esc"});
    EXPECT_EQ(pattern(), dos_dir("files\\*.*"));
    keys({"f", "Backspace"});
    text("TXT\r");
    EXPECT_EQ(pattern(), dos_dir("files\\*.TXT"));
    EXPECT_EQ(place(2), file_place("a.txt"));
    EXPECT_EQ(place(3), BLANK_PLACE);
    keys({"l"});
    ASSERT_TRUE(vm.screen_contains(" Select Drive "));
    keys({"c"});
    EXPECT_EQ(pattern(), dos_dir("files\\*.*")) << "a drive is chosen with every file";
    EXPECT_EQ(place(3), file_place("b.dat"));
}

TEST_F(Browser, PrintSendsTheFileAndAFormFeed) {
    vm.write_file("files/a.txt", "first\r\n");
    vm.write_file("files/b.txt", "second\r\n");
    open_in("files");
    keys({"End", "p"});
    EXPECT_EQ(vm.printer(), "second\r\n\x0C");
    text("\x14\x10");  // Ctrl-T, Ctrl-P
    EXPECT_EQ(vm.printer(),
              "second\r\n\x0C"
              "first\r\n\x0C"
              "second\r\n\x0C");
}

TEST_F(Browser, EditRunsTheEditorInPlaceOfTheScreen) {
    vm.write_file("files/a.txt", "");
    // Stands in for the editor. It makes a new file so that the list shows whether the directory
    // was read again afterwards.
    vm.on_program([&](const std::vector<std::string>&) {
        vm.write_file("files/made.txt", "");
        return 0;
    });
    open_in("files");
    std::string before = vm.row(screen_row(17));
    keys({"End", "e"});
    ASSERT_EQ(vm.programs().size(), 1u);
    // The editor gets the full host path as its last argument, not the DOS form shown in the box.
    EXPECT_EQ(vm.programs()[0].back(), vm.home() + "files/a.txt");
    EXPECT_EQ(vm.row(screen_row(17)), before) << "the screen is back";
    EXPECT_EQ(place(3), file_place("made.txt")) << "scanned again";
}

// The viewer uses the whole screen, so all 25 rows are kept for the comparison. The light bar has
// to come back on the file that was viewed.
TEST_F(Browser, ViewShowsTheFileAndBringsTheScreenBack) {
    vm.write_file("files/a.txt", "the viewed line\r\n");
    open_in("files");
    std::vector<std::string> before;
    for (int r = 1; r <= 25; ++r) before.push_back(vm.row(r));
    keys({"End", "v"});
    EXPECT_TRUE(vm.screen_contains("the viewed line"));
    keys({"Enter"});
    for (int r = 1; r <= 25; ++r)
        if (r != place_row(0) && r != place_row(2)) {
            EXPECT_EQ(vm.row(r), before[static_cast<size_t>(r - 1)]) << r;
        }
    EXPECT_EQ(cursor_place(), 2);
}

// ---- The file-name fields and Alt-D in the running program ---------------------------

const std::string MAIN_SETTINGS = main_settings();

class BrowserInTheProgram : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", MAIN_SETTINGS);
        // Sorts after the other names in the home directory, so End in the browser lands on it.
        vm.write_file("zz.txt", "old");
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
    void keys(std::initializer_list<const char*> names) {
        for (const char* k : names) vm.press(k);
        vm.run_for(1);
    }
    // No name in the home directory holds a wildcard.
    void expect_no_wildcard_names() const {
        // A name with a star or a question mark would mean that a field had opened its pattern as
        // if it were a file name.
        for (const auto& e : std::filesystem::directory_iterator(vm.home()))
            EXPECT_EQ(e.path().filename().string().find_first_of("*?"), std::string::npos) << e.path();
    }
    // The capture state on the status line, five columns wide: "<ON< " or ">OFF>".
    std::string mark() const { return vm.row(18).substr(46, 5); }
    VirtualMachine vm;
};

TEST_F(BrowserInTheProgram, AltDBrowsesAndLeavesTheScreenAsItWas) {
    std::string before = vm.row(10);
    keys({"Alt-D"});
    EXPECT_TRUE(vm.screen_contains(" Directory "));
    EXPECT_TRUE(vm.screen_contains(" zz.txt"));
    keys({"Esc"});
    EXPECT_FALSE(vm.screen_contains(" Directory "));
    EXPECT_EQ(vm.row(10), before);
}

// An empty name in the capture field opens the browser on every file, and the file picked there
// goes on to the usual question about overwriting.
TEST_F(BrowserInTheProgram, F1AndEnterPickTheCaptureFileInTheBrowser) {
    keys({"F1", "Enter"});
    ASSERT_TRUE(vm.screen_contains(" Select File "));
    EXPECT_TRUE(vm.screen_contains("*.*")) << "an empty name asks for every file";
    keys({"End", "Enter"});
    ASSERT_TRUE(vm.screen_contains("File Exists - Overwrite ?"));
    keys({"y"});
    EXPECT_EQ(mark(), "<ON< ");
    keys({"F1"});
    // The second F1 ends the capture. The old text is gone and, as nothing was received, only the
    // DOS end-of-file character is in the file.
    EXPECT_EQ(vm.read_file("zz.txt"), "\x1a");
    expect_no_wildcard_names();
}

// The picker a file-name field opens asks before a delete with No under the
// light bar, so Enter keeps the file.
TEST_F(BrowserInTheProgram, DThenEnterInAPickerKeepsTheFile) {
    keys({"F1", "Enter"});
    ASSERT_TRUE(vm.screen_contains(" Select File "));
    keys({"End", "d"});
    ASSERT_TRUE(vm.screen_contains("Delete File 'zz.txt' ?"));
    keys({"Enter"});
    EXPECT_FALSE(vm.screen_contains("Delete File"));
    EXPECT_EQ(vm.read_file("zz.txt"), "old");
    EXPECT_TRUE(vm.screen_contains(" zz.txt"));
}

TEST_F(BrowserInTheProgram, F1WithAPatternAndEscInTheBrowserLeavesCaptureOff) {
    keys({"F1"});
    vm.type("*.*");
    keys({"Enter"});
    ASSERT_TRUE(vm.screen_contains(" Select File "));
    keys({"Esc"});
    EXPECT_FALSE(vm.screen_contains(" Select File "));
    EXPECT_FALSE(vm.screen_contains("Enter Filename > "));
    EXPECT_EQ(mark(), ">OFF>");
    EXPECT_EQ(capture.capture_active, 0);
    expect_no_wildcard_names();
}

struct FieldCase {
    const char* name;
    std::vector<const char*> keys;  // up to the file-name dialog
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class BrowserFields : public BrowserInTheProgram, public testing::WithParamInterface<FieldCase> {};

// Esc in the browser that a field opened leaves the tool off.
TEST_P(BrowserFields, EscInTheBrowserLeavesTheToolOff) {
    for (const char* k : GetParam().keys) keys({k});
    ASSERT_TRUE(vm.screen_contains("Enter Filename > "));
    keys({"Enter"});
    ASSERT_TRUE(vm.screen_contains(" Select File "));
    keys({"Esc"});
    EXPECT_FALSE(vm.screen_contains("Enter Filename > "));
    EXPECT_EQ(mark(), ">OFF>");
    EXPECT_EQ(capture.capture_active, 0);
    EXPECT_EQ(capture.upload_active, 0);
    EXPECT_TRUE(vm.programs().empty()) << "no editor run";
    EXPECT_EQ(vm.printer(), "") << "no dump";
    expect_no_wildcard_names();
}

INSTANTIATE_TEST_SUITE_P(FileNameFields, BrowserFields,
                         testing::Values(FieldCase{"capture", {"F1"}}, FieldCase{"upload", {"F2"}},
                                         FieldCase{"dump", {"F10", "y", "d"}}, FieldCase{"edit", {"Alt-E"}},
                                         FieldCase{"tnc_input", {"Alt-Q"}}));

}  // namespace
