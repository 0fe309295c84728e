// The built program run unattended, as a station of its own: what it tells
// at start, its telnet users, and one program at a time on a home.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "e2e/e2e_support.h"

namespace {

using e2e::TelnetUser;
using e2e::VornProcess;

// Runs the built program to its end (or stops it after a while, status
// 124): its exit code and everything it wrote.
std::string run_vorn(const std::string& args, int& status) {
    std::string out;
    FILE* pipe = popen(("timeout 20 " + std::string(VORN_BINARY) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    int rc = pclose(pipe);
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

class Headless : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it made over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vorn-headless-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        home = dir + "/home";
        int status = -1;
        run_vorn("--home " + home + " --call G0ABC --init", status);
        // A failed ASSERT in SetUp keeps gtest from running the test body, so no test starts on a
        // half-made home.
        ASSERT_EQ(status, 0);
    }
    void TearDown() override { e2e::remove_dir(dir); }

    // Starts the station unattended with an ephemeral telnet port; the port it tells.
    int start(VornProcess& station) {
        const std::string told = "vorn: stations can telnet to 127.0.0.1:";
        if (!station.expect(told)) return 0;
        station.expect("\n");
        size_t at = station.output().find(told) + told.size();
        return std::stoi(station.output().substr(at));
    }
    // A telnet user logs in with a callsign and connects to the station.
    static void connect_to_station(TelnetUser& user, const std::string& call) {
        ASSERT_TRUE(user.connected());
        ASSERT_TRUE(user.expect("Callsign: ")) << user.received();
        user.send(call + "\r\n");
        ASSERT_TRUE(user.expect("NODE> ")) << user.received();
        user.send("C G0ABC\r\n");
        ASSERT_TRUE(user.expect("[VORN-1.40-$]")) << user.received();
    }
    std::vector<std::string> station_options() const {
        return {"--home", home, "--headless", "--telnet", "127.0.0.1:0"};
    }
    // What lies in the home: every file's size and time of change.
    std::map<std::string, std::pair<uintmax_t, long>> home_files() const {
        std::map<std::string, std::pair<uintmax_t, long>> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home))
            if (e.is_regular_file())
                files[e.path().string()] = {e.file_size(),
                                            static_cast<long>(e.last_write_time().time_since_epoch().count())};
        return files;
    }

    std::string dir, home;
};

}  // namespace

TEST_F(Headless, TellsWhereToTelnetAndAnswersAtOnce) {
    VornProcess station(station_options());
    int port = start(station);
    ASSERT_GT(port, 0) << station.output();
    TelnetUser user(port);
    connect_to_station(user, "G4XYZ");
    EXPECT_TRUE(user.expect("Welcome to G0ABC. Type PMS for the mailbox.")) << user.received();
}

TEST_F(Headless, SecondProgramOnAHomeIsRefusedBeforeItTouchesAFile) {
    VornProcess station(station_options());
    ASSERT_GT(start(station), 0) << station.output();
    auto before = home_files();
    const std::string in_use =
        "vorn: the home directory " + home + "/ is in use by vorn process " + std::to_string(station.pid());
    for (const char* second : {"", " --headless", " --init", " -C"}) {
        int status = -1;
        std::string said = run_vorn("--home " + home + second, status);
        EXPECT_EQ(status, 1) << second;
        EXPECT_NE(said.find(in_use), std::string::npos) << second << ": " << said;
    }
    EXPECT_EQ(home_files(), before) << "the refused programs left the home as it was";
}

TEST_F(Headless, LockLeftByAProgramThatEndedBlocksNothing) {
    {
        // The inner scope ends this station: its destructor sends SIGTERM and waits, so the
        // process is gone before the lock file is looked at.
        VornProcess station(station_options());
        ASSERT_GT(start(station), 0) << station.output();
    }
    ASSERT_TRUE(std::filesystem::exists(home + "/.vorn.lock")) << "the lock file stays behind";
    // With this file removed, finding it again below shows that --init did its work and was not
    // merely let through.
    std::filesystem::remove(home + "/vorn.ct");
    int status = -1;
    std::string said = run_vorn("--home " + home + " --init", status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(std::filesystem::exists(home + "/vorn.ct"));
    VornProcess again(station_options());
    EXPECT_GT(start(again), 0) << again.output();
}

// A stop from outside while a caller is typing a message (its files open)
// ends the program cleanly: every file it had open is closed with it, and
// the sanitizers' leak check, where the build has one, finds nothing.
TEST_F(Headless, StopFromOutsideMidMessageClosesItsFiles) {
    VornProcess station(station_options());
    int port = start(station);
    ASSERT_GT(port, 0) << station.output();
    TelnetUser user(port);
    connect_to_station(user, "G4XYZ");
    if (HasFatalFailure()) return;
    user.send("PMS\r\n");
    ASSERT_TRUE(user.expect("please tell me your name >")) << user.received();
    user.send("John\r\n");
    ASSERT_TRUE(user.expect(")>")) << user.received();
    user.send("SP G0ABC\r\n");
    ASSERT_TRUE(user.expect("Subject:")) << user.received();
    user.send("a test\r\n");
    ASSERT_TRUE(user.expect("Enter Text")) << user.received();
    user.send("the first line\r\n");
    EXPECT_EQ(station.end(), 128 + SIGTERM) << station.output();
    EXPECT_EQ(station.output().find("LeakSanitizer"), std::string::npos) << station.output();
}

// An unattended replay ends by itself once the recording is played out: exit
// 0 and one line of what it played. Played ten times as fast, the caller
// connects at a tenth of a second, greets and leaves a little after.
TEST_F(Headless, ReplayEndsWhenPlayedOutWithASummary) {
    const std::string recording = dir + "/session.rec";
    std::ofstream(recording) << "VORN RECORDING 1\n"
                                "1.000 G4XYZ connect G0ABC\n"
                                "1.000 G4XYZ received [VORN-1.40-$]\\r\n"
                                "2.000 G4XYZ sent Hello\\r\n"
                                "3.000 G4XYZ disconnect\n";
    int status = -1;
    std::string said = run_vorn("--home " + home + " --headless --replay " + recording + " --replay-speed 10", status);
    EXPECT_EQ(status, 0) << said;
    const std::string summary = "vorn: the replay of " + recording + " has ended: 1 station, 6 bytes sent, ";
    EXPECT_EQ(said.rfind(summary, 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_NE(said.find(" seconds\n"), std::string::npos) << said;
    EXPECT_EQ(said.find(" 0 received"), std::string::npos) << "the program greeted the caller: " << said;
}
