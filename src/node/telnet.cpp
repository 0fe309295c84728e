// The telnet listener and its users.
#include "node/telnet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "node/callsign.h"
#include "node/net.h"
#include "node/node.h"
#include "node/sha256.h"
#include "platform/text.h"

namespace {

// Telnet command bytes.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t EC = 247, AYT = 246, IP = 244, END_OF_FILE = 236, SUSP = 237;
constexpr uint8_t OPT_BINARY = 0, OPT_ECHO = 1;

// Telnet commands that stand for a key, and the byte they become.
struct CommandKey {
    uint8_t command;
    uint8_t key;
};
constexpr CommandKey COMMAND_KEYS[] = {
    {IP, 0x03},           // interrupt process: Ctrl-C
    {SUSP, 0x1A},         // suspend: Ctrl-Z
    {END_OF_FILE, 0x1A},  // end of file: Ctrl-Z
    {EC, 0x08},           // erase character: backspace
};

const char PROMPT[] = "NODE> ";
const char AYT_ANSWER[] = "\r\n[vorn: yes]\r\n";

bool is_hex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// ---- One user ------------------------------------------------------------------

class TelnetClient : public Peer {
public:
    // local: the listener is on a loopback address, so every user is one of
    // this machine. address: where the user connects from.
    TelnetClient(Node& node, int fd, const std::map<std::string, std::string>* users, TelnetGuard& guard,
                 const sockaddr_in& address, bool local, uint64_t now);
    ~TelnetClient() override;

    void poll_fd(std::vector<pollfd>& fds) const;
    uint64_t next_due() const { return fd_ < 0 ? PC_NEVER : std::min(due_, net_held_due(out_)); }
    void service(uint64_t now);
    // Writes what the socket takes; a user who reads nothing for too long is dropped.
    void flush();
    // The socket is closed and the node holds nothing of it.
    bool finished() const { return state_ == GONE && !in_node_; }
    size_t bytes_held() const { return line_.size() + inbox_.size() + out_.bytes.size(); }

    std::string peer_call() const override { return call_; }
    bool peer_vouched() const override { return vouched_; }
    bool peer_has_data() const override { return inbox_.size() > inbox_taken_; }
    std::string peer_take(size_t max) override;
    size_t peer_deliver(const std::string& bytes) override;
    void peer_connected(const std::string& remote) override;
    void peer_disconnected() override;

private:
    // PAUSED: a wrong password was given, the next prompt waits.
    enum State { ASK_CALL, ASK_PASSWORD, PAUSED, AT_PROMPT, CONNECTED, CLOSING, GONE };
    enum Telnet { T_DATA, T_IAC, T_OPTION, T_SUB, T_SUB_IAC };

    void enter(State state, uint64_t due);
    bool wants_read() const;
    void read_socket();
    size_t plain_run(const uint8_t* data, size_t n) const;
    void drop();
    void log(const std::string& what) const;
    void end(const std::string& why);
    void close_after(const std::string& text, const std::string& why);
    void time_up();
    void telnet_byte(uint8_t b);
    void after_iac(uint8_t b);
    void option(uint8_t command, uint8_t opt);
    void binary_option(uint8_t command);
    void data_byte(uint8_t b);
    void line_byte(uint8_t b);
    void on_line(const std::string& line);
    void ask_call();
    void on_call(const std::string& line);
    void on_password(const std::string& line);
    void refuse_login(const std::string& why);
    void on_command(const std::string& line);
    std::string help() const;
    void welcome();
    void at_prompt();
    const char* who() const { return call_.empty() ? "(no call)" : call_.c_str(); }
    void say(const std::string& text) { out_.bytes += text; }

    Node& node_;
    int fd_;
    const std::map<std::string, std::string>* users_;  // nullptr: no passwords
    TelnetGuard& guard_;                               // wrong passwords over all connections
    uint32_t address_;                                 // the user's IPv4 address
    std::string address_text_;                         // the same, for the log
    State state_ = ASK_CALL;
    uint64_t now_;             // the node's latest time
    uint64_t due_ = PC_NEVER;  // when the wait of state_ ends
    uint64_t login_due_;       // when the login must be done
    int failures_ = 0;         // wrong passwords so far
    bool vouched_;
    Telnet telnet_ = T_DATA;
    uint8_t command_ = 0;
    bool offered_echo_ = false;
    TelnetRefusals refusals_;
    bool after_cr_ = false;    // a LF or NUL after CR is part of the line end
    bool binary_in_ = false;   // the client sends binary: its bytes pass as they stand
    bool binary_out_ = false;  // the client takes binary: CR is sent without LF
    bool too_long_ = false;
    bool in_node_ = false;  // the node holds a connection of ours
    std::string call_;
    std::string line_;
    std::string inbox_;       // bytes for the program, from inbox_taken_ on
    size_t inbox_taken_ = 0;  // bytes of inbox_ the node has taken
    NetHeld out_;             // bytes for the user
};

TelnetClient::TelnetClient(Node& node, int fd, const std::map<std::string, std::string>* users, TelnetGuard& guard,
                           const sockaddr_in& address, bool local, uint64_t now)
    : node_(node),
      fd_(fd),
      users_(users),
      guard_(guard),
      address_(ntohl(address.sin_addr.s_addr)),
      now_(now),
      login_due_(now + TELNET_LOGIN_MS),
      vouched_(local) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    address_text_ = text;
    log("connected");
    ask_call();
    flush();
}

TelnetClient::~TelnetClient() {
    node_.forget(this);
    if (fd_ >= 0) ::close(fd_);
}

// Moves to state, whose wait ends at due (PC_NEVER: it has no limit).
void TelnetClient::enter(State state, uint64_t due) {
    state_ = state;
    due_ = due;
}

bool TelnetClient::wants_read() const {
    if (state_ == CONNECTED) return inbox_.size() - inbox_taken_ < TELNET_IN_CAP;
    return state_ == ASK_CALL || state_ == ASK_PASSWORD || state_ == PAUSED || state_ == AT_PROMPT;
}

void TelnetClient::poll_fd(std::vector<pollfd>& fds) const {
    if (fd_ < 0) return;
    short events = 0;
    if (wants_read()) events |= POLLIN;
    if (!out_.bytes.empty()) events |= POLLOUT;
    fds.push_back({fd_, events, 0});
}

// Takes the user's bytes first, so that what came before a wait's end counts.
void TelnetClient::service(uint64_t now) {
    now_ = now;
    if (fd_ < 0) return;
    if (wants_read()) read_socket();
    while (fd_ >= 0 && now_ >= due_) time_up();
    flush();
}

// Reads what the socket has, as much as the input buffer may hold.
void TelnetClient::read_socket() {
    // What the node took goes before the next block comes in.
    inbox_.erase(0, inbox_taken_);
    inbox_taken_ = 0;
    uint8_t buf[NET_READ_BLOCK];
    size_t want = sizeof buf;
    if (state_ == CONNECTED) want = std::min(want, TELNET_IN_CAP - (inbox_.size() - inbox_taken_));
    ssize_t n = ::recv(fd_, buf, want, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        end("left");
        return;
    }
    for (ssize_t i = 0; i < n && fd_ >= 0;) {
        size_t plain = plain_run(buf + i, static_cast<size_t>(n - i));
        if (plain > 0) {
            inbox_.append(reinterpret_cast<const char*>(buf + i), plain);
            i += static_cast<ssize_t>(plain);
        } else {
            telnet_byte(buf[i++]);
        }
    }
}

// How many bytes from the start of data pass to the program as they stand:
// in a connection, outside a telnet command, none of them a line end, NUL or
// IAC, which have rules of their own.
size_t TelnetClient::plain_run(const uint8_t* data, size_t n) const {
    if (state_ != CONNECTED || telnet_ != T_DATA || after_cr_) return 0;
    size_t run = 0;
    while (run < n && data[run] != IAC && data[run] != '\r' && data[run] != '\n' && data[run] != 0) ++run;
    return run;
}

// Writes what the socket takes; a user who reads nothing for too long is dropped.
void TelnetClient::flush() {
    std::string error;
    if (fd_ >= 0 && !net_send_held(fd_, out_, TELNET_OUT_LIMIT, now_, error)) {
        end("closed: " + error);
        return;
    }
    if (state_ == CLOSING && out_.bytes.empty()) drop();
}

// The socket is gone: a connection ends once the node has taken its bytes.
void TelnetClient::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_ = {};
    if (state_ == CONNECTED) node_.disconnect_from(this);
    enter(GONE, PC_NEVER);
}

// A line for the log about this user, with their address.
void TelnetClient::log(const std::string& what) const {
    node_log("telnet %s from %s %s", who(), address_text_.c_str(), what.c_str());
}

// Drops the user now, logging why.
void TelnetClient::end(const std::string& why) {
    if (state_ != GONE) log(why);
    drop();
}

// Sends text, then closes; why goes to the log.
void TelnetClient::close_after(const std::string& text, const std::string& why) {
    log(why);
    say(text);
    enter(CLOSING, now_ + TELNET_LINGER_MS);
}

// The wait of the present state has ended.
void TelnetClient::time_up() {
    switch (state_) {
    case ASK_CALL:
    case ASK_PASSWORD: close_after("\r\nLogin timed out\r\n", "closed: no login in time"); break;
    case PAUSED: ask_call(); break;
    case AT_PROMPT: close_after("\r\nIdle too long\r\n", "closed: idle at the prompt"); break;
    case CLOSING: drop(); break;
    case CONNECTED:
    case GONE: break;
    }
}

// Strips telnet commands from the input and answers option requests.
void TelnetClient::telnet_byte(uint8_t b) {
    switch (telnet_) {
    case T_DATA:
        if (b == IAC) telnet_ = T_IAC;
        else data_byte(b);
        break;
    case T_IAC: after_iac(b); break;
    case T_OPTION:
        telnet_ = T_DATA;
        option(command_, b);
        break;
    case T_SUB:
        if (b == IAC) telnet_ = T_SUB_IAC;
        break;
    case T_SUB_IAC: telnet_ = b == SE ? T_DATA : T_SUB; break;
    }
}

// The byte after IAC: a doubled IAC is data, a command that stands for a key
// is that key, AYT is answered; other commands are skipped.
void TelnetClient::after_iac(uint8_t b) {
    telnet_ = T_DATA;
    if (b == IAC) {
        data_byte(b);
    } else if (b >= WILL && b <= DONT) {
        command_ = b;
        telnet_ = T_OPTION;
    } else if (b == SB) {
        telnet_ = T_SUB;
    } else if (b == AYT) {
        say(AYT_ANSWER);
    } else {
        for (const CommandKey& k : COMMAND_KEYS)
            if (k.command == b) data_byte(k.key);
    }
}

// Refuses every option, each once, except the echo the node offered for the
// password.
void TelnetClient::option(uint8_t command, uint8_t opt) {
    if (opt == OPT_BINARY) {
        binary_option(command);
        return;
    }
    if (command == DO && opt == OPT_ECHO && offered_echo_) return;
    say(refusals_.answer(command, opt));
}

// A client that asks for binary transmission gets it, each way on its own:
// its bytes then reach the program as they stand (no line-end folding), and
// the program's reach it without CR becoming CR LF, so that binary transfers
// pass whole. An answer is sent only when the state changes, so that the
// two sides never loop.
void TelnetClient::binary_option(uint8_t command) {
    bool on = command == WILL || command == DO;
    bool& state = command == WILL || command == WONT ? binary_in_ : binary_out_;
    if (state == on) return;
    state = on;
    uint8_t answer = command == WILL ? DO : command == WONT ? DONT : command == DO ? WILL : WONT;
    say({char(IAC), char(answer), char(OPT_BINARY)});
}

// A byte of data: for the program while connected, else part of a line.
// While a wrong password's pause lasts, what is typed is dropped, so that
// nothing typed ahead answers the next prompt.
void TelnetClient::data_byte(uint8_t b) {
    if (state_ == CONNECTED && binary_in_) {
        inbox_ += static_cast<char>(b);
        return;
    }
    bool line_end_tail = after_cr_ && (b == '\n' || b == 0);
    after_cr_ = b == '\r';
    if (line_end_tail) return;
    if (state_ == CONNECTED) {
        inbox_ += b == '\n' ? '\r' : static_cast<char>(b);
    } else if (state_ == ASK_CALL || state_ == ASK_PASSWORD || state_ == AT_PROMPT) {
        if (state_ == AT_PROMPT) due_ = now_ + TELNET_IDLE_MS;
        line_byte(b);
    }
}

void TelnetClient::line_byte(uint8_t b) {
    if (b == '\r' || b == '\n') {
        std::string line;
        line.swap(line_);
        bool too_long = too_long_;
        too_long_ = false;
        if (too_long) say(std::string("Line too long\r\n") + PROMPT);
        else on_line(line);
    } else if (b == 8 || b == 127) {
        if (!line_.empty()) line_.pop_back();
    } else if (b >= 32) {
        if (line_.size() < TELNET_LINE_CAP) line_ += static_cast<char>(b);
        else if (state_ == AT_PROMPT) too_long_ = true;
        else close_after("\r\nLine too long\r\n", "closed: login line too long");
    }
}

void TelnetClient::on_line(const std::string& line) {
    if (state_ == ASK_CALL) on_call(line);
    else if (state_ == ASK_PASSWORD) on_password(line);
    else on_command(line);
}

// The login prompt, within the time the login has.
void TelnetClient::ask_call() {
    say("Callsign: ");
    enter(ASK_CALL, login_due_);
}

void TelnetClient::on_call(const std::string& line) {
    std::vector<std::string> w = text_words(line);
    if (w.size() != 1 || !callsign_normal(w[0], call_)) {
        call_.clear();
        close_after("\r\nNot a valid callsign\r\n", "login refused: not a callsign");
        return;
    }
    if (!users_) {
        welcome();
        return;
    }
    offered_echo_ = true;
    say({char(IAC), char(WILL), char(OPT_ECHO)});
    say("Password: ");
    enter(ASK_PASSWORD, login_due_);
}

// The password is looked at only when no wait of the callsign or of the
// address is running: during one the login is refused unseen.
void TelnetClient::on_password(const std::string& line) {
    say({char(IAC), char(WONT), char(OPT_ECHO)});
    say("\r\n");
    offered_echo_ = false;
    Callsign call;
    callsign_parse(call_, call);
    uint64_t open_at = guard_.open_at(call.base, address_);
    if (open_at > now_) {
        refuse_login("login refused unchecked: wrong passwords, " + std::to_string((open_at - now_ + 999) / 1000) +
                     " s to wait");
        return;
    }
    auto it = users_->find(call.base);
    if (it == users_->end() || !telnet_password_ok(it->second, line)) {
        guard_.failed(call.base, address_, now_);
        refuse_login(it == users_->end() ? "login refused: not a user" : "login refused: wrong password");
        return;
    }
    guard_.passed(call.base);
    vouched_ = true;
    welcome();
}

// A refused login, why going to the log: the connection's next try waits,
// twice as long each time, and the last one closes.
void TelnetClient::refuse_login(const std::string& why) {
    log(why);
    if (++failures_ >= TELNET_MAX_FAILURES) {
        close_after("Login refused\r\n", "closed: too many wrong passwords");
        return;
    }
    say("Login refused\r\n");
    enter(PAUSED, now_ + (TELNET_RETRY_MS << (failures_ - 1)));
}

void TelnetClient::welcome() {
    log("logged in");
    say("\r\nWelcome " + call_ + ". Commands: C " + node_.own_call() + ", MH, BYE\r\n");
    at_prompt();
    // Logged in, the user can be called: by the program, or by another station.
    node_.add_station(this);
}

// The node prompt, which waits for input for so long.
void TelnetClient::at_prompt() {
    say(PROMPT);
    enter(AT_PROMPT, now_ + TELNET_IDLE_MS);
}

// The commands of the node prompt, a line each.
std::string TelnetClient::help() const {
    return "Commands:\r\n"
           "  C CALL          connect to a station (C " +
           node_.own_call() +
           ": this one)\r\n"
           "  MH              the heard list\r\n"
           "  B or BYE        leave\r\n"
           "  ? or H or HELP  this list\r\n";
}

// A line at the node prompt.
void TelnetClient::on_command(const std::string& line) {
    std::vector<std::string> w = text_words(text_upper(line));
    std::string target;
    if (w.size() == 1 && (w[0] == "B" || w[0] == "BYE")) {
        close_after("73\r\n", "left with BYE");
        return;
    }
    if (w.size() == 2 && (w[0] == "C" || w[0] == "CONNECT")) target = w[1];
    else if (w.size() == 1 && Node::is_application(w[0])) target = w[0];
    else if (w.size() == 1 && Node::is_help(w[0])) say(help());
    else if (!w.empty()) say("NODE} Invalid command\r\n");
    if (!target.empty()) {
        std::string refusal = node_.connect_in(this, target);
        if (refusal.empty()) return;
        say(refusal + "\r\n");
    }
    say(PROMPT);
}

std::string TelnetClient::peer_take(size_t max) {
    std::string frame = inbox_.substr(inbox_taken_, max);
    inbox_taken_ += frame.size();
    return frame;
}

// Takes the program's bytes while there is room.
size_t TelnetClient::peer_deliver(const std::string& bytes) {
    if (state_ != CONNECTED) return bytes.size();
    return telnet_encode(bytes, binary_out_, TELNET_OUT_CAP, out_.bytes);
}

void TelnetClient::peer_connected(const std::string& remote) {
    in_node_ = true;
    enter(CONNECTED, PC_NEVER);
    say("*** Connected to " + remote + "\r\n");
}

void TelnetClient::peer_disconnected() {
    in_node_ = false;
    inbox_.clear();
    inbox_taken_ = 0;
    if (state_ != CONNECTED) return;
    say("\r\n*** Disconnected\r\n");
    at_prompt();
}

// ---- Wrong passwords over all connections ---------------------------------------

// One more failure for key; the oldest keys make room when too many are kept.
template <class Key>
void TelnetGuard::count(std::map<Key, Count>& counts, const Key& key, uint64_t now) {
    if (!counts.count(key)) {
        std::erase_if(counts, [&](const auto& kv) { return now - kv.second.last >= TELNET_GUESS_FORGET_MS; });
        if (counts.size() >= TELNET_GUESS_RECORDS)
            counts.erase(std::min_element(counts.begin(), counts.end(),
                                          [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
    }
    Count& c = counts[key];
    if (now - c.last >= TELNET_GUESS_FORGET_MS) c = Count{};
    c.failures = std::min(c.failures + 1, 64);
    c.last = now;
    if (c.failures > TELNET_GUESS_FREE)
        c.open_at = now + std::min(TELNET_GUESS_MAX_MS, TELNET_RETRY_MS << std::min(c.failures - 1, 32));
}

template <class Key>
uint64_t TelnetGuard::open_at(const std::map<Key, Count>& counts, const Key& key) {
    auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second.open_at;
}

uint64_t TelnetGuard::open_at(const std::string& call, uint32_t address) const {
    return std::max(open_at(calls_, call), open_at(addresses_, address));
}

void TelnetGuard::failed(const std::string& call, uint32_t address, uint64_t now) {
    count(calls_, call, now);
    count(addresses_, address, now);
}

void TelnetGuard::passed(const std::string& call) { calls_.erase(call); }

// ---- The listener ---------------------------------------------------------------

TelnetListener::TelnetListener(Node& node) : node_(node) {}

TelnetListener::~TelnetListener() {
    clients_.clear();
    if (fd_ >= 0) ::close(fd_);
}

// Reads the users file: "CALL SALT:HEX" lines.
static bool read_users(const std::string& path, std::map<std::string, std::string>& users, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the users file " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> w = text_words(line);
        if (w.empty() || w[0][0] == '#') continue;
        Callsign call;
        size_t colon = w.size() == 2 ? w[1].find(':') : std::string::npos;
        if (colon == std::string::npos || !callsign_parse(w[0], call) || !is_hex64(w[1].substr(colon + 1))) {
            error = "bad line in the users file " + path + ": " + w[0];
            return false;
        }
        users[call.base] = w[1];
    }
    return true;
}

bool TelnetListener::open(const std::string& where, const std::string& users_file, std::string& error) {
    std::string addr;
    if (!telnet_parse_address(where, addr, port_)) {
        error = "not an address and port: " + where;
        return false;
    }
    in_addr ip{};
    inet_pton(AF_INET, addr.c_str(), &ip);
    loopback_ = (ntohl(ip.s_addr) >> 24) == 127;
    if (!loopback_ && users_file.empty()) {
        error = "listening on " + addr + " needs a users file";
        return false;
    }
    passwords_ = !users_file.empty();
    if (passwords_ && !read_users(users_file, users_, error)) return false;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    sa.sin_addr = ip;
    socklen_t len = sizeof sa;
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        error = "cannot listen on " + where + ": " + std::string(strerror(errno));
        return false;
    }
    port_ = ntohs(sa.sin_port);
    node_log("telnet listening on %s:%u", addr.c_str(), static_cast<unsigned>(port_));
    return true;
}

void TelnetListener::poll_fds(std::vector<pollfd>& fds) const {
    if (fd_ >= 0) fds.push_back({fd_, POLLIN, 0});
    for (const auto& c : clients_) c->poll_fd(fds);
}

size_t TelnetListener::bytes_held() const {
    size_t held = 0;
    for (const auto& c : clients_) held += c->bytes_held();
    return held;
}

uint64_t TelnetListener::next_due() const {
    uint64_t due = PC_NEVER;
    for (const auto& c : clients_) due = std::min(due, c->next_due());
    return due;
}

void TelnetListener::polled(const std::vector<pollfd>& fds) {
    for (const pollfd& p : fds) {
        if (fd_ < 0 || p.fd != fd_) continue;
        readiness_known_ = true;
        readable_ = p.revents != 0;
    }
}

void TelnetListener::service(uint64_t now_ms) {
    if (!readiness_known_ || readable_) accept_clients(now_ms);
    readiness_known_ = false;
    for (const auto& c : clients_) c->service(now_ms);
    std::erase_if(clients_, [](const std::unique_ptr<TelnetClient>& c) { return c->finished(); });
}

void TelnetListener::flush() {
    for (const auto& c : clients_) c->flush();
}

// Takes the waiting users; beyond TELNET_MAX_CLIENTS they are turned away.
void TelnetListener::accept_clients(uint64_t now_ms) {
    if (fd_ < 0) return;
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (clients_.size() >= TELNET_MAX_CLIENTS) {
            char text[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            node_log("telnet user from %s turned away: too many users", text);
            static const char busy[] = "Too many users, try later\r\n";
            [[maybe_unused]] ssize_t n = ::send(fd, busy, sizeof busy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        net_no_delay(fd);
        clients_.push_back(
            std::make_unique<TelnetClient>(node_, fd, passwords_ ? &users_ : nullptr, guard_, from, loopback_, now_ms));
    }
}

// ---- The data the far end is sent -------------------------------------------------

size_t telnet_encode(const std::string& bytes, bool binary, size_t cap, std::string& out) {
    size_t n = 0;
    while (n < bytes.size() && out.size() < cap) {
        uint8_t b = static_cast<uint8_t>(bytes[n++]);
        if (b == '\r' && !binary) out += "\r\n";
        else if (b == IAC) out += {char(IAC), char(IAC)};
        else out += static_cast<char>(b);
    }
    return n;
}

// ---- Addresses and passwords -------------------------------------------------------

bool telnet_parse_address(const std::string& where, std::string& addr, uint16_t& port) {
    size_t colon = where.rfind(':');
    addr = colon == std::string::npos ? "127.0.0.1" : where.substr(0, colon);
    std::string digits = colon == std::string::npos ? where : where.substr(colon + 1);
    if (addr == "localhost") addr = "127.0.0.1";
    in_addr ip{};
    if (inet_pton(AF_INET, addr.c_str(), &ip) != 1) return false;
    if (digits.empty() || digits.size() > 5) return false;
    unsigned v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 65535) return false;
    port = static_cast<uint16_t>(v);
    return true;
}

bool telnet_password_ok(const std::string& hash, const std::string& password) {
    size_t colon = hash.find(':');
    if (colon == std::string::npos) return false;
    std::string want = text_lower(hash.substr(colon + 1));
    std::string got = sha256_hex(hash.substr(0, colon) + password);
    if (want.size() != got.size()) return false;
    unsigned diff = 0;
    for (size_t i = 0; i < got.size(); ++i) diff |= static_cast<unsigned>(want[i] ^ got[i]);
    return diff == 0;
}
