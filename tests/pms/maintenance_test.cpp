// Tidying the message base: killed messages go, the others keep their
// numbers, flags and text, and the files stay consistent.
#include "pms/maintenance.h"

#include <gtest/gtest.h>

#include "base/state.h"
#include "harness/vm.h"
#include "platform/dos_faults.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/screens.h"

namespace {

// Builds a fresh base of three messages for each test. Commands then go through run() and the
// results are read back as raw file bytes, so a test checks what reached the disc and not only the
// state held in memory.
class PmsTidy : public testing::Test {
protected:
    void SetUp() override {
        program.home_dir = vm.home();
        pms_sysop_call = "G0ABC";
        pms.pms_vouched = 1;  // the sysop is at the keyboard
        vm.write_file("pms/vornpms.day", "");
        colour_load_colour();
        window_create(11, 80, term_window_normal);
        terminal_window = term_window_normal;
        window_open(terminal_window, 6, 1);
        // A fatal failure here ends SetUp, and the test body is then skipped, so no test goes on
        // without an open base.
        ASSERT_EQ(pms_open_base(PmsMode::local), 0);
        const char* bodies[] = {"first body", "second body", "third body"};
        // The three messages sit at index positions 0 to 2 and get the numbers 1 to 3. Title and
        // body line share the same words, so a search for "second" in the text file covers both.
        for (const char* body : bodies) {
            pms_append a;
            pms_append_begin(a, MSG_PERSONAL, "G4XYZ", "G0ABC", body, "0503/1403");
            pms_append_line(a, body);
            pms_append_end(a);
        }
    }
    // Sets flags on the message at an index position.
    void flag(long position, uint16_t flags) {
        // Update mode keeps the existing contents, so a single record can be read and written back
        // in place.
        DosFile* index = dos_fopen(pms_file("vornpms.idx"), "r+b");
        msg_index m;
        ASSERT_EQ(msg_index_read(index, position, m), 0);
        // Flags are added to those already set, so MSG_PERSONAL from the append stays. Only the
        // index record changes: a test that kills a message and relies on the header count must
        // lower active_count itself.
        m.flags |= flags;
        msg_index_write(index, position, m);
        dos_fclose(index);
    }
    // Runs body on the program's thread.
    void run(std::function<void()> body) {
        // The body is copied into the thread's function. Callers may still capture their locals by
        // reference, because run() waits for the program to exit before it returns.
        vm.start([body] {
            body();
            return 0;
        });
        // A fatal assertion in a helper leaves only the helper, so the calling test carries on
        // with its own checks after a failure here.
        ASSERT_TRUE(vm.run_to_exit(10));
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(PmsTidy, KilledMessagesGoAndTheOthersKeepTheirNumbersAndText) {
    // Positions count from 0, so position 1 is message 2 and position 2 is message 3.
    flag(1, MSG_KILLED);
    flag(2, MSG_READ);
    pms_base.pms_hdr.active_count = 2;
    pms_rewrite_header();
    run([] { pms_tidy(PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains("There are 2 active messages"));
    std::string index = vm.read_file("pms/vornpms.idx"), text = vm.read_file("pms/vornpms.msg");
    // This has to be fatal: the lines below unpack two whole records from the string and would
    // read past its end if it were shorter.
    ASSERT_EQ(index.size(), 2 * MSG_INDEX_SIZE);
    msg_index first = msg_index_unpack(reinterpret_cast<const uint8_t*>(index.data()));
    // Message 3 has moved up from the third record to the second, while its number and flags are
    // expected to be unchanged.
    msg_index third = msg_index_unpack(reinterpret_cast<const uint8_t*>(index.data()) + MSG_INDEX_SIZE);
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(third.number, 3);
    EXPECT_EQ(third.flags, MSG_PERSONAL | MSG_READ);
    EXPECT_EQ(first.text_offset, 0u);
    // Message 3 is the last block, so everything from its offset to the end of the file belongs to
    // it: to, from, title, time, body and a closing 0x1A byte. A stale offset would start the text
    // in the wrong place.
    EXPECT_EQ(text.substr(third.text_offset), "G4XYZ\nG0ABC\nthird body\n0503/1403\nthird body\n\x1a");
    EXPECT_EQ(text.find("second"), std::string::npos);
    std::string header = vm.read_file("pms/vornpms.sys");
    pms_header h = pms_header_unpack(reinterpret_cast<const uint8_t*>(header.data()));
    EXPECT_EQ(h.active_count, 2);
    EXPECT_EQ(h.last_number, 3) << "numbers are never handed out again";
    EXPECT_FALSE(vm.file_exists("pms/vornidx.tmp"));
    EXPECT_FALSE(vm.file_exists("pms/vornmsg.tmp"));
    EXPECT_NE(vm.read_file("pms/vornpms.log").find("Tidied message base\r\n"), std::string::npos);
}

TEST_F(PmsTidy, OnlyTheSysopTidiesAndOthersGetNoAnswer) {
    flag(0, MSG_KILLED);
    std::string before = vm.read_file("pms/vornpms.idx");
    // Replacing the whole user clears any flags left from opening the base, so the call alone
    // decides the first half of the test.
    pms_base.current_user = pms_user{};
    pms_base.current_user.call = "G4XYZ";
    run([] { pms_command("T", PmsMode::local); });
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"), before);
    EXPECT_FALSE(vm.screen_contains("tidying"));
    // The call stays G4XYZ and only the flag is added, which shows that the flag is enough. Unlike
    // the test above, active_count is not set to 2 beforehand, yet 2 is the expected answer.
    pms_base.current_user.flags = USER_SYSOP;
    run([] { pms_command("T", PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains("There are 2 active messages"));
}

// EM n letter on message 2 (personal, unread, not forwarded, alive).
struct EditCase {
    const char* command;
    uint16_t flags;   // of message 2 afterwards
    uint16_t active;  // active_count afterwards
    const char* answer;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditCase. Failures then show the command instead of the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.command; }

class PmsEditMessage : public PmsTidy, public testing::WithParamInterface<EditCase> {};

TEST_P(PmsEditMessage, ChangesTheStatus) {
    pms_base.pms_hdr.active_count = 3;
    pms_rewrite_header();
    pms_base.current_user.flags = USER_SYSOP;
    std::string command = GetParam().command;
    run([&] { pms_command(command, PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains(GetParam().answer)) << vm.dump();
    std::string index = vm.read_file("pms/vornpms.idx");
    // One record into the index is message 2. The refused commands are checked against it too, and
    // must leave it with MSG_PERSONAL alone.
    msg_index m = msg_index_unpack(reinterpret_cast<const uint8_t*>(index.data()) + MSG_INDEX_SIZE);
    EXPECT_EQ(m.flags, GetParam().flags);
    std::string header = vm.read_file("pms/vornpms.sys");
    EXPECT_EQ(pms_header_unpack(reinterpret_cast<const uint8_t*>(header.data())).active_count, GetParam().active);
}

// K is the only case that lowers the count, from 3 to 2. P takes MSG_PERSONAL off a message that
// has it, and A on a living message must not count it twice. The lower-case row shows that case
// does not matter.
INSTANTIATE_TEST_SUITE_P(Letters, PmsEditMessage,
                         testing::Values(EditCase{"EM 2 R", MSG_PERSONAL | MSG_READ, 3, "Message 2 edited OK"},
                                         EditCase{"em 2 f", MSG_PERSONAL | MSG_FORWARDED, 3, "Message 2 edited OK"},
                                         EditCase{"EM 2 K", MSG_PERSONAL | MSG_KILLED, 2, "Message 2 edited OK"},
                                         EditCase{"EM 2 P", 0, 3, "Message 2 edited OK"},
                                         EditCase{"EM 2 A", MSG_PERSONAL, 3, "Message 2 edited OK"},
                                         EditCase{"EM 2 Q", MSG_PERSONAL, 3, "Use EM <message> U, R, F, N, A, K or P"},
                                         EditCase{"EM 9 R", MSG_PERSONAL, 3, "Message 9 not on system !!"},
                                         EditCase{"EM", MSG_PERSONAL, 3, "You forgot to give me a message number !!"}),
                         [](const testing::TestParamInfo<EditCase>& test_info) {
                             // Test names may not hold spaces, so only letters and digits are
                             // kept: "EM 2 R" becomes EM2R. Two commands that differ only in other
                             // characters would clash.
                             std::string name;
                             for (const char* p = test_info.param.command; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// Reviving is the one edit that raises the count: from 2 back to 3.
TEST_F(PmsTidy, KilledMessageComesBackAndCountsAgain) {
    flag(1, MSG_KILLED);
    pms_base.pms_hdr.active_count = 2;
    pms_rewrite_header();
    pms_base.current_user.flags = USER_SYSOP;
    run([] { pms_command("EM 2 A", PmsMode::local); });
    std::string header = vm.read_file("pms/vornpms.sys");
    EXPECT_EQ(pms_header_unpack(reinterpret_cast<const uint8_t*>(header.data())).active_count, 3);
}

TEST_F(PmsTidy, NextMessageNumber) {
    pms_base.current_user.flags = USER_SYSOP;
    pms_base.pms_hdr.active_count = 3;
    pms_rewrite_header();
    // Numbers 1 to 3 are taken, so 4 is the lowest next number that cannot repeat one.
    run([] { pms_command("EM 3 S", PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains("It must be at least 4 !!"));
    run([] { pms_command("EM 100 S", PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains("Edited next message number to 100 OK"));
    std::string header = vm.read_file("pms/vornpms.sys");
    // The header stores the last number given out, not the next one, so a next number of 100 is
    // kept as 99.
    EXPECT_EQ(pms_header_unpack(reinterpret_cast<const uint8_t*>(header.data())).last_number, 99);
}

// Numbers are sixteen bits in the files: a next number that does not fit is
// refused and changes nothing.
TEST_F(PmsTidy, NextMessageNumberFitsInSixteenBits) {
    pms_base.current_user.flags = USER_SYSOP;
    std::string before = vm.read_file("pms/vornpms.sys");
    // 65536 is the first value that sixteen bits cannot hold, and 99999999999 does not fit in
    // thirty-two bits either, so a conversion that wraps round would be noticed.
    for (const char* command : {"EM 65536 S", "EM 99999999999 S"}) {
        run([command] { pms_command(command, PmsMode::local); });
        EXPECT_TRUE(vm.screen_contains("It must be at most 65535 !!")) << command << "\n" << vm.dump();
        EXPECT_EQ(vm.read_file("pms/vornpms.sys"), before) << command;
        // Both commands expect the same words, so the first answer must be gone before the second
        // is looked for.
        window_clear(terminal_window);
    }
    run([] { pms_command("EM 65535 S", PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains("Edited next message number to 65535 OK"));
    std::string header = vm.read_file("pms/vornpms.sys");
    EXPECT_EQ(pms_header_unpack(reinterpret_cast<const uint8_t*>(header.data())).last_number, 65534);
}

// The disc fills up at each write of a tidy in turn (a record and a block for
// each of the two messages kept, then the marker of the replacements): the
// operator is asked once, the base stays as it was, and no file of the tidy
// is left; with room again, the tidy is made.
TEST_F(PmsTidy, FullDiscAtEachWriteLeavesTheBaseAsItWas) {
    flag(1, MSG_KILLED);
    pms_base.pms_hdr.active_count = 2;
    pms_rewrite_header();
    pms_base.current_user.flags = USER_SYSOP;
    // Static, so that the handler below can count without capturing anything.
    static int boxes;
    dos_set_critical_handler([] {
        ++boxes;
        return CRITICAL_IGNORE;
    });
    auto files = [this] {
        return vm.read_file("pms/vornpms.sys") + "|" + vm.read_file("pms/vornpms.idx") + "|" +
               vm.read_file("pms/vornpms.msg");
    };
    const std::string before = files();
    // Two kept messages with two writes each make four, and the marker is the fifth.
    for (int nth = 1; nth <= 5; ++nth) {
        boxes = 0;
        dos_test_fail_write(nth, DOS_FAULT_FULL, true);
        run([] { pms_tidy(PmsMode::local); });
        // Turns the fault off before the files are examined, so it cannot carry over into later
        // writes.
        dos_test_fail_write(0, 0);
        EXPECT_TRUE(vm.screen_contains("Base not tidied, disc error !!")) << "full at write " << nth;
        EXPECT_EQ(boxes, 1) << "full at write " << nth;
        EXPECT_EQ(files(), before) << "full at write " << nth;
        for (const char* left : {"pms/vornidx.tmp", "pms/vornmsg.tmp", "pms/vornpms.mrk"})
            EXPECT_FALSE(vm.file_exists(left)) << "full at write " << nth << ": " << left;
        window_clear(terminal_window);
    }
    dos_set_critical_handler(nullptr);
    // Message 2 is still marked killed after the five failed rounds, so this run has the same work
    // to do.
    run([] { pms_tidy(PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains("There are 2 active messages"));
    EXPECT_EQ(vm.read_file("pms/vornpms.idx").size(), 2 * MSG_INDEX_SIZE);
}

TEST_F(PmsTidy, EditingMessagesIsTheSysops) {
    pms_base.current_user = pms_user{};
    pms_base.current_user.call = "G4XYZ";
    std::string before = vm.read_file("pms/vornpms.idx");
    run([] { pms_command("EM 2 K", PmsMode::local); });
    // The answer is the one for an unknown command, so the caller is not told that EM exists.
    EXPECT_TRUE(vm.screen_contains("Unrecognised command 'EM 2 K'"));
    EXPECT_EQ(vm.read_file("pms/vornpms.idx"), before);
}

TEST_F(PmsTidy, MessageWrittenToAFileOfAnArea) {
    vm.write_file("files/keep", "");
    // Areas are lettered from A at index 0, so index 2 is area C in the commands below.
    file_area[2] = {vm.home() + "files\\", "Files", 0, 0};
    pms_base.current_user.flags = USER_SYSOP;
    run([] { pms_command("F 3 C NOTE.TXT", PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains("Message converted ok"));
    // Lines end in CR LF here, though the base keeps them with a bare LF, and the 0x1A that closes
    // the stored text is not carried over.
    EXPECT_EQ(vm.read_file("files/NOTE.TXT"),
              "Msg     : 3\r\nTo      : G4XYZ\r\nFrom    : G0ABC\r\nTime    : 0503/1403\r\nSubject : third body\r\n\r\n"
              "third body\r\n");
    // The lower-case name is matched and reported in upper case, so it meets the file made above.
    run([] { pms_command("F 3 C note.txt", PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains("File 'NOTE.TXT' already exists !!"));
}

TEST_F(PmsTidy, MessageFileNameCannotLeaveItsArea) {
    vm.write_file("files/keep", "");
    file_area[2] = {vm.home() + "files\\", "Files", 0, 0};
    pms_base.current_user.flags = USER_SYSOP;
    // Only the part after the last backslash counts as the name, so the file lands in the area
    // itself.
    run([] { pms_command("F 1 C ..\\..\\ESCAPE.TXT", PmsMode::local); });
    EXPECT_TRUE(vm.file_exists("files/ESCAPE.TXT"));
    EXPECT_FALSE(vm.file_exists("ESCAPE.TXT"));
    // Nothing usable is left of this name once drive and path are gone, so it is answered as if
    // none had been given.
    run([] { pms_command("F 1 C C:\\..", PmsMode::local); });
    EXPECT_TRUE(vm.screen_contains("You forgot to tell me what to call it !!"));
}

TEST_F(PmsTidy, MessageToFileAnswers) {
    struct Case {
        const char* command;
        const char* answer;
    };
    pms_base.current_user.flags = USER_SYSOP;
    file_area[2] = {vm.home() + "files\\", "Files", 0, 0};
    // Area E has a path but an empty description, while index 3, area D, is not filled in at all.
    // Both must count as not active.
    file_area[4] = {vm.home() + "files\\", "", 0, 0};
    for (const Case& c :
         {Case{"F", "You forgot to tell me which message to convert !!"}, Case{"F 7 C X", "Message 7 not on system !!"},
          Case{"F 1", "You forgot to specify a file area!!"}, Case{"F 1 3", "Please specify the area as A to Z !!"},
          Case{"F 1 D X", "Area D not active !!"},
          Case{"F 1 E X", "Area E not active !!"},  // a path without a description
          Case{"F 1 C", "You forgot to tell me what to call it !!"}}) {
        run([&] { pms_command(c.command, PmsMode::local); });
        EXPECT_TRUE(vm.screen_contains(c.answer)) << c.command << "\n" << vm.dump();
        window_clear(terminal_window);
    }
}
