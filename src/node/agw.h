// The node's way to the air: a client of the AGWPE TCP interface that radio
// software (direwolf, soundmodems, other nodes' AGW ports) offers.
//
// Once connected the client registers the station's callsign, and the own
// call with SSID AGW_MH_SSID for the heard-list application, asks for the
// radio ports (written to the node's log) and turns monitoring on. Each AX.25
// connection is a station of the node: a connect from the air to the own
// call reaches the terminal's stream, one to the heard-list call the
// heard-list stream; "C CALL [VIA DIGI,...]" on a stream becomes an AGW
// connect. The server's texts about connections never reach the program:
// the node gives its own connect and disconnect lines. Frames the radio
// monitors become the node's monitor lines, on its port 1.
//
// Flow: the client asks the server ('Y') how many of a connection's frames
// are still unacknowledged and takes no more bytes from the node while
// AGW_WINDOW are, so that a slow channel holds the program back (the node's
// send-room bits go down once its own buffer is full). When the program ends
// a connection, the disconnect waits for the frames on their way, for at
// most AGW_LINGER_MS.
//
// A lost or refused connection to the server is tried again after
// AGW_RETRY_MIN_MS, doubled after each failure up to AGW_RETRY_MAX_MS;
// meanwhile connects fail at once, and connected streams are told
// DISCONNECTED. Everything runs on the node's time, the one given to
// service; the socket is non-blocking.
#pragma once

#include <netinet/in.h>
#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "node/agw_frame.h"
#include "node/net.h"
#include "node/radio_retry.h"

class Node;
class Peer;
class AgwStation;

constexpr uint16_t AGW_DEFAULT_PORT = 8000;
constexpr uint64_t AGW_RETRY_MIN_MS = 1000;
constexpr uint64_t AGW_RETRY_MAX_MS = 60 * 1000;
constexpr uint64_t AGW_CONNECT_MS = 10 * 1000;  // for the server to accept
constexpr uint64_t AGW_POLL_MS = 500;           // between questions about outstanding frames
constexpr uint64_t AGW_LINGER_MS = 120 * 1000;  // for the last frames before a disconnect
constexpr uint32_t AGW_WINDOW = 4;              // frames on their way before the node is held
constexpr size_t AGW_IN_CAP = 64 * 1024;        // bytes from a station the program has not taken
constexpr size_t AGW_OUT_LIMIT = 256 * 1024;    // beyond this the server is not reading: drop
constexpr int AGW_MH_SSID = 8;                  // the heard-list application's SSID
// Connections on the air kept per radio port, live or waiting for the
// server's word on their release; a caller past them is refused as busy.
constexpr size_t AGW_MAX_STATIONS = 32;  // twice the node's streams

class AgwClient {
public:
    explicit AgwClient(Node& node);
    ~AgwClient();
    AgwClient(const AgwClient&) = delete;
    AgwClient& operator=(const AgwClient&) = delete;

    // Takes the server's "HOST[:PORT]" and the radio port (1 for the first);
    // the connection is made in service. False with the reason in error.
    bool open(const std::string& where, int radio_port, std::string& error);
    // Whether the server is connected.
    bool up() const { return state_ == UP; }
    // Starts a connect to call through digis; the node hears the outcome
    // through dial_answered or dial_failed. nullptr, with why, when the
    // server is not connected.
    Peer* dial(const std::string& call, const std::vector<std::string>& digis, std::string& why);

    void poll_fds(std::vector<pollfd>& fds) const;
    uint64_t next_due() const;
    void service(uint64_t now_ms);

    // For its stations.
    void send(char kind, const std::string& from, const std::string& to, const std::string& data = "");
    uint64_t now() const { return now_; }
    // The connections on the air it keeps, live or being released.
    size_t stations() const { return stations_.size(); }

private:
    enum State { DOWN, CONNECTING, UP };

    void try_connect();
    void connected();
    void lost(const std::string& why);
    void read_socket();
    void flush();
    void on_frame(const AgwFrame& f);
    void on_registered(const AgwFrame& f);
    void on_ports(const AgwFrame& f);
    void on_connect(const AgwFrame& f);
    void on_disconnect(const AgwFrame& f);
    void on_data(const AgwFrame& f);
    void on_outstanding(const AgwFrame& f);
    void on_monitor(const AgwFrame& f);
    void incoming(const std::string& local, const std::string& remote);
    bool drop_released();
    AgwStation* find(const std::string& local, const std::string& remote, bool disconnecting) const;
    bool is_local(const std::string& call) const;
    void ask_outstanding();
    void request_dials();
    const char* where() const { return where_.c_str(); }

    Node& node_;
    std::string where_;  // "HOST:PORT", for the log
    sockaddr_in address_{};
    uint32_t port_ = 0;  // the radio port, 0 for the first
    State state_ = DOWN;
    int fd_ = -1;
    uint64_t now_ = 0;
    RadioRetry retry_{AGW_RETRY_MIN_MS, AGW_RETRY_MAX_MS};
    uint64_t connect_due_ = 0;  // CONNECTING: when the try is given up
    uint64_t poll_due_ = 0;     // UP: when outstanding frames are asked about
    std::string own_call_;      // the calls registered on this connection
    std::string mh_call_;
    AgwDecoder decoder_;
    NetHeld out_;  // bytes for the server
    std::vector<std::unique_ptr<AgwStation>> stations_;
};
