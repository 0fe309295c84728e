// Forwarding in the FBB batch protocol, both ways in one session: our
// proposals in blocks of up to five, the BBS's "FS" answer and the accepted
// messages; then the BBS's turn, whose own blocks we answer, take in and
// store; "FF" from a side with nothing left, "FQ" to end. The messages go in
// the form both identifiers offer: compressed (LZHUF) and framed, with a CRC
// and resume from an offset (B1), compressed and framed without them (B),
// or as plain text (F alone: the title line, the text and a Ctrl-Z line).
// A message of ours is marked forwarded only when the BBS's next line after
// its block has come, which it sends only once it has taken the block; a
// message of the BBS's is confirmed by our next line, which we send only
// once it is stored. A session a BBS starts when it calls the PMS runs the
// same turns, the BBS's first.
#include <vector>

#include "base/format.h"
#include "base/state.h"
#include "forward/fbb.h"
#include "forward/forward.h"
#include "forward/lzhuf.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"

batch_state fwd_batch;

namespace {

// How long the BBS may stay silent inside a message before it is given up.
constexpr int32_t BYTE_QUIET_SECONDS = 600;
// The most text one message may hold as it comes.
constexpr size_t TEXT_MAX = 1 << 20;

bool begins(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// The flags of an identifier "[NAME-VERSION-FLAGS]", "" for none.
std::string flags_of(const std::string& identifier) {
    if (identifier.size() < 3 || identifier.front() != '[' || identifier.back() != ']') return {};
    size_t dash = identifier.rfind('-');
    if (dash == std::string::npos) return {};
    return identifier.substr(dash + 1, identifier.size() - dash - 2);
}

// How the messages of a session go: as plain text, compressed, or
// compressed with the CRC and resume of version 1.
enum class message_form { text, compressed, compressed_v1 };
message_form form = message_form::compressed_v1;  // of the session under way

// The form both identifiers of the connection offer.
message_form agreed_form() {
    std::string ours = flags_of(fwd_batch.ours), theirs = flags_of(fwd_batch.theirs);
    auto both = [&](const char* flag) {
        return ours.find(flag) != std::string::npos && theirs.find(flag) != std::string::npos;
    };
    if (both("B1")) return message_form::compressed_v1;
    return both("B") ? message_form::compressed : message_form::text;
}

bool compressed() { return form != message_form::text; }

// The identifier at the start of a text ("[NAME-VERSION-FLAGS]"), "" for none.
std::string identifier_in(const std::string& text) {
    size_t open = text.find_first_not_of(" \r\n");
    if (open == std::string::npos || text[open] != '[') return {};
    size_t close = text.find(']', open);
    return close == std::string::npos ? std::string() : text.substr(open, close + 1 - open);
}

// ---- Our messages --------------------------------------------------------------------

// One collected message ready to go: its place, record, proposal, title,
// and its text as it goes: compressed, or plain.
struct outgoing {
    long position;
    msg_index record;
    fbb_proposal proposal;
    std::string title;
    std::string text;
};

// The text a message carries: the routing line, then the body, every line
// ended CR LF when compressed, CR as typed when plain.
std::string message_text(pms_base_files& files, const msg_index& m) {
    const char* end = compressed() ? "\r\n" : "\r";
    std::string text = forward_routing_line(m);
    if (compressed()) text += "\n";
    std::string line;
    while (pms_read_line(files.text, line)) text += line + end;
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
    // FA proposes compressed text; in the plain form FB proposes a message.
    out.proposal = {compressed() ? 'A' : 'B',
                    type,
                    trimmed(head.from),
                    bbs,
                    to,
                    format("%u_%s", out.record.number, pms_sysop_call.c_str()),
                    text.size()};
    out.title = head.subject;
    out.text = compressed() ? lzhuf_encode(text) : text;
    return true;
}

// The messages at these index positions, ready to go.
std::vector<outgoing> prepared(const std::vector<long>& positions) {
    pms_base_files files = pms_open_files(true);
    std::vector<outgoing> all;
    for (long position : positions) {
        outgoing o;
        if (prepare(files, position, o)) all.push_back(o);
    }
    return all;
}

// The messages of a block the BBS has taken: marked forwarded and logged.
void mark_forwarded(const std::vector<const outgoing*>& sent) {
    if (sent.empty()) return;
    pms_base_files files = pms_open_files(true);
    for (const outgoing* o : sent) {
        msg_index m = o->record;
        m.flags |= MSG_FORWARDED;
        msg_index_write(files.index, o->position, m);
        pms_log(format("Forwarded message %u\r\n", m.number));
    }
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

// The next byte of the BBS, as it came; 1 when the link failed or the BBS
// stayed silent too long.
int read_byte(uint8_t& byte) {
    int32_t noted = dos_calendar_time();
    for (;;) {
        if (pms_link_lost(PmsMode::remote)) return 1;
        int c = link_read_char();
        if (c >= 0) {
            byte = static_cast<uint8_t>(c);
            return 0;
        }
        if (dos_calendar_time() - noted > BYTE_QUIET_SECONDS) return 1;
        pc_idle();
    }
}

// What goes of one accepted message. Plain, its title line, text and end
// line. Compressed without version 1, its frame of the block without the
// CRC. In version 1, its frame from the offset the BBS asked for: the count
// of bytes of the compressed block it holds, CRC and length included, which
// come again before the rest; an offset within the CRC and length or beyond
// the block is sent from the start.
std::string message_bytes(const outgoing& o, const fbb_answer& a) {
    if (form == message_form::text) return o.title + "\r" + o.text + CTRL_Z + "\r";
    if (form == message_form::compressed) return fbb_frame_message(o.title, 0, o.text.substr(2));
    unsigned long offset = a.kind == FBB_RESUME ? a.offset : 0;
    if (offset < LZHUF_HEAD_SIZE || offset > o.text.size()) offset = 0;
    if (offset == 0) return fbb_frame_message(o.title, 0, o.text);
    return fbb_frame_message(o.title, offset, o.text.substr(0, LZHUF_HEAD_SIZE) + o.text.substr(offset));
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
            send_bytes(message_bytes(block[i], answers[i]));
            sent.push_back(&block[i]);
        }
    return 0;
}

// ---- The BBS's messages --------------------------------------------------------------

// A message cut by a lost link, kept so that the BBS can send the rest in a
// later session: its bulletin identifier on the first line, then the bytes
// of the compressed block that came (the CRC and length, then code). Asked
// to resume from their count, a BBS sends the CRC and length again, then
// the block from there on.
constexpr const char* PARTIAL_FILE = "vornpms.prt";
// The bulletin identifiers of the messages taken in the batch protocol, one
// a line: a BBS proposing one of them again is answered that we have it.
constexpr const char* BID_FILE = "vornpms.bid";

bool bid_held(const std::string& bid) {
    DosFile* f = dos_fopen(pms_file(BID_FILE), "rb");
    if (!f) return false;
    std::string line;
    bool held = false;
    while (!held && dos_fgets(line, 256, f) == 0) held = trimmed(line.substr(0, line.find('\n'))) == bid;
    dos_fclose(f);
    return held;
}

void bid_note(const std::string& bid) {
    DosFile* f = dos_fopen(pms_file(BID_FILE), "ab");
    if (!f) return;
    dos_fputs(bid + "\n", f);
    dos_fclose(f);
}

// The data kept of a cut message with this identifier; "" for none.
std::string partial_of(const std::string& bid) {
    DosFile* f = dos_fopen(pms_file(PARTIAL_FILE), "rb");
    if (!f) return {};
    std::string line, data;
    if (dos_fgets(line, 256, f) == 0 && line == bid + "\n")
        for (int c; (c = dos_fgetc(f)) != DOS_EOF;) data += static_cast<char>(c);
    dos_fclose(f);
    return data.size() > LZHUF_HEAD_SIZE ? data : std::string();
}

void partial_keep(const std::string& bid, const std::string& data) {
    DosFile* f = dos_fopen(pms_file(PARTIAL_FILE), "wb");
    if (!f) return;
    dos_fputs(bid + "\n", f);
    dos_fwrite(data.data(), 1, data.size(), f);
    dos_fclose(f);
}

// One proposal of the BBS with our answer to it.
struct incoming {
    fbb_proposal proposal;
    fbb_answer answer;
    std::string held;  // for a resumed message, the data kept from before
};

// Our answer to a proposal: a message we lack taken (in version 1 resumed
// from what we kept of it), one we have or a file refused. Compressed, FA
// proposes a message and FB a file; plain, FB proposes a message.
incoming answer_to(const fbb_proposal& p) {
    incoming in{p, {FBB_ACCEPT, 0}, {}};
    if (p.form != (compressed() ? 'A' : 'B') || bid_held(p.bid)) {
        in.answer.kind = FBB_REFUSE;
        return in;
    }
    if (form != message_form::compressed_v1) return in;
    in.held = partial_of(p.bid);
    if (!in.held.empty()) in.answer = {FBB_RESUME, in.held.size()};
    return in;
}

// Reads one frame whole; the data of a resumed one joined to what was kept.
// 1 when the link failed (what came is kept for a resume) or the frame is
// broken.
int receive_frame(const incoming& in, std::string& data, std::string& title) {
    fbb_frame_reader reader;
    reader.max_data = TEXT_MAX;
    uint8_t byte = 0;
    // The line end of the BBS's last line may come before the frame.
    do {
        if (read_byte(byte) != 0) return 1;
    } while (byte == '\r' || byte == '\n');
    fbb_frame_state state = reader.feed(byte);
    while (state == FRAME_MORE) {
        if (read_byte(byte) != 0) {
            if (form == message_form::compressed_v1 && reader.data.size() > LZHUF_HEAD_SIZE)
                partial_keep(in.proposal.bid,
                             in.held.empty() ? reader.data : in.held + reader.data.substr(LZHUF_HEAD_SIZE));
            return 1;
        }
        state = reader.feed(byte);
    }
    bool resumed = in.answer.kind == FBB_RESUME && reader.offset > 0;
    if (state == FRAME_BAD || reader.data.size() < LZHUF_HEAD_SIZE || (resumed && reader.offset != in.held.size())) {
        pms_log(format("Damaged message %s refused: its frame is broken\r\n", in.proposal.bid.c_str()));
        return 1;
    }
    data = resumed ? in.held + reader.data.substr(LZHUF_HEAD_SIZE) : reader.data;
    // Without version 1 the block has no CRC: it is given the one it has, to
    // be decoded as one of version 1.
    if (form == message_form::compressed) {
        uint16_t crc = lzhuf_crc(data);
        data = std::string{static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)} + data;
    }
    title = reader.title;
    return 0;
}

// Reads one plain message whole: its title line, then its lines up to the
// one that begins with Ctrl-Z, keeping at most TEXT_MAX bytes of them (the
// base stores less, and says it cut the message). 1 when the link failed
// first.
int receive_text(std::string& title, std::string& text) {
    if (read_line(title) != 0) return 1;
    for (std::string line;;) {
        if (pms_input_link(line) != 0) return 1;
        if (!line.empty() && line[0] == CTRL_Z) return 0;
        if (text.size() < TEXT_MAX) text += line + "\r";
    }
}

// Takes in one accepted message, then stores it. Compressed, its frame is
// read, its text decoded and its size checked against the proposal's (the
// size of the body the BBS holds, which the routing lines come before: less
// than that is a cut text); plain, its end line shows it came whole. 1 when
// it is not stored, and then the session ends without our next line, so
// that the BBS never takes it as delivered.
int take_message(const incoming& in) {
    std::string data, title, text;
    const fbb_proposal& p = in.proposal;
    if (!compressed()) {
        if (receive_text(title, text) != 0) return 1;
    } else if (receive_frame(in, data, title) != 0) {
        return 1;
    } else if (lzhuf_decode(data, text, TEXT_MAX) != 0 || text.size() < p.size) {
        pms_log(format("Damaged message %s refused: %zu bytes decoded of %lu proposed\r\n", p.bid.c_str(), text.size(),
                       p.size));
        return 1;
    }
    if (form == message_form::compressed_v1) dos_unlink(pms_file(PARTIAL_FILE));
    uint16_t flags = p.type == 'B' ? 0 : MSG_PERSONAL;
    if (transfer_store(title, text, flags, p.to + " @ " + p.at, p.from) != 0) return 1;
    bid_note(p.bid);
    return 0;
}

// A block of the BBS's proposals, from its first line: answered, and the
// accepted messages taken in and stored. 1 when the block is broken, the
// link failed or a message could not be stored.
int take_their_block(std::string line) {
    std::vector<std::string> lines;
    std::vector<incoming> block;
    fbb_proposal p;
    while (lines.size() < FBB_BLOCK_MAX && fbb_parse_proposal(line, p) == 0) {
        lines.push_back(line);
        block.push_back(answer_to(p));
        if (read_line(line) != 0) return 1;
    }
    if (lines.empty() || !fbb_block_end_holds(line, lines)) return 1;
    std::vector<fbb_answer> answers;
    for (const incoming& in : block) answers.push_back(in.answer);
    send_text(fbb_answer_line(answers, false), SEND_TYPED);
    for (const incoming& in : block)
        if (sends(in.answer.kind) && take_message(in) != 0) return 1;
    return 0;
}

// ---- The session ---------------------------------------------------------------------

// What the BBS's turn brought.
enum turn { TURN_BLOCK, TURN_NOTHING, TURN_END };

// The BBS's turn after ours: the line that shows it took what we sent (its
// proposals, FF or FQ; line when it has been read already), and its
// proposals taken in. 1 on failure.
int their_turn(const std::vector<const outgoing*>& sent, turn& t, std::string line = {}) {
    if (line.empty() && read_line(line) != 0) return 1;
    mark_forwarded(sent);
    if (begins(line, "FQ")) t = TURN_END;
    else if (begins(line, "FF")) t = TURN_NOTHING;
    else t = TURN_BLOCK;
    return t == TURN_BLOCK ? take_their_block(line) : 0;
}

// Our turns and theirs until one side ends: our blocks while we have any,
// FF when we have none, FQ when neither side has any left. A BBS that
// called us has the first turn, which its line first opened.
int run_session(const std::vector<outgoing>& all, const std::string& first) {
    size_t at = 0;
    turn t = TURN_BLOCK;
    if (!first.empty() && their_turn({}, t, first) != 0) return 1;
    for (;;) {
        if (t == TURN_END) return 0;
        std::vector<const outgoing*> sent;
        if (at < all.size()) {
            std::vector<outgoing> block(all.begin() + static_cast<long>(at),
                                        all.begin() + static_cast<long>(std::min(all.size(), at + FBB_BLOCK_MAX)));
            at += block.size();
            if (send_block(block, sent) != 0) return 1;
            // The frames point into the block: the BBS's answer is awaited here.
            if (their_turn(sent, t) != 0) return 1;
        } else if (t == TURN_NOTHING) {
            send_text("FQ\r", SEND_TYPED);
            return 0;
        } else {
            send_text("FF\r", SEND_TYPED);
            if (their_turn(sent, t) != 0) return 1;
        }
    }
}

// One session over the link now up, its outcome noted for the connection.
int session(const std::vector<long>& positions, const std::string& first) {
    int connection = link_connection(link_io.link_port);
    form = agreed_form();
    int result = run_session(prepared(positions), first);
    if (result == 0) fwd_batch.finished_connection = connection;
    else fwd_batch.failed_connection = connection;
    return result;
}

// After a failed session: a message that failed is not confirmed, the BBS
// is left, not told.
void leave() {
    if (!pms_link_lost(PmsMode::remote)) link_disconnect(link_io.link_port);
}

}  // namespace

bool forward_batch_offered(const std::string& identifier) {
    return flags_of(identifier).find('F') != std::string::npos;
}

void forward_heard(const std::string& line) {
    std::string id = identifier_in(line);
    if (id.empty() || id.find('-') == std::string::npos) return;
    fwd_batch.theirs = id;
    fwd_batch.their_connection = link_connection(link_io.link_port);
}

void forward_said(const std::string& text) {
    std::string id = identifier_in(text);
    if (id.empty()) return;
    fwd_batch.ours = id;
    fwd_batch.our_connection = link_connection(link_io.link_port);
}

bool forward_batch_agreed() {
    int now = link_connection(link_io.link_port);
    return now >= 0 && fwd_batch.their_connection == now && fwd_batch.our_connection == now &&
           forward_batch_offered(fwd_batch.theirs) && forward_batch_offered(fwd_batch.ours);
}

bool forward_batch_finished() {
    int now = link_connection(link_io.link_port);
    return now >= 0 && fwd_batch.finished_connection == now;
}

bool forward_batch_failed() {
    return fwd_batch.failed_connection >= 0 && fwd_batch.failed_connection == fwd_batch.our_connection &&
           fwd_batch.failed_connection == fwd_batch.their_connection;
}

int forward_batch() {
    pms_link_follow();
    link_transparent();
    std::vector<long> positions(pms_listing.found_list, pms_listing.found_list + pms_listing.found_count);
    pms_listing.found_count = 0;
    int result = session(positions, "");
    link_converse();
    if (result != 0) leave();
    return result;
}

bool forward_batch_called(const std::string& line) {
    bool opens = begins(line, "FA ") || begins(line, "FB ") || begins(line, "FF");
    if (!opens || !forward_batch_agreed()) return false;
    pms_log("Starting forwarding\r\n");
    if (session(forward_waiting(), line) != 0) leave();
    pms_log("Finished forwarding\r\n");
    return true;
}
