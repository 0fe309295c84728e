// A message base and a BBS station on the virtual machine, for the mail the
// PMS sends to BBSs and takes in from them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forward/forward.h"
#include "platform/text.h"
#include "pms/listing.h"
#include "pms/message_fixture.h"

namespace forward_test {

using namespace pms_test;

inline std::string ctrl_z_line() { return std::string(1, CTRL_Z) + "\r"; }

// The routing line the station G0ABC writes at the fixture's clock.
inline std::string routing(unsigned number) {
    return "R:240301/1000 " + std::to_string(number) + "@G0ABC Northtown VORN V1.40\r";
}

inline bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the station waits for, then what it sends; with hang_up it then
// drops the link, as a route that fails at that point: a second after its
// reply, which the program has taken by then, or at once without one.
struct step {
    std::string wait_for;
    std::string reply;
    bool hang_up = false;
};

// The station sends each reply once it has received the text waited for,
// after the texts of the steps before; false, with a failure, when a text
// does not come within a minute.
inline bool answer_steps(VirtualMachine& vm, Station& s, const std::vector<step>& steps) {
    size_t seen = 0;
    for (const step& st : steps) {
        bool found = vm.run_until([&] { return s.received().find(st.wait_for, seen) != std::string::npos; }, 60);
        EXPECT_TRUE(found) << "no " << testing::PrintToString(st.wait_for) << " in "
                           << testing::PrintToString(s.received()) << "\n"
                           << vm.report();
        if (!found) return false;
        seen = s.received().find(st.wait_for, seen) + st.wait_for.size();
        vm.send(s, st.reply);
        if (st.hang_up && !st.reply.empty()) vm.run_for(1);
        if (st.hang_up) vm.disconnect(s);
    }
    return true;
}

class ForwardTest : public PmsMessageTest {
protected:
    // Runs body on the program's thread with the station call connected
    // over the link, as a script or a transfer would find it; the station
    // sends each reply once it has received the text waited for, and then
    // hangs up when asked. Returns everything the station received.
    std::string converse(const std::string& call, std::function<void()> body, const std::vector<step>& steps,
                         bool hang_up = false) {
        Station& s = vm.station(call);
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        s.clear_received();
        start_program([=] {
            cfg.gmt_offset = 0;
            pms_io.pms_lost = 0;
            pms_input_ring_clear();
            pms.caller_call = call;
            pms_open_base(PmsMode::remote);
            link_wait_until_quiet(18);  // the connect line, which the script has read
            body();
            pc_delay(2000);  // what was sent reaches the station
        });
        answer_steps(vm, s, steps);
        if (hang_up) {
            vm.run_for(5);
            vm.disconnect(s);
        }
        EXPECT_TRUE(vm.run_to_exit(1300)) << vm.report();
        return s.received();
    }
    // The flags of every record, oldest first.
    std::vector<uint16_t> flags() const {
        std::vector<uint16_t> list;
        for (const msg_index& m : records()) list.push_back(m.flags);
        return list;
    }
};

}  // namespace forward_test
