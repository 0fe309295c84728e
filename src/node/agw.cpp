// The AGW client and its stations on the air.
#include "node/agw.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "node/callsign.h"
#include "node/net.h"
#include "node/node.h"
#include "node/tap.h"
#include "platform/notify.h"

// ---- One AX.25 connection ------------------------------------------------------

// A station on the air, between a call of ours (local) and the remote call.
// DIALING: we asked the server to connect; CONNECTED: in the node; CLOSING:
// the program has ended it and the last frames are on their way;
// DISCONNECTING: we asked the server to disconnect and wait for its word, so
// that the word is not taken for a later connection between the same calls;
// GONE: over.
class AgwStation : public Peer {
public:
    enum State { DIALING, CONNECTED, CLOSING, DISCONNECTING, GONE };

    AgwStation(Node& node, AgwClient& client, const std::string& local, const std::string& remote, State state)
        : node_(node), client_(client), local_(local), remote_(remote), state_(state) {}
    // A station to dial through digis, once the server is asked.
    AgwStation(Node& node, AgwClient& client, const std::string& local, const std::string& remote,
               const std::vector<std::string>& digis)
        : AgwStation(node, client, local, remote, DIALING) {
        digis_ = digis;
    }
    ~AgwStation() override { node_.forget(this); }

    const std::string& local() const { return local_; }
    const std::string& remote() const { return remote_; }
    State state() const { return state_; }
    bool finished() const { return state_ == GONE && !in_node_; }
    bool wants_poll() const { return (state_ == CONNECTED || state_ == CLOSING) && outstanding_ > 0 && !asked_; }
    uint64_t next_due() const { return state_ == CLOSING || state_ == DISCONNECTING ? linger_due_ : PC_NEVER; }
    bool live() const { return state_ == DIALING || state_ == CONNECTED || state_ == CLOSING; }

    // The server's news.
    void answered();
    void server_disconnected();
    void server_data(const std::string& data);
    void server_outstanding(uint32_t count);
    // The server has gone: every station ends.
    void lost();
    // Sends the disconnect once the last frames are across, or time is up;
    // gives up waiting for the server's word after the same time.
    void check_linger();
    void asked() {
        asked_ = true;
        sent_since_ask_ = 0;
    }
    // Asks the server to connect, once; false when it has been asked.
    bool request();
    void refuse(const std::string& text);

    std::string peer_call() const override { return remote_; }
    bool peer_has_data() const override { return !inbox_.empty(); }
    std::string peer_take(size_t max) override;
    size_t peer_deliver(const std::string& bytes) override;
    void peer_connected(const std::string&) override { in_node_ = true; }
    void peer_disconnected() override;
    bool peer_on_air() const override { return true; }

private:
    void disconnect_now();

    Node& node_;
    AgwClient& client_;
    std::string local_;
    std::string remote_;
    State state_;
    bool in_node_ = false;
    uint32_t outstanding_ = 0;  // frames sent, not yet acknowledged, as far as we know
    bool asked_ = false;        // a 'Y' question is unanswered
    uint32_t sent_since_ask_ = 0;
    uint64_t linger_due_ = 0;
    std::vector<std::string> digis_;
    bool requested_ = false;  // DIALING: the connect has gone to the server
    std::string inbox_;       // bytes for the program
};

bool AgwStation::request() {
    if (state_ != DIALING || requested_) return false;
    requested_ = true;
    if (digis_.empty()) client_.send('C', local_, remote_);
    else client_.send('v', local_, remote_, agw_via_data(digis_));
    return true;
}

void AgwStation::answered() {
    if (state_ != DIALING) return;
    state_ = CONNECTED;
    node_.dial_answered(this);
}

void AgwStation::server_disconnected() {
    State was = state_;
    state_ = GONE;
    if (was == DIALING) node_.dial_failed(this);
    else if (was == CONNECTED) node_.disconnect_from(this);
}

void AgwStation::server_data(const std::string& data) {
    if (state_ != CONNECTED) return;
    size_t room = AGW_IN_CAP - std::min(AGW_IN_CAP, inbox_.size());
    if (data.size() > room) node_log("agw: %s sends faster than the program reads: bytes lost", remote_.c_str());
    inbox_.append(data, 0, std::min(room, data.size()));
}

void AgwStation::server_outstanding(uint32_t count) {
    outstanding_ = count + sent_since_ask_;
    asked_ = false;
    sent_since_ask_ = 0;
    check_linger();
}

void AgwStation::lost() {
    State was = state_;
    state_ = GONE;
    if (was == DIALING) node_.dial_failed(this);
    else if (was == CONNECTED) node_.disconnect_from(this);
}

void AgwStation::check_linger() {
    if (state_ == DISCONNECTING && client_.now() >= linger_due_) state_ = GONE;
    if (state_ != CLOSING) return;
    if (outstanding_ == 0 || client_.now() >= linger_due_) disconnect_now();
}

// A caller the node turned away: it is told why, then disconnected.
void AgwStation::refuse(const std::string& text) {
    client_.send('D', local_, remote_, text + "\r");
    disconnect_now();
}

void AgwStation::disconnect_now() {
    client_.send('d', local_, remote_);
    state_ = DISCONNECTING;
    linger_due_ = client_.now() + AGW_LINGER_MS;
}

std::string AgwStation::peer_take(size_t max) {
    std::string frame = inbox_.substr(0, max);
    inbox_.erase(0, frame.size());
    return frame;
}

// Sends the bytes as frames of at most NODE_PACLEN while fewer than
// AGW_WINDOW are on their way; a station no longer connected takes them all.
size_t AgwStation::peer_deliver(const std::string& bytes) {
    if (state_ != CONNECTED) return bytes.size();
    size_t n = 0;
    while (n < bytes.size() && outstanding_ < AGW_WINDOW) {
        std::string frame = bytes.substr(n, NODE_PACLEN);
        client_.send('D', local_, remote_, frame);
        n += frame.size();
        ++outstanding_;
        if (asked_) ++sent_since_ask_;
    }
    return n;
}

void AgwStation::peer_disconnected() {
    in_node_ = false;
    inbox_.clear();
    if (state_ == DIALING) {
        disconnect_now();
    } else if (state_ == CONNECTED) {
        state_ = CLOSING;
        linger_due_ = client_.now() + AGW_LINGER_MS;
        check_linger();
    }
}

// ---- The client ----------------------------------------------------------------

AgwClient::AgwClient(Node& node) : node_(node) {}

AgwClient::~AgwClient() {
    stations_.clear();
    if (fd_ >= 0) ::close(fd_);
}

bool AgwClient::open(const std::string& where, int radio_port, std::string& error) {
    std::string host;
    uint16_t port = 0;
    if (!net_split(where, AGW_DEFAULT_PORT, host, port)) {
        error = "not a host and port: " + where;
        return false;
    }
    if (radio_port < 1 || radio_port > AGW_MAX_PORTS) {
        error = "no radio port " + std::to_string(radio_port);
        return false;
    }
    if (!net_resolve(host, port, address_, error)) return false;
    where_ = host + ":" + std::to_string(port);
    port_ = static_cast<uint32_t>(radio_port - 1);
    return true;
}

Peer* AgwClient::dial(const std::string& call, const std::vector<std::string>& digis, std::string& why) {
    if (!up()) {
        why = "the radio software at " + where_ + " is not connected";
        return nullptr;
    }
    stations_.push_back(std::make_unique<AgwStation>(node_, *this, own_call_, call, digis));
    AgwStation* st = stations_.back().get();
    request_dials();
    return st;
}

void AgwClient::send(char kind, const std::string& from, const std::string& to, const std::string& data) {
    if (state_ != UP) return;
    AgwFrame f;
    f.port = port_;
    f.kind = kind;
    f.pid = kind == 'D' ? AGW_PID_TEXT : 0;
    f.call_from = from;
    f.call_to = to;
    f.data = data;
    out_.bytes += agw_encode(f);
    flush();
}

void AgwClient::poll_fds(std::vector<pollfd>& fds) const {
    if (fd_ < 0) return;
    short events = state_ == UP ? POLLIN : 0;
    if (state_ == CONNECTING || !out_.bytes.empty()) events |= POLLOUT;
    fds.push_back({fd_, events, 0});
}

uint64_t AgwClient::next_due() const {
    if (state_ == DOWN) return retry_.due;
    if (state_ == CONNECTING) return connect_due_;
    uint64_t due = PC_NEVER;
    for (const auto& st : stations_) {
        if (st->wants_poll()) due = std::min(due, poll_due_);
        due = std::min(due, st->next_due());
    }
    return due;
}

void AgwClient::service(uint64_t now_ms) {
    now_ = now_ms;
    if (state_ == DOWN && now_ >= retry_.due) try_connect();
    if (state_ == CONNECTING) {
        std::string why;
        int done = net_connect_done(fd_, why);
        if (done > 0) connected();
        else if (done < 0) lost("cannot connect: " + why);
        else if (now_ >= connect_due_) lost("no answer to the connect");
    }
    if (state_ == UP) read_socket();
    if (state_ == UP && now_ >= poll_due_) ask_outstanding();
    for (size_t i = 0; i < stations_.size(); ++i) stations_[i]->check_linger();
    if (state_ == UP) request_dials();
    if (state_ == UP) flush();
    std::erase_if(stations_, [](const std::unique_ptr<AgwStation>& st) { return st->finished(); });
}

void AgwClient::try_connect() {
    std::string why;
    fd_ = net_connect(address_, why);
    if (fd_ < 0) {
        lost("cannot connect: " + why);
        return;
    }
    state_ = CONNECTING;
    connect_due_ = now_ + AGW_CONNECT_MS;
}

// The server has accepted: the calls are registered, the ports asked for,
// monitoring turned on.
void AgwClient::connected() {
    state_ = UP;
    decoder_.reset();
    out_ = {};
    own_call_ = node_.own_call();
    Callsign own;
    callsign_parse(own_call_, own);
    mh_call_.clear();
    if (own.ssid != AGW_MH_SSID) mh_call_ = callsign_text({own.base, AGW_MH_SSID});
    node_log("agw: connected to %s", where());
    retry_.tell(false);
    send('X', own_call_, "");
    if (!mh_call_.empty()) send('X', mh_call_, "");
    send('G', "", "");
    send('m', "", "");
    poll_due_ = now_ + AGW_POLL_MS;
}

// The connection to the server has failed or ended: every station ends, and
// the next try waits, longer each time.
void AgwClient::lost(const std::string& why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = DOWN;
    out_ = {};
    uint64_t wait = retry_.failed(now_);
    node_log("agw: %s: %s; trying again in %llu s", where(), why.c_str(), static_cast<unsigned long long>(wait / 1000));
    for (size_t i = 0; i < stations_.size(); ++i) stations_[i]->lost();
    retry_.tell(true);
}

// Reads what the socket has, a bounded amount per call, frame by frame.
void AgwClient::read_socket() {
    uint8_t buf[4096];
    for (int round = 0; round < 16 && state_ == UP; ++round) {
        ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) {
            lost("the server closed the connection");
            return;
        }
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lost(std::strerror(errno));
            return;
        }
        for (ssize_t i = 0; i < n && state_ == UP; ++i) {
            AgwDecoder::Result r = decoder_.push(buf[i]);
            if (r == AgwDecoder::FRAME) on_frame(decoder_.frame());
            if (r == AgwDecoder::BAD) lost("a frame claims more than 64 KB of data");
        }
    }
}

void AgwClient::flush() {
    std::string error;
    if (fd_ >= 0 && !net_send_held(fd_, out_, AGW_OUT_LIMIT, now_, error)) lost(error);
}

// One frame from the server. Frames of other radio ports are not ours.
void AgwClient::on_frame(const AgwFrame& f) {
    retry_.reached();
    switch (f.kind) {
    case 'X': on_registered(f); return;
    case 'G': on_ports(f); return;
    case 'R': return;  // the version
    default: break;
    }
    if (f.port != port_) return;
    switch (f.kind) {
    case 'C': on_connect(f); break;
    case 'd': on_disconnect(f); break;
    case 'D': on_data(f); break;
    case 'Y': on_outstanding(f); break;
    case 'U':  // unproto frames
    case 'I':  // information frames
    case 'S':  // supervisory frames
    case 'T':  // frames we sent
        on_monitor(f);
        break;
    default: break;
    }
}

void AgwClient::on_registered(const AgwFrame& f) {
    bool ok = !f.data.empty() && f.data[0] == 1;
    node_log("agw: %s %s", tap_escape(f.call_from).c_str(), ok ? "registered" : "not registered: the call is taken");
}

// "2;Port1 ...;Port2 ...;": the ports go to the log, at most AGW_MAX_PORTS
// of them. What the server sends goes to the log with its control bytes made
// visible (tap_escape), so that none acts on the terminal the log is on.
void AgwClient::on_ports(const AgwFrame& f) {
    std::string text = agw_text(f.data);
    int count = agw_port_count(text);
    size_t semi = text.find(';');
    size_t pos = semi == std::string::npos ? text.size() : semi + 1;
    for (int logged = 0; pos < text.size() && logged < AGW_MAX_PORTS; ++logged) {
        size_t end = text.find(';', pos);
        std::string port = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!port.empty()) node_log("agw: %s", tap_escape(port).c_str());
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    if (count < 0)
        node_log("agw: the server's port list has no count of ports: %s",
                 tap_escape(text.substr(0, semi).substr(0, 16)).c_str());
    else if (port_ >= static_cast<uint32_t>(count))
        node_log("agw: radio port %u not found: the server has %d", port_ + 1, count);
}

void AgwClient::on_connect(const AgwFrame& f) {
    std::string remote;
    if (!callsign_normal(f.call_from, remote) || !is_local(f.call_to)) return;
    node_log("agw: %s", tap_escape(agw_text(f.data)).c_str());
    AgwStation* st = find(f.call_to, remote, false);
    if (st && st->state() == AgwStation::DIALING) st->answered();
    else if (!st) incoming(f.call_to, remote);
}

// A station on the air has connected to one of our calls: the node gives it
// a stream or refuses it. Past AGW_MAX_STATIONS the oldest connection that
// only waits for the server's word on its release makes room; when all are
// live, the caller is refused as busy and nothing of it is kept. So a flood
// of callers costs the same for each.
void AgwClient::incoming(const std::string& local, const std::string& remote) {
    if (stations_.size() >= AGW_MAX_STATIONS && !drop_released()) {
        node_log("agw: %s refused: %zu connections on the air", remote.c_str(), stations_.size());
        send('D', local, remote, "NODE} Busy\r");
        send('d', local, remote);
        return;
    }
    stations_.push_back(std::make_unique<AgwStation>(node_, *this, local, remote, AgwStation::CONNECTED));
    AgwStation& st = *stations_.back();
    std::string refusal = node_.connect_in(&st, local == mh_call_ ? "MH" : own_call_);
    if (!refusal.empty()) st.refuse(refusal);
}

// Forgets the oldest connection that is over or only waits for the server's
// word on its release; false when there is none.
bool AgwClient::drop_released() {
    auto it = std::find_if(stations_.begin(), stations_.end(), [](const std::unique_ptr<AgwStation>& st) {
        return st->finished() || st->state() == AgwStation::DISCONNECTING;
    });
    if (it == stations_.end()) return false;
    stations_.erase(it);
    return true;
}

void AgwClient::on_disconnect(const AgwFrame& f) {
    std::string remote;
    if (!callsign_normal(f.call_from, remote)) return;
    node_log("agw: %s", tap_escape(agw_text(f.data)).c_str());
    AgwStation* st = find(f.call_to, remote, true);
    if (!st) st = find(f.call_to, remote, false);
    if (st) st->server_disconnected();
}

void AgwClient::on_data(const AgwFrame& f) {
    std::string remote;
    if (!callsign_normal(f.call_from, remote)) return;
    if (AgwStation* st = find(f.call_to, remote, false)) st->server_data(f.data);
}

// The answer to 'Y': from our call, to the remote one, a 32-bit count.
void AgwClient::on_outstanding(const AgwFrame& f) {
    std::string remote;
    if (f.data.size() != 4 || !callsign_normal(f.call_to, remote)) return;
    AgwStation* st = find(f.call_from, remote, false);
    if (!st) return;
    uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<uint8_t>(f.data[static_cast<size_t>(i)]);
    st->server_outstanding(count);
}

void AgwClient::on_monitor(const AgwFrame& f) {
    std::string lines = agw_monitor_lines(f.data);
    if (!lines.empty()) node_.hear_monitor(lines);
}

// The station between local and remote that is waiting for the server's
// word on its disconnect (disconnecting), or else that is live; nullptr.
AgwStation* AgwClient::find(const std::string& local, const std::string& remote, bool disconnecting) const {
    std::string own;
    if (!callsign_normal(local, own)) return nullptr;
    for (const auto& st : stations_) {
        bool state_ok = disconnecting ? st->state() == AgwStation::DISCONNECTING : st->live();
        if (state_ok && st->local() == own && st->remote() == remote) return st.get();
    }
    return nullptr;
}

bool AgwClient::is_local(const std::string& call) const {
    std::string own;
    return callsign_normal(call, own) && (own == own_call_ || own == mh_call_);
}

// Sends the connects asked for. A connect to a station whose last connection
// is still being released waits for the server's word on it: the server
// would not take it meanwhile.
void AgwClient::request_dials() {
    for (size_t i = 0; i < stations_.size(); ++i) {
        AgwStation& st = *stations_[i];
        if (st.state() != AgwStation::DIALING || find(st.local(), st.remote(), true)) continue;
        if (st.request()) node_log("agw: connecting to %s", st.remote().c_str());
    }
}

// Asks about every connection that has frames on their way.
void AgwClient::ask_outstanding() {
    for (size_t i = 0; i < stations_.size(); ++i) {
        AgwStation& st = *stations_[i];
        if (!st.wants_poll()) continue;
        send('Y', st.local(), st.remote());
        st.asked();
    }
    poll_due_ = now_ + AGW_POLL_MS;
}
