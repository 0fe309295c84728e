// The message base through a stop of the program at every file step of the
// operations that change it (appending a message, rewriting the header,
// tidying, deleting a user), each step in turn, and through a full disc at
// every write of an append. After each, the base is opened as the next
// start would open it: the header counts what the files hold, every message
// in the index reads its own text, and no message reported saved is lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/state.h"
#include "harness/vm.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "platform/pc.h"
#include "pms/listing.h"
#include "pms/maintenance.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "pms/users.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/received.h"
#include "terminal/screens.h"

namespace {

// A message of the tests, with whether it is killed.
struct test_message {
    std::string to;
    std::string subject;
    std::vector<std::string> body;
    bool killed = false;
};

// The block a message's record must point at.
std::string block_text(const test_message& m) {
    std::string text = m.to + "\nG0ABC\n" + m.subject + "\n0103/1000\n";
    for (const std::string& line : m.body) text += line + "\n";
    return text + "\x1A";
}

uint16_t body_size(const test_message& m) {
    size_t size = 0;
    for (const std::string& line : m.body) size += line.size();
    return static_cast<uint16_t>(size);
}

pms_user test_user(const std::string& call, uint8_t flags = 0) {
    pms_user u;
    u.call = call;
    u.name = call;
    u.flags = flags;
    return u;
}

const std::vector<pms_user> USERS = {test_user("G0ABC", USER_SYSOP), test_user("G4XYZ"), test_user("G4ANN"),
                                     test_user("G8AAA")};

// Messages 1 to 5; 2 and 4 are killed.
const std::vector<test_message> FIVE = {
    {"G4XYZ", "One", {"first body", "with two lines"}},
    {"ALL", "Two", {"killed"}, true},
    {"G8AAA", "Three", {"third body"}},
    {"G4ANN", "Four", {}, true},
    {"ALL", "Five", {"fifth", "body", "of three lines"}},
};

using PmsCrashKnown = std::map<uint16_t, test_message>;

// The numbers that messages of a list get in a new base, 1 upwards.
std::map<uint16_t, test_message> numbered(const std::vector<test_message>& list) {
    std::map<uint16_t, test_message> known;
    for (size_t i = 0; i < list.size(); ++i) known[static_cast<uint16_t>(i + 1)] = list[i];
    return known;
}

// The critical-error handler of the tests: counts the boxes it stands for
// and answers as told.
int boxes = 0;
int box_answer = CRITICAL_IGNORE;
int counting_handler() {
    ++boxes;
    return box_answer;
}

class PmsCrash : public testing::Test {
protected:
    void SetUp() override {
        program.home_dir = vm.home();
        pms_sysop_call = "G0ABC";
        pms_logging = 1;
        colour_load_colour();
        window_create(11, 80, term_window_normal);
        terminal_window = term_window_normal;
        window_open(terminal_window, 6, 1);
    }
    void TearDown() override {
        dos_test_crash_at_step(0);
        dos_test_fail_write(0, 0);
        dos_set_critical_handler(nullptr);
    }

    // A new base of these users and messages, appended in order through the
    // base itself; the killed ones are killed afterwards.
    void make_base(const std::vector<pms_user>& users, const std::vector<test_message>& messages) {
        std::filesystem::remove_all(vm.home() + "pms");
        std::string user_bytes;
        for (const pms_user& u : users) {
            uint8_t record[PMS_USER_SIZE];
            pms_user_pack(u, record);
            user_bytes.append(reinterpret_cast<char*>(record), sizeof record);
        }
        uint8_t header[PMS_HEADER_SIZE];
        pms_header_pack({static_cast<uint16_t>(users.size()), 0, 0}, header);
        vm.write_file("pms/vornpms.sys", std::string(reinterpret_cast<char*>(header), sizeof header));
        vm.write_file("pms/vornpms.usr", user_bytes);
        vm.write_file("pms/vornpms.idx", "");
        vm.write_file("pms/vornpms.msg", "");
        pms_base.pms_hdr = {};
        ASSERT_EQ(pms_open_base(PmsMode::local), 0);
        for (const test_message& m : messages) ASSERT_EQ(append(m), 0);
        DosFile* index = dos_fopen(pms_file("vornpms.idx"), "r+b");
        for (size_t i = 0; i < messages.size(); ++i) {
            msg_index record;
            if (!messages[i].killed || msg_index_read(index, static_cast<long>(i), record) != 0) continue;
            record.flags |= MSG_KILLED;
            msg_index_write(index, static_cast<long>(i), record);
            --pms_base.pms_hdr.active_count;
        }
        dos_fclose(index);
        pms_rewrite_header();
    }
    // Appends a message; 0 when it is stored.
    static int append(const test_message& m) {
        pms_append a;
        pms_append_begin(a, MSG_PERSONAL, m.to, "G0ABC", m.subject, "0103/1000");
        for (const std::string& line : m.body) pms_append_line(a, line);
        return pms_append_end(a);
    }

    // Runs an operation on the test's thread with the program stopped at a
    // file step; true when it stopped there, false when it ran to its end.
    static bool stopped_at(long step, const std::function<void()>& operation) {
        dos_test_crash_at_step(step);
        bool stopped = false;
        try {
            operation();
        } catch (const DosCrash&) {
            stopped = true;
        }
        dos_test_crash_at_step(0);
        return stopped;
    }
    // The same on the program's thread, for operations that talk to the user.
    bool program_stopped_at(long step, const std::function<void()>& operation) {
        bool stopped = false;
        vm.start([&] {
            pms_io.pms_lost = 0;
            stopped = stopped_at(step, operation);
            return 0;
        });
        EXPECT_TRUE(vm.run_to_exit(60)) << vm.report();
        return stopped;
    }

    // Opens the base as the next start would and checks it whole against
    // the messages that may be in it. The numbers in the index.
    std::set<uint16_t> check_base(const std::map<uint16_t, test_message>& known, const std::string& what) {
        pms_base.pms_hdr = {};
        EXPECT_EQ(pms_open_base(PmsMode::local), 0) << what;
        std::string header = vm.read_file("pms/vornpms.sys"), index = vm.read_file("pms/vornpms.idx"),
                    text = vm.read_file("pms/vornpms.msg");
        EXPECT_EQ(header.size(), PMS_HEADER_SIZE) << what;
        pms_header h = pms_header_unpack(reinterpret_cast<const uint8_t*>(header.data()));
        EXPECT_EQ(index.size() % MSG_INDEX_SIZE, 0u) << what;
        EXPECT_EQ(vm.read_file("pms/vornpms.usr").size(), h.user_count * PMS_USER_SIZE) << what;
        std::set<uint16_t> numbers;
        uint16_t active = 0, previous = 0;
        for (size_t at = 0; at + MSG_INDEX_SIZE <= index.size(); at += MSG_INDEX_SIZE) {
            msg_index m = msg_index_unpack(reinterpret_cast<const uint8_t*>(index.data() + at));
            EXPECT_GT(m.number, previous) << what << ": numbers rise through the index";
            EXPECT_LE(m.number, h.last_number) << what;
            previous = m.number;
            numbers.insert(m.number);
            auto k = known.find(m.number);
            if (k == known.end()) {
                ADD_FAILURE() << what << ": message " << m.number << " was never written";
                continue;
            }
            size_t end = text.find('\x1A', m.text_offset);
            std::string block = end == std::string::npos ? "" : text.substr(m.text_offset, end + 1 - m.text_offset);
            EXPECT_EQ(block, block_text(k->second)) << what << ": message " << m.number << " reads its own text";
            EXPECT_EQ(m.size, body_size(k->second)) << what;
            EXPECT_EQ((m.flags & MSG_KILLED) != 0, k->second.killed) << what;
            if (!(m.flags & MSG_KILLED)) ++active;
        }
        EXPECT_EQ(h.active_count, active) << what;
        for (const char* left : {"vornpms.mrk", "vornpms.cnt", "vornidx.tmp", "vornmsg.tmp", "vornpms.$$$"})
            EXPECT_FALSE(vm.file_exists(std::string("pms/") + left)) << what << ": " << left;
        return numbers;
    }

    // The files of the pms folder, kept to be put back.
    std::map<std::string, std::string> pms_files() const {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(vm.home() + "pms"))
            files[e.path().filename().string()] = vm.read_file("pms/" + e.path().filename().string());
        return files;
    }
    void put_back(const std::map<std::string, std::string>& files) {
        std::filesystem::remove_all(vm.home() + "pms");
        for (const auto& [name, bytes] : files) vm.write_file("pms/" + name, bytes);
    }

    VirtualMachine vm;
};

std::string step_name(long step) { return "stopped at step " + std::to_string(step); }

}  // namespace

// ---- A stop at every step -----------------------------------------------------------------

TEST_F(PmsCrash, AppendStoppedAtEachStepLosesNoSavedMessage) {
    const test_message third{"G4XYZ", "Three", {"one", "two", "three"}};
    const test_message later{"ALL", "Later", {"after the stop"}};
    long step = 1;
    for (;; ++step) {
        make_base(USERS, {FIVE[0], FIVE[1]});
        std::map<uint16_t, test_message> known = numbered({FIVE[0], FIVE[1]});
        bool saved = false;
        bool stopped = stopped_at(step, [&] { saved = append(third) == 0; });
        known[3] = third;
        std::set<uint16_t> present = check_base(known, step_name(step));
        EXPECT_TRUE(present.count(1) && present.count(2)) << step_name(step);
        if (saved) {
            EXPECT_TRUE(present.count(3)) << step_name(step) << ": a saved message is never lost";
        }
        // The message after the stop reads its own text, not what the stop left.
        uint16_t next = static_cast<uint16_t>(pms_base.pms_hdr.last_number + 1);
        EXPECT_EQ(append(later), 0);
        known[next] = later;
        check_base(known, step_name(step) + ", then another message");
        if (!stopped) break;
    }
    EXPECT_GE(step, 9) << "every line, the end mark, the record and the header are steps";
}

TEST_F(PmsCrash, HeaderRewriteStoppedAtEachStepLeavesTheOldOrTheNewHeader) {
    long step = 1;
    for (;; ++step) {
        make_base(USERS, FIVE);
        std::string old_header = vm.read_file("pms/vornpms.sys");
        pms_base.pms_hdr.last_number = 700;
        uint8_t bytes[PMS_HEADER_SIZE];
        pms_header_pack(pms_base.pms_hdr, bytes);
        std::string new_header(reinterpret_cast<char*>(bytes), sizeof bytes);
        bool stopped = stopped_at(step, [] { pms_rewrite_header(); });
        std::string header = vm.read_file("pms/vornpms.sys");
        EXPECT_TRUE(header == old_header || header == new_header)
            << step_name(step) << ": " << testing::PrintToString(header);
        if (!stopped) {
            EXPECT_EQ(header, new_header);
        }
        EXPECT_EQ(check_base(numbered(FIVE), step_name(step)).size(), FIVE.size());
        if (!stopped) break;
    }
    EXPECT_GE(step, 3);
}

// A tidy stopped at any step, and the opening after it stopped at any step of
// its own: the next opening finds the old base or the tidied one, never the
// new text with the old index.
TEST_F(PmsCrash, TidyStoppedAtEachStepLeavesTheOldBaseOrTheTidiedOne) {
    std::map<uint16_t, test_message> known = numbered(FIVE);
    const std::set<uint16_t> old_base = {1, 2, 3, 4, 5}, tidied = {1, 3, 5};
    long step = 1;
    for (;; ++step) {
        make_base(USERS, FIVE);
        bool stopped = program_stopped_at(step, [] { pms_tidy(PmsMode::local); });
        std::map<std::string, std::string> left = pms_files();
        for (long again = 1;; ++again) {
            put_back(left);
            bool stopped_again = stopped_at(again, [] {
                pms_base.pms_hdr = {};
                pms_open_base(PmsMode::local);
            });
            std::string what = step_name(step) + ", the opening after it at step " + std::to_string(again);
            std::set<uint16_t> present = check_base(known, what);
            EXPECT_TRUE(present == old_base || present == tidied) << what << ": " << testing::PrintToString(present);
            if (!stopped) {
                EXPECT_EQ(present, tidied) << what;
            }
            if (!stopped_again) break;
        }
        if (!stopped) break;
    }
    EXPECT_GE(step, 12);
}

TEST_F(PmsCrash, UserDeletionStoppedAtEachStepLeavesTheOldOrTheNewUserFile) {
    auto calls_in_file = [this] {
        std::string file = vm.read_file("pms/vornpms.usr");
        std::vector<std::string> calls;
        for (size_t at = 0; at + PMS_USER_SIZE <= file.size(); at += PMS_USER_SIZE)
            calls.push_back(pms_user_unpack(reinterpret_cast<const uint8_t*>(file.data() + at)).call);
        return calls;
    };
    const std::vector<std::string> old_users = {"G0ABC", "G4XYZ", "G4ANN", "G8AAA"},
                                   new_users = {"G0ABC", "G4XYZ", "G8AAA"};
    long step = 1;
    for (;; ++step) {
        make_base(USERS, FIVE);
        bool stopped = program_stopped_at(step, [] {
            pms.caller_call = "G0ABC";
            pms.pms_vouched = 1;
            pms_find_user(pms.caller_call);
            pms_edit_user(PmsMode::local, " G4ANN D");
        });
        check_base(numbered(FIVE), step_name(step));  // user_count matches the user file
        std::vector<std::string> users = calls_in_file();
        EXPECT_TRUE(users == old_users || users == new_users)
            << step_name(step) << ": " << testing::PrintToString(users);
        if (!stopped) {
            EXPECT_EQ(users, new_users);
        }
        if (!stopped) break;
    }
    EXPECT_GE(step, 8);
}

// ---- A full disc ----------------------------------------------------------------------------

// The disc fills up at each write of an append in turn (the four head lines,
// sixty body lines, the end mark, the record, the header): the operator is
// asked once, the message is not stored, nothing of it stays, and the next
// message, once there is room, reads its own text.
TEST_F(PmsCrash, FullDiscAtEachWriteOfAnAppendAsksOnceAndStoresNothing) {
    test_message long_one{"G4XYZ", "Sixty lines", {}};
    for (int n = 1; n <= 60; ++n) long_one.body.push_back("line " + std::to_string(n) + " of a long message");
    const test_message later{"ALL", "Later", {"with room again"}};
    const int writes = 4 + 60 + 3;
    dos_set_critical_handler(counting_handler);
    box_answer = CRITICAL_IGNORE;
    for (int nth = 1; nth <= writes + 1; ++nth) {
        std::string what = "full at write " + std::to_string(nth);
        make_base(USERS, FIVE);
        std::map<std::string, std::string> before = pms_files();
        pms_header header_before = pms_base.pms_hdr;
        boxes = 0;
        dos_test_fail_write(nth, DOS_FAULT_FULL, true);
        int result = append(long_one);
        dos_test_fail_write(0, 0);
        // The header is written over its old bytes, which a full disc allows.
        bool stored = nth >= writes;
        EXPECT_EQ(result, stored ? 0 : 1) << what;
        EXPECT_EQ(boxes, stored ? 0 : 1) << what;
        std::map<uint16_t, test_message> known = numbered(FIVE);
        if (stored) {
            known[6] = long_one;
        } else {
            EXPECT_EQ(pms_files(), before) << what;
            EXPECT_EQ(pms_base.pms_hdr.last_number, header_before.last_number) << what;
            EXPECT_EQ(pms_base.pms_hdr.active_count, header_before.active_count) << what;
        }
        uint16_t next = static_cast<uint16_t>(pms_base.pms_hdr.last_number + 1);
        EXPECT_EQ(append(later), 0) << what;
        known[next] = later;
        check_base(known, what);
    }
}

// An I/O error or a disc that frees room, answered with ignore or retry.
struct WriteFailureCase {
    const char* what;
    int fault;
    bool lasting;
    int answer;
    bool stored;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.what; }

class PmsWriteFailure : public PmsCrash, public testing::WithParamInterface<WriteFailureCase> {};

TEST_P(PmsWriteFailure, AsksOnceAndStoresTheMessageWholeOrNotAtAll) {
    const WriteFailureCase& c = GetParam();
    const test_message m{"G4XYZ", "Failing", {"one", "two", "three", "four"}};
    make_base(USERS, FIVE);
    std::map<std::string, std::string> before = pms_files();
    dos_set_critical_handler(counting_handler);
    box_answer = c.answer;
    boxes = 0;
    dos_test_fail_write(6, c.fault, c.lasting);  // the second body line
    int result = append(m);
    dos_test_fail_write(0, 0);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result, c.stored ? 0 : 1);
    std::map<uint16_t, test_message> known = numbered(FIVE);
    if (c.stored) {
        known[6] = m;
    } else {
        EXPECT_EQ(pms_files(), before);
    }
    check_base(known, c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PmsWriteFailure,
    testing::Values(WriteFailureCase{"full disc ignored", DOS_FAULT_FULL, true, CRITICAL_IGNORE, false},
                    WriteFailureCase{"io error ignored", DOS_FAULT_IO, false, CRITICAL_IGNORE, false},
                    WriteFailureCase{"io error retried", DOS_FAULT_IO, false, CRITICAL_RETRY, true},
                    WriteFailureCase{"full disc with room again retried", DOS_FAULT_FULL, false, CRITICAL_RETRY, true}),
    [](const testing::TestParamInfo<WriteFailureCase>& test_info) {
        std::string name;
        bool up = true;
        for (const char* p = test_info.param.what; *p; ++p) {
            if (*p == ' ') {
                up = true;
                continue;
            }
            name += up ? static_cast<char>(toupper(*p)) : *p;
            up = false;
        }
        return name;
    });

TEST_F(PmsCrash, UserDeletionOnAFullDiscLeavesTheUserFile) {
    make_base(USERS, FIVE);
    std::map<std::string, std::string> before = pms_files();
    dos_set_critical_handler(counting_handler);
    box_answer = CRITICAL_IGNORE;
    boxes = 0;
    dos_test_fail_write(1, DOS_FAULT_FULL, true);
    program_stopped_at(0, [] {
        pms.caller_call = "G0ABC";
        pms.pms_vouched = 1;
        pms_find_user(pms.caller_call);
        pms_edit_user(PmsMode::local, " G4ANN D");
    });
    dos_test_fail_write(0, 0);
    EXPECT_TRUE(vm.screen_contains("User G4ANN not deleted, disc error !!")) << vm.dump();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(pms_files(), before);
}

// An append stopped after its record and before its header, in a base whose
// index then has the length an index of the earlier layout would have for
// the header's last number (eight records of ten bytes, ten numbers of eight
// bytes): the opening keeps the index and counts the message.
TEST_F(PmsCrash, UnheadedMessageInAnIndexOfTheEarlierLayoutsLengthIsKept) {
    std::vector<test_message> ten;
    for (int n = 1; n <= 10; ++n) ten.push_back({"G4XYZ", "Number " + std::to_string(n), {"body"}, n % 3 == 0});
    make_base(USERS, ten);
    program_stopped_at(0, [] { pms_tidy(PmsMode::local); });
    ASSERT_EQ(vm.read_file("pms/vornpms.idx").size(), 7 * MSG_INDEX_SIZE);
    std::string header = vm.read_file("pms/vornpms.sys");
    const test_message later{"ALL", "Later", {"appended"}};
    ASSERT_EQ(append(later), 0);
    vm.write_file("pms/vornpms.sys", header);  // as the stop before the header's write left it
    std::map<uint16_t, test_message> known;
    for (uint16_t n = 1; n <= 10; ++n)
        if (n % 3 != 0) known[n] = ten[n - 1u];
    known[11] = later;
    std::set<uint16_t> present = check_base(known, "after the stop");
    EXPECT_EQ(present.size(), 8u);
    EXPECT_EQ(pms_base.pms_hdr.last_number, 11);
}

// ---- Kill ------------------------------------------------------------------------------------

namespace {

// The killed flags the index holds now, for the messages known.
void note_killed_in_index(PmsCrashKnown& known, const std::string& index) {
    for (size_t at = 0; at + MSG_INDEX_SIZE <= index.size(); at += MSG_INDEX_SIZE) {
        msg_index m = msg_index_unpack(reinterpret_cast<const uint8_t*>(index.data() + at));
        auto k = known.find(m.number);
        if (k != known.end()) k->second.killed = (m.flags & MSG_KILLED) != 0;
    }
}

// The sysop kills a message at the keyboard.
void kill_number(uint16_t number) {
    pms.caller_call = "G0ABC";
    pms.pms_vouched = 1;
    pms_find_user(pms.caller_call);
    pms_kill(PmsMode::local, " " + std::to_string(number));
}

void kill_third() { kill_number(3); }

}  // namespace

TEST_F(PmsCrash, KillStoppedAtEachStepKillsTheMessageOrLeavesItAndTheCountsAgree) {
    long step = 1;
    for (;; ++step) {
        make_base(USERS, FIVE);
        bool stopped = program_stopped_at(step, kill_third);
        PmsCrashKnown known = numbered(FIVE);
        note_killed_in_index(known, vm.read_file("pms/vornpms.idx"));
        EXPECT_EQ(check_base(known, step_name(step)).size(), FIVE.size());
        if (!stopped) {
            EXPECT_TRUE(known[3].killed) << step_name(step);
            break;
        }
    }
    EXPECT_GE(step, 5) << "the marker, the record, the header and the marker's going are steps";
}

TEST_P(PmsWriteFailure, KillAtEachWriteKillsTheMessageOnlyWhenItSaysSoAndTheCountsAgree) {
    const WriteFailureCase& c = GetParam();
    dos_set_critical_handler(counting_handler);
    box_answer = c.answer;
    // The record's write, then the header's.
    for (int nth = 1; nth <= 2; ++nth) {
        std::string what = std::string(c.what) + " at write " + std::to_string(nth);
        make_base(USERS, FIVE);
        boxes = 0;
        dos_test_fail_write(nth, c.fault, c.lasting);
        program_stopped_at(0, kill_third);
        dos_test_fail_write(0, 0);
        bool said = vm.screen_contains("Message 3 killed");
        PmsCrashKnown known = numbered(FIVE);
        note_killed_in_index(known, vm.read_file("pms/vornpms.idx"));
        check_base(known, what);
        EXPECT_LE(boxes, 1) << what;
        if (said) {
            EXPECT_TRUE(known[3].killed) << what << ": a kill reported is stored";
        }
        if (c.stored) {
            EXPECT_TRUE(known[3].killed) << what;
        }
    }
}

// ---- Many random runs ----------------------------------------------------------------------

// Appends, kills and tidies in a random order, each stopped at a random step
// or run to its end; after each the base is whole and every message saved
// and not killed is there. VORN_CRASH_SEEDS sets how many runs (a few by
// default).
TEST_F(PmsCrash, RandomOperationsStoppedAtRandomStepsKeepEverySavedMessage) {
    const char* seeds_text = std::getenv("VORN_CRASH_SEEDS");
    int seeds = seeds_text ? std::atoi(seeds_text) : 4;
    long stops = 0, operations = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<unsigned>(seed));
        make_base(USERS, FIVE);
        PmsCrashKnown known = numbered(FIVE);
        std::set<uint16_t> saved = {1, 3, 5};  // stored and not killed: never lost
        for (int op = 0; op < 12; ++op) {
            long step = random() % 4 == 0 ? 0 : 1 + static_cast<long>(random() % 20);
            std::string what =
                "seed " + std::to_string(seed) + ", operation " + std::to_string(op) + " " + step_name(step);
            bool stopped = false;
            switch (random() % 3) {
            case 0: {
                uint16_t next = static_cast<uint16_t>(pms_base.pms_hdr.last_number + 1);
                known[next] = {"G4XYZ", "Random " + std::to_string(op), {"line of " + what, "and one more"}};
                bool stored = false;
                stopped = stopped_at(step, [&] { stored = append(known[next]) == 0; });
                if (stored) saved.insert(next);
                break;
            }
            case 1: {
                if (saved.empty()) continue;
                auto victim = std::next(saved.begin(), static_cast<long>(random() % saved.size()));
                uint16_t number = *victim;
                stopped = program_stopped_at(step, [number] {
                    pc_delay(1);  // a wait now and then, as a session has, for the machine's busy-loop check
                    kill_number(number);
                });
                break;
            }
            default:
                stopped = program_stopped_at(step, [] {
                    pc_delay(1);
                    pms_tidy(PmsMode::local);
                });
            }
            ++operations;
            if (stopped) ++stops;
            note_killed_in_index(known, vm.read_file("pms/vornpms.idx"));
            for (auto it = saved.begin(); it != saved.end();) it = known[*it].killed ? saved.erase(it) : std::next(it);
            std::set<uint16_t> present = check_base(known, what);
            for (uint16_t number : saved)
                EXPECT_TRUE(present.count(number)) << what << ": saved message " << number << " is lost";
            if (HasFailure()) return;
        }
    }
    RecordProperty("operations", static_cast<int>(operations));
    RecordProperty("stops", static_cast<int>(stops));
    std::printf("%d runs, %ld operations, %ld of them stopped\n", seeds, operations, stops);
}
