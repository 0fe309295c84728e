// The machine: video memory, the keyboard buffer, the timer tick delivered at
// poll points, waiting, the speaker, the console and the program's end.
#include "platform/pc.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "platform/dos.h"
#include "platform/dos_path.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/notify.h"
#include "platform/printer.h"

namespace {

struct Machine {
    uint16_t video[VIDEO_CELLS];
    int cursor_row = 0;
    int cursor_col = 0;
    uint16_t cursor_shape = 0x0607;
    uint8_t video_mode = 3;

    std::deque<uint16_t> keys;  // the BIOS type-ahead buffer

    uint64_t ticks_delivered = 0;  // timer ticks handed to vector 1Ch so far
    dos_vector vector_1c = nullptr;

    uint8_t port_61 = 0x03;
    unsigned tone_hz = 0;
    uint64_t tone_start = 0;
    std::vector<PcTone> tones;

    Host* host = nullptr;
    Frontend* front = nullptr;
    std::vector<Device*> devices;

    unsigned empty_polls = 0;
    pc_busy_handler busy = nullptr;

    std::string console_log;           // what the program wrote to the console
    int held_exit = -1;                // an end asked for while the program was away
    void (*exit_handler)() = nullptr;  // what the program does before pc_exit ends it
};

// A machine as it is switched on: a blank screen, nothing hooked.
Machine switched_on() {
    Machine init{};
    std::fill(std::begin(init.video), std::end(init.video), uint16_t{0x0720});
    return init;
}

// The one machine, reached on every poll and video call: a plain object,
// with no guard to test on each use.
Machine machine = switched_on();

Machine& pc() { return machine; }

// The PC's timer runs at 1193182 / 65536 ticks a second; tick n falls due at
// n * 65536000 / 1193182 milliseconds.
uint64_t tick_due_ms(uint64_t n) { return n * 65536000ULL / 1193182ULL; }

// Calls the interrupt 1Ch handler once for every tick that has fallen due
// by now, the time the last wait ended.
void deliver_ticks(uint64_t now) {
    Machine& m = pc();
    while (tick_due_ms(m.ticks_delivered + 1) <= now) {
        ++m.ticks_delivered;
        if (m.vector_1c) m.vector_1c();
    }
}

// Everything attached that may have work: the front end first, then devices.
template <typename F>
void each_device(F f) {
    Machine& m = pc();
    if (m.front) f(*m.front);
    for (Device* d : m.devices) f(*d);
}

// Ends the program now if a device asked for its end while it was away.
void exit_if_held() {
    Machine& m = pc();
    if (m.held_exit < 0) return;
    int code = m.held_exit;
    m.held_exit = -1;
    pc_exit(code);
}

// Waits until deadline or until input may have arrived, then lets every device
// do its due work and delivers the ticks that fell due meanwhile.
void wait_until(uint64_t deadline) {
    Machine& m = pc();
    m.empty_polls = 0;
    exit_if_held();
    if (!m.host) return;
    dos_write_held();
    each_device([](Device& d) { d.before_wait(); });
    uint64_t due = std::min(deadline, tick_due_ms(m.ticks_delivered + 1));
    std::vector<pollfd> fds;
    each_device([&](Device& d) {
        due = std::min(due, d.next_due());
        d.poll_fds(fds);
    });
    m.host->wait(due, fds);
    uint64_t now = m.host->now_ms();
    each_device([&fds](Device& d) { d.polled(fds); });
    each_device([now](Device& d) { d.service(now); });
    deliver_ticks(now);
}

// Serves one device while the program is away; an end it asks for is held,
// since the program cannot unwind from the middle of its wait.
void serve_away(Device& d, uint64_t now) {
    try {
        d.service(now);
    } catch (const PcExit& e) {
        if (pc().held_exit < 0) pc().held_exit = e.code;
    }
}

}  // namespace

// ---- Video ------------------------------------------------------------------

uint16_t* pc_video_ram(uint16_t) { return pc().video; }

void machine_set_cursor(int row, int col) {
    pc().cursor_row = row;
    pc().cursor_col = col;
}

void machine_get_cursor(int& row, int& col) {
    row = pc().cursor_row;
    col = pc().cursor_col;
}

void machine_set_cursor_shape(uint16_t shape) { pc().cursor_shape = shape; }
uint16_t machine_cursor_shape() { return pc().cursor_shape; }
uint8_t machine_video_mode() { return pc().video_mode; }

void pc_set_video_mode(uint8_t mode) {
    pc().video_mode = mode;
    std::fill(std::begin(pc().video), std::end(pc().video), uint16_t{0x0720});
    machine_set_cursor(0, 0);
}

PcScreenState pc_screen() {
    Machine& m = pc();
    return {m.video, m.cursor_row, m.cursor_col, m.cursor_shape, m.video_mode};
}

// ---- Keyboard -----------------------------------------------------------------

bool pc_key_push(uint16_t key_word) {
    if (pc().keys.size() >= PC_KEY_BUFFER_KEYS) return false;
    pc().keys.push_back(key_word);
    return true;
}

int pc_key_count() { return static_cast<int>(pc().keys.size()); }

bool machine_key_peek(uint16_t& key_word) {
    bool found = !pc().keys.empty();
    pc_poll("keyboard", found);
    if (found) key_word = pc().keys.front();
    return found;
}

uint16_t machine_key_take() {
    uint16_t key = 0;
    while (!machine_key_peek(key)) pc_idle();
    pc().keys.pop_front();
    return key;
}

// ---- Time and waiting ------------------------------------------------------------

uint64_t pc_millis() { return pc().host ? pc().host->now_ms() : 0; }

int64_t machine_local_wall_ms() { return pc().host ? pc().host->local_wall_ms() : 0; }
int64_t pc_gmt_wall_ms() { return pc().host ? pc().host->gmt_wall_ms() : 0; }

void pc_idle() { wait_until(PC_NEVER); }

void pc_delay(unsigned ms) {
    Machine& m = pc();
    if (!m.host) return;
    uint64_t now = m.host->now_ms();
    uint64_t end = now + ms;
    deliver_ticks(now);
    while (m.host->now_ms() < end) wait_until(end);
    m.empty_polls = 0;
}

void pc_wait_away(AwayWait& wait) {
    Machine& m = pc();
    if (!m.host) return;
    dos_write_held();
    while (!wait.over()) {
        uint64_t due = wait.next_due();
        std::vector<pollfd> fds;
        wait.poll_fds(fds);
        for (Device* d : m.devices) {
            due = std::min(due, d->next_due());
            d->poll_fds(fds);
        }
        m.host->wait(due, fds);
        uint64_t now = m.host->now_ms();
        for (Device* d : m.devices) d->polled(fds);
        for (Device* d : m.devices) serve_away(*d, now);
        wait.service(now);
    }
}

// A poll reads no clock: the ticks come with the time each wait ends.
void pc_poll(const char* where, bool found) {
    Machine& m = pc();
    if (found) {
        m.empty_polls = 0;
        return;
    }
    if (++m.empty_polls == PC_BUSY_POLLS && m.busy) m.busy(where);
}

void pc_set_busy_handler(pc_busy_handler handler) { pc().busy = handler; }

dos_vector dos_getvect(int number) { return number == 0x1C ? pc().vector_1c : nullptr; }

void dos_setvect(int number, dos_vector handler) {
    if (number == 0x1C) pc().vector_1c = handler;
}

// ---- Ports and the speaker -----------------------------------------------------

uint8_t pc_inp(uint16_t port) { return port == PORT_SPEAKER ? pc().port_61 : 0xFF; }

// Ends the tone that is sounding, if any, and records it.
static void tone_stop() {
    Machine& m = pc();
    if (m.tone_hz == 0) return;
    uint64_t now = pc_millis();
    m.tones.push_back({m.tone_hz, m.tone_start, now - m.tone_start});
    m.tone_hz = 0;
}

void pc_outp(uint16_t port, uint8_t value) {
    if (port != PORT_SPEAKER) return;
    pc().port_61 = value;
    if ((value & 0x03) != 0x03) tone_stop();
}

void pc_sound(unsigned hz) {
    Machine& m = pc();
    tone_stop();
    m.port_61 |= 0x03;
    m.tone_hz = hz;
    m.tone_start = pc_millis();
    // One terminal bell for a tune: only when nothing has sounded for 3 seconds.
    bool quiet = m.tones.empty() || m.tone_start - (m.tones.back().start_ms + m.tones.back().length_ms) > 3000;
    if (hz != 0 && quiet && m.front) m.front->bell();
}

void pc_nosound() {
    pc().port_61 &= static_cast<uint8_t>(~0x03);
    tone_stop();
}

const std::vector<PcTone>& pc_tones() { return pc().tones; }

// ---- Console and the end -----------------------------------------------------------

void pc_error_write(const std::string& text) { std::fputs(text.c_str(), stderr); }

void pc_console_write(const std::string& text) {
    std::string rest;
    for (char c : text) {
        if (c == '\a') {
            if (pc().front) pc().front->bell();
        } else {
            rest += c;
        }
    }
    pc().console_log += rest;
    if (!rest.empty() && pc().front) pc().front->console_text(rest);
}

const std::string& pc_console_log() { return pc().console_log; }

bool pc_attended() { return !pc().front || pc().front->attended(); }

void pc_set_exit_handler(void (*handler)()) { pc().exit_handler = handler; }

void pc_exit(int code) {
    if (void (*handler)() = pc().exit_handler) {
        pc().exit_handler = nullptr;
        handler();
    }
    dos_flush_all();
    throw PcExit{code};
}

// ---- Setting up ---------------------------------------------------------------------

void pc_reset() {
    pc() = switched_on();
    dos_files_reset();
    dos_find_reset();
    dos_path_reset();
    printer_reset();
    notify_reset();
}

void pc_set_host(Host* host) { pc().host = host; }
void pc_set_frontend(Frontend* front) { pc().front = front; }
Frontend* machine_frontend() { return pc().front; }

void pc_attach(Device* device) { pc().devices.push_back(device); }

void pc_detach(Device* device) {
    auto& d = pc().devices;
    d.erase(std::remove(d.begin(), d.end(), device), d.end());
}
