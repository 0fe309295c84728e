#include "terminal/heard_service.h"

#include "base/format.h"
#include "link/link.h"
#include "platform/pc.h"
#include "terminal/heard.h"

namespace {

// A text to the station on the heard-list stream; the node's replies are read away.
void send_heard(const std::string& text) {
    link_send_block(mh_stream(), text);
    link_drain(mh_stream());
}

}  // namespace

void heard_list_service() {
    link_command_mode(mh_stream());
    send_heard("CONV\r");
    send_heard("\rVORNBPQ V 1.40 MHlist at ");
    send_heard(heard_time_text(heard_now()) + "\r\r");
    for (const heard_station& h : heard.heard_list) {
        if (h.call.empty()) break;
        send_heard(format("%d %-10s ", h.port, h.call.c_str()) + heard_time_text(h.heard) + "\r");
    }
    send_heard("\r");
    pc_delay(3000);
    link_disconnect(mh_stream());
}
