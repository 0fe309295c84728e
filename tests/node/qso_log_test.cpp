// The QSO log: a connection's lines both ways with their GMT times, in a
// file per station and day under log/.
#include "node/qso_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <vector>

#include "harness/settings.h"
#include "harness/vm.h"
#include "platform/signals.h"

namespace {

// Runs the whole program on a virtual machine with the log opened before it starts, so a
// connection is logged from its first line. The tests move the machine's clock and compare the
// files it leaves.
class QsoLogTest : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.node().qso_log_open(vm.home() + "log/");
        vm.write_file("vorn.cfg", main_settings());
        // The text sent to callers on connecting; it appears in the log as a line from G0ABC.
        vm.write_file("vorn.ct", "Welcome\r\n");
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(QsoLogTest, BothWaysWithTheirTimes) {
    Station& s = vm.station("G4XYZ-1");
    vm.set_clock(2024, 3, 1, 10, 0, 0);
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(vm.expect_received(s, "Welcome\r"));
    vm.run_for(5);
    // The second part has no CR, so it is held until more text or the end of the connection. It is
    // logged at 10:01:06, when the station leaves, and not at 10:00:05 when it came.
    vm.send(s, "Hello there\rand a part line");
    vm.run_for(60);
    vm.type("Hi\r");
    vm.run_for(1);
    vm.disconnect(s);
    vm.run_for(2);
    EXPECT_EQ(vm.read_file("log/G4XYZ-1-20240301.txt"),
              "10:00:00 *** G4XYZ-1 connected to G0ABC\n"
              "10:00:00 G0ABC: [VORN-1.40-$]\n"
              "10:00:00 G0ABC: Welcome\n"
              "10:00:05 G4XYZ-1: Hello there\n"
              "10:01:05 G0ABC: Hi\n"
              "10:01:06 G4XYZ-1: and a part line\n"
              "10:01:06 *** G4XYZ-1 disconnected\n");
}

TEST_F(QsoLogTest, EachDayHasItsFile) {
    Station& s = vm.station("G4XYZ");
    vm.set_clock(2024, 3, 1, 23, 59, 58);
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    // The clock passes midnight during the connection. The new line opens the second day's file,
    // at position 0, with no heading carried over.
    vm.set_clock(2024, 3, 2, 0, 0, 1);
    vm.send(s, "After midnight\r");
    vm.run_for(1);
    EXPECT_NE(vm.read_file("log/G4XYZ-20240301.txt").find("23:59:58 *** G4XYZ connected to G0ABC\n"),
              std::string::npos);
    EXPECT_EQ(vm.read_file("log/G4XYZ-20240302.txt").find("00:00:01 G4XYZ: After midnight\n"), 0u);
}

TEST(QsoLogFile, TheCallIsMadeSafeAsAFileName) {
    Node node;
    QsoLog log(node, "/var/qso/");
    const int64_t day = 1734652800000;  // 2024-12-20 00:00:00 GMT
    EXPECT_EQ(log.file_of("G4XYZ-12", day), "/var/qso/G4XYZ-12-20241220.txt");
    EXPECT_EQ(log.file_of("../../etc/x", day + 86399999), "/var/qso/______etc_x-20241220.txt");
    EXPECT_EQ(log.file_of("", day), "/var/qso/_-20241220.txt");
}

namespace {

// The lines of a log file without their times; a file that does not end in
// a whole line gives a last line of "(torn)".
std::vector<std::string> logged_texts(const std::string& file) {
    std::vector<std::string> texts;
    size_t pos = 0;
    while (pos < file.size()) {
        size_t end = file.find('\n', pos);
        if (end == std::string::npos) return texts.push_back("(torn)"), texts;
        texts.push_back(file.substr(pos + 9, end - pos - 9));  // after "HH:MM:SS "
        pos = end + 1;
    }
    return texts;
}

}  // namespace

// A disc that fills at any byte of a line (the file size limit stands for
// it) keeps none of that line, and the lines after it, once there is room,
// are whole lines of their own.
TEST(QsoLogDisc, ALineIsWrittenWholeOrNotAtAll) {
    signals_ignore_file_size();
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const std::string spoken = "A line that meets a full disc\r";
    const size_t line_size = 9 + std::string("G4XYZ: ").size() + spoken.size();  // time, speaker, text, "\n"
    for (size_t room = 0; room < line_size; ++room) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        VirtualMachine vm;
        vm.node().set_own_call("G0ABC");
        QsoLog log(vm.node(), vm.home() + "log/");
        log.tap_open(0, "G4XYZ", "G0ABC");
        std::string file = log.file_of("G4XYZ", pc_gmt_wall_ms());
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        struct rlimit full = old;
        full.rlim_cur = static_cast<rlim_t>(st.st_size) + room;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        log.tap_bytes(0, "G4XYZ", true, spoken);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        log.tap_close(0, "G4XYZ", true);
        EXPECT_EQ(logged_texts(vm.read_file("log/" + file.substr(file.rfind('/') + 1))),
                  (std::vector<std::string>{"*** G4XYZ connected to G0ABC", "*** G4XYZ disconnected"}));
    }
}

namespace {

// The permission bits of a file; -1 when it is not there.
int mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Runs make under the umask mask, giving the old one back after.
template <typename F>
void with_umask(mode_t mask, F make) {
    mode_t old = umask(mask);
    make();
    umask(old);
}

}  // namespace

// A script's BBS password passes through the log in the clear: a new file,
// and one that was there, are the owner's alone, whatever the umask.
TEST(QsoLogFile, IsReadableByTheOwnerOnly) {
    for (mode_t mask : {mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        VirtualMachine vm;
        QsoLog log(vm.node(), vm.home() + "log/");
        std::string file = log.file_of("G4XYZ", pc_gmt_wall_ms());
        with_umask(mask, [&] { log.tap_open(0, "G4XYZ", "G0ABC"); });
        EXPECT_EQ(mode_of(file), 0600);
    }
}

TEST(QsoLogFile, AFileThatWasThereKeepsItsLinesAndIsMadePrivate) {
    VirtualMachine vm;
    QsoLog log(vm.node(), vm.home() + "log/");
    std::string file = log.file_of("G4XYZ", pc_gmt_wall_ms());
    std::string name = "log/" + file.substr(file.rfind('/') + 1);
    vm.write_file(name, "09:00:00 *** G4XYZ connected to G0ABC\n");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    with_umask(0, [&] { log.tap_close(0, "G4XYZ", true); });
    EXPECT_EQ(vm.read_file(name).rfind("09:00:00 *** G4XYZ connected to G0ABC\n", 0), 0u) << vm.read_file(name);
    EXPECT_EQ(mode_of(file), 0600);
}
