// UU coding against other coders: the uuencode and uudecode programs of
// GNU sharutils decode what this program encodes and encode what it decodes,
// byte for byte, and the strict decoder of Python's binascii takes every
// section this program writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harness/vm.h"
#include "screen/colour.h"
#include "transfer/uu.h"

namespace {

bool peer_installed() {
    return std::system("command -v uuencode >/dev/null 2>&1 && command -v uudecode >/dev/null 2>&1") == 0;
}

// Bytes of every value, in no pattern that a line would repeat.
std::string random_bytes(size_t n) {
    std::string bytes(n, '\0');
    uint32_t x = 2463534242u;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

class UuPeer : public testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        if (!peer_installed())
            GTEST_SKIP() << "uuencode and uudecode of GNU sharutils are not installed (scripts/deps.sh installs them)";
        colour_load_colour();
        data = random_bytes(GetParam());
        vm.write_file("data.bin", data);
    }
    // Runs a shell command in the home directory; its exit status.
    int peer(const std::string& command) const { return std::system(("cd '" + vm.home() + "' && " + command).c_str()); }
    // The program runs one dialog, answered by keys.
    void run(void (*dialog)(), const std::string& keys) {
        vm.start([dialog] {
            dialog();
            return 0;
        });
        vm.type(keys);
        ASSERT_TRUE(vm.run_to_exit(30)) << vm.dump();
        EXPECT_FALSE(vm.screen_contains("System Error")) << vm.dump();
    }
    VirtualMachine vm;
    std::string data;
};

TEST_P(UuPeer, SharutilsDecodesOurSection) {
    run(uu_encode, "data.bin\rOUT\r\b\b\b\b\r");
    ASSERT_EQ(peer("uudecode -o peer.bin OUT.u01 2>/dev/null"), 0);
    EXPECT_TRUE(vm.read_file("peer.bin") == data) << "the bytes differ";
}

// Decodes one section file with Python's binascii, which refuses a line
// whose characters beyond its bytes are not blanks, that is one whose pad
// bits are not zero; its bytes go to the standard output.
const char STRICT_DECODER[] =
    "python3 -c 'import binascii, sys\n"
    "lines = open(sys.argv[1], \"rb\").read().splitlines()\n"
    "start = next(i for i, l in enumerate(lines) if l.startswith(b\"begin \")) + 1\n"
    "sys.stdout.buffer.write(b\"\".join(binascii.a2b_uu(l) for l in lines[start:lines.index(b\"end\")]))'";

// A decoder of one section file: the command, which the file's name follows.
struct SectionDecoder {
    const char* name;
    const char* installed;  // shell test for the program
    std::string command;    // writes the bytes to piece.bin
};

const SectionDecoder SECTION_DECODERS[] = {
    {"sharutils uudecode", "command -v uudecode", "uudecode -o piece.bin"},
    {"Python binascii", "command -v python3", std::string(STRICT_DECODER) + " >piece.bin"},
};

// Each section is a file of its own for another decoder: the pieces joined
// give the file back.
TEST_P(UuPeer, OtherDecodersDecodeEachOfOurSections) {
    run(uu_encode, "data.bin\rOUT\r\b\b\b\b1000\r");
    size_t sections = (data.size() + 999) / 1000;
    EXPECT_FALSE(vm.file_exists("OUT.u" + std::string(sections + 1 < 10 ? "0" : "") + std::to_string(sections + 1)));
    for (const SectionDecoder& decoder : SECTION_DECODERS) {
        if (peer(std::string(decoder.installed) + " >/dev/null 2>&1") != 0)
            GTEST_SKIP() << decoder.name << " is not installed (scripts/deps.sh installs it)";
        std::string joined;
        for (size_t j = 1; j <= sections; ++j) {
            std::string name = "OUT.u" + std::string(j < 10 ? "0" : "") + std::to_string(j);
            ASSERT_EQ(peer(decoder.command + " " + name + " 2>/dev/null"), 0) << decoder.name << " refuses " << name;
            joined += vm.read_file("piece.bin");
        }
        EXPECT_TRUE(joined == data) << decoder.name << ": the bytes differ";
    }
}

TEST_P(UuPeer, WeDecodeTheFileOfSharutils) {
    ASSERT_EQ(peer("uuencode data.bin restored.bin > peer.uue"), 0);
    run(uu_decode, "peer.uue\r");
    EXPECT_TRUE(vm.read_file("restored.bin") == data) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(FileSizes, UuPeer, testing::Values(1, 2, 45, 46, 4096, 10000, 10001),
                         [](const testing::TestParamInfo<size_t>& test_info) {
                             return "bytes_" + std::to_string(test_info.param);
                         });

}  // namespace
