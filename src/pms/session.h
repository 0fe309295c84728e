// A PMS session: one station from logon to logoff, remote over the link or
// local at the keyboard; the text primitives every PMS command and the mail
// transfers use; the command loop with its table of command letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where the user of a session is, which decides where its text goes and
// where its input comes from.
enum class PmsMode {
    remote,  // a station connected over the link: a caller, or a BBS in a mail transfer
    local,   // the sysop at the keyboard, with the link only told the session's end
};

// The session from logon to logoff.
struct pms_session_state {
    std::string caller_call;        // the connected station, without SSID; at most 9
    uint16_t last_read_number = 0;  // the last message read in this session, 0 for none
    std::string last_read_from;
    std::string last_read_subject;
    std::string pms_prompt;      // CR, the expanded template, CR
    int16_t pms_in_session = 0;  // 1 while pms_session runs
    int16_t pms_vouched = 0;     // 1 when the user is at the keyboard or the node vouches for its callsign
};
extern pms_session_state pms;

// Longest input line, in characters.
constexpr size_t PMS_LINE_MAX = 80;
// Longest expanded prompt template, in characters (pms_prompt adds a CR each side).
constexpr size_t PMS_PROMPT_MAX = 125;

// Characters received from the link and not yet read by the PMS. While a
// session runs, pms_print moves what has arrived into it, so that it can see
// an end request; pms_input and pms_input_link read it before the link.
constexpr size_t PMS_INPUT_RING_SIZE = 8192;
struct pms_ring {
    uint8_t data[PMS_INPUT_RING_SIZE] = {};
    uint16_t read_index = 0;
    uint16_t write_index = 0;
    uint16_t count = 0;
};

// The session's input and output on their way: the ring, the link it reads,
// and the PMS's own output collected line by line as received text is.
struct pms_io_state {
    int16_t pms_lost = 0;         // 1 once the remote user's connection has gone
    int16_t pms_echoed_line = 0;  // 1 while pms_print hands its own output line to received-line processing
    pms_ring pms_input_ring;
    int pms_connection = -1;  // the node's number of the connection the PMS talks to; -1 before any
    std::string echo_line;
    bool after_cr = false;  // the last character of a line read was a CR: an LF after it is that line's end
};
extern pms_io_state pms_io;

// Empties the ring (the abort key, the start and end of a YAPP transfer).
void pms_input_ring_clear();

// Runs one session to its end.
void pms_session(PmsMode mode);
// Whether the session's user has the sysop's rights: a record with the sysop
// flag, and a user at the keyboard or one whose callsign the node vouches for.
bool pms_is_sysop();

// The PMS talks to the connection now on stream 1 (its greeting, a session,
// a mail transfer): nothing is lost on it yet. A caller who connects after
// it has dropped is another connection, never this one.
void pms_link_follow();
// Whether stream 1 still carries the connection the PMS talks to.
bool pms_link_ours();
// Whether the remote user's connection has gone (noted in pms_lost); always
// 0 in local mode until a remote session lost its user.
int pms_link_lost(PmsMode mode);
// Sends text up to its NUL or first line feed: shown on the terminal, sent to
// the link in remote mode, and handed to received-line processing line by
// line. 1 when the session is lost or the user asked to stop, else 0.
int pms_print(const std::string& text, PmsMode mode);
// Reads one line of at most 80 characters into buffer. 1 when the session is
// lost or 600 seconds passed without a character, else 0.
int pms_input(std::string& buffer, PmsMode mode);
// The same for a line from the link only (mail exchange with a BBS); after
// 600 quiet seconds the link is disconnected.
int pms_input_link(std::string& buffer);

// Whether a line the user typed ends a text they enter (a message, an ASCII
// upload): Ctrl-Z first, or "/ex" alone.
bool pms_ends_text(const std::string& line);

// Sends the lines of a text file (each at most line_size - 1 characters, its
// line end replaced by CR), after the text before. -1 when the file is
// missing (nothing sent), 1 when pms_print asked to stop, 0 at its end.
int pms_send_file(const std::string& path, const std::string& before, int line_size, PmsMode mode);

// Fills pms_prompt from a template.
void pms_expand_prompt(const std::string& prompt_template);

// A command line as the command loops read it: leading blanks skipped, upper
// case, any number of leading "CMD:" with the blanks after each removed.
std::string pms_command_text(const std::string& line);
// Runs one command line as the user typed it; 1 when the session must end
// (the goodbye has then been said where the command ends with one).
int pms_command(const std::string& line, PmsMode mode);
// The answer to a command line the PMS does not know, quoted from its letter.
void pms_unrecognised(const std::string& command, PmsMode mode);
// The end of a session or a mail transfer on the link: the remote caller
// disconnected (a CR to the link in local mode) and the mail beacon
// rebuilt. A link that has dropped leaves the stream to whoever connects
// next: nothing of the session reaches them, not even the beacon, which is
// a node command.
void pms_end_link(PmsMode mode);
// The goodbye text and, in remote mode, the disconnect after it.
void pms_goodbye(PmsMode mode);
// The cancel bytes 19h 18h 19h to the link, a second's pause, and again.
void pms_send_cancel();

// The V, I, H and ? commands.
void pms_show_version(PmsMode mode);
void pms_show_info(PmsMode mode);
void pms_show_help(const std::string& argument, PmsMode mode, int specific);

// The checks every logon makes: the base opens, the PMS is online and the
// caller (caller_call) is not locked out, each refusal told to the user. r
// gets pms_find_user's answer for the caller; 1 when the logon is refused.
int pms_logon_refused(PmsMode mode, int& r);

// What the PMS calls back in the terminal while it runs: the terminal hands
// these in when it is attached; until then each does nothing.
struct PmsTerminal {
    void (*show)(uint8_t c);                         // into the terminal window, as received text is shown
    void (*show_text)(std::string_view text);        // a text shown as show would show it byte by byte
    void (*echo)(uint8_t c);                         // a typed character shown in the terminal window
    void (*history)(const std::string& line);        // a line kept in the history
    void (*received_line)(const std::string& line);  // received-line processing of a line
    void (*command_key)(int scan);                   // a command key pressed at the keyboard
    bool (*history_key)(int k);                      // true when k opened the history view
    void (*typed)(int k);                            // an ordinary key at the input line
    void (*clock)();                                 // the status-line clock brought up to date
};
extern PmsTerminal pms_terminal;

// What the PMS calls in the forwarding above it: handed in at start-up; until
// then a BBS's identifier line starts no mail transfer.
struct PmsForward {
    void (*mail_transfer)(PmsMode mode, int standalone);  // a BBS's command dialogue
};
extern PmsForward pms_forward;

// No session, nothing read, as at start.
void pms_session_reset();
// The session's input and echo as at start: an empty ring, nothing lost.
void pms_io_reset();
