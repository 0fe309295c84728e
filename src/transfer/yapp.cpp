// YAPP: the packet reader, the engine's state table, the status window and
// the terminal's F4 and F5 commands.
//
// Every wait is a count of 100 ms polls: 20 seconds a byte while the sender
// tries to be heard, 5 minutes a byte otherwise.
#include "transfer/yapp.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "pms/session.h"
#include "screen/colour.h"
#include "screen/input.h"
#include "screen/window.h"
#include "screen/keys.h"
#include "terminal/screens.h"

uint16_t yapp_state = YAPP_START;
uint16_t yapp_result = YAPP_NOT_COMPLETED;
DosFile* yapp_file = nullptr;
std::string yapp_path;
std::string yapp_name;
int32_t yapp_bytes = 0;
uint16_t yapp_packet_type = YAPP_NONE;
uint16_t yapp_packet_len = 0;
uint8_t yapp_packet_data[YAPP_DATA_MAX] = {};
std::string yapp_header_text;
uint16_t yapp_retries = 0;
bool yapp_write_failed = false;

namespace {

constexpr unsigned POLL_MS = 100;
constexpr int INIT_POLLS = 200;
constexpr int OTHER_POLLS = 3000;
constexpr int MAX_INIT_REPEATS = 6;

window* yapp_status_window = nullptr;

// The node's number of the connection the transfer runs on.
int yapp_connection = -1;

// Whether the station the transfer began with has gone: its link dropped,
// or another station has connected since. Nothing more is read or sent then.
bool yapp_link_lost() { return link_connection(link_port) != yapp_connection; }

// ---- Names from other stations -----------------------------------------------

// Names DOS gives to its devices, whatever extension follows them.
constexpr const char* DEVICES[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

bool is_device(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    for (char& c : base) c = ascii_upper(c);
    for (const char* d : DEVICES)
        if (base == d) return true;
    return false;
}

// Only bytes from blank to tilde: no control byte or escape sequence of a
// name ever reaches the terminal of whoever lists it later.
bool is_printable(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A name longer than YAPP_NAME_MAX cut to that length, its extension (from
// the last dot, at most three characters) kept after what is left of the name.
std::string cut_keeping_extension(const std::string& name) {
    if (name.size() <= YAPP_NAME_MAX) return name;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name.substr(0, YAPP_NAME_MAX);
    std::string extension = name.substr(dot, 4);
    return name.substr(0, std::min(dot, YAPP_NAME_MAX - extension.size())) + extension;
}

// ---- The packet reader -------------------------------------------------------

// Where the reader is within a packet.
constexpr uint8_t PHASE_FIRST = 0;    // awaiting the control byte
constexpr uint8_t PHASE_SECOND = 1;   // awaiting the second byte of a two-byte packet
constexpr uint8_t PHASE_LENGTH = 2;   // awaiting the length of a counted packet
constexpr uint8_t PHASE_DATA = 3;     // awaiting the data field

// Control bytes of the packets that carry a length and a data field.
struct counted_packet {
    uint8_t control;
    uint16_t type;
};
constexpr counted_packet COUNTED[] = {
    {0x01, YAPP_HD}, {0x02, YAPP_DT}, {0x10, YAPP_TX}, {0x15, YAPP_NR}, {0x18, YAPP_CN},
};

// The two-byte packets; an enquiry (05) with an unlisted second byte is unknown.
struct pair_packet {
    uint8_t control;
    uint8_t second;
    uint16_t type;
};
constexpr pair_packet PAIRS[] = {
    {0x03, 0x01, YAPP_EF}, {0x04, 0x01, YAPP_ET}, {0x05, 0x01, YAPP_SI}, {0x05, 0x02, YAPP_RI},
    {0x06, 0x01, YAPP_RR}, {0x06, 0x02, YAPP_RF}, {0x06, 0x03, YAPP_AF}, {0x06, 0x04, YAPP_AT},
    {0x06, 0x05, YAPP_CA},
};

bool starts_pair(uint8_t byte) { return byte >= 0x03 && byte <= 0x06; }

uint16_t pair_type(uint8_t first, uint8_t second) {
    for (const pair_packet& p : PAIRS)
        if (p.control == first && p.second == second) return p.type;
    return first == 0x05 ? YAPP_UNKNOWN_ENQUIRY : YAPP_NONE;
}

// A whole packet: the reader starts afresh.
int packet_done(yapp_reader& r, uint16_t type) {
    r.type = type;
    r.phase = PHASE_FIRST;
    return 1;
}

int feed_first(yapp_reader& r, uint8_t byte) {
    r.first = byte;
    r.len = 0;
    r.got = 0;
    if (starts_pair(byte)) {
        r.phase = PHASE_SECOND;
        return 0;
    }
    for (const counted_packet& c : COUNTED)
        if (c.control == byte) {
            r.type = c.type;
            r.phase = PHASE_LENGTH;
            return 0;
        }
    return packet_done(r, YAPP_NONE);
}

// A data packet's length 0 stands for 256 bytes; any other empty field is whole at once.
int feed_length(yapp_reader& r, uint8_t byte) {
    r.len = (byte == 0 && r.type == YAPP_DT) ? YAPP_DATA_MAX : byte;
    if (r.len == 0) return packet_done(r, r.type);
    r.phase = PHASE_DATA;
    return 0;
}

int feed_data(yapp_reader& r, uint8_t byte) {
    r.data[r.got++] = byte;
    return r.got == r.len ? packet_done(r, r.type) : 0;
}

// ---- Waiting and reading -----------------------------------------------------

// Waits for a received byte: true when one is ready. ESC and a lost link
// give the packet kind none, a wait that runs out the kind timeout and the
// result timed out.
bool yapp_wait_byte() {
    int polls = (yapp_state == YAPP_SEND_INIT || yapp_state == YAPP_SEND_INIT_AGAIN) ? INIT_POLLS : OTHER_POLLS;
    for (;;) {
        if (yapp_link_lost()) {
            yapp_packet_type = YAPP_NONE;
            return false;
        }
        if (link_data_ready()) return true;
        if (read_key() == KEY_ESC) {
            yapp_packet_type = YAPP_NONE;
            return false;
        }
        if (polls-- == 0) {
            yapp_packet_type = YAPP_TIMEOUT;
            yapp_result = YAPP_TIMED_OUT;
            return false;
        }
        pc_delay(POLL_MS);
    }
}

// Reads one packet into yapp_packet_type, yapp_packet_len and yapp_packet_data.
void yapp_read_packet() {
    yapp_reader r;
    yapp_packet_type = YAPP_NONE;
    for (;;) {
        if (!yapp_wait_byte()) return;
        if (yapp_reader_feed(r, static_cast<uint8_t>(link_read_char()))) break;
    }
    yapp_packet_type = r.type;
    yapp_packet_len = r.len;
    std::memcpy(yapp_packet_data, r.data, r.len);
}

// ---- Sending -----------------------------------------------------------------

// Sends bytes until one is given up (a station that stopped reading, a lost
// link): the rest of a packet is no use without it.
void send_bytes(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        link_send_char(bytes[i]);
        if (link_stalled) return;
    }
}

void send_pair(uint8_t control, uint8_t second) {
    const uint8_t bytes[] = {control, second};
    send_bytes(bytes, 2);
}

// A counted packet: control, length (256 goes as 0), data.
void send_counted(uint8_t control, const uint8_t* data, size_t n) {
    const uint8_t head[] = {control, static_cast<uint8_t>(n & 0xFF)};
    send_bytes(head, 2);
    if (!link_stalled) send_bytes(data, n);
}

void send_text_packet(uint8_t control, const std::string& text) {
    send_counted(control, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// ---- The status window ---------------------------------------------------------

// Message lines, each a 38-column field.
constexpr const char* M1 = "";
constexpr const char* M4 = "Initializing TNC";
constexpr const char* M5 = "Ready to Send - Awaiting Rcv Ready";
constexpr const char* M6 = "Ready to Receive - Awaiting Send Ready";
constexpr const char* M7 = "SEND COMPLETE - Awaiting Final Ack";
constexpr const char* M8 = "TRANSFER COMPLETED OK";
constexpr const char* M9 = "      Returning to Terminal Mode      ";
constexpr const char* M10 = "Abort Request Sent - Awaiting Ack";
constexpr const char* M11 = "Transfer cancelled by other station";
constexpr const char* M12 = "Transfer cancelled - Timeout";
constexpr const char* M13 = "Transfer cancelled";
constexpr const char* M15 = "Unexpected packet type during Send !";

void show_field(int row, int col, int blank, const std::string& text) {
    window_print(yapp_status_window, std::string(static_cast<size_t>(blank), ' '), row, col, colour_set.yapp_messages);
    window_print(yapp_status_window, text, row, col, colour_set.yapp_messages);
}

void show_message(const char* message) { show_field(8, 3, 38, format("%-38s", message)); }

void show_state_name(const char* name) { show_field(6, 12, 31, format("%-10s", name)); }

void show_bytes() { window_print(yapp_status_window, format("%ld", static_cast<long>(yapp_bytes)), 5, 12, colour_set.yapp_messages); }

// The header's file name (without drive or directory) and its size text.
void show_header() {
    std::string name(yapp_header_text.c_str());
    size_t nul = yapp_header_text.find('\0');
    std::string size = nul == std::string::npos ? std::string() : std::string(yapp_header_text.c_str() + nul + 1);
    window_print(yapp_status_window, format("%-15s %s", yapp_file_name(name).c_str(), size.c_str()), 4, 12,
                 colour_set.yapp_messages);
}

void status_window_open() {
    window* w = window_box(12, 43, colour_set.yapp_text, colour_set.yapp_border);
    window_print(w, "     YAPP File Transfer Protocol      ", 2, 3, colour_set.yapp_header);
    window_print(w, "Header:", 4, 4, colour_set.yapp_text);
    window_print(w, "Bytes:", 5, 5, colour_set.yapp_text);
    window_print(w, "STATE:", 6, 5, colour_set.yapp_text);
    window_print(w, "         Press <ESC> to Abort         ", 10, 3, colour_set.yapp_text);
    window_open(w, 4, 36);
    yapp_status_window = w;
}

// ---- The engine ------------------------------------------------------------------

// A received packet's way on: the kind (YAPP_ANY for every other), the next
// state, and what is done on the way (nothing when null).
constexpr uint16_t YAPP_ANY = 0xFFFF;
struct yapp_transition {
    uint16_t packet;
    uint16_t next;
    void (*action)();
};

// Abort: cancel, saying whether a wait ran out.
void abort_action() {
    if (yapp_packet_type == YAPP_TIMEOUT) {
        yapp_result = YAPP_TIMED_OUT;
        show_message(M12);
    } else {
        show_message(M13);
    }
}

void cancelled_action() { show_message(M13); }
void completed_action() { yapp_result = YAPP_COMPLETED; }
void timed_out_action() { yapp_result = YAPP_TIMED_OUT; }
void send_ack_cancel() { send_pair(0x06, 0x05); }
void send_ack_eot() { send_pair(0x06, 0x04); }

void receive_ready_action() {
    show_message(M1);
    send_pair(0x06, 0x01);
}

// The announced size: the number after the header's first NUL, 0 without one.
long announced_size() {
    size_t nul = yapp_header_text.find('\0');
    if (nul == std::string::npos) return 0;
    return std::strtol(yapp_header_text.c_str() + nul + 1, nullptr, 10);
}

// A header arrives: refused with NR when the disc lacks room for it, else
// accepted with RF. Once a file has been received, a further one is refused
// with a cancel, as it has nowhere to go; so is one whose name is no file
// name a station may give (a control byte in it, a device).
void header_action() {
    std::string header(reinterpret_cast<const char*>(yapp_packet_data), yapp_packet_len);
    if (yapp_result == YAPP_COMPLETED || yapp_station_file_name(header.c_str()).empty()) {
        show_message(M13);
        yapp_state = YAPP_SND_ABORT;
        return;
    }
    yapp_header_text = header;
    if (yapp_drive_free(yapp_path) < announced_size()) {
        send_text_packet(0x15, "Out Of Disc Space");
        yapp_state = YAPP_START;
        return;
    }
    show_header();
    send_pair(0x06, 0x02);
    yapp_state = YAPP_RCV_DATA;
}

// What did not reach the disc (a write error passed over, a full disc) is
// never acknowledged: the transfer is cancelled, so that the sender does not
// hear that a file arrived whole when it did not.
void write_failed() {
    yapp_write_failed = true;
    show_message(M13);
    yapp_state = YAPP_SND_ABORT;
}

// A block to the file. What the stream held may have gone to the disc, and
// failed, while the engine waited: the stream's error says so.
void data_action() {
    if (yapp_file &&
        (dos_fwrite(yapp_packet_data, 1, yapp_packet_len, yapp_file) != yapp_packet_len || dos_ferror(yapp_file))) {
        write_failed();
        return;
    }
    yapp_bytes += yapp_packet_len;
    show_bytes();
}

void end_of_file_action() {
    bool failed = yapp_file && dos_ferror(yapp_file);
    int closed = yapp_file ? dos_fclose(yapp_file) : 0;
    yapp_file = nullptr;
    if (failed || closed != 0) {
        write_failed();
        return;
    }
    yapp_result = YAPP_COMPLETED;
    show_message(M8);
    send_pair(0x06, 0x03);
}

// Follows the row of the received packet; an action that sets the state
// itself (a header) keeps the state it set.
template <size_t N>
void follow(const yapp_transition (&table)[N]) {
    for (const yapp_transition& t : table) {
        if (t.packet != yapp_packet_type && t.packet != YAPP_ANY) continue;
        yapp_state = t.next;
        if (t.action) t.action();
        return;
    }
}

constexpr yapp_transition SEND_INIT_WAYS[] = {
    {YAPP_RR, YAPP_SEND_HEADER, nullptr},   {YAPP_RF, YAPP_SEND_DATA, nullptr},
    {YAPP_NR, YAPP_START, nullptr},         {YAPP_CN, YAPP_RCD_ABORT, nullptr},
    {YAPP_RI, YAPP_SEND_INIT, nullptr},     {YAPP_TX, YAPP_SEND_INIT, nullptr},
    {YAPP_TIMEOUT, YAPP_SEND_INIT_AGAIN, nullptr}, {YAPP_ANY, YAPP_SND_ABORT, cancelled_action},
};
constexpr yapp_transition SEND_HEADER_WAYS[] = {
    {YAPP_RF, YAPP_SEND_DATA, nullptr}, {YAPP_NR, YAPP_START, nullptr}, {YAPP_CN, YAPP_RCD_ABORT, nullptr},
    {YAPP_TX, YAPP_SEND_HEADER, nullptr}, {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition SEND_EOF_WAYS[] = {
    {YAPP_AF, YAPP_SEND_EOT, nullptr}, {YAPP_TX, YAPP_SEND_EOF, nullptr}, {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition SEND_EOT_WAYS[] = {
    {YAPP_AT, YAPP_START, completed_action}, {YAPP_TX, YAPP_SEND_EOT, nullptr}, {YAPP_ANY, YAPP_START, nullptr},
};
constexpr yapp_transition RCV_WAIT_WAYS[] = {
    {YAPP_SI, YAPP_RCV_HEADER, receive_ready_action}, {YAPP_CN, YAPP_RCD_ABORT, nullptr},
    {YAPP_TX, YAPP_RCV_WAIT, nullptr}, {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition RCV_HEADER_WAYS[] = {
    {YAPP_SI, YAPP_RCV_HEADER, nullptr},        {YAPP_HD, YAPP_RCV_HEADER, header_action},
    {YAPP_ET, YAPP_START, send_ack_eot},        {YAPP_CN, YAPP_RCD_ABORT, nullptr},
    {YAPP_TX, YAPP_RCV_HEADER, nullptr},        {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition RCV_DATA_WAYS[] = {
    {YAPP_DT, YAPP_RCV_DATA, data_action},      {YAPP_EF, YAPP_RCV_HEADER, end_of_file_action},
    {YAPP_CN, YAPP_RCD_ABORT, nullptr},         {YAPP_TX, YAPP_RCV_DATA, nullptr},
    {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition WAIT_ABORT_ACK_WAYS[] = {
    {YAPP_CA, YAPP_START, nullptr},            {YAPP_NONE, YAPP_START, nullptr},
    {YAPP_CN, YAPP_WAIT_ABORT_ACK, send_ack_cancel}, {YAPP_TIMEOUT, YAPP_START, timed_out_action},
    {YAPP_ANY, YAPP_WAIT_ABORT_ACK, nullptr},
};

void step_send_init() {
    yapp_retries = 0;
    send_pair(0x05, 0x01);
    yapp_read_packet();
    follow(SEND_INIT_WAYS);
}

void step_send_init_again() {
    yapp_result = YAPP_NOT_COMPLETED;
    if (++yapp_retries > MAX_INIT_REPEATS) {
        yapp_result = YAPP_TIMED_OUT;
        show_message(M12);
        yapp_state = YAPP_SND_ABORT;
        return;
    }
    send_pair(0x05, 0x01);
    yapp_read_packet();
    follow(SEND_INIT_WAYS);
}

// The header: name, NUL, the file's length in ten columns, NUL.
void step_send_header() {
    std::string size = format("%10ld", dos_filelength(yapp_file));
    send_text_packet(0x01, yapp_name + '\0' + size + '\0');
    yapp_header_text = format("%-15s", yapp_name.c_str()) + '\0' + size + '\0';
    show_header();
    yapp_read_packet();
    follow(SEND_HEADER_WAYS);
}

// One block of data, after a look at what the receiver may have said.
void step_send_data() {
    if (read_key() == KEY_ESC) {
        yapp_state = YAPP_SND_ABORT;
        return;
    }
    if (link_data_ready()) {
        yapp_read_packet();
        if (yapp_packet_type == YAPP_CN) {
            yapp_state = YAPP_RCD_ABORT;
            return;
        }
        if (yapp_packet_type != YAPP_TX) {
            show_message(M15);
            yapp_state = YAPP_SND_ABORT;
            return;
        }
    }
    uint8_t block[YAPP_DATA_MAX];
    size_t n = dos_fread(block, 1, sizeof block, yapp_file);
    if (n > 0) send_counted(0x02, block, n);
    if (n < sizeof block) yapp_state = YAPP_SEND_EOF;
    yapp_bytes += static_cast<int32_t>(n);
    show_bytes();
}

void step_send_eof() {
    send_pair(0x03, 0x01);
    yapp_read_packet();
    follow(SEND_EOF_WAYS);
}

void step_send_eot() {
    send_pair(0x04, 0x01);
    yapp_read_packet();
    follow(SEND_EOT_WAYS);
}

void step_rcv_wait() {
    yapp_read_packet();
    follow(RCV_WAIT_WAYS);
}

void step_rcv_header() {
    yapp_read_packet();
    follow(RCV_HEADER_WAYS);
}

void step_rcv_data() {
    yapp_read_packet();
    follow(RCV_DATA_WAYS);
}

void step_snd_abort() {
    send_text_packet(0x18, "");
    yapp_state = YAPP_WAIT_ABORT_ACK;
}

void step_wait_abort_ack() {
    show_message(M10);
    yapp_read_packet();
    follow(WAIT_ABORT_ACK_WAYS);
}

void step_rcd_abort() {
    show_message(M11);
    send_ack_cancel();
    pc_delay(1000);
    yapp_state = YAPP_START;
}

// A state: its name, the message shown on entering it (null: the line
// stays), and its step.
struct yapp_state_row {
    const char* name;
    const char* entry_message;
    void (*step)();
};

constexpr yapp_state_row YAPP_STATES[] = {
    {"SendInit", M5, step_send_init},     {"SendInit", M5, step_send_init_again},
    {"SendHeader", M1, step_send_header}, {"SendData", M1, step_send_data},
    {"SendEof", M7, step_send_eof},       {"SendEOT", M8, step_send_eot},
    {"RcvWait", M6, step_rcv_wait},       {"RcvHeader", nullptr, step_rcv_header},
    {"RcvData", M1, step_rcv_data},       {"SndABORT", M13, step_snd_abort},
    {"WaitAbtAck", M10, step_wait_abort_ack}, {"RcdABORT", M11, step_rcd_abort},
    {"Start", nullptr, nullptr},
};

// The prompt of F4 and F5: the path the operator names, empty when none
// (Esc, or a wildcard still standing after the directory pick).
std::string ask_path(const char* title, int title_col) {
    window* w = window_box(3, 80, colour_set.menu_text, colour_set.menu_border);
    window_print(w, title, 1, title_col, colour_set.menu_header);
    window_print(w, "Enter Filename > ", 2, 2, colour_set.menu_text);
    window_open(w, 10, 1);
    std::string path;
    input_token(w, path, {2, 19, 60}, input_browse::FILE_NAME);
    window_destroy(w);
    window_goto(input_window, input_window->cur_row + 1, input_window->cur_col + 1);
    if (path.find_first_of("*?") != std::string::npos) path.clear();
    return path;
}

// Fills the context for a transfer of an open file and runs it.
void run_terminal_transfer(uint16_t state, DosFile* file, const std::string& path) {
    yapp_state = state;
    yapp_result = YAPP_NOT_COMPLETED;
    yapp_file = file;
    yapp_path = path;
    yapp_name = yapp_file_name(path).substr(0, YAPP_NAME_MAX);
    yapp_transfer(false);
    if (yapp_file) dos_fclose(yapp_file);
    yapp_file = nullptr;
}

}  // namespace

int yapp_reader_feed(yapp_reader& r, uint8_t byte) {
    switch (r.phase) {
    case PHASE_FIRST: return feed_first(r, byte);
    case PHASE_SECOND: return packet_done(r, pair_type(r.first, byte));
    case PHASE_LENGTH: return feed_length(r, byte);
    default: return feed_data(r, byte);
    }
}

std::string yapp_file_name(const std::string& path) {
    size_t sep = path.find_last_of("\\/:");
    return path.substr(sep == std::string::npos ? 0 : sep + 1);
}

std::string yapp_station_file_name(const std::string& name) {
    std::string reduced = yapp_file_name(name);
    if (!is_printable(reduced)) return "";
    reduced = cut_keeping_extension(reduced);
    if (reduced.empty() || reduced == "." || reduced == ".." || is_device(reduced)) return "";
    if (reduced.find_first_of("*?") != std::string::npos) return "";
    return reduced;
}

uint32_t yapp_drive_free(const std::string& path) {
    int drive = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A' + 1;
    dos_dfree df;
    if (dos_getdfree(drive, df) != 0) return 0;
    uint64_t bytes = uint64_t{df.avail_clusters} * df.sectors_per_cluster * df.bytes_per_sector;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

void yapp_transfer(bool in_transparent_mode) {
    yapp_header_text.clear();
    yapp_bytes = 0;
    yapp_write_failed = false;
    status_window_open();
    show_message(M4);
    yapp_connection = link_connection(link_port);
    if (!in_transparent_mode) link_transparent();
    pms_input_ring_clear();
    while (yapp_state != YAPP_START) {
        // A lost link ends the transfer at once, as it stands: a file
        // received whole stays completed, anything else is not.
        if (yapp_link_lost()) {
            show_message(M13);
            break;
        }
        const yapp_state_row& s = YAPP_STATES[yapp_state];
        show_state_name(s.name);
        if (s.entry_message) show_message(s.entry_message);
        s.step();
    }
    pc_console_write("\a");
    show_message(M9);
    // The stream is left as it is to a station that connected after a drop.
    if (!in_transparent_mode && !yapp_link_lost()) link_converse();
    yapp_state = YAPP_START;
    pms_input_ring_clear();
    window_destroy(yapp_status_window);
    yapp_status_window = nullptr;
}

void yapp_download() {
    std::string path = ask_path(" Download Yapp File ", 30);
    if (path.empty()) return;
    DosFile* file = dos_fopen(path, "wb");
    if (!file) return;
    run_terminal_transfer(YAPP_RCV_WAIT, file, path);
    // A time-out keeps what came, unless some of it never reached the disc.
    if (yapp_result == YAPP_NOT_COMPLETED || yapp_write_failed) dos_unlink(path);
}

void yapp_upload() {
    std::string path = ask_path(" Upload Yapp File ", 31);
    if (path.empty()) return;
    DosFile* file = dos_fopen(path, "rb");
    if (!file) return;
    run_terminal_transfer(YAPP_SEND_INIT, file, path);
}

void yapp_reset() {
    yapp_state = YAPP_START;
    yapp_result = YAPP_NOT_COMPLETED;
    yapp_file = nullptr;
    yapp_path.clear();
    yapp_name.clear();
    yapp_bytes = 0;
    yapp_packet_type = YAPP_NONE;
    yapp_packet_len = 0;
    std::memset(yapp_packet_data, 0, sizeof yapp_packet_data);
    yapp_header_text.clear();
    yapp_retries = 0;
    yapp_write_failed = false;
    yapp_status_window = nullptr;
    yapp_connection = -1;
}
