// A radio port of the node on a KISS TNC: a hardware TNC on a serial line
// (or a pseudo-terminal) or a soundmodem's KISS TCP port, with the node's
// own AX.25 link layer (ax25.h) for its connections.
//
// "--kiss" takes DEVICE[:BAUD][/N][,OPTION=VALUE...] or
// tcp:HOST:PORT[/N][,OPTION=VALUE...]: a serial line runs 8N1, raw, without
// flow control, at BAUD (9600 when left out); N is the TNC's port (0 when
// left out). The options: maxframe, paclen, retries and modulo (8 or 128)
// for the links; txdelay (in 10 ms steps), persist, slottime (10 ms steps),
// txtail and fullduplex (0 or 1), sent to the TNC when the port opens, none
// that is not given.
//
// Every frame heard, and every frame sent, becomes the node's monitor lines
// with the port's number. A SABM or SABME to the station's callsign, or to
// the heard-list call (SSID KISS_MH_SSID), is a station connecting; "C N
// CALL [VIA DIGI,...]" on a stream connects out.
//
// A device that goes away, or a TCP server that closes, is tried again after
// KISS_RETRY_MIN_MS, doubled up to KISS_RETRY_MAX_MS; meanwhile the port is
// down: connected streams are told DISCONNECTED and connects fail.
#pragma once

#include <netinet/in.h>
#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "node/ax25.h"
#include "node/kiss.h"
#include "node/net.h"
#include "node/radio_retry.h"

class Node;
class Peer;
class KissStation;

constexpr uint64_t KISS_RETRY_MIN_MS = 1000;
constexpr uint64_t KISS_RETRY_MAX_MS = 60 * 1000;
constexpr uint64_t KISS_CONNECT_MS = 10 * 1000;  // for a TCP server to accept
constexpr uint64_t KISS_LINGER_MS = 120 * 1000;  // for the last frames before a disconnect
constexpr size_t KISS_IN_CAP = 64 * 1024;        // bytes from a station the program has not taken
constexpr size_t KISS_BUSY_AT = 16 * 1024;       // past this the station is told RNR
constexpr size_t KISS_OUT_LIMIT = 256 * 1024;    // bytes for the TNC beyond which it is lost
constexpr unsigned KISS_DEFAULT_BAUD = 9600;
constexpr int KISS_MH_SSID = 8;           // the heard-list application's SSID
constexpr size_t KISS_MAX_STATIONS = 32;  // connections kept per port

// What --kiss says, read by kiss_parse.
struct KissOptions {
    bool tcp = false;
    std::string device;  // serial: the device's path
    unsigned baud = KISS_DEFAULT_BAUD;
    std::string host;  // tcp
    uint16_t port = 0;
    uint8_t tnc_port = 0;  // the TNC's port for data frames
    Ax25Settings link;
    // KISS parameters to send on opening, by command; -1 for none.
    int params[6] = {-1, -1, -1, -1, -1, -1};
};

// Reads a --kiss value; false with the reason in error.
bool kiss_parse(const std::string& text, KissOptions& out, std::string& error);

class KissPort {
public:
    KissPort(Node& node, int number);
    ~KissPort();
    KissPort(const KissPort&) = delete;
    KissPort& operator=(const KissPort&) = delete;

    // Takes a --kiss value; the device is opened in service. False with the
    // reason in error.
    bool open(const std::string& value, std::string& error);
    bool up() const { return state_ == UP; }
    int number() const { return number_; }
    // Starts a connect to call through digis; the node hears the outcome
    // through dial_answered or dial_failed. nullptr, with why, when down.
    Peer* dial(const std::string& call, const std::vector<std::string>& digis, std::string& why);
    // Sends a UI frame from the station's call to dest; false when down.
    bool send_ui(const std::string& dest, const std::string& text);

    void poll_fds(std::vector<pollfd>& fds) const;
    uint64_t next_due() const;
    void service(uint64_t now_ms);
    // Writes what the links have given the TNC.
    void flush();

    // For its stations.
    void transmit(const Ax25Frame& frame);
    uint64_t now() const { return now_; }
    const Ax25Settings& settings() const { return options_.link; }
    size_t stations() const { return stations_.size(); }

private:
    enum State { DOWN, CONNECTING, UP };

    void try_open();
    void opened();
    void lost(const std::string& why);
    void read_device();
    void on_kiss(const KissFrame& k);
    void on_frame(const std::string& bytes);
    void incoming(const Ax25Frame& f, const std::string& target);
    void answer_unknown(const Ax25Frame& f);
    KissStation* find(const Callsign& local, const Callsign& remote) const;
    bool is_local(const Callsign& call) const;
    const char* where() const { return where_.c_str(); }

    Node& node_;
    int number_;  // the node's radio port
    KissOptions options_;
    std::string where_;  // for the log
    sockaddr_in address_{};
    State state_ = DOWN;
    int fd_ = -1;
    uint64_t now_ = 0;
    RadioRetry retry_{KISS_RETRY_MIN_MS, KISS_RETRY_MAX_MS};
    uint64_t connect_due_ = 0;
    Callsign own_;  // the calls answered on this port
    Callsign mh_;
    KissDecoder decoder_;
    NetHeld out_;  // bytes for the TNC
    std::vector<std::unique_ptr<KissStation>> stations_;
};
