// The PMS text primitives: output to the terminal and the link with its end
// requests, line input from the link and the keyboard, and the input ring.
#include <algorithm>

#include "link/link.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "screen/ansi.h"
#include "screen/keys.h"

pms_io_state pms_io;
PmsTerminal pms_terminal = {
    [](uint8_t) {},
    [](std::string_view) {},
    [](uint8_t) {},
    [](const std::string&) {},
    [](const std::string&) {},
    [](int) {},
    [](int) { return false; },
    [](int) {},
    [] {},
};

namespace {

constexpr int32_t QUIET_SECONDS = 600;

// Hands the collected output line to received-line processing, marked as the
// PMS's own.
void hand_over_echo_line() {
    std::string line = std::move(pms_io.echo_line);
    pms_io.echo_line.clear();
    int16_t was = pms_io.pms_echoed_line;
    pms_io.pms_echoed_line = 1;
    pms_terminal.received_line(line);
    pms_io.pms_echoed_line = was;
}

// Collects one output character; in_sequence tells whether the terminal was
// inside an escape sequence when it came.
void collect_echo(uint8_t c, bool in_sequence) {
    if (c == '\r') {
        hand_over_echo_line();
    } else if (c > 31 && !in_sequence) {
        if (pms_io.echo_line.size() >= PMS_LINE_MAX) hand_over_echo_line();
        pms_io.echo_line += static_cast<char>(c);
    }
}

// Collects output that came outside any escape sequence as collect_echo
// would byte by byte, a stretch of printable bytes at a time.
void collect_plain(std::string_view out) {
    while (!out.empty()) {
        uint8_t c = static_cast<uint8_t>(out[0]);
        if (c <= 31) {
            collect_echo(c, false);
            out.remove_prefix(1);
            continue;
        }
        if (pms_io.echo_line.size() >= PMS_LINE_MAX) hand_over_echo_line();
        size_t n = 1, room = PMS_LINE_MAX - pms_io.echo_line.size();
        while (n < out.size() && n<room&& static_cast<uint8_t>(out[n])> 31) ++n;
        pms_io.echo_line.append(out.substr(0, n));
        out.remove_prefix(n);
    }
}

// Shows output in the terminal window and collects it as the PMS's own
// lines. Text that starts and stays outside an escape sequence is shown as a
// run; other text byte by byte, so that each byte is collected as the
// terminal took it.
void show_and_collect(std::string_view out) {
    if (!ansi_in_sequence(ansi_terminal) && out.find('\x1b') == std::string_view::npos) {
        pms_terminal.show_text(out);
        collect_plain(out);
        return;
    }
    for (char ch : out) {
        uint8_t c = static_cast<uint8_t>(ch);
        bool in_sequence = ansi_in_sequence(ansi_terminal);
        pms_terminal.show(c);
        collect_echo(c, in_sequence);
    }
}

// Moves what the link has received into the ring, as far as it has room.
void ring_fill() {
    pms_ring& r = pms_io.pms_input_ring;
    while (r.count < PMS_INPUT_RING_SIZE) {
        int c = link_read_char();
        if (c < 0) return;
        r.data[r.write_index] = static_cast<uint8_t>(c);
        r.write_index = static_cast<uint16_t>((r.write_index + 1) % PMS_INPUT_RING_SIZE);
        ++r.count;
    }
}

// The ring's oldest character taken out of it.
int ring_take() {
    pms_ring& r = pms_io.pms_input_ring;
    uint8_t c = r.data[r.read_index];
    r.read_index = static_cast<uint16_t>((r.read_index + 1) % PMS_INPUT_RING_SIZE);
    --r.count;
    return c;
}

// The ring's character at offset from the oldest.
uint8_t ring_peek(size_t offset) {
    return pms_io.pms_input_ring.data[(pms_io.pms_input_ring.read_index + offset) % PMS_INPUT_RING_SIZE];
}

// The next character from the user over the link: the ring first; -1 for none.
int link_char() { return pms_io.pms_input_ring.count > 0 ? ring_take() : link_read_char(); }

// Remote end request: "A" and CR are the oldest characters not yet read.
// They are dropped and the cancel bytes sent. Only a session's own input is
// looked at, so that output outside a session (the greeting) leaves the
// received characters to the main loop.
int remote_end_request() {
    if (!pms.pms_in_session || !pms_link_ours()) return 0;
    ring_fill();
    if (pms_io.pms_input_ring.count < 2) return 0;
    uint8_t first = ring_peek(0), second = ring_peek(1);
    if ((first != 'A' && first != 'a') || (second != '\r' && second != '\n')) return 0;
    ring_take();
    ring_take();
    pms_send_cancel();
    return 1;
}

// Local end request: an "A" waiting at the keyboard is taken; any other key stays.
int local_end_request() {
    Regs r;
    r.set_ah(1);
    bios_int16(r);
    if (r.zero_flag || (r.al() != 'A' && r.al() != 'a')) return 0;
    r = Regs{};
    r.set_ah(0);
    bios_int16(r);
    return 1;
}

// A key as input: -1 when there is none, it was a command key, or it was
// TAB, which opens the history view (except during an ASCII upload).
int keyboard_char() {
    int k = read_key();
    if (k == 0) return -1;
    if (k < 0) {
        pms_terminal.command_key(-k);
        return -1;
    }
    return pms_terminal.history_key(k) ? -1 : k;
}

// One input character into the line: backspace (or DEL, as many terminals
// send it) takes the last one back, others are added. True when the line is complete.
// A character read for a line: an LF right after a CR is part of that line
// end (a BBS over a TCP route ends its lines CR LF), a lone LF ends a line
// as a CR does; -1 for one dropped, as a NUL is.
int line_char(int c) {
    bool tail = pms_io.after_cr && c == '\n';
    pms_io.after_cr = c == '\r';
    if (tail || c == 0) return -1;
    return c == '\n' ? '\r' : c;
}

bool add_to_line(std::string& buffer, int c) {
    if (c == '\r') return true;
    if (c == KEY_BACKSPACE || c == 0x7F) {
        if (!buffer.empty()) buffer.pop_back();
    } else {
        buffer += static_cast<char>(c);
    }
    return buffer.size() >= PMS_LINE_MAX;
}

}  // namespace

void pms_input_ring_clear() {
    pms_io.pms_input_ring.read_index = 0;
    pms_io.pms_input_ring.write_index = 0;
    pms_io.pms_input_ring.count = 0;
}

void pms_send_cancel() {
    for (int round = 0; round < 2; ++round) {
        if (round == 1) pc_delay(1000);
        for (uint8_t b : {uint8_t{0x19}, uint8_t{0x18}, uint8_t{0x19}}) link_send_char(b);
    }
}

void pms_link_follow() {
    pms_io.pms_lost = 0;
    pms_io.pms_connection = link_connection(1);
}

bool pms_link_ours() {
    int now = link_connection(1);
    return now >= 0 && (pms_io.pms_connection < 0 || now == pms_io.pms_connection);
}

int pms_link_lost(PmsMode mode) {
    if (mode == PmsMode::remote && !pms_link_ours()) pms_io.pms_lost = 1;
    return pms_io.pms_lost == 1 ? 1 : 0;
}

int pms_print(const std::string& text, PmsMode mode) {
    if (pms_link_lost(mode)) return 1;
    std::string_view out(text);
    out = out.substr(0, std::min(out.find('\0'), out.find('\n')));
    show_and_collect(out);
    if (mode == PmsMode::remote) {
        link_send_bytes(out);
        // A caller who stops reading holds nothing for good: the session
        // ends as for a lost link.
        if (link_io.link_stalled) {
            pms_io.pms_lost = 1;
            return 1;
        }
    }
    return mode == PmsMode::local ? local_end_request() : remote_end_request();
}

bool pms_ends_text(const std::string& line) {
    return (!line.empty() && line[0] == CTRL_Z) || line == "/ex" || line == "/EX";
}

int pms_send_file(const std::string& path, const std::string& before, int line_size, PmsMode mode) {
    DosFile* f = dos_fopen(path, "rt");
    if (!f) return -1;
    int stop = before.empty() ? 0 : pms_print(before, mode);
    std::string line;
    while (stop == 0 && dos_fgets(line, line_size, f) == 0) {
        line = line.substr(0, line.find_first_of(std::string("\n\0", 2)));
        stop = pms_print(line + "\r", mode);
    }
    dos_fclose(f);
    return stop;
}

int pms_input(std::string& buffer, PmsMode mode) {
    if (pms_io.pms_lost == 1) return 1;
    buffer.clear();
    int32_t noted = dos_calendar_time();
    for (;;) {
        if (dos_calendar_time() - noted > QUIET_SECONDS) return 1;
        if (pms_link_lost(mode)) return 1;
        int c = mode == PmsMode::remote ? link_char() : -1;
        if (c < 0) c = keyboard_char();
        pms_terminal.clock();
        if (c < 0) {
            pc_idle();
            continue;
        }
        c = line_char(c);
        if (c < 0) continue;
        pms_terminal.echo(static_cast<uint8_t>(c));
        noted = dos_calendar_time();
        if (add_to_line(buffer, c)) break;
    }
    pms_terminal.history(buffer);
    return 0;
}

int pms_input_link(std::string& buffer) {
    buffer.clear();
    int32_t noted = dos_calendar_time();
    for (;;) {
        if (dos_calendar_time() - noted > QUIET_SECONDS) {
            send_text("^CD\r", SEND_TYPED);
            pms_log("Disconnected\r\n");
            return 1;
        }
        if (pms_link_lost(PmsMode::remote)) return 1;
        int c = link_char();
        if (c < 0) {
            pc_idle();
            continue;
        }
        c = line_char(c);
        if (c < 0) continue;
        pms_terminal.show(static_cast<uint8_t>(c));
        noted = dos_calendar_time();
        if (add_to_line(buffer, c)) break;
    }
    pms_terminal.history(buffer);
    return 0;
}

void pms_io_reset() { pms_io = {}; }
