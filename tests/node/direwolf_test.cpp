// The node on the air through a real direwolf: two direwolf instances whose
// sound cards are FIFOs into each other, inside a network namespace of the
// test's own with only the loopback interface (direwolf's AGW and KISS ports
// listen on every address). The node uses one instance's AGW port; a small
// AGW client in the test is the station on the other. It runs in real time
// against real processes, with bounded waits and no assertions on durations;
// it is skipped where direwolf or network namespaces are not to be had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "harness/namespace.h"
#include "node/agw_frame.h"
#include "node/node.h"

namespace {

constexpr int WAIT_MS = 30 * 1000;        // for any one step on the air: a few frames at 1200 baud
constexpr uint64_t ALL_MS = 90 * 1000;    // for the whole exchange, within the test's time-out
constexpr uint16_t NODE_AGW = 8001, PEER_AGW = 8002;

bool have_direwolf()
{
    return std::system("command -v direwolf >/dev/null 2>&1") == 0;
}

uint64_t real_ms()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Two direwolf instances joined by FIFOs, stopped when this goes.
struct Radios {
    std::string dir;
    std::vector<pid_t> pids;

    ~Radios()
    {
        for (pid_t p : pids) ::kill(p, SIGTERM);
        for (pid_t p : pids) ::waitpid(p, nullptr, 0);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // Instance name hears on FIFO name and sends into FIFO other.
    bool start(const std::string& name, const std::string& other, const std::string& call, uint16_t agw,
               std::string& why)
    {
        std::string conf = dir + "/" + name + ".conf";
        std::ofstream(conf) << "ADEVICE stdin file:" << dir << "/" << other << "\n"
                            << "ARATE 44100\nACHANNELS 1\nCHANNEL 0\nMYCALL " << call << "\n"
                            << "MODEM 1200\nFULLDUP ON\nTXDELAY 20\nTXTAIL 10\n"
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
        return true;
    }

    std::string log(const std::string& name) const
    {
        std::ifstream in(dir + "/" + name + ".log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The station on the other radio: a plain AGW client.
struct AgwPeer {
    int fd = -1;
    AgwDecoder decoder;
    std::vector<AgwFrame> got;

    ~AgwPeer()
    {
        if (fd >= 0) ::close(fd);
    }

    bool dial(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return true;
        ::close(fd);
        fd = -1;
        return false;
    }

    void send(char kind, const std::string& from, const std::string& to, const std::string& data = "")
    {
        AgwFrame f;
        f.kind = kind;
        f.pid = kind == 'D' ? AGW_PID_TEXT : 0;
        f.call_from = from;
        f.call_to = to;
        f.data = data;
        std::string bytes = agw_encode(f);
        [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void read()
    {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                if (decoder.push(static_cast<uint8_t>(buf[i])) == AgwDecoder::FRAME) got.push_back(decoder.frame());
    }

    // Takes the first frame of kind received, if any.
    bool take(char kind, AgwFrame* out = nullptr)
    {
        auto it = std::find_if(got.begin(), got.end(), [&](const AgwFrame& f) { return f.kind == kind; });
        if (it == got.end()) return false;
        if (out) *out = *it;
        got.erase(it);
        return true;
    }
};

// The node as the program sees it, and the world around it, run in real time.
struct Air {
    uint64_t end = real_ms() + ALL_MS;
    Node node;
    AgwPeer peer;
    std::string streams[NODE_STREAMS + 1];

    Regs int14(uint8_t ah, uint8_t al, int stream)
    {
        Regs r = bios_int14_regs(ah, al, stream);
        node.int14(r);
        return r;
    }

    void type(int stream, const std::string& text)
    {
        for (char c : text) {
            uint64_t give_up = std::min(end, real_ms() + WAIT_MS);
            while (int14(1, static_cast<uint8_t>(c), stream).ah() != 0 && real_ms() < give_up) step();
        }
    }

    // One pass: wait a little for the sockets, let the node work, read.
    void step()
    {
        std::vector<pollfd> fds;
        node.poll_fds(fds);
        if (peer.fd >= 0) fds.push_back({peer.fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 50);
        node.service(real_ms());
        if (peer.fd >= 0) peer.read();
        for (int s = 1; s <= NODE_STREAMS; ++s)
            while (int14(3, 0, s).ax & NODE_ST_DATA) streams[s] += static_cast<char>(int14(2, 0, s).al());
    }

    bool until(const std::function<bool()>& done)
    {
        // done is asked once a pass: it may take what it waits for.
        uint64_t give_up = std::min(end, real_ms() + WAIT_MS);
        for (;;) {
            if (done()) return true;
            if (real_ms() >= give_up) return false;
            step();
        }
    }

    bool stream_has(int s, const std::string& text)
    {
        return until([&] { return streams[s].find(text) != std::string::npos; });
    }
};

// The whole exchange; "" when it went as it should, else what went wrong.
std::string exchange()
{
    Air air;
    air.node.set_own_call("G0ABC");
    std::string error;
    if (!air.node.agw_open("127.0.0.1:" + std::to_string(NODE_AGW), 1, error)) return "agw_open: " + error;
    air.node.set_link_port(1);
    air.node.service(real_ms());
    if (!air.until([&] { return !air.node.radio_down(); })) return "the node never reached its direwolf";
    if (!air.until([&] { return air.peer.dial(PEER_AGW); })) return "the test client never reached its direwolf";
    air.peer.send('X', "G4DEF", "");
    air.peer.send('m', "", "");
    if (!air.until([&] { return air.peer.take('X'); })) return "the test client was not registered";
    air.int14(7, 0, 3);
    air.type(3, "MONITOR ON\r");

    // A station on the air connects to the node and talks.
    air.peer.send('C', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "no connect line: " + air.streams[1];
    if (air.streams[1].find("Station") != std::string::npos) return "a server text was shown: " + air.streams[1];
    if (!air.until([&] { return air.peer.take('C'); })) return "the caller was not told it is connected";
    air.peer.send('D', "G4DEF", "G0ABC", "hello from the air\r");
    if (!air.stream_has(1, "hello from the air\r")) return "data from the air lost: " + air.streams[1];
    air.type(1, "hi there\r");
    AgwFrame data;
    if (!air.until([&] { return air.peer.take('D', &data); })) return "data to the air lost";
    if (data.data != "hi there\r") return "data to the air garbled: " + data.data;
    if (!air.stream_has(3, "G4DEF>G0ABC Port=1 <I")) return "the monitor heard nothing: " + air.streams[3];

    // The program ends it.
    air.int14(0x1F, 0x10, 1);
    if (!air.until([&] { return air.peer.take('d'); })) return "the caller was not disconnected";
    if (!air.stream_has(1, "\r*** DISCONNECTED\r")) return "no disconnect line";

    // The program connects to the station, which ends it.
    air.streams[1].clear();
    air.int14(7, 0, 1);
    air.type(1, "C G4DEF\r");
    if (!air.stream_has(1, "\r*** CONNECTED to G4DEF\r")) return "outgoing connect failed: " + air.streams[1];
    if (!air.until([&] { return air.peer.take('C'); })) return "the station did not see the connect";
    air.peer.send('d', "G4DEF", "G0ABC");
    if (!air.stream_has(1, "\r*** DISCONNECTED\r")) return "the station's disconnect was not seen: " + air.streams[1];
    return "";
}

// The child's part, in its namespace: radios, exchange. Returns the exit code.
int run_on_air(std::string& why)
{
    Radios radios;
    char dir[] = "/tmp/vdwXXXXXX";   // short: direwolf's device names are limited
    if (!::mkdtemp(dir)) {
        why = "cannot make a directory";
        return 1;
    }
    radios.dir = dir;
    for (const char* fifo : {"a", "b"}) {
        if (::mkfifo((radios.dir + "/" + fifo).c_str(), 0600) != 0) {
            why = "cannot make a FIFO";
            return 1;
        }
    }
    if (!radios.start("a", "b", "G0ABC", NODE_AGW, why) || !radios.start("b", "a", "G4DEF", PEER_AGW, why)) return 1;
    why = exchange();
    if (why.empty()) return 0;
    why += "\n--- direwolf a ---\n" + radios.log("a") + "\n--- direwolf b ---\n" + radios.log("b");
    return 1;
}

TEST(Direwolf, NodeTalksToAStationOverTheAir)
{
    if (!have_direwolf()) GTEST_SKIP() << "direwolf is not installed (scripts/deps.sh installs it)";
    std::string why;
    int code = netns::run_in_child(run_on_air, why);
    ASSERT_NE(code, netns::DIED) << "the child died: " << why;
    if (code == netns::SKIP) GTEST_SKIP() << why;
    EXPECT_EQ(code, 0) << why;
}

}  // namespace
