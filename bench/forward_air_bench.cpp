// Forwarding on the air: ten messages of 2 KB of English sent to a BBS station across
// two direwolf modems at 1200 baud, once in the plain dialogue and once in
// the batch session, in one run and on the same radios. The figures are the
// real seconds from the first offer to the BBS's last answer, and the
// batch session's share of the plain dialogue's time. The BBS station is a
// small AGW client in a process of its own that answers both dialogues as a
// BBS does (OK and ">" for each message; FS, the frames, FF and FQ for the
// blocks). The station's node runs its own links over the first modem's
// KISS port. Runs in a network namespace of its own (harness/namespace.h).
#include <benchmark/benchmark.h>

#include <string>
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
constexpr uint64_t ALL_MS = 20 * 60 * 1000;  // for both runs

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

// One FORWARD BBS of the ten messages, in the batch session when batch;
// the real seconds it took, or -1 when a message was not marked forwarded.
double forward_ten(RealStation& s, bool batch) {
    for (size_t i = 0; i < MESSAGES; ++i) s.set_flags(static_cast<long>(3 + i), MSG_PERSONAL);
    if (!connect_bbs(s)) return -1;
    if (batch) {
        forward_heard("[FBB-7.0.11-AB1FHMRX$]");
        forward_said("[VORN-1.40-B1F$]^M");
    }
    pms_listing.found_count = static_cast<uint16_t>(MESSAGES);
    for (size_t i = 0; i < MESSAGES; ++i) pms_listing.found_list[i] = static_cast<uint16_t>(3 + i);
    uint64_t begin = real_ms();
    forward_collected("BBS");
    double seconds = static_cast<double>(real_ms() - begin) / 1000;
    std::vector<msg_index> r = s.records();
    for (size_t i = 0; i < MESSAGES; ++i)
        if (!(r[3 + i].flags & MSG_FORWARDED)) return -1;
    return disconnect_bbs(s) ? seconds : -1;
}

// The child's part, in its namespace: the radios, the BBS station, both
// runs; "PLAIN BATCH" seconds into said, or what went wrong.
int run_on_air(std::string& said) {
    ::alarm(ALL_MS / 1000);
    direwolf::Radios radios;
    if (!radios.prepare(said)) return 1;
    if (!radios.start("a", "b", "G0ABC", NODE_AGW, said) || !radios.start("b", "a", "GB7BBS", BBS_AGW, said)) return 1;
    pid_t bbs = ::fork();
    if (bbs == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        AirBbs().run();
    }
    std::filesystem::create_directories(radios.dir + "/station");
    RealStation st(radios.dir + "/station");
    auto radio = [](Node& node, std::string& why) {
        if (!node.kiss_open("tcp:127.0.0.1:" + std::to_string(NODE_AGW + 100), why)) return false;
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
    double plain = forward_ten(st, false);
    double batch = plain < 0 ? -1 : forward_ten(st, true);
    ::kill(bbs, SIGKILL);
    if (plain < 0 || batch < 0) {
        said = "a run failed (plain " + std::to_string(plain) + " s, batch " + std::to_string(batch) + " s)\n" +
               st.monitor();
        return 1;
    }
    said = std::to_string(plain) + " " + std::to_string(batch);
    return 0;
}

void BM_ForwardTenMessagesOnTheAir(benchmark::State& state) {
    if (!direwolf::have_direwolf()) {
        state.SkipWithError("direwolf is not installed (scripts/deps.sh installs it)");
        return;
    }
    for (auto _ : state) {
        std::string said;
        int code = netns::run_in_child(run_on_air, said);
        if (code != 0) {
            state.SkipWithError(said.c_str());
            return;
        }
        double plain = std::stod(said), batch = std::stod(said.substr(said.find(' ') + 1));
        state.counters["plain_s"] = plain;
        state.counters["batch_s"] = batch;
        state.counters["batch_over_plain"] = batch / plain;
    }
}
BENCHMARK(BM_ForwardTenMessagesOnTheAir)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
