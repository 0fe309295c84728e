// A station and a PMS on the virtual machine: the whole program with its
// settings, a caller that connects and asks for the PMS, and the records
// and files a test arranges or checks.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "base/state.h"
#include "core/config.h"
#include "core/core.h"
#include "harness/case_name.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "link/link.h"
#include "platform/dos.h"
#include "pms/msgbase.h"
#include "screen/window.h"
#include "terminal/screens.h"

namespace pms_test {

inline std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }

inline std::string header_bytes(uint16_t users, uint16_t last, uint16_t active) {
    return le16(users) + le16(last) + le16(active);
}

inline std::string user_bytes(const pms_user& u) {
    uint8_t bytes[PMS_USER_SIZE];
    pms_user_pack(u, bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

inline pms_user user(const std::string& call, const std::string& name, uint8_t flags = 0) {
    pms_user u;
    u.call = call;
    u.name = name;
    u.flags = flags;
    return u;
}

// The PMS settings: the station G0ABC, its name, no file areas, the three
// prompts, the beacon, open access, the routing text, then extra lines.
inline std::string pms_settings(const std::string& extra = "") {
    return "G0ABC\r\nTest PMS\r\n*\r\n$c de $N ($M)>\r\n$C>\r\n$C#>\r\nMail for: $L\r\nN\r\nNorthtown\r\n" + extra;
}

// The prompt a user sees with the user template.
inline std::string user_prompt(const std::string& call, const std::string& name, unsigned next) {
    return "\r" + call + " de " + name + " (" + std::to_string(next) + ")>\r";
}

class PmsSessionTest : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.node().set_link_port(1);
        vm.write_file("vorn.cfg", main_settings());
        vm.write_file("pms/vornpms.cfg", pms_settings());
    }
    // Starts the program and runs it until the main screen is up.
    void start(const std::vector<std::string>& options = {"-C"}) {
        vm.start_vorn(options);
        ASSERT_TRUE(vm.expect_screen("Terminal Driver"));
    }
    // A base with these users and no messages.
    void write_users(const std::vector<pms_user>& users, uint16_t active = 0, uint16_t last = 0) {
        std::string bytes;
        for (const pms_user& u : users) bytes += user_bytes(u);
        vm.write_file("pms/vornpms.sys", header_bytes(static_cast<uint16_t>(users.size()), last, active));
        vm.write_file("pms/vornpms.usr", bytes);
        vm.write_file("pms/vornpms.idx", "");
        vm.write_file("pms/vornpms.msg", "");
    }
    // Connects the station, waits for the greeting and asks for the PMS.
    Station& call_pms(const std::string& call = "G4XYZ") {
        Station& s = vm.station(call);
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        EXPECT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
        s.clear_received();
        vm.send(s, "PMS\r");
        return s;
    }
    // Runs until what the station received since it was last cleared ends
    // with text; returns what it received and clears it.
    std::string until(Station& s, const std::string& text, double seconds = 30) {
        bool done = vm.run_until(
            [&] {
                const std::string& got = s.received();
                return got.size() >= text.size() && got.compare(got.size() - text.size(), text.size(), text) == 0;
            },
            seconds);
        std::string got = s.received();
        s.clear_received();
        if (!done)
            ADD_FAILURE() << "no " << testing::PrintToString(text) << " at the end of " << testing::PrintToString(got)
                          << "\n"
                          << vm.report();
        return got;
    }
    // Sends a command line and returns everything up to and with the prompt that follows.
    std::string command(Station& s, const std::string& line, const std::string& prompt) {
        vm.send(s, line + "\r");
        return until(s, prompt);
    }
    // A new caller logs on with a name; returns the text after the name, up to the prompt.
    std::string register_as(Station& s, const std::string& name, const std::string& prompt) {
        until(s, "please tell me your name >\r");
        vm.send(s, name + "\r");
        return until(s, prompt);
    }
    // On the program's thread, what start-up would have done for a session:
    // the home directory, the PMS settings, the timer tick, the windows.
    void prepare_program() {
        program.home_dir = vm.home();
        read_pms_config();
        link_io.link_port = 1;
        dos_setvect(0x1C, tick_handler);
        main_screen_build();
    }
    // Starts body on the program's thread after prepare_program.
    void start_program(std::function<void()> body) {
        vm.start([this, body] {
            prepare_program();
            body();
            return 0;
        });
    }
    // Lines of the PMS log that contain text.
    int log_lines_with(const std::string& text) const {
        std::string log = vm.read_file("pms/vornpms.log");
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    VirtualMachine vm;
};

}  // namespace pms_test
