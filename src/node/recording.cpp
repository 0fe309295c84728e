#include "node/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "node/callsign.h"
#include "node/node.h"
#include "node/station.h"

namespace {

constexpr const char* FIRST_LINE = "VORN RECORDING 1";
// How long a station waits beyond a step's time for the program's answer.
constexpr uint64_t REPLY_WAIT_MS = 60000;

// "12.345": whole seconds, a point and three digits, as milliseconds.
bool read_seconds(const std::string& text, uint64_t& ms) {
    size_t point = text.find('.');
    if (point == std::string::npos || point == 0 || text.size() != point + 4) return false;
    uint64_t whole = 0, fraction = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + point, whole);
    auto [end2, error2] = std::from_chars(text.data() + point + 1, text.data() + text.size(), fraction);
    if (error != std::errc() || end != text.data() + point || error2 != std::errc() ||
        end2 != text.data() + text.size())
        return false;
    ms = whole * 1000 + fraction;
    return true;
}

// The text up to the next blank from pos, and pos after that blank.
std::string next_word(const std::string& line, size_t& pos) {
    size_t blank = line.find(' ', pos);
    std::string word = line.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos);
    pos = blank == std::string::npos ? line.size() : blank + 1;
    return word;
}

}  // namespace

// ---- Recording ---------------------------------------------------------------

bool Recorder::open(const std::string& path, uint64_t now_ms, std::string& error) {
    int fd = tap_open_private(path, O_TRUNC);
    out_.reset(fd < 0 ? nullptr : fdopen(fd, "w"));
    if (!out_) {
        if (fd >= 0) ::close(fd);
        error = "cannot write the recording " + path;
        return false;
    }
    start_ms_ = now_ms;
    time_t seconds = static_cast<time_t>(pc_gmt_wall_ms() / 1000);
    struct tm t {};
    gmtime_r(&seconds, &t);
    char started[32];
    strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &t);
    fprintf(out_.get(), "%s\n# started %s GMT; each line: seconds since then, station, event\n", FIRST_LINE, started);
    fflush(out_.get());
    return true;
}

// One event line, written out at once, so that a recording cut short by a
// stop keeps everything before it.
void Recorder::event(uint64_t now_ms, const std::string& call, const std::string& what) {
    uint64_t ms = now_ms > start_ms_ ? now_ms - start_ms_ : 0;
    fprintf(out_.get(), "%llu.%03llu %s %s\n", static_cast<unsigned long long>(ms / 1000),
            static_cast<unsigned long long>(ms % 1000), call.c_str(), what.c_str());
    fflush(out_.get());
}

void Recorder::tap_open(uint64_t now_ms, const std::string& call, const std::string& target) {
    event(now_ms, call, target.empty() ? "called" : "connect " + target);
}

void Recorder::tap_bytes(uint64_t now_ms, const std::string& call, bool from_station, const std::string& bytes) {
    event(now_ms, call, (from_station ? "sent " : "received ") + tap_escape(bytes));
}

void Recorder::tap_close(uint64_t now_ms, const std::string& call, bool by_station) {
    event(now_ms, call, by_station ? "disconnect" : "ended");
}

// ---- Replay --------------------------------------------------------------------

// Something a station did: this long after the start of its connection,
// once it had been sent so many bytes.
struct Replay::Step {
    uint64_t offset_ms = 0;
    size_t after_received = 0;
    std::string bytes;
};

// One connection of a station as it was recorded.
struct Replay::Session {
    std::string target;     // what it connected to; empty when the node called it
    uint64_t start_ms = 0;  // from the start of the recording
    std::vector<Step> sends;
    size_t received = 0;        // bytes the station was sent so far
    bool station_ends = false;  // the station asked to end it:
    Step end;                   // when
};

// A station of the recording and where its playing has got to.
struct Replay::Player {
    std::unique_ptr<Station> station;
    std::deque<Session> incoming;  // connections it makes, in order
    std::deque<Session> called;    // connections the node makes to it, in order
    Session* open = nullptr;       // the session being read from the recording
    bool playing = false;          // a connection of it is up and being played
    Session current;
    uint64_t began_ms = 0;
    size_t received = 0;  // bytes the connection has brought it
    size_t next_send = 0;
    bool ending = false;     // it has asked to end the connection
    bool took_part = false;  // a connection of it has been played
};

Replay::Replay(Node& node) : node_(node) {}
Replay::~Replay() = default;

Replay::Player& Replay::player(const std::string& call) {
    for (auto& p : players_)
        if (p->station->call() == call) return *p;
    auto p = std::make_unique<Player>();
    p->station = std::make_unique<Station>(node_, call);
    Player* player = p.get();
    p->station->on_receive([this, player] { take_received(*player); });
    players_.push_back(std::move(p));
    return *players_.back();
}

// One event line into the sessions of its station.
bool Replay::read_event(const std::string& line, std::string& error) {
    size_t pos = 0;
    uint64_t ms = 0;
    if (!read_seconds(next_word(line, pos), ms)) {
        error = "a time of seconds with milliseconds must come first";
        return false;
    }
    std::string call = next_word(line, pos);
    std::string what = next_word(line, pos);
    std::string rest = line.substr(pos);
    std::string normal;
    if (!callsign_normal(call, normal)) {
        error = "\"" + call + "\" is not a callsign";
        return false;
    }
    Player& p = player(normal);
    if (what == "connect" || what == "called") {
        std::deque<Session>& list = what == "called" ? p.called : p.incoming;
        Session session;
        session.target = rest;
        session.start_ms = ms;
        list.push_back(session);
        p.open = &list.back();
        return true;
    }
    if (!p.open) {
        error = "\"" + what + "\" of " + call + " outside a connection";
        return false;
    }
    Step step{ms > p.open->start_ms ? ms - p.open->start_ms : 0, p.open->received, ""};
    if (what == "sent" && tap_unescape(rest, step.bytes)) {
        p.open->sends.push_back(step);
    } else if (what == "received" && tap_unescape(rest, step.bytes)) {
        p.open->received += step.bytes.size();
    } else if (what == "disconnect" || what == "ended") {
        p.open->station_ends = what == "disconnect";
        p.open->end = step;
        p.open = nullptr;
    } else {
        error = "\"" + what + "\" is no event of a recording, or its bytes are badly written";
        return false;
    }
    return true;
}

bool Replay::open(const std::string& path, unsigned speed, uint64_t now_ms, std::string& error) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line) || line != FIRST_LINE) {
        error = path + " is no recording (its first line is not \"" + FIRST_LINE + "\")";
        return false;
    }
    for (int number = 2; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        if (!read_event(line, error)) {
            error = path + " line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    speed_ = speed < 1 ? 1 : speed;
    start_ms_ = now_ms_ = now_ms;
    path_ = path;
    return true;
}

// The next thing a player has to do, or PC_NEVER.
uint64_t Replay::next_due() const {
    uint64_t due = PC_NEVER;
    for (const auto& pp : players_) {
        const Player& p = *pp;
        bool connected = p.station->connected();
        if (connected != p.playing) return 0;
        if (!connected) {
            if (!p.incoming.empty()) due = std::min(due, at(start_ms_, p.incoming.front().start_ms));
            else if (!p.called.empty() && call_given_up(p) > now_ms_) due = std::min(due, call_given_up(p));
        } else if (p.next_send < p.current.sends.size()) {
            due = std::min(due, step_due(p, p.current.sends[p.next_send]));
        } else if (p.current.station_ends && !p.ending) {
            due = std::min(due, step_due(p, p.current.end));
        }
    }
    return due;
}

// When a step of the connection being played is due: at its time, once the
// station has been sent as much as it had been then. A program that answers
// with less is waited for a while, then the station goes on regardless.
uint64_t Replay::step_due(const Player& p, const Step& step) const {
    uint64_t due = at(p.began_ms, step.offset_ms);
    return p.received >= step.after_received ? due : due + REPLY_WAIT_MS;
}

// When a call the node was to make to the player, and has not, is given up.
uint64_t Replay::call_given_up(const Player& p) const {
    return at(start_ms_, p.called.front().start_ms) + REPLY_WAIT_MS;
}

// Whether nothing is left to play: no station connected or still to connect,
// and no call from the node still awaited.
bool Replay::played_out() const {
    for (const auto& pp : players_) {
        const Player& p = *pp;
        if (p.station->connected() || p.playing || !p.incoming.empty()) return false;
        if (!p.called.empty() && now_ms_ < call_given_up(p)) return false;
    }
    return true;
}

// Starts playing a connection of a player that has just been made.
void Replay::begin(Player& p, Session session) {
    p.current = std::move(session);
    p.playing = true;
    p.took_part = true;
    p.began_ms = now_ms_;
    p.received = 0;
    p.next_send = 0;
    p.ending = false;
}

// Moves one player on to the node's time: a connection that has ended, one the node
// has made to it, one it is due to make, then its steps now due.
void Replay::play(Player& p) {
    Station& s = *p.station;
    if (p.playing && !s.connected()) p.playing = false;
    if (!s.connected() && !p.incoming.empty() && now_ms_ >= at(start_ms_, p.incoming.front().start_ms)) {
        Session next = std::move(p.incoming.front());
        p.incoming.pop_front();
        std::string target = Node::is_application(next.target) ? next.target : node_.own_call();
        if (s.connect(target)) begin(p, std::move(next));
        else node_log("replay: %s could not connect to %s", s.call().c_str(), target.c_str());
    } else if (s.connected() && !p.playing) {
        Session next;
        if (!p.called.empty()) {
            next = std::move(p.called.front());
            p.called.pop_front();
        }
        begin(p, std::move(next));
    }
    take_received(p);
}

// What the node has sent the player counts toward its next steps, which it
// takes as soon as they are due: the bytes it sends, the end it asks for.
void Replay::take_received(Player& p) {
    Station& s = *p.station;
    if (p.playing) {
        p.received += s.received().size();
        bytes_received_ += s.received().size();
    }
    s.clear_received();
    if (!p.playing) return;
    for (; p.next_send < p.current.sends.size(); ++p.next_send) {
        const Step& send = p.current.sends[p.next_send];
        if (now_ms_ < step_due(p, send)) break;
        s.send(send.bytes);
        bytes_sent_ += send.bytes.size();
    }
    if (p.next_send == p.current.sends.size() && p.current.station_ends && !p.ending &&
        now_ms_ >= step_due(p, p.current.end)) {
        p.ending = true;
        s.disconnect();
    }
}

// Plays every player on to now_ms, and notes when the recording has been
// played out (a call the program makes after that plays still).
void Replay::service(uint64_t now_ms) {
    now_ms_ = now_ms;
    for (auto& p : players_) play(*p);
    if (!played_out()) ended_ms_ = PC_NEVER;
    else if (!ended()) ended_ms_ = now_ms_;
}

std::string Replay::summary() const {
    size_t stations = 0;
    for (const auto& p : players_) stations += p->took_part ? 1u : 0u;
    uint64_t ms = ended() ? ended_ms_ - start_ms_ : now_ms_ - start_ms_;
    char text[160];
    snprintf(text, sizeof text, "%zu station%s, %zu bytes sent, %zu received, %llu.%llu seconds", stations,
             stations == 1 ? "" : "s", bytes_sent_, bytes_received_, static_cast<unsigned long long>(ms / 1000),
             static_cast<unsigned long long>(ms % 1000 / 100));
    return "the replay of " + path_ + " has ended: " + text;
}
