// Two direwolf instances whose sound cards are FIFOs into each other, a
// plain AGW client for the station on one of them, and the node as the
// program sees it: what the tests of the node on the air run against. Used inside a network namespace of the
// test's own (harness/namespace.h), so that their ports are nobody else's.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "node/agw_frame.h"
#include "node/node.h"
#include "platform/bios.h"

namespace direwolf {

inline bool have_direwolf() { return std::system("command -v direwolf >/dev/null 2>&1") == 0; }

inline uint64_t real_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// How the radios share the channel. Full duplex, the tests' own: each keys
// up whenever it likes, 200 ms before its frames, so that a turnaround costs
// next to nothing. Half duplex, a simplex channel as stations have it: each
// waits until the other's carrier has dropped (and its slot time), then keys
// up 300 ms before its frames. Half duplex needs silence on the sound lines
// between transmissions (AudioLine), or the carrier never seems to drop.
enum class Duplex { full, half };

// Two direwolf instances joined by FIFOs, stopped when this goes.
struct Radios {
    std::string dir;
    std::vector<pid_t> pids;

    ~Radios() {
        for (pid_t p : pids) ::kill(p, SIGTERM);
        for (pid_t p : pids) ::waitpid(p, nullptr, 0);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // A directory of its own with a FIFO of each name ("a" and "b" for one
    // pair of radios); false with why.
    bool prepare(std::string& why, const std::vector<std::string>& fifos = {"a", "b"}) {
        char name[] = "/tmp/vdwXXXXXX";  // short: direwolf's device names are limited
        if (!::mkdtemp(name)) {
            why = "cannot make a directory";
            return false;
        }
        dir = name;
        for (const std::string& fifo : fifos) {
            if (::mkfifo((dir + "/" + fifo).c_str(), 0600) != 0) {
                why = "cannot make a FIFO";
                return false;
            }
        }
        return true;
    }

    // Instance name hears on FIFO name and sends into FIFO other.
    // Its AGW port is agw, its KISS port agw + 100; the modem runs at baud.
    bool start(const std::string& name, const std::string& other, const std::string& call, uint16_t agw,
               std::string& why, int baud = 1200, Duplex duplex = Duplex::full) {
        std::string conf = dir + "/" + name + ".conf";
        std::ofstream(conf) << "ADEVICE stdin file:" << dir << "/" << other << "\n"
                            << "ARATE 44100\nACHANNELS 1\nCHANNEL 0\nMYCALL " << call << "\n"
                            << "MODEM " << baud << "\n"
                            << (duplex == Duplex::full ? "FULLDUP ON\nTXDELAY 20\n" : "FULLDUP OFF\nTXDELAY 30\n")
                            << "TXTAIL 10\n"
                            << "AGWPORT " << agw << "\nKISSPORT " << agw + 100 << "\n";
        pid_t pid = ::fork();
        if (pid < 0) {
            why = "cannot fork";
            return false;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Its sound input opened read-write, so that opening it does not
            // wait for the other instance.
            int in = ::open((dir + "/" + name).c_str(), O_RDWR);
            int log = ::open((dir + "/" + name + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execlp("direwolf", "direwolf", "-t", "0", "-c", conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        pids.push_back(pid);
        names.push_back(name);
        return true;
    }

    std::string log(const std::string& name) const {
        std::ifstream in(dir + "/" + name + ".log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every instance's log, for a failure's report.
    std::string logs() const {
        std::string all;
        for (const std::string& name : names) all += "\n--- direwolf " + name + " ---\n" + log(name);
        return all;
    }

    std::vector<std::string> names;  // the instances started
};

// A TCP connection to port on this host, or -1.
inline int dial_tcp(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
    ::close(fd);
    return -1;
}

// The station on the other radio: a plain AGW client.
struct AgwPeer {
    int fd = -1;
    AgwDecoder decoder;
    std::vector<AgwFrame> got;

    ~AgwPeer() {
        if (fd >= 0) ::close(fd);
    }

    bool dial(uint16_t port) {
        fd = dial_tcp(port);
        return fd >= 0;
    }

    void send(char kind, const std::string& from, const std::string& to, const std::string& data = "") {
        AgwFrame f;
        f.kind = kind;
        f.pid = kind == 'D' ? AGW_PID_TEXT : 0;
        f.call_from = from;
        f.call_to = to;
        f.data = data;
        std::string bytes = agw_encode(f);
        [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void read() {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                if (decoder.push(static_cast<uint8_t>(buf[i])) == AgwDecoder::FRAME) got.push_back(decoder.frame());
    }

    // Takes the first frame of kind received, if any.
    bool take(char kind, AgwFrame* out = nullptr) {
        auto it = std::find_if(got.begin(), got.end(), [&](const AgwFrame& f) { return f.kind == kind; });
        if (it == got.end()) return false;
        if (out) *out = *it;
        got.erase(it);
        return true;
    }
};

// Something more of the test's own that every pass of Air serves: a relay, a
// bridge, another station.
struct Pump {
    virtual ~Pump() = default;
    virtual void poll_fds(std::vector<pollfd>& fds) const = 0;
    // Called after every wait, whatever the wait saw.
    virtual void service() = 0;
};

// The air from one radio to another carried by the test in real time: the
// sending radio's samples from its FIFO, and silence between its
// transmissions, as a sound card hears the channel. Through a plain FIFO the
// receiving direwolf hears nothing at all once a transmission ends, not even
// that the channel has gone quiet, and its T1 stands still while the channel
// seems busy.
struct AudioLine : Pump {
    static constexpr uint64_t BYTES_PER_S = 44100 * 2;  // the radios' 16-bit mono samples
    static constexpr uint64_t AHEAD_MS = 200;           // written ahead of time, for the passes' gaps
    static constexpr size_t CHUNK = 4096;               // a pipe's atomic write
    int from = -1, to = -1;
    std::string held;  // the sender's samples not passed on yet
    uint64_t start = 0, written = 0;
    uint64_t carried = 0;  // of written, the sender's samples

    ~AudioLine() override {
        for (int fd : {from, to})
            if (fd >= 0) ::close(fd);
    }

    // The sending radio's FIFO, opened before the radio starts.
    bool open_from(const std::string& fifo) {
        from = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        return from >= 0;
    }

    // The receiving radio's FIFO, once the radio has it open.
    bool open_to(const std::string& fifo) {
        to = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        start = real_ms();
        return to >= 0;
    }

    void poll_fds(std::vector<pollfd>& fds) const override {
        if (from >= 0) fds.push_back({from, POLLIN, 0});
    }

    void service() override {
        char buf[CHUNK];
        ssize_t n;
        while (from >= 0 && (n = ::read(from, buf, sizeof buf)) > 0) held.append(buf, static_cast<size_t>(n));
        if (to < 0) return;
        uint64_t due = ((real_ms() - start + AHEAD_MS) * BYTES_PER_S / 1000) & ~uint64_t{1};
        while (written < due) {
            size_t samples = std::min<size_t>(held.size() & ~size_t{1}, CHUNK);
            size_t size = samples ? samples : std::min<uint64_t>(due - written, CHUNK);
            std::string chunk = samples ? held.substr(0, samples) : std::string(size, '\0');
            if (::write(to, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) return;
            held.erase(0, samples);
            written += size;
            carried += samples;
        }
    }
};

// The node as the program sees it, and the world around it, run in real time.
// Every wait gives up after wait_ms, and all of them by all_ms from the start.
struct Air {
    Air(uint64_t all_ms, uint64_t wait_ms) : end(real_ms() + all_ms), wait(wait_ms) {}

    uint64_t end;
    uint64_t wait;
    Node node;
    AgwPeer peer;
    std::vector<Pump*> pumps;
    std::string streams[NODE_STREAMS + 1];

    Regs int14(uint8_t ah, uint8_t al, int stream) {
        Regs r = bios_int14_regs(ah, al, stream);
        bios_int14_on(node, r);
        return r;
    }

    // Types text as the program does, waiting while the stream has no room;
    // false when a wait gave up.
    bool type(int stream, const std::string& text) {
        for (char c : text) {
            uint64_t give_up = std::min(end, real_ms() + wait);
            while (int14(1, static_cast<uint8_t>(c), stream).ah() != 0) {
                if (real_ms() >= give_up) return false;
                step();
            }
        }
        return true;
    }

    // One pass: wait a little for the sockets, let the node work, read.
    void step() {
        std::vector<pollfd> fds;
        node.poll_fds(fds);
        if (peer.fd >= 0) fds.push_back({peer.fd, POLLIN, 0});
        for (const Pump* p : pumps) p->poll_fds(fds);
        ::poll(fds.data(), fds.size(), 50);
        node.service(real_ms());
        if (peer.fd >= 0) peer.read();
        for (Pump* p : pumps) p->service();
        for (int s = 1; s <= NODE_STREAMS; ++s)
            while (int14(3, 0, s).ax & NODE_ST_DATA) streams[s] += static_cast<char>(int14(2, 0, s).al());
    }

    bool until(const std::function<bool()>& done) {
        // done is asked once a pass: it may take what it waits for.
        uint64_t give_up = std::min(end, real_ms() + wait);
        for (;;) {
            if (done()) return true;
            if (real_ms() >= give_up) return false;
            step();
        }
    }

    bool stream_has(int s, const std::string& text) {
        return until([&] { return streams[s].find(text) != std::string::npos; });
    }
};

}  // namespace direwolf
