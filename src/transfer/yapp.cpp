// YAPP: the engine's state table, one step a state, every state change
// through yapp_set_state.
//
// Every wait is a count of 100 ms polls: 20 seconds a byte while the sender
// tries to be heard, 5 minutes a byte otherwise.
#include "transfer/yapp.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/format.h"
#include "base/log_file.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "screen/keys.h"
#include "transfer/yapp_window.h"

yapp_state yapp;

namespace {

constexpr unsigned POLL_MS = 100;
constexpr int INIT_POLLS = 200;
constexpr int OTHER_POLLS = 3000;
constexpr int MAX_INIT_REPEATS = 6;

// Whether the station the transfer began with has gone: its link dropped,
// or another station has connected since. Nothing more is read or sent then.
bool yapp_link_lost() { return link_connection(link_io.link_port) != yapp.connection; }

// ---- Waiting and reading -----------------------------------------------------

// Waits for a received byte: true when one is ready. ESC and a lost link
// give the packet kind none, a wait that runs out the kind timeout and the
// result timed out.
bool yapp_wait_byte() {
    int polls = (yapp.state == YAPP_SEND_INIT || yapp.state == YAPP_SEND_INIT_AGAIN) ? INIT_POLLS : OTHER_POLLS;
    for (;;) {
        if (yapp_link_lost()) {
            yapp.packet_type = YAPP_NONE;
            return false;
        }
        if (link_data_ready()) return true;
        if (read_key() == KEY_ESC) {
            yapp.packet_type = YAPP_NONE;
            return false;
        }
        if (polls-- == 0) {
            yapp.packet_type = YAPP_TIMEOUT;
            yapp.result = YAPP_TIMED_OUT;
            return false;
        }
        pc_delay(POLL_MS);
    }
}

// Reads one packet into yapp.packet_type, yapp.packet_len and yapp.packet_data.
void yapp_read_packet() {
    yapp_reader r;
    yapp.packet_type = YAPP_NONE;
    for (;;) {
        if (!yapp_wait_byte()) return;
        if (yapp_reader_feed(r, static_cast<uint8_t>(link_read_char()))) break;
    }
    yapp.packet_type = r.type;
    yapp.packet_len = r.len;
    std::memcpy(yapp.packet_data, r.data, r.len);
}

// ---- Sending -----------------------------------------------------------------

// Sends bytes until one is given up (a station that stopped reading, a lost
// link): the rest of a packet is no use without it.
void send_bytes(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        link_send_char(bytes[i]);
        if (link_io.link_stalled) return;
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
    if (!link_io.link_stalled) send_bytes(data, n);
}

void send_text_packet(uint8_t control, const std::string& text) {
    send_counted(control, reinterpret_cast<const uint8_t*>(text.data()), text.size());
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
    if (yapp.packet_type == YAPP_TIMEOUT) {
        yapp.result = YAPP_TIMED_OUT;
        yapp_show_message(MSG_CANCELLED_TIMEOUT);
    } else {
        yapp_show_message(MSG_CANCELLED);
    }
}

void cancelled_action() { yapp_show_message(MSG_CANCELLED); }
void completed_action() { yapp.result = YAPP_COMPLETED; }
void timed_out_action() { yapp.result = YAPP_TIMED_OUT; }
void send_ack_cancel() { send_pair(0x06, 0x05); }
void send_ack_eot() { send_pair(0x06, 0x04); }

void receive_ready_action() {
    yapp_show_message(MSG_BLANK);
    send_pair(0x06, 0x01);
}

// The announced size: the number after the header's first NUL, 0 without one.
long announced_size() {
    size_t nul = yapp.header_text.find('\0');
    if (nul == std::string::npos) return 0;
    return std::strtol(yapp.header_text.c_str() + nul + 1, nullptr, 10);
}

// A header arrives: refused with NR when the disc lacks room for it, else
// accepted with RF. Once a file has been received, a further one is refused
// with a cancel, as it has nowhere to go; so is one whose name is no file
// name a station may give (a control byte in it, a device).
void header_action() {
    std::string header(reinterpret_cast<const char*>(yapp.packet_data), yapp.packet_len);
    if (yapp.result == YAPP_COMPLETED || yapp_station_file_name(header.c_str()).empty()) {
        yapp_show_message(MSG_CANCELLED);
        yapp_set_state(YAPP_SND_ABORT);
        return;
    }
    yapp.header_text = header;
    if (yapp_drive_free(yapp.path) < announced_size()) {
        send_text_packet(0x15, "Out Of Disc Space");
        yapp_set_state(YAPP_START);
        return;
    }
    yapp_show_header(yapp.header_text);
    send_pair(0x06, 0x02);
    yapp_set_state(YAPP_RCV_DATA);
}

// What did not reach the disc (a write error passed over, a full disc) is
// never acknowledged: the transfer is cancelled, so that the sender does not
// hear that a file arrived whole when it did not.
void write_failed() {
    yapp.write_failed = true;
    yapp_show_message(MSG_CANCELLED);
    yapp_set_state(YAPP_SND_ABORT);
}

// A block to the file. What the stream held may have gone to the disc, and
// failed, while the engine waited: the stream's error says so.
void data_action() {
    if (yapp.file &&
        (dos_fwrite(yapp.packet_data, 1, yapp.packet_len, yapp.file) != yapp.packet_len || dos_ferror(yapp.file))) {
        write_failed();
        return;
    }
    yapp.bytes += yapp.packet_len;
    yapp_show_bytes(yapp.bytes);
}

void end_of_file_action() {
    bool failed = yapp.file && dos_ferror(yapp.file);
    int closed = yapp.file ? dos_fclose(yapp.file) : 0;
    yapp.file = nullptr;
    if (failed || closed != 0) {
        write_failed();
        return;
    }
    yapp.result = YAPP_COMPLETED;
    yapp_show_message(MSG_COMPLETED);
    send_pair(0x06, 0x03);
}

// Follows the row of the received packet; an action that sets the state
// itself (a header) keeps the state it set.
template <size_t N>
void follow(const yapp_transition (&table)[N]) {
    for (const yapp_transition& t : table) {
        if (t.packet != yapp.packet_type && t.packet != YAPP_ANY) continue;
        yapp_set_state(t.next);
        if (t.action) t.action();
        return;
    }
}

constexpr yapp_transition SEND_INIT_WAYS[] = {
    {YAPP_RR, YAPP_SEND_HEADER, nullptr},
    {YAPP_RF, YAPP_SEND_DATA, nullptr},
    {YAPP_NR, YAPP_START, nullptr},
    {YAPP_CN, YAPP_RCD_ABORT, nullptr},
    {YAPP_RI, YAPP_SEND_INIT, nullptr},
    {YAPP_TX, YAPP_SEND_INIT, nullptr},
    {YAPP_TIMEOUT, YAPP_SEND_INIT_AGAIN, nullptr},
    {YAPP_ANY, YAPP_SND_ABORT, cancelled_action},
};
constexpr yapp_transition SEND_HEADER_WAYS[] = {
    {YAPP_RF, YAPP_SEND_DATA, nullptr},   {YAPP_NR, YAPP_START, nullptr},           {YAPP_CN, YAPP_RCD_ABORT, nullptr},
    {YAPP_TX, YAPP_SEND_HEADER, nullptr}, {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition SEND_EOF_WAYS[] = {
    {YAPP_AF, YAPP_SEND_EOT, nullptr},
    {YAPP_TX, YAPP_SEND_EOF, nullptr},
    {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition SEND_EOT_WAYS[] = {
    {YAPP_AT, YAPP_START, completed_action},
    {YAPP_TX, YAPP_SEND_EOT, nullptr},
    {YAPP_ANY, YAPP_START, nullptr},
};
constexpr yapp_transition RCV_WAIT_WAYS[] = {
    {YAPP_SI, YAPP_RCV_HEADER, receive_ready_action},
    {YAPP_CN, YAPP_RCD_ABORT, nullptr},
    {YAPP_TX, YAPP_RCV_WAIT, nullptr},
    {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition RCV_HEADER_WAYS[] = {
    {YAPP_SI, YAPP_RCV_HEADER, nullptr}, {YAPP_HD, YAPP_RCV_HEADER, header_action},
    {YAPP_ET, YAPP_START, send_ack_eot}, {YAPP_CN, YAPP_RCD_ABORT, nullptr},
    {YAPP_TX, YAPP_RCV_HEADER, nullptr}, {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition RCV_DATA_WAYS[] = {
    {YAPP_DT, YAPP_RCV_DATA, data_action},    {YAPP_EF, YAPP_RCV_HEADER, end_of_file_action},
    {YAPP_CN, YAPP_RCD_ABORT, nullptr},       {YAPP_TX, YAPP_RCV_DATA, nullptr},
    {YAPP_ANY, YAPP_SND_ABORT, abort_action},
};
constexpr yapp_transition WAIT_ABORT_ACK_WAYS[] = {
    {YAPP_CA, YAPP_START, nullptr},
    {YAPP_NONE, YAPP_START, nullptr},
    {YAPP_CN, YAPP_WAIT_ABORT_ACK, send_ack_cancel},
    {YAPP_TIMEOUT, YAPP_START, timed_out_action},
    {YAPP_ANY, YAPP_WAIT_ABORT_ACK, nullptr},
};

void step_send_init() {
    yapp.retries = 0;
    send_pair(0x05, 0x01);
    yapp_read_packet();
    follow(SEND_INIT_WAYS);
}

void step_send_init_again() {
    yapp.result = YAPP_NOT_COMPLETED;
    if (++yapp.retries > MAX_INIT_REPEATS) {
        yapp.result = YAPP_TIMED_OUT;
        yapp_show_message(MSG_CANCELLED_TIMEOUT);
        yapp_set_state(YAPP_SND_ABORT);
        return;
    }
    send_pair(0x05, 0x01);
    yapp_read_packet();
    follow(SEND_INIT_WAYS);
}

// The header: name, NUL, the file's length in ten columns, NUL.
void step_send_header() {
    std::string size = format("%10ld", dos_filelength(yapp.file));
    send_text_packet(0x01, yapp.name + '\0' + size + '\0');
    yapp.header_text = format("%-15s", yapp.name.c_str()) + '\0' + size + '\0';
    yapp_show_header(yapp.header_text);
    yapp_read_packet();
    follow(SEND_HEADER_WAYS);
}

// One block of data, after a look at what the receiver may have said.
void step_send_data() {
    if (read_key() == KEY_ESC) {
        yapp_set_state(YAPP_SND_ABORT);
        return;
    }
    if (link_data_ready()) {
        yapp_read_packet();
        if (yapp.packet_type == YAPP_CN) {
            yapp_set_state(YAPP_RCD_ABORT);
            return;
        }
        if (yapp.packet_type != YAPP_TX) {
            yapp_show_message(MSG_UNEXPECTED_PACKET);
            yapp_set_state(YAPP_SND_ABORT);
            return;
        }
    }
    uint8_t block[YAPP_DATA_MAX];
    size_t n = dos_fread(block, 1, sizeof block, yapp.file);
    if (n > 0) send_counted(0x02, block, n);
    if (n < sizeof block) yapp_set_state(YAPP_SEND_EOF);
    yapp.bytes += static_cast<int32_t>(n);
    yapp_show_bytes(yapp.bytes);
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
    yapp_set_state(YAPP_WAIT_ABORT_ACK);
}

void step_wait_abort_ack() {
    yapp_show_message(MSG_ABORT_SENT);
    yapp_read_packet();
    follow(WAIT_ABORT_ACK_WAYS);
}

void step_rcd_abort() {
    yapp_show_message(MSG_CANCELLED_BY_OTHER);
    send_ack_cancel();
    pc_delay(1000);
    yapp_set_state(YAPP_START);
}

// A state: its name, the message shown on entering it (null: the line
// stays), and its step.
struct yapp_state_row {
    const char* name;
    const char* entry_message;
    void (*step)();
};

// One row a state, in the order of the state numbers.
constexpr yapp_state_row YAPP_STATES[] = {
    {"SendInit", MSG_AWAITING_RCV_READY, step_send_init},
    {"SendInit", MSG_AWAITING_RCV_READY, step_send_init_again},
    {"SendHeader", MSG_BLANK, step_send_header},
    {"SendData", MSG_BLANK, step_send_data},
    {"SendEof", MSG_AWAITING_FINAL_ACK, step_send_eof},
    {"SendEOT", MSG_COMPLETED, step_send_eot},
    {"RcvWait", MSG_AWAITING_SEND_READY, step_rcv_wait},
    {"RcvHeader", nullptr, step_rcv_header},
    {"RcvData", MSG_BLANK, step_rcv_data},
    {"SndABORT", MSG_CANCELLED, step_snd_abort},
    {"WaitAbtAck", MSG_ABORT_SENT, step_wait_abort_ack},
    {"RcdABORT", MSG_CANCELLED_BY_OTHER, step_rcd_abort},
    {"Start", nullptr, nullptr},
};
static_assert(std::size(YAPP_STATES) == YAPP_STATE_COUNT, "every engine state has its row");

}  // namespace

void yapp_set_state(uint16_t new_state) {
    if (program.debug_mode && new_state != yapp.state)
        debug_log(format("YAPP state %s -> %s", YAPP_STATES[yapp.state].name, YAPP_STATES[new_state].name));
    yapp.state = new_state;
}

void yapp_transfer(bool in_transparent_mode) {
    yapp.header_text.clear();
    yapp.bytes = 0;
    yapp.write_failed = false;
    yapp_window_open();
    yapp_show_message(MSG_INITIALIZING);
    yapp.connection = link_connection(link_io.link_port);
    if (!in_transparent_mode) link_transparent();
    while (yapp.state != YAPP_START) {
        // A lost link ends the transfer at once, as it stands: a file
        // received whole stays completed, anything else is not.
        if (yapp_link_lost()) {
            yapp_show_message(MSG_CANCELLED);
            break;
        }
        const yapp_state_row& s = YAPP_STATES[yapp.state];
        yapp_show_state_name(s.name);
        if (s.entry_message) yapp_show_message(s.entry_message);
        s.step();
    }
    pc_console_write("\a");
    yapp_show_message(MSG_RETURNING);
    // The stream is left as it is to a station that connected after a drop.
    if (!in_transparent_mode && !yapp_link_lost()) link_converse();
    yapp_set_state(YAPP_START);
    yapp_window_close();
}

void yapp_reset() { yapp = {}; }
