// What lies beneath the PC: the host that supplies time and waiting, and the
// devices attached to the machine (the front end, the node). Used by main, the
// front ends, the node and the test harness; program code never includes it.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"

constexpr uint64_t PC_NEVER = UINT64_MAX;

// A device beneath the machine with work of its own.
class Device {
public:
    virtual ~Device() = default;
    // Called before the machine waits: a front end draws the screen here.
    virtual void before_wait() {}
    // The earliest millisecond at which the device has timed work, or PC_NEVER.
    virtual uint64_t next_due() const { return PC_NEVER; }
    // Descriptors a real host waits on for this device.
    virtual void poll_fds(std::vector<pollfd>&) {}
    // After the wait, before service: the descriptors with what the host's
    // poll found in their revents (a host that does not poll leaves 0).
    virtual void polled(const std::vector<pollfd>&) {}
    // Does what is due at now_ms: reads input, moves bytes, fires timers.
    virtual void service(uint64_t now_ms) = 0;
};

// The front end: draws video memory, feeds the keyboard, runs programs.
class Frontend : public Device {
public:
    // Gives up the terminal, runs argv and waits for it, takes the terminal back.
    // Returns the exit status, or -1.
    virtual int run_program(const std::vector<std::string>& argv) = 0;
    // Starts argv in the host directory cwd without waiting for it or giving
    // it the terminal (process_start).
    virtual void start_program(const std::vector<std::string>& argv, const std::string& cwd);
    // Whether someone watches the screen and answers at the keyboard; an
    // unattended run has nobody to read a box that waits to be read.
    virtual bool attended() const { return true; }
    virtual void bell() = 0;
    // Text for the real terminal once the screen has been released.
    virtual void console_text(const std::string& text) = 0;
    // Releases the terminal for good; console text is written out after.
    virtual void shutdown() = 0;
};

// Time and waiting.
class Host {
public:
    virtual ~Host() = default;
    // Milliseconds since the machine started.
    virtual uint64_t now_ms() = 0;
    // The local wall clock, in milliseconds since 1 January 1970 counted as if
    // local time were GMT.
    virtual int64_t local_wall_ms() = 0;
    // The wall clock in GMT, in milliseconds since 1 January 1970; a host
    // that knows no time zone keeps GMT as its local time.
    virtual int64_t gmt_wall_ms() { return local_wall_ms(); }
    // Waits until deadline_ms or until a device may have input.
    virtual void wait(uint64_t deadline_ms, std::vector<pollfd>& fds) = 0;
};

// What the program waits for outside its own loop (a program it runs): a
// device served with the others until it is over.
class AwayWait : public Device {
public:
    virtual bool over() const = 0;
};

// Thrown by pc_exit to end the program's thread of control; caught where the
// program was started.
struct PcExit {
    int code;
};

// ---- Setting up the machine ------------------------------------------------------

// The machine as it is switched on: screen, keyboard, vectors, speaker, the
// attached devices and the console all back to their start; every DOS stream
// closed, no search open, the drive map, home and current directories
// forgotten, no critical-error handler or test fault, no printer target (for
// a test's fresh machine).
void pc_reset();
void pc_set_host(Host* host);
void pc_set_frontend(Frontend* front);
void pc_attach(Device* device);  // the node and other devices
void pc_detach(Device* device);
void pc_set_video_mode(uint8_t mode);  // 3 (colour) or 7 (mono)

// The home directory, where the DOS current directory starts: a name without
// a directory is found or made there. The current drive and directories start
// over from it; without a home they start from the process's own directory.
void dos_set_home(const std::string& host_dir);

// The printer: appended to a file, or piped to a command ("|lp").
void pc_set_printer(const std::string& target);

// A drive letter (0 = A) mapped to a host directory.
void dos_map_drive(int drive, const std::string& host_dir);

// The host's wall clock in GMT (Host::gmt_wall_ms), for the node's logs and
// recordings; 0 on a machine without a host.
int64_t pc_gmt_wall_ms();

// ---- While the program is away -----------------------------------------------------

// The program waits outside its loop until wait.over(): the node beneath it
// stays resident, as it was on the PC. The attached devices go on with their
// work (the node answers its stations, makes and ends their connections and
// keeps their queued data moving, within its flow control); the front end,
// whose terminal belongs to the program being run, the timer tick and the
// program's own state and screen are left alone until the program is back.
// A device's call to end the program (pc_exit) is held until the program
// next waits. Returns at once on a machine without a host.
void pc_wait_away(AwayWait& wait);

// ---- What front ends and the harness read and feed -------------------------------

struct PcScreenState {
    const uint16_t* cells;  // VIDEO_CELLS cells, character low, attribute high
    int cursor_row;         // 0-based
    int cursor_col;
    uint16_t cursor_shape;  // start line high, end line low; 0F0Fh hides it
    uint8_t video_mode;
};
PcScreenState pc_screen();

// The keys the BIOS keyboard buffer holds.
constexpr int PC_KEY_BUFFER_KEYS = 15;

// Puts a key word (scan code high, character low) into the BIOS keyboard
// buffer. False when the buffer is full.
bool pc_key_push(uint16_t key_word);
int pc_key_count();

// What the program wrote to the console (bells left out): the farewell, or
// the message a fatal error ended it with.
const std::string& pc_console_log();

// A tone the speaker sounded.
struct PcTone {
    unsigned hz;  // 0 for a silence between tones is not recorded
    uint64_t start_ms;
    uint64_t length_ms;
};
const std::vector<PcTone>& pc_tones();

// Polls that found nothing, counted since the last wait. A loop that polls
// this many times without waiting is a busy loop; the handler is told where.
constexpr unsigned PC_BUSY_POLLS = 100000;
using pc_busy_handler = void (*)(const char* where);
void pc_set_busy_handler(pc_busy_handler handler);
// Every poll of a keyboard, port or clock counts; found tells whether the
// poll found something, which starts the count again.
void pc_poll(const char* where, bool found);
