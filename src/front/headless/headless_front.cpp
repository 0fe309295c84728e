/*
 * Hands programs to process_run and returns its result; console text is flushed on each call, not
 * left buffered.
 */
#include "front/headless/headless_front.h"

#include <cstdio>

#include "platform/process.h"

int HeadlessFront::run_program(const std::vector<std::string>& argv) { return process_run(argv, "", false); }

void HeadlessFront::console_text(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}
