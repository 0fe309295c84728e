#include "link/link.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"
#include "base/state.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "screen/dialog.h"

link_state link_io;

namespace {

constexpr uint16_t BPQ_PRESENT = 0xAA55;
constexpr int LINK_STREAMS = 16;
constexpr size_t RECEIVED_BLOCK = 256;

LinkTerminal terminal_above{};

// The bytes the node handed over in one block for a stream, read out one at
// a time: a received byte costs the program no call into the node.
struct ReceivedBlock {
    uint8_t bytes[RECEIVED_BLOCK];
    size_t next = 0, end = 0;
    bool held() const { return next < end; }
};

ReceivedBlock received[LINK_STREAMS];

ReceivedBlock* received_on(int stream) {
    return stream >= 1 && stream <= LINK_STREAMS ? &received[stream - 1] : nullptr;
}

// One interrupt 14h call on a stream.
Regs int14(uint8_t ah, uint8_t al, int stream) {
    Regs r = bios_int14_regs(ah, al, stream);
    bios_int14(r);
    return r;
}

// A node command on a stream, followed by reading away what has come back.
void node_command(const char* command, int stream) {
    link_send_block(stream, command);
    link_drain(stream);
}

// Puts the TNC stream into another mode: command mode, a quiet moment, the
// mode's command, and a longer quiet moment for the TNC to settle. A link
// that drops in the quiet moment takes the switch with it: a station that
// connected meanwhile is in converse mode, and the command would reach it
// as text.
void switch_tnc_mode(const char* command) {
    int connection = link_connection(link_io.link_port);
    link_command_mode(link_io.link_port);
    link_wait_until_quiet(8);
    if (link_connection(link_io.link_port) != connection) return;
    send_text(command, SEND_LINK);
    link_wait_until_quiet(18);
}

// The character of a caret escape at text[i] ("^^", "^A".."^Z", "^["), or
// -1 when the caret stands for itself.
int caret_escape(const std::string& text, size_t i) {
    if (i + 1 >= text.size()) return -1;
    char next = text[i + 1];
    if (next == '^') return '^';
    if ((next >= 'A' && next <= 'Z') || next == '[') return next - 64;
    return -1;
}

// Puts one character where the mode says.
void send_one(uint8_t c, int mode) {
    switch (mode) {
    case SEND_LINK: link_send_char(c); break;
    case SEND_TYPED:
        if (terminal_above.typed) terminal_above.typed(c);
        break;
    case SEND_LOCAL:
        if (terminal_above.shown) terminal_above.shown(c);
        break;
    case SEND_PRINTER: {
        Regs r;
        for (uint8_t b : {c, uint8_t('\n')}) {
            r = Regs{};
            r.set_ah(0);
            r.set_al(b);
            bios_int17(r);
            if (c != '\r') break;
        }
        break;
    }
    default: break;
    }
}

// Takes what the node holds for the stream, up to a block, into in; false
// when nothing is waiting.
bool take_block(ReceivedBlock& in, int stream) {
    in.next = 0;
    in.end = bios_int14_read(static_cast<uint16_t>(stream - 1), in.bytes, RECEIVED_BLOCK);
    return in.end > 0;
}

// The next character of link_io.link_input_file, a line end as a carriage return;
// at its end the file is closed and -1 comes back.
int input_file_char() {
    int c = dos_fgetc(link_io.link_input_file);
    if (c != DOS_EOF) return c == '\n' ? '\r' : c;
    dos_fclose(link_io.link_input_file);
    link_io.link_input_file = nullptr;
    return -1;
}

}  // namespace

uint16_t link_status(int stream) {
    uint16_t status = int14(3, 0, stream).ax;
    const ReceivedBlock* in = received_on(stream);
    if (in && in->held()) status |= LINK_DATA_READY;
    return status;
}

int link_data_ready() { return (link_status(link_io.link_port) & LINK_DATA_READY) ? 1 : 0; }

int link_read_char() {
    if (link_io.link_input_file) {
        int c = input_file_char();
        if (c >= 0) return c;
    }
    ReceivedBlock* in = received_on(link_io.link_port);
    if (!in || (!in->held() && !take_block(*in, link_io.link_port))) return -1;
    return in->bytes[in->next++];
}

std::string_view link_received_held() {
    ReceivedBlock* in = received_on(link_io.link_port);
    if (link_io.link_input_file || !in || (!in->held() && !take_block(*in, link_io.link_port))) return {};
    return {reinterpret_cast<const char*>(in->bytes + in->next), in->end - in->next};
}

void link_received_take(size_t n) {
    if (ReceivedBlock* in = received_on(link_io.link_port)) in->next = std::min(in->next + n, in->end);
}

void link_send_char(uint8_t byte) {
    char c = static_cast<char>(byte);
    link_send_bytes(std::string_view(&c, 1));
}

void link_send_bytes(std::string_view bytes) {
    Regs key;
    // The clock and the connection are read only once the port has made a
    // byte wait.
    uint64_t waiting_since = 0;
    int connection = -1;
    bool first = true;
    while (!bytes.empty()) {
        // A connection that goes while its byte waits takes the byte with
        // it: what was meant for one station never reaches the node's
        // command level, nor a station that connected since.
        if (!first && connection >= 0 && link_connection(link_io.link_port) != connection) {
            link_io.link_stalled = 1;
            return;
        }
        size_t given = bios_int14_write(static_cast<uint16_t>(link_io.link_port - 1),
                                        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (given > 0) {
            bytes.remove_prefix(given);
            link_io.link_stalled = 0;
            first = true;
            continue;
        }
        if (first) {
            waiting_since = pc_millis();
            connection = link_connection(link_io.link_port);
            first = false;
        }
        // A station that takes nothing for this long has stopped reading:
        // the byte is given up, and the caller learns of it from link_io.link_stalled.
        if (pc_millis() - waiting_since >= LINK_STALL_MS) {
            link_io.link_stalled = 1;
            return;
        }
        // A key pressed while the port is busy abandons the bytes; the key
        // stays for the main loop, and the terminal hears of it.
        key = Regs{};
        key.set_ah(1);
        bios_int16(key);
        if (!key.zero_flag) {
            if (terminal_above.key_abandoned) terminal_above.key_abandoned();
            return;
        }
        pc_idle();
    }
}

void link_send_block(int stream, const std::string& bytes) {
    uint16_t kept = link_io.link_port;
    link_io.link_port = static_cast<uint16_t>(stream);
    link_send_bytes(bytes);
    link_io.link_port = kept;
}

void link_drain(int stream) {
    if (ReceivedBlock* in = received_on(stream)) in->next = in->end;
    while (link_status(stream) & LINK_DATA_READY) int14(2, 0, stream);
}

void link_command_mode(int stream) { int14(7, 0, stream); }

void link_check_bpq() {
    if (int14(4, 0, link_io.link_port).ax != BPQ_PRESENT) fatal_error("BPQ Code not loaded");
}

void link_stream_setup(int mask, int stream) {
    std::string appl = format("APPL $%02X\r", mask & 0xFF);
    link_command_mode(stream);
    for (const char* command : {"ECHO OFF\r", appl.c_str(), "MONITOR OFF\r", "CONOK ON\r"})
        node_command(command, stream);
}

void link_stream_release(int stream) {
    link_command_mode(stream);
    for (const char* command : {"APPL $00\r", "CONOK OFF\r", "ECHO OFF\r"}) node_command(command, stream);
}

uint16_t link_stream_query(std::string& call, int stream) {
    call.clear();
    Regs r = int14(0x1F, 1, stream);
    if (r.si == 0) return 0;
    const uint8_t* record = bios_int14_record(r.es, r.si);
    for (int i = 0; record && i < 6; ++i) {
        char c = static_cast<char>(record[i] >> 1);
        if (c == ' ') break;
        call += c;
    }
    return r.ax;
}

void link_disconnect(int stream) { int14(0x1F, 0x10, stream); }

int link_connection(int stream) {
    Regs r = int14(0x1F, 1, stream);
    if (r.si == 0) return -1;
    return (r.ax & LINK_CONNECTION_NUMBER) >> 12;
}

int link_wait_quiet(int ticks) {
    program.wait_ticks = 0;
    for (;;) {
        int b = link_read_char();
        if (b >= 0) {
            if (program.debug_mode && terminal_above.read_away) terminal_above.read_away(static_cast<uint8_t>(b));
            return 0;
        }
        if (program.wait_ticks >= ticks) return 1;
        pc_idle_ticks(static_cast<unsigned>(ticks - program.wait_ticks));
    }
}

void link_wait_until_quiet(int ticks) {
    while (link_wait_quiet(ticks) == 0) {
    }
}

void link_transparent() { switch_tnc_mode("trans^M"); }

void link_converse() { switch_tnc_mode("conv^M"); }

std::string send_text_quote(const std::string& text) {
    std::string quoted;
    for (char c : text) {
        if (c == '^') quoted += '^';
        quoted += c;
    }
    return quoted;
}

void send_text(const std::string& text, int mode) {
    for (size_t i = 0; i < text.size() && text[i] != '\0' && text[i] != '\n'; ++i) {
        if (text[i] != '^') {
            send_one(static_cast<uint8_t>(text[i]), mode);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '.') {
            pc_delay(500);
            ++i;
            continue;
        }
        int escaped = caret_escape(text, i);
        if (escaped < 0) {
            send_one('^', mode);
            continue;
        }
        send_one(static_cast<uint8_t>(escaped), mode);
        ++i;
    }
}

void link_terminal_set(const LinkTerminal& terminal) { terminal_above = terminal; }

void link_reset() {
    link_io = {};
    for (ReceivedBlock& in : received) in = ReceivedBlock{};
}
