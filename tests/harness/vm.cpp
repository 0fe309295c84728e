#include "harness/vm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/core.h"
#include "front/curses/cp437.h"
#include "harness/key_names.h"
#include "node/node.h"
#include "platform/pc.h"

namespace {

// Thrown into the program's thread to end it when the test is over or the
// harness has seen enough (a busy loop).
struct HarnessStop {};

VirtualMachine* current_vm = nullptr;

constexpr double MS_PER_SECOND = 1000.0;

}  // namespace

// The virtual clock: waiting hands over to the test and then moves time on.
class VirtualMachine::Clock : public Host {
public:
    explicit Clock(VirtualMachine& vm) : vm_(vm) {}
    uint64_t now_ms() override { return vm_.now_ms_; }
    int64_t local_wall_ms() override { return vm_.wall_at_start_ms_ + static_cast<int64_t>(vm_.now_ms_); }
    // Time moves on virtually; the sockets' readiness is the real one, looked
    // at without waiting, so that the node knows which it may read or accept.
    void wait(uint64_t deadline_ms, std::vector<pollfd>& fds) override {
        vm_.program_wait(deadline_ms);
        if (!fds.empty()) ::poll(fds.data(), fds.size(), 0);
    }

private:
    VirtualMachine& vm_;
};

// The front end of the machine: records what a real one would show or run.
class VirtualMachine::Front : public Frontend {
public:
    explicit Front(VirtualMachine& vm) : vm_(vm) {}
    void service(uint64_t) override {}
    int run_program(const std::vector<std::string>& argv) override {
        vm_.programs_.push_back(argv);
        return vm_.program_action_ ? vm_.program_action_(argv) : 0;
    }
    void start_program(const std::vector<std::string>& argv, const std::string& cwd) override {
        vm_.detached_.push_back(argv);
        run_to_end(argv, cwd);
    }
    bool attended() const override { return vm_.attended_; }
    void bell() override { ++vm_.bells_; }
    void console_text(const std::string& text) override { vm_.console_ += text; }
    void shutdown() override {}

private:
    // Runs argv in cwd with no terminal and waits for it.
    static void run_to_end(const std::vector<std::string>& argv, const std::string& cwd) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
            if (chdir(cwd.c_str()) == 0) execv(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
    }

    VirtualMachine& vm_;
};

static void busy_loop_found(const char* where) {
    current_vm->fail(std::string("busy loop: the program polled ") + where + " " + std::to_string(PC_BUSY_POLLS) +
                     " times without waiting");
    throw HarnessStop{};
}

VirtualMachine::VirtualMachine() : clock_(new Clock(*this)), front_(new Front(*this)), node_(new Node) {
    char pattern[] = "/tmp/vorn-vm-XXXXXX";
    char* dir = mkdtemp(pattern);
    if (!dir) ADD_FAILURE() << "cannot make a temporary home directory";
    home_ = std::string(dir ? dir : "/tmp") + "/";
    set_clock(2024, 3, 1, 10, 0, 0);
    current_vm = this;
    // A fresh PC, switched on, with the program as it starts.
    pc_reset();
    program_reset();
    pc_set_host(clock_);
    pc_set_frontend(front_);
    pc_set_busy_handler(busy_loop_found);
    pc_set_printer(home_ + "printer.out");
    dos_set_home(home_);
    pc_set_node(node_);
    pc_attach(node_);
    node_->service(0);
    add_report([this] { return station_report(); });
}

VirtualMachine::~VirtualMachine() {
    if (started_ && !finished_) {
        stopping_ = true;
        hand_to_program();
    }
    if (thread_.joinable()) thread_.join();
    // A program stopped inside a dialog leaves its windows and files behind:
    // the program and the machine are switched off, so that nothing of this
    // machine is left for whatever runs next.
    program_reset();
    stations_.clear();
    pc_detach(node_);
    pc_set_node(nullptr);
    delete node_;
    pc_reset();
    current_vm = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
    delete front_;
    delete clock_;
}

// ---- Files ----------------------------------------------------------------

void VirtualMachine::write_file(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path path = home_ + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string VirtualMachine::read_file(const std::string& relative) const {
    std::ifstream in(home_ + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool VirtualMachine::file_exists(const std::string& relative) const {
    return std::filesystem::exists(home_ + relative);
}

void VirtualMachine::set_clock(int year, int month, int day, int hour, int minute, int second) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    wall_at_start_ms_ = static_cast<int64_t>(timegm(&fields)) * 1000 - static_cast<int64_t>(now_ms_);
}

std::string VirtualMachine::printer() const { return read_file("printer.out"); }

// ---- Lockstep ----------------------------------------------------------------

void VirtualMachine::start(std::function<int()> program) {
    // A machine runs one program at a time; after one has ended, another may start.
    if (thread_.joinable()) thread_.join();
    finished_ = false;
    exit_code_ = -1;
    started_ = true;
    program_turn_ = true;
    thread_ = std::thread([this, program] {
        {
            std::unique_lock lock(mutex_);
            turn_changed_.wait(lock, [this] { return program_turn_; });
        }
        int code = 0;
        try {
            code = program();
        } catch (const PcExit& e) {
            code = e.code;
        } catch (const HarnessStop&) {
            code = -1;
        }
        std::unique_lock lock(mutex_);
        exit_code_ = code;
        finished_ = true;
        program_turn_ = false;
        turn_changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    turn_changed_.notify_all();
    turn_changed_.wait(lock, [this] { return !program_turn_; });
}

void VirtualMachine::start_vorn(const std::vector<std::string>& options) {
    std::vector<std::string> argv{home_ + "vorn.exe"};
    argv.insert(argv.end(), options.begin(), options.end());
    start([argv] { return vorn_main(argv); });
}

bool VirtualMachine::expect_main_screen(double seconds) {
    if (!expect_screen("Terminal Driver", seconds)) return false;
    if (run_until([this] { return !screen_contains("VORN Driver V 1.40"); }, seconds)) return true;
    fail("the start-up box stayed");
    return false;
}

void VirtualMachine::hand_to_test() {
    std::unique_lock lock(mutex_);
    program_turn_ = false;
    turn_changed_.notify_all();
    turn_changed_.wait(lock, [this] { return program_turn_; });
}

void VirtualMachine::hand_to_program() {
    std::unique_lock lock(mutex_);
    if (finished_) return;
    program_turn_ = true;
    turn_changed_.notify_all();
    turn_changed_.wait(lock, [this] { return !program_turn_; });
}

// The program waits: the test runs, then time moves to the deadline unless
// the test gave the program something to do meanwhile.
void VirtualMachine::program_wait(uint64_t deadline) {
    ++waits_;
    hand_to_test();
    if (stopping_) throw HarnessStop{};
    if (input_arrived_) {
        input_arrived_ = false;
        return;
    }
    // Time never runs past the limit the test is running to, so that a test
    // sees the machine exactly at the moment it asked for.
    uint64_t until = std::min(deadline, run_limit_ms_);
    if (until != PC_NEVER && until > now_ms_) now_ms_ = until;
}

// With no program running (not started yet, or ended), time still passes for
// the stations: the node carries what there is, a tick at a time.
void VirtualMachine::world_goes_on(uint64_t limit) {
    constexpr uint64_t STEP_MS = 55;
    now_ms_ = std::min(limit, now_ms_ + STEP_MS);
    node_->service(now_ms_);
}

bool VirtualMachine::run_until(const std::function<bool()>& done, double seconds) {
    uint64_t limit = now_ms_ + static_cast<uint64_t>(seconds * MS_PER_SECOND);
    run_limit_ms_ = limit;
    while (!done()) {
        if (now_ms_ >= limit) return false;
        if (finished_ || !started_) world_goes_on(limit);
        else hand_to_program();
    }
    return true;
}

void VirtualMachine::run_for(double seconds) {
    uint64_t limit = now_ms_ + static_cast<uint64_t>(seconds * MS_PER_SECOND);
    run_until([&] { return now_ms_ >= limit; }, seconds);
}

bool VirtualMachine::run_to_exit(double seconds) {
    return run_until([this] { return finished_; }, seconds);
}

namespace {

// A program run by the machine, taking its time: over once its virtual time has passed.
class ProgramRunning : public AwayWait {
public:
    ProgramRunning(const VirtualMachine& vm, uint64_t end_ms) : vm_(vm), end_ms_(end_ms) {}
    bool over() const override { return vm_.now_ms() >= end_ms_; }
    uint64_t next_due() const override { return end_ms_; }
    void service(uint64_t) override {}

private:
    const VirtualMachine& vm_;
    uint64_t end_ms_;
};

}  // namespace

void VirtualMachine::program_runs_for(double seconds) {
    ProgramRunning running(*this, now_ms_ + static_cast<uint64_t>(seconds * MS_PER_SECOND));
    pc_wait_away(running);
}

// ---- Keyboard ------------------------------------------------------------------

void VirtualMachine::press(const std::string& key) {
    uint16_t word = key_word_by_name(key);
    if (word == 0) {
        fail("no key is called \"" + key + "\"");
        return;
    }
    note_input();
    // The BIOS buffer holds 15 keys; let the program take some when it is full.
    if (!run_until([word] { return pc_key_push(word); }, 60)) fail("the keyboard buffer stayed full");
}

void VirtualMachine::type(const std::string& text) {
    for (char c : text) press(std::string(1, c));
}

// ---- Stations -------------------------------------------------------------------

Station& VirtualMachine::station(const std::string& call) {
    for (auto& s : stations_)
        if (s->call() == call) return *s;
    stations_.push_back(std::make_unique<Station>(*node_, call));
    if (!stations_.back()->valid()) fail("\"" + call + "\" is not a callsign a station can have");
    return *stations_.back();
}

bool VirtualMachine::connect(Station& s, const std::string& target, double seconds) {
    note_input();
    s.connect(target);
    run_until([&] { return s.connected() || s.dropped(); }, seconds);
    return s.connected();
}

void VirtualMachine::send(Station& s, const std::string& bytes) {
    note_input();
    s.send(bytes);
}

void VirtualMachine::disconnect(Station& s) {
    note_input();
    s.disconnect();
}

bool VirtualMachine::expect_received(Station& s, const std::string& text, double seconds) {
    if (run_until([&] { return s.received().find(text) != std::string::npos; }, seconds)) return true;
    fail(s.call() + " did not receive \"" + text + "\" within " + std::to_string(seconds) + " virtual seconds");
    return false;
}

// The last bytes each station received, for failure messages.
std::string VirtualMachine::station_report() const {
    std::string out;
    for (const auto& s : stations_) {
        const std::string& got = s->received();
        std::string tail = got.size() > 400 ? got.substr(got.size() - 400) : got;
        for (char& c : tail)
            if (c == '\r') c = '|';
        out += s->call() + (s->connected() ? " (connected)" : "") + " received: \"" + tail + "\"\n";
    }
    return out;
}

// ---- Screen ----------------------------------------------------------------------

namespace {

bool on_screen(int row, int col) { return row >= 1 && row <= VIDEO_ROWS && col >= 1 && col <= VIDEO_COLS; }

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string VirtualMachine::row(int row) const {
    if (!on_screen(row, 1)) {
        fail("row " + std::to_string(row) + " is off the screen");
        return "";
    }
    const uint16_t* cells = pc_screen().cells + (row - 1) * VIDEO_COLS;
    std::string text;
    for (int col = 0; col < VIDEO_COLS; ++col) text += static_cast<char>(cells[col] & 0xFF);
    return text;
}

uint8_t VirtualMachine::char_at(int row, int col) const {
    if (!on_screen(row, col)) {
        fail("row " + std::to_string(row) + ", column " + std::to_string(col) + " is off the screen");
        return 0;
    }
    return static_cast<uint8_t>(pc_screen().cells[(row - 1) * VIDEO_COLS + col - 1] & 0xFF);
}

uint8_t VirtualMachine::attr_at(int row, int col) const {
    if (!on_screen(row, col)) {
        fail("row " + std::to_string(row) + ", column " + std::to_string(col) + " is off the screen");
        return 0;
    }
    return static_cast<uint8_t>(pc_screen().cells[(row - 1) * VIDEO_COLS + col - 1] >> 8);
}

std::string VirtualMachine::glyphs(int row, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count; ++c) append_utf8(out, cp437_to_unicode(char_at(row, c)));
    return out;
}

bool VirtualMachine::screen_contains(const std::string& text) const {
    for (int r = 1; r <= VIDEO_ROWS; ++r)
        if (row(r).find(text) != std::string::npos) return true;
    return false;
}

std::string VirtualMachine::dump() const {
    std::ostringstream out;
    for (int r = 1; r <= VIDEO_ROWS; ++r) out << (r < 10 ? " " : "") << r << "|" << glyphs(r) << "|\n";
    return out.str();
}

bool VirtualMachine::expect_screen(const std::string& text, double seconds) {
    if (run_until([&] { return screen_contains(text); }, seconds)) return true;
    fail("\"" + text + "\" did not show within " + std::to_string(seconds) + " virtual seconds");
    return false;
}

std::string VirtualMachine::report() const {
    std::ostringstream out;
    out << "at virtual time " << now_ms_ << " ms" << (finished_ ? ", after the program ended" : "") << "\n" << dump();
    for (const auto& r : reports_) out << r();
    return out.str();
}

void VirtualMachine::fail(const std::string& message) const { ADD_FAILURE() << message << "\n" << report(); }
