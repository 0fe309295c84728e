// The packet node beneath the program: sixteen streams reached through
// interrupt 14h, node commands typed on a stream, connections to stations
// (scripted ones, telnet users, stations on the air through radio software,
// TCP routes), and the monitor lines of every frame the node carries.
//
// The node never reads a clock: it works from the time given to service() and
// remembers the latest one, so a host or a test drives it with its own times.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/int14_node.h"

constexpr size_t NODE_PACLEN = 256;         // longest frame
constexpr size_t NODE_RX_CAP = 64 * 1024;   // bytes a stream holds for the program
constexpr size_t NODE_TX_CAP = 4 * 1024;    // bytes a connection holds for its station
constexpr size_t NODE_LINE_CAP = 256;       // longest command line
constexpr uint64_t NODE_FAILURE_MS = 3000;  // how long a connect to nobody takes to fail
constexpr int NODE_MAX_DIGIS = 8;

// The far end of a connection: a station the node carries bytes to and from.
class Peer {
public:
    virtual ~Peer() = default;
    // The station's callsign ("G0XYZ", "G0XYZ-1").
    virtual std::string peer_call() const = 0;
    // Bytes a second its link carries; 0 for no limit.
    virtual unsigned peer_rate() const { return 0; }
    // Whether the node vouches for peer_call(): a login it checked, or a user
    // of this machine. Over the radio anyone can send any callsign.
    virtual bool peer_vouched() const { return false; }
    // Whether it has bytes waiting to go to the program.
    virtual bool peer_has_data() const = 0;
    // Takes up to max of those bytes; the node sends them as one frame.
    virtual std::string peer_take(size_t max) = 0;
    // Bytes from the program; returns how many the station took.
    virtual size_t peer_deliver(const std::string& bytes) = 0;
    // The connection to remote (the node's call) is made.
    virtual void peer_connected(const std::string& remote) = 0;
    // The node has ended the connection (the program disconnected, or the
    // station asked to and everything it sent has been taken); for a station
    // the node dialled and that has not answered yet, the call is off.
    virtual void peer_disconnected() = 0;
    // A call out it asked for with connect_from failed: text is the node's
    // failure line.
    virtual void peer_refused(const std::string& text) { (void)text; }
    // Whether its frames are on a real channel whose monitor reports them
    // (the radio software's), so that the node does not make them up.
    virtual bool peer_on_air() const { return false; }
};

class AgwClient;
class KissPort;
class NodeTap;
class Replay;
class RouteTable;
class TelnetListener;
struct ConnectArgs;
struct NodeConnection;
struct PeerDial;
struct NodeStream;
struct PeerLink;

class Node : public Device, public Int14Node {
public:
    Node();
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // ---- Settings ----
    // The station's own callsign, which callers name to reach the terminal's
    // stream. False (and unchanged) when it is not a valid call.
    bool set_own_call(const std::string& call);
    const std::string& own_call() const { return own_call_; }
    // The terminal's stream (1 to 16); it is handed over in converse mode with
    // MONITOR and CONOK on. Without this setting, the stream of the program's
    // first presence test becomes the terminal's.
    void set_link_port(int stream);
    int link_port() const { return link_port_; }
    // Whether the presence test (AH 4) finds the node.
    void set_present(bool present) { present_ = present; }

    // ---- Interrupt 14h, free of registers (the platform decodes them) ----
    bool has_stream(int s) const override { return s >= 0 && s < NODE_STREAMS; }
    // The program asks first on its terminal's stream: unless a setting named
    // it, that stream becomes the one callers of the own call reach.
    bool present(int s) override;
    bool send_byte(int s, uint8_t byte) override;
    int take_byte(int s) override;
    uint16_t status(int s) const override;
    void command_mode(int s) override;
    bool connection(int s, uint16_t& state, uint16_t& record_es, uint16_t& record_si) override;
    void end_connection(int s) override;
    size_t take_bytes(int s, uint8_t* into, size_t most) override;
    size_t give_bytes(int s, const uint8_t* from, size_t n) override;
    const uint8_t* stream_record(uint16_t es, uint16_t si) const override;

    // ---- Stations ----
    // A station that the program can call with "C port CALL".
    void add_station(Peer* peer);
    // The station is going away: its connection ends now, nothing more is
    // asked of it.
    void forget(Peer* peer);
    // An incoming connection to target (the own call or an application name).
    // Returns "" when connected, else the node's refusal text.
    std::string connect_in(Peer* peer, const std::string& target);
    // A station's own connect, "[PORT] CALL [[V|VIA] DIGI ...]" (a telnet
    // user's at the node prompt): the terminal, an application or a station
    // the node holds, as connect_in; else a call on the air or over a route,
    // linked to the caller once it answers. "" when connected or dialling
    // (the caller's peer_connected or peer_disconnected follows), else the
    // node's refusal text.
    std::string connect_from(Peer* caller, const std::string& args);
    // The station asks to end its connection once its bytes have been taken.
    void disconnect_from(Peer* peer);
    // A frame a station sends with no connection (beacons, mail notices).
    void hear_ui(const std::string& src, const std::string& dest, const std::string& text);
    // Whether name is an application a caller can ask for ("MH").
    static bool is_application(const std::string& name);
    // Whether word asks the node prompt for its list of commands ("?", "H", "HELP").
    static bool is_help(const std::string& word);

    // ---- Telnet ----
    // Listens for telnet users on "[ADDR:]PORT"; false with a reason in error.
    bool telnet_open(const std::string& where, const std::string& users_file, std::string& error);
    // The port the listener is bound to (for an ephemeral port), or 0.
    uint16_t telnet_port() const;
    // The telnet users the listener holds, and the bytes it holds for them.
    size_t telnet_users() const;
    size_t telnet_bytes_held() const;
    // The bytes every stream holds for the program.
    size_t stream_bytes_held() const;

    // ---- The air and TCP routes ----
    // Reaches the air through the AGW port of radio software at
    // "HOST[:PORT]" (8000 when left out), on its radio port radio_port (1 for
    // the first); false with a reason in error.
    bool agw_open(const std::string& where, int radio_port, std::string& error);
    // "CALL=HOST:PORT": "C CALL" on any stream becomes a TCP connection to
    // HOST:PORT; false with a reason in error.
    bool route_add(const std::string& route, std::string& error);
    // A radio port on a KISS TNC ("DEVICE[:BAUD][/N][,OPTION=VALUE...]" or
    // "tcp:HOST:PORT[...]", see kiss_port.h), numbered after the AGW port
    // and the KISS ports opened before it; false with a reason in error.
    bool kiss_open(const std::string& value, std::string& error);
    // The radio ports "C N CALL" can name: the AGW port, then the KISS ports.
    int radio_ports() const;
    // Whether the node has a radio port to reach and does not reach it.
    bool radio_down() const;
    // The connections on the air the radio keeps, live or being released.
    size_t radio_stations() const;
    // A station the node dialled for a stream (the radio's, a route's) has
    // answered, or will not.
    void dial_answered(Peer* peer);
    void dial_failed(Peer* peer);
    // Monitor lines of frames the radio heard.
    void hear_monitor(const std::string& lines);
    // The bytes the TCP routes' connections hold.
    size_t route_bytes_held() const;

    // ---- Logs and recordings ----
    // Every connection's traffic goes to the QSO log in the directory dir
    // (ending in "/"): a text file per station and GMT day.
    void qso_log_open(const std::string& dir);
    // Every byte each station sends and is sent, with times, goes to the
    // recording at path; false with a reason in error.
    bool record_open(const std::string& path, std::string& error);
    // Plays the recording at path into the node as the stations it names,
    // speed times as fast as it was made; false with a reason in error.
    bool replay_open(const std::string& path, unsigned speed, std::string& error);
    // The replay being played, or nullptr.
    const Replay* replay() const { return replay_.get(); }

    // ---- Device ----
    uint64_t next_due() const override;
    void poll_fds(std::vector<pollfd>& fds) override;
    void polled(const std::vector<pollfd>& fds) override;
    void service(uint64_t now_ms) override;

private:
    void hand_over(int s);
    NodeStream& stream(int index) { return *streams_[static_cast<size_t>(index)]; }
    const NodeStream& stream(int index) const { return *streams_[static_cast<size_t>(index)]; }

    // Takes a byte from the program when the stream has room for it.
    bool accept_byte(int s, uint8_t byte);
    size_t station_run(int s, const uint8_t* data, size_t n);

    // Bytes from the program.
    void program_byte(int s, uint8_t byte);
    void command_byte(int s, uint8_t byte);
    void to_station(NodeConnection& c, uint8_t byte);
    void run_command(int s, const std::string& line);

    // Node commands (node_commands.cpp).
    void cmd_connect(int s, const std::string& args);
    void cmd_disconnect(int s, const std::string& args);
    void cmd_converse(int s, const std::string& args);
    void cmd_transparent(int s, const std::string& args);
    void cmd_echo(int s, const std::string& args);
    void cmd_monitor(int s, const std::string& args);
    void cmd_appl(int s, const std::string& args);
    void cmd_conok(int s, const std::string& args);
    void cmd_btext(int s, const std::string& args);
    std::string parse_connect(const std::string& args, ConnectArgs& out) const;
    void set_flag(int s, bool NodeStream::*flag, const std::string& args);

    // Connections.
    Peer* find_station(const std::string& call) const;
    bool has_way_out(int port, const std::string& call) const;
    Peer* dial(const ConnectArgs& a, std::string& why);
    bool dial_out(int s, const ConnectArgs& a);
    PeerDial* peer_dial(const Peer* peer);
    bool send_ui(const std::string& dest, const std::string& text);
    int dialing_stream(const Peer* peer) const;
    NodeConnection* connection_of(const Peer* peer) const;
    NodeConnection& open_connection(int s, Peer* peer, bool incoming, const std::vector<std::string>& digis);
    int stream_for(const std::string& target, std::string& refusal) const;
    void end_from_program(int s);
    void finish(NodeConnection& c);
    // Links between two stations.
    PeerLink* link_of(const Peer* peer) const;
    bool busy(const Peer* peer) const;
    void open_link(Peer* caller, Peer* called);
    void pump_link(PeerLink& l);
    void end_link(PeerLink& l, int closer);
    void erase_done();
    void frame_out(NodeConnection& c);
    void pump(NodeConnection& c);
    void pump_tx(NodeConnection& c);
    void pump_rx(NodeConnection& c);
    void set_mode_on(int s, int mode);
    std::string stream_target(int s) const;

    // What the program reads.
    void queue(int s, const std::string& text);
    void reply(int s, const std::string& text);

    // Monitor (monitor.cpp).
    void hear(int exclude, const std::string& lines);
    void hear_data(NodeConnection& c, bool from_station, const std::string& data);
    void hear_control(const NodeConnection& c, bool from_station, const char* control);
    void hear_link(PeerLink& l, int from, const std::string& data);
    void hear_link_control(const PeerLink& l, int from, const char* control);

    std::vector<std::unique_ptr<NodeStream>> streams_;
    std::vector<std::unique_ptr<NodeConnection>> conns_;
    std::vector<std::unique_ptr<PeerLink>> links_;
    std::vector<PeerDial> peer_dials_;
    std::vector<Peer*> stations_;
    std::unique_ptr<TelnetListener> telnet_;
    std::unique_ptr<AgwClient> agw_;
    std::vector<std::unique_ptr<KissPort>> kiss_;
    std::unique_ptr<RouteTable> routes_;
    std::vector<std::unique_ptr<NodeTap>> taps_;
    std::unique_ptr<Replay> replay_;
    std::string own_call_ = "N0CALL";
    int link_port_ = 1;
    bool link_port_chosen_ = false;  // set_link_port or the first presence test named it
    bool present_ = true;
    uint64_t now_ = 0;
};

// Status lines about connections and logins, written to stderr while on.
void node_set_log(bool on);
void node_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
