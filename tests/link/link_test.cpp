// The TNC link on the virtual machine: the byte primitives, the quiet wait and
// send_text with its caret escapes.
#include "link/link.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/core.h"
#include "harness/vm.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/capture.h"
#include "terminal/screens.h"

namespace {

// A machine whose terminal stream is stream 1 of a node called G0ABC, with a
// station G4XYZ connected to it.
class LinkTest : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.node().set_link_port(1);
        link_io.link_port = 1;
        dos_setvect(0x1C, tick_handler);
        window_create(1, 80, status_line);
        window_open(status_line, 18, 1);
        window_create(5, 80, input_window);
        window_open(input_window, 20, 1);
    }
    // Runs body on the program's thread until it returns.
    void run(std::function<void()> body, double seconds = 30) {
        vm.start([body] {
            body();
            return 0;
        });
        ASSERT_TRUE(vm.run_to_exit(seconds)) << vm.report();
    }
    Station& connected_station() {
        Station& s = vm.station("G4XYZ");
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        return s;
    }
    // Everything the stream holds for the program now.
    static std::string drain_text() {
        std::string got;
        for (int b; (b = link_read_char()) >= 0;) got += static_cast<char>(b);
        return got;
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(LinkTest, SendTextEscapesAndItsEnd) {
    struct Case {
        std::string text;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"R 12^M", "R 12\r"}, {"^^A", "^A"},      {"^a", "^a"},
        {"^[[0m", "\x1b[0m"}, {"ab\ncd", "ab"},   {std::string("ab\0cd", 5), "ab"},
        {"x^", "x^"},         {"^Z^@", "\x1a^@"},
    };
    Station& s = connected_station();
    run([&] {
        for (const Case& c : cases) {
            send_text(c.text, SEND_LINK);
            send_text("|", SEND_LINK);
        }
        send_text("^M", SEND_LINK);
    });
    std::string expected;
    for (const Case& c : cases) expected += c.sent + "|";
    expected += "\r";
    EXPECT_TRUE(vm.run_until([&] { return s.received().size() >= expected.size(); }, 5));
    EXPECT_EQ(s.received().substr(s.received().size() - expected.size()), expected);
}

TEST_F(LinkTest, CaretFullStopPausesHalfASecond) {
    Station& s = connected_station();
    uint64_t before = 0, after = 0;
    run([&] {
        before = pc_millis();
        send_text("a^.b^M", SEND_LINK);
        after = pc_millis();
    });
    EXPECT_EQ(after - before, 500u);
    EXPECT_TRUE(vm.run_until([&] { return s.received().find("ab") != std::string::npos; }, 5));
}

TEST_F(LinkTest, InputFileComesBeforeThePort) {
    vm.write_file("input.txt", "AB\r\n");
    Station& s = connected_station();
    vm.send(s, "Z");
    std::vector<int> got;
    bool open_after_three = false;
    run([&] {
        while (!link_data_ready()) pc_idle();
        link_io.link_input_file = dos_fopen(vm.home() + "input.txt", "rt");
        for (int i = 0; i < 3; ++i) got.push_back(link_read_char());
        open_after_three = link_io.link_input_file != nullptr;
        got.push_back(link_read_char());  // meets the end, closes, reads the port
    });
    EXPECT_EQ(got, (std::vector<int>{'A', 'B', '\r', '\r'})) << "the connect line's first byte comes after the file";
    EXPECT_TRUE(open_after_three) << "the file is closed on the call that meets its end";
    EXPECT_EQ(link_io.link_input_file, nullptr);
}

// The held bytes are those link_read_char gives next, left unread until taken
// (the status still counts them); while the input file is open none are
// held, so that the file's bytes come first, one at a time.
TEST_F(LinkTest, HeldBytesAreReadOnlyWhenTaken) {
    vm.write_file("input.txt", "F\n");
    Station& s = connected_station();
    std::string held, held_again, after_take, with_file, file_then_port;
    bool still_waiting = false;
    vm.start([&] {
        while (!link_data_ready()) pc_idle();
        pc_delay(1000);
        drain_text();  // the connect line
        while (!link_data_ready()) pc_idle();
        pc_delay(1000);
        held = link_received_held();
        held_again = link_received_held();
        link_received_take(4);
        still_waiting = (link_status(1) & LINK_DATA_READY) != 0;
        after_take = link_received_held();
        link_io.link_input_file = dos_fopen(vm.home() + "input.txt", "rt");
        with_file = link_received_held();
        for (int i = 0; i < 3; ++i) file_then_port += static_cast<char>(link_read_char());
        link_received_take(100);  // more than is held: the rest goes
        if (!link_received_held().empty() || link_read_char() >= 0) file_then_port += "?";
        return 0;
    });
    vm.run_for(3);
    vm.send(s, "one two\r");
    ASSERT_TRUE(vm.run_to_exit(10)) << vm.report();
    EXPECT_EQ(held, "one two\r");
    EXPECT_EQ(held_again, held) << "looking does not read";
    EXPECT_TRUE(still_waiting);
    EXPECT_EQ(after_take, "two\r");
    EXPECT_EQ(with_file, "") << "the input file's bytes come one at a time";
    EXPECT_EQ(file_then_port, "F\rt");
}

// The link takes what the node holds for a stream in one block: the bytes of
// a block stay with their stream when link_io.link_port moves, count as waiting in
// the status, and go when the stream is drained.
TEST_F(LinkTest, BytesTakenInABlockStayWithTheirStream) {
    Station& caller = connected_station();
    Station& mh = vm.station("G4MH");
    bool set_up = false;
    std::string first, other, rest, after_drain;
    bool held_counts = false, drained_is_empty = false;
    vm.start([&] {
        link_stream_setup(8, 2);
        set_up = true;
        while (!link_data_ready()) pc_idle();
        pc_delay(1000);
        drain_text();  // the connect line
        link_io.link_port = 2;
        drain_text();
        link_io.link_port = 1;
        while (!link_data_ready()) pc_idle();
        pc_delay(1000);
        first = std::string(1, static_cast<char>(link_read_char()));
        held_counts = (link_status(1) & LINK_DATA_READY) != 0;
        link_io.link_port = 2;
        other = drain_text();
        link_io.link_port = 1;
        rest = drain_text();
        while (!link_data_ready()) pc_idle();
        pc_delay(1000);
        after_drain = std::string(1, static_cast<char>(link_read_char()));
        link_drain(1);
        drained_is_empty = (link_status(1) & LINK_DATA_READY) == 0 && link_read_char() < 0;
        return 0;
    });
    ASSERT_TRUE(vm.run_until([&] { return set_up; }, 5));
    ASSERT_TRUE(vm.connect(mh, "MH"));
    vm.run_for(3);
    vm.send(caller, "one two three\r");
    vm.send(mh, "from the other stream\r");
    vm.run_for(3);
    vm.send(caller, "dropped by the drain\r");
    ASSERT_TRUE(vm.run_to_exit(10)) << vm.report();
    EXPECT_EQ(first, "o");
    EXPECT_TRUE(held_counts) << "the rest of the block is data waiting";
    EXPECT_EQ(other, "from the other stream\r");
    EXPECT_EQ(rest, "ne two three\r");
    EXPECT_EQ(after_drain, "d");
    EXPECT_TRUE(drained_is_empty) << "the drain throws away the block as well as the node's bytes";
}

TEST_F(LinkTest, QuietWaitReturnsAtEachByteAndAfterEightQuietTicks) {
    Station& s = connected_station();
    std::vector<int> results;
    uint64_t quiet_at = 0;
    bool ready = false;
    vm.start([&] {
        while (link_wait_quiet(8) == 0) {
        }
        ready = true;
        // Bytes a few ticks apart each end a wait with 0.
        while ((results.empty() || results.back() == 0) && results.size() < 20) results.push_back(link_wait_quiet(8));
        quiet_at = pc_millis();
        return 0;
    });
    ASSERT_TRUE(vm.run_until([&] { return ready; }, 5));
    uint64_t start = vm.now_ms();
    for (int i = 0; i < 3; ++i) {
        vm.run_for(0.2);
        vm.send(s, "x");
    }
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 1}));
    // Eight ticks counted from the last byte: between seven and eight tick periods.
    EXPECT_GE(quiet_at - start, 600u + 7 * 55u);
    EXPECT_LE(quiet_at - start, 600u + 8 * 55u);
}

TEST_F(LinkTest, KeyPressedWhileThePortIsBusyLosesTheByte) {
    Station& s = vm.station("G4XYZ");
    s.set_baud(1200);
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.write_file("upload.txt", "text");
    size_t sent = 0;
    vm.start([&] {
        capture.upload_active = 1;
        capture.upload_file = dos_fopen(vm.home() + "upload.txt", "rt");
        for (; sent < 4200; ++sent) link_send_char('y');
        return 0;
    });
    // The node holds 4 KiB for a slow station; then the port is busy and the
    // program waits, until a key is pressed.
    vm.run_for(0.5);
    EXPECT_FALSE(vm.finished());
    vm.press("a");
    ASSERT_TRUE(vm.run_to_exit(1));
    EXPECT_EQ(pc_key_count(), 1) << "the key stays for the main loop";
    EXPECT_EQ(capture.upload_active, 0) << "the upload stops";
    EXPECT_EQ(capture.upload_file, nullptr);
    vm.run_for(60);
    size_t ys = static_cast<size_t>(std::count(s.received().begin(), s.received().end(), 'y'));
    EXPECT_LT(ys, 4200u) << "the bytes that met the key are lost";
    EXPECT_GE(ys, 4096u);
}

// A block larger than the node holds for a slow station goes out whole and in
// order, the program waiting on the port between the parts it takes.
TEST_F(LinkTest, BlockSendWaitsForRoomAndKeepsTheOrder) {
    Station& s = vm.station("G4XYZ");
    s.set_baud(9600);
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    std::string text;
    for (int n = 0; text.size() < 10000; ++n) text += "line " + std::to_string(n) + " of the block\r";
    int16_t stalled = -1;
    run([&] {
        link_send_bytes(text);
        stalled = link_io.link_stalled;
    });
    ASSERT_TRUE(vm.expect_received(s, text, 60));
    EXPECT_EQ(stalled, 0);
}

// A block whose connection goes while it waits is given up with the rest of
// it: none of it reaches the node's command level.
TEST_F(LinkTest, BlockSendGivesUpWhenItsConnectionGoes) {
    Station& s = vm.station("G4XYZ");
    s.set_baud(1200);
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    std::string text(8000, 'y');
    for (size_t i = 100; i < text.size(); i += 100) text[i] = '\r';
    int16_t stalled = -1;
    std::string after;
    vm.start([&] {
        link_send_bytes(text);
        stalled = link_io.link_stalled;
        pc_delay(2000);
        after = drain_text();
        return 0;
    });
    vm.run_for(1);
    ASSERT_FALSE(vm.finished()) << "the port is full and the block waits";
    vm.disconnect(s);
    ASSERT_TRUE(vm.run_to_exit(30)) << vm.report();
    EXPECT_EQ(stalled, 1);
    EXPECT_EQ(after.find("NODE}"), std::string::npos) << after;
    EXPECT_NE(after.find("DISCONNECTED"), std::string::npos) << after;
}

TEST_F(LinkTest, StreamQueryOnAnEmptyStream) {
    std::string call = "junk";
    uint16_t state = 1;
    run([&] { state = link_stream_query(call, 2); });
    EXPECT_EQ(state, 0);
    EXPECT_EQ(call, "");
}

TEST_F(LinkTest, StreamQueryNamesTheCaller) {
    connected_station();
    std::string call;
    uint16_t state = 0;
    run([&] { state = link_stream_query(call, 1); });
    EXPECT_NE(state & LINK_INCOMING, 0);
    EXPECT_EQ(call, "G4XYZ");
}
