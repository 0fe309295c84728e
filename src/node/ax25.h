// One AX.25 connection in the node's own link layer: the data-link state
// machine of AX.25 2.2 (section 6 and the state tables of its appendix C)
// between a call of ours and a remote one, over a KISS port.
//
// Version 2.0, modulo 8, by default; a link set up by SABME (ours when the
// port asks for modulo 128, or the remote station's) runs modulo 128 with a
// larger window. I, RR, RNR and REJ are sent and understood, SREJ is
// understood (the one frame it names is sent again) but never sent; an XID
// command is answered with our parameters, TEST with its own text.
//
// Timers run on the node's time, given to every call: T1 (acknowledgement)
// from the smoothed round-trip time, its first value scaled by the number of
// digipeaters; T2, the delay before an I frame is acknowledged, so that one
// RR answers several; T3, the idle poll. Nothing here reads a clock.
//
// Departures from AX.25 2.2 are marked "Departs:" where they are made.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "node/ax25_frame.h"
#include "platform/host.h"

constexpr uint64_t AX25_SRT_MS = 3000;  // first smoothed round trip, direct path
constexpr uint64_t AX25_SRT_MIN_MS = 500;
constexpr uint64_t AX25_T1_MAX_MS = 60 * 1000;
constexpr uint64_t AX25_T2_MS = 1000;        // delay before acknowledging I frames
constexpr uint64_t AX25_T3_MS = 180 * 1000;  // idle link poll
constexpr unsigned AX25_WINDOW_128 = 32;     // window k modulo 128 unless the port asks more
constexpr size_t AX25_TX_CAP = 4 * 1024;     // bytes taken from above, not yet in I frames

// The settings of a radio port that its links use.
struct Ax25Settings {
    unsigned maxframe = 4;  // window k, modulo 8 (at most 7); above 7 also modulo 128's
    size_t paclen = 128;    // longest information field we send (N1)
    unsigned retries = 10;  // N2
    bool mod128 = false;    // connect with SABME
};

// What the link tells the station above it and the port below it.
class Ax25User {
public:
    virtual ~Ax25User() = default;
    // A frame for the TNC.
    virtual void ax25_send(const Ax25Frame& frame) = 0;
    // The link is up (DL-CONNECT indication or confirm).
    virtual void ax25_connected() = 0;
    // Information from the remote station, in order (DL-DATA indication).
    virtual void ax25_data(const std::string& data) = 0;
    // The link is down (DL-DISCONNECT indication or confirm); why for the log.
    virtual void ax25_disconnected(const char* why) = 0;
};

class Ax25Link {
public:
    enum State { DISCONNECTED, AWAITING_CONNECTION, AWAITING_RELEASE, CONNECTED, TIMER_RECOVERY };

    // A link from local to remote through digis (the path toward remote).
    Ax25Link(Ax25User& user, const Ax25Settings& settings, const Callsign& local, const Callsign& remote,
             const std::vector<Callsign>& digis);

    // From above (DL-CONNECT, DL-DISCONNECT, DL-DATA requests).
    void connect(uint64_t now);
    void disconnect(uint64_t now);
    // Takes bytes to send, as many as there is room for; how many.
    size_t send(const std::string& bytes, uint64_t now);
    // The station above holds more than it can take (own receiver busy) or
    // has room again.
    void set_busy(bool busy, uint64_t now);

    // A frame from the remote station, its address checked by the port.
    void receive(const Ax25Frame& frame, uint64_t now);
    // Runs the timers due by now.
    void tick(uint64_t now);
    uint64_t next_due() const;

    State state() const { return state_; }
    bool mod128() const { return mod128_; }
    const Callsign& local() const { return local_; }
    const Callsign& remote() const { return remote_; }
    // Bytes taken from above and I frames not yet acknowledged.
    size_t unsent() const { return tx_.size(); }
    size_t unacked() const { return sent_.size(); }
    // The acknowledgement timer's current value, for the tests.
    uint64_t t1v() const { return t1v_; }

    // The state table: one handler per received frame type.
    using Handler = void (Ax25Link::*)(const Ax25Frame&);

private:
    // Received frames, one handler each, a switch on the state inside.
    void on_sabm(const Ax25Frame& f);
    void on_disc(const Ax25Frame& f);
    void on_ua(const Ax25Frame& f);
    void on_dm(const Ax25Frame& f);
    void on_frmr(const Ax25Frame& f);
    void on_i(const Ax25Frame& f);
    void on_rr_rnr(const Ax25Frame& f);
    void on_rej(const Ax25Frame& f);
    void on_srej(const Ax25Frame& f);
    void on_ignored(const Ax25Frame& f);
    void on_xid(const Ax25Frame& f);
    void on_test(const Ax25Frame& f);
    void on_unknown(const Ax25Frame& f);
    // Timers.
    void on_t1();
    void on_t3();
    void on_t2();

    // Procedures of AX.25 2.2 (appendix C4), by their names there.
    void set_state(State s, const char* why);
    void establish_data_link();
    void clear_exceptions();
    void enquiry_response(bool f);
    void transmit_enquiry();
    void invoke_retransmission(uint8_t nr);
    void check_iframes_acked(uint8_t nr);
    void nr_error_recovery();
    void select_t1_value();
    unsigned seq_distance(uint8_t from, uint8_t to) const;
    bool nr_valid(uint8_t nr) const;
    void update_va(uint8_t nr);
    void accept_i(const Ax25Frame& f);
    void pop_iframes();
    void link_down(const char* why);

    // Frames and timers.
    Ax25Frame frame(Ax25Type type, bool command, bool pf) const;
    void send_control(Ax25Type type, bool command, bool pf);
    void start_t1();
    void stop_t1();
    void start_t3() { t3_due_ = now_ + AX25_T3_MS; }
    void stop_t3() { t3_due_ = PC_NEVER; }
    void keep_t3();
    bool t1_running() const { return t1_due_ != PC_NEVER; }
    uint8_t modulus() const { return mod128_ ? 128 : 8; }
    unsigned window() const;

    Ax25User& user_;
    Ax25Settings settings_;
    Callsign local_;
    Callsign remote_;
    std::vector<Ax25Digi> path_;
    State state_ = DISCONNECTED;
    uint64_t now_ = 0;
    bool mod128_ = false;
    bool trying_sabme_ = false;  // our SABME is unanswered: an FRMR means try SABM
    uint8_t vs_ = 0, va_ = 0, vr_ = 0;
    uint8_t poll_vs_ = 0;  // V(S) when our last poll went: the frames before it are the ones it asks about
    bool peer_busy_ = false;
    bool own_busy_ = false;
    bool reject_exception_ = false;
    bool ack_pending_ = false;
    bool layer3_initiated_ = false;  // we (not the remote) asked for the link
    bool up_told_ = false;           // the station above has been told it is up
    unsigned rc_ = 0;                // retry count
    uint64_t srt_ = AX25_SRT_MS;
    uint64_t t1v_ = 2 * AX25_SRT_MS;
    uint64_t t1_due_ = PC_NEVER;
    uint64_t t1_remaining_ = 0;  // what was left of T1 when it stopped
    bool t1_measured_ = false;   // T1 stopped running, not by expiring
    uint64_t t3_due_ = PC_NEVER;
    uint64_t t2_due_ = PC_NEVER;
    std::string tx_;                // bytes not yet in I frames
    std::deque<std::string> sent_;  // I frames from V(A) on, sent or to be sent again
};
