// FORWARD in the FBB batch protocol: proposals in blocks of up to five, the
// BBS's "FS" answer, the accepted messages compressed (LZHUF) and framed,
// and the turn handed over; "FF" when we have nothing left, "FQ" to end.
// A message is marked forwarded only when the BBS's next line after its
// block has come, which it sends only once it has taken the block.
#include <vector>

#include "base/format.h"
#include "base/state.h"
#include "forward/fbb.h"
#include "forward/forward.h"
#include "forward/lzhuf.h"
#include "link/link.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"

namespace {

bool begins(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// One collected message ready to go: its place, record, proposal, title
// and compressed text.
struct outgoing {
    long position;
    msg_index record;
    fbb_proposal proposal;
    std::string title;
    std::string compressed;
};

// The text a compressed message carries: the routing line, then the body,
// every line ended CR LF.
std::string message_text(pms_base_files& files, const msg_index& m) {
    std::string text = forward_routing_line(m);
    text += "\n";
    std::string line;
    while (pms_read_line(files.text, line)) text += line + "\r\n";
    return text;
}

// A collected message as it is proposed; false for one killed or unreadable.
bool prepare(pms_base_files& files, long position, outgoing& out) {
    pms_block_head head;
    if (msg_index_read(files.index, position, out.record) != 0 || (out.record.flags & MSG_KILLED)) return false;
    if (!pms_read_head(files, out.record, head)) return false;
    out.position = position;
    size_t at = head.to.find('@');
    std::string to = trimmed(head.to.substr(0, at));
    std::string bbs = at == std::string::npos ? to : trimmed(head.to.substr(at + 1));
    std::string text = message_text(files, out.record);
    char type = (out.record.flags & MSG_PERSONAL) ? 'P' : 'B';
    out.proposal = {'A',        type, trimmed(head.from),
                    bbs,        to,   format("%u_%s", out.record.number, pms_sysop_call.c_str()),
                    text.size()};
    out.title = head.subject;
    out.compressed = lzhuf_encode(text);
    return true;
}

void send_bytes(const std::string& bytes) {
    for (char c : bytes) {
        link_send_char(static_cast<uint8_t>(c));
        if (link_io.link_stalled) return;
    }
}

// The next line of the BBS that is not empty; 1 when the link failed.
int read_line(std::string& line) {
    do {
        if (pms_input_link(line) != 0) return 1;
    } while (trimmed(line).empty());
    return 0;
}

// A block of the BBS's own proposals, from its first line: each answered
// "later", so that it offers them again to REVERSE or another session. 1
// when the block is broken or the link failed.
int defer_their_block(std::string line) {
    std::vector<std::string> lines;
    fbb_proposal p;
    while (fbb_parse_proposal(line, p) == 0 && lines.size() < FBB_BLOCK_MAX) {
        lines.push_back(line);
        if (read_line(line) != 0) return 1;
    }
    if (lines.empty() || !fbb_block_end_holds(line, lines)) return 1;
    send_text(fbb_answer_line(std::vector<fbb_answer>(lines.size(), fbb_answer{FBB_LATER, 0}), false), SEND_TYPED);
    return 0;
}

// The frame of one accepted message, from the offset the BBS asked for
// (an offset beyond the code is sent from the start).
std::string frame_of(const outgoing& o, const fbb_answer& a) {
    unsigned long offset = a.kind == FBB_RESUME ? a.offset : 0;
    if (offset > o.compressed.size() - LZHUF_HEAD_SIZE) offset = 0;
    std::string data = o.compressed.substr(0, LZHUF_HEAD_SIZE) + o.compressed.substr(LZHUF_HEAD_SIZE + offset);
    return fbb_frame_message(o.title, offset, data);
}

bool sends(fbb_answer_kind kind) { return kind == FBB_ACCEPT || kind == FBB_RESUME || kind == FBB_HOLD; }

// Proposes one block and sends what the BBS accepts; the accepted ones
// into sent. 1 when the link failed or the answer was no answer.
int send_block(const std::vector<outgoing>& block, std::vector<const outgoing*>& sent) {
    std::string lines;
    for (const outgoing& o : block) lines += fbb_proposal_line(o.proposal);
    send_text(send_text_quote(lines + fbb_block_end(lines)), SEND_TYPED);
    std::string line;
    std::vector<fbb_answer> answers;
    if (read_line(line) != 0 || fbb_parse_answers(line, block.size(), answers) != 0) return 1;
    for (size_t i = 0; i < block.size(); ++i)
        if (sends(answers[i].kind)) {
            send_bytes(frame_of(block[i], answers[i]));
            sent.push_back(&block[i]);
        }
    return 0;
}

// The BBS's turn after ours: the line that shows it took what we sent
// (its proposals, FF or FQ). ended when it said FQ. 1 on failure.
int their_turn(pms_base_files& files, const std::vector<const outgoing*>& sent, bool& ended) {
    std::string line;
    if (read_line(line) != 0) return 1;
    for (const outgoing* o : sent) {
        msg_index m = o->record;
        m.flags |= MSG_FORWARDED;
        msg_index_write(files.index, o->position, m);
        pms_log(format("Forwarded message %u\r\n", m.number));
    }
    ended = begins(line, "FQ");
    if (ended || begins(line, "FF")) return 0;
    return defer_their_block(line);
}

}  // namespace

bool forward_batch_offered(const std::string& identifier) {
    if (identifier.size() < 3 || identifier.front() != '[' || identifier.back() != ']') return false;
    size_t dash = identifier.rfind('-');
    if (dash == std::string::npos) return false;
    std::string flags = identifier.substr(dash + 1, identifier.size() - dash - 2);
    return flags.find("B1") != std::string::npos && flags.find('F') != std::string::npos;
}

int forward_batch() {
    pms_link_follow();
    int result = 0;
    {
        pms_base_files files = pms_open_files(true);
        link_transparent();
        pms_log("Starting forwarding\r\n");
        std::vector<outgoing> all;
        for (uint16_t i = 0; i < pms_listing.found_count; ++i) {
            outgoing o;
            if (prepare(files, pms_listing.found_list[i], o)) all.push_back(o);
        }
        bool ended = false;
        for (size_t at = 0; at < all.size() && !ended && result == 0; at += FBB_BLOCK_MAX) {
            std::vector<outgoing> block(all.begin() + static_cast<long>(at),
                                        all.begin() + static_cast<long>(std::min(all.size(), at + FBB_BLOCK_MAX)));
            std::vector<const outgoing*> sent;
            result = send_block(block, sent);
            if (result == 0) result = their_turn(files, sent, ended);
        }
        // Nothing left of ours: FF, until the BBS says FQ; a BBS that offers
        // its own again is told FQ.
        if (result == 0 && !ended) {
            send_text("FF\r", SEND_TYPED);
            result = their_turn(files, {}, ended);
            if (result == 0 && !ended) send_text("FQ\r", SEND_TYPED);
        }
        pms_log("Finished forwarding\r\n");
    }
    pms_listing.found_count = 0;
    link_converse();
    return result;
}
