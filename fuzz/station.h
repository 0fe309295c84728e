// The station of the whole-program targets: the machine with the station
// G0ABC's settings and a base of five users (a BBS among them) and three
// messages, the program
// started on it, and callers that send what the input holds.
#pragma once

#include "base/state.h"
#include "core/config.h"
#include "core/core.h"
#include "fuzz.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "link/link.h"
#include "pms/message_fixture.h"
#include "screen/colour.h"

inline const std::vector<pms_user> FUZZ_USERS = {pms_test::sysop_user(), pms_test::john_user(), pms_test::fred_user(),
                                                 pms_test::ann_user(), pms_test::user("GB7BBS", "Bbs", USER_BBS)};

// Writes the settings and the base into the machine's home.
// On the program's thread, what start-up does before a session: the home,
// the PMS settings, the timer tick, the main screen.
inline void fuzz_prepare_program(VirtualMachine& vm) {
    program.home_dir = vm.home();
    read_pms_config();
    link_io.link_port = 1;
    dos_setvect(0x1C, tick_handler);
    colour_load_colour();
    main_screen_build();
}

inline void fuzz_write_station(VirtualMachine& vm) {
    vm.node().set_own_call("G0ABC");
    vm.node().set_link_port(1);
    vm.write_file("vorn.cfg", main_settings());
    vm.write_file("pms/vornpms.cfg", pms_test::pms_settings());
    std::string users;
    for (const pms_user& u : FUZZ_USERS) users += pms_test::user_bytes(u);
    vm.write_file("pms/vornpms.sys", pms_test::header_bytes(static_cast<uint16_t>(FUZZ_USERS.size()), 0, 0));
    vm.write_file("pms/vornpms.usr", users);
    vm.write_file("pms/vornpms.idx", "");
    vm.write_file("pms/vornpms.msg", "");
    program.home_dir = vm.home();
    pms_open_base(PmsMode::local);
    const char* const bodies[][3] = {{"G4XYZ", "Hello", "first message"},
                                     {"ALL", "Bulletin", "for everyone"},
                                     {"G8AAA@GB7ABC", "Routed", "to a BBS"}};
    for (const auto& m : bodies) {
        pms_append a;
        pms_append_begin(a, MSG_PERSONAL, m[0], "G4ANN", m[1], "0103/1000");
        pms_append_line(a, m[2]);
        pms_append_end(a);
    }
    pms_rewrite_header();
    program.home_dir.clear();
}

// Starts the program with its own options until its main screen is up;
// false when it ended or did not get there.
inline bool fuzz_start_vorn(VirtualMachine& vm, const std::vector<std::string>& options = {"-C"}) {
    vm.start_vorn(options);
    return vm.run_until([&] { return vm.screen_contains("Terminal Driver"); }, 20);
}

// Sends each line and lets the program take it, then hangs up.
inline void fuzz_converse(VirtualMachine& vm, Station& s, const std::vector<std::string>& lines, double each = 2) {
    for (const std::string& line : lines) {
        if (!s.connected()) break;
        vm.send(s, line);
        vm.run_for(each);
    }
    if (s.connected()) vm.disconnect(s);
    vm.run_for(30);
}

// Ends the program as the operator does, and fails when it does not end.
inline void fuzz_quit(VirtualMachine& vm) {
    for (int i = 0; i < 6 && !vm.finished(); ++i) {
        vm.press("Esc");
        vm.run_for(2);
        vm.press("Alt-X");
        vm.run_for(2);
        vm.press("y");
        vm.run_for(5);
    }
    if (!vm.finished()) vm.fail("the program does not end on Alt-X");
}
