// Forwarding with a real BBS: the daemon of the fbb package, configured from
// files the test writes, in a network namespace of the test's own, reached
// over its telnet port through a TCP route. The station connects, logs in,
// exchanges identifiers, forwards a personal message and a bulletin in the
// BBS dialogue, offers the personal message again (the BBS has it) before a
// second bulletin, and takes the BBS's mail for it by reverse forwarding;
// the BBS's sysop then reads back what the BBS stored. In the batch
// protocol, compressed: ten messages each way in one session, one of ours
// refused when offered again, a message of the BBS's cut by a lost link (a
// relay cuts it) resumed in the next session, and one of ours so cut sent
// again. And the BBS calling the built program at its node's telnet port,
// forwarding a message each way. It runs in real time
// against a real process, with bounded waits and no assertions on
// durations; it is skipped where fbb or network namespaces are not to be had.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/config.h"
#include "core/core.h"
#include "e2e/e2e_support.h"
#include "forward/forward.h"
#include "forward/real_station.h"
#include "front/headless/headless_front.h"
#include "harness/loopback_server.h"
#include "harness/namespace.h"
#include "link/link.h"
#include "new_home.h"
#include "node/node.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/real_host.h"
#include "pms/listing.h"
#include "pms/message_fixture.h"

namespace {

using namespace pms_test;
using namespace real_station;

constexpr unsigned ALL_SECONDS = 100;  // for the whole exchange, within the test's time-out
constexpr int BBS_PORT = 6300;         // its telnet port, 189C in hexadecimal
const std::string BBS = "GB7FBB";
const std::string PASSWORD = "SECRET";  // the BBS compares passwords in capitals

bool have_fbb() { return std::system("command -v xfbbd >/dev/null 2>&1") == 0; }

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// ---- The BBS --------------------------------------------------------------------------------

// The messages the BBS holds for the station at start: "For the station"
// and, beyond the first, "Collect 1" and on; then extra_mail, as its import
// file has them.
int bbs_waiting = 1;
std::string extra_mail;
// The port the station's route goes to: the BBS's, or a relay's before it.
int route_port = BBS_PORT;
// The station's telnet port, which the BBS calls every minute to forward
// to it; 0 when it does not call.
int station_port = 0;

// A user of the BBS, as its user file holds it, laid out as its daemon's C
// structure is on this machine: callsign and SSID, eight digipeaters, four
// longs, the flags and more, the names and addresses, the password and the
// postcode.
std::string bbs_user(const std::string& call, uint16_t flags, const std::string& password) {
    const size_t longs = 72 + 4 * sizeof(long);
    const size_t pass = longs + 6 + sizeof(long) + 2 + 20 + 1 + 217;
    std::string record(pass + 13 + 9, '\0');
    record.replace(0, call.size(), call);
    record[longs] = static_cast<char>(flags & 0xFF);
    record[longs + 1] = static_cast<char>(flags >> 8);
    record[longs + 4] = 20;  // lines a page
    record.replace(pass, password.size(), password);
    return record;
}
constexpr uint16_t BBS_USER_BBS = 16, BBS_USER_TELNET = 128;

// The BBS GB7FBB with its sysop G4SYS: its files in a directory of its own,
// its telnet port, the station G0ABC as a partner BBS it forwards to, and one
// message waiting there for G0ABC.
struct Bbs {
    std::string dir;
    pid_t pid = -1;

    ~Bbs() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    void write_files() {
        write_text(dir + "/conf/fbb.conf",
                   "version = FBB7.0.11\ncallsign = GB7FBB.NTH.GBR.EU\nssid = 0\nqraloc = IO91WM\n"
                   "city = Testtown\nname = Test\nsysop = G4SYS\n"
                   "config = " +
                       dir + "/conf\ndata = " + dir + "/data\nmessages = " + dir +
                       "/mail\n"
                       "compressed = " +
                       dir + "/binmail\nfbbdos = *,*," + dir +
                       "/dos,*,*,*,*,*\n"
                       "yapp = " +
                       dir + "/dos/yapp\ndocs = " + dir + "/docs\nimport = " + dir +
                       "/mail/mail.in\n"
                       "askinfo = NO\nlocaltime = 0\n");
        // One port, telnet: com 1 on the Linux interface at the port's
        // number, and its four channels, none of them for calls of its own
        // (partners get their mail by asking for it).
        // When it calls the station, one of them forwards, from every minute
        // on the minute.
        write_text(dir + "/conf/port.sys", std::string("1 2\n1 9 189C 0\n0 0 0 0 0 0 0 0 00/01 ---- File-fwd.\n") +
                                               (station_port ? "1 4 1 0 250 2 1 10 00/01 TUY Telnet\n"
                                                             : "1 4 1 0 250 2 0 10 00/60 TUY Telnet\n"));
        // G0ABC a partner on port A, for mail to it and at it; and in the
        // list of partner BBSs. Calling it, the BBS connects to the
        // station's node, gives its callsign, connects to the station and
        // asks for its mailbox.
        std::string call = station_port
                               ? "C C G0ABC 127.0.0.1 " + std::to_string(station_port) + "\nV GB7FBB$WC G0ABC$WPMS$W\n"
                               : "C C G0ABC\n";
        write_text(dir + "/conf/forward.sys", "A G0ABC\nP A\n" + call + "B G0ABC\nF G0ABC\n-------\n");
        write_text(dir + "/conf/bbs.sys", "01 G0ABC\n");
        std::filesystem::copy_file("/etc/ax25/fbb/langue.sys", dir + "/conf/langue.sys");
        std::filesystem::copy("/etc/ax25/fbb/lang", dir + "/conf/lang", std::filesystem::copy_options::recursive);
        for (const char* sub : {"data/wp", "data/sat", "data/log", "dos/yapp", "docs"})
            std::filesystem::create_directories(dir + "/" + sub);
        for (int i = 0; i < 10; ++i) {
            std::filesystem::create_directories(dir + "/mail/mail" + std::to_string(i));
            std::filesystem::create_directories(dir + "/binmail/mail" + std::to_string(i));
        }
        write_text(dir + "/data/inf.sys", bbs_user("G0ABC", BBS_USER_BBS | BBS_USER_TELNET, PASSWORD) +
                                              bbs_user("G4SYS", BBS_USER_TELNET, PASSWORD));
        std::string mail = "SP G0ABC @ G0ABC < G4SYS\nFor the station\nA line for you\nand another.\n/EX\n";
        for (int i = 1; i < bbs_waiting; ++i) {
            mail += "SP G0ABC @ G0ABC < G4SYS\nCollect " + std::to_string(i) + "\n";
            for (int l = 0; l < 20; ++l) mail += "Collected " + std::to_string(i) + " line " + std::to_string(l) + "\n";
            mail += "/EX\n";
        }
        write_text(dir + "/mail/mail.in", mail + extra_mail);
        // The daemon asks whether to create each file it misses at start, and
        // takes a buffer of its input for each answer.
        std::string yes;
        for (int i = 0; i < 65536; ++i) yes += "Y\n";
        write_text(dir + "/answers", yes);
    }

    bool start(std::string& why) {
        std::string conf = dir + "/conf/fbb.conf";
        pid = ::fork();
        if (pid < 0) {
            why = "cannot fork";
            return false;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int in = ::open((dir + "/answers").c_str(), O_RDONLY);
            int log = ::open((dir + "/fbb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::setenv("FBBCONF", conf.c_str(), 1);
            ::execlp("xfbbd", "xfbbd", "-v", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return true;
    }

    // Waits until the telnet port takes connections.
    bool listening(std::string& why) {
        uint64_t give_up = real_ms() + WAIT_MS;
        while (real_ms() < give_up) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                why = "the BBS ended at start";
                return false;
            }
            {
                e2e::TelnetUser probe(BBS_PORT);
                if (probe.connected()) return true;
            }
            ::poll(nullptr, 0, 100);
        }
        why = "the BBS never listened on its telnet port";
        return false;
    }

    std::string log() const { return read_text(dir + "/fbb.log"); }
};

// ---- The station ----------------------------------------------------------------------------

// What went wrong, for the report: the reason, the traffic the monitor
// showed, the PMS log.
std::string failure(RealStation& s, const std::string& why) {
    return why + "\n--- monitor ---\n" + s.monitor() + "\n--- PMS log ---\n" + s.log();
}

// Sends the collected positions in the BBS dialogue.
void forward_positions(const std::vector<uint16_t>& positions) {
    pms_listing.found_count = static_cast<uint16_t>(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) pms_listing.found_list[i] = positions[i];
    forward_collected("BBS");
}

// Connects through the route, logs in at the telnet prompts and exchanges
// identifiers, as a script does before FORWARD; the BBS's identifier into
// sid. Ours offers the batch protocol when batch: the BBS then waits for
// our proposals without a prompt.
std::string log_in(RealStation& s, std::string& sid, bool batch = false) {
    link_command_mode(link_io.link_port);
    send_text("C " + BBS + "\r", SEND_LINK);
    if (!s.expect("*** CONNECTED to " + BBS)) return "no connection to the BBS";
    if (!s.expect("Callsign : ")) return "no callsign prompt";
    send_text("G0ABC\r", SEND_LINK);
    if (!s.expect("Password : ")) return "no password prompt";
    send_text(PASSWORD + "\r", SEND_LINK);
    std::string greeting;
    if (!s.expect("BBS>\r", &greeting)) return "no prompt after the login";
    size_t open = greeting.find("[FBB-"), close = greeting.find("]\r", open);
    if (open == std::string::npos || close == std::string::npos) return "no identifier in " + greeting;
    sid = greeting.substr(open, close + 1 - open);
    if (batch) {
        // Both identifiers noted for the connection, as a script's steps note them.
        forward_heard(sid);
        forward_said("[VORN-1.40-B1F$]");
        send_text("[VORN-1.40-B1F$]\r", SEND_LINK);
        return "";
    }
    send_text("[VORN-1.40-$]\r", SEND_LINK);
    if (!s.expect(">\r")) return "no prompt after our identifier";
    return "";
}

// The sysop reads the message with this subject at the BBS's telnet port,
// found in the BBS's list of its newest messages ("NUMBER TYPE SIZE TO ...
// SUBJECT"):
// what the BBS showed of it; when it is not there, what the sysop was shown.
std::string bbs_reads(const std::string& subject) {
    const std::string prompt = "(H for help) >";
    e2e::TelnetUser sysop(BBS_PORT);
    auto missing = [&](const std::string& what) { return "(no " + what + ") " + sysop.received(); };
    if (!sysop.expect("Callsign : ")) return missing("callsign prompt");
    sysop.send("G4SYS\r");
    if (!sysop.expect("Password : ")) return missing("password prompt");
    sysop.send(PASSWORD + "\r");
    if (!sysop.expect(prompt)) return missing("prompt");
    size_t from = sysop.received().size();
    // LL lists the newest messages whether or not they were listed before;
    // L lists only those newer than the last listing of an earlier session.
    sysop.send("LL 50\r");
    if (!sysop.expect(" " + subject + "\r\n")) return missing("message in the list");
    size_t listed = sysop.received().find(" " + subject + "\r\n", from);
    size_t line = sysop.received().rfind('\n', listed) + 1;
    std::string number = sysop.received().substr(line, sysop.received().find(' ', line) - line);
    from = sysop.received().size();
    sysop.send("R " + number + "\r");
    if (!sysop.expect("--- End of message#: " + number)) return missing("end of the message");
    std::string shown = sysop.received().substr(from);
    sysop.send("B\r");
    return shown;
}

bool shows(const std::string& text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (text.find(line + "\r\n") == std::string::npos) return false;
    return true;
}

// The whole exchange; "" when it went as it should.
std::string exchange(RealStation& s) {
    std::string sid;
    std::string why = log_in(s, sid);
    if (!why.empty()) return why;
    if (sid.find("$]") == std::string::npos) return "an identifier without bulletin identifiers: " + sid;

    // A personal message and a bulletin, both taken.
    forward_positions({0, 1});
    if (pms_listing.found_count != 0) return "the collected messages were not done with";
    std::vector<msg_index> r = s.records();
    if (r.size() != 3 || r[0].flags != (MSG_PERSONAL | MSG_FORWARDED) || r[1].flags != MSG_FORWARDED)
        return "the messages the BBS took were not marked forwarded";
    if (count_of(s.log(), "Forwarded message 1\r\n") != 1 || count_of(s.log(), "Forwarded message 2\r\n") != 1)
        return "the forwarded messages were not logged";
    if (count_of(s.monitor(), "OK") < 2) return "the BBS did not answer both offers with OK";

    // The personal message again, which the BBS has (by its bulletin
    // identifier), and the second bulletin, which it takes.
    s.set_flags(0, MSG_PERSONAL);
    size_t heard_before = s.monitor().size();
    forward_positions({0, 2});
    r = s.records();
    if (r[0].flags != MSG_PERSONAL) return "a message the BBS had was marked forwarded";
    if (count_of(s.log(), "Forwarded message 1\r\n") != 1) return "a message the BBS had was logged as forwarded";
    size_t declined = s.monitor().find("N - BID", heard_before);
    if (declined == std::string::npos) return "the BBS did not answer N - BID";
    if (r[2].flags != MSG_FORWARDED || count_of(s.log(), "Forwarded message 3\r\n") != 1 ||
        s.monitor().find("OK", declined) == std::string::npos)
        return "forwarding did not go on after the message the BBS had";

    // The BBS's mail for the station; it hangs up once it has none left,
    // which ends reverse forwarding as "*** DONE" would.
    if (reverse_forward() != 0) return "reverse forwarding failed where the BBS hung up at its turn";
    if (count_of(s.log(), "Finished reverse forwarding\r\n") != 1) return "reverse forwarding did not finish";
    r = s.records();
    if (r.size() != 4) return "the BBS's message was not taken in";
    if (r[3].flags != MSG_PERSONAL) return "the BBS's message has the wrong flags";
    // Its date is the day and time of the BBS's routing line "R:YYMMDD/HHMM...".
    size_t routing = s.monitor().find("\nR:", s.monitor().find("For the station"));
    std::string rl = routing == std::string::npos ? "" : s.monitor().substr(routing + 1, 13);
    if (rl.size() < 13) return "the BBS sent no routing line";
    std::string stored = "G0ABC @ G0ABC\nG4SYS\nFor the station\n" + rl.substr(6, 2) + rl.substr(4, 2) + "/" +
                         rl.substr(9, 4) + "\nA line for you\nand another.\n\x1A";
    if (s.block(r[3]) != stored) return "the BBS's message was stored as " + s.block(r[3]);
    if (count_of(s.log(), "Received message 4\r\n") != 1) return "the BBS's message was not logged";

    // What the BBS stored of ours.
    std::string personal = bbs_reads("Hello sysop");
    if (!shows(personal, {"From        : G0ABC", "To          : G4SYS", "BID (MID)   : 1_G0ABC",
                          "Subject     : Hello sysop", "first line", "second line"}))
        return "the BBS shows the personal message as " + personal;
    if (personal.find("R:") != std::string::npos) return "the routing line was shown as text: " + personal;
    std::string bulletin = bbs_reads("Bulletin subject");
    if (!shows(bulletin, {"From        : G0ABC", "Type/Status : B$", "BID (MID)   : 2_G0ABC",
                          "Subject     : Bulletin subject", "bulletin text"}))
        return "the BBS shows the bulletin as " + bulletin;
    return "";
}

// Logs in again after the BBS has ended the last session by hanging up.
std::string log_in_again(RealStation& s, std::string& sid) {
    uint64_t give_up = real_ms() + WAIT_MS;
    while (link_connection(link_io.link_port) >= 0) {
        if (real_ms() >= give_up) return "the BBS did not hang up after the session";
        link_read_char();
        pc_idle();
    }
    return log_in(s, sid, true);
}

// Ten messages each way in the batch protocol, compressed: ours in two
// blocks, each marked once the BBS has taken its block, the BBS's own
// console showing them whole, so that the BBS's decoder read our
// compression; the BBS's ten taken in the same session and stored whole, so
// that ours read its. A second session offers one of ours again: the BBS
// refuses it and it stays unmarked. "" when it went as it should.
std::string batch_exchange(RealStation& s) {
    std::string sid;
    std::string why = log_in(s, sid, true);
    if (!why.empty()) return why;
    if (!forward_batch_offered(sid)) return "the BBS does not offer the batch protocol: " + sid;
    std::vector<uint16_t> positions;
    for (int i = 0; i < 10; ++i) {
        std::vector<std::string> body;
        for (int l = 0; l < 20; ++l)
            body.push_back("Batch message " + std::to_string(i) + " line " + std::to_string(l));
        s.append(i % 2 ? 0 : MSG_PERSONAL, i % 2 ? "ALL @ EU" : "G4SYS @ GB7FBB", "Batch " + std::to_string(i), body);
        positions.push_back(static_cast<uint16_t>(3 + i));
    }
    pms_rewrite_header();
    pms_listing.found_count = static_cast<uint16_t>(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) pms_listing.found_list[i] = positions[i];
    if (forward_batch() != 0) return "the batch dialogue failed";
    std::vector<msg_index> r = s.records();
    for (uint16_t p : positions)
        if (!(r[p].flags & MSG_FORWARDED))
            return "message " + std::to_string(r[p].number) + " was not marked forwarded";
    if (count_of(s.monitor(), "FS ") < 2) return "the BBS did not answer two blocks";
    if (count_of(s.monitor(), "FA P G4SYS") != 10) return "the BBS did not propose its ten messages";

    // The BBS's ten, stored as the plain dialogue stores them.
    if (r.size() != 23) return "the BBS's messages were not all taken in: " + std::to_string(r.size());
    for (size_t i = 13; i < r.size(); ++i) {
        std::string stored = s.block(r[i]);
        if (stored.find("For the station\n") != std::string::npos) {
            if (stored.find("\nA line for you\nand another.\n\x1A") == std::string::npos)
                return "the BBS's message was stored as " + stored;
            continue;
        }
        size_t at = stored.find("\nCollect ");
        if (!stored.starts_with("G0ABC @ G0ABC\nG4SYS\n") || at == std::string::npos)
            return "a collected message was stored as " + stored;
        std::string n = stored.substr(at + 9, stored.find('\n', at + 1) - at - 9);
        if (stored.find("\nCollected " + n + " line 0\n") == std::string::npos ||
            !stored.ends_with("\nCollected " + n + " line 19\n\x1A"))
            return "collected message " + n + " was stored as " + stored;
    }
    if (count_of(s.log(), "Received message") != 10) return "the BBS's messages were not logged";

    // What the BBS stored of ours.
    for (int i : {0, 5, 9}) {
        std::string shown = bbs_reads("Batch " + std::to_string(i));
        std::string tag = "Batch message " + std::to_string(i);
        if (!shows(shown, {"Subject     : Batch " + std::to_string(i), tag + " line 0", tag + " line 19"}))
            return "the BBS shows message " + std::to_string(i) + " as " + shown;
        if (shown.find("R:") != std::string::npos) return "the routing line was shown as text: " + shown;
    }

    // One of ours offered again in a new session: the BBS has it.
    why = log_in_again(s, sid);
    if (!why.empty()) return why;
    s.set_flags(3, MSG_PERSONAL);
    size_t heard_before = s.monitor().size();
    pms_listing.found_count = 1;
    pms_listing.found_list[0] = 3;
    if (forward_batch() != 0) return "the second batch session failed";
    std::string second = s.monitor().substr(heard_before);
    if (second.find("FS N") == std::string::npos && second.find("FS -") == std::string::npos)
        return "the BBS did not refuse the message it has: " + second;
    if (s.records()[3].flags != MSG_PERSONAL) return "a message the BBS refused was marked forwarded";
    return "";
}

// ---- A link lost in a message ---------------------------------------------------------------

constexpr int RELAY_PORT = 6301;
const std::string BIG = "Big one";

int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
}

bool send_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The two ends of a relay, as indexes of its descriptors.
constexpr int USER = 0, BBS_SIDE = 1;

// Passes bytes between the user and the BBS until either ends; with a
// marker, the bytes from side cut stop once cut_after of them have passed
// from the marker's first byte on, and the connection ends there.
void relay(int user, int bbs, const std::string& marker, size_t cut_after, int cut) {
    pollfd fds[2] = {{user, POLLIN, 0}, {bbs, POLLIN, 0}};
    std::string seen;
    size_t passed = 0;
    bool cutting = false;
    char buf[4096];
    while (::poll(fds, 2, -1) > 0)
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            size_t len = static_cast<size_t>(n);
            if (i == cut && !marker.empty()) {
                if (cutting) passed += len;
                else seen.append(buf, len);
                size_t at = cutting ? 0 : seen.find(marker);
                if (!cutting && at != std::string::npos) {
                    cutting = true;
                    passed = seen.size() - at;
                }
                if (cutting && passed >= cut_after) {
                    send_all(fds[1 - i].fd, buf, len - std::min(len, passed - cut_after));
                    return;
                }
            }
            if (!send_all(fds[1 - i].fd, buf, len)) return;
        }
}

// A relay on RELAY_PORT to the BBS's telnet port, in a process of its own:
// its first connection is cut inside the frame of the message titled BIG
// that side cut sends, as a link lost in the middle of it; later ones pass
// every byte. -1 when it cannot listen.
pid_t start_relay(int cut) {
    uint16_t port = RELAY_PORT;
    int listener = loopback_listen(port, false);
    if (listener < 0) return -1;
    pid_t pid = ::fork();
    if (pid != 0) {
        ::close(listener);
        return pid;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (bool first = true;; first = false) {
        int user = ::accept(listener, nullptr, nullptr);
        if (user < 0) ::_exit(0);
        int bbs = connect_to(BBS_PORT);
        if (bbs >= 0) relay(user, bbs, first ? BIG + std::string(1, '\0') : "", 700, cut);
        ::close(user);
        ::close(bbs);
    }
}

// The text of a message BIG: 120 lines of hexadecimal digits that compress
// to a few kilobytes, so that a cut 700 bytes into its frame comes well
// inside it.
std::vector<std::string> big_lines() {
    std::vector<std::string> lines;
    uint32_t x = 12345;
    for (int l = 0; l < 120; ++l) {
        std::string line = "Big " + std::to_string(l) + " ";
        for (int c = 0; c < 50; ++c) {
            x = x * 1103515245 + 12345;
            line += "0123456789ABCDEF"[(x >> 16) & 15];
        }
        lines.push_back(line);
    }
    return lines;
}

// The BBS's message BIG, as its import file has it.
std::string big_mail() {
    std::string mail = "SP G0ABC @ G0ABC < G4SYS\n" + BIG + "\n";
    for (const std::string& line : big_lines()) mail += line + "\n";
    return mail + "/EX\n";
}

// The BBS's messages in a batch session whose link is lost inside the
// second: the first stored, the second kept as far as it came; in the next
// session the first, which we have, is refused, and the second is asked
// for from the offset of what came and stored whole. "" when it went so.
std::string resume_exchange(RealStation& s) {
    pid_t relay_pid = start_relay(BBS_SIDE);
    if (relay_pid < 0) return "the relay cannot listen";
    std::string sid;
    std::string why = log_in(s, sid, true);
    if (!why.empty()) return why;
    pms_listing.found_count = 0;
    if (forward_batch() == 0) return "the session went well where its link was lost";
    std::vector<msg_index> r = s.records();
    if (r.size() != 4 || s.block(r[3]).find("For the station") == std::string::npos)
        return "the message before the cut was not stored";
    std::string kept = read_text(s.home + "pms/vornpms.prt");
    if (kept.find("_GB7FBB\n") == std::string::npos || kept.size() < 100)
        return "what came of the cut message was not kept: " + kept;

    size_t heard_before = s.monitor().size();
    why = log_in_again(s, sid);
    if (!why.empty()) return why;
    if (forward_batch() != 0) return "the session after the cut failed";
    std::string second = s.monitor().substr(heard_before);
    if (second.find("FS -!") == std::string::npos && second.find("FS !") == std::string::npos)
        return "the cut message was not asked for from its offset: " + second;
    r = s.records();
    if (r.size() != 5) return "the cut message was not stored once: " + std::to_string(r.size());
    std::string stored = s.block(r[4]);
    std::string mail = big_mail();
    std::string body = mail.substr(mail.find("Big 0 "), mail.find("/EX") - mail.find("Big 0 "));
    if (!stored.ends_with("\n" + body + "\x1A")) return "the resumed message was stored as " + stored;
    ::kill(relay_pid, SIGKILL);
    return "";
}

// Our message BIG in a batch session whose link is lost inside it: not
// marked forwarded; in the next session the BBS takes it, whole (this BBS
// keeps nothing of a message cut on its telnet port, so it does not ask
// for the rest from an offset), it is marked, and the BBS's console shows
// it whole. "" when it went so.
std::string our_cut_exchange(RealStation& s) {
    pid_t relay_pid = start_relay(USER);
    if (relay_pid < 0) return "the relay cannot listen";
    s.append(MSG_PERSONAL, "G4SYS @ GB7FBB", BIG, big_lines());
    pms_rewrite_header();
    auto forward_big = [] {
        pms_listing.found_count = 1;
        pms_listing.found_list[0] = 3;
        return forward_batch();
    };
    std::string sid;
    std::string why = log_in(s, sid, true);
    if (!why.empty()) return why;
    if (forward_big() == 0) return "the session went well where its link was lost";
    if (s.records()[3].flags & MSG_FORWARDED) return "the cut message was marked forwarded";

    size_t heard_before = s.monitor().size();
    why = log_in_again(s, sid);
    if (!why.empty()) return why;
    if (forward_big() != 0) return "the session after the cut failed";
    std::string second = s.monitor().substr(heard_before);
    if (second.find("FS Y") == std::string::npos && second.find("FS +") == std::string::npos)
        return "the BBS did not take the cut message in the next session: " + second;
    if (!(s.records()[3].flags & MSG_FORWARDED)) return "the message sent again was not marked forwarded";
    std::vector<std::string> lines = big_lines();
    std::string shown = bbs_reads(BIG);
    if (!shows(shown, {"Subject     : " + BIG, lines.front(), lines[60], lines.back()}))
        return "the BBS shows the message sent again as " + shown;
    ::kill(relay_pid, SIGKILL);
    return "";
}

// In the child's namespace: the BBS in a directory of its own, started and
// listening; false with the reason in why. A BBS that stops answering later
// ends the child, not the test run.
bool bbs_up(Bbs& bbs, std::string& why) {
    ::alarm(ALL_SECONDS);
    char dir[] = "/tmp/vfbbXXXXXX";
    if (!::mkdtemp(dir)) {
        why = "cannot make a directory";
        return false;
    }
    bbs.dir = dir;
    bbs.write_files();
    if (bbs.start(why) && bbs.listening(why)) return true;
    why += "\n--- BBS ---\n" + bbs.log();
    return false;
}

// The child's part, in its namespace: the BBS, the station, the exchange.
int run_with_bbs(std::string& why, std::string (*exchange)(RealStation&)) {
    Bbs bbs;
    if (!bbs_up(bbs, why)) return 1;
    std::filesystem::create_directories(bbs.dir + "/station");
    RealStation station(bbs.dir + "/station");
    auto route = [](Node& node, std::string& w) {
        return node.route_add(BBS + "=127.0.0.1:" + std::to_string(route_port), w);
    };
    if (!station.set_up(route, why)) return 1;
    why = exchange(station);
    if (why.empty()) return 0;
    why = failure(station, why) + "\n--- BBS ---\n" + bbs.log();
    return 1;
}

// ---- The sample script of a new home --------------------------------------------------------

// Reads a file until it holds one of the texts or the time is up; the text
// found, "" for none.
std::string await_file(const std::string& path, const std::vector<std::string>& texts, uint64_t give_up) {
    for (;;) {
        std::string text = read_text(path);
        for (const std::string& t : texts)
            if (text.find(t) != std::string::npos) return t;
        if (real_ms() >= give_up) return "";
        ::poll(nullptr, 0, 200);
    }
}

// The built program on a home made by --init, running the sample forwarding
// script with the BBS's callsign and the password put in, as the operator
// adapts it: nothing to forward yet, the BBS's mail taken in the batch
// session, and the outcome printed. "" when it went as it should.
std::string sample_run(const std::string& dir) {
    std::string home = dir + "/sample/";
    std::string error;
    if (!init_home(home, "G0ABC", false, error)) return "--init failed: " + error;
    std::string script = read_text(home + "script/forward.scr");
    for (size_t at; (at = script.find("GB7BBS")) != std::string::npos;) script.replace(at, 6, BBS);
    size_t password = script.find("REPLY PASSWORD^M");
    if (password == std::string::npos) return "the sample has no password step";
    script.replace(password, 16, "REPLY " + PASSWORD + "^M");
    write_text(home + "script/forward.scr", script);
    e2e::VornProcess station({"--home", home, "--headless", "--route", BBS + "=127.0.0.1:" + std::to_string(BBS_PORT),
                              "-S", "script\\forward.scr"});
    std::string outcome = await_file(
        home + "printer.txt", {"Forwarding with " + BBS + " done", "was lost", "stopped answering", "does not answer"},
        real_ms() + 3 * WAIT_MS);
    std::string log = read_text(home + "pms/vornpms.log");
    int code = station.end();
    std::string report = "\n--- printed ---\n" + read_text(home + "printer.txt") + "\n--- PMS log ---\n" + log +
                         "\n--- program ---\n" + station.output();
    if (outcome != "Forwarding with " + BBS + " done") return "the script did not report success" + report;
    if (code < 0 || station.output().find("script error") != std::string::npos) return "the program failed" + report;
    if (count_of(log, "Received message 1\r\n") != 1 || count_of(log, "Finished reverse forwarding\r\n") != 1 ||
        count_of(log, "Disconnected") != 0)
        return "the PMS log does not show the BBS's mail taken in" + report;
    // Both identifiers offer the batch protocol: the mail came in it.
    if (read_text(home + "pms/vornpms.bid").find("_GB7FBB\n") == std::string::npos)
        return "the BBS's mail did not come in the batch session" + report;
    return "";
}

// ---- The BBS calls the station ---------------------------------------------------------------

constexpr int STATION_PORT = 6400;

// The built program on a home with the BBS GB7FBB among its users and our
// message "Hello sysop" waiting for it, its node's telnet port open. The
// BBS calls it at its next minute, gives its callsign at the node, connects
// to the station and asks for the mailbox; the mail transfer carries a
// message each way: the BBS's stored whole, ours marked forwarded and shown
// whole by the BBS's console. (It runs the plain dialogue: the BBS answers
// the first identifier it meets, the station's greeting, which offers no
// batch protocol.) "" when it went so.
std::string called_run(const std::string& dir) {
    std::string home = dir + "/called/";
    std::string error;
    if (!init_home(home, "G0ABC", false, error)) return "--init failed: " + error;
    {
        RealStation base(dir + "/called");
        if (!base.set_up([](Node&, std::string&) { return true; }, error)) return "no base: " + error;
    }
    write_text(home + "pms/vornpms.usr", user_bytes(sysop_user()) + user_bytes(user("GB7FBB", "Bbs", USER_BBS)));
    std::string header = read_text(home + "pms/vornpms.sys");
    write_text(home + "pms/vornpms.sys", le16(2) + header.substr(2));
    e2e::VornProcess station({"--home", home, "--headless", "--telnet", "127.0.0.1:" + std::to_string(STATION_PORT)});
    std::string done = await_file(home + "pms/vornpms.log", {"Logged off"}, real_ms() + 80 * 1000);
    std::string log = read_text(home + "pms/vornpms.log");
    station.end();
    std::string report = "\n--- PMS log ---\n" + log + "\n--- program ---\n" + station.output();
    if (done.empty()) return "the BBS never called, or never left" + report;
    if (count_of(log, "Logon by GB7FBB (Bbs)\r\n") != 1 || count_of(log, "Enter mail transfer\r\n") != 1)
        return "the BBS was not taken in as a BBS" + report;
    std::vector<msg_index> r = index_records(read_text(home + "pms/vornpms.idx"));
    if (r.size() != 4 || !(r[0].flags & MSG_FORWARDED) || count_of(log, "Forwarded message 1\r\n") != 1)
        return "our message was not forwarded" + report;
    std::string stored = message_block(read_text(home + "pms/vornpms.msg"), r[3]);
    if (stored.find("For the station\n") == std::string::npos ||
        !stored.ends_with("\nA line for you\nand another.\n\x1A"))
        return "the BBS's message was stored as " + stored + report;
    std::string shown = bbs_reads("Hello sysop");
    if (!shows(shown, {"Subject     : Hello sysop", "first line", "second line"}))
        return "the BBS shows our message as " + shown + report;
    return "";
}

int run_called_by_bbs(std::string& why) {
    station_port = STATION_PORT;
    Bbs bbs;
    if (!bbs_up(bbs, why)) return 1;
    why = called_run(bbs.dir);
    if (why.empty()) return 0;
    why += "\n--- BBS ---\n" + bbs.log();
    return 1;
}

// The child's part for the sample: the BBS and the program's run.
int run_sample_with_bbs(std::string& why) {
    Bbs bbs;
    if (!bbs_up(bbs, why)) return 1;
    why = sample_run(bbs.dir);
    if (why.empty()) return 0;
    why += "\n--- BBS ---\n" + bbs.log();
    return 1;
}

// Runs child, the BBS's part and the station's, in a network namespace of
// its own: skipped where fbb or a namespace is not to be had, failed with
// the child's reason.
void with_bbs(const std::function<int(std::string&)>& child) {
    if (!have_fbb()) GTEST_SKIP() << "fbb is not installed (scripts/deps.sh installs it)";
    std::string why;
    int code = netns::run_in_child(child, why);
    ASSERT_NE(code, netns::DIED) << "the child died (or ran out of time): " << why;
    if (code == netns::SKIP) GTEST_SKIP() << why;
    EXPECT_EQ(code, 0) << why;
}

}  // namespace

TEST(Fbb, TheSampleScriptOfANewHomeRunsWholeAndReportsSuccess) { with_bbs(run_sample_with_bbs); }

TEST(Fbb, CallsTheStationAndForwardsBothWays) { with_bbs(run_called_by_bbs); }

TEST(Fbb, ForwardsToARealBbsAndTakesItsMail) {
    with_bbs([](std::string& w) { return run_with_bbs(w, exchange); });
}

TEST(Fbb, AMessageCutByALostLinkIsResumedInTheNextBatchSession) {
    with_bbs([](std::string& w) {
        extra_mail = big_mail();
        route_port = RELAY_PORT;
        return run_with_bbs(w, resume_exchange);
    });
}

TEST(Fbb, OurMessageCutByALostLinkIsSentAgainInTheNextBatchSession) {
    with_bbs([](std::string& w) {
        route_port = RELAY_PORT;
        return run_with_bbs(w, our_cut_exchange);
    });
}

TEST(Fbb, ForwardsTenAndCollectsTenCompressedInTheBatchProtocol) {
    with_bbs([](std::string& w) {
        bbs_waiting = 10;
        return run_with_bbs(w, batch_exchange);
    });
}
