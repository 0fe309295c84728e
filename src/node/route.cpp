// TCP routes and their connections.
#include "node/route.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "node/callsign.h"
#include "node/net.h"
#include "node/node.h"
#include "node/telnet.h"

namespace {

// Telnet command bytes.
constexpr uint8_t IAC = 255, DONT = 254, WILL = 251, SB = 250, SE = 240;

}  // namespace

// ---- The telnet layer ------------------------------------------------------------

void TelnetStrip::push(uint8_t b, std::string& data, std::string& reply) {
    switch (state_) {
    case DATA:
        if (b == IAC) state_ = COMMAND;
        else data_byte(b, data);
        break;
    case COMMAND:
        state_ = DATA;
        if (b == IAC) {
            data_byte(b, data);
        } else if (b >= WILL && b <= DONT) {
            verb_ = b;
            state_ = OPTION;
        } else if (b == SB) {
            state_ = SUB;
        }
        break;
    case OPTION:
        state_ = DATA;
        reply += refusals_.answer(verb_, b);
        break;
    case SUB:
        if (b == IAC) state_ = SUB_COMMAND;
        break;
    case SUB_COMMAND: state_ = b == SE ? DATA : SUB; break;
    }
}

// A data byte goes up as it came: compressed mail carries CR, LF and NUL
// bytes that are no line ends, so the reader of lines folds CR LF itself.
void TelnetStrip::data_byte(uint8_t b, std::string& data) { data += static_cast<char>(b); }

// ---- One connection --------------------------------------------------------------

class RouteStation : public Peer {
public:
    // A connection moves forward through these states and may skip some: a failed connect or a
    // close by the far end leads straight to GONE.
    enum State { CONNECTING, CONNECTED, CLOSING, GONE };

    RouteStation(Node& node, const std::string& call, int fd, uint64_t now)
        : node_(node), call_(call), fd_(fd), now_(now), due_(now + ROUTE_CONNECT_MS) {}
    ~RouteStation() override {
        node_.forget(this);
        if (fd_ >= 0) ::close(fd_);
    }

    void poll_fd(std::vector<pollfd>& fds) const;
    uint64_t next_due() const;
    void service(uint64_t now);
    // Writes what the far end has waiting while the connection is up or closing.
    void flush_waiting() {
        if (state_ == CONNECTED || state_ == CLOSING) flush();
    }
    bool finished() const { return state_ == GONE && !in_node_; }
    size_t bytes_held() const { return inbox_.size() + out_.bytes.size(); }

    std::string peer_call() const override { return call_; }
    bool peer_has_data() const override { return inbox_.size() > inbox_taken_; }
    std::string peer_take(size_t max) override;
    size_t peer_deliver(const std::string& bytes) override;
    void peer_connected(const std::string&) override { in_node_ = true; }
    void peer_disconnected() override;

private:
    void check_connect();
    void read_socket();
    void flush();
    void close_socket();
    void far_end_gone(const char* why);

    Node& node_;
    std::string call_;
    int fd_;
    uint64_t now_;
    uint64_t due_;  // CONNECTING: give up; CLOSING: close anyway
    State state_ = CONNECTING;
    bool in_node_ = false;
    TelnetStrip telnet_;
    std::string inbox_;       // bytes for the program, from inbox_taken_ on
    size_t inbox_taken_ = 0;  // bytes of inbox_ the node has taken
    NetHeld out_;             // bytes for the far end
};

// The connect's or the close's limit, and when a far end that takes nothing is dropped.
uint64_t RouteStation::next_due() const {
    uint64_t due = state_ == CONNECTING || state_ == CLOSING ? due_ : PC_NEVER;
    return fd_ < 0 ? due : std::min(due, net_held_due(out_));
}

void RouteStation::poll_fd(std::vector<pollfd>& fds) const {
    if (fd_ < 0) return;
    short events = 0;
    if (state_ == CONNECTED && inbox_.size() - inbox_taken_ < ROUTE_IN_CAP) events |= POLLIN;
    if (state_ == CONNECTING || !out_.bytes.empty()) events |= POLLOUT;
    fds.push_back({fd_, events, 0});
}

void RouteStation::service(uint64_t now) {
    now_ = now;
    if (state_ == CONNECTING) check_connect();
    if (state_ == CONNECTED && inbox_.size() - inbox_taken_ < ROUTE_IN_CAP) read_socket();
    flush_waiting();
    if (state_ == CLOSING && (out_.bytes.empty() || now_ >= due_)) close_socket();
}

void RouteStation::check_connect() {
    std::string why;
    int done = net_connect_done(fd_, now_, due_, why);
    if (done == 0) return;
    if (done > 0) {
        state_ = CONNECTED;
        node_.dial_answered(this);
        return;
    }
    node_log("route %s: %s", call_.c_str(), why.c_str());
    close_socket();
    node_.dial_failed(this);
}

void RouteStation::read_socket() {
    // What the node took goes before the next block comes in.
    inbox_.erase(0, inbox_taken_);
    inbox_taken_ = 0;
    uint8_t buf[NET_READ_BLOCK];
    size_t want = std::min(sizeof buf, ROUTE_IN_CAP - (inbox_.size() - inbox_taken_));
    ssize_t n = ::recv(fd_, buf, want, MSG_DONTWAIT);
    if (n == 0) {
        far_end_gone("closed by the far end");
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) far_end_gone(std::strerror(errno));
        return;
    }
    for (ssize_t i = 0; i < n; ++i) telnet_.push(buf[i], inbox_, out_.bytes);
}

void RouteStation::flush() {
    std::string error;
    if (fd_ >= 0 && !net_send_held(fd_, out_, ROUTE_OUT_LIMIT, now_, error)) far_end_gone(error.c_str());
}

void RouteStation::close_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_ = {};
    state_ = GONE;
}

// The far end has closed: the connection ends once the program has its bytes.
void RouteStation::far_end_gone(const char* why) {
    node_log("route %s %s", call_.c_str(), why);
    bool connected = state_ == CONNECTED;
    close_socket();
    if (connected) node_.disconnect_from(this);
}

std::string RouteStation::peer_take(size_t max) {
    std::string frame = inbox_.substr(inbox_taken_, max);
    inbox_taken_ += frame.size();
    return frame;
}

// Takes the program's bytes while there is room, each as it is (a CR is no
// CR LF), with only the 255 byte doubled.
size_t RouteStation::peer_deliver(const std::string& bytes) {
    if (state_ != CONNECTED) return bytes.size();
    return telnet_encode(bytes, true, ROUTE_OUT_CAP, out_.bytes);
}

// The program has ended the connection, or called off the connect.
void RouteStation::peer_disconnected() {
    in_node_ = false;
    inbox_.clear();
    inbox_taken_ = 0;
    if (state_ == CONNECTING) {
        close_socket();
    } else if (state_ == CONNECTED) {
        state_ = CLOSING;
        due_ = now_ + ROUTE_LINGER_MS;
    }
}

// ---- The table -------------------------------------------------------------------

RouteTable::RouteTable(Node& node) : node_(node) {}

// Defined here, where RouteStation is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
RouteTable::~RouteTable() = default;

bool RouteTable::add(const std::string& text, std::string& error) {
    size_t eq = text.find('=');
    Route r;
    if (eq == std::string::npos || !callsign_normal(text.substr(0, eq), r.call) ||
        !net_split(text.substr(eq + 1), 0, r.host, r.port)) {
        error = "a route is CALL=HOST:PORT, not \"" + text + "\"";
        return false;
    }
    if (has(r.call)) {
        error = "two routes for " + r.call;
        return false;
    }
    routes_.push_back(r);
    return true;
}

bool RouteTable::has(const std::string& call) const {
    return std::any_of(routes_.begin(), routes_.end(), [&](const Route& r) { return r.call == call; });
}

Peer* RouteTable::dial(const std::string& call, std::string& why) {
    auto route = std::find_if(routes_.begin(), routes_.end(), [&](const Route& r) { return r.call == call; });
    if (route == routes_.end()) {
        why = "no route";
        return nullptr;
    }
    sockaddr_in to{};
    if (!net_resolve(route->host, route->port, to, why)) return nullptr;
    int fd = net_connect(to, why);
    if (fd < 0) return nullptr;
    net_no_delay(fd);
    node_log("route %s: connecting to %s:%u", call.c_str(), route->host.c_str(), static_cast<unsigned>(route->port));
    stations_.push_back(std::make_unique<RouteStation>(node_, call, fd, now_));
    return stations_.back().get();
}

void RouteTable::poll_fds(std::vector<pollfd>& fds) const {
    for (const auto& st : stations_) st->poll_fd(fds);
}

uint64_t RouteTable::next_due() const {
    uint64_t due = PC_NEVER;
    for (const auto& st : stations_) due = std::min(due, st->next_due());
    return due;
}

void RouteTable::flush() {
    for (const auto& st : stations_) st->flush_waiting();
}

size_t RouteTable::bytes_held() const {
    size_t held = 0;
    for (const auto& st : stations_) held += st->bytes_held();
    return held;
}

void RouteTable::service(uint64_t now_ms) {
    now_ = now_ms;
    for (size_t i = 0; i < stations_.size(); ++i) stations_[i]->service(now_ms);
    std::erase_if(stations_, [](const std::unique_ptr<RouteStation>& st) { return st->finished(); });
}
