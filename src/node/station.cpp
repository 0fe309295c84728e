// Scripted stations.
#include "node/station.h"

#include "node/callsign.h"

Station::Station(Node& node, const std::string& call) : node_(node), call_(call) {
    valid_ = callsign_normal(call, call_);
    if (valid_) node_.add_station(this);
}

Station::~Station() { node_.forget(this); }

bool Station::connect(const std::string& target) {
    if (!valid_ || connected_) return false;
    dropped_ = false;
    closing_ = false;
    std::string refusal = node_.connect_in(this, target);
    if (refusal.empty()) return true;
    received_ += refusal + "\r";
    dropped_ = true;
    return false;
}

void Station::send(const std::string& bytes) {
    if (connected_ && !closing_) outbox_ += bytes;
}

void Station::disconnect() {
    if (!connected_ || closing_) return;
    closing_ = true;
    node_.disconnect_from(this);
}

bool Station::send_ui(const std::string& dest, const std::string& text) {
    if (!valid_ || dest.empty() || dest.size() > 9) return false;
    node_.hear_ui(call_, dest, text);
    return true;
}

// The taken bytes leave the front of the outbox once they are the larger
// part of it, so that a long text is not moved for every frame.
std::string Station::peer_take(size_t max) {
    std::string frame = outbox_.substr(outbox_taken_, max);
    outbox_taken_ += frame.size();
    if (outbox_taken_ * 2 >= outbox_.size()) {
        outbox_.erase(0, outbox_taken_);
        outbox_taken_ = 0;
    }
    return frame;
}

size_t Station::peer_deliver(const std::string& bytes) {
    if (!reading_) return 0;
    received_ += bytes;
    if (on_receive_) on_receive_();
    return bytes.size();
}

void Station::peer_connected(const std::string&) { connected_ = true; }

void Station::peer_disconnected() {
    connected_ = false;
    if (!closing_) dropped_ = true;
    closing_ = false;
    outbox_.clear();
    outbox_taken_ = 0;
}
