// The Linux options in front of the program's own.
#include "options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "harness/env_guard.h"

namespace {

// Puts the program name in front, as in a real argument list, and checks that the parser accepts
// or refuses the line as ok says. After a refusal the returned options mean nothing, and the
// callers that expect one ignore them.
LaunchOptions parse(std::vector<std::string> args, bool ok = true) {
    args.insert(args.begin(), "vorn");
    LaunchOptions out;
    std::string error;
    EXPECT_EQ(parse_launch_options(args, out, error), ok) << error;
    return out;
}

}  // namespace

TEST(LaunchOptions, ProgramOptionsFollowTheLinuxOnes) {
    LaunchOptions o = parse({"--mono", "--home", "/srv/st", "-s", "x.scr", "--headless"});
    EXPECT_TRUE(o.mono);
    EXPECT_FALSE(o.headless) << "options after the first program option belong to the program";
    EXPECT_EQ(o.home, "/srv/st/");
    EXPECT_EQ(o.program_args, (std::vector<std::string>{"-s", "x.scr", "--headless"}));
    // The "--" ends the Linux options and is itself dropped, so "--odd" reaches the program
    // instead of being refused as unknown.
    o = parse({"--headless", "--", "--odd"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.program_args, std::vector<std::string>{"--odd"});
}

TEST(LaunchOptions, HomeComesFromTheEnvironmentWhenNotGiven) {
    EnvGuard kept({"VORN_HOME", "XDG_DATA_HOME", "HOME"});
    // The variables are tried in the order VORN_HOME, XDG_DATA_HOME, HOME, and each is unset
    // before the next is tested, since an earlier one would win. VORN_HOME names the home itself,
    // while the other two are only the base of a longer path.
    setenv("VORN_HOME", "/tmp/vh", 1);
    EXPECT_EQ(parse({}).home, "/tmp/vh/");
    unsetenv("VORN_HOME");
    setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(parse({}).home, "/tmp/xdg/vorn/");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/op", 1);
    EXPECT_EQ(parse({}).home, "/home/op/.local/share/vorn/");
}

TEST(LaunchOptions, DrivesAndPrinter) {
    LaunchOptions o = parse({"--drive", "d=/tmp", "--drive", "C=/", "--printer", "|lp -d office"});
    ASSERT_EQ(o.drives.size(), 2u);
    // Drives are numbered from A as 0, in either case of letter, so "d" is 3 and "C" is 2.
    EXPECT_EQ(o.drives[0], (std::pair<int, std::string>{3, "/tmp"}));
    EXPECT_EQ(o.drives[1].first, 2);
    EXPECT_EQ(o.printer, "|lp -d office");
}

TEST(LaunchOptions, BadOptionsAreRefused) {
    // Each inner list is a command line of its own: an unknown option, options without their
    // value, a drive name of two letters, a directory that does not exist, and a digit for a
    // drive.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--bogus"},
                                                                              {"--home"},
                                                                              {"--drive", "CC=/tmp"},
                                                                              {"--drive", "C=/no/such/dir"},
                                                                              {"--drive", "1=/tmp"},
                                                                              {"--printer"}})
        parse(bad, false);
}

TEST(LaunchOptions, RelativeHomeIsHeldWhole) {
    std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(parse({"--home", "st"}).home, here + "/st/") << "the program's current directory is the home itself";
    // The ".." is resolved in the path's text, so "a" need not exist, and a "/" already at the end
    // is not doubled.
    EXPECT_EQ(parse({"--home", "a/../st/"}).home, here + "/st/");
}

TEST(LaunchOptions, RadioAndRoutes) {
    LaunchOptions o = parse({"--agw", "127.0.0.1:8001", "--agw-port", "2", "--route", "GB7AAA=bbs.example:6300",
                             "--route", "GB7BBB=127.0.0.1:23"});
    EXPECT_EQ(o.agw, "127.0.0.1:8001");
    EXPECT_EQ(o.agw_port, 2);
    EXPECT_EQ(o.routes, (std::vector<std::string>{"GB7AAA=bbs.example:6300", "GB7BBB=127.0.0.1:23"}));
    EXPECT_EQ(parse({}).agw_port, 1) << "the first radio port unless told";
    for (const char* bad : {"0", "x", "", "-1", "1234"}) {
        // Failures are raised inside parse, at the same line for every value, so the trace is what
        // tells which value failed.
        SCOPED_TRACE(bad);
        parse({"--agw-port", bad}, false);
    }
    parse({"--route"}, false);
}

TEST(LaunchOptions, NotificationsLogsAndRecordings) {
    LaunchOptions o = parse({"--notify", "notify-send", "--qso-log", "--record", "today.rec", "--replay",
                             "yesterday.rec", "--replay-speed", "20"});
    EXPECT_EQ(o.notify, "notify-send");
    EXPECT_TRUE(o.qso_log);
    EXPECT_EQ(o.record, "today.rec");
    EXPECT_EQ(o.replay, "yesterday.rec");
    EXPECT_EQ(o.replay_speed, 20);
    EXPECT_EQ(parse({}).replay_speed, 1) << "real time unless told";
    EXPECT_FALSE(parse({}).qso_log);
    // The empty string is a value that is present but not a number, unlike the option with no
    // value at all tested below.
    for (const char* bad : {"0", "x", "", "-2", "10000"}) {
        SCOPED_TRACE(bad);
        parse({"--replay-speed", bad}, false);
    }
    parse({"--notify"}, false);
    parse({"--record"}, false);
}

TEST(LaunchOptions, UsageFitsAnEightyColumnTerminal) {
    std::string usage = launch_usage();
    for (size_t at = 0, end; at < usage.size(); at = end + 1) {
        // The distance to the newline is the line's length without it, so 79 characters is the
        // longest that passes.
        end = usage.find('\n', at);
        EXPECT_LT(end - at, 80u) << usage.substr(at, end - at);
    }
}
