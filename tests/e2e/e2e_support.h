// What the end-to-end tests drive the built program with: a telnet user's
// socket, and the program run as a process of its own. Every wait is a
// bounded poll of a real socket or pipe.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "harness/loopback_server.h"

namespace e2e {

// How long a wait for the program gives a loaded machine.
constexpr int WAIT_MS = 15'000;

// Reads what fd has into text until it holds want or the wait is over.
inline bool read_until(int fd, std::string& text, const std::string& want) {
    for (int waited = 0; text.find(want) == std::string::npos; waited += 50) {
        if (waited >= WAIT_MS) return false;
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return text.find(want) != std::string::npos;
        text.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// A port of the loopback address that nothing listens on just now.
inline int free_port() {
    LoopbackServer probe;
    probe.listen();
    return probe.port;
}

// A telnet user on the loopback address.
class TelnetUser {
public:
    explicit TelnetUser(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~TelnetUser() { close(fd_); }
    TelnetUser(const TelnetUser&) = delete;
    TelnetUser& operator=(const TelnetUser&) = delete;

    bool connected() const { return connected_; }
    // Waits until the user has been sent text.
    bool expect(const std::string& text) { return read_until(fd_, received_, text); }
    void send(const std::string& text) const {
        if (write(fd_, text.data(), text.size()) < 0) {
            // The test sees the missing answer.
        }
    }
    const std::string& received() const { return received_; }

private:
    int fd_;
    bool connected_ = false;
    std::string received_;
};

// The built program run with options, its standard output and error read
// through one pipe; ended with SIGTERM when the test is done with it.
class VornProcess {
public:
    explicit VornProcess(const std::vector<std::string>& options) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{VORN_BINARY};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, VORN_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
    }
    ~VornProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    VornProcess(const VornProcess&) = delete;
    VornProcess& operator=(const VornProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until the program has written text.
    bool expect(const std::string& text) { return read_until(out_, output_, text); }
    const std::string& output() const { return output_; }
    // Ends the program and waits for it; its exit status, -1 when it did
    // not exit by itself.
    int end() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        read_rest();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Reads what the ended program wrote, to the end of its output.
    void read_rest() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<size_t>(n));
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// Removes a station's scratch directory. A station that was ended by a
// signal may still be writing its files as it goes, and a file that comes or
// goes meanwhile is no error: the removal goes over it again.
inline void remove_dir(const std::string& dir) {
    std::error_code error;
    for (int tries = 0; tries < 100 && std::filesystem::exists(dir, error); ++tries)
        std::filesystem::remove_all(dir, error);
}

}  // namespace e2e
