// Received text through the ANSI interpreter on one hidden window, without
// the machine: the first two bytes give the window's rows and columns, the
// third where the text is cut in two. The text goes once a byte at a time
// (ansi_write_char) and once in runs (ansi_write_text, the two pieces), and
// both windows must end the same, cell for cell and cursor for cursor.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

// A hidden window of rows x cols over cells, which it writes to alone.
window hidden_window(int rows, int cols, std::vector<uint16_t>& cells) {
    cells.assign(static_cast<size_t>(rows * cols), 0x0720);
    window w;
    w.save_buffer = cells.data();
    w.rows = static_cast<int16_t>(rows);
    w.cols = static_cast<int16_t>(cols);
    w.buffer_cells = rows * cols;
    return w;
}

// The received text's interpreter as at start, its saved cursor included,
// in the colours of the colour set.
void fresh_interpreter() {
    ansi_interpreters_reset();
    ansi_reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int rows = 1 + data[0] % 25, cols = 1 + data[1] % 80;
    std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    size_t cut = text.empty() ? 0 : data[2] % (text.size() + 1);
    colour_load_colour();

    std::vector<uint16_t> by_char_cells, by_text_cells;
    window by_char = hidden_window(rows, cols, by_char_cells);
    window by_text = hidden_window(rows, cols, by_text_cells);
    fresh_interpreter();
    for (char c : text) ansi_write_char(&by_char, static_cast<uint8_t>(c));
    fresh_interpreter();
    ansi_write_text(&by_text, text.substr(0, cut));
    ansi_write_text(&by_text, text.substr(cut));

    if (by_char_cells != by_text_cells || by_char.cur_row != by_text.cur_row || by_char.cur_col != by_text.cur_col)
        abort();
    return 0;
}
