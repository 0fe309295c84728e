// Scripted stations: the other ends of connections in tests and in the
// harness. A station connects through the node to a callsign or an
// application, sends text, disconnects, sends UI frames, and records what it
// was sent. Nothing waits: the caller checks connected(), dropped() and
// received() as time goes on. A station must go before its node.
#pragma once

#include <functional>
#include <string>

#include "node/node.h"

class Station : public Peer {
public:
    // A station with a callsign; an invalid call gives a station that cannot
    // connect (valid() false). A valid one can be called by the program.
    Station(Node& node, const std::string& call);
    ~Station() override;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    bool valid() const { return valid_; }
    const std::string& call() const { return call_; }
    // The baud rate of its later connections (1200: 120 bytes a second); 0
    // for no limit.
    void set_baud(unsigned baud) { rate_ = baud / 10; }
    // Whether the node vouches for its callsign (true: a user of this
    // machine; false: a caller over the radio, who could claim any call).
    void set_vouched(bool vouched) { vouched_ = vouched; }

    // Connects to target (the node's own call or an application name). True
    // when connected; a refusal is recorded in received() and sets dropped().
    bool connect(const std::string& target);
    // Text or bytes for the program, sent while connected.
    void send(const std::string& bytes);
    // Ends the connection once everything sent has been taken.
    void disconnect();
    // A UI frame to dest ("BEACON", "MAIL") that the monitor hears.
    bool send_ui(const std::string& dest, const std::string& text);

    bool connected() const { return connected_; }
    // The node ended or refused the last connection (not the station itself).
    bool dropped() const { return dropped_; }
    const std::string& received() const { return received_; }
    void clear_received() { received_.clear(); }
    // From now on it takes nothing the node sends (a caller who stops reading).
    void stop_reading() { reading_ = false; }
    // Bytes sent that the node has not taken yet.
    size_t unsent() const { return outbox_.size() - outbox_taken_; }
    // Called whenever the node has delivered bytes to it (a replay that
    // answers what it is sent).
    void on_receive(std::function<void()> hear) { on_receive_ = std::move(hear); }

    std::string peer_call() const override { return call_; }
    unsigned peer_rate() const override { return rate_; }
    bool peer_vouched() const override { return vouched_; }
    bool peer_has_data() const override { return outbox_.size() > outbox_taken_; }
    std::string peer_take(size_t max) override;
    size_t peer_deliver(const std::string& bytes) override;
    void peer_connected(const std::string& remote) override;
    void peer_disconnected() override;

private:
    Node& node_;
    std::string call_;
    bool valid_ = false;
    unsigned rate_ = 0;
    bool vouched_ = true;
    bool reading_ = true;
    bool connected_ = false;
    bool dropped_ = false;
    bool closing_ = false;
    std::string outbox_;
    size_t outbox_taken_ = 0;  // bytes at the front of outbox_ the node has taken
    std::string received_;
    std::function<void()> on_receive_;
};
