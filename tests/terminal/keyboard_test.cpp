// Keyboard input: the type-ahead and its escapes, the upload source, the
// input line and its ring of sent lines.
#include "terminal/keyboard.h"

#include <gtest/gtest.h>

#include "harness/vm.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "terminal/capture.h"
#include "terminal/screens.h"

namespace {

// Drives the keyboard code on the virtual machine with a status line and an input window open. The
// code under test runs in the function given to vm.start, while the test body presses keys or
// plays the connected station and then runs the machine until that function returns. read_key
// draws on played text, an upload file or the operator; terminal_key takes single keys, builds the
// input line, sends to the station and files finished lines in the ring. Results are read from the
// global terminal_keyboard, which the code shares.
class KeyboardTest : public testing::Test {
protected:
    void SetUp() override {
        colour_load_colour();
        ansi_reset();
        window_create(1, 80, status_line);
        window_open(status_line, 18, 1);
        window_create(5, 80, input_pane);
        input_window = input_pane;
        // The last of the five rows, counted from 0; with the window opened at row 20 it is row 24
        // of the screen.
        input_window->cur_row = 4;
        window_open(input_window, 20, 1);
        vm.node().set_own_call("G0ABC");
        vm.node().set_link_port(1);
    }
    // The key codes read_key gives for a played text, until it is used up.
    std::vector<int> play(const std::string& text) {
        std::vector<int> keys;
        vm.start([&] {
            typeahead_insert(text);
            while (terminal_keyboard.typeahead_playing == 1) {
                int k = read_key();
                // A 0 while text still plays is kept, since unknown names and pauses give one. The
                // 0 that comes as the text runs out is only its end and is dropped.
                if (terminal_keyboard.typeahead_playing == 1 || k != 0) keys.push_back(k);
            }
            return 0;
        });
        EXPECT_TRUE(vm.run_to_exit(10));
        return keys;
    }
    Station& caller() {
        Station& s = vm.station("G4XYZ");
        EXPECT_TRUE(vm.connect(s, "G0ABC"));
        return s;
    }
    VirtualMachine vm;
};

}  // namespace

// Keys in braces come as minus their scan code, and a bare number is taken as that code: {45}
// equals {AX}. {AF3} is Alt-F3 but {AF} is Alt-F. An unknown name such as {XYZ} or {F0} gives a
// single 0. "{{" and "^^" give the character itself, ^A gives 1, and a caret before a small letter
// stays an ordinary caret.
TEST_F(KeyboardTest, TypeAheadEscapes) {
    struct Case {
        std::string text;
        std::vector<int> keys;
    };
    for (const Case& c : std::vector<Case>{
             {"R 12^M", {82, 32, 49, 50, 13}},
             {"{CF1}{SF10}{F10}{AF3}{AF}{AX}{CE}{45}", {-94, -93, -68, -106, -33, -45, -79, -45}},
             {"{{x", {'{', 'x'}},
             {"{PU}{PD}{XYZ}a", {-73, -81, 0, 'a'}},
             {"{F0}{CF}{SF0}", {0, 0, 0}},
             {"^^^A^[^z", {'^', 1, 27, '^', 'z'}},
             {"{CU}{CD}{CL}{CR}{CH}", {-72, -80, -75, -77, -71}},
         })
        EXPECT_EQ(play(c.text), c.keys) << c.text;
}

// read_key spends the half second itself and then returns 0 once, so the list has one 0 between
// the letters. The other reads take no time, hence exactly 500.
TEST_F(KeyboardTest, CaretFullStopDeliversNothingForHalfASecond) {
    uint64_t start = vm.now_ms();
    EXPECT_EQ(play("a^.b"), (std::vector<int>{'a', 0, 'b'}));
    EXPECT_EQ(vm.now_ms() - start, 500u);
}

TEST_F(KeyboardTest, PlayedTextHoldsBackTheOperatorsKeys) {
    std::vector<int> keys;
    vm.start([&] {
        typeahead_insert("xy");
        // The first three reads wait until a key comes. The fourth takes what it gets at once, and
        // its 0 shows that nothing is left over after Q.
        for (int i = 0; i < 4; ++i) {
            int k;
            while ((k = read_key()) == 0 && i < 3) pc_idle();
            keys.push_back(k);
        }
        return 0;
    });
    vm.press("Q");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(keys, (std::vector<int>{'x', 'y', 'Q', 0}));
}

// New text goes in at the point of reading: after 'a' has been read, "bc" is left and becomes
// "XYbc".
TEST_F(KeyboardTest, InsertDuringAnInsertGoesFirst) {
    std::vector<int> keys;
    vm.start([&] {
        typeahead_insert("abc");
        keys.push_back(read_key());
        typeahead_insert("XY");
        while (terminal_keyboard.typeahead_playing == 1) {
            int k = read_key();
            if (k) keys.push_back(k);
        }
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(keys, (std::vector<int>{'a', 'X', 'Y', 'b', 'c'}));
}

// An insert is taken whole or not at all. 1000 + 24 + 1 for the NUL is 1025, one too many, and the
// buffer stays at 1000; with 23 it is exactly 1024.
TEST_F(KeyboardTest, InsertThatDoesNotFitIsRefused) {
    typeahead_reset();
    typeahead_insert(std::string(1000, 'a'));
    typeahead_insert(std::string(24, 'b'));
    EXPECT_EQ(terminal_keyboard.typeahead_buffer.size(), 1000u) << "1024 bytes with the NUL would not hold both";
    typeahead_insert(std::string(23, 'b'));
    EXPECT_EQ(terminal_keyboard.typeahead_buffer.size(), 1023u);
}

TEST_F(KeyboardTest, ExtendedKeysComeAsMinusTheirScanCode) {
    std::vector<int> keys;
    vm.start([&] {
        while (keys.size() < 3) {
            int k = read_key();
            if (k) keys.push_back(k);
            else pc_idle();
        }
        return 0;
    });
    vm.press("Alt-X");
    vm.press("F1");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(keys, (std::vector<int>{-45, -59, 13}));
}

// The four bytes give three keys, as CR LF comes as a single 13. The fourth read meets the end of
// the file, returns 0, switches the upload off and shows that in the status line.
TEST_F(KeyboardTest, UploadFileIsTypedThenEnds) {
    vm.write_file("up.txt", "ab\r\n");
    vm.start([&] {
        capture.upload_file = dos_fopen(vm.home() + "up.txt", "rt");
        capture.upload_active = 1;
        capture.upload_length = 4;
        std::vector<int> keys;
        for (int i = 0; i < 4; ++i) keys.push_back(read_key());
        EXPECT_EQ(keys, (std::vector<int>{'a', 'b', 13, 0}));
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(capture.upload_active, 0);
    EXPECT_EQ(vm.row(18).substr(46, 5), ">OFF>");
}

// The 80th character ends the line without Enter. The 81st has i = 80, and 80 % 26 = 2 makes it
// 'c'.
TEST_F(KeyboardTest, EightyCharactersCompleteTheLine) {
    Station& s = caller();
    vm.start([] {
        for (int i = 0; i < 81; ++i) terminal_key('a' + i % 26);
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(terminal_keyboard.sent_lines[0].size(), 80u);
    EXPECT_EQ(terminal_keyboard.input_line, "c") << "the 81st character starts the next line";
    EXPECT_EQ(terminal_keyboard.sent_next, 1);
    vm.run_until([&] { return s.received().size() >= 81; }, 5);
}

// The backspace has nothing to remove, so the stored line is just "x", but the station still
// receives the byte.
TEST_F(KeyboardTest, BackspaceOnAnEmptyLineIsStillSentAndEchoed) {
    Station& s = caller();
    s.clear_received();
    vm.start([] {
        terminal_key(8);
        terminal_key('x');
        terminal_key(13);
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(terminal_keyboard.sent_lines[0], "x");
    EXPECT_TRUE(vm.expect_received(s, "\bx\r"));
}

// The lines are 'A' to 'Q'. The 17th goes back to slot 0, which leaves the next free slot at 17 -
// 16 = 1 and 'P' in slot 15.
TEST_F(KeyboardTest, RingKeepsTheLastSixteenLines) {
    caller();
    vm.start([] {
        for (int line = 0; line < 17; ++line) {
            terminal_key('A' + line);
            terminal_key(13);
        }
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(terminal_keyboard.sent_next, 1);
    EXPECT_EQ(terminal_keyboard.sent_lines[0], "Q") << "the 17th line overwrites the first";
    EXPECT_EQ(terminal_keyboard.sent_lines[15], "P");
}

// The keys are written on row 24, and the return moves them up to row 23. With the echo off, 'z'
// must leave row 24 blank.
TEST_F(KeyboardTest, LocalEchoShowsTheKeysInTheInputWindow) {
    caller();
    vm.start([] {
        for (char c : std::string("hi\r")) terminal_key(c);
        terminal_keyboard.local_echo = 0;
        terminal_key('z');
        return 0;
    });
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.row(23).substr(0, 2), "hi");
    EXPECT_EQ(vm.row(24).substr(0, 1), " ");
}
