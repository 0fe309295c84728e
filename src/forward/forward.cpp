// Outgoing mail: the collected messages sent to a BBS by a script, and the
// offers made while a BBS connected to us asks for its mail with "F>".
#include "forward/forward.h"

#include "base/format.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/text.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"

forward_state fwd;

namespace {

// What a BBS's answer to an offer means.
enum offer_answer {
    ANSWER_NONE,  // not an answer: the next line is awaited
    ANSWER_SEND,  // "OK"
    ANSWER_SKIP,  // the BBS has it or will not take it: "GOT", "NO", "N - BID", "REJ"
};

bool begins(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// The words a BBS declines an offer with ("N" also begins "N - BID").
constexpr const char* REFUSALS[] = {"NO", "N", "REJ"};

// Whether text begins with word as a word of its own: the whole text, or
// the word and a blank, so that "Now checking" is no "NO".
bool begins_word(const std::string& text, const char* word) {
    size_t n = std::char_traits<char>::length(word);
    return begins(text, word) && (text.size() == n || text[n] == ' ');
}

offer_answer answer_of(const std::string& line) {
    std::string u = text_upper(line);
    if (begins(u, "OK")) return ANSWER_SEND;
    if (begins(u, "GOT")) return ANSWER_SKIP;
    for (const char* word : REFUSALS)
        if (begins_word(u, word)) return ANSWER_SKIP;
    return ANSWER_NONE;
}

// The offer line; carets in the message's own texts are sent as they stand.
std::string offer_line(const msg_index& m, const pms_block_head& head, bool quote) {
    auto q = [quote](const std::string& s) { return quote ? send_text_quote(s) : s; };
    return format("%s %s < %s $%u_%s\r", (m.flags & MSG_PERSONAL) ? "SP" : "SB", q(head.to).c_str(),
                  q(head.from).c_str(), m.number, pms_sysop_call.c_str());
}

}  // namespace

std::string forward_routing_line(const msg_index& m) {
    dos_tm t;
    dos_split_time(pms_gmt_now(), t);
    return format("R:%02d%02d%02d/%02d%02d %u@%s %s VORN V1.40\r", t.year % 100, t.month, t.day, t.hour, t.minute,
                  m.number, pms_sysop_call.c_str(), r_line_text.c_str());
}

namespace {

// Marks a message forwarded, once the BBS has answered after its end line.
void mark_forwarded(DosFile* index, long position, msg_index& m, bool log) {
    m.flags |= MSG_FORWARDED;
    msg_index_write(index, position, m);
    if (log) pms_log(format("Forwarded message %u\r\n", m.number));
}

// ---- Collected messages ------------------------------------------------------------

// Answers from the link until the BBS says OK or declines; 1 when the link failed.
int await_answer(offer_answer& answer) {
    std::string line;
    do {
        if (pms_input_link(line) != 0) return 1;
        answer = answer_of(line);
    } while (answer == ANSWER_NONE);
    return 0;
}

// Lines from the link until the BBS's prompt ">"; 1 when the link failed.
int await_prompt() {
    std::string line;
    do {
        if (pms_input_link(line) != 0) return 1;
    } while (!begins(line, ">"));
    return 0;
}

// Subject, routing line (BBS dialogue), body and end line, as typed.
void type_message(pms_base_files& files, const msg_index& m, const pms_block_head& head, bool bbs) {
    send_text(send_text_quote(head.subject) + "\r", SEND_TYPED);
    if (bbs) send_text(forward_routing_line(m), SEND_TYPED);
    std::string line;
    while (pms_read_line(files.text, line)) send_text(send_text_quote(line) + "\r", SEND_TYPED);
    send_text(bbs ? std::string(1, CTRL_Z) + "\r" : std::string("/ex\r"), SEND_TYPED);
}

// One collected message; 1 when the link failed and forwarding ends.
int forward_one(pms_base_files& files, long position, const std::string& kind, bool bbs) {
    msg_index m;
    pms_block_head head;
    if (msg_index_read(files.index, position, m) != 0 || (m.flags & MSG_KILLED)) return 0;
    if (!pms_read_head(files, m, head)) return 0;
    if (bbs) {
        send_text(offer_line(m, head, true), SEND_TYPED);
        offer_answer answer;
        if (await_answer(answer) != 0) return 1;
        if (answer == ANSWER_SKIP) return 0;
    } else {
        send_text(kind + " " + send_text_quote(head.to) + "\r", SEND_TYPED);
    }
    type_message(files, m, head, bbs);
    if (!bbs) {
        // A link gone while the message was typed has not delivered it.
        if (pms_link_lost(PmsMode::remote)) return 1;
        mark_forwarded(files.index, position, m, false);
        return 0;
    }
    // Typed is not delivered: only the BBS's prompt after the end line,
    // read on a link still up, shows that it has the message.
    if (await_prompt() != 0) return 1;
    mark_forwarded(files.index, position, m, true);
    return 0;
}

// ---- On request ------------------------------------------------------------------------

// Whether a name is the connected BBS's callsign or a line of its forward list.
bool names_bbs(const std::string& name, DosFile* list) {
    if (name.empty()) return false;
    if (name == pms.caller_call) return true;
    if (!list) return false;
    dos_fseek(list, 0, DOS_SEEK_SET);
    std::string line;
    while (dos_fgets(line, 256, list) == 0) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line == name) return true;
    }
    return false;
}

// The connected BBS's forward list, the other names its mail goes to; null
// for none.
DosFile* open_forward_list() { return dos_fopen(pms_file("forward\\" + pms.caller_call + ".lst"), "rt"); }

// Whether a message waits to go to the connected BBS.
bool meant_for_bbs(const msg_index& m, const pms_block_head& head, DosFile* list) {
    if (m.flags & (MSG_KILLED | MSG_FORWARDED | MSG_READ)) return false;
    pms_address to = pms_split_address(head.to, true);
    return names_bbs(to.call, list) || names_bbs(to.bbs, list);
}

// The offer of one message and, on OK, the message, which is marked once the
// BBS answers after it (forward_request_answered). 1 when the link failed
// (the scan stays where it is), 0 when the message is done with.
int offer_on_request(pms_base_files& files, long position, const msg_index& m, const pms_block_head& head,
                     PmsMode mode) {
    if (pms_print(offer_line(m, head, false), mode) != 0) return 1;
    std::string line;
    offer_answer answer;
    do {
        if (pms_input(line, mode) != 0) return 1;
        answer = answer_of(line);
    } while (answer == ANSWER_NONE);
    if (answer == ANSWER_SKIP) return 0;
    // A link gone before the end line has not delivered the message: it stays unmarked.
    if (pms_print(head.subject + "\r", mode) != 0 || pms_print(forward_routing_line(m), mode) != 0) return 1;
    while (pms_read_line(files.text, line))
        if (pms_print(line + "\r", mode) != 0) return 1;
    if (pms_print(std::string(1, CTRL_Z) + "\r", mode) != 0) return 1;
    fwd.unanswered_position = position;
    return 0;
}

// Scans down from forward_position to the next message for the BBS and
// offers it; "*** DONE" once the scan has passed the oldest record.
void scan_and_offer(pms_base_files& files, DosFile* list, PmsMode mode) {
    while (fwd.forward_position >= 0) {
        msg_index m;
        pms_block_head head;
        if (msg_index_read(files.index, fwd.forward_position, m) == 0 && pms_read_head(files, m, head) &&
            meant_for_bbs(m, head, list)) {
            if (offer_on_request(files, fwd.forward_position, m, head, mode) == 0) --fwd.forward_position;
            return;
        }
        --fwd.forward_position;
    }
    pms_print("*** DONE\r", mode);
}

}  // namespace

void forward_collected(const std::string& text) {
    if (text_upper(text) == "BBS" && forward_batch_agreed()) {
        pms_log("Starting forwarding\r\n");
        forward_batch();
        pms_log("Finished forwarding\r\n");
        return;
    }
    // The station reached by the script is a new connection: nothing lost on it yet.
    pms_link_follow();
    {
        pms_base_files files = pms_open_files(true);
        link_transparent();
        std::string kind = text_upper(text);
        bool bbs = kind == "BBS";
        if (bbs) pms_log("Starting forwarding\r\n");
        for (uint16_t i = 0; i < pms_listing.found_count; ++i)
            if (forward_one(files, pms_listing.found_list[i], kind, bbs) != 0) break;
        if (bbs) pms_log("Finished forwarding\r\n");
    }
    pms_listing.found_count = 0;
    link_converse();
}

void forward_on_request(PmsMode mode) {
    DosFile* list = open_forward_list();
    {
        pms_base_files files = pms_open_files(true);
        if (fwd.forward_position == FORWARD_NOT_STARTED)
            fwd.forward_position = static_cast<int16_t>(msg_index_count(files.index) - 1);
        scan_and_offer(files, list, mode);
    }
    if (list) dos_fclose(list);
}

std::vector<long> forward_waiting() {
    DosFile* list = open_forward_list();
    std::vector<long> positions;
    {
        pms_base_files files = pms_open_files(true);
        for (long position = msg_index_count(files.index) - 1; position >= 0; --position) {
            msg_index m;
            pms_block_head head;
            if (msg_index_read(files.index, position, m) == 0 && pms_read_head(files, m, head) &&
                meant_for_bbs(m, head, list))
                positions.push_back(position);
        }
    }
    if (list) dos_fclose(list);
    return positions;
}

void forward_request_begin() { fwd = {}; }

void forward_request_answered() {
    if (fwd.unanswered_position < 0) return;
    pms_base_files files = pms_open_files(true);
    msg_index m;
    if (msg_index_read(files.index, fwd.unanswered_position, m) == 0)
        mark_forwarded(files.index, fwd.unanswered_position, m, true);
    fwd.unanswered_position = -1;
}

bool forward_base_present() {
    for (const char* name : {"vornpms.idx", "vornpms.msg"}) {
        DosFile* f = dos_fopen(pms_file(name), "rb");
        if (!f) return false;
        dos_fclose(f);
    }
    return true;
}

void forward_reset() {
    fwd = {};
    fwd_batch = {};
}
