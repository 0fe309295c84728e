// The virtual machine that whole-behaviour tests run the program on.
//
// The program runs on its own thread and the test on its own, in lockstep:
// only one of them runs at a time, and the program hands over whenever it
// idles or delays. Time is virtual: it moves only when the program waits,
// straight to the next event, so long waits cost nothing and every run gives
// the same result.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "node/station.h"
#include "platform/host.h"

class VirtualMachine {
public:
    // A fresh PC switched on, with the program's state as it is at start,
    // whatever ran before in the process; the destructor switches it off.
    VirtualMachine();
    ~VirtualMachine();
    VirtualMachine(const VirtualMachine&) = delete;
    VirtualMachine& operator=(const VirtualMachine&) = delete;

    // ---- The world before and around the run ----
    // The home directory, a fresh temporary directory ending in "/".
    const std::string& home() const { return home_; }
    void write_file(const std::string& relative, const std::string& bytes) const;
    std::string read_file(const std::string& relative) const;
    bool file_exists(const std::string& relative) const;
    // The local wall clock at virtual time 0 (before start).
    void set_clock(int year, int month, int day, int hour, int minute, int second);
    // What a program run by the machine does: called with its argv, returns its status.
    void on_program(std::function<int(const std::vector<std::string>&)> run) { program_action_ = std::move(run); }
    // Called from an on_program action: the program being run takes seconds
    // of virtual time, and the machine waits for it as a real run does (the
    // node goes on serving its stations; the program is away).
    void program_runs_for(double seconds);
    // Whether someone watches the machine (false: an unattended run, as with
    // --headless). Set before start.
    void set_attended(bool attended) { attended_ = attended; }
    // A report added to every failure message (for example what stations received).
    void add_report(std::function<std::string()> report) { reports_.push_back(std::move(report)); }

    // ---- Running ----
    // Starts the program on its thread and runs it until it first waits. Once
    // a program has ended, the machine can start another.
    void start(std::function<int()> program);
    // Starts vorn itself from the home directory with its own options.
    void start_vorn(const std::vector<std::string>& options = {});
    // Runs vorn until its main screen is up and the start-up box has gone;
    // false (with a failure) when it does not come.
    bool expect_main_screen(double seconds = 10);
    // Runs the program until done() holds, it ends, or seconds of virtual time
    // pass. Returns done().
    bool run_until(const std::function<bool()>& done, double seconds);
    void run_for(double seconds);
    // Runs until the program ends; false when it does not within seconds.
    bool run_to_exit(double seconds);
    bool finished() const { return finished_; }
    int exit_code() const { return exit_code_; }
    uint64_t now_ms() const { return now_ms_; }
    // Real waits the program made, counted for the harness's own checks.
    uint64_t waits() const { return waits_; }

    // ---- The keyboard ----
    // A key by name: "Alt-X", "Shift-F3", "Ctrl-F10", "F1", "Enter", "Esc",
    // "Tab", "Shift-Tab", "Backspace", "Up", "PgUp", "Ctrl-Left", or one character.
    void press(const std::string& key);
    void type(const std::string& text);

    // ---- The node and its stations ----
    Node& node() { return *node_; }
    // A scripted station with this callsign, made on first use.
    Station& station(const std::string& call);
    // Connects a station to a target (the own call or an application) and
    // runs until the node has connected or refused it. Returns connected().
    bool connect(Station& s, const std::string& target, double seconds = 10);
    void send(Station& s, const std::string& bytes);
    void disconnect(Station& s);
    // Fails the test unless the station has received text within seconds.
    bool expect_received(Station& s, const std::string& text, double seconds = 10);

    // ---- The screen ----
    // Rows and columns count from 1; a position off the 80 x 25 screen fails
    // the test and reads as nothing (an empty row, byte 0).
    std::string row(int row) const;  // 80 character bytes
    uint8_t char_at(int row, int col) const;
    uint8_t attr_at(int row, int col) const;
    // count cells of a row from col as the screen shows them: the PC's
    // glyphs in UTF-8, for golden screens and readable failures.
    std::string glyphs(int row, int col = 1, int count = 80) const;
    bool screen_contains(const std::string& text) const;
    std::string dump() const;  // the 25 rows as glyphs, numbered
    // Fails the test (with the screen) unless text shows within seconds.
    bool expect_screen(const std::string& text, double seconds = 10);

    // ---- What the machine did ----
    std::string printer() const;
    const std::vector<PcTone>& tones() const { return pc_tones(); }
    const std::vector<std::vector<std::string>>& programs() const { return programs_; }
    // Programs started without waiting for them (the notification command). The
    // machine runs each to its end before the program goes on, so that what
    // it did can be checked at once.
    const std::vector<std::vector<std::string>>& detached() const { return detached_; }
    const std::string& console() const { return console_; }
    int bells() const { return bells_; }

    // Fails the current test with a message, the screen and the reports.
    void fail(const std::string& message) const;
    // The screen and the reports, as failure messages show them.
    std::string report() const;

private:
    class Clock;
    class Front;
    friend class Clock;
    friend class Front;

    void hand_to_test();     // on the program thread
    void hand_to_program();  // on the test thread
    void program_wait(uint64_t deadline);
    void world_goes_on(uint64_t limit);
    void note_input() { input_arrived_ = true; }
    std::string station_report() const;

    std::string home_;
    int64_t wall_at_start_ms_ = 0;
    uint64_t now_ms_ = 0;
    uint64_t run_limit_ms_ = 0;
    uint64_t waits_ = 0;
    bool input_arrived_ = false;
    bool attended_ = true;

    std::mutex mutex_;
    std::condition_variable turn_changed_;
    bool program_turn_ = false;
    bool stopping_ = false;
    bool started_ = false;
    bool finished_ = false;
    int exit_code_ = -1;
    std::thread thread_;

    Clock* clock_;
    Front* front_;
    Node* node_;
    std::vector<std::unique_ptr<Station>> stations_;
    std::function<int(const std::vector<std::string>&)> program_action_;
    std::vector<std::function<std::string()>> reports_;
    std::vector<std::vector<std::string>> programs_;
    std::vector<std::vector<std::string>> detached_;
    std::string console_;
    int bells_ = 0;
};
