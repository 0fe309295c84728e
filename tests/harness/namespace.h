// Tests against real programs that listen on network ports (radio software,
// a BBS) run them in a network namespace of the test's own, with only the
// loopback interface: their ports are nobody else's, and nothing outside
// reaches them. The namespace is made in a child process, so that the test
// process keeps its own; the child reports what happened through a pipe.
#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace netns {

// The child's exit code when the test cannot run here; its report says why.
constexpr int SKIP = 77;
// The child's exit code when it died instead of reporting.
constexpr int DIED = -1;

// Enters a network namespace of our own with the loopback interface up.
inline bool enter(std::string& why) {
    int flags = CLONE_NEWNET | (geteuid() == 0 ? 0 : CLONE_NEWUSER);
    if (::unshare(flags) != 0) {
        why = std::string("no network namespace: ") + std::strerror(errno);
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, true) &&
              ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    if (fd >= 0) ::close(fd);
    if (!up) why = std::string("cannot bring lo up: ") + std::strerror(errno);
    return up;
}

// Runs body in a child process, which enters a namespace first (SKIP when
// it cannot). body returns the exit code and puts its report in why. Returns
// the child's exit code (DIED when it died) with its report in why.
inline int run_in_child(const std::function<int(std::string&)>& body, std::string& why) {
    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) {
        why = "cannot make a pipe";
        return DIED;
    }
    pid_t child = ::fork();
    if (child < 0) {
        why = "cannot fork";
        return DIED;
    }
    if (child == 0) {
        ::close(pipe_fd[0]);
        std::string said;
        int code = enter(said) ? body(said) : SKIP;
        [[maybe_unused]] ssize_t n = ::write(pipe_fd[1], said.data(), said.size());
        ::_exit(code);
    }
    ::close(pipe_fd[1]);
    why.clear();
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipe_fd[0], buf, sizeof buf)) > 0) why.append(buf, static_cast<size_t>(n));
    ::close(pipe_fd[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return DIED;
    return WEXITSTATUS(status);
}

}  // namespace netns
