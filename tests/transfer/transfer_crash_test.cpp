// A YAPP download and a UU decode through a stop of the program at every
// file step, each step in turn, and through a full disc or an I/O error at
// every write. After a stop, the file made holds what was sent (or encoded)
// up to some point and nothing else; after a failed write there is no file;
// and a file the sender heard acknowledged is there whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/state.h"
#include "core/core.h"
#include "harness/case_name.h"
#include "harness/vm.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "screen/colour.h"
#include "terminal/screens.h"
#include "transfer/uu.h"
#include "transfer/uu_codec.h"
#include "transfer/write_faults.h"
#include "transfer/yapp.h"
#include "transfer/yapp_peer.h"
#include "transfer/yapp_window.h"

namespace {

using namespace write_faults;
using namespace yapp_test;

std::string pattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256 + 7) & 0xFF);
    return bytes;
}

bool is_prefix(const std::string& part, const std::string& whole) { return whole.compare(0, part.size(), part) == 0; }

// Runs operation on the program's thread, with what start-up prepares, stopped
// at a file step (0: none): true when it stopped there.
bool run_stopped_at(VirtualMachine& vm, long step, const std::function<void()>& operation,
                    const std::function<void()>& drive) {
    bool stopped = false;
    vm.start([&] {
        program.home_dir = vm.home();
        link_io.link_port = 1;
        dos_setvect(0x1C, tick_handler);
        colour_load_colour();
        main_screen_build();
        pc_delay(1000);
        while (link_read_char() >= 0) {
        }
        dos_set_critical_handler(counting_handler);
        dos_test_crash_at_step(step);
        try {
            operation();
        } catch (const DosCrash&) {
            stopped = true;
        }
        dos_test_crash_at_step(0);
        dos_set_critical_handler(nullptr);
        return 0;
    });
    drive();
    EXPECT_TRUE(vm.run_to_exit(600)) << vm.report();
    return stopped;
}

// ---- YAPP ----------------------------------------------------------------------------

const std::string YAPP_DATA = pattern(1000);  // four data packets

// What the sender heard of one download of YAPP_DATA as IN.BIN.
struct download {
    bool stopped = false;
    bool acknowledged = false;  // AF came: the file was taken
    std::string file;           // what IN.BIN holds afterwards; "-" when it is not there
};

// One download, stopped at a file step or with a fault at the nth write;
// the sender acknowledges a cancel unless answer_cancel is false.
download yapp_download_at(long step, int fault, bool lasting, int nth = 0, bool answer_cancel = true) {
    VirtualMachine vm;
    vm.node().set_own_call("G0ABC");
    vm.node().set_link_port(1);
    Station& s = vm.station("G4XYZ");
    EXPECT_TRUE(vm.connect(s, "G0ABC"));
    YappPeer peer(vm, s);
    download d;
    d.stopped = run_stopped_at(
        vm, step,
        [&] {
            dos_test_fail_write(nth, fault, lasting);
            yapp_download(input_window);
            dos_test_fail_write(0, 0);
        },
        [&] {
            vm.run_for(2);
            vm.type("IN.BIN\r");
            d.acknowledged = peer.offer("IN.BIN", YAPP_DATA, answer_cancel);
        });
    dos_test_fail_write(0, 0);
    d.file = vm.file_exists("IN.BIN") ? vm.read_file("IN.BIN") : "-";
    return d;
}

TEST(TransferCrash, YappDownloadStoppedAtEachStepKeepsWhatArrivedAndLosesNothingAcknowledged) {
    long step = 1;
    for (;; ++step) {
        download d = yapp_download_at(step, 0, false);
        std::string what = "stopped at step " + std::to_string(step);
        if (d.file != "-") {
            EXPECT_TRUE(is_prefix(d.file, YAPP_DATA)) << what << ": the file holds only what was sent, in order";
        }
        if (d.acknowledged) {
            EXPECT_EQ(d.file, YAPP_DATA) << what << ": an acknowledged file is whole";
        }
        if (!d.stopped) {
            EXPECT_TRUE(d.acknowledged) << what;
            break;
        }
        EXPECT_FALSE(d.acknowledged) << what << ": a stopped program acknowledges nothing after the stop";
    }
    EXPECT_GE(step, 6) << "the open, four writes and the close are steps";
}

// A full disc or an I/O error at a write, answered as told.
class TransferFault : public testing::TestWithParam<WriteFaultCase> {
protected:
    void SetUp() override {
        box_answer = GetParam().answer;
        colour_load_colour();
    }
    void TearDown() override { box_answer = CRITICAL_IGNORE; }
};

TEST_P(TransferFault, YappDownloadAtEachWriteAcknowledgesOnlyAWholeFile) {
    const WriteFaultCase& c = GetParam();
    for (int nth = 1; nth <= 4; ++nth) {
        std::string what = std::string(c.what) + " at write " + std::to_string(nth);
        boxes = 0;
        download d = yapp_download_at(0, c.fault, c.lasting, nth);
        EXPECT_EQ(boxes, 1) << what << ": the operator is asked once";
        EXPECT_EQ(d.acknowledged, c.stored) << what;
        if (c.stored) {
            EXPECT_EQ(d.file, YAPP_DATA) << what;
        } else {
            EXPECT_EQ(d.file, "-") << what << ": a transfer that did not complete leaves no file";
        }
    }
}

// The receiver cancels on a failed write and the sender never acknowledges
// the cancel: the wait for it runs out, a time-out that would keep what came,
// but what came has a gap, and the file goes all the same.
TEST(TransferCrash, YappDownloadWhoseWriteFailedLeavesNoFileWhenTheCancelTimesOut) {
    colour_load_colour();
    box_answer = CRITICAL_IGNORE;
    download d = yapp_download_at(0, DOS_FAULT_FULL, true, 2, false);
    EXPECT_FALSE(d.acknowledged);
    EXPECT_EQ(d.file, "-");
}

// ---- UU ----------------------------------------------------------------------------------

// Three write blocks of decoded bytes, in one uuencoded file.
const std::string UU_DATA = pattern(150000);

std::string uu_file() {
    std::string text = "begin 644 OUT.BIN\r\n";
    std::string padded = UU_DATA + std::string(3, '\0');
    for (size_t at = 0; at < UU_DATA.size(); at += UU_LINE_BYTES) {
        int n = static_cast<int>(std::min<size_t>(UU_LINE_BYTES, UU_DATA.size() - at));
        uu_encode_line(reinterpret_cast<const uint8_t*>(padded.data() + at), n, text);
        text += "\r\n";
    }
    return text + "`\r\nend\r\n";
}

struct decoding {
    bool stopped = false;
    std::string source;
    std::string out;  // "-" when OUT.BIN is not there
};

decoding uu_decode_at(long step, int fault, bool lasting, int nth = 0) {
    VirtualMachine vm;
    const std::string source = uu_file();
    vm.write_file("IN.UUE", source);
    decoding d;
    d.stopped = run_stopped_at(
        vm, step,
        [&] {
            dos_test_fail_write(nth, fault, lasting);
            uu_decode_file("IN.UUE");
            dos_test_fail_write(0, 0);
        },
        [&] {
            for (int i = 0; i < 5 && !vm.finished(); ++i) {
                vm.run_for(5);
                vm.press("Esc");
            }
        });
    dos_test_fail_write(0, 0);
    d.source = vm.read_file("IN.UUE");
    d.out = vm.file_exists("OUT.BIN") ? vm.read_file("OUT.BIN") : "-";
    return d;
}

TEST(TransferCrash, UuDecodeStoppedAtEachStepLeavesItsSourceAndAPrefixOfTheFile) {
    long step = 1;
    for (;; ++step) {
        decoding d = uu_decode_at(step, 0, false);
        std::string what = "stopped at step " + std::to_string(step);
        EXPECT_EQ(d.source, uu_file()) << what;
        if (d.out != "-") {
            EXPECT_TRUE(is_prefix(d.out, UU_DATA)) << what;
        }
        if (!d.stopped) {
            EXPECT_EQ(d.out, UU_DATA) << what;
            break;
        }
    }
    EXPECT_GE(step, 5) << "the create, three writes and the close are steps";
}

TEST_P(TransferFault, UuDecodeAtEachWriteStoresTheOutputWholeOrNotAtAll) {
    const WriteFaultCase& c = GetParam();
    for (int nth = 1; nth <= 3; ++nth) {
        std::string what = std::string(c.what) + " at write " + std::to_string(nth);
        boxes = 0;
        decoding d = uu_decode_at(0, c.fault, c.lasting, nth);
        EXPECT_EQ(boxes, 1) << what;
        EXPECT_EQ(d.source, uu_file()) << what;
        EXPECT_EQ(d.out, c.stored ? UU_DATA : "-") << what << ": the output whole, or none";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, TransferFault, WRITE_FAULTS, case_name<WriteFaultCase>);

}  // namespace
