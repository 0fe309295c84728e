// vorn: parses the Linux options, takes the home directory for the run, sets
// up the machine (host, front end, drives, printer) and runs the program on it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/state.h"
#include "core/core.h"
#include "front/curses/curses_front.h"
#include "front/headless/headless_front.h"
#include "new_home.h"
#include "node/node.h"
#include "node/recording.h"
#include "options.h"
#include "platform/home_lock.h"
#include "platform/host.h"
#include "platform/notify.h"
#include "platform/real_host.h"
#include "platform/signals.h"
#include "start_advice.h"

namespace {

// Runs the program and gives back its exit code, however it ended.
int run_program(Frontend& front, const std::vector<std::string>& argv) {
    int code = 1;
    try {
        code = vorn_main(argv);
    } catch (const PcExit& e) {
        code = e.code;
    }
    front.shutdown();
    return code;
}

// Takes the home for this run, before anything in it is read or written (for
// --init, made first when it is new); false, with the reason told, when
// another program has it.
bool take_home(const LaunchOptions& options, HomeLock& lock) {
    std::error_code ignored;  // a home that cannot be made is reported by --init
    if (options.init) std::filesystem::create_directories(options.home, ignored);
    long holder = 0;
    std::string error;
    switch (lock.take(options.home, holder, error)) {
    case HomeLock::TAKEN: return true;
    case HomeLock::IN_USE:
        if (holder > 0)
            fprintf(stderr, "vorn: the home directory %s is in use by vorn process %ld\n", options.home.c_str(),
                    holder);
        else fprintf(stderr, "vorn: the home directory %s is in use by another vorn\n", options.home.c_str());
        fputs("vorn: a home takes one program at a time (two would spoil its message base)\n", stderr);
        return false;
    case HomeLock::FAILED: fprintf(stderr, "vorn: %s\n", error.c_str()); return false;
    }
    return false;
}

// Where telnet users reach the node: the listener's address and its port.
std::string telnet_address(const std::string& where, uint16_t port) {
    size_t colon = where.rfind(':');
    std::string addr = colon == std::string::npos ? "127.0.0.1" : where.substr(0, colon);
    return addr + ":" + std::to_string(port);
}

// The notification command, the QSO log, a recording and a replay, as the
// options ask; false with a reason in error.
bool start_extras(const LaunchOptions& options, Node& node, std::string& error) {
    notify_set_command(options.notify, options.home);
    if (options.qso_log) node.qso_log_open(options.home + "log/");
    if (!options.record.empty() && !node.record_open(options.record, error)) return false;
    return options.replay.empty() ||
           node.replay_open(options.replay, static_cast<unsigned>(options.replay_speed), error);
}

// Ends an unattended run once its replay has been played out and the program
// has read what the node had for it (or has had a few seconds to).
class ReplayEnd : public Device {
public:
    explicit ReplayEnd(const Node& node) : node_(node) {}
    void service(uint64_t now_ms) override {
        if (!node_.replay()->ended()) return;
        if (ended_ms_ == PC_NEVER) ended_ms_ = now_ms;
        if (node_.stream_bytes_held() == 0 || now_ms >= ended_ms_ + SETTLE_MS) pc_exit(0);
    }

private:
    static constexpr uint64_t SETTLE_MS = 5000;
    const Node& node_;
    uint64_t ended_ms_ = PC_NEVER;
};

}  // namespace

int main(int argc, char** argv) {
    LaunchOptions options;
    std::string error;
    if (!parse_launch_options(std::vector<std::string>(argv, argv + argc), options, error)) {
        fprintf(stderr, "vorn: %s\n(vorn --help lists the options)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        fputs(launch_usage().c_str(), stdout);
        return 0;
    }
    HomeLock lock;
    if (!take_home(options, lock)) return 1;
    if (options.init) {
        if (!init_home(options.home, options.call, options.mono, error)) {
            fprintf(stderr, "vorn: %s\n", error.c_str());
            return 1;
        }
        printf("vorn: home directory %s is ready\n", options.home.c_str());
        return 0;
    }

    signals_ignore_file_size();
    RealHost host;
    pc_set_host(&host);
    dos_set_home(options.home);
    for (const auto& [drive, dir] : options.drives) dos_map_drive(drive, dir);
    pc_set_printer(options.printer.empty() ? options.home + "printer.txt" : options.printer);
    pc_set_video_mode(options.mono ? 7 : 3);

    Node node;
    pc_set_node(&node);
    // In an unattended run the program's debug option also has the node tell
    // of its logins, links and radio on standard error (on a screen it would
    // write over the display).
    node_set_log(options.headless && std::find(options.program_args.begin(), options.program_args.end(), "-D") !=
                                         options.program_args.end());
    std::string call = station_call(options);
    if (!call.empty() && !node.set_own_call(call)) {
        fprintf(stderr, "vorn: \"%s\" is not a callsign\n", call.c_str());
        return 2;
    }
    if (!options.telnet.empty() && !node.telnet_open(options.telnet, options.telnet_users, error)) {
        fprintf(stderr, "vorn: telnet: %s\n", error.c_str());
        return 2;
    }
    if (!options.agw.empty() && !node.agw_open(options.agw, options.agw_port, error)) {
        fprintf(stderr, "vorn: agw: %s\n", error.c_str());
        return 2;
    }
    for (const std::string& kiss : options.kiss) {
        if (!node.kiss_open(kiss, error)) {
            fprintf(stderr, "vorn: kiss: %s\n", error.c_str());
            return 2;
        }
    }
    for (const std::string& route : options.routes) {
        if (!node.route_add(route, error)) {
            fprintf(stderr, "vorn: route: %s\n", error.c_str());
            return 2;
        }
    }
    if (!start_extras(options, node, error)) {
        fprintf(stderr, "vorn: %s\n", error.c_str());
        return 2;
    }
    pc_attach(&node);
    node.service(host.now_ms());

    // The curses front end catches the termination signals itself, so that it
    // can give the terminal back; a headless run watches them here.
    std::unique_ptr<Frontend> front;
    std::unique_ptr<SignalWatch> signals;
    std::unique_ptr<ReplayEnd> replay_end;
    if (options.headless) {
        front = std::make_unique<HeadlessFront>();
        signals = std::make_unique<SignalWatch>();
        pc_attach(signals.get());
        if (node.replay()) {
            replay_end = std::make_unique<ReplayEnd>(node);
            pc_attach(replay_end.get());
        }
        if (!options.telnet.empty())
            printf("vorn: stations can telnet to %s\n", telnet_address(options.telnet, node.telnet_port()).c_str());
        fflush(stdout);
    } else {
        auto curses = std::make_unique<CursesFront>();
        if (!curses->start()) {
            fprintf(stderr, "vorn: standard input and output must be a terminal (or use --headless)\n");
            return 2;
        }
        front = std::move(curses);
    }
    pc_set_frontend(front.get());

    std::vector<std::string> program_argv{options.home + "vorn.exe"};
    program_argv.insert(program_argv.end(), options.program_args.begin(), options.program_args.end());
    int code = run_program(*front, program_argv);
    if (code == 1) fputs(start_failure_advice(pc_console_log(), options.home, program.cfg_name).c_str(), stderr);
    if (replay_end && node.replay()->ended()) printf("vorn: %s\n", node.replay()->summary().c_str());
    pc_set_frontend(nullptr);
    if (replay_end) pc_detach(replay_end.get());
    if (signals) pc_detach(signals.get());
    pc_detach(&node);
    pc_set_node(nullptr);
    return code;
}
