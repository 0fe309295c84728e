#include "pms/maintenance.h"

#include "core/format.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "platform/dos.h"

namespace {

// Copies a message's lines from the text (a text stream, which ends at the
// block's end mark) to the new text file, then writes the end mark.
void copy_block(DosFile* text, DosFile* copy) {
    for (int c; (c = dos_fgetc(text)) != DOS_EOF;) dos_fputc(c, copy);
    dos_fputc(0x1A, copy);
}

}  // namespace

void pms_tidy(int mode) {
    if (pms_print("\r\rPlease wait ... tidying message base\r", mode)) return;
    std::string index_path = pms_file("vornpms.idx"), text_path = pms_file("vornpms.msg");
    std::string new_index_path = pms_file("vornidx.tmp"), new_text_path = pms_file("vornmsg.tmp");
    DosFile* index = dos_fopen(index_path, "rb");
    pms_check_open(index, index_path);
    DosFile* new_index = dos_fopen(new_index_path, "wb");
    pms_check_open(new_index, new_index_path);
    DosFile* text = dos_fopen(text_path, "rt");
    pms_check_open(text, text_path);
    DosFile* new_text = dos_fopen(new_text_path, "wb");
    pms_check_open(new_text, new_text_path);
    long kept = 0, records = msg_index_count(index);
    for (long position = 0; position < records; ++position) {
        msg_index m;
        if (msg_index_read(index, position, m) != 0 || (m.flags & MSG_KILLED)) continue;
        if (dos_fseek(text, static_cast<long>(m.text_offset), DOS_SEEK_SET) != 0) continue;
        m.text_offset = static_cast<uint32_t>(dos_filelength(new_text));
        msg_index_write(new_index, kept++, m);
        dos_fseek(new_text, 0, DOS_SEEK_END);
        copy_block(text, new_text);
    }
    pms_hdr.active_count = static_cast<uint16_t>(kept);
    for (DosFile* f : {index, new_index, text, new_text}) dos_fclose(f);
    // Each new file takes the place of the old in one step, so that neither
    // the text nor the index is ever missing.
    dos_replace(new_text_path, text_path);
    dos_replace(new_index_path, index_path);
    pms_rewrite_header();
    if (kept == 1) pms_print("\rThere is 1 active message\r", mode);
    else pms_print(format("\rThere are %ld active messages\r", kept), mode);
    pms_log("Tidied message base\r\n");
}
