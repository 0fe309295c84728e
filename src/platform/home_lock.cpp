#include "platform/home_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

const char HOME_LOCK_FILE[] = ".vorn.lock";

namespace {

// How long to wait for a program that has just taken the lock to write its
// process id beside it, in steps.
constexpr int HOLDER_STEPS = 100;
constexpr useconds_t HOLDER_STEP_US = 10'000;

// The process id written in the lock file, or 0.
long read_holder(int fd) {
    char text[32] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

// The holder's process id, given a moment to appear when it has only just
// taken the lock.
long wait_for_holder(int fd) {
    long holder = read_holder(fd);
    for (int step = 0; holder <= 0 && step < HOLDER_STEPS; ++step) {
        usleep(HOLDER_STEP_US);
        holder = read_holder(fd);
    }
    return holder > 0 ? holder : 0;
}

// Writes this process's id into the lock file, in place of an old one.
void write_holder(int fd) {
    std::string text = std::to_string(static_cast<long>(getpid())) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0) {
        // The lock is held all the same; only the id for the message is missing.
    }
}

}  // namespace

HomeLock::~HomeLock() {
    if (fd_ >= 0) close(fd_);
}

HomeLock::Result HomeLock::take(const std::string& home, long& holder, std::string& error) {
    holder = 0;
    struct stat st {};
    if (stat(home.c_str(), &st) != 0 && errno == ENOENT) return TAKEN;
    std::string path = home + HOME_LOCK_FILE;
    // Not passed on to the programs the station runs, which could outlive it.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return FAILED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int why = errno;
        if (why == EWOULDBLOCK) holder = wait_for_holder(fd);
        close(fd);
        if (why == EWOULDBLOCK) return IN_USE;
        error = "cannot lock " + path + ": " + std::strerror(why);
        return FAILED;
    }
    write_holder(fd);
    fd_ = fd;
    return TAKEN;
}
