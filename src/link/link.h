// The TNC link: the byte primitives on the node's streams through interrupt
// 14h, the node command sequences, the quiet wait, and send_text, the one way
// to turn a text with caret escapes into bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DosFile;

// The link's state.
struct link_state {
    // The stream of the terminal (1 to 15); the heard-list service runs on
    // the stream after it.
    uint16_t link_port = 1;
    // While open, link_read_char delivers this file's bytes before the port's.
    DosFile* link_input_file = nullptr;
    // Set when link_send_char gave a byte up because the port took nothing
    // for LINK_STALL_MS, or because the connection it waited on went
    // meanwhile; cleared by the next byte sent.
    int16_t link_stalled = 0;
};
extern link_state link_io;

inline int mh_stream() { return link_io.link_port + 1; }

// Port status word bits.
constexpr uint16_t LINK_CLEAR_TO_SEND = 0x0010;
constexpr uint16_t LINK_CARRIER = 0x0080;
constexpr uint16_t LINK_DATA_READY = 0x0100;
constexpr uint16_t LINK_TX_EMPTY = 0x2000;
constexpr uint16_t LINK_RADIO_DOWN = 0x8000;    // the node has lost the radio software it works through
constexpr uint16_t LINK_REPLAY_ENDED = 0x1000;  // the recording played into the node has been played out
// Connection state word bits: the station connected to us; the node vouches
// for its callsign (a checked login, a user of this machine); and, in the top
// four bits, the number of the connection, which changes with each new one.
constexpr uint16_t LINK_INCOMING = 0x0400;
constexpr uint16_t LINK_VOUCHED = 0x0800;
constexpr uint16_t LINK_CONNECTION_NUMBER = 0xF000;

// Where send_text puts the characters of a text.
constexpr int SEND_LINK = 0;     // to the TNC
constexpr int SEND_TYPED = 1;    // as if typed at the keyboard
constexpr int SEND_LOCAL = 2;    // echoed in the input window
constexpr int SEND_PRINTER = 3;  // to the first printer

// How long link_send_char waits for the port to take a byte before it gives
// the byte up and sets link_stalled.
constexpr uint64_t LINK_STALL_MS = 600 * 1000;

// Quotes the carets of a text that came from a user or from the air, so
// that send_text sends it as it stands instead of reading escapes in it.
std::string send_text_quote(const std::string& text);

// The received bytes of a stream are taken from the node a block at a time
// and read out by link_read_char; the status counts the rest of a block as
// data waiting, and link_drain throws it away with the node's.
uint16_t link_status(int stream);
int link_data_ready();
int link_read_char();
// The received bytes link_read_char would give next on the terminal's stream,
// as many as are at hand (a new block is taken from the node when none is
// held), left unread; empty when none are waiting, and while the input file
// is open, whose bytes link_read_char gives one at a time.
std::string_view link_received_held();
// Reads the first n bytes link_received_held gave, as n link_read_char calls would.
void link_received_take(size_t n);
void link_send_char(uint8_t byte);
// Sends bytes on the terminal's stream as that many link_send_char calls
// would, handed to the node a block at a time: a byte that waits is given up
// with the rest of the block, for a stall, a connection that went or a key.
void link_send_bytes(std::string_view bytes);
void link_send_block(int stream, const std::string& bytes);
void link_drain(int stream);
void link_command_mode(int stream);
void link_check_bpq();
void link_stream_setup(int mask, int stream);
void link_stream_release(int stream);
// The connection state word of a stream; call gets the connected callsign
// (at most 6 characters), empty when nothing is connected.
uint16_t link_stream_query(std::string& call, int stream);
void link_disconnect(int stream);
// The number the node gave the connection on a stream (0 to 15), or -1 when
// nothing is connected: a session or a transfer notes it at its start, so
// that it can tell its own caller from one who connected after a drop.
int link_connection(int stream);
int link_wait_quiet(int ticks);
// Repeats the quiet wait until the link has been quiet for ticks in a row,
// throwing away what comes meanwhile.
void link_wait_until_quiet(int ticks);
void link_transparent();
void link_converse();
void send_text(const std::string& text, int mode);

// What the link hands up to the terminal above it. Each may be left empty,
// and then what it would do is not done.
struct LinkTerminal {
    void (*typed)(uint8_t c);      // send_text's SEND_TYPED: a key at the input line
    void (*shown)(uint8_t c);      // send_text's SEND_LOCAL: shown in the input window
    void (*key_abandoned)();       // a key was pressed while the port was busy
    void (*read_away)(uint8_t c);  // a byte the quiet wait read away, in debug mode
};
void link_terminal_set(const LinkTerminal& terminal);

// The link as at start: terminal stream 1, no input file, nothing stalled.
// The input file itself is the machine's to close.
void link_reset();
