// A message base of a few users and messages, written through the message
// base itself, and a user of it who runs commands over the link or at the
// keyboard; with the records and blocks a test checks afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "pms/msgbase.h"
#include "pms/pms_fixture.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "terminal/received.h"

namespace pms_test {

// A message of a fixture: its index flags (read, killed and forwarded
// included), its four lines and its body.
struct fixture_message {
    uint16_t flags;
    std::string to;
    std::string from;
    std::string subject;
    std::vector<std::string> body = {};
    std::string date = "0103/1000";
};

inline std::string index_bytes(uint32_t offset, uint16_t size, uint16_t flags, uint16_t number) {
    return le32(offset) + le16(size) + le16(flags) + le16(number);
}

// The users of the fixtures: the sysop, two users without and one with a home BBS.
inline pms_user sysop_user() { return user("G0ABC", "Sysop", USER_SYSOP); }
inline pms_user john_user() { return user("G4XYZ", "John"); }
inline pms_user fred_user() { return user("G8AAA", "Fred"); }
inline pms_user ann_user() {
    pms_user u = user("G4ANN", "Ann");
    u.home_bbs = "GB7ABC";
    return u;
}

// The index records in the bytes of an index file, oldest first.
inline std::vector<msg_index> index_records(const std::string& bytes) {
    std::vector<msg_index> list;
    for (size_t at = 0; at + MSG_INDEX_SIZE <= bytes.size(); at += MSG_INDEX_SIZE)
        list.push_back(msg_index_unpack(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
    return list;
}

// The message block of an index record in the text file's bytes, up to and
// with its end mark.
inline std::string message_block(const std::string& text, const msg_index& m) {
    size_t end = text.find('\x1A', m.text_offset);
    return text.substr(m.text_offset, end == std::string::npos ? std::string::npos : end + 1 - m.text_offset);
}

class PmsMessageTest : public PmsSessionTest {
protected:
    void SetUp() override {
        PmsSessionTest::SetUp();
        vm.set_clock(2024, 3, 1, 10, 0, 0);
    }
    // A base of these users and messages, numbered from last + 1 in order.
    void write_base(const std::vector<pms_user>& users, const std::vector<fixture_message>& messages,
                    uint16_t last = 0) {
        write_users(users, 0, last);
        program.home_dir = vm.home();
        pms_open_base(PmsMode::local);
        for (const fixture_message& f : messages) {
            pms_append m;
            pms_append_begin(m, f.flags, f.to, f.from, f.subject, f.date);
            for (const std::string& line : f.body) pms_append_line(m, line);
            pms_append_end(m);
            if (f.flags & MSG_KILLED) --pms_base.pms_hdr.active_count;
        }
        pms_rewrite_header();
    }
    // Runs body on the program's thread for a user connected over the link,
    // with open access on or off. typed reaches the program once the link is
    // in transparent mode; hang_up then ends the connection once the program
    // has taken it. Returns what the station received.
    std::string as_remote(const std::string& call, std::function<void()> body, const std::string& typed = "",
                          int16_t open = 0, bool hang_up = false) {
        Station& s = vm.station(call);
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        s.clear_received();
        bool ready = false;
        start_program([=, &ready] {
            log_in(call, open);
            link_transparent();
            ready = true;
            body();
            pc_delay(2000);  // what was sent reaches the station
            pms.pms_in_session = 0;
        });
        EXPECT_TRUE(vm.run_until([&] { return ready; }, 60)) << vm.report();
        if (!typed.empty()) vm.send(s, typed);
        if (hang_up) {
            vm.run_for(5);  // the program takes what was typed first
            vm.disconnect(s);
        }
        EXPECT_TRUE(vm.run_to_exit(1300)) << vm.report();
        return s.received();
    }
    // Starts body on the program's thread for a user at the keyboard.
    void as_local(const std::string& call, std::function<void()> body, int16_t open = 0) {
        start_program([=] {
            log_in(call, open);
            body();
            pms.pms_in_session = 0;
        });
    }
    // The index records of the base, oldest first.
    std::vector<msg_index> records() const { return index_records(vm.read_file("pms/vornpms.idx")); }
    pms_header header() const {
        return pms_header_unpack(reinterpret_cast<const uint8_t*>(vm.read_file("pms/vornpms.sys").data()));
    }
    // The message block of an index record, up to and with its end mark.
    std::string block(const msg_index& m) const { return message_block(vm.read_file("pms/vornpms.msg"), m); }
    // The three files a command may change, to compare before and after.
    std::string base_files() const {
        return vm.read_file("pms/vornpms.sys") + "|" + vm.read_file("pms/vornpms.idx") + "|" +
               vm.read_file("pms/vornpms.msg") + "|" + vm.read_file("pms/vornpms.usr");
    }

private:
    // What logon leaves for a command: a session under way with nothing
    // received yet, the settings (the clock keeping GMT), the header, the
    // user's record.
    static void log_in(const std::string& call, int16_t open) {
        cfg.gmt_offset = 0;
        pms.pms_in_session = 1;
        pms_io.pms_lost = 0;
        pms_input_ring_clear();
        pms.last_read_number = 0;
        pms_open_access = open;
        pms.caller_call = call;
        pms.pms_vouched = 1;
        pms_open_base(PmsMode::remote);
        pms_find_user(call);
    }
};

}  // namespace pms_test
