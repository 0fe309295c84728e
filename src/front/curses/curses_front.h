// The curses front end: video memory drawn on a real terminal, the terminal's
// keys put into the BIOS keyboard buffer, programs run in the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/curses/keys.h"
#include "front/curses/screen_diff.h"
#include "platform/host.h"

// What the terminal offers for the PC's colours.
struct CursesPalette {
    bool colour = false;      // colours at all
    bool bright = false;      // 16 foreground colours (otherwise bold for bright)
    bool black_pair = false;  // a pair of its own for black on black
};

class CursesFront : public Frontend {
public:
    CursesFront() = default;
    ~CursesFront() override;
    CursesFront(const CursesFront&) = delete;
    CursesFront& operator=(const CursesFront&) = delete;

    // Takes the terminal. False when standard input and output are not a
    // terminal that curses can drive (or another front end has it).
    bool start();

    void before_wait() override;
    uint64_t next_due() const override;
    void poll_fds(std::vector<pollfd>& fds) override;
    void polled(const std::vector<pollfd>& fds) override;
    void service(uint64_t now_ms) override;
    int run_program(const std::vector<std::string>& argv) override;
    void bell() override;
    void console_text(const std::string& text) override;
    void shutdown() override;

private:
    void take_size();
    bool draw_screen(const PcScreenState& screen);
    void draw_run(const PcScreenState& screen, const CellRun& run);
    void read_signals();
    void read_input(uint64_t now_ms);
    void push_keys();

    bool active_ = false;
    CursesPalette palette_;
    KeyDecoder decoder_;
    ScreenDiff diff_;
    std::vector<uint16_t> pending_keys_;  // decoded, waiting for room in the buffer
    std::string console_;                 // written out after the terminal is released
    uint8_t drawn_mode_ = 0;              // the video mode the terminal shows
    bool resize_pending_ = false;         // the terminal may have a new size
    bool too_small_ = false;              // the terminal shows the too-small line
    uint64_t next_refresh_ms_ = 0;        // refreshes are at most 60 a second
    bool refresh_deferred_ = false;       // a wait came before the next refresh was allowed
    size_t input_slot_ = 0;               // where the wait's descriptors hold the terminal's input
    bool input_ready_ = false;            // the wait found the terminal's input readable
    bool signals_ready_ = false;          // the wait found a signal noted in the pipe
};
