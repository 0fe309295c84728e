// Forwarding on the air: ten messages of 2 KB of English sent to a BBS station across
// two direwolf modems at 1200 baud, once in the plain dialogue and once in
// the batch session, in one run and on the same radios, on a full-duplex
// channel (a turnaround costs next to nothing) and on a half-duplex one as
// stations have it (each waits for the other's carrier to drop, then keys up
// 300 ms before its frames). The sound between the radios is carried in
// real time, with silence between transmissions, as a channel carries it.
// The figures, for each dialogue: the real seconds from the connect to the
// BBS's answer to the disconnect, the seconds both radios were keyed up in
// that time, and the batch session's share of the plain dialogue's; and the
// seconds the two radios were on the air at once (none on a half-duplex
// channel, or they transmitted over each other). The BBS station is a
// small AGW client in a process of its own that answers both dialogues as a
// BBS does (OK and ">" for each message; FS, the frames, FF and FQ for the
// blocks). The station's node runs its own links over the first modem's
// KISS port. Runs in a network namespace of its own (harness/namespace.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "forward/fbb.h"
#include "forward/forward.h"
#include "forward/real_station.h"
#include "harness/namespace.h"
#include "node/direwolf_radios.h"
#include "platform/text.h"
#include "pms/listing.h"

namespace {

using namespace real_station;

constexpr uint16_t NODE_AGW = 8001, BBS_AGW = 8002;
constexpr size_t MESSAGES = 10;
constexpr size_t MESSAGE_BYTES = 2048;
constexpr uint64_t ALL_MS = 20 * 60 * 1000;  // for both runs on one channel

// ---- The channel ------------------------------------------------------------------------

// Spans of real time in ms, in order.
using Spans = std::vector<std::pair<double, double>>;

// The ms in [begin, end] that both a and b hold.
double overlap(const Spans& a, const Spans& b, double begin, double end) {
    double ms = 0;
    for (auto [a0, a1] : a)
        for (auto [b0, b1] : b) ms += std::max(0.0, std::min({a1, b1, end}) - std::max({a0, b0, begin}));
    return ms;
}

// The sound between radio a and radio b, one line each way, carried in real
// time on a thread of its own, and when each radio's samples were heard: its
// time keyed up.
struct Channel {
    direwolf::AudioLine lines[2];  // from radio a to b, from b to a
    std::mutex mutex;
    Spans keyed[2];  // of each line's sender
    std::atomic<bool> stop{false};
    std::thread thread;

    ~Channel() {
        stop = true;
        if (thread.joinable()) thread.join();
    }

    void run() {
        using direwolf::AudioLine;
        while (!stop) {
            std::vector<pollfd> fds;
            for (const AudioLine& l : lines) l.poll_fds(fds);
            ::poll(fds.data(), fds.size(), 10);
            for (int i = 0; i < 2; ++i) {
                AudioLine& l = lines[i];
                uint64_t at = l.written, before = l.carried;
                l.service();
                if (l.carried == before) continue;
                // What a pass writes starts with the sender's samples; the
                // receiver hears them AHEAD_MS before their place in the line.
                double from = static_cast<double>(l.start) + static_cast<double>(at) * 1000 / AudioLine::BYTES_PER_S -
                              static_cast<double>(AudioLine::AHEAD_MS);
                double to = from + static_cast<double>(l.carried - before) * 1000 / AudioLine::BYTES_PER_S;
                std::lock_guard<std::mutex> hold(mutex);
                if (!keyed[i].empty() && keyed[i].back().second >= from - 1) keyed[i].back().second = to;
                else keyed[i].push_back({from, to});
            }
        }
    }

    // Seconds both radios were keyed up in [begin, end] ms, and seconds they
    // were keyed up at once.
    std::pair<double, double> on_air(uint64_t begin, uint64_t end) {
        std::lock_guard<std::mutex> hold(mutex);
        double b = static_cast<double>(begin), e = static_cast<double>(end);
        Spans all{{b, e}};
        return {(overlap(keyed[0], all, b, e) + overlap(keyed[1], all, b, e)) / 1000,
                overlap(keyed[0], keyed[1], b, e) / 1000};
    }
};

// ---- The BBS station ----------------------------------------------------------------------

// The BBS GB7BBS on the second radio: its received bytes in order, its
// answers sent in frames of a packet's size.
struct AirBbs {
    direwolf::AgwPeer peer;
    std::string in;
    bool gone = false;  // the connection has ended

    // The next received byte; -1 once the connection has gone.
    int next_byte() {
        while (in.empty() && !gone) {
            pollfd fd{peer.fd, POLLIN, 0};
            ::poll(&fd, 1, 1000);
            peer.read();
            AgwFrame f;
            while (peer.take('D', &f)) in += f.data;
            if (peer.take('d')) gone = true;
        }
        if (in.empty()) return -1;
        int c = static_cast<uint8_t>(in[0]);
        in.erase(0, 1);
        return c;
    }

    // The next line without its CR; false once the connection has gone.
    bool line(std::string& text) {
        text.clear();
        for (int c; (c = next_byte()) >= 0;) {
            if (c == '\r') return true;
            text += static_cast<char>(c);
        }
        return false;
    }

    void say(const std::string& text) {
        for (size_t at = 0; at < text.size(); at += 200) peer.send('D', "GB7BBS", "G0ABC", text.substr(at, 200));
    }

    // One compressed message of the batch session, read whole.
    bool frame() {
        fbb_frame_reader reader;
        int c;
        do c = next_byte();
        while (c == '\r' || c == '\n');
        fbb_frame_state state = FRAME_MORE;
        for (; c >= 0 && state == FRAME_MORE; c = state == FRAME_MORE ? next_byte() : 0)
            state = reader.feed(static_cast<uint8_t>(c));
        return state == FRAME_DONE;
    }

    // Answers one connection's dialogue until it ends.
    void serve() {
        std::string l;
        while (line(l)) {
            if (l.starts_with("SP ") || l.starts_with("SB ")) {
                say("OK\r");
                while (line(l) && (l.empty() || l[0] != CTRL_Z)) {
                }
                say(">\r");
            } else if (l.starts_with("FA ") || l.starts_with("FB ")) {
                size_t n = 1;
                while (line(l) && l.starts_with("F") && !l.starts_with("F>")) ++n;
                say("FS " + std::string(n, '+') + "\r");
                for (size_t i = 0; i < n; ++i)
                    if (!frame()) return;
                say("FF\r");
            } else if (l.starts_with("FF")) {
                say("FQ\r");
            }
        }
    }

    // Registers GB7BBS and serves every connection made to it.
    [[noreturn]] void run() {
        while (!peer.dial(BBS_AGW)) ::poll(nullptr, 0, 200);
        peer.send('X', "GB7BBS", "");
        for (;;) {
            peer.read();
            if (peer.take('C')) {
                gone = false;
                in.clear();
                serve();
            }
            pollfd fd{peer.fd, POLLIN, 0};
            ::poll(&fd, 1, 1000);
        }
    }
};

// ---- The station ----------------------------------------------------------------------------

// Ten messages of 2 KB of plain English for GB7BBS, at index positions 3
// to 12: the first 20 KB of the project's README, which compresses as mail
// does (to little more than half).
bool append_messages(RealStation& s) {
    std::string text = read_text((std::filesystem::path(__FILE__).parent_path().parent_path() / "README.md").string());
    if (text.size() < MESSAGES * MESSAGE_BYTES) return false;
    for (size_t i = 0; i < MESSAGES; ++i) {
        std::vector<std::string> body;
        std::string part = text.substr(i * MESSAGE_BYTES, MESSAGE_BYTES);
        for (size_t at = 0, end; at < part.size(); at = end + 1) {
            end = std::min(part.find('\n', at), part.size());
            body.push_back(part.substr(at, end - at));
        }
        s.append(MSG_PERSONAL, "G4XYZ @ GB7BBS", "Air " + std::to_string(i), body);
    }
    pms_rewrite_header();
    return true;
}

// Connects to GB7BBS over the air; false when it does not answer.
bool connect_bbs(RealStation& s) {
    link_command_mode(link_io.link_port);
    send_text("C GB7BBS\r", SEND_LINK);
    return s.expect("*** CONNECTED to GB7BBS");
}

// Ends the connection and waits until the BBS has answered the disconnect
// on the air, so that the next connect does not meet its end.
bool disconnect_bbs(RealStation& s) {
    size_t heard = s.monitor().size();
    link_disconnect(link_io.link_port);
    uint64_t give_up = real_ms() + WAIT_MS;
    while (link_connection(link_io.link_port) >= 0 ||
           s.monitor().find("<UA", s.monitor().find("<DISC", heard)) == std::string::npos) {
        if (real_ms() >= give_up) return false;
        link_read_char();
        pc_idle();
    }
    return true;
}

// One session's figures, in seconds.
struct Session {
    double real = -1;    // from the connect to the BBS's answer to the disconnect
    double keyed = 0;    // both radios keyed up
    double at_once = 0;  // both radios keyed up at once
};

// One FORWARD BBS of the ten messages, in the batch session when batch;
// real is -1 when a message was not marked forwarded.
Session forward_ten(RealStation& s, Channel& channel, bool batch) {
    for (size_t i = 0; i < MESSAGES; ++i) s.set_flags(static_cast<long>(3 + i), MSG_PERSONAL);
    uint64_t begin = real_ms();
    if (!connect_bbs(s)) return {};
    if (batch) {
        forward_heard("[FBB-7.0.11-AB1FHMRX$]");
        forward_said("[VORN-1.40-B1F$]^M");
    }
    pms_listing.found_count = static_cast<uint16_t>(MESSAGES);
    for (size_t i = 0; i < MESSAGES; ++i) pms_listing.found_list[i] = static_cast<uint16_t>(3 + i);
    forward_collected("BBS");
    std::vector<msg_index> r = s.records();
    for (size_t i = 0; i < MESSAGES; ++i)
        if (!(r[3 + i].flags & MSG_FORWARDED)) return {};
    if (!disconnect_bbs(s)) return {};
    uint64_t end = real_ms();
    auto [keyed, at_once] = channel.on_air(begin, end);
    return {static_cast<double>(end - begin) / 1000, keyed, at_once};
}

// The child's part, in its namespace: the radios on a channel of duplex,
// the BBS station, both runs; "real keyed at-once" seconds of the plain and
// then the batch session into said, or what went wrong.
int run_on_air(direwolf::Duplex duplex, const std::string& link, std::string& said) {
    ::alarm(ALL_MS / 1000);
    direwolf::Radios radios;
    if (!radios.prepare(said, {"a", "b", "ab", "ba"})) return 1;
    Channel channel;
    if (!channel.lines[0].open_from(radios.dir + "/ab") || !channel.lines[1].open_from(radios.dir + "/ba")) {
        said = "cannot open the radios' sound outputs";
        return 1;
    }
    // Forked before the sound's thread starts.
    pid_t bbs = ::fork();
    if (bbs == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        AirBbs().run();
    }
    if (!radios.start("a", "ab", "G0ABC", NODE_AGW, said, 1200, duplex) ||
        !radios.start("b", "ba", "GB7BBS", BBS_AGW, said, 1200, duplex))
        return 1;
    for (uint64_t give_up = real_ms() + 10 * 1000;
         !channel.lines[0].open_to(radios.dir + "/b") || !channel.lines[1].open_to(radios.dir + "/a");) {
        if (real_ms() >= give_up) {
            said = "a radio never opened its sound input";
            return 1;
        }
        ::poll(nullptr, 0, 20);
    }
    channel.thread = std::thread(&Channel::run, &channel);
    std::filesystem::create_directories(radios.dir + "/station");
    RealStation st(radios.dir + "/station");
    auto radio = [&link](Node& node, std::string& why) {
        if (!node.kiss_open("tcp:127.0.0.1:" + std::to_string(NODE_AGW + 100) + link, why)) return false;
        uint64_t give_up = real_ms() + WAIT_MS;
        while (node.radio_down() && real_ms() < give_up) {
            node.service(real_ms());
            ::poll(nullptr, 0, 50);
        }
        return !node.radio_down();
    };
    if (!st.set_up(radio, said)) return 1;
    if (!append_messages(st)) {
        said = "no README beside the benchmark's source to take the messages from";
        return 1;
    }
    Session plain = forward_ten(st, channel, false);
    Session batch = plain.real < 0 ? Session{} : forward_ten(st, channel, true);
    ::kill(bbs, SIGKILL);
    if (plain.real < 0 || batch.real < 0) {
        said = "a run failed (plain " + std::to_string(plain.real) + " s, batch " + std::to_string(batch.real) +
               " s)\n" + st.monitor() + radios.logs();
        return 1;
    }
    std::ostringstream out;
    for (const Session& run : {plain, batch}) out << run.real << " " << run.keyed << " " << run.at_once << " ";
    said = out.str();
    return 0;
}

void BM_ForwardTenMessagesOnTheAir(benchmark::State& state, direwolf::Duplex duplex, const char* link) {
    if (!direwolf::have_direwolf()) {
        state.SkipWithError("direwolf is not installed (scripts/deps.sh installs it)");
        return;
    }
    for (auto _ : state) {
        std::string said;
        int code = netns::run_in_child([&](std::string& why) { return run_on_air(duplex, link, why); }, said);
        if (code != 0) {
            state.SkipWithError(said.c_str());
            return;
        }
        Session plain, batch;
        std::istringstream(said) >> plain.real >> plain.keyed >> plain.at_once >> batch.real >> batch.keyed >>
            batch.at_once;
        state.counters["plain_s"] = plain.real;
        state.counters["batch_s"] = batch.real;
        state.counters["batch_over_plain"] = batch.real / plain.real;
        state.counters["plain_keyed_s"] = plain.keyed;
        state.counters["batch_keyed_s"] = batch.keyed;
        state.counters["keyed_batch_over_plain"] = batch.keyed / plain.keyed;
        state.counters["at_once_s"] = plain.at_once + batch.at_once;
    }
}
// The KISS port's own link settings (paclen 128, maxframe 4), then on the
// half-duplex channel the frames of 256 bytes that direwolf's own connected
// mode sends.
BENCHMARK_CAPTURE(BM_ForwardTenMessagesOnTheAir, full_duplex, direwolf::Duplex::full, "")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ForwardTenMessagesOnTheAir, half_duplex, direwolf::Duplex::half, "")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ForwardTenMessagesOnTheAir, half_duplex_paclen_256, direwolf::Duplex::half, ",paclen=256")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
