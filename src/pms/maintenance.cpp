#include "pms/maintenance.h"

#include <cctype>

#include "base/format.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/notify.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/send.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "screen/keys.h"

namespace {

// Copies a message's lines from the text (a text stream, which ends at the
// block's end mark) to the new text file with the end mark, in one write.
// False when the write failed.
bool copy_block(DosFile* text, DosFile* copy) {
    std::string block;
    for (int c; (c = dos_fgetc(text)) != DOS_EOF;) block += static_cast<char>(c);
    return dos_fputs(block + '\x1A', copy) == 0;
}

// What an EM letter does to a message's flags and the count of active ones.
struct status_change {
    char letter;
    uint16_t set;
    uint16_t clear;
};
constexpr status_change STATUS_CHANGES[] = {
    {'U', 0, MSG_READ},   {'R', MSG_READ, 0}, {'F', MSG_FORWARDED, 0}, {'N', 0, MSG_FORWARDED}, {'A', 0, MSG_KILLED},
    {'K', MSG_KILLED, 0}, {'P', 0, 0},  // P inverts MSG_PERSONAL
};

const status_change* status_change_for(char letter) {
    for (const status_change& c : STATUS_CHANGES)
        if (c.letter == letter) return &c;
    return nullptr;
}

// Applies a change to a record, keeping active_count with the killed flag.
void change_status(msg_index& m, const status_change& c) {
    bool was_killed = m.flags & MSG_KILLED;
    if (c.letter == 'P') m.flags ^= MSG_PERSONAL;
    m.flags = static_cast<uint16_t>((m.flags | c.set) & ~c.clear);
    bool killed = m.flags & MSG_KILLED;
    if (was_killed && !killed) ++pms_base.pms_hdr.active_count;
    if (!was_killed && killed && pms_base.pms_hdr.active_count > 0) --pms_base.pms_hdr.active_count;
}

// Writes the record with its status changed, the header after it, under the
// count marker; false when the record could not be written (the count stays).
bool store_status(pms_base_files& files, long position, msg_index& m, const status_change& c) {
    if (pms_count_change_begin() != 0) return false;
    pms_header before = pms_base.pms_hdr;
    change_status(m, c);
    bool stored = msg_index_write(files.index, position, m) == 0;
    if (!stored) pms_base.pms_hdr = before;
    files.close();
    pms_count_change_end();
    return stored;
}

}  // namespace

void pms_edit_message(PmsMode mode, const std::string& arguments) {
    if (!(pms_base.current_user.flags & USER_SYSOP)) {
        pms_unrecognised("EM" + arguments, mode);
        return;
    }
    size_t pos = pms_skip_blanks(arguments, 0);
    if (pos >= arguments.size()) {
        pms_print("\r\rYou forgot to give me a message number !!\r", mode);
        return;
    }
    pms_typed_number n = pms_read_number(arguments, pos);
    pos = pms_skip_blanks(arguments, n.end);
    char letter =
        pos < arguments.size() ? static_cast<char>(toupper(static_cast<unsigned char>(arguments[pos]))) : '\0';
    if (letter == 'S') {
        pms_set_next_number(mode, n.value);
        return;
    }
    if (!pms_number_on_system(n, mode)) return;
    const status_change* change = status_change_for(letter);
    pms_base_files files = pms_open_files(true);
    msg_index m;
    uint16_t number = static_cast<uint16_t>(n.value);
    long position = pms_find_message(files.index, number, m);
    bool found = position >= 0, edited = found && change;
    if (!found) {
        pms_print("\r\rNothing found in search\r", mode);
    } else if (!edited) {
        pms_print("\r\rUse EM <message> U, R, F, N, A, K or P\r", mode);
    } else if (store_status(files, position, m, *change)) {
        pms_print(format("\rMessage %u edited OK\r", static_cast<unsigned>(number)), mode);
    }
}

void pms_set_next_number(PmsMode mode, uint32_t n) {
    // Message numbers are sixteen bits in the files.
    if (n > UINT16_MAX) {
        pms_print("\r\rIt must be at most 65535 !!\r", mode);
        return;
    }
    if (pms_base.pms_hdr.active_count != 0 && n <= pms_base.pms_hdr.last_number) {
        pms_print(format("\r\rIt must be at least %u !!\r", static_cast<unsigned>(pms_base.pms_hdr.last_number) + 1),
                  mode);
        return;
    }
    pms_base.pms_hdr.last_number = static_cast<uint16_t>(n - 1);
    pms_rewrite_header();
    pms_print(format("\rEdited next message number to %u OK\r", static_cast<unsigned>(n)), mode);
}

namespace {

constexpr int PAGE_STROKES = 30;

// Rings for the sysop a stroke a second; the key that answers, or 0 (also
// when the caller has gone meanwhile).
int page_sysop(PmsMode mode) {
    for (int stroke = 0; stroke < PAGE_STROKES && !pms_link_lost(mode); ++stroke) {
        pc_console_write("\a");
        pc_delay(1000);
        if (int k = read_key()) return k;
    }
    return 0;
}

// The page not answered: the user may leave the sysop a message.
void offer_message(PmsMode mode) {
    if (pms_print("\r\rSysop not around at the moment.\r", mode) ||
        pms_print("Would you like to leave the sysop a message ? [Y/N]\r", mode))
        return;
    std::string answer;
    if (pms_input(answer, mode) != 0) return;
    size_t first = answer.find_first_not_of(' ');
    if (first != std::string::npos && toupper(static_cast<unsigned char>(answer[first])) == 'Y')
        pms_send_message(mode, MSG_PERSONAL, pms_sysop_call);
}

// The chat: the link shown, the keyboard typed to the link, until Ctrl-Z
// from either side; 1 for Alt-X, and when the caller's link has gone, which
// ends the session as for any lost link.
int chat(PmsMode mode, int answering_key) {
    link_converse();
    if (pms_link_lost(mode)) return 1;
    pms_terminal.typed(answering_key);
    for (;;) {
        if (pms_link_lost(mode)) return 1;
        int b = link_read_char();
        if (b == CTRL_Z) break;
        if (b > 0) pms_terminal.show(static_cast<uint8_t>(b));
        int k = read_key();
        if (k == KEY_CTRL_Z) break;
        if (k == KEY_ALT_X) return 1;
        if (k < 0) pms_terminal.command_key(-k);
        else if (k > 0) pms_terminal.typed(k);
        pms_terminal.clock();
        if (b < 0 && k == 0) pc_idle();
    }
    link_transparent();
    return 0;
}

}  // namespace

int pms_chat(PmsMode mode, const std::string& arguments) {
    size_t pos = pms_skip_blanks(arguments, 0);
    if (pos < arguments.size() && toupper(static_cast<unsigned char>(arguments[pos])) == 'M')
        return pms_copy(mode, arguments.substr(pos + 1));
    if (mode == PmsMode::local) {
        pms_print("\r\rNot in local mode !!\r", mode);
        return 0;
    }
    if (pms_print("\r\rPlease wait, paging Sysop ...\r", mode)) return 0;
    send_text(send_text_quote(pms_base.current_user.name) + " would like a chat\r", SEND_LOCAL);
    pc_notify("page", format("%s (%s) would like a chat", pms_base.current_user.call.c_str(),
                             pms_base.current_user.name.c_str()));
    int key = page_sysop(mode);
    if (key == 0) {
        offer_message(mode);
        return 0;
    }
    if (pms_print("Sysop answering your call ....\r", mode) ||
        pms_print("Please type Ctrl Z to return to the PMS\r\r", mode))
        return 0;
    return chat(mode, key);
}

std::string pms_name_only(const std::string& name) {
    size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

void pms_msg_to_file(PmsMode mode, const std::string& arguments) {
    size_t pos = pms_skip_blanks(arguments, 0);
    if (pos >= arguments.size()) {
        pms_print("\r\rYou forgot to tell me which message to convert !!\r", mode);
        return;
    }
    pms_typed_number n = pms_read_number(arguments, pos);
    if (!pms_number_on_system(n, mode)) return;
    pos = pms_skip_blanks(arguments, n.end);
    if (pos >= arguments.size()) {
        pms_print("\r\rYou forgot to specify a file area!!\r", mode);
        return;
    }
    char area = arguments[pos];
    if (area < 'A' || area > 'Z') {
        pms_print("\r\rPlease specify the area as A to Z !!\r", mode);
        return;
    }
    const file_area_entry& entry = file_area[area - 'A'];
    // An area is active when it has both a path and a description.
    if (entry.path.empty() || entry.description.empty()) {
        pms_print(format("\r\rArea %c not active !!\r", area), mode);
        return;
    }
    std::string name = pms_name_only(arguments.substr(pms_skip_blanks(arguments, pos + 1)));
    // A name that is no name ("", ".", "..") would not be a file of the area.
    if (name.empty() || name == "." || name == "..") {
        pms_print("\r\rYou forgot to tell me what to call it !!\r", mode);
        return;
    }
    pms_base_files files = pms_open_files(false);
    msg_index found;
    uint16_t number = static_cast<uint16_t>(n.value);
    bool alive = pms_find_message(files.index, number, found) >= 0 && !(found.flags & MSG_KILLED);
    pms_block_head head;
    if (!alive || !pms_read_head(files, found, head)) {
        pms_print("\r\rNothing found in search\r", mode);
        return;
    }
    std::string path = entry.path + name;
    if (DosFile* existing = dos_fopen(path, "rb")) {
        dos_fclose(existing);
        pms_print(format("\r\rFile '%s' already exists !!\r", name.c_str()), mode);
        return;
    }
    DosFile* out = dos_fopen(path, "wt");
    if (!out) {
        pms_print(format("\r\rFile '%s' cannot be created !!\r", name.c_str()), mode);
        return;
    }
    dos_fprintf(out, "Msg     : %u\nTo      : %s\nFrom    : %s\nTime    : %s\nSubject : %s\n\n",
                static_cast<unsigned>(number), head.to.c_str(), head.from.c_str(), head.date.c_str(),
                head.subject.c_str());
    for (std::string line; pms_read_line(files.text, line);) dos_fprintf(out, "%s\n", line.c_str());
    dos_fclose(out);
    pms_log(format("Converted message %u to file %s\r\n", static_cast<unsigned>(number), path.c_str()));
    pms_print("\r\rMessage converted ok\r", mode);
}

namespace {

const char* const TIDY_INDEX = "vornidx.tmp";
const char* const TIDY_TEXT = "vornmsg.tmp";

// Writes the messages not killed into the two temporary files, with new text
// offsets. The number written, or -1 when a write failed.
long write_tidy_files() {
    std::string index_path = pms_file("vornpms.idx"), text_path = pms_file("vornpms.msg");
    std::string new_index_path = pms_file(TIDY_INDEX), new_text_path = pms_file(TIDY_TEXT);
    DosFile* index = dos_fopen(index_path, "rb");
    pms_check_open(index, index_path);
    DosFile* new_index = dos_fopen(new_index_path, "wb");
    pms_check_open(new_index, new_index_path);
    DosFile* text = dos_fopen(text_path, "rt");
    pms_check_open(text, text_path);
    DosFile* new_text = dos_fopen(new_text_path, "wb");
    pms_check_open(new_text, new_text_path);
    long kept = 0, records = msg_index_count(index);
    bool written = true;
    for (long position = 0; written && position < records; ++position) {
        msg_index m;
        if (msg_index_read(index, position, m) != 0 || (m.flags & MSG_KILLED)) continue;
        if (dos_fseek(text, static_cast<long>(m.text_offset), DOS_SEEK_SET) != 0) continue;
        m.text_offset = static_cast<uint32_t>(dos_filelength(new_text));
        written = msg_index_write(new_index, kept++, m) == 0;
        dos_fseek(new_text, 0, DOS_SEEK_END);
        written = written && copy_block(text, new_text);
    }
    dos_fclose(index);
    dos_fclose(text);
    // The new files are whole on the disc before they take the old ones' places.
    for (DosFile* f : {new_index, new_text}) written = dos_fclose(f) == 0 && written;
    return written ? kept : -1;
}

}  // namespace

void pms_tidy(PmsMode mode) {
    if (pms_print("\r\rPlease wait ... tidying message base\r", mode)) return;
    long kept = write_tidy_files();
    // Both new files take the places of the old together, as the next
    // opening of the base sees them, or neither does.
    if (kept < 0 || pms_replace_files({{TIDY_TEXT, "vornpms.msg"}, {TIDY_INDEX, "vornpms.idx"}}) != 0) {
        dos_unlink(pms_file(TIDY_TEXT));
        dos_unlink(pms_file(TIDY_INDEX));
        pms_print("\r\rBase not tidied, disc error !!\r", mode);
        return;
    }
    pms_base.pms_hdr.active_count = static_cast<uint16_t>(kept);
    pms_rewrite_header();
    if (kept == 1) pms_print("\rThere is 1 active message\r", mode);
    else pms_print(format("\rThere are %ld active messages\r", kept), mode);
    pms_log("Tidied message base\r\n");
}
