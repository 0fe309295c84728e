// A KISS port, its transport and its stations on the air.
#include "node/kiss_port.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "node/callsign.h"
#include "node/node.h"
#include "platform/notify.h"

// ---- One AX.25 connection --------------------------------------------------------

// A station on the air, the far end of one link. DIALING: our SABM is out;
// CONNECTED: in the node; CLOSING: the program has ended it and the last
// frames are on their way; RELEASING: our DISC is out; GONE: over.
class KissStation : public Peer, public Ax25User {
public:
    enum State { DIALING, CONNECTED, CLOSING, RELEASING, GONE };

    KissStation(Node& node, KissPort& port, const Callsign& local, const Callsign& remote,
                const std::vector<Callsign>& digis, State state)
        : node_(node), port_(port), link_(*this, port.settings(), local, remote, digis), state_(state) {}
    ~KissStation() override { node_.forget(this); }

    Ax25Link& link() { return link_; }
    State state() const { return state_; }
    bool finished() const { return state_ == GONE && !in_node_; }
    bool live() const { return state_ != GONE; }
    // The node's name for the call it was reached at ("MH" for the heard-list call).
    void set_target(const std::string& target) { target_ = target; }

    // Runs the link's timers, tells it when the program is behind, and ends
    // a closing link once its frames are across.
    void service(uint64_t now);
    uint64_t next_due() const;
    // The port has gone: the station ends without a word on the air.
    void lost();

    // Ax25User.
    void ax25_send(const Ax25Frame& frame) override { port_.transmit(frame); }
    void ax25_connected() override;
    void ax25_data(const std::string& data) override;
    void ax25_disconnected(const char* why) override;

    // Peer.
    std::string peer_call() const override { return callsign_text(link_.remote()); }
    bool peer_has_data() const override { return !inbox_.empty(); }
    std::string peer_take(size_t max) override;
    size_t peer_deliver(const std::string& bytes) override;
    void peer_connected(const std::string&) override { in_node_ = true; }
    void peer_disconnected() override;
    bool peer_on_air() const override { return true; }

private:
    void release();

    Node& node_;
    KissPort& port_;
    Ax25Link link_;
    State state_;
    bool in_node_ = false;
    std::string target_;
    std::string inbox_;
    uint64_t linger_due_ = PC_NEVER;
};

void KissStation::service(uint64_t now) {
    link_.tick(now);
    link_.set_busy(inbox_.size() > KISS_BUSY_AT, now);
    if (state_ != CLOSING) return;
    if ((link_.unsent() == 0 && link_.unacked() == 0) || now >= linger_due_) release();
}

uint64_t KissStation::next_due() const {
    uint64_t due = link_.next_due();
    if (state_ == CLOSING) due = std::min(due, linger_due_);
    return due;
}

void KissStation::lost() {
    State was = state_;
    state_ = GONE;
    if (was == DIALING) node_.dial_failed(this);
    else if (was == CONNECTED) node_.disconnect_from(this);
}

// Up: an answered dial is the node's; a caller asks the node for its
// target, and one the node turns away is told why, then released.
void KissStation::ax25_connected() {
    if (state_ == DIALING) {
        state_ = CONNECTED;
        node_.dial_answered(this);
        return;
    }
    std::string refusal = node_.connect_in(this, target_);
    if (refusal.empty()) return;
    link_.send(refusal + "\r", port_.now());
    state_ = CLOSING;
    linger_due_ = port_.now() + KISS_LINGER_MS;
}

void KissStation::ax25_data(const std::string& data) {
    if (state_ != CONNECTED) return;
    size_t room = KISS_IN_CAP - std::min(KISS_IN_CAP, inbox_.size());
    if (data.size() > room) node_log("kiss: %s sends faster than the program reads: bytes lost", peer_call().c_str());
    inbox_.append(data, 0, std::min(room, data.size()));
}

void KissStation::ax25_disconnected(const char* why) {
    node_log("kiss: %s: %s", peer_call().c_str(), why);
    State was = state_;
    state_ = GONE;
    if (was == DIALING) node_.dial_failed(this);
    else if (was == CONNECTED) node_.disconnect_from(this);
}

std::string KissStation::peer_take(size_t max) {
    std::string frame = inbox_.substr(0, max);
    inbox_.erase(0, frame.size());
    return frame;
}

size_t KissStation::peer_deliver(const std::string& bytes) {
    if (state_ != CONNECTED) return bytes.size();
    return link_.send(bytes, port_.now());
}

void KissStation::peer_disconnected() {
    in_node_ = false;
    inbox_.clear();
    if (state_ == DIALING) {
        release();
    } else if (state_ == CONNECTED) {
        state_ = CLOSING;
        linger_due_ = port_.now() + KISS_LINGER_MS;
    }
}

void KissStation::release() {
    state_ = RELEASING;
    link_.disconnect(port_.now());
    if (link_.state() == Ax25Link::DISCONNECTED) state_ = GONE;
}

// ---- What --kiss says ------------------------------------------------------------------

namespace {

// One option after the device: its name, the bounds of its value, and where
// it goes (a link setting, or the KISS command sent on opening).
struct OptionRow {
    const char* name;
    int min;
    int max;
    int kiss_command;  // -1: a link setting
};
constexpr OptionRow OPTIONS[] = {
    {"txdelay", 0, 255, KISS_TXDELAY},
    {"persist", 0, 255, KISS_PERSIST},
    {"slottime", 0, 255, KISS_SLOTTIME},
    {"txtail", 0, 255, KISS_TXTAIL},
    {"fullduplex", 0, 1, KISS_FULLDUPLEX},
    {"maxframe", 1, 127, -1},
    {"paclen", 1, 256, -1},
    {"retries", 1, 255, -1},
    {"modulo", 8, 128, -1},
};

// A whole number of at most max_digits digits, or -1.
long number_of(const std::string& text, size_t max_digits) {
    if (text.empty() || text.size() > max_digits) return -1;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return std::stol(text);
}

bool set_option(const std::string& item, KissOptions& out, std::string& error) {
    size_t eq = item.find('=');
    std::string name = item.substr(0, eq);
    long v = eq == std::string::npos ? -1 : number_of(item.substr(eq + 1), 4);
    for (const OptionRow& row : OPTIONS) {
        if (name != row.name) continue;
        if (v < row.min || v > row.max || (name == "modulo" && v != 8 && v != 128)) {
            error = "--kiss " + name + " wants a number from " + std::to_string(row.min) + " to " +
                    std::to_string(row.max) + ", not \"" + item + "\"";
            return false;
        }
        if (row.kiss_command >= 0) out.params[row.kiss_command] = static_cast<int>(v);
        else if (name == "maxframe") out.link.maxframe = static_cast<unsigned>(v);
        else if (name == "paclen") out.link.paclen = static_cast<size_t>(v);
        else if (name == "retries") out.link.retries = static_cast<unsigned>(v);
        else out.link.mod128 = v == 128;
        return true;
    }
    error = "--kiss has no option \"" + name + "\"";
    return false;
}

// Takes a trailing "/N", the TNC's port, off where. A path whose last part
// is a number (/dev/pts/3) keeps it: what is left would be a directory.
bool take_tnc_port(std::string& where, uint8_t& tnc_port, bool tcp) {
    size_t slash = where.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    long n = number_of(where.substr(slash + 1), 2);
    if (n < 0) return true;
    std::string rest = where.substr(0, slash);
    if (!tcp && std::filesystem::is_directory(rest)) return true;
    if (n > 15) return false;
    tnc_port = static_cast<uint8_t>(n);
    where = rest;
    return true;
}

speed_t speed_of(unsigned baud) {
    struct Row {
        unsigned baud;
        speed_t speed;
    };
    static const Row rows[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                               {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const Row& r : rows)
        if (r.baud == baud) return r.speed;
    return B0;
}

// Opens a serial device raw, 8N1, without flow control; -1 with why.
int open_serial(const std::string& device, unsigned baud, std::string& why) {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::cfsetispeed(&t, speed_of(baud));
        ::cfsetospeed(&t, speed_of(baud));
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

}  // namespace

bool kiss_parse(const std::string& text, KissOptions& out, std::string& error) {
    out = KissOptions{};
    size_t comma = text.find(',');
    std::string where = text.substr(0, comma);
    for (size_t at = comma; at != std::string::npos;) {
        size_t next = text.find(',', at + 1);
        std::string item = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (!item.empty() && !set_option(item, out, error)) return false;
        at = next;
    }
    out.tcp = where.rfind("tcp:", 0) == 0;
    if (!take_tnc_port(where, out.tnc_port, out.tcp)) {
        error = "--kiss wants a TNC port from 0 to 15: " + text;
        return false;
    }
    if (out.tcp) {
        if (net_split(where.substr(4), 0, out.host, out.port)) return true;
        error = "--kiss wants tcp:HOST:PORT, not \"" + where + "\"";
        return false;
    }
    size_t colon = where.rfind(':');
    long baud = colon == std::string::npos ? -1 : number_of(where.substr(colon + 1), 6);
    if (baud >= 0) where.erase(colon);
    if (baud >= 0 && speed_of(static_cast<unsigned>(baud)) == B0) {
        error = "--kiss cannot set a serial line to " + std::to_string(baud) + " baud";
        return false;
    }
    if (baud >= 0) out.baud = static_cast<unsigned>(baud);
    out.device = where;
    if (!where.empty()) return true;
    error = "--kiss wants a device or tcp:HOST:PORT";
    return false;
}

// ---- The port ------------------------------------------------------------------------

KissPort::KissPort(Node& node, int number) : node_(node), number_(number) {}

KissPort::~KissPort() {
    stations_.clear();
    if (fd_ >= 0) ::close(fd_);
}

bool KissPort::open(const std::string& value, std::string& error) {
    if (!kiss_parse(value, options_, error)) return false;
    if (options_.tcp && !net_resolve(options_.host, options_.port, address_, error)) return false;
    where_ = options_.tcp ? options_.host + ":" + std::to_string(options_.port) : options_.device;
    return true;
}

Peer* KissPort::dial(const std::string& call, const std::vector<std::string>& digis, std::string& why) {
    Callsign remote;
    std::vector<Callsign> path;
    for (const std::string& d : digis) {
        Callsign c;
        if (callsign_parse(d, c)) path.push_back(c);
    }
    if (!up()) {
        why = "the TNC at " + where_ + " is not open";
        return nullptr;
    }
    if (!callsign_parse(call, remote) || stations_.size() >= KISS_MAX_STATIONS) {
        why = "no room for another connection";
        return nullptr;
    }
    auto st = std::make_unique<KissStation>(node_, *this, own_, remote, path, KissStation::DIALING);
    KissStation* p = st.get();
    stations_.push_back(std::move(st));
    node_log("kiss: connecting to %s on port %d", call.c_str(), number_);
    p->link().connect(now_);
    return p;
}

bool KissPort::send_ui(const std::string& dest, const std::string& text) {
    Ax25Frame f;
    if (!up() || !callsign_parse(node_.own_call(), f.src)) return false;
    f.dest.base = dest.substr(0, 6);
    f.type = Ax25Type::UI;
    for (size_t at = 0; at < text.size() || at == 0; at += options_.link.paclen) {
        f.info = text.substr(at, options_.link.paclen);
        transmit(f);
    }
    return true;
}

void KissPort::transmit(const Ax25Frame& frame) {
    if (state_ != UP) return;
    node_.hear_monitor(ax25_monitor_lines(frame, number_));
    out_.bytes += kiss_encode(options_.tnc_port, KISS_DATA, ax25_encode(frame));
}

void KissPort::poll_fds(std::vector<pollfd>& fds) const {
    if (fd_ < 0) return;
    short events = state_ == UP ? POLLIN : 0;
    if (state_ == CONNECTING || !out_.bytes.empty()) events |= POLLOUT;
    fds.push_back({fd_, events, 0});
}

uint64_t KissPort::next_due() const {
    if (state_ == DOWN) return retry_.due;
    if (state_ == CONNECTING) return connect_due_;
    uint64_t due = PC_NEVER;
    for (const auto& st : stations_) due = std::min(due, st->next_due());
    return due;
}

void KissPort::service(uint64_t now_ms) {
    now_ = now_ms;
    if (state_ == DOWN && now_ >= retry_.due) try_open();
    if (state_ == CONNECTING) {
        std::string why;
        int done = net_connect_done(fd_, now_, connect_due_, why);
        if (done > 0) opened();
        else if (done < 0) lost("cannot connect: " + why);
    }
    if (state_ == UP) read_device();
    for (size_t i = 0; i < stations_.size(); ++i) stations_[i]->service(now_);
    if (state_ == UP) flush();
    std::erase_if(stations_, [](const std::unique_ptr<KissStation>& st) { return st->finished(); });
}

void KissPort::try_open() {
    std::string why;
    fd_ = options_.tcp ? net_connect(address_, why) : open_serial(options_.device, options_.baud, why);
    if (fd_ < 0) {
        lost("cannot open: " + why);
        return;
    }
    if (options_.tcp) {
        state_ = CONNECTING;
        connect_due_ = now_ + KISS_CONNECT_MS;
    } else {
        opened();
    }
}

// The TNC is there: the KISS parameters given are sent, the calls taken.
void KissPort::opened() {
    state_ = UP;
    decoder_.reset();
    out_ = {};
    callsign_parse(node_.own_call(), own_);
    mh_ = {own_.base, KISS_MH_SSID};
    node_log("kiss: port %d on %s", number_, where());
    retry_.tell(false);
    for (uint8_t cmd = KISS_TXDELAY; cmd <= KISS_FULLDUPLEX; ++cmd) {
        int v = options_.params[cmd];
        if (v >= 0) out_.bytes += kiss_encode(options_.tnc_port, cmd, std::string(1, static_cast<char>(v)));
    }
}

void KissPort::lost(const std::string& why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = DOWN;
    out_ = {};
    uint64_t wait = retry_.failed(now_);
    node_log("kiss: %s: %s; trying again in %llu s", where(), why.c_str(),
             static_cast<unsigned long long>(wait / 1000));
    for (size_t i = 0; i < stations_.size(); ++i) stations_[i]->lost();
    retry_.tell(true);
}

// Reads what the device has, a bounded amount per call. End of file, or a
// device gone (EIO, ENXIO), loses the port.
void KissPort::read_device() {
    uint8_t buf[4096];
    for (int round = 0; round < 16 && state_ == UP; ++round) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n == 0) {
            lost(options_.tcp ? "the server closed the connection" : "the device has gone");
            return;
        }
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lost(std::strerror(errno));
            return;
        }
        retry_.reached();
        for (ssize_t i = 0; i < n && state_ == UP; ++i)
            if (decoder_.push(buf[i])) on_kiss(decoder_.frame());
    }
}

void KissPort::flush() {
    std::string error;
    if (options_.tcp) {
        if (!net_send_held(fd_, out_, KISS_OUT_LIMIT, now_, error)) lost(error);
        return;
    }
    while (!out_.bytes.empty()) {
        ssize_t n = ::write(fd_, out_.bytes.data(), out_.bytes.size());
        if (n <= 0) break;
        out_.bytes.erase(0, static_cast<size_t>(n));
    }
    out_.full = !out_.bytes.empty();
    if (out_.bytes.size() > KISS_OUT_LIMIT) lost("the TNC takes nothing");
}

// A KISS frame: data frames of our TNC port are AX.25 frames.
void KissPort::on_kiss(const KissFrame& k) {
    if (k.command == KISS_DATA && k.port == options_.tnc_port) on_frame(k.data);
}

// A frame from the air: heard by the monitor, then taken by the link it
// belongs to. A frame still on its way through a digipeater is not ours yet.
void KissPort::on_frame(const std::string& bytes) {
    // The modulus is the link's: a frame is read first as either, for its
    // addresses, then again as its link has it.
    Ax25Frame f;
    if (!ax25_decode(bytes, false, f) && !ax25_decode(bytes, true, f)) return;
    KissStation* st = find(f.dest, f.src);
    if (st && !ax25_decode(bytes, st->link().mod128(), f)) return;
    node_.hear_monitor(ax25_monitor_lines(f, number_));
    bool arrived = std::all_of(f.digis.begin(), f.digis.end(), [](const Ax25Digi& d) { return d.repeated; });
    if (!arrived || !is_local(f.dest)) return;
    if (st) {
        st->link().receive(f, now_);
    } else if (f.type == Ax25Type::SABM || f.type == Ax25Type::SABME) {
        incoming(f, f.dest.ssid == KISS_MH_SSID && f.dest.base == own_.base && own_.ssid != KISS_MH_SSID
                        ? "MH"
                        : callsign_text(own_));
    } else {
        answer_unknown(f);
    }
}

// A SABM from a station with no link to us: a new station, if there is
// room; the path back is the path it came by, reversed.
void KissPort::incoming(const Ax25Frame& f, const std::string& target) {
    std::erase_if(stations_, [](const std::unique_ptr<KissStation>& st) { return st->finished(); });
    std::vector<Callsign> back;
    for (auto it = f.digis.rbegin(); it != f.digis.rend(); ++it) back.push_back(it->call);
    if (stations_.size() >= KISS_MAX_STATIONS) {
        node_log("kiss: %s refused: %zu connections", callsign_text(f.src).c_str(), stations_.size());
        answer_unknown(f);
        return;
    }
    auto st = std::make_unique<KissStation>(node_, *this, f.dest, f.src, back, KissStation::CONNECTED);
    KissStation* p = st.get();
    stations_.push_back(std::move(st));
    p->set_target(target);
    p->link().receive(f, now_);
}

// A frame for us on no link: a link in the disconnected state answers it
// (DM to a DISC or a poll, AX.25 2.2 C4 state 0).
void KissPort::answer_unknown(const Ax25Frame& f) {
    struct Answerer : Ax25User {
        KissPort& port;
        explicit Answerer(KissPort& p) : port(p) {}
        void ax25_send(const Ax25Frame& frame) override { port.transmit(frame); }
        void ax25_connected() override {}
        void ax25_data(const std::string&) override {}
        void ax25_disconnected(const char*) override {}
    } answerer(*this);
    std::vector<Callsign> back;
    for (auto it = f.digis.rbegin(); it != f.digis.rend(); ++it) back.push_back(it->call);
    Ax25Link link(answerer, options_.link, f.dest, f.src, back);
    if (f.type == Ax25Type::SABM || f.type == Ax25Type::SABME) {
        Ax25Frame dm = f;
        dm.type = Ax25Type::DISC;  // answered DM, as a busy station answers
        link.receive(dm, now_);
    } else {
        link.receive(f, now_);
    }
}

// The live station between local and remote, or nullptr.
KissStation* KissPort::find(const Callsign& local, const Callsign& remote) const {
    for (const auto& st : stations_) {
        const Ax25Link& l = st->link();
        if (st->live() && l.state() != Ax25Link::DISCONNECTED && l.local().base == local.base &&
            l.local().ssid == local.ssid && l.remote().base == remote.base && l.remote().ssid == remote.ssid)
            return st.get();
    }
    return nullptr;
}

bool KissPort::is_local(const Callsign& call) const {
    return call.base == own_.base && (call.ssid == own_.ssid || call.ssid == mh_.ssid);
}
