#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/host.h"

namespace {

// Where the kernel gives no descriptor for a child, how often its end is looked for.
constexpr uint64_t CHILD_RECHECK_MS = 50;

// A descriptor that becomes readable when the child ends, or -1 where the
// kernel has none to give.
int child_descriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A child being waited for, as the machine waits while the program is away:
// the child's process descriptor wakes the wait when it ends.
class ChildWait : public AwayWait {
public:
    explicit ChildWait(pid_t pid) : pid_(pid), fd_(child_descriptor(pid)) {}
    ~ChildWait() override {
        if (fd_ >= 0) close(fd_);
    }
    ChildWait(const ChildWait&) = delete;
    ChildWait& operator=(const ChildWait&) = delete;

    bool over() const override { return ended_; }
    uint64_t next_due() const override { return fd_ >= 0 ? PC_NEVER : pc_millis() + CHILD_RECHECK_MS; }
    void poll_fds(std::vector<pollfd>& fds) override {
        if (fd_ >= 0) fds.push_back({fd_, POLLIN, 0});
    }
    void service(uint64_t) override { reap(WNOHANG); }

    // Waits for the child's end if it has not come yet; false when the child
    // could not be waited for, else its wait status in status.
    bool finish(int& status) {
        while (!ended_) reap(0);
        status = status_;
        return reaped_;
    }

private:
    void reap(int flags) {
        int status = 0;
        pid_t got = waitpid(pid_, &status, flags);
        if (got == pid_) {
            ended_ = reaped_ = true;
            status_ = status;
        } else if (got < 0 && errno != EINTR) {
            ended_ = true;
        }
    }

    pid_t pid_;
    int fd_;
    bool ended_ = false;
    bool reaped_ = false;
    int status_ = 0;
};

// In the child: default signal handling, the directory, the streams, then exec.
[[noreturn]] void child_exec(const std::vector<std::string>& argv, const std::string& cwd, bool attached) {
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGTSTP}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    if (!attached) {
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// In the first child: a grandchild runs argv, detached, and this child ends,
// so that the grandchild is nobody's to wait for.
[[noreturn]] void grandchild_exec(const std::vector<std::string>& argv, const std::string& cwd) {
    setsid();
    pid_t pid = fork();
    if (pid == 0) child_exec(argv, cwd, false);
    _exit(pid > 0 ? 0 : 1);
}

}  // namespace

int process_run(const std::vector<std::string>& argv, const std::string& cwd, bool attached) {
    if (argv.empty()) return -1;
    fflush(nullptr);
    // Ctrl-C in the program is the program's; this one waits, as system() does.
    struct sigaction ignore {
    }, old_int, old_quit;
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    pid_t pid = fork();
    if (pid == 0) child_exec(argv, cwd, attached);
    int status = 0;
    bool waited = false;
    if (pid > 0) {
        // The node beneath the program keeps serving its stations meanwhile.
        ChildWait child(pid);
        pc_wait_away(child);
        waited = child.finish(status);
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (!waited) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool process_start(const std::vector<std::string>& argv, const std::string& cwd) {
    if (argv.empty()) return false;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) grandchild_exec(argv, cwd);
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Frontend::start_program(const std::vector<std::string>& argv, const std::string& cwd) { process_start(argv, cwd); }

bool process_exists(const std::string& name) {
    auto executable = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos) return executable(name);
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && executable(dir + "/" + name)) return true;
    return false;
}
