// Recordings of the node's traffic, and their replay into a node.
//
// A recording is text. Its first line is "VORN RECORDING 1"; a line that
// starts with "#" is a comment; every other line is one event of a station:
//
//   SECONDS CALL connect TARGET   the station connected to TARGET (the
//                                 node's call, or an application: "MH")
//   SECONDS CALL called           the node called the station
//   SECONDS CALL sent BYTES       the station sent BYTES
//   SECONDS CALL received BYTES   the station was sent BYTES
//   SECONDS CALL disconnect       the station ended the connection
//   SECONDS CALL ended            the node ended it
//
// SECONDS counts from the start of the recording, to the millisecond
// ("12.345"); BYTES are written as tap_escape writes them, after one blank.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "node/tap.h"
#include "platform/host.h"

class Node;
class Station;

class Recorder : public NodeTap {
public:
    // Starts a recording at path at now_ms; false with a reason in error.
    bool open(const std::string& path, uint64_t now_ms, std::string& error);

    void tap_open(uint64_t now_ms, const std::string& call, const std::string& target) override;
    void tap_bytes(uint64_t now_ms, const std::string& call, bool from_station, const std::string& bytes) override;
    void tap_close(uint64_t now_ms, const std::string& call, bool by_station) override;

private:
    void event(uint64_t now_ms, const std::string& call, const std::string& what);

    std::unique_ptr<FILE, int (*)(FILE*)> out_{nullptr, fclose};
    uint64_t start_ms_ = 0;
};

// Plays a recording into the node: each station it names becomes a station
// of the node that connects when it connected, answers when the node calls
// it, and sends what it sent, as long after the start of its connection as
// it did then (divided by the speed), and not before it has been sent as
// much as it had been by then, so that nothing it types comes before the
// prompt it answered. What the node sends the stations is not compared: a
// program that answers otherwise is waited for a minute at most.
class Replay {
public:
    explicit Replay(Node& node);
    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // Reads the recording at path; it plays from now_ms, speed times as fast
    // as it was made (speed at least 1). False with a reason in error.
    bool open(const std::string& path, unsigned speed, uint64_t now_ms, std::string& error);
    uint64_t next_due() const;
    void service(uint64_t now_ms);
    // Whether the recording has been played out: every connection it holds
    // has been played and has ended (one the program never made is given up
    // a minute after its time).
    bool ended() const { return ended_ms_ != PC_NEVER; }
    // What an ended replay did: "the replay of FILE has ended: 2 stations,
    // 120 bytes sent, 3400 received, 95.0 seconds".
    std::string summary() const;

private:
    struct Step;
    struct Session;
    struct Player;
    bool read_event(const std::string& line, std::string& error);
    Player& player(const std::string& call);
    uint64_t at(uint64_t base, uint64_t offset) const { return base + offset / speed_; }
    uint64_t step_due(const Player& p, const Step& step) const;
    uint64_t call_given_up(const Player& p) const;
    bool played_out() const;
    void begin(Player& p, Session session);
    void play(Player& p);
    void take_received(Player& p);

    Node& node_;
    std::vector<std::unique_ptr<Player>> players_;
    unsigned speed_ = 1;
    uint64_t start_ms_ = 0;
    uint64_t now_ms_ = 0;  // the node's time at its last service
    std::string path_;
    uint64_t ended_ms_ = PC_NEVER;  // when it was found played out
    size_t bytes_sent_ = 0;         // what the stations sent, and were sent
    size_t bytes_received_ = 0;
};
