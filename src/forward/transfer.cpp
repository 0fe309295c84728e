// Incoming mail: the command dialogue of a BBS connected to the PMS (S
// offers, "F>" requests, B), and reverse forwarding, which asks a BBS the
// script has reached for its mail. Both take messages in through the message
// base's append, so that only a message that was stored is acknowledged.
#include <functional>
#include <vector>

#include "base/format.h"
#include "base/state.h"
#include "forward/forward.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/notify.h"
#include "platform/text.h"
#include "pms/beacon.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/send.h"
#include "pms/session.h"
#include "pms/settings.h"

namespace {

bool begins(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// Reads one line of the exchange; 1 when the link failed.
using line_reader = std::function<int(std::string&)>;

// An offer's address part "TO < FROM $BID": the To and From texts and the
// bulletin identifier, which names the message only in the log.
struct offer_address {
    std::string to;
    std::string from;
    std::string bid;
};
offer_address split_offer(const std::string& address) {
    offer_address a;
    size_t lt = address.find('<');
    a.to = trimmed(address.substr(0, lt));
    if (lt == std::string::npos) return a;
    size_t dollar = address.find('$', lt);
    a.from = trimmed(address.substr(lt + 1, dollar == std::string::npos ? std::string::npos : dollar - lt - 1));
    if (dollar != std::string::npos) a.bid = trimmed(address.substr(dollar + 1));
    return a;
}

// The date line from the first routing line "R:YYMMDD/HHMM...": day, month,
// hour and minute as the BBS wrote them; the time now when it is too short.
std::string routing_date(const std::string& r) {
    if (r.size() < 13) return pms_date_line(pms_gmt_now());
    return format("%c%c%c%c/%c%c%c%c", r[6], r[7], r[4], r[5], r[9], r[10], r[11], r[12]);
}

// The sender's header after the routing lines, "From : CALL" or
// "From: CALL@BBS": the callsign into from. False for any other line.
bool sender_line(const std::string& line, std::string& from) {
    std::string rest;
    if (begins(line, "From :")) rest = line.size() > 7 ? line.substr(7) : std::string();
    else if (begins(line, "From:")) rest = line.substr(5);
    else return false;
    from = trimmed(rest.substr(0, rest.find('@')));
    return true;
}

// The recipient's header that follows the sender's, "To  : CALL@BBS" (any
// number of blanks before the colon).
bool recipient_line(const std::string& line) {
    if (!begins(line, "To")) return false;
    size_t colon = line.find_first_not_of(' ', 2);
    return colon != std::string::npos && line[colon] == ':';
}

// What comes before the body: the subject, the routing lines that give the
// date, and the sender's header. first is the first body line, when one was
// read; sender tells that the sender's header was read. 1 when the link
// failed: nothing has been stored.
struct message_head {
    std::string subject;
    std::string date;
    bool has_first = false;
    std::string first;
    bool sender = false;
};
int read_head(const line_reader& read, message_head& h, std::string& from) {
    std::string l1;
    if (read(h.subject) != 0 || read(l1) != 0) return 1;
    if (!begins(l1, "R:")) {
        h.date = pms_date_line(pms_gmt_now());
        h.has_first = true;
        h.first = l1;
        return 0;
    }
    h.date = routing_date(l1);
    std::string line = l1;
    while (begins(line, "R:"))
        if (read(line) != 0) return 1;
    if (!line.empty()) {
        h.has_first = true;
        h.first = line;
        return 0;
    }
    if (read(line) != 0) return 1;
    h.sender = sender_line(line, from);
    if (h.sender) return 0;
    h.has_first = true;
    h.first = line;
    return 0;
}

// Whether a body line still belongs to the header block a BBS writes after
// the sender's line: the recipient's line, then the empty line that ends the
// block. stage goes through the block: 1 before the recipient's line, 2
// before the empty line, 0 once the body has begun.
bool header_block_line(const std::string& line, int& stage) {
    if (stage == 1 && recipient_line(line)) {
        stage = 2;
        return true;
    }
    bool end_of_block = stage == 2 && line.empty();
    stage = 0;
    return end_of_block;
}

// A body line into the message being added, counted as received whether
// or not the base has room for it.
void add_body_line(pms_append& m, const std::string& line, unsigned long& received) {
    pms_append_line(m, line);
    received += line.size();
}

// Ends a body too large for the base with a line that says where it was cut;
// the characters kept before that line.
unsigned end_cut_body(pms_append& m, unsigned long received) {
    unsigned kept = m.room_size;
    pms_append_cut(m, format("[Message cut at %u bytes of %lu: too large for this PMS]", kept, received));
    return kept;
}

// Tells the log and the operator of a message stored cut.
void report_cut(const pms_append& m, const offer_address& a, unsigned kept, unsigned long received) {
    const char* bid = a.bid.empty() ? "-" : a.bid.c_str();
    pms_log(format("Cut message %u at %u bytes of %lu, BID %s\r\n", m.record.number, kept, received, bid));
    pc_notify("mail", format("Message %u from %s cut at %u bytes of %lu, BID %s", m.record.number, a.from.c_str(), kept,
                             received, bid));
}

// Takes in one offered message after its "OK" and stores it once its end
// has arrived. 0 when it was stored; 1 when the link failed (nothing of it
// is kept, so that the BBS can offer it again whole) or the base could not
// store it.
int receive_message(const line_reader& read, uint16_t flags, offer_address a) {
    message_head h;
    if (read_head(read, h, a.from) != 0) return 1;
    pms_append m;
    pms_append_begin(m, flags, a.to, a.from, h.subject, h.date);
    bool complete = h.has_first && !h.first.empty() && h.first[0] == CTRL_Z;
    unsigned long received = 0;
    if (h.has_first && !complete) add_body_line(m, h.first, received);
    std::string line;
    int stage = h.sender ? 1 : 0;
    while (!complete) {
        if (read(line) != 0) {
            pms_append_abandon(m);
            return 1;
        }
        complete = !line.empty() && line[0] == CTRL_Z;
        if (!complete && !header_block_line(line, stage)) add_body_line(m, line, received);
    }
    bool cut = m.full;
    unsigned kept = cut ? end_cut_body(m, received) : 0;
    if (pms_append_end(m) != 0) return 1;
    const char* what = (flags & MSG_PERSONAL) ? "message" : "bulletin";
    pms_log(format("Received %s %u\r\n", what, m.record.number));
    if (cut) report_cut(m, a, kept, received);
    pms_mail_notice(flags, a.to, a.from, h.subject, m.record.number);
    return 0;
}

// The header as the file holds it, for the number of the new message.
void read_header() {
    std::string path = pms_file("vornpms.sys");
    DosFile* f = dos_fopen(path, "rb");
    pms_check_open(f, path);
    uint8_t bytes[PMS_HEADER_SIZE] = {};
    dos_fread(bytes, 1, sizeof bytes, f);
    dos_fclose(f);
    pms_base.pms_hdr = pms_header_unpack(bytes);
}

// ---- The transfer's commands ----------------------------------------------------------

// A command handler gets the line after its letter; 1 ends the transfer.
struct transfer_command {
    char letter;
    int (*handler)(PmsMode mode, int standalone, const std::string& rest);
};

// B: the end; a standalone transfer says goodbye and disconnects.
int command_bye(PmsMode mode, int standalone, const std::string&) {
    if (standalone) pms_goodbye(mode);
    return 1;
}

// F>: the BBS asks for its mail; F with anything else does nothing.
int command_forward(PmsMode mode, int, const std::string& rest) {
    if (begins(rest, ">")) forward_on_request(mode);
    return 0;
}

int command_send(PmsMode mode, int, const std::string& rest) { return transfer_receive(mode, rest); }

// [: the BBS's identifier line, noted: when it and ours offer the batch
// protocol, the BBS may open a batch session with its first block.
int command_identifier(PmsMode, int, const std::string& rest) {
    forward_heard("[" + rest);
    return 0;
}

constexpr transfer_command TRANSFER_COMMANDS[] = {
    {'B', command_bye},
    {'F', command_forward},
    {'S', command_send},
    {'[', command_identifier},
};

// One command line; 1 when the transfer ends.
int transfer_command_line(const std::string& line, PmsMode mode, int standalone) {
    if (mode == PmsMode::remote && forward_batch_called(line)) return 1;
    std::string command = pms_command_text(line);
    for (const transfer_command& row : TRANSFER_COMMANDS)
        if (!command.empty() && command[0] == row.letter) return row.handler(mode, standalone, command.substr(1));
    pms_unrecognised(command, mode);
    return 0;
}

// ---- Logon and logoff of a standalone transfer ---------------------------------------------

// The checks of a BBS asking for the PMS; 0 when the transfer is to run.
int transfer_logon(PmsMode mode) {
    pms_link_follow();
    pms.last_read_number = 0;
    if (pms.caller_call.empty()) pms.caller_call = pms_sysop_call;
    int r;
    if (pms_logon_refused(mode, r)) return 1;
    if (mode == PmsMode::remote) link_transparent();
    if (r != 0) {
        // A station without a record is served without one being written.
        pms_base.current_user = pms_user{};
        pms_base.current_user.call = pms.caller_call;
        return 0;
    }
    ++pms_base.current_user.calls;
    pms_base.current_user.last_call = pms_gmt_now();
    pms_save_user();
    pms_log(format("Logon by %s (%s)\r\n", pms_base.current_user.call.c_str(), pms_base.current_user.name.c_str()));
    return 0;
}

void transfer_logoff(PmsMode mode) {
    pms_log("Logged off\r\n");
    pms_end_link(mode);
}

// The wait for the BBS's answer to "F>" has failed. A BBS that hangs up at
// its turn, at once or after a complete message, has no more mail: that is
// the end of reverse forwarding as "*** DONE" is (0). Silence is a failure
// (1): the wait ended it without noting the link lost (its own disconnect
// came after).
int reverse_ended_at_turn() {
    if (pms_io.pms_lost != 1) return 1;
    pms_log("Finished reverse forwarding\r\n");
    return 0;
}

// Our identifier as the BBS has it. One that asked for the PMS has not yet
// sent its own: ours, sent before the first prompt, offers it the batch
// protocol with compression, which its own can then offer too. One whose
// identifier line started the transfer from a session has had only the
// greeting's, without it.
void our_identifier(PmsMode mode, int standalone) {
    if (!standalone || mode != PmsMode::remote) {
        forward_said("[VORN-1.40-$]");
        return;
    }
    const std::string identifier = "[VORN-1.40-B1F$]\r";
    forward_said(identifier);
    pms_print(identifier, mode);
}

}  // namespace

void mail_transfer(PmsMode mode, int standalone) {
    if (!standalone || transfer_logon(mode) == 0) {
        pms_log("Enter mail transfer\r\n");
        forward_request_begin();
        our_identifier(mode, standalone);
        std::string line;
        bool prompt = true;
        for (;;) {
            if (prompt) pms_print(">\r", mode);
            if (pms_input(line, mode) != 0) break;
            forward_request_answered();
            if (transfer_command_line(line, mode, standalone) != 0) break;
            // A BBS that agreed on the batch protocol sends its first block
            // straight after its identifier, unprompted.
            prompt = !(begins(line, "[") && forward_batch_agreed());
        }
    }
    if (standalone) transfer_logoff(mode);
}

int transfer_receive(PmsMode mode, const std::string& rest) {
    uint16_t flags = MSG_FORWARDED | (begins(rest, "P") ? MSG_PERSONAL : 0);
    size_t blank = rest.find(' ');
    // An offer without an address is declined: there is no one to store it for.
    if (blank == std::string::npos) return pms_print("NO\r", mode);
    offer_address a = split_offer(rest.substr(blank + 1));
    read_header();
    if (pms_print("OK\r", mode) != 0) return 1;
    return receive_message([mode](std::string& line) { return pms_input(line, mode); }, flags, a);
}

int reverse_forward() {
    pms_link_follow();
    pms_log("Starting reverse forwarding\r\n");
    // In the batch protocol the BBS's mail comes in the same session as
    // ours: a session that has ended has brought it already, one that
    // failed has lost the link.
    if (forward_batch_failed()) return 1;
    if (forward_batch_agreed()) {
        pms_listing.found_count = 0;
        if (!forward_batch_finished() && forward_batch() != 0) return 1;
        pms_log("Finished reverse forwarding\r\n");
        return 0;
    }
    std::string line;
    do {
        send_text("F>\r", SEND_TYPED);
        // The BBS's prompt ">" is no answer: a BBS that declined the last
        // message offered to it sends one after its answer.
        do {
            if (pms_input_link(line) != 0) return reverse_ended_at_turn();
        } while (line.empty() || begins(line, ">"));
        int kind = begins(line, "SP") ? 1 : begins(line, "SB") ? 2 : 0;
        if (kind != 0 && reverse_receive(kind, line.size() > 3 ? line.substr(3) : std::string()) != 0) return 1;
    } while (!begins(line, "*** DONE"));
    pms_log("Finished reverse forwarding\r\n");
    return 0;
}

int transfer_store(const std::string& subject, const std::string& text, uint16_t flags, const std::string& to,
                   const std::string& from) {
    std::vector<std::string> lines = {subject};
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    lines.push_back(std::string(1, CTRL_Z));
    size_t next = 0;
    read_header();
    return receive_message(
        [&](std::string& l) {
            if (next == lines.size()) return 1;
            l = lines[next++];
            return 0;
        },
        flags, offer_address{to, from, ""});
}

int reverse_receive(int kind, const std::string& address) {
    offer_address a = split_offer(address);
    read_header();
    send_text("OK\r", SEND_TYPED);
    return receive_message([](std::string& line) { return pms_input_link(line); }, kind == 1 ? MSG_PERSONAL : 0, a);
}
