// TCP routes: "C CALL" on any stream becomes a TCP connection to the
// station's telnet port (a BBS forwarding over the internet), given as
// "--route CALL=HOST:PORT". The far end is a connected station like one on
// the air: the stream gets the node's connect and disconnect lines, a route
// that is refused or cannot be reached the node's failure line at once. The
// node does not vouch for the far end's callsign.
//
// The byte stream is telnet's command layer over data carried exactly: the
// far end's option requests are refused (WONT, DONT), each option once
// (TelnetRefusals), its commands stripped and a doubled 255 byte read as one;
// every other byte, CR, LF and NUL among them, goes both ways as it is, with
// only a 255 byte from the program doubled. Compressed mail between BBSs
// needs every byte; a BBS's CR LF line ends reach the program whole. The
// socket is non-blocking and every buffer capped, as for the telnet
// listener: a far end that lets more than ROUTE_OUT_LIMIT bytes wait, or
// takes nothing for NET_STALL_MS, is dropped. The times run on the node's
// time.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "node/net.h"

class Node;
class Peer;
class RouteStation;

constexpr uint64_t ROUTE_CONNECT_MS = 30 * 1000;       // for the far end to accept
constexpr uint64_t ROUTE_LINGER_MS = 10 * 1000;        // to send the last bytes before a close
constexpr size_t ROUTE_IN_CAP = 65536;                 // bytes read, not yet taken by the node
constexpr size_t ROUTE_OUT_CAP = 4096;                 // bytes from the program not yet sent
constexpr size_t ROUTE_OUT_LIMIT = 2 * ROUTE_OUT_CAP;  // beyond this the far end is not reading: drop

// The telnet layer of a route's byte stream, a byte at a time.
class TelnetStrip {
public:
    // One byte from the far end: what is data is added to data, the answers
    // to its requests to reply.
    void push(uint8_t byte, std::string& data, std::string& reply);

private:
    enum State { DATA, COMMAND, OPTION, SUB, SUB_COMMAND };
    void data_byte(uint8_t byte, std::string& data);

    State state_ = DATA;
    uint8_t verb_ = 0;
    TelnetRefusals refusals_;
};

class RouteTable {
public:
    explicit RouteTable(Node& node);
    ~RouteTable();
    RouteTable(const RouteTable&) = delete;
    RouteTable& operator=(const RouteTable&) = delete;

    // Adds "CALL=HOST:PORT"; false with the reason in error.
    bool add(const std::string& route, std::string& error);
    bool has(const std::string& call) const;
    // Starts the connection to call's route; the node hears the outcome
    // through dial_answered or dial_failed. nullptr, with why, when it fails
    // at once.
    Peer* dial(const std::string& call, std::string& why);

    void poll_fds(std::vector<pollfd>& fds) const;
    uint64_t next_due() const;
    void service(uint64_t now_ms);
    // Writes what each connection has waiting, in one piece each.
    void flush();
    // The bytes the connections hold: read for the program, waiting to go.
    size_t bytes_held() const;

private:
    struct Route {
        std::string call;
        std::string host;
        uint16_t port;
    };

    Node& node_;
    std::vector<Route> routes_;
    std::vector<std::unique_ptr<RouteStation>> stations_;
    uint64_t now_ = 0;
};
