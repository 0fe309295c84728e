// The station G0ABC as the program runs it, on a real clock against real
// peers (a BBS over a route, a radio over direwolf): its home and message
// base, its node, and the monitor on stream 3. For the forwarding tests
// against the real BBS and the air-time benchmark.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/core.h"
#include "front/headless/headless_front.h"
#include "link/link.h"
#include "node/node.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/real_host.h"
#include "pms/listing.h"
#include "pms/message_fixture.h"
#include "pms/msgbase.h"

namespace real_station {

using namespace pms_test;

inline uint64_t real_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// How long the station waits for any one answer of its peer.
constexpr int WAIT_MS = 30 * 1000;

// The station G0ABC on a real clock: its home with a message base of a
// personal message for the BBS's sysop and two bulletins, its node joined to
// the BBS, and stream 3 monitoring the traffic.
struct RealStation {
    std::string home;
    RealHost host;
    HeadlessFront front;
    Node node;
    std::string heard;  // what the monitor showed

    explicit RealStation(const std::string& dir) : home(dir + "/") {
        pc_reset();
        program_reset();
        pc_set_host(&host);
        pc_set_frontend(&front);
        dos_set_home(home);
        pc_set_node(&node);
        node.set_own_call("G0ABC");
        node.set_link_port(1);
        pc_attach(&node);
    }
    ~RealStation() {
        program_reset();
        pc_detach(&node);
        pc_set_node(nullptr);
        pc_reset();
    }

    // Joins the node to the world (a route, a radio) with attach, then makes
    // the home; false with why when attach fails.
    bool set_up(const std::function<bool(Node&, std::string&)>& attach, std::string& why) {
        if (!attach(node, why)) return false;
        node.service(host.now_ms());
        write_text(home + "pms/vornpms.cfg", pms_settings());
        write_text(home + "pms/vornpms.sys", header_bytes(1, 0, 0));
        write_text(home + "pms/vornpms.usr", user_bytes(sysop_user()));
        write_text(home + "pms/vornpms.idx", "");
        write_text(home + "pms/vornpms.msg", "");
        // What start-up does for the PMS.
        program.home_dir = home;
        cfg.gmt_offset = 0;
        read_pms_config();
        link_io.link_port = 1;
        dos_setvect(0x1C, tick_handler);
        main_screen_build();
        pms_open_base(PmsMode::local);
        append(MSG_PERSONAL, "G4SYS @ GB7FBB", "Hello sysop", {"first line", "second line"});
        append(0, "ALL @ EU", "Bulletin subject", {"bulletin text"});
        append(0, "ALL @ EU", "Second bulletin", {"more text"});
        pms_rewrite_header();
        int14(7, 0, 3);
        for (char c : std::string("MONITOR ON\r")) int14(1, static_cast<uint8_t>(c), 3);
        return true;
    }

    void append(uint16_t flags, const std::string& to, const std::string& subject,
                const std::vector<std::string>& body) {
        pms_append m;
        pms_append_begin(m, flags, to, "G0ABC", subject, "2012/1700");
        for (const std::string& line : body) pms_append_line(m, line);
        pms_append_end(m);
    }

    Regs int14(uint8_t ah, uint8_t al, int stream) {
        Regs r = bios_int14_regs(ah, al, stream);
        bios_int14_on(node, r);
        return r;
    }

    // Takes in what the monitor showed since it was last looked at.
    const std::string& monitor() {
        while (int14(3, 0, 3).ax & NODE_ST_DATA) heard += static_cast<char>(int14(2, 0, 3).al());
        return heard;
    }

    // Reads the link, as the program reads it, until it has brought text;
    // what came up to it is appended to got. False after WAIT_MS without it.
    bool expect(const std::string& text, std::string* got = nullptr) {
        std::string seen;
        uint64_t give_up = real_ms() + WAIT_MS;
        while (seen.find(text) == std::string::npos) {
            if (real_ms() >= give_up) return false;
            int c = link_read_char();
            if (c < 0) pc_idle();
            else seen += static_cast<char>(c);
            monitor();
        }
        if (got) *got += seen;
        return true;
    }

    std::vector<msg_index> records() const { return index_records(read_text(home + "pms/vornpms.idx")); }
    std::string block(const msg_index& m) const { return message_block(read_text(home + "pms/vornpms.msg"), m); }
    void set_flags(long position, uint16_t flags) {
        pms_base_files files = pms_open_files(true);
        msg_index m;
        msg_index_read(files.index, position, m);
        m.flags = flags;
        msg_index_write(files.index, position, m);
    }
    std::string log() const { return read_text(home + "pms/vornpms.log"); }
};

}  // namespace real_station
