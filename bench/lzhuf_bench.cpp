// The compression of compressed forwarding on mail: the ten 2 KB messages of
// the forwarding benchmark (the first 20 KB of the project's README, lines
// ended CR LF as a compressed message carries them), each compressed on its
// own as the batch session sends it. It reports the compressed share of the
// text and, beside it, gzip -9's share of the same pieces (gzip run as a
// program, once); the time is this program's, for all ten.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "forward/lzhuf.h"
#include "forward/real_station.h"

namespace {

using real_station::read_text;

constexpr size_t MESSAGES = 10;
constexpr size_t MESSAGE_BYTES = 2048;

std::vector<std::string> messages() {
    std::string text = read_text((std::filesystem::path(__FILE__).parent_path().parent_path() / "README.md").string());
    std::vector<std::string> all;
    for (size_t i = 0; i < MESSAGES && (i + 1) * MESSAGE_BYTES <= text.size(); ++i) {
        std::string piece;
        for (char c : text.substr(i * MESSAGE_BYTES, MESSAGE_BYTES))
            piece += c == '\n' ? std::string("\r\n") : std::string(1, c);
        all.push_back(piece);
    }
    return all;
}

// gzip -9's size for the text, 0 when gzip cannot be run.
size_t gzip_size(const std::string& text) {
    std::string path = std::filesystem::temp_directory_path() / "vorn-lzhuf-bench.txt";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    FILE* p = ::popen(("gzip -9 -n -c " + path + " | wc -c").c_str(), "r");
    size_t size = 0;
    if (p && std::fscanf(p, "%zu", &size) != 1) size = 0;
    if (p) ::pclose(p);
    std::filesystem::remove(path);
    return size;
}

void BM_CompressTenMessagesOfMail(benchmark::State& state) {
    std::vector<std::string> texts = messages();
    if (texts.size() != MESSAGES) {
        state.SkipWithError("no README beside the benchmark's source to take the messages from");
        return;
    }
    size_t text = 0, compressed = 0, gzip = 0;
    for (const std::string& t : texts) {
        text += t.size();
        gzip += gzip_size(t);
    }
    for (auto _ : state) {
        compressed = 0;
        for (const std::string& t : texts) compressed += lzhuf_encode(t).size();
        benchmark::DoNotOptimize(compressed);
    }
    state.counters["compressed_share"] = static_cast<double>(compressed) / static_cast<double>(text);
    state.counters["gzip_share"] = static_cast<double>(gzip) / static_cast<double>(text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text));
}
BENCHMARK(BM_CompressTenMessagesOfMail)->Unit(benchmark::kMillisecond);

}  // namespace
