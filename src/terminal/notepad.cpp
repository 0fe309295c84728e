#include "terminal/notepad.h"

#include "base/state.h"
#include "platform/dos.h"
#include "screen/colour.h"
#include "screen/window.h"

void notepad() {
    window* box = window_box(15, 52, colour_set.menu_text, colour_set.menu_border);
    window_print(box, " Notepad Editor ", 1, 19, colour_set.menu_header);
    window_open(box, 1, 29);
    dos_spawn(program.home_dir + "ed.exe", {"notepad.txt", "30", "2", "79", "14"});
    window_destroy(box);
}
