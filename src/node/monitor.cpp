// What the monitor hears: a header line for every frame the node carries,
// "SRC>DEST,DIGI1,DIGI2 Port=1 <control>", with ":" and the frame's text on
// the following lines for frames that carry text. Streams with MONITOR on
// and nothing connected hear them; a connected session never does.
#include "node/node.h"
#include "node/node_internal.h"

namespace {

// The header line of a frame.
std::string header(const std::string& src, const std::string& dest, const std::vector<std::string>& path,
                   const std::string& control) {
    std::string h = src + ">" + dest;
    for (const std::string& digi : path) h += "," + digi;
    return h + " Port=1 <" + control + ">";
}

// The text of a frame as monitor lines, each ending in a carriage return.
std::string text_lines(const std::string& data) {
    if (!data.empty() && data.back() == '\r') return data;
    return data + "\r";
}

// The header of a frame of connection c in one direction; the path back
// from the station is the path out reversed.
std::string frame_header(const NodeConnection& c, const std::string& own, bool from_station,
                         const std::string& control) {
    if (!from_station) return header(own, c.remote, c.digis, control);
    std::vector<std::string> back(c.digis.rbegin(), c.digis.rend());
    return header(c.remote, own, back, control);
}

}  // namespace

std::string ui_frame(const std::string& src, const std::string& dest, const std::string& text) {
    return header(src, dest, {}, "UI C") + ":\r" + text_lines(text);
}

// Gives heard lines to every monitoring stream with nothing connected, except
// exclude; a stream without room for them misses them.
void Node::hear(int exclude, const std::string& lines) {
    for (int s = 0; s < NODE_STREAMS; ++s) {
        NodeStream& st = stream(s);
        if (s == exclude || !st.monitor || st.conn) continue;
        if (st.rx.size() + lines.size() > NODE_RX_CAP) continue;
        st.rx.insert(st.rx.end(), lines.begin(), lines.end());
    }
}

// A connection on the air is heard through the radio's own monitor instead.
void Node::hear_data(NodeConnection& c, bool from_station, const std::string& data) {
    if (c.on_air) return;
    uint8_t& sent = from_station ? c.station_sent : c.node_sent;
    uint8_t got = from_station ? c.node_sent : c.station_sent;
    std::string control = "I C S" + std::to_string(sent) + " R" + std::to_string(got);
    sent = static_cast<uint8_t>((sent + 1) % 8);
    hear(c.owner, frame_header(c, own_call_, from_station, control) + ":\r" + text_lines(data));
}

void Node::hear_control(const NodeConnection& c, bool from_station, const char* control) {
    if (c.on_air) return;
    hear(c.owner, frame_header(c, own_call_, from_station, control) + "\r");
}

void Node::hear_ui(const std::string& src, const std::string& dest, const std::string& text) {
    size_t off = 0;
    do {
        hear(-1, ui_frame(src, dest, text.substr(off, NODE_PACLEN)));
        off += NODE_PACLEN;
    } while (off < text.size());
}

void Node::hear_link(PeerLink& l, int from, const std::string& data) {
    PeerLink::Side& src = l.side[from];
    const PeerLink::Side& dst = l.side[1 - from];
    std::string control = "I C S" + std::to_string(src.sent) + " R" + std::to_string(dst.sent);
    src.sent = static_cast<uint8_t>((src.sent + 1) % 8);
    hear(-1, header(src.call, dst.call, {}, control) + ":\r" + text_lines(data));
}

void Node::hear_link_control(const PeerLink& l, int from, const char* control) {
    hear(-1, header(l.side[from].call, l.side[1 - from].call, {}, control) + "\r");
}
