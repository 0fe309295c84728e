// Received-line processing on the running program: connects and
// disconnects with the carrier, the connect bar, the tune, the connect log,
// the mail announcement question, and the monitor taking over.
#include "terminal/received.h"

#include <gtest/gtest.h>

#include "core/command_keys.h"
#include "harness/case_name.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "pms/session.h"
#include "screen/colour.h"
#include "script/script.h"
#include "terminal/heard.h"
#include "terminal/monitor.h"
#include "terminal/screens.h"

namespace {

class Received : public testing::Test {
protected:
    // The clock is set before the start so that the stamp in the connect log is known to the
    // minute. Both configuration files must also be there when the program starts.
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.write_file("vorn.cfg", main_settings());
        vm.write_file("pms/vornpms.cfg", "G0ABC\r\nTest PMS\r\n*\r\n>\r\n>\r\n>\r\nbeacon\r\nN\r\nTest\r\n");
        vm.set_clock(2024, 3, 5, 14, 3, 0);
        vm.start_vorn({"-C"});
        ASSERT_TRUE(vm.expect_main_screen());
    }
    // The text of the connect bar, without the blanks after it.
    std::string bar() const {
        // Takes screen columns 17 to 78 of row 4. If they are all blank, find_last_not_of gives
        // npos, npos + 1 wraps to 0, and the result is an empty string.
        std::string text = vm.row(4).substr(16, 62);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // Runs the machine until the bar holds exactly this call or the time is up. An empty call
    // waits for the bar to be cleared.
    bool bar_shows(const std::string& call, double seconds = 5) {
        return vm.run_until([&] { return bar() == call; }, seconds);
    }
    VirtualMachine vm;
};

}  // namespace

TEST_F(Received, ConnectShowsTheCallerLogsAndPlaysTheTune) {
    Station& s = vm.station("G4XYZ-7");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(bar_shows("G4XYZ-7")) << vm.dump();
    EXPECT_EQ(vm.attr_at(4, 17), colour_set.connect_text | 0x80) << "the bar blinks while the tune plays";
    EXPECT_EQ(pms.caller_call, "G4XYZ") << "the SSID is not part of the caller";
    EXPECT_EQ(screens.connect_shown, 1);
    vm.run_for(4);
    EXPECT_EQ(vm.attr_at(4, 17), colour_set.connect_text);
    ASSERT_EQ(vm.tones().size(), 6u);
    EXPECT_EQ(vm.tones()[0].hz, 500u);
    EXPECT_EQ(vm.tones()[1].hz, 800u);
    EXPECT_EQ(vm.read_file("vorn.log"), "05-Mar-24 14:03 CONNECTED to G4XYZ-7\r\n");
    EXPECT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r")) << "a station that called us is greeted";
    vm.run_for(3725);
    EXPECT_EQ(vm.row(2).substr(71, 6), "01:02:") << "the connection timer runs in the corner";
}

// Alt-B turns the bell off before the connect. The bar must still show the caller; only the tones
// are missing.
TEST_F(Received, BellOffConnectsSilently) {
    vm.press("Alt-B");
    vm.run_for(1);
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(bar_shows("G4XYZ")) << vm.dump();
    vm.run_for(5);
    EXPECT_TRUE(vm.tones().empty());
}

TEST_F(Received, DisconnectClearsTheBarOnlyOnceTheCarrierHasGone) {
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(5);
    vm.send(s, "this line says Disconnected and DISCONNECTED\r");
    vm.run_for(2);
    EXPECT_EQ(bar(), "G4XYZ") << "the carrier is still up";
    EXPECT_EQ(pms.caller_call, "G4XYZ");
    vm.disconnect(s);
    ASSERT_TRUE(bar_shows(""));
    EXPECT_EQ(pms.caller_call, "");
    EXPECT_EQ(screens.connect_shown, 0);
    EXPECT_NE(vm.read_file("vorn.log").find(" Disconnected\r\n"), std::string::npos);
}

TEST_F(Received, ConnectWhileTheBarIsHiddenStartsNoTimer) {
    vm.press("Alt-W");
    vm.run_for(1);
    ASSERT_EQ(screens.connect_bar_hidden, 1);
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(5);
    EXPECT_EQ(pms.caller_call, "G4XYZ");
    EXPECT_EQ(screens.connect_shown, 0);
    EXPECT_FALSE(vm.screen_contains("Connected To"));
}

// The mail announcement: answered, refused, or left for a minute.
struct MailCase {
    const char* what;
    const char* key;  // nullptr: no answer
    // Whether the mail script is expected to run. It is true for no answer too: when the minute is
    // over, the script starts as if the operator had said yes.
    bool starts_script;
};

void PrintTo(const MailCase& c, std::ostream* os) { *os << c.what; }

class MailQuestion : public Received, public testing::WithParamInterface<MailCase> {};

TEST_P(MailQuestion, AnsweredOrNot) {
    // A running script is stopped when the mail script is started, and the
    // mail script shows that it runs.
    vm.write_file("script/GB7XYZ.mai", "DISPLAY Collecting mail^M\r\n");
    script_run.script_file = dos_fopen(vm.home() + "vorn.cfg", "rt");
    Station& bbs = vm.station("GB7XYZ");
    bbs.send_ui("MAIL", "MAIL FOR G0ABC");
    ASSERT_TRUE(vm.expect_screen("You Have Mail Waiting At GB7XYZ"));
    EXPECT_TRUE(vm.screen_contains("Logon And Collect Mail ?"));
    if (GetParam().key) vm.press(GetParam().key);
    vm.run_for(GetParam().key ? 1 : 61);
    EXPECT_FALSE(vm.screen_contains("You Have Mail Waiting"));
    EXPECT_EQ(script_run.script_file == nullptr, GetParam().starts_script) << GetParam().what;
    EXPECT_EQ(vm.screen_contains("Collecting mail"), GetParam().starts_script) << vm.dump();
}

INSTANTIATE_TEST_SUITE_P(Answers, MailQuestion,
                         testing::Values(MailCase{"yes", "y", true}, MailCase{"no", "N", false},
                                         MailCase{"no answer", nullptr, true}),
                         case_name<MailCase>);

TEST_F(Received, WhileMonitoringConnectsAreNotTakenUp) {
    monitor.monitor_pair = {"G4DEF", "G8XYZ", 1};
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(5);
    EXPECT_EQ(pms.caller_call, "");
    EXPECT_EQ(bar(), "");
    EXPECT_EQ(history_line(HISTORY_LINES - 1).find("CONNECTED to G4XYZ"), 4u) << "the line still goes to the history";
}

// A connect text inside a connection that names nobody (a BBS's own
// "Connected to" line) leaves the caller in the bar.
TEST_F(Received, ConnectTextNamingNobodyLeavesTheBar) {
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(bar_shows("G4XYZ")) << vm.dump();
    for (const char* text : {"*** Connected to \r", "CONNECTED to\t \r"}) {
        vm.send(s, text);
        vm.run_for(2);
        EXPECT_EQ(bar(), "G4XYZ") << testing::PrintToString(std::string(text));
    }
    EXPECT_EQ(pms.caller_call, "G4XYZ");
}

// The identifier a caller is greeted with starts a line of its own, after
// the node's connect line, in the window as in the history.
TEST_F(Received, IdentifierFollowsTheConnectLineOnALineOfItsOwn) {
    Station& s = vm.station("G4XYZ");
    ASSERT_TRUE(vm.connect(s, "G0ABC"));
    ASSERT_TRUE(vm.expect_received(s, "[VORN-1.40-$]\r"));
    vm.run_for(2);
    int connect_row = 0;
    for (int r = 6; r <= 16; ++r)
        if (vm.row(r).rfind("*** CONNECTED to G4XYZ", 0) == 0) connect_row = r;
    ASSERT_NE(connect_row, 0) << vm.dump();
    EXPECT_EQ(vm.row(connect_row).find_last_not_of(' '), std::string("*** CONNECTED to G4XYZ").size() - 1) << vm.dump();
    EXPECT_EQ(vm.row(connect_row + 1).rfind("[VORN-1.40-$]", 0), 0u) << vm.dump();
}

namespace {

// What the received text left behind: every cell of the screen, every
// history line (one per processed line), the lines being collected, what the
// printer echoed and the bells rung.
struct ReceivedTrace {
    std::vector<uint16_t> cells;
    std::vector<std::string> history;
    std::string rx_line, match_line, printer;
    int bells = 0;
    bool operator==(const ReceivedTrace&) const = default;
};

// How a text reaches the program: all at once, or in pieces of so many
// bytes, each taken before the next is sent; watched, every byte goes
// through received_byte on its own, as before runs were taken.
struct Delivery {
    size_t piece;  // 0 for the whole text in one send
    bool watched;
};

// Runs a fresh station, lets G4XYZ connect and sends text as delivery says;
// with echo, the printer echoes what is received.
ReceivedTrace received_trace(const std::string& text, Delivery delivery, bool echo) {
    VirtualMachine vm;
    vm.node().set_own_call("G0ABC");
    vm.write_file("vorn.cfg", main_settings());
    vm.start_vorn({"-C"});
    EXPECT_TRUE(vm.expect_main_screen());
    Station& s = vm.station("G4XYZ");
    EXPECT_TRUE(vm.connect(s, "G0ABC"));
    vm.run_for(5);
    screens.printer_echo = echo ? 1 : 0;
    if (delivery.watched) {
        // A WHEN whose text never comes: the script watches every character.
        script_run.script_state = SCRIPT_WHEN;
        script_run.script_pattern = "\x01\x02";
    }
    size_t piece = delivery.piece ? delivery.piece : text.size();
    uint64_t end = vm.now_ms() + 200 * text.size() + 1000;
    for (size_t at = 0; at < text.size(); at += piece) {
        vm.send(s, text.substr(at, piece));
        vm.run_for(0.2);
    }
    // Every delivery ends at the same moment, so that the clock reads the same.
    vm.run_for(static_cast<double>(end - vm.now_ms()) / 1000);
    script_run.script_state = SCRIPT_NONE;
    ReceivedTrace t;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            t.cells.push_back(static_cast<uint16_t>(vm.attr_at(row, col) << 8 | vm.char_at(row, col)));
    for (int line = 0; line < HISTORY_LINES; ++line) t.history.push_back(history_line(line));
    t.rx_line = received_lines.rx_line;
    t.match_line = script_run.match_line;
    t.printer = vm.printer();
    t.bells = vm.bells();
    return t;
}

struct RunCase {
    const char* what;
    std::string text;
};

class ReceivedRuns : public testing::TestWithParam<RunCase> {};

std::string repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

}  // namespace

// Received text taken in runs shows, processes and collects what the same
// bytes one at a time did: whatever the pieces it arrives in, split at line
// ends, the wrap column, the full received line, escape sequences and CR LF
// pairs, on the screen and with the printer echoing it byte by byte.
TEST_P(ReceivedRuns, ShowWhatTheBytesOneByOneShow) {
    const std::string& text = GetParam().text;
    for (bool echo : {false, true}) {
        ReceivedTrace before = received_trace(text, {0, true}, echo);
        ASSERT_NE(before.history.back(), "") << "the text's lines reach processing";
        for (Delivery d :
             {Delivery{0, false}, Delivery{1, false}, Delivery{3, false}, Delivery{7, false}, Delivery{79, false}}) {
            ReceivedTrace after = received_trace(text, d, echo);
            EXPECT_EQ(after.cells, before.cells) << "pieces of " << d.piece << (echo ? ", echoed" : "");
            EXPECT_EQ(after.history, before.history) << "pieces of " << d.piece << (echo ? ", echoed" : "");
            EXPECT_EQ(after.rx_line, before.rx_line) << "pieces of " << d.piece;
            EXPECT_EQ(after.match_line, before.match_line) << "pieces of " << d.piece;
            EXPECT_EQ(after.printer, before.printer) << "pieces of " << d.piece;
            EXPECT_EQ(after.bells, before.bells) << "pieces of " << d.piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReceivedRuns,
    testing::Values(
        RunCase{"lines of every length about the wrap and the full line",
                "\r" + std::string(1, 'a') + "\r" + std::string(77, 'b') + "\r" + std::string(78, 'c') + "\r" +
                    std::string(79, 'd') + "\r" + std::string(80, 'e') + "\r" + std::string(81, 'f') + "\r" +
                    std::string(160, 'g') + "\r" + std::string(161, 'h') + "\r" + std::string(250, 'i') + "\r" +
                    "the last line has no end"},
        RunCase{"line ends as CR LF, LF CR and LF alone, with controls",
                repeated("one\r\ntwo\n\rthree\nfour\r\r\x07"
                         "bell\ttab\tstop back\b\bspace \x01\x1f\x7f\xb3\xdb high\r",
                         6)},
        RunCase{"ANSI colours, moves and saved cursors between the text",
                repeated("\x1b[1;31mred\x1b[0m plain \x1b[44mblue ground\x1b[0m\r\x1b[s\x1b[5;10Hmoved\x1b[u"
                         "\x1b[2A up \x1b[3B down\x1b[K erased \x1b[7mreversed\x1b[m\r",
                         5)},
        RunCase{"escapes that are not sequences, quoted strings and long sequences",
                repeated("\x1bXnot an escape \x1b\x1b[32mgreen \x1b[\"quoted; text\"p after\x1b['q'm "
                         "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20mlong\r",
                         4) +
                    "\x1b[31" + std::string(100, 'x') + "\r"},
        RunCase{"coloured lines longer than the line, colour across the wrap",
                repeated("\x1b[33m" + std::string(70, 'y') + "\x1b[34m" + std::string(30, 'z') + "\x1b[0m\r", 5)}),
    case_name<RunCase>);
