// The tool error box: "System Error", the text and "Press Any Key", until a key.
#include "screen/error_box.h"

#include <algorithm>

#include "screen/colour.h"
#include "screen/menu.h"
#include "screen/window.h"

namespace {

const std::string TITLE = "System Error";
const std::string FOOTER = "Press Any Key";

// The longest text a box of at most 80 columns holds inside its frame.
constexpr size_t TEXT_MAX = 78;

}  // namespace

void error_box(const std::string& text) {
    std::string shown = text.substr(0, TEXT_MAX);
    int w = static_cast<int>(std::max(shown.size(), FOOTER.size())) + 2;
    window* box = menu_box(3, w);
    window_print(box, TITLE, 1, centred_col(w, TITLE), colour_set.menu_header);
    window_print(box, shown, 2, centred_col(w, shown), colour_set.menu_text);
    window_print(box, FOOTER, 3, centred_col(w, FOOTER), colour_set.menu_footer);
    window_open(box, 20, 41 - w / 2);
    menu_wait_key();
    window_destroy(box);
}
