// Host programs are run, waited for, and report how they ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"

TEST(Process, ExitStatusSignalAndMissingProgram) {
    EXPECT_EQ(process_run({"sh", "-c", "exit 3"}, "", false), 3);
    EXPECT_EQ(process_run({"sh", "-c", "kill -TERM $$"}, "", false), 128 + 15);
    EXPECT_EQ(process_run({"/no/such/program"}, "", false), -1);
    EXPECT_EQ(process_run({}, "", false), -1);
}

TEST(Process, RunsInTheDirectoryGiven) {
    char pattern[] = "/tmp/vorn-process-XXXXXX";
    std::string dir = mkdtemp(pattern);
    ASSERT_EQ(process_run({"sh", "-c", "pwd > where"}, dir, false), 0);
    std::ifstream in(dir + "/where");
    std::string where;
    std::getline(in, where);
    EXPECT_EQ(std::filesystem::canonical(where), std::filesystem::canonical(dir));
    std::filesystem::remove_all(dir);
}

TEST(Process, ExistsLooksOnThePath) {
    EXPECT_TRUE(process_exists("sh"));
    EXPECT_TRUE(process_exists("/bin/sh"));
    EXPECT_FALSE(process_exists("no-such-program-here"));
}
