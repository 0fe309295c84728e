// UU coding of a 10 MB file: this program's encoder and decoder beside the
// uuencode and uudecode of GNU sharutils on the same file in the same run.
// The other coder runs as a program, so every figure is real (wall) time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_host.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "screen/colour.h"
#include "transfer/uu.h"

namespace {

constexpr long FILE_BYTES = 10L * 1024 * 1024;

// A home holding big.bin (10 MB of every byte value) and big.uue, the other
// coder's encoding of it, whose begin line names out.bin.
struct Workbench {
    BenchHost host;
    std::string dir;
    bool peer = false;

    Workbench() {
        char pattern[] = "/tmp/vorn-uu-bench-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        pc_set_host(&host);
        dos_set_home(dir);
        colour_load_colour();
        std::string bytes(static_cast<size_t>(FILE_BYTES), '\0');
        uint32_t x = 2463534242u;
        for (char& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<char>(x >> 24);
        }
        std::ofstream(dir + "big.bin", std::ios::binary) << bytes;
        peer = std::system("command -v uuencode >/dev/null 2>&1 && command -v uudecode >/dev/null 2>&1") == 0;
        if (peer) run("uuencode big.bin out.bin > big.uue");
    }
    ~Workbench() { std::filesystem::remove_all(dir); }

    // A command of the other coder, run in the home.
    int run(const std::string& command) const { return std::system(("cd '" + dir + "' && " + command).c_str()); }
};

Workbench& bench() {
    static Workbench w;
    return w;
}

// One section of the whole file, as the other coder writes it.
void BM_UuEncode(benchmark::State& state) {
    bench();
    for (auto _ : state) {
        DosFile* f = dos_fopen("big.bin", "rb");
        uu_encode_file(f, "big.bin", "ours", FILE_BYTES);
        dos_fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_UuEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SharutilsUuencode(benchmark::State& state) {
    if (!bench().peer) {
        state.SkipWithError("uuencode of GNU sharutils is not installed");
        return;
    }
    for (auto _ : state) bench().run("uuencode big.bin big.bin > peer.uue");
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_SharutilsUuencode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both decoders read the same file: the other coder's big.uue.
void BM_UuDecode(benchmark::State& state) {
    if (!bench().peer) {
        state.SkipWithError("uuencode of GNU sharutils is not installed to make the file");
        return;
    }
    for (auto _ : state) uu_decode_file("big.uue");
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_UuDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SharutilsUudecode(benchmark::State& state) {
    if (!bench().peer) {
        state.SkipWithError("uudecode of GNU sharutils is not installed");
        return;
    }
    for (auto _ : state) bench().run("uudecode -o peer.bin big.uue");
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_SharutilsUudecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
