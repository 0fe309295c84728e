// Received and echoed text on the main screen as the program shows it, with
// the screen's modes switched between the pieces: full screen and split,
// text, binary and hex display, the bars hidden and shown, the terminal
// window cleared. The first byte picks the video mode and the BIOS output.
#include "screen/ansi.h"

#include "core/command_keys.h"
#include "core/core.h"
#include "fuzz.h"
#include "harness/vm.h"
#include "platform/keyboard.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/screens.h"

namespace {

// After a 0xFF, the byte that follows picks a switch; any other is shown.
constexpr uint8_t SWITCH = 0xFF;
const int SWITCH_KEYS[] = {SCAN_ALT_Z, SCAN_ALT_M, SCAN_ALT_W, SCAN_UP};
constexpr uint8_t ECHO_SWITCH = 4;  // the next bytes are echoed in the input window, or shown again

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VirtualMachine vm;
    if (size == 0) return 0;
    bool mono = data[0] & 1;
    bios_output = (data[0] & 2) ? 1 : 0;
    if (mono) colour_load_mono();
    else colour_load_colour();
    ansi_reset();
    main_screen_build();
    bool echo = false;
    for (size_t i = 1; i < size; ++i) {
        uint8_t b = data[i];
        if (b == SWITCH && i + 1 < size && data[i + 1] <= ECHO_SWITCH) {
            uint8_t pick = data[++i];
            if (pick == ECHO_SWITCH) echo = !echo;
            else command_key(SWITCH_KEYS[pick]);
            continue;
        }
        if (echo) ansi_echo_char(input_window, b);
        else terminal_show_char(b);
    }
    return 0;
}
