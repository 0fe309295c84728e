// vorn: parses the Linux options, sets up the machine (host, front end,
// drives, printer) and runs the program on it.
#include <cstdio>
#include <memory>

#include "core/core.h"
#include "front/curses/curses_front.h"
#include "front/headless/headless_front.h"
#include "node/node.h"
#include "options.h"
#include "platform/host.h"
#include "platform/real_host.h"
#include "platform/signals.h"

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
    if (options.init) {
        if (!init_home(options.home, options.call, options.mono, error)) {
            fprintf(stderr, "vorn: %s\n", error.c_str());
            return 1;
        }
        printf("vorn: home directory %s is ready\n", options.home.c_str());
        return 0;
    }

    RealHost host;
    pc_set_host(&host);
    for (const auto& [drive, dir] : options.drives) dos_map_drive(drive, dir);
    pc_set_printer(options.printer.empty() ? options.home + "printer.txt" : options.printer);
    pc_set_video_mode(options.mono ? 7 : 3);

    Node& node = pc_node();
    std::string call = station_call(options);
    if (!call.empty() && !node.set_own_call(call)) {
        fprintf(stderr, "vorn: \"%s\" is not a callsign\n", call.c_str());
        return 2;
    }
    if (!options.telnet.empty() && !node.telnet_open(options.telnet, options.telnet_users, error)) {
        fprintf(stderr, "vorn: telnet: %s\n", error.c_str());
        return 2;
    }
    pc_attach(&node);
    node.service(host.now_ms());

    // The curses front end catches the termination signals itself, so that it
    // can give the terminal back; a headless run watches them here.
    std::unique_ptr<Frontend> front;
    std::unique_ptr<SignalWatch> signals;
    if (options.headless) {
        front = std::make_unique<HeadlessFront>();
        signals = std::make_unique<SignalWatch>();
        pc_attach(signals.get());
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
    pc_set_frontend(nullptr);
    if (signals) pc_detach(signals.get());
    pc_detach(&node);
    return code;
}
