// The node commands a stream reads in command mode, one line at a time,
// case-insensitive; replies are lines of the node's own.
#include <algorithm>
#include <array>
#include <cctype>

#include "node/callsign.h"
#include "node/node.h"
#include "node/node_internal.h"
#include "platform/text.h"

namespace {

using CommandHandler = void (Node::*)(int, const std::string&);

// One node command: its names (up to three), what it does (nothing for
// the help, which lists the table), and its line in that list.
struct CommandRow {
    std::array<const char*, 3> names;
    CommandHandler run;
    const char* help;
};

// "?" lists the commands, as "H" does on other nodes.
constexpr std::array<const char*, 3> HELP_NAMES = {"?", "H", "HELP"};

// Whether name (upper case) is one of names.
bool is_named(const std::array<const char*, 3>& names, const std::string& name) {
    for (const char* n : names)
        if (n && name == n) return true;
    return false;
}

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads a two-digit hex mask with an optional "$".
bool parse_mask(const std::string& text, uint8_t& out) {
    std::string t = text;
    if (!t.empty() && t[0] == '$') t.erase(0, 1);
    if (t.empty() || t.size() > 2) return false;
    unsigned v = 0;
    for (char c : t) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 +
            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    out = static_cast<uint8_t>(v);
    return true;
}

// The digipeaters of a connect: blank- or comma-separated calls. False when
// one is not a call or there are too many.
bool parse_digis(const std::vector<std::string>& w, size_t from, std::vector<std::string>& digis) {
    for (size_t i = from; i < w.size(); ++i) {
        std::string part;
        for (char c : w[i] + ",") {
            if (c != ',') {
                part += c;
                continue;
            }
            if (part.empty()) continue;
            std::string digi;
            if (!callsign_normal(part, digi) || digis.size() == NODE_MAX_DIGIS) return false;
            digis.push_back(digi);
            part.clear();
        }
    }
    return true;
}

}  // namespace

// Runs a command line: its first word, in any case, names the command.
void Node::run_command(int s, const std::string& line) {
    static const CommandRow rows[] = {
        {{"C", "CONNECT"}, &Node::cmd_connect, "C [port] call [V digi ...]  connect to a station"},
        {{"D", "DISCONNECT"}, &Node::cmd_disconnect, "D                           disconnect"},
        {{"CONV", "K"}, &Node::cmd_converse, "CONV or K                   converse mode: lines go to the station"},
        {{"TRANS", "T"}, &Node::cmd_transparent, "TRANS or T                  transparent mode: every byte goes"},
        {{"ECHO"}, &Node::cmd_echo, "ECHO ON|OFF                 echo what is typed here"},
        {{"MONITOR"}, &Node::cmd_monitor, "MONITOR ON|OFF              hear other traffic while not connected"},
        {{"APPL"}, &Node::cmd_appl, "APPL $xx                    the applications this stream takes"},
        {{"CONOK"}, &Node::cmd_conok, "CONOK ON|OFF                take incoming connections"},
        {{"BTEXT"}, &Node::cmd_btext, "BTEXT text                  send text as a beacon"},
        {HELP_NAMES, nullptr, "? or H or HELP              this list"},
    };
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    size_t end = line.find_first_of(" \t", start);
    std::string name = text_upper(line.substr(start, end == std::string::npos ? end : end - start));
    std::string args = end == std::string::npos ? "" : line.substr(end + 1);
    for (const CommandRow& row : rows) {
        if (!is_named(row.names, name)) continue;
        if (row.run) {
            (this->*row.run)(s, args);
            return;
        }
        reply(s, "NODE} Commands:");
        for (const CommandRow& listed : rows) reply(s, std::string("  ") + listed.help);
        return;
    }
    reply(s, "NODE} Invalid command");
}

bool Node::is_help(const std::string& word) { return is_named(HELP_NAMES, text_upper(word)); }

// C [port] call [[V|VIA] digi ...]: a registered station answers at once, a
// route or the air once they have connected; a call nobody answers fails
// after NODE_FAILURE_MS. A new C calls off a connect still under way.
void Node::cmd_connect(int s, const std::string& args) {
    NodeStream& st = stream(s);
    if (st.conn) {
        reply(s, "NODE} Already connected");
        return;
    }
    std::vector<std::string> w = text_words(text_upper(args));
    size_t i = 0;
    int port = 0;
    if (i < w.size() && all_digits(w[i])) {
        // Port 1 always, for the connects of a node with no radio.
        port = w[i].size() <= 3 ? std::stoi(w[i]) : -1;
        if (port < 1 || port > std::max(1, radio_ports())) {
            reply(s, "NODE} Invalid port");
            return;
        }
        ++i;
    }
    std::string call;
    if (i >= w.size() || !callsign_normal(w[i], call)) {
        reply(s, "NODE} Invalid call");
        return;
    }
    if (++i < w.size() && (w[i] == "V" || w[i] == "VIA")) ++i;
    std::vector<std::string> digis;
    if (!parse_digis(w, i, digis)) {
        reply(s, "NODE} Invalid call");
        return;
    }
    if (Peer* dialled = st.dialing) {
        st.dialing = nullptr;
        dialled->peer_disconnected();
    }
    Peer* peer = find_station(call);
    if (peer && !busy(peer) && call != own_call_) {
        // The connect line of the new connection is the one answer, as for a
        // station that connects to us, so that it is logged and greeted once.
        open_connection(s, peer, false, digis);
        return;
    }
    if (!peer && call != own_call_ && dial_out(s, port, call, digis)) return;
    st.failing = true;
    st.failing_call = call;
    st.failing_due = now_ + NODE_FAILURE_MS;
}

void Node::cmd_disconnect(int s, const std::string&) { end_from_program(s); }

void Node::cmd_converse(int s, const std::string&) { set_mode_on(s, NODE_CONVERSE); }

void Node::cmd_transparent(int s, const std::string&) { set_mode_on(s, NODE_TRANSPARENT); }

void Node::cmd_echo(int s, const std::string& args) { set_flag(s, &NodeStream::echo, args); }

void Node::cmd_monitor(int s, const std::string& args) { set_flag(s, &NodeStream::monitor, args); }

void Node::cmd_conok(int s, const std::string& args) { set_flag(s, &NodeStream::conok, args); }

// Sets an ON/OFF setting of the stream.
void Node::set_flag(int s, bool NodeStream::*flag, const std::string& args) {
    std::vector<std::string> w = text_words(text_upper(args));
    if (w.size() == 1 && (w[0] == "ON" || w[0] == "OFF")) stream(s).*flag = w[0] == "ON";
    else reply(s, "NODE} Invalid parameter");
}

void Node::cmd_appl(int s, const std::string& args) {
    std::vector<std::string> w = text_words(args);
    uint8_t mask = 0;
    if (w.size() == 1 && parse_mask(w[0], mask)) stream(s).appl = mask;
    else reply(s, "NODE} Invalid parameter");
}

// The beacon text goes out once, at once, as a UI frame to BEACON: on the
// KISS ports, whose monitor hears it, else to the other streams' monitors.
void Node::cmd_btext(int s, const std::string& args) {
    if (!args.empty() && !send_ui("BEACON", args)) hear(s, ui_frame(own_call_, "BEACON", args));
}
