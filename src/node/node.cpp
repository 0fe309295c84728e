// The node's streams, its interrupt 14h services and its connections.
//
// A stream with nothing connected takes every byte from the program as node
// command input, whatever its mode: there is no station to send to. While
// connected, command mode still reads commands, converse mode sends lines to
// the station (Ctrl-C returns to command mode) and transparent mode sends every
// byte. A new connection always starts in converse mode.
#include "node/node.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "node/agw.h"
#include "node/callsign.h"
#include "node/kiss_port.h"
#include "node/node_internal.h"
#include "node/qso_log.h"
#include "node/recording.h"
#include "node/route.h"
#include "node/telnet.h"
#include "platform/text.h"

namespace {

// Room beyond NODE_RX_CAP kept for the node's own lines (replies, connect
// and disconnect lines, echo), so that a full queue still shows them.
constexpr size_t RX_SLACK = 1024;

// First stream record offset; stream n's record is at RECORD_BASE + 8 n.
constexpr uint16_t RECORD_BASE = 0x0100;

// The applications a caller can ask for by name, with their mask bits.
struct Application {
    const char* name;
    uint8_t mask;
};
constexpr Application APPLICATIONS[] = {
    {"MH", 0x08},  // the heard-list service
};

bool log_on = false;

}  // namespace

// ---- Set-up ----------------------------------------------------------------

Node::Node() {
    for (int i = 0; i < NODE_STREAMS; ++i) streams_.push_back(std::make_unique<NodeStream>());
    hand_over(1);
}

Node::~Node() {
    replay_.reset();
    agw_.reset();
    kiss_.clear();
    routes_.reset();
    telnet_.reset();
}

bool Node::set_own_call(const std::string& call) { return callsign_normal(call, own_call_); }

void Node::set_link_port(int s) {
    if (s < 1 || s > NODE_STREAMS) return;
    hand_over(s);
    link_port_chosen_ = true;
}

// Makes stream s the terminal's, as the node hands it over; the stream that
// was the terminal's before goes back to a plain stream.
void Node::hand_over(int s) {
    NodeStream& old = stream(link_port_ - 1);
    if (!old.conn) old.monitor = old.conok = false;
    link_port_ = s;
    NodeStream& st = stream(s - 1);
    st.mode = NODE_CONVERSE;
    st.monitor = true;
    st.conok = true;
}

// ---- Interrupt 14h -----------------------------------------------------------

bool Node::present(int s) {
    if (!link_port_chosen_ && has_stream(s)) hand_over(s + 1);
    link_port_chosen_ = true;
    return present_;
}

bool Node::send_byte(int s, uint8_t byte) {
    bool sent = accept_byte(s, byte);
    erase_done();
    return sent;
}

// Taking a byte or the status ends no connection: the calls made for every
// received byte leave the lists alone.
int Node::take_byte(int s) {
    std::deque<uint8_t>& rx = stream(s).rx;
    if (rx.empty()) return -1;
    uint8_t byte = rx.front();
    rx.pop_front();
    return byte;
}

void Node::command_mode(int s) {
    set_mode_on(s, NODE_COMMAND);
    stream(s).line.clear();
    erase_done();
}

void Node::end_connection(int s) {
    end_from_program(s);
    erase_done();
}

// Takes a byte from the program when the stream has room for it.
bool Node::accept_byte(int s, uint8_t byte) {
    if (!(status(s) & NODE_ST_CTS)) return false;
    program_byte(s, byte);
    return true;
}

size_t Node::take_bytes(int s, uint8_t* into, size_t most) {
    if (s < 0 || s >= NODE_STREAMS) return 0;
    std::deque<uint8_t>& rx = stream(s).rx;
    size_t n = std::min(most, rx.size());
    std::copy_n(rx.begin(), n, into);
    rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

// A block from the program: runs of bytes that only join the frame being
// built go in at once, every other byte as send_byte takes it.
size_t Node::give_bytes(int s, const uint8_t* from, size_t n) {
    if (s < 0 || s >= NODE_STREAMS) return 0;
    size_t given = 0;
    while (given < n) {
        size_t run = station_run(s, from + given, n - given);
        if (run == 0 && !accept_byte(s, from[given])) break;
        given += std::max<size_t>(run, 1);
    }
    erase_done();
    return given;
}

// How many bytes from the start of data join the connection's frame as they
// stand, as many as the stream has room for: none that ends the frame (a
// line end in converse mode, the frame's last byte) or leaves converse mode.
size_t Node::station_run(int s, const uint8_t* data, size_t n) {
    NodeStream& st = stream(s);
    NodeConnection* c = st.conn;
    if (!c || st.mode == NODE_COMMAND) return 0;
    size_t held = c->tx_bytes + c->tx_line.size();
    if (held >= NODE_TX_CAP || c->tx_line.size() + 1 >= NODE_PACLEN) return 0;
    size_t most = std::min({n, NODE_TX_CAP - held, NODE_PACLEN - 1 - c->tx_line.size()});
    size_t run = 0;
    if (st.mode == NODE_CONVERSE)
        while (run < most && data[run] != '\r' && data[run] != 0x03) ++run;
    else run = most;
    c->tx_line.append(reinterpret_cast<const char*>(data), run);
    return run;
}

// The status word: send room, carrier, data ready.
uint16_t Node::status(int s) const {
    const NodeStream& st = stream(s);
    const NodeConnection* c = st.conn;
    bool room = true;
    if (c && st.mode != NODE_COMMAND) room = c->tx_bytes + c->tx_line.size() < NODE_TX_CAP;
    uint16_t w = 0;
    if (room) w |= NODE_ST_CTS | NODE_ST_TX_EMPTY;
    if (c) w |= NODE_ST_CARRIER;
    if (!st.rx.empty()) w |= NODE_ST_DATA;
    if (radio_down()) w |= NODE_ST_RADIO_DOWN;
    if (replay_ && replay_->ended()) w |= NODE_ST_REPLAY_ENDED;
    return w;
}

// Function 1Fh/1: the state word, and where the record of the station is.
bool Node::connection(int s, uint16_t& state, uint16_t& record_es, uint16_t& record_si) {
    NodeStream& st = stream(s);
    bool connected = st.conn != nullptr;
    state = 0;
    record_si = 0;
    if (connected) {
        state =
            static_cast<uint16_t>(NODE_STATE_CONNECTED | (st.conn->incoming ? NODE_STATE_INCOMING : 0) |
                                  (st.conn->vouched ? NODE_STATE_VOUCHED : 0) | st.serial << NODE_STATE_SERIAL_SHIFT);
        record_es = NODE_RECORD_SEG;
        record_si = static_cast<uint16_t>(RECORD_BASE + 8 * s);
    }
    erase_done();
    return connected;
}

const uint8_t* Node::stream_record(uint16_t es, uint16_t si) const {
    if (es != NODE_RECORD_SEG || si < RECORD_BASE || (si - RECORD_BASE) % 8 != 0) return nullptr;
    int s = (si - RECORD_BASE) / 8;
    if (s >= NODE_STREAMS) return nullptr;
    return stream(s).record;
}

// ---- Bytes from the program ------------------------------------------------------

// Routes one byte by the stream's mode and connection.
void Node::program_byte(int s, uint8_t byte) {
    NodeStream& st = stream(s);
    NodeConnection* c = st.conn;
    if (c && st.mode == NODE_TRANSPARENT) {
        to_station(*c, byte);
    } else if (st.mode == NODE_CONVERSE && byte == 0x03) {
        set_mode_on(s, NODE_COMMAND);
    } else if (c && st.mode == NODE_CONVERSE) {
        to_station(*c, byte);
    } else {
        command_byte(s, byte);
    }
}

// Collects a command line; a carriage return runs it.
void Node::command_byte(int s, uint8_t byte) {
    NodeStream& st = stream(s);
    if (st.echo) queue(s, std::string(1, static_cast<char>(byte)));
    if (byte == '\r') {
        std::string line;
        line.swap(st.line);
        bool too_long = st.line_too_long;
        st.line_too_long = false;
        if (too_long) reply(s, "NODE} Line too long");
        else run_command(s, line);
    } else if (byte == 8 || byte == 127) {
        if (!st.line.empty()) st.line.pop_back();
    } else if (byte >= 32) {
        if (st.line.size() < NODE_LINE_CAP) st.line += static_cast<char>(byte);
        else st.line_too_long = true;
    }
}

// Adds a byte to the frame being built; a full frame, or in converse mode
// the end of a line, goes out.
void Node::to_station(NodeConnection& c, uint8_t byte) {
    c.tx_line += static_cast<char>(byte);
    bool converse = stream(c.stream).mode == NODE_CONVERSE;
    if ((converse && byte == '\r') || c.tx_line.size() >= NODE_PACLEN) frame_out(c);
}

// Changes a stream's mode; a part-built frame goes out first.
void Node::set_mode_on(int s, int mode) {
    NodeStream& st = stream(s);
    if (st.conn) frame_out(*st.conn);
    st.mode = mode;
}

// ---- What the program reads ----------------------------------------------------

void Node::queue(int s, const std::string& text) {
    NodeStream& st = stream(s);
    if (st.rx.size() + text.size() > NODE_RX_CAP + RX_SLACK) return;
    st.rx.insert(st.rx.end(), text.begin(), text.end());
}

void Node::reply(int s, const std::string& text) { queue(s, text + "\r"); }

// ---- Connections -------------------------------------------------------------

void Node::add_station(Peer* peer) { stations_.push_back(peer); }

void Node::forget(Peer* peer) {
    std::erase(stations_, peer);
    dial_failed(peer);
    // A caller who goes calls its call off.
    if (PeerDial* d = peer_dial(peer)) {
        Peer* dialled = d->dialled;
        std::erase_if(peer_dials_, [&](const PeerDial& e) { return e.caller == peer; });
        dialled->peer_disconnected();
    }
    if (PeerLink* l = link_of(peer)) {
        int side = l->side[0].peer == peer ? 0 : 1;
        l->side[side].peer = nullptr;
        end_link(*l, side);
    }
    if (NodeConnection* c = connection_of(peer)) {
        c->peer = nullptr;
        finish(*c);
    }
    erase_done();
}

// The registered station with that call, or nullptr.
Peer* Node::find_station(const std::string& call) const {
    for (Peer* p : stations_) {
        std::string own;
        if (callsign_normal(p->peer_call(), own) && own == call) return p;
    }
    return nullptr;
}

NodeConnection* Node::connection_of(const Peer* peer) const {
    for (const auto& c : conns_)
        if (!c->done && c->peer == peer) return c.get();
    return nullptr;
}

std::string Node::connect_in(Peer* peer, const std::string& target) {
    std::string call;
    if (!peer || !callsign_normal(peer->peer_call(), call)) return "NODE} Invalid call";
    if (busy(peer)) return "NODE} Already connected";
    std::string refusal;
    int s = stream_for(target, refusal);
    Peer* station = s < 0 ? find_station(text_upper(text_trim(target))) : nullptr;
    if (station && station != peer && !busy(station)) {
        open_link(peer, station);
        return "";
    }
    if (s < 0) {
        node_log("%s refused: %s", call.c_str(), refusal.c_str());
        return refusal;
    }
    open_connection(s, peer, true, {});
    node_log("%s connected to stream %d", call.c_str(), s + 1);
    return "";
}

// The stream an incoming target reaches, or -1 with the refusal text.
int Node::stream_for(const std::string& target, std::string& refusal) const {
    std::string name = text_upper(text_trim(target));
    std::string call;
    if (callsign_normal(name, call) && call == own_call_) {
        const NodeStream& st = stream(link_port_ - 1);
        if (st.conok && !st.conn) return link_port_ - 1;
        refusal = "NODE} Busy";
        return -1;
    }
    for (const Application& app : APPLICATIONS) {
        if (name != app.name) continue;
        for (int s = 0; s < NODE_STREAMS; ++s) {
            const NodeStream& st = stream(s);
            if ((st.appl & app.mask) && st.conok && !st.conn) return s;
        }
        refusal = "NODE} Busy";
        return -1;
    }
    refusal = "NODE} Failure with " + name.substr(0, 16);
    return -1;
}

bool Node::is_application(const std::string& name) {
    std::string up = text_upper(name);
    for (const Application& app : APPLICATIONS)
        if (up == app.name) return true;
    return false;
}

// Connects stream s to a station: the frames are heard, the program is told.
NodeConnection& Node::open_connection(int s, Peer* peer, bool incoming, const std::vector<std::string>& digis) {
    auto c = std::make_unique<NodeConnection>();
    c->peer = peer;
    c->stream = s;
    c->owner = s;
    c->incoming = incoming;
    callsign_normal(peer->peer_call(), c->remote);
    c->vouched = peer->peer_vouched();
    c->on_air = peer->peer_on_air();
    c->digis = digis;
    c->rate = peer->peer_rate();
    NodeStream& st = stream(s);
    st.conn = c.get();
    Callsign call;
    callsign_parse(c->remote, call);
    callsign_address(call, st.record);
    st.mode = NODE_CONVERSE;
    st.line.clear();
    st.failing = false;
    st.serial = static_cast<uint8_t>((st.serial + 1) & 0x0F);
    hear_control(*c, incoming, "SABM P");
    hear_control(*c, !incoming, "UA F");
    queue(s, "\r*** CONNECTED to " + c->remote + "\r");
    for (auto& tap : taps_) tap->tap_open(now_, c->remote, incoming ? stream_target(s) : "");
    conns_.push_back(std::move(c));
    peer->peer_connected(own_call_);
    return *conns_.back();
}

// What a station connecting in reached on stream s: the node's call, or
// the application the stream serves.
std::string Node::stream_target(int s) const {
    for (const Application& app : APPLICATIONS)
        if (s != link_port_ - 1 && (stream(s).appl & app.mask)) return app.name;
    return own_call_;
}

void Node::disconnect_from(Peer* peer) {
    if (NodeConnection* c = connection_of(peer)) c->station_closing = true;
    if (PeerLink* l = link_of(peer)) l->side[l->side[0].peer == peer ? 0 : 1].closing = true;
}

// ---- Links between two stations ---------------------------------------------------

PeerLink* Node::link_of(const Peer* peer) const {
    for (const auto& l : links_)
        if (!l->done && (l->side[0].peer == peer || l->side[1].peer == peer)) return l.get();
    return nullptr;
}

// Whether a station is in a connection or a link already.
bool Node::busy(const Peer* peer) const { return connection_of(peer) || link_of(peer); }

void Node::open_link(Peer* caller, Peer* called) {
    auto l = std::make_unique<PeerLink>();
    Peer* peers[2] = {caller, called};
    for (int i = 0; i < 2; ++i) {
        l->side[i].peer = peers[i];
        callsign_normal(peers[i]->peer_call(), l->side[i].call);
        l->on_air = l->on_air || peers[i]->peer_on_air();
    }
    hear_link_control(*l, 0, "SABM P");
    hear_link_control(*l, 1, "UA F");
    caller->peer_connected(l->side[1].call);
    called->peer_connected(l->side[0].call);
    node_log("%s connected to %s", l->side[0].call.c_str(), l->side[1].call.c_str());
    links_.push_back(std::move(l));
}

// Moves each side's bytes to the other, a frame at a time, as far as the
// other takes them; a side that asked to end goes once its bytes are across.
void Node::pump_link(PeerLink& l) {
    for (int from = 0; from < 2 && !l.done; ++from) {
        PeerLink::Side& src = l.side[from];
        Peer* dst = l.side[1 - from].peer;
        for (;;) {
            if (src.pending.empty()) {
                if (!src.peer || !src.peer->peer_has_data()) break;
                src.pending = src.peer->peer_take(NODE_PACLEN);
                if (src.pending.empty()) break;
                hear_link(l, from, src.pending);
            }
            size_t n = dst ? std::min(dst->peer_deliver(src.pending), src.pending.size()) : src.pending.size();
            src.pending.erase(0, n);
            if (!src.pending.empty()) break;
        }
        bool drained = src.pending.empty() && (!src.peer || !src.peer->peer_has_data());
        if (src.closing && drained) end_link(l, from);
    }
}

// Ends a link from one side: the disconnect is heard, both sides are told.
void Node::end_link(PeerLink& l, int closer) {
    if (l.done) return;
    l.done = true;
    hear_link_control(l, closer, "DISC P");
    for (PeerLink::Side& side : l.side)
        if (side.peer) side.peer->peer_disconnected();
}

// The program ends the stream's connection (command D or function 1Fh/10h):
// the carrier drops now; what was sent still reaches the station.
void Node::end_from_program(int s) {
    NodeStream& st = stream(s);
    st.failing = false;
    if (Peer* dialled = st.dialing) {
        st.dialing = nullptr;
        dialled->peer_disconnected();
    }
    NodeConnection* c = st.conn;
    if (!c) return;
    frame_out(*c);
    st.conn = nullptr;
    c->stream = -1;
    queue(s, "\r*** DISCONNECTED\r");
    node_log("%s disconnected by stream %d", c->remote.c_str(), s + 1);
    if (!c->peer || c->tx_frames.empty()) finish(*c);
}

// Ends a connection for good: the stream is told, the frames are heard, the
// station is told.
void Node::finish(NodeConnection& c) {
    if (c.done) return;
    c.done = true;
    for (auto& tap : taps_) tap->tap_close(now_, c.remote, c.station_closing);
    hear_control(c, c.station_closing, "DISC P");
    hear_control(c, !c.station_closing, "UA F");
    if (c.stream >= 0) {
        stream(c.stream).conn = nullptr;
        queue(c.stream, "\r*** DISCONNECTED\r");
        node_log("%s disconnected from stream %d", c.remote.c_str(), c.stream + 1);
        c.stream = -1;
    }
    if (c.peer) c.peer->peer_disconnected();
}

void Node::erase_done() {
    std::erase_if(conns_, [](const std::unique_ptr<NodeConnection>& c) { return c->done; });
    std::erase_if(links_, [](const std::unique_ptr<PeerLink>& l) { return l->done; });
}

// The bytes built so far become a frame toward the station.
void Node::frame_out(NodeConnection& c) {
    if (c.tx_line.empty()) return;
    std::string frame;
    frame.swap(c.tx_line);
    for (auto& tap : taps_) tap->tap_bytes(now_, c.remote, false, frame);
    hear_data(c, false, frame);
    if (c.tx_frames.empty()) c.tx_due = now_ + node_air_ms(frame.size(), c.rate);
    c.tx_bytes += frame.size();
    c.tx_frames.push_back(std::move(frame));
    if (c.rate == 0) pump_tx(c);
}

// Moves a connection's bytes both ways as far as time and room allow.
void Node::pump(NodeConnection& c) {
    if (c.done) return;
    if (c.stream >= 0 && stream(c.stream).mode == NODE_TRANSPARENT) frame_out(c);
    pump_tx(c);
    if (c.stream < 0) {
        if (!c.peer || c.tx_frames.empty()) finish(c);
        return;
    }
    pump_rx(c);
    bool station_empty = !c.peer || !c.peer->peer_has_data();
    if (c.station_closing && c.rx_frame.empty() && station_empty) finish(c);
}

// Hands frames to the station once their time on air has passed, as far as
// the station takes them.
void Node::pump_tx(NodeConnection& c) {
    while (!c.tx_frames.empty()) {
        if (!c.peer) {
            c.tx_frames.clear();
            c.tx_bytes = 0;
            return;
        }
        if (now_ < c.tx_due) return;
        std::string& frame = c.tx_frames.front();
        size_t n = std::min(c.peer->peer_deliver(frame), frame.size());
        c.tx_bytes -= n;
        if (n < frame.size()) {
            frame.erase(0, n);
            // A station that takes nothing is asked again a frame's time later.
            if (n == 0) c.tx_due = now_ + node_air_ms(frame.size(), c.rate);
            return;
        }
        c.tx_frames.pop_front();
        if (!c.tx_frames.empty()) c.tx_due += node_air_ms(c.tx_frames.front().size(), c.rate);
    }
}

// Takes frames from the station while the stream has room; each arrives
// after its time on air.
void Node::pump_rx(NodeConnection& c) {
    NodeStream& st = stream(c.stream);
    for (;;) {
        if (!c.rx_frame.empty()) {
            if (now_ < c.rx_due) return;
            st.rx.insert(st.rx.end(), c.rx_frame.begin(), c.rx_frame.end());
            c.rx_frame.clear();
        }
        if (!c.peer || !c.peer->peer_has_data() || st.rx.size() >= NODE_RX_CAP) return;
        std::string frame = c.peer->peer_take(std::min(NODE_RX_CAP - st.rx.size(), NODE_PACLEN));
        if (frame.empty()) return;
        for (auto& tap : taps_) tap->tap_bytes(now_, c.remote, true, frame);
        hear_data(c, true, frame);
        c.rx_frame = std::move(frame);
        c.rx_due = now_ + node_air_ms(c.rx_frame.size(), c.rate);
    }
}

// ---- Device ------------------------------------------------------------------

uint64_t Node::next_due() const {
    uint64_t due = telnet_ ? telnet_->next_due() : PC_NEVER;
    if (agw_) due = std::min(due, agw_->next_due());
    for (const auto& k : kiss_) due = std::min(due, k->next_due());
    if (routes_) due = std::min(due, routes_->next_due());
    if (replay_) due = std::min(due, std::max(replay_->next_due(), now_));
    for (const auto& st : streams_)
        if (st->failing) due = std::min(due, st->failing_due);
    for (const auto& cp : conns_) {
        const NodeConnection& c = *cp;
        if (c.done) continue;
        if (c.stream < 0) {
            if (!c.peer || c.tx_frames.empty()) due = std::min(due, now_);
        } else if (stream(c.stream).mode == NODE_TRANSPARENT && !c.tx_line.empty()) {
            due = std::min(due, now_);
        }
        if (!c.tx_frames.empty() && c.peer && c.rate > 0) due = std::min(due, c.tx_due);
        if (c.stream < 0) continue;
        bool station_data = c.peer && c.peer->peer_has_data();
        if (!c.rx_frame.empty()) due = std::min(due, c.rx_due);
        else if (station_data && stream(c.stream).rx.size() < NODE_RX_CAP) due = std::min(due, now_);
        else if (c.station_closing && !station_data) due = std::min(due, now_);
    }
    for (const auto& l : links_) {
        for (const PeerLink::Side& side : l->side)
            if (side.closing || !side.pending.empty() || (side.peer && side.peer->peer_has_data()))
                due = std::min(due, now_);
    }
    return due;
}

void Node::poll_fds(std::vector<pollfd>& fds) {
    if (telnet_) telnet_->poll_fds(fds);
    if (agw_) agw_->poll_fds(fds);
    for (const auto& k : kiss_) k->poll_fds(fds);
    if (routes_) routes_->poll_fds(fds);
}

void Node::polled(const std::vector<pollfd>& fds) {
    if (telnet_) telnet_->polled(fds);
}

void Node::service(uint64_t now_ms) {
    if (now_ms > now_) now_ = now_ms;
    if (telnet_) telnet_->service(now_);
    if (agw_) agw_->service(now_);
    for (const auto& k : kiss_) k->service(now_);
    if (routes_) routes_->service(now_);
    if (replay_) replay_->service(now_);
    for (int s = 0; s < NODE_STREAMS; ++s) {
        NodeStream& st = stream(s);
        if (st.failing && now_ >= st.failing_due) {
            st.failing = false;
            reply(s, "NODE} Failure with " + st.failing_call);
        }
    }
    for (size_t i = 0; i < conns_.size(); ++i) pump(*conns_[i]);
    for (size_t i = 0; i < links_.size(); ++i) pump_link(*links_[i]);
    // What the pumps gave the sockets goes out now, one write each.
    if (telnet_) telnet_->flush();
    if (routes_) routes_->flush();
    for (const auto& k : kiss_) k->flush();
    erase_done();
}

// ---- Telnet --------------------------------------------------------------------

bool Node::telnet_open(const std::string& where, const std::string& users_file, std::string& error) {
    telnet_ = std::make_unique<TelnetListener>(*this);
    if (telnet_->open(where, users_file, error)) return true;
    telnet_.reset();
    return false;
}

uint16_t Node::telnet_port() const { return telnet_ ? telnet_->port() : 0; }

size_t Node::telnet_users() const { return telnet_ ? telnet_->users() : 0; }

size_t Node::telnet_bytes_held() const { return telnet_ ? telnet_->bytes_held() : 0; }

size_t Node::stream_bytes_held() const {
    size_t held = 0;
    for (const auto& s : streams_) held += s->rx.size() + s->line.size();
    return held;
}

// ---- The air and TCP routes ------------------------------------------------------

size_t Node::route_bytes_held() const { return routes_ ? routes_->bytes_held() : 0; }

bool Node::agw_open(const std::string& where, int radio_port, std::string& error) {
    auto agw = std::make_unique<AgwClient>(*this);
    if (!agw->open(where, radio_port, error)) return false;
    agw_ = std::move(agw);
    return true;
}

bool Node::route_add(const std::string& route, std::string& error) {
    if (!routes_) routes_ = std::make_unique<RouteTable>(*this);
    return routes_->add(route, error);
}

bool Node::kiss_open(const std::string& value, std::string& error) {
    auto port = std::make_unique<KissPort>(*this, radio_ports() + 1);
    if (!port->open(value, error)) return false;
    kiss_.push_back(std::move(port));
    return true;
}

int Node::radio_ports() const { return (agw_ ? 1 : 0) + static_cast<int>(kiss_.size()); }

bool Node::radio_down() const {
    if (agw_ && !agw_->up()) return true;
    return std::any_of(kiss_.begin(), kiss_.end(), [](const auto& k) { return !k->up(); });
}

size_t Node::radio_stations() const {
    size_t n = agw_ ? agw_->stations() : 0;
    for (const auto& k : kiss_) n += k->stations();
    return n;
}

// A UI frame from the station (the beacon) on every KISS port that is up;
// false when none is.
bool Node::send_ui(const std::string& dest, const std::string& text) {
    bool sent = false;
    for (const auto& k : kiss_) sent = k->send_ui(dest, text) || sent;
    return sent;
}

// Whether "C [PORT] CALL" for a station the node does not hold has a way
// out: a route for the call, else a radio port (the first for 0).
bool Node::has_way_out(int port, const std::string& call) const {
    size_t kiss = static_cast<size_t>(std::max(port, 1) - 1 - (agw_ ? 1 : 0));
    return (routes_ && routes_->has(call)) || (agw_ && port <= 1) || kiss < kiss_.size();
}

// Dials a.call that way; nullptr with why when the call cannot be made.
Peer* Node::dial(const ConnectArgs& a, std::string& why) {
    size_t kiss = static_cast<size_t>(std::max(a.port, 1) - 1 - (agw_ ? 1 : 0));
    Peer* peer = nullptr;
    if (routes_ && routes_->has(a.call)) peer = routes_->dial(a.call, why);
    else if (agw_ && a.port <= 1) peer = agw_->dial(a.call, a.digis, why);
    else peer = kiss_[kiss]->dial(a.call, a.digis, why);
    if (!peer) node_log("connect to %s failed: %s", a.call.c_str(), why.c_str());
    return peer;
}

// A stream's call out. False when there is no way out, so that the call
// fails as one nobody answers.
bool Node::dial_out(int s, const ConnectArgs& a) {
    if (!has_way_out(a.port, a.call)) return false;
    std::string why;
    Peer* peer = dial(a, why);
    if (!peer) {
        reply(s, "NODE} Failure with " + a.call);
        return true;
    }
    NodeStream& st = stream(s);
    st.dialing = peer;
    st.dialing_call = a.call;
    st.dialing_digis = a.digis;
    return true;
}

std::string Node::connect_from(Peer* caller, const std::string& args) {
    std::string name = text_upper(text_trim(args));
    if (is_application(name)) return connect_in(caller, name);
    ConnectArgs a;
    std::string refusal = parse_connect(args, a);
    if (!refusal.empty()) return refusal;
    if (a.call == own_call_ || find_station(a.call) || !has_way_out(a.port, a.call)) return connect_in(caller, a.call);
    if (busy(caller) || peer_dial(caller)) return "NODE} Already connected";
    std::string why;
    Peer* dialled = dial(a, why);
    if (!dialled) return "NODE} Failure with " + a.call;
    peer_dials_.push_back({caller, dialled, a.call});
    node_log("%s calls %s", caller->peer_call().c_str(), a.call.c_str());
    return "";
}

// The call out that peer makes or is, or nullptr.
PeerDial* Node::peer_dial(const Peer* peer) {
    for (PeerDial& d : peer_dials_)
        if (d.caller == peer || d.dialled == peer) return &d;
    return nullptr;
}

// The stream that dialled peer, or -1.
int Node::dialing_stream(const Peer* peer) const {
    for (int s = 0; s < NODE_STREAMS; ++s)
        if (stream(s).dialing == peer) return s;
    return -1;
}

void Node::dial_answered(Peer* peer) {
    if (PeerDial* d = peer_dial(peer); d && d->dialled == peer) {
        Peer* caller = d->caller;
        std::erase_if(peer_dials_, [&](const PeerDial& e) { return e.dialled == peer; });
        open_link(caller, peer);
        return;
    }
    int s = dialing_stream(peer);
    if (s < 0) return;
    NodeStream& st = stream(s);
    st.dialing = nullptr;
    node_log("%s answered stream %d", st.dialing_call.c_str(), s + 1);
    open_connection(s, peer, false, st.dialing_digis);
}

// A call out fails: the stream or the station that made it is told with
// the node's failure line.
void Node::dial_failed(Peer* peer) {
    if (PeerDial* d = peer_dial(peer); d && d->dialled == peer) {
        Peer* caller = d->caller;
        std::string call = d->call;
        std::erase_if(peer_dials_, [&](const PeerDial& e) { return e.dialled == peer; });
        caller->peer_refused("NODE} Failure with " + call);
        return;
    }
    int s = dialing_stream(peer);
    if (s < 0) return;
    NodeStream& st = stream(s);
    st.dialing = nullptr;
    reply(s, "NODE} Failure with " + st.dialing_call);
}

void Node::hear_monitor(const std::string& lines) { hear(-1, lines); }

// ---- Logs and recordings -----------------------------------------------------------

void Node::qso_log_open(const std::string& dir) { taps_.push_back(std::make_unique<QsoLog>(*this, dir)); }

bool Node::record_open(const std::string& path, std::string& error) {
    auto recorder = std::make_unique<Recorder>();
    if (!recorder->open(path, now_, error)) return false;
    taps_.push_back(std::move(recorder));
    return true;
}

bool Node::replay_open(const std::string& path, unsigned speed, std::string& error) {
    auto replay = std::make_unique<Replay>(*this);
    if (!replay->open(path, speed, now_, error)) return false;
    replay_ = std::move(replay);
    return true;
}

// ---- The machine's node and the status log ---------------------------------------------

void node_set_log(bool on) { log_on = on; }

void node_log(const char* format, ...) {
    if (!log_on) return;
    va_list args;
    va_start(args, format);
    std::fputs("node: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}
