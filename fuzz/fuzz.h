// What the fuzz targets share: the input cut into the pieces a target needs,
// and the test machine's own failures (a busy loop, a write outside video
// memory) made into findings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The mark between the pieces of an input: a line of its own, so that the
// seeds stay readable text.
inline const std::string FUZZ_SEPARATOR = "\n#~\n";

// The input cut at each separator into at most count pieces; the last piece
// keeps any further separators, and missing pieces are empty.
inline std::vector<std::string> fuzz_pieces(const uint8_t* data, size_t size, size_t count) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    size_t at = 0;
    while (pieces.size() + 1 < count) {
        size_t mark = input.find(FUZZ_SEPARATOR, at);
        if (mark == std::string::npos) break;
        pieces.push_back(input.substr(at, mark - at));
        at = mark + FUZZ_SEPARATOR.size();
    }
    pieces.push_back(input.substr(at));
    pieces.resize(count);
    return pieces;
}

// The lines of a text, each with its carriage return, as a station sends them.
inline std::vector<std::string> fuzz_lines(const std::string& text, size_t max_lines) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && lines.size() < max_lines) {
        size_t end = text.find('\r', at);
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    return lines;
}

// Any failure the machine reports ends the run as a finding.
class FuzzFailureIsFinding : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed()) return;
        fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                result.message());
        abort();
    }
};

inline bool fuzz_install_failure_listener() {
    testing::UnitTest::GetInstance()->listeners().Append(new FuzzFailureIsFinding);
    return true;
}

inline const bool fuzz_failures_installed = fuzz_install_failure_listener();

// Runs the program on the machine to its end, answering every box that
// waits for a key with Esc: at most rounds times seconds of virtual time.
template <class Machine>
void fuzz_run_out(Machine& vm, int rounds = 20, double seconds = 30) {
    for (int i = 0; i < rounds && !vm.finished(); ++i) {
        vm.run_for(seconds);
        if (!vm.finished()) vm.press("Esc");
    }
}
