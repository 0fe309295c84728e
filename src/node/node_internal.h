// The node's inner records, shared by its source files.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "node/node.h"

enum NodeMode { NODE_COMMAND, NODE_CONVERSE, NODE_TRANSPARENT };

// One of the sixteen streams.
struct NodeStream {
    int mode = NODE_CONVERSE;
    bool echo = false;
    bool monitor = false;
    bool conok = false;
    uint8_t appl = 0;        // application mask
    std::deque<uint8_t> rx;  // bytes for the program
    std::string line;        // command line being typed
    bool line_too_long = false;
    NodeConnection* conn = nullptr;  // the connection, while connected
    bool failing = false;            // a connect to nobody, failing at failing_due
    std::string failing_call;
    uint64_t failing_due = 0;
    Peer* dialing = nullptr;  // a station dialled, not answered yet
    std::string dialing_call;
    std::vector<std::string> dialing_digis;
    uint8_t record[7] = {};  // the record of function 1Fh/1
    uint8_t serial = 0;      // connections made on the stream, modulo 16
};

// A connection between a stream and a station.
struct NodeConnection {
    Peer* peer = nullptr;  // nullptr once the station has gone
    int stream = -1;       // index; -1 once the program has ended it
    int owner = -1;        // the stream it was made on, which does not hear it
    bool incoming = false;
    bool vouched = false;               // the node vouches for remote
    bool on_air = false;                // the radio's monitor reports its frames
    std::string remote;                 // the station's call
    std::vector<std::string> digis;     // path from the node to the station
    unsigned rate = 0;                  // bytes a second, 0 for no limit
    std::string tx_line;                // bytes from the program not yet a frame
    std::deque<std::string> tx_frames;  // frames toward the station
    size_t tx_bytes = 0;                // bytes in tx_frames
    uint64_t tx_due = 0;                // when the first frame has been sent
    std::string rx_frame;               // a frame from the station on its way
    uint64_t rx_due = 0;                // when it has arrived
    bool station_closing = false;       // the station asked to end it
    bool done = false;                  // ended; erased at the next sweep
    uint8_t node_sent = 0;              // frame counters
    uint8_t station_sent = 0;
};

// A conversation between two stations that the node carries for them; the
// program hears it only through the monitor.
struct PeerLink {
    struct Side {
        Peer* peer = nullptr;
        std::string call;
        std::string pending;   // taken from this side, not yet delivered to the other
        bool closing = false;  // this side asked to end the link
        uint8_t sent = 0;      // frame counter
    };
    Side side[2];
    bool done = false;
};

// How long n bytes take at rate bytes a second.
inline uint64_t node_air_ms(size_t n, unsigned rate) {
    if (rate == 0) return 0;
    return (static_cast<uint64_t>(n) * 1000 + rate - 1) / rate;
}

// The monitor lines of a UI frame: header, then the text.
std::string ui_frame(const std::string& src, const std::string& dest, const std::string& text);
