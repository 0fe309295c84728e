/*
 * Fetches key codes through one swappable function pointer.
 */
#include "screen/keys.h"

#include "platform/bios.h"

namespace {

// Where read_key takes its keys from.
struct keys_state {
    KeyReader key_reader = bios_key;
};

keys_state keys;

}  // namespace

int read_key() { return keys.key_reader(); }

// Function 1 only peeks and leaves the key queued; function 0 removes it but would wait on an
// empty buffer.
int bios_key() {
    Regs r;
    r.set_ah(1);
    bios_int16(r);
    if (r.zero_flag) return 0;
    r = Regs{};
    r.set_ah(0);
    bios_int16(r);
    return r.al() != 0 ? r.al() : -r.ah();
}

void key_reader_set(KeyReader reader) { keys.key_reader = reader; }
