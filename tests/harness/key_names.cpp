/*
 * Turns a key's name into its BIOS key word: a single character goes straight to the ASCII lookup,
 * other names lose one shift prefix and are looked up by what remains.
 */
#include "harness/key_names.h"

#include "platform/keyboard.h"

uint16_t key_word_by_name(const std::string& name) {
    if (name.size() == 1) return bios_ascii_key(static_cast<uint8_t>(name[0]));
    struct Prefix {
        const char* text;
        KeyShift shift;
    };
    KeyShift shift = KeyShift::NORMAL;
    std::string key = name;
    for (Prefix p :
         {Prefix{"Shift-", KeyShift::SHIFT}, Prefix{"Ctrl-", KeyShift::CTRL}, Prefix{"Alt-", KeyShift::ALT}}) {
        std::string prefix = p.text;
        // Matched against the whole name, so prefixes do not combine: "Ctrl-Alt-X" leaves "Alt-X"
        // as the key.
        if (name.rfind(prefix, 0) == 0) {
            shift = p.shift;
            key = name.substr(prefix.size());
        }
    }
    if (shift == KeyShift::ALT && key.size() == 1) return bios_alt_key(static_cast<uint8_t>(key[0]));
    BiosKey base;
    return bios_key_by_name(key, base) ? bios_key_word(base, shift) : 0;
}
