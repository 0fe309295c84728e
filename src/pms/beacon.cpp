#include "pms/beacon.h"

#include "base/format.h"
#include "link/link.h"
#include "platform/dos.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"

pms_beacon_state pms_beacon;

namespace {

constexpr size_t BEACON_LINE_LIMIT = 133;  // the line with a callsign added stays below it

// The heads of the messages of the base, newest first, that have none of the
// skip flags; visit returns true to stop.
template <typename Visit>
void scan_heads(uint16_t skip, Visit visit) {
    pms_base_files files = pms_open_files(false);
    pms_scan_newest(files.index, 1, pms_base.pms_hdr.last_number, [&](long, msg_index& m) {
        if (m.flags & skip) return 0;
        pms_block_head head;
        if (!pms_read_head(files, m, head)) return 1;
        return visit(head) ? 1 : 0;
    });
}

}  // namespace

void pms_check_mail(PmsMode mode) {
    bool waiting = false;
    scan_heads(MSG_READ | MSG_KILLED, [&](const pms_block_head& head) {
        waiting = pms_split_address(head.to, false).call == pms_base.current_user.call;
        return waiting;
    });
    if (waiting) pms_print("You have mail waiting\r", mode);
}

int pms_mail_beacon() {
    DosFile* index = dos_fopen(pms_file("vornpms.idx"), "rb");
    if (!index) return 0;
    dos_fclose(index);
    if (pms_open_base(PmsMode::local) != 0) return 0;
    std::string line = format("\rBTEXT %-80s", pms_beacon_text.c_str()) + "Mail For : ";
    const size_t list_start = line.size();
    int for_sysop = 0;
    scan_heads(MSG_READ | MSG_FORWARDED | MSG_KILLED, [&](const pms_block_head& head) {
        std::string to = pms_split_address(head.to, false).call;
        std::string from = pms_split_address(head.from, false).call;
        if (!pms_open_access && to != "ALL" && to != pms_sysop_call && from != pms_sysop_call) return false;
        if (to == pms_sysop_call) {
            for_sysop = 1;
            return false;
        }
        // The callsign came from a user: its carets are sent as they stand.
        std::string listed_to = send_text_quote(to);
        bool listed = line.find(listed_to, list_start) != std::string::npos;
        if (!listed && line.size() + listed_to.size() < BEACON_LINE_LIMIT) line += listed_to + " ";
        return false;
    });
    if (line.size() == list_start) line += "None";
    send_text(line + "\r", SEND_LINK);
    return for_sysop;
}

void pms_beacon_reset() { pms_beacon = {}; }
