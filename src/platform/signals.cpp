/*
 * Carries a termination signal out of its handler as one byte in a pipe, which wakes the wait and
 * which service turns into an exit.
 */
#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = {-1, -1};
constexpr int WATCHED[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void on_signal(int sig) {
    unsigned char byte = static_cast<unsigned char>(sig);
    ssize_t ignored = write(signal_pipe[1], &byte, 1);
    (void)ignored;
}

}  // namespace

void signals_ignore_file_size() { signal(SIGXFSZ, SIG_IGN); }

SignalWatch::SignalWatch() {
    // The pipe comes before the handlers that write to it; without it, the signals keep their
    // earlier actions.
    if (pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : WATCHED) sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch() {
    // Handlers go first, so that none writes to a closed descriptor.
    for (int sig : WATCHED) signal(sig, SIG_DFL);
    for (int& fd : signal_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void SignalWatch::poll_fds(std::vector<pollfd>& fds) {
    if (signal_pipe[0] >= 0) fds.push_back({signal_pipe[0], POLLIN, 0});
}

void SignalWatch::service(uint64_t) {
    unsigned char sig = 0;
    // SIGTERM, 15, gives 143; an empty pipe fails the read at once.
    if (signal_pipe[0] >= 0 && read(signal_pipe[0], &sig, 1) == 1) pc_exit(128 + sig);
}
