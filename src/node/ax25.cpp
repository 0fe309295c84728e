// The AX.25 data-link state machine. Section numbers are those of the AX.25
// 2.2 description (2017 revision); "C4" is the SDL of its appendix C.
#include "node/ax25.h"

#include <algorithm>

#include "node/node.h"

namespace {

// Which handler takes each received frame type (C4, the "received" events).
struct FrameRow {
    Ax25Type type;
    Ax25Link::Handler handler;
};

const char* state_name(Ax25Link::State s) {
    static const char* const names[] = {"disconnected", "awaiting connection", "awaiting release", "connected",
                                        "timer recovery"};
    return names[s];
}

}  // namespace

Ax25Link::Ax25Link(Ax25User& user, const Ax25Settings& settings, const Callsign& local, const Callsign& remote,
                   const std::vector<Callsign>& digis)
    : user_(user), settings_(settings), local_(local), remote_(remote) {
    for (const Callsign& d : digis) path_.push_back({d, false});
    // The first round trip grows with the path: each digipeater sends the
    // frame again, both ways (C4, "select T1 value" starts from it).
    srt_ = AX25_SRT_MS * (1 + 2 * path_.size());
    t1v_ = 2 * srt_;
}

// ---- Requests from above ---------------------------------------------------------

void Ax25Link::connect(uint64_t now) {
    now_ = now;
    if (state_ != DISCONNECTED) return;
    mod128_ = settings_.mod128;
    layer3_initiated_ = true;
    establish_data_link();
    set_state(AWAITING_CONNECTION, "connect requested");
}

void Ax25Link::disconnect(uint64_t now) {
    now_ = now;
    switch (state_) {
    case DISCONNECTED:
    case AWAITING_RELEASE: return;
    case AWAITING_CONNECTION:
        // Departs: C4 queues the request until the link is up; the station
        // above has gone, so the half-made link is released at once.
    case CONNECTED:
    case TIMER_RECOVERY:
        tx_.clear();
        sent_.clear();
        rc_ = 0;
        send_control(Ax25Type::DISC, true, true);
        stop_t3();
        t2_due_ = PC_NEVER;
        start_t1();
        set_state(AWAITING_RELEASE, "disconnect requested");
        return;
    }
}

size_t Ax25Link::send(const std::string& bytes, uint64_t now) {
    now_ = now;
    bool open = state_ == CONNECTED || state_ == TIMER_RECOVERY || (state_ == AWAITING_CONNECTION && layer3_initiated_);
    if (!open) return 0;
    size_t n = std::min(bytes.size(), AX25_TX_CAP - std::min(AX25_TX_CAP, tx_.size()));
    tx_.append(bytes, 0, n);
    pop_iframes();
    keep_t3();
    return n;
}

// Own receiver busy is told with RNR; its end with RR (6.4.9).
void Ax25Link::set_busy(bool busy, uint64_t now) {
    now_ = now;
    if (busy == own_busy_) return;
    own_busy_ = busy;
    if (state_ != CONNECTED && state_ != TIMER_RECOVERY) return;
    send_control(busy ? Ax25Type::RNR : Ax25Type::RR, false, false);
    ack_pending_ = false;
    t2_due_ = PC_NEVER;
}

// ---- Received frames ------------------------------------------------------------

void Ax25Link::receive(const Ax25Frame& f, uint64_t now) {
    static const FrameRow rows[] = {
        {Ax25Type::SABM, &Ax25Link::on_sabm},
        {Ax25Type::SABME, &Ax25Link::on_sabm},
        {Ax25Type::DISC, &Ax25Link::on_disc},
        {Ax25Type::UA, &Ax25Link::on_ua},
        {Ax25Type::DM, &Ax25Link::on_dm},
        {Ax25Type::FRMR, &Ax25Link::on_frmr},
        {Ax25Type::I, &Ax25Link::on_i},
        {Ax25Type::RR, &Ax25Link::on_rr_rnr},
        {Ax25Type::RNR, &Ax25Link::on_rr_rnr},
        {Ax25Type::REJ, &Ax25Link::on_rej},
        {Ax25Type::SREJ, &Ax25Link::on_srej},
        {Ax25Type::UI, &Ax25Link::on_ignored},
        {Ax25Type::XID, &Ax25Link::on_xid},
        {Ax25Type::TEST, &Ax25Link::on_test},
        {Ax25Type::UNKNOWN, &Ax25Link::on_unknown},
    };
    now_ = now;
    for (const FrameRow& row : rows) {
        if (row.type == f.type) {
            (this->*row.handler)(f);
            break;
        }
    }
    keep_t3();
}

// SABM or SABME: a new link, or the remote station resetting ours (6.3.1,
// 6.5).
void Ax25Link::on_sabm(const Ax25Frame& f) {
    bool extended = f.type == Ax25Type::SABME;
    switch (state_) {
    case DISCONNECTED:
    case CONNECTED:
    case TIMER_RECOVERY: {
        bool was_up = state_ != DISCONNECTED;
        send_control(Ax25Type::UA, false, f.pf);
        clear_exceptions();
        if (was_up) node_log("ax25: %s reset the link", callsign_text(remote_).c_str());
        // Departs: C4 discards the I frame queue. The frames sent and not
        // acknowledged go, since the remote station may have taken them;
        // the bytes never sent are kept, so that a reset loses nothing the
        // remote station has not seen.
        sent_.clear();
        mod128_ = extended;
        vs_ = va_ = vr_ = 0;
        stop_t1();
        start_t3();
        layer3_initiated_ = false;
        set_state(CONNECTED, extended ? "SABME received" : "SABM received");
        if (!up_told_) {
            up_told_ = true;
            user_.ax25_connected();
        }
        return;
    }
    case AWAITING_CONNECTION:
        // Both sides asked at once: answer, and go on waiting for the UA.
        send_control(Ax25Type::UA, false, f.pf);
        return;
    case AWAITING_RELEASE: send_control(Ax25Type::DM, false, f.pf); return;
    }
}

void Ax25Link::on_disc(const Ax25Frame& f) {
    switch (state_) {
    case DISCONNECTED:
    case AWAITING_CONNECTION: send_control(Ax25Type::DM, false, f.pf); return;
    case AWAITING_RELEASE: send_control(Ax25Type::UA, false, f.pf); return;
    case CONNECTED:
    case TIMER_RECOVERY:
        tx_.clear();
        sent_.clear();
        send_control(Ax25Type::UA, false, f.pf);
        link_down("disconnected by the remote station");
        return;
    }
}

void Ax25Link::on_ua(const Ax25Frame& f) {
    switch (state_) {
    case DISCONNECTED: return;  // C4: DL-ERROR C; nothing to do
    case AWAITING_CONNECTION:
        if (!f.pf) return;  // C4: DL-ERROR D
        stop_t1();
        start_t3();
        vs_ = va_ = vr_ = 0;
        trying_sabme_ = false;
        select_t1_value();
        set_state(CONNECTED, "UA received");
        if (!up_told_) {
            up_told_ = true;
            user_.ax25_connected();
        }
        pop_iframes();
        return;
    case AWAITING_RELEASE:
        if (f.pf) link_down("disconnected");
        return;
    case CONNECTED:
    case TIMER_RECOVERY:
        // An unexpected UA: the link is set up again (C4, DL-ERROR C).
        establish_data_link();
        layer3_initiated_ = false;
        set_state(AWAITING_CONNECTION, "unexpected UA");
        return;
    }
}

void Ax25Link::on_dm(const Ax25Frame& f) {
    switch (state_) {
    case DISCONNECTED: return;
    case AWAITING_CONNECTION:
    case AWAITING_RELEASE:
        if (f.pf) link_down(state_ == AWAITING_CONNECTION ? "busy (DM)" : "disconnected (DM)");
        return;
    case CONNECTED:
    case TIMER_RECOVERY:
        tx_.clear();
        sent_.clear();
        link_down("DM received");
        return;
    }
}

// FRMR: the remote station cannot go on (4.3.3.9). A version 2.0 station
// may answer a SABME so: it is asked again with SABM. On a live link the
// link is set up again, as C4 does for a 2.2 station.
void Ax25Link::on_frmr(const Ax25Frame&) {
    switch (state_) {
    case AWAITING_CONNECTION:
        if (!trying_sabme_) return;
        mod128_ = false;
        establish_data_link();
        node_log("ax25: %s wants version 2.0: SABM", callsign_text(remote_).c_str());
        return;
    case CONNECTED:
    case TIMER_RECOVERY:
        establish_data_link();
        layer3_initiated_ = false;
        set_state(AWAITING_CONNECTION, "FRMR received");
        return;
    default: return;
    }
}

// An I frame (6.4.2 to 6.4.6): acknowledges ours up to N(R), carries the
// next one, or shows one lost (REJ).
void Ax25Link::on_i(const Ax25Frame& f) {
    if (state_ == DISCONNECTED || state_ == AWAITING_RELEASE) {
        if (f.command && f.pf) send_control(Ax25Type::DM, false, true);
        return;
    }
    if (state_ == AWAITING_CONNECTION) return;
    if (!f.command) return;  // C4: DL-ERROR S, an I response; discarded
    if (!nr_valid(f.nr)) {
        nr_error_recovery();
        return;
    }
    if (state_ == CONNECTED) check_iframes_acked(f.nr);
    else update_va(f.nr);
    accept_i(f);
    pop_iframes();
}

void Ax25Link::on_rr_rnr(const Ax25Frame& f) {
    if (state_ == DISCONNECTED || state_ == AWAITING_RELEASE) {
        if (f.command && f.pf) send_control(Ax25Type::DM, false, true);
        return;
    }
    if (state_ == AWAITING_CONNECTION) return;
    peer_busy_ = f.type == Ax25Type::RNR;
    if (f.command && f.pf) enquiry_response(true);
    if (!nr_valid(f.nr)) {
        nr_error_recovery();
        return;
    }
    if (state_ == CONNECTED) {
        check_iframes_acked(f.nr);
    } else if (!f.command && f.pf) {
        // The answer to our poll: timer recovery ends (6.4.11, C4 state 4).
        stop_t1();
        select_t1_value();
        rc_ = 0;
        update_va(f.nr);
        // Departs: C4 sends again every frame from N(R) on. Frames sent
        // after the poll may be on their way still (a TNC sends a window
        // far slower than it is handed one): when the answer acknowledges
        // every frame sent before the poll, the later ones are left to T1.
        if (vs_ == va_) start_t3();
        else if (seq_distance(va_, vs_) <= seq_distance(poll_vs_, vs_)) start_t1();
        else invoke_retransmission(f.nr);
        set_state(CONNECTED, "poll answered");
    } else {
        update_va(f.nr);
    }
    pop_iframes();
}

// REJ: every I frame from N(R) on goes again (6.4.4).
void Ax25Link::on_rej(const Ax25Frame& f) {
    if (state_ == DISCONNECTED || state_ == AWAITING_RELEASE) {
        if (f.command && f.pf) send_control(Ax25Type::DM, false, true);
        return;
    }
    if (state_ == AWAITING_CONNECTION) return;
    peer_busy_ = false;
    if (f.command && f.pf) enquiry_response(true);
    if (!nr_valid(f.nr)) {
        nr_error_recovery();
        return;
    }
    if (state_ == TIMER_RECOVERY && !f.command && f.pf) {
        stop_t1();
        select_t1_value();
        rc_ = 0;
        set_state(CONNECTED, "poll answered with REJ");
    }
    update_va(f.nr);
    if (state_ == CONNECTED) {
        stop_t1();
        stop_t3();
        select_t1_value();
    }
    invoke_retransmission(f.nr);
    pop_iframes();
}

// SREJ: the one frame N(R) goes again (6.4.4 of 2.2). Departs: an SREJ
// with F clear does not acknowledge the frames before N(R) (C4); this
// layer never sends SREJ, and takes it as acknowledging them, as 2.0 REJ.
void Ax25Link::on_srej(const Ax25Frame& f) {
    if (state_ != CONNECTED && state_ != TIMER_RECOVERY) return;
    peer_busy_ = false;
    if (!nr_valid(f.nr)) {
        nr_error_recovery();
        return;
    }
    update_va(f.nr);
    if (!sent_.empty()) {
        Ax25Frame i = frame(Ax25Type::I, true, false);
        i.ns = va_;
        i.nr = vr_;
        i.info = sent_.front();
        user_.ax25_send(i);
        if (!t1_running()) start_t1();
    }
}

void Ax25Link::on_ignored(const Ax25Frame&) {}

// XID: a version 2.2 station offers its parameters (4.3.3.7, 6.3.2); the
// response gives ours, which both then use: half duplex, implicit reject,
// the link's modulus, 256-byte information fields, our window, T1 and N2.
// The offer itself is not read: what this layer sends is within what any
// 2.2 station takes (AX.25 2.2 defaults: 256 bytes, a window of 32).
void Ax25Link::on_xid(const Ax25Frame& f) {
    if (!f.command) return;
    auto field = [](uint8_t pi, uint32_t value, int bytes) {
        std::string out{static_cast<char>(pi), static_cast<char>(bytes)};
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    uint32_t optional = 0x800000 | 0x020000 | (mod128_ ? 0x000800 : 0x000400) | 0x002000 | 0x008000 | 0x000002;
    std::string params = field(2, 0x2100, 2) + field(3, optional, 3) + field(6, 256 * 8, 2) +
                         field(8, mod128_ ? AX25_WINDOW_128 : 7, 1) + field(9, static_cast<uint32_t>(t1v_), 2) +
                         field(10, settings_.retries, 1);
    Ax25Frame r = frame(Ax25Type::XID, false, f.pf);
    r.info = std::string{'\x82', '\x80', '\0', static_cast<char>(params.size())} + params;
    user_.ax25_send(r);
}

// TEST: the command's information comes back in the response (4.3.3.8).
void Ax25Link::on_test(const Ax25Frame& f) {
    if (!f.command) return;
    Ax25Frame r = frame(Ax25Type::TEST, false, f.pf);
    r.info = f.info;
    user_.ax25_send(r);
}

// A control field this layer does not know. Departs: C4 sets the link up
// again on a control field error; this layer answers FRMR on a live link
// (4.3.3.9, as version 2.0 does) and the link goes on.
void Ax25Link::on_unknown(const Ax25Frame& f) {
    if (state_ != CONNECTED && state_ != TIMER_RECOVERY) return;
    Ax25Frame r = frame(Ax25Type::FRMR, false, f.pf);
    // The rejected control field, then V(S), C/R and V(R), then W (bit 0).
    uint8_t cr = f.command ? 0 : 0x10;
    r.info = std::string{static_cast<char>(f.control & 0xFF), static_cast<char>((vr_ & 7) << 5 | cr | (vs_ & 7) << 1),
                         static_cast<char>(0x01)};
    user_.ax25_send(r);
}

// ---- Timers ------------------------------------------------------------------------

void Ax25Link::tick(uint64_t now) {
    now_ = now;
    if (now_ >= t1_due_) on_t1();
    if (now_ >= t3_due_) on_t3();
    if (now_ >= t2_due_) on_t2();
}

uint64_t Ax25Link::next_due() const { return std::min({t1_due_, t3_due_, t2_due_}); }

void Ax25Link::on_t1() {
    t1_due_ = PC_NEVER;
    t1_remaining_ = 0;
    t1_measured_ = false;
    switch (state_) {
    case DISCONNECTED: return;
    case AWAITING_CONNECTION:
    case AWAITING_RELEASE:
        if (rc_ >= settings_.retries) {
            link_down(state_ == AWAITING_CONNECTION ? "no answer" : "no answer to DISC");
            return;
        }
        ++rc_;
        send_control(state_ == AWAITING_RELEASE ? Ax25Type::DISC
                     : mod128_                  ? Ax25Type::SABME
                                                : Ax25Type::SABM,
                     true, true);
        select_t1_value();
        start_t1();
        return;
    case CONNECTED:
        rc_ = 1;
        select_t1_value();
        transmit_enquiry();
        set_state(TIMER_RECOVERY, "T1 expired");
        return;
    case TIMER_RECOVERY:
        if (rc_ >= settings_.retries) {
            // Departs: C4 issues DL-DISCONNECT (DISC, N2 times more); the
            // remote station has not answered N2 polls, so DM ends it now.
            send_control(Ax25Type::DM, false, false);
            tx_.clear();
            sent_.clear();
            link_down("retried out");
            return;
        }
        ++rc_;
        select_t1_value();
        transmit_enquiry();
        return;
    }
}

// T3: a quiet link is polled (6.7.1.3).
void Ax25Link::on_t3() {
    t3_due_ = PC_NEVER;
    if (state_ != CONNECTED) return;
    rc_ = 0;
    transmit_enquiry();
    set_state(TIMER_RECOVERY, "T3 expired");
}

// T2: the I frames received since the last acknowledgement are acknowledged.
void Ax25Link::on_t2() {
    t2_due_ = PC_NEVER;
    if (!ack_pending_ || (state_ != CONNECTED && state_ != TIMER_RECOVERY)) return;
    enquiry_response(false);
}

// ---- Procedures --------------------------------------------------------------------

// Every change of state goes through here, so that the log shows them all.
void Ax25Link::set_state(State s, const char* why) {
    if (s == state_) return;
    node_log("ax25: %s>%s %s -> %s (%s)", callsign_text(local_).c_str(), callsign_text(remote_).c_str(),
             state_name(state_), state_name(s), why);
    state_ = s;
}

// C4 "establish data link": SABM or SABME with P, T1 running.
void Ax25Link::establish_data_link() {
    clear_exceptions();
    rc_ = 0;
    trying_sabme_ = mod128_;
    send_control(mod128_ ? Ax25Type::SABME : Ax25Type::SABM, true, true);
    stop_t3();
    t2_due_ = PC_NEVER;
    start_t1();
}

void Ax25Link::clear_exceptions() {
    peer_busy_ = false;
    reject_exception_ = false;
    ack_pending_ = false;
    t2_due_ = PC_NEVER;
}

// RR (or RNR while busy) as a response; f answers a poll.
void Ax25Link::enquiry_response(bool f) {
    send_control(own_busy_ ? Ax25Type::RNR : Ax25Type::RR, false, f);
    ack_pending_ = false;
    t2_due_ = PC_NEVER;
}

// RR (or RNR) as a command with P: the remote station must say where it is.
void Ax25Link::transmit_enquiry() {
    send_control(own_busy_ ? Ax25Type::RNR : Ax25Type::RR, true, true);
    poll_vs_ = vs_;
    ack_pending_ = false;
    t2_due_ = PC_NEVER;
    start_t1();
}

// V(S) back to N(R): the frames from there go again as the window allows,
// all of them after any poll that is out.
void Ax25Link::invoke_retransmission(uint8_t nr) { vs_ = poll_vs_ = nr; }

// C4 "check I frame acknowledged".
void Ax25Link::check_iframes_acked(uint8_t nr) {
    if (peer_busy_) {
        update_va(nr);
        start_t3();
        if (!t1_running()) start_t1();
    } else if (nr == vs_) {
        update_va(nr);
        stop_t1();
        start_t3();
        select_t1_value();
    } else if (nr != va_) {
        update_va(nr);
        start_t1();
    }
}

// An impossible N(R): the link is set up again (C4 "N(R) error recovery").
void Ax25Link::nr_error_recovery() {
    node_log("ax25: %s sent an N(R) out of the window", callsign_text(remote_).c_str());
    establish_data_link();
    layer3_initiated_ = false;
    set_state(AWAITING_CONNECTION, "N(R) error");
}

// C4 "select T1 value": the round trip is smoothed from a T1 that stopped
// in time; after a time-out T1 backs off exponentially.
void Ax25Link::select_t1_value() {
    if (rc_ == 0) {
        if (!t1_measured_) return;
        t1_measured_ = false;
        uint64_t elapsed = t1v_ - std::min(t1v_, t1_remaining_);
        srt_ = (7 * srt_ + elapsed) / 8;
        srt_ = std::max(srt_, AX25_SRT_MIN_MS);
        t1v_ = std::min(2 * srt_, AX25_T1_MAX_MS);
    } else {
        t1v_ = std::min(srt_ << std::min(rc_ + 1, 6u), AX25_T1_MAX_MS);
    }
}

// How far sequence number to is ahead of from, modulo the link's modulus.
unsigned Ax25Link::seq_distance(uint8_t from, uint8_t to) const {
    unsigned m = modulus();
    return (to + m - from) % m;
}

// Whether V(A) <= N(R) <= V(S), modulo the link's modulus.
bool Ax25Link::nr_valid(uint8_t nr) const { return seq_distance(va_, nr) <= seq_distance(va_, vs_); }

// The frames before N(R) are acknowledged: they leave the buffer.
void Ax25Link::update_va(uint8_t nr) {
    uint8_t m = modulus();
    size_t acked = static_cast<size_t>((nr - va_ + m) % m);
    for (size_t i = 0; i < acked && !sent_.empty(); ++i) sent_.pop_front();
    va_ = nr;
}

// The information of an I frame in sequence goes up; one out of sequence
// is refused once with REJ (C4 "I frame received", without SREJ).
void Ax25Link::accept_i(const Ax25Frame& f) {
    if (own_busy_) {
        // Departs: nothing is taken while busy; the remote station sends it
        // again once RR says there is room.
        if (f.pf) enquiry_response(true);
        return;
    }
    if (f.ns != vr_) {
        if (reject_exception_) {
            if (f.pf) enquiry_response(true);
            return;
        }
        reject_exception_ = true;
        send_control(Ax25Type::REJ, false, f.pf);
        ack_pending_ = false;
        t2_due_ = PC_NEVER;
        return;
    }
    vr_ = static_cast<uint8_t>((vr_ + 1) % modulus());
    reject_exception_ = false;
    user_.ax25_data(f.info);
    if (f.pf) {
        enquiry_response(true);
    } else if (!ack_pending_) {
        ack_pending_ = true;
        t2_due_ = now_ + AX25_T2_MS;
    }
}

// Sends the I frames the window allows: first those to go again, then new
// ones of at most PACLEN bytes (C4 "I frame pops off queue").
void Ax25Link::pop_iframes() {
    if (state_ != CONNECTED && state_ != TIMER_RECOVERY) return;
    uint8_t m = modulus();
    while (!peer_busy_) {
        size_t out = static_cast<size_t>((vs_ - va_ + m) % m);
        if (out >= window()) return;
        if (out == sent_.size()) {
            if (tx_.empty()) return;
            sent_.push_back(tx_.substr(0, settings_.paclen));
            tx_.erase(0, sent_.back().size());
        }
        Ax25Frame i = frame(Ax25Type::I, true, false);
        i.ns = vs_;
        i.nr = vr_;
        i.info = sent_[out];
        user_.ax25_send(i);
        vs_ = static_cast<uint8_t>((vs_ + 1) % m);
        ack_pending_ = false;
        t2_due_ = PC_NEVER;
        if (!t1_running()) {
            stop_t3();
            start_t1();
        }
    }
}

// The link is over: the station above is told, once.
void Ax25Link::link_down(const char* why) {
    stop_t1();
    stop_t3();
    t2_due_ = PC_NEVER;
    set_state(DISCONNECTED, why);
    user_.ax25_disconnected(why);
}

// ---- Frames and timers ---------------------------------------------------------------

Ax25Frame Ax25Link::frame(Ax25Type type, bool command, bool pf) const {
    Ax25Frame f;
    f.dest = remote_;
    f.src = local_;
    f.digis = path_;
    f.command = command;
    f.type = type;
    f.pf = pf;
    f.mod128 = mod128_;
    f.nr = vr_;
    return f;
}

void Ax25Link::send_control(Ax25Type type, bool command, bool pf) { user_.ax25_send(frame(type, command, pf)); }

void Ax25Link::start_t1() { t1_due_ = now_ + t1v_; }

void Ax25Link::stop_t1() {
    t1_measured_ = t1_due_ != PC_NEVER;
    t1_remaining_ = t1_measured_ && t1_due_ > now_ ? t1_due_ - now_ : 0;
    t1_due_ = PC_NEVER;
}

// A connected link always has T1 or T3 running (C4 keeps one of them).
void Ax25Link::keep_t3() {
    if (state_ == CONNECTED && !t1_running() && t3_due_ == PC_NEVER) start_t3();
}

unsigned Ax25Link::window() const {
    if (!mod128_) return std::clamp(settings_.maxframe, 1u, 7u);
    return settings_.maxframe > 7 ? std::min(settings_.maxframe, 127u) : AX25_WINDOW_128;
}
