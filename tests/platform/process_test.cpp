// Host programs are run, waited for, and report how they ended; the
// machine's devices are served while they run.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host.h"
#include "platform/real_host.h"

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

namespace {

// A device with a pipe from the child: each byte it reads is answered on a
// pipe back to the child, as the node answers a station.
class EchoDevice : public Device {
public:
    EchoDevice() {
        EXPECT_EQ(pipe(from_child_), 0);
        EXPECT_EQ(pipe(to_child_), 0);
    }
    ~EchoDevice() override {
        for (int fd : {from_child_[0], from_child_[1], to_child_[0], to_child_[1]}) close(fd);
    }
    void poll_fds(std::vector<pollfd>& fds) override { fds.push_back({from_child_[0], POLLIN, 0}); }
    void service(uint64_t) override {
        pollfd ready{from_child_[0], POLLIN, 0};
        char byte;
        if (poll(&ready, 1, 0) == 1 && read(from_child_[0], &byte, 1) == 1 && write(to_child_[1], "y\n", 2) == 2)
            ++answered_;
    }
    // What the child writes to and reads from.
    std::string child_out() const { return "/dev/fd/" + std::to_string(from_child_[1]); }
    std::string child_in() const { return "/dev/fd/" + std::to_string(to_child_[0]); }
    int answered() const { return answered_; }

private:
    int from_child_[2];
    int to_child_[2];
    int answered_ = 0;
};

}  // namespace

TEST(Process, DevicesAreServedWhileTheChildRuns) {
    RealHost host;
    pc_reset();
    pc_set_host(&host);
    EchoDevice device;
    pc_attach(&device);
    // The child asks and waits for the answer; unanswered, it gives up after
    // ten seconds with status 124.
    std::string script =
        "printf x > " + device.child_out() + "; read answer < " + device.child_in() + "; [ \"$answer\" = y ]";
    int status = process_run({"timeout", "10", "sh", "-c", script}, "", false);
    pc_detach(&device);
    pc_set_host(nullptr);
    EXPECT_EQ(status, 0) << "the device was not served while the child ran";
    EXPECT_EQ(device.answered(), 1);
}

// A program started without waiting runs in the directory given with its
// arguments as they are, and is nobody's child here: the fifo it writes to is
// read until it closes it, so nothing waits on a clock.
TEST(Process, StartedProgramRunsOnItsOwn) {
    char pattern[] = "/tmp/vorn-process-XXXXXX";
    std::string dir = mkdtemp(pattern);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const std::string text = "$(touch owned) `touch owned` \"quoted\"";
    ASSERT_TRUE(process_start({"/bin/sh", "-c", "printf '%s|%s' \"$PPID\" \"$1\" > fifo", "vorn", text}, dir));
    std::ifstream fifo(dir + "/fifo");
    std::stringstream got;
    got << fifo.rdbuf();
    std::string parent = got.str().substr(0, got.str().find('|'));
    EXPECT_EQ(got.str().substr(parent.size() + 1), text);
    EXPECT_NE(parent, std::to_string(getpid())) << "the program would be left for this process to reap";
    EXPECT_FALSE(std::filesystem::exists(dir + "/owned"));
    std::filesystem::remove_all(dir);
}
