// S and CM: new messages, replies and copies, each added to the base with
// the append sequence and logged.
#include "pms/send.h"

#include "base/format.h"
#include "platform/notify.h"
#include "platform/text.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"

namespace {

const char* const REPLY_PREFIX = "Re : ";
const char* const NOT_SAVED = "\r\rMessage not saved, disc error !!\r";
const char* const TOO_LONG = "\r\rMessage too long, the rest is not stored !!\r";

// Whether the user may write to an address: anyone may with open access and
// the sysop always; others only to the sysop's callsign, compared with the
// whole address as typed.
bool may_address(const std::string& address) {
    return pms_open_access || (pms_base.current_user.flags & USER_SYSOP) || address == pms_sysop_call;
}

// Refuses an empty address or one the user may not write to. True when it may be used.
bool address_usable(const std::string& address, PmsMode mode) {
    if (address.empty()) {
        pms_print("\r\rYou forgot to tell me who to send it to !!\r", mode);
        return false;
    }
    if (!may_address(address)) {
        pms_print(format("\r\rYou can only mail the Sysop (%s) !!\r", pms_sysop_call.c_str()), mode);
        return false;
    }
    return true;
}

// Asks for a subject. False when the user was lost meanwhile.
bool ask_subject(std::string& subject, PmsMode mode) {
    pms_print("\r\rSubject:\r", mode);
    return pms_input(subject, mode) == 0;
}

// Takes the user's text into a message being appended and closes it. False
// when the user was lost before the end of the text; the lines taken so far
// stay in the message. Lines past what a message holds are still read to the
// end of the text, and the user is told once that they are not stored.
bool take_text(pms_append& m, PmsMode mode, bool& stored) {
    pms_print("\rEnter Text - Ctrl Z or /ex to end\r", mode);
    bool ended = false;
    std::string line;
    while (pms_input(line, mode) == 0) {
        if (pms_ends_text(line)) {
            ended = true;
            break;
        }
        bool was_full = m.full;
        pms_append_line(m, line);
        if (m.full && !was_full) pms_print(TOO_LONG, mode);
    }
    stored = pms_append_end(m) == 0;
    return ended;
}

// Writes a message from the user with the text the user types, and reports
// it saved when the text was ended, or not saved when a write failed.
void write_message(PmsMode mode, uint16_t flags, const std::string& to, const std::string& subject) {
    pms_append m;
    pms_append_begin(m, flags, to, pms_base.current_user.call, subject, pms_date_line(pms_gmt_now()));
    unsigned number = m.record.number;
    bool stored = false;
    if (!take_text(m, mode, stored)) return;
    if (!stored) {
        pms_print(NOT_SAVED, mode);
        return;
    }
    pms_print(format("\rMessage %u saved\r", number), mode);
    pms_log(format("Sent message %u\r\n", number));
    pms_mail_notice(flags, to, pms_base.current_user.call, subject, number);
}

// Where a reply goes: the sender of the message read last, at the home BBS
// of the sender's record when there is one. The current user's record is
// kept meanwhile.
std::string reply_address() {
    pms_user me = pms_base.current_user;
    long me_pos = pms_base.current_user_pos;
    std::string address = pms.last_read_from;
    if (pms_find_user(pms.last_read_from) == 0)
        address = format("%s @ %s", pms.last_read_from.c_str(), pms_base.current_user.home_bbs.c_str());
    pms_base.current_user = me;
    pms_base.current_user_pos = me_pos;
    return address.substr(0, PMS_LINE_MAX);
}

// SR: a reply to the message read last, under its subject with "Re : " in
// front once. Every line the reply writes stays within an input line's length.
void send_reply(PmsMode mode, uint16_t flags) {
    if (pms.last_read_number == 0) {
        pms_print("\r\rI don't know the last message you read !!\r", mode);
        return;
    }
    std::string subject = pms.last_read_subject.compare(0, 5, REPLY_PREFIX) == 0 ? pms.last_read_subject
                                                                                 : REPLY_PREFIX + pms.last_read_subject;
    std::string address = reply_address();
    pms_print(format("\r\rSending %s to message %u (from %s)\r", flags & MSG_PERSONAL ? "personal reply" : "reply",
                     unsigned{pms.last_read_number}, address.c_str()),
              mode);
    write_message(mode, flags, address, subject.substr(0, PMS_LINE_MAX));
}

// The copy of a source message found in the index: the new address and
// subject, then the source's body, flags and size.
void copy_message(const pms_base_files& files, const msg_index& source, const std::string& rest, PmsMode mode) {
    std::string to = rest.substr(pms_skip_blanks(rest, 0));
    std::string subject;
    if (!address_usable(to, mode) || !ask_subject(subject, mode)) return;
    pms_append m;
    pms_append_begin(m, source.flags, to, pms_base.current_user.call, subject, pms_date_line(pms_gmt_now()));
    std::string line;
    while (pms_read_line(files.text, line)) pms_append_line(m, line);
    m.record.size = source.size;
    unsigned number = m.record.number;
    if (pms_append_end(m) != 0) {
        pms_print(NOT_SAVED, mode);
        return;
    }
    pms_print(format("\rMessage %u saved\r", number), mode);
    pms_log(format("Copied message %u\r\n", unsigned{source.number}));
    pms_mail_notice(source.flags, to, pms_base.current_user.call, subject, number);
}

}  // namespace

int pms_send(PmsMode mode, const std::string& arguments) {
    size_t pos = 0;
    uint16_t flags = MSG_PERSONAL;
    if (pos < arguments.size() && arguments[pos] == 'P') ++pos;
    if (pos < arguments.size() && arguments[pos] == 'B') {
        flags = 0;
        ++pos;
    }
    if (pos < arguments.size() && arguments[pos] == 'R') send_reply(mode, flags);
    else pms_send_message(mode, flags, arguments.substr(pos));
    return 0;
}

void pms_send_message(PmsMode mode, uint16_t flags, const std::string& address) {
    std::string to = address.substr(pms_skip_blanks(address, 0));
    std::string subject;
    if (!address_usable(to, mode) || !ask_subject(subject, mode)) return;
    write_message(mode, flags, to, subject);
}

int pms_copy(PmsMode mode, const std::string& arguments) {
    size_t pos = pms_skip_blanks(arguments, 0);
    if (pos >= arguments.size()) {
        pms_print("\r\rYou forgot to tell me which message to copy !!\r", mode);
        return 0;
    }
    pms_typed_number n = pms_read_number(arguments, pos);
    if (!pms_number_on_system(n, mode)) return 0;
    pms_base_files files = pms_open_files(false);
    msg_index source;
    bool found = pms_find_message(files.index, static_cast<uint16_t>(n.value), source) >= 0;
    pms_block_head head;
    // Only a message to ALL, to the user or from the user is copied; a killed one never.
    if (found && pms_read_head(files, source, head) &&
        pms_may(ACCESS_COPY, pms_split_address(head.to, false), head.from, source.flags))
        copy_message(files, source, arguments.substr(n.end), mode);
    else pms_print("\r\rNothing found in search\r", mode);
    return 0;
}

void pms_mail_notice(uint16_t flags, const std::string& to, const std::string& from, const std::string& subject,
                     unsigned number) {
    if (!(flags & MSG_PERSONAL) || pms_sysop_call.empty()) return;
    if (text_upper(pms_split_address(to, false).call) != text_upper(pms_sysop_call)) return;
    pc_notify("mail", format("Message %u from %s: %s", number, from.c_str(), subject.c_str()));
}
