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

// The column from which text stands centred in a box w wide.
int centred(int w, const std::string& text) { return (w - static_cast<int>(text.size())) / 2 + 1; }

}  // namespace

void error_box(const std::string& text) {
    std::string shown = text.substr(0, TEXT_MAX);
    int w = static_cast<int>(std::max(shown.size(), FOOTER.size())) + 2;
    window* box = window_box(3, w, colour_set.menu_text, colour_set.menu_border);
    window_print(box, TITLE, 1, centred(w, TITLE), colour_set.menu_header);
    window_print(box, shown, 2, centred(w, shown), colour_set.menu_text);
    window_print(box, FOOTER, 3, centred(w, FOOTER), colour_set.menu_footer);
    window_open(box, 20, 41 - w / 2);
    menu_wait_key();
    window_destroy(box);
}
