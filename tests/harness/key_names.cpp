#include "harness/key_names.h"

#include "platform/keyboard.h"

uint16_t key_word_by_name(const std::string& name) {
    if (name.size() == 1) return bios_char_key(static_cast<uint8_t>(name[0]));
    struct Prefix {
        const char* text;
        KeyShift shift;
    };
    for (Prefix p : {Prefix{"Shift-", KeyShift::SHIFT}, Prefix{"Ctrl-", KeyShift::CTRL}, Prefix{"Alt-", KeyShift::ALT}}) {
        std::string prefix = p.text;
        if (name.rfind(prefix, 0) == 0) return bios_named_key(name.substr(prefix.size()), p.shift);
    }
    return bios_named_key(name, KeyShift::NONE);
}
