// One program at a time on a home: the lock, its holder, and a lock file
// left behind by a program that has ended.
#include "platform/home_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Checks that only one HomeLock at a time holds a home, each test using a fresh temporary
// directory. take() answers with its result and fills in holder or error. The file in the home
// records the holder's process id, but its presence alone does not keep others out.
class HomeLockTest : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the name it chose into it.
        char pattern[] = "/tmp/vorn-lock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Ends in "/" because the lock file's name is appended directly.
        home = std::string(pattern) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(home); }
    std::string lock_file() const {
        std::ifstream in(home + HOME_LOCK_FILE);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string home;
    long holder = -1;
    std::string error;
};

// The process id of a process that has ended.
long ended_process() {
    pid_t pid = fork();
    // _exit skips the exit handlers and buffered output copied from the test process.
    if (pid == 0) _exit(0);
    // Until it is waited for, an ended child still occupies its process id.
    waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

TEST_F(HomeLockTest, SecondTakerIsToldTheHoldersProcess) {
    HomeLock first, second;
    ASSERT_EQ(first.take(home, holder, error), HomeLock::TAKEN) << error;
    EXPECT_EQ(lock_file(), std::to_string(getpid()) + "\n");
    // Two locks within one process exclude each other too.
    EXPECT_EQ(second.take(home, holder, error), HomeLock::IN_USE);
    EXPECT_EQ(holder, static_cast<long>(getpid()));
}

TEST_F(HomeLockTest, ReleasedWithItsHolder) {
    {
        HomeLock first;
        // The lock lasts until the end of this block, where its destructor gives it up.
        ASSERT_EQ(first.take(home, holder, error), HomeLock::TAKEN);
    }
    HomeLock second;
    EXPECT_EQ(second.take(home, holder, error), HomeLock::TAKEN);
}

TEST_F(HomeLockTest, LockFileOfAnEndedProgramBlocksNothing) {
    long gone = ended_process();
    std::ofstream(home + HOME_LOCK_FILE) << gone << "\n";
    HomeLock lock;
    EXPECT_EQ(lock.take(home, holder, error), HomeLock::TAKEN) << error;
    EXPECT_EQ(lock_file(), std::to_string(getpid()) + "\n") << "the new holder's id replaces the old";
}

TEST_F(HomeLockTest, HomeThatIsNotThereIsTakenWithoutAFile) {
    HomeLock lock;
    EXPECT_EQ(lock.take(home + "new/", holder, error), HomeLock::TAKEN);
    EXPECT_FALSE(std::filesystem::exists(home + "new")) << "nothing is made for the lock";
}

TEST_F(HomeLockTest, HomeWhereNoFileCanBeMadeFailsWithTheReason) {
    std::ofstream(home + "plain") << "a file, not a directory";
    HomeLock lock;
    // Nothing can be created below a regular file, whatever the user's permissions.
    EXPECT_EQ(lock.take(home + "plain/", holder, error), HomeLock::FAILED);
    EXPECT_NE(error.find(home + "plain/" + HOME_LOCK_FILE), std::string::npos) << error;
}
