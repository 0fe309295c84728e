// The monitor header parser and the two heard lists it feeds: which lines
// count, what is stored, the order of the lists and their limits, and lines
// off the air that must change nothing.
#include "terminal/heard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/config.h"
#include "harness/vm.h"
#include "platform/dos.h"
#include "pms/settings.h"
#include "screen/ansi.h"
#include "screen/window.h"
#include "script/script.h"
#include "terminal/monitor.h"
#include "terminal/screens.h"

namespace {

// Feeds monitor lines straight to the header parser and to the two functions that note pairs and
// stations, then reads the result from the global heard. Tables of single lines settle which ones
// count; the other tests build up lists to check order, repeats and limits. The last part sends
// thousands of random lines through the same functions and the monitor, and checks the lists after
// each. As this state is global, every fixture resets it first.
void reset_heard_state() {
    heard_reset();
    monitor_reset();
    cfg.gmt_offset = 0;
}

// The calls of the used heard_list entries, newest first.
std::vector<std::string> heard_calls() {
    std::vector<std::string> calls;
    // An empty call marks an unused entry. Index 0 is the newest, so the order of the array is
    // kept as it is.
    for (const heard_station& h : heard.heard_list)
        if (!h.call.empty()) calls.push_back(h.call);
    return calls;
}

// The used heard_connects entries as "SRC>DEST", newest first.
std::vector<std::string> heard_pairs() {
    std::vector<std::string> pairs;
    // An empty source marks an unused pair. The direction is kept, which lets a test see which way
    // the latest frame went.
    for (const heard_pair& p : heard.heard_connects)
        if (!p.source.empty()) pairs.push_back(p.source + ">" + p.destination);
    return pairs;
}

// A header line as the node writes it.
std::string header(const std::string& src, const std::string& dest, int port = 1) {
    // " Port=" serves both lists: its " P" is what the header parser looks for, and the number
    // after it is the port the station list stores.
    return src + ">" + dest + " Port=" + std::to_string(port) + " <I C S0 R0>:";
}

}  // namespace

// ---- The parser -------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    const char* line;
    bool is_header;
    // Both calls are expected empty when the line is no header. An empty source alone does not
    // make it one: ">G0ABC Port=1" still counts.
    const char* source;
    const char* destination;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeardHeaderParse : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeardHeaderParse, TakesTheLineApart) {
    const HeaderCase& c = GetParam();
    monitor_header h = monitor_header_parse(c.line);
    EXPECT_EQ(h.is_header, c.is_header);
    EXPECT_EQ(h.source, c.source);
    EXPECT_EQ(h.destination, c.destination);
}

// A header needs a ">" and a " P" after it; the source ends at the arrow, the destination at the
// first comma or " P". If a comma follows the arrow, the " P" must come after that comma. So
// "G4DEF>G0ABC Port=1 <UI C>:yes, no" is refused, because the comma in its text has no " P" behind
// it. "cmd:" is taken off as often as it is repeated, but only at the start and in small letters.
INSTANTIATE_TEST_SUITE_P(
    Heard, HeardHeaderParse,
    testing::Values(HeaderCase{"InformationFrame", "G4DEF>G0ABC Port=1 <I C S0 R1>:", true, "G4DEF", "G0ABC"},
                    HeaderCase{"ConnectFrameWithoutColon", "G4DEF>G0ABC Port=1 <SABM P>", true, "G4DEF", "G0ABC"},
                    HeaderCase{"UiFrame", "GB7XYZ>MAIL Port=1 <UI C>:", true, "GB7XYZ", "MAIL"},
                    HeaderCase{"Digipeaters", "G4DEF>G0ABC,G2BBB,G1AAA Port=1 <I C S0 R0>:", true, "G4DEF", "G0ABC"},
                    HeaderCase{"SsidsKept", "G4DEF-12>G0ABC-1 Port=1 <UA F>", true, "G4DEF-12", "G0ABC-1"},
                    HeaderCase{"OnePrompt", "cmd:G4DEF>G0ABC Port=1 <UA F>", true, "G4DEF", "G0ABC"},
                    HeaderCase{"PromptsRepeated", "cmd:cmd:cmd:G4DEF>G0ABC Port=1 <UA F>", true, "G4DEF", "G0ABC"},
                    HeaderCase{"PromptNotAtTheStart", "xcmd:G4DEF>G0ABC Port=1", true, "xcmd:G4DEF", "G0ABC"},
                    HeaderCase{"PromptInCapitals", "CMD:G4DEF>G0ABC Port=1", true, "CMD:G4DEF", "G0ABC"},
                    HeaderCase{"BarePIsEnough", "G4DEF>G0ABC P", true, "G4DEF", "G0ABC"},
                    HeaderCase{"EmptySource", ">G0ABC Port=1", true, "", "G0ABC"},
                    HeaderCase{"NoArrow", "G4DEF G0ABC Port=1 <UA F>", false, "", ""},
                    HeaderCase{"NoSpaceP", "G4DEF>G0ABC <I C S0 R0>:", false, "", ""},
                    HeaderCase{"PBeforeTheArrowOnly", "G4DEF Port=1>G0ABC", false, "", ""},
                    HeaderCase{"CommaWithoutPAfterIt", "G4DEF>G0ABC,G2BBB", false, "", ""},
                    HeaderCase{"PBeforeTheCommaOnly", "G4DEF>G0ABC Port=1 <UI C>:yes, no", false, "", ""},
                    HeaderCase{"OnlyAPrompt", "cmd:", false, "", ""}, HeaderCase{"Empty", "", false, "", ""}),
    [](const testing::TestParamInfo<HeaderCase>& test_info) { return std::string(test_info.param.name); });

// ---- The connections heard ----------------------------------------------------------

class HeardConnects : public testing::Test {
protected:
    void SetUp() override { reset_heard_state(); }
};

struct CallLengthCase {
    const char* name;
    const char* line;
    // Separate from the announcer because the two can differ: a frame to BEACON notes no pair but
    // still sets the announcer.
    bool pair_noted;
    // Empty when the line leaves mail_announcer as the reset made it.
    const char* announcer;
};

void PrintTo(const CallLengthCase& c, std::ostream* os) { *os << c.name; }

// Built on HeardConnects so that its reset runs before every line of the table.
class HeardConnectsLine : public HeardConnects, public testing::WithParamInterface<CallLengthCase> {};

TEST_P(HeardConnectsLine, NotesThePairAndTheAnnouncer) {
    const CallLengthCase& c = GetParam();
    note_heard_connect(c.line);
    // One line can add one pair at most, and the list starts empty, so the size tells whether it
    // was noted.
    EXPECT_EQ(heard_pairs().size(), c.pair_noted ? 1u : 0u);
    EXPECT_EQ(heard.mail_announcer, c.announcer);
}

// Calls of three to nine characters count, SSID included. A source outside that range stops
// everything; a bad destination stops only the pair. BEACON, MAIL, NODES and QST are no partners
// of a connection, but only as whole words in capitals: MAILBOX and qst are stored. Digipeaters
// are cut off before that comparison, so "QST,G1AAA" is still QST.
INSTANTIATE_TEST_SUITE_P(
    Heard, HeardConnectsLine,
    testing::Values(CallLengthCase{"SourceOfTwo", "G4>G0ABC Port=1 <I C S0 R0>:", false, ""},
                    CallLengthCase{"SourceOfThree", "G4D>G0ABC Port=1 <I C S0 R0>:", true, "G4D"},
                    CallLengthCase{"SourceOfNine", "G4DEF-123>G0ABC Port=1 <I C S0 R0>:", true, "G4DEF-123"},
                    CallLengthCase{"SourceOfTen", "G4DEF-1234>G0ABC Port=1 <I C S0 R0>:", false, ""},
                    CallLengthCase{"DestinationOfTwo", "G4DEF>G0 Port=1 <I C S0 R0>:", false, "G4DEF"},
                    CallLengthCase{"DestinationOfNine", "G4DEF>G0ABC-123 Port=1 <I C S0 R0>:", true, "G4DEF"},
                    CallLengthCase{"DestinationOfTen", "G4DEF>G0ABC-1234 Port=1 <I C S0 R0>:", false, "G4DEF"},
                    CallLengthCase{"ToBeacon", "G4DEF>BEACON Port=1 <UI C>:", false, "G4DEF"},
                    CallLengthCase{"ToMail", "GB7XYZ>MAIL Port=1 <UI C>:", false, "GB7XYZ"},
                    CallLengthCase{"ToNodes", "G4DEF>NODES Port=1 <UI C>:", false, "G4DEF"},
                    CallLengthCase{"ToQst", "G4DEF>QST Port=1 <UI C>:", false, "G4DEF"},
                    CallLengthCase{"ToQstWithDigipeater", "G4DEF>QST,G1AAA Port=1 <UI C>:", false, "G4DEF"},
                    CallLengthCase{"ToMailbox", "G4DEF>MAILBOX Port=1 <UI C>:", true, "G4DEF"},
                    CallLengthCase{"ToLowerCaseQst", "G4DEF>qst Port=1 <UI C>:", true, "G4DEF"},
                    CallLengthCase{"AfterPrompt", "cmd:G4DEF>G0ABC Port=1 <UA F>", true, "G4DEF"},
                    CallLengthCase{"NoSpaceP", "G4DEF>G0ABC <I C S0 R0>:", false, ""},
                    CallLengthCase{"FrameText", "hello G4DEF>G0ABC", false, ""}),
    [](const testing::TestParamInfo<CallLengthCase>& test_info) { return std::string(test_info.param.name); });

TEST_F(HeardConnects, StoresSourceAndDestinationOfTheFrame) {
    note_heard_connect("G4DEF>G0ABC,G1AAA Port=1 <I C S0 R0>:");
    EXPECT_EQ(heard.heard_connects[0].source, "G4DEF");
    EXPECT_EQ(heard.heard_connects[0].destination, "G0ABC");
}

// A pair is the same whichever end sent the frame. The reply from G0ABC does not add a third
// entry; it moves the old one to the top and turns it round, and the next frame turns it back.
TEST_F(HeardConnects, BothDirectionsKeepOneEntryInTheOrderOfTheLatestFrame) {
    note_heard_connect(header("G4DEF", "G0ABC"));
    note_heard_connect(header("G8XYZ", "G1AAA"));
    note_heard_connect(header("G0ABC", "G4DEF"));
    EXPECT_EQ(heard_pairs(), (std::vector<std::string>{"G0ABC>G4DEF", "G8XYZ>G1AAA"}));
    note_heard_connect(header("G4DEF", "G0ABC"));
    EXPECT_EQ(heard_pairs(), (std::vector<std::string>{"G4DEF>G0ABC", "G8XYZ>G1AAA"}));
}

// After ten pairs G4AA9 is on top and G4AA0 last. The repeat lifts G4AA3 to the top without
// dropping any, and then G8XYZ pushes out G4AA0. That leaves ten, with a gap where G4AA3 was.
TEST_F(HeardConnects, TheEleventhPairPushesOutTheOldestAndARepeatMovesUp) {
    for (int i = 0; i < 10; ++i) note_heard_connect(header("G4AA" + std::to_string(i), "G0ABC"));
    note_heard_connect(header("G0ABC", "G4AA3"));  // a repeat from the middle
    note_heard_connect(header("G8XYZ", "G0ABC"));  // an eleventh pair
    EXPECT_EQ(heard_pairs(),
              (std::vector<std::string>{"G8XYZ>G0ABC", "G0ABC>G4AA3", "G4AA9>G0ABC", "G4AA8>G0ABC", "G4AA7>G0ABC",
                                        "G4AA6>G0ABC", "G4AA5>G0ABC", "G4AA4>G0ABC", "G4AA2>G0ABC", "G4AA1>G0ABC"}));
}

// ---- The stations heard ---------------------------------------------------------------

// The station list reads the machine's clock.
class HeardStations : public testing::Test {
protected:
    void SetUp() override { reset_heard_state(); }
    VirtualMachine vm;
};

struct StationCase {
    const char* name;
    const char* line;
    const char* call;  // "" when the line changes nothing
    // As stored, in sixteen bits; 0 both for a line that changes nothing and for a port that is no
    // number.
    uint16_t port;
};

void PrintTo(const StationCase& c, std::ostream* os) { *os << c.name; }

class HeardStationsLine : public HeardStations, public testing::WithParamInterface<StationCase> {};

// Reads the top entry only. After a reset it is empty with port 0, so a refused line must leave
// exactly that.
TEST_P(HeardStationsLine, NotesTheSourceAndItsPort) {
    const StationCase& c = GetParam();
    note_heard_station(c.line);
    EXPECT_EQ(heard.heard_list[0].call, c.call);
    EXPECT_EQ(heard.heard_list[0].port, c.port);
}

// The source obeys the same three to nine characters, but the destination is not judged: BEACON
// and ANYTHING-AT-ALL both count. " Port=" must follow the arrow, spelt exactly so. In "G4
// Port=1>G0ABC" the text before the arrow is nine characters long, so its length alone would let
// it through. Port 65537 is stored as 65537 - 65536 = 1.
INSTANTIATE_TEST_SUITE_P(
    Heard, HeardStationsLine,
    testing::Values(StationCase{"SourceOfTwo", "G4>G0ABC Port=1 <I C S0 R0>:", "", 0},
                    StationCase{"SourceOfThree", "G4D>G0ABC Port=1 <I C S0 R0>:", "G4D", 1},
                    StationCase{"SourceOfNine", "G4DEF-123>G0ABC Port=1 <I C S0 R0>:", "G4DEF-123", 1},
                    StationCase{"SourceOfTen", "G4DEF-1234>G0ABC Port=1 <I C S0 R0>:", "", 0},
                    StationCase{"ToBeacon", "G4DEF>BEACON Port=2 <UI C>:", "G4DEF", 2},
                    StationCase{"LongDestination", "G4DEF>ANYTHING-AT-ALL Port=3 <UI C>:", "G4DEF", 3},
                    StationCase{"Digipeaters", "G4DEF>G0ABC,G2BBB,G1AAA Port=12 <I C S0 R0>:", "G4DEF", 12},
                    StationCase{"AfterPrompts", "cmd:cmd:G4DEF>G0ABC Port=4 <UA F>", "G4DEF", 4},
                    StationCase{"PortWithoutNumber", "G4DEF>G0ABC Port=x", "G4DEF", 0},
                    StationCase{"PortWrapsAtSixteenBits", "G4DEF>G0ABC Port=65537", "G4DEF", 1},
                    StationCase{"PortBeforeTheArrowOnly", "G4 Port=1>G0ABC", "", 0},
                    StationCase{"NoSpaceBeforePort", "G4DEF>G0ABC Port1 <UA F>", "", 0},
                    StationCase{"LowerCasePort", "G4DEF>G0ABC port=1 <UA F>", "", 0},
                    StationCase{"NoArrow", "G4DEF G0ABC Port=1", "", 0}),
    [](const testing::TestParamInfo<StationCase>& test_info) { return std::string(test_info.param.name); });

// The offset is taken off the PC clock: 10:00 with an offset of 2 is stored as 08:00.
TEST_F(HeardStations, StoresTheTimeInGmt) {
    vm.set_clock(2024, 3, 1, 10, 0, 0);
    cfg.gmt_offset = 2;
    note_heard_station(header("G4DEF", "G0ABC"));
    EXPECT_EQ(heard.heard_list[0].heard, 1709280000);  // 1 March 2024 08:00:00
}

TEST_F(HeardStations, HeardAgainMovesToTheTopWithTheNewTimeAndPort) {
    vm.set_clock(2024, 3, 1, 10, 0, 0);
    note_heard_station(header("G4DEF", "G0ABC", 1));
    note_heard_station(header("G8XYZ", "G0ABC", 1));
    // G4DEF was noted first, so it is now at index 1 and this is its time. The clock is then set
    // five minutes on, which gives the 300 seconds below.
    int32_t first = heard.heard_list[1].heard;
    vm.set_clock(2024, 3, 1, 10, 5, 0);
    note_heard_station(header("G4DEF", "QST", 2));
    EXPECT_EQ(heard_calls(), (std::vector<std::string>{"G4DEF", "G8XYZ"}));
    EXPECT_EQ(heard.heard_list[0].heard, first + 300);
    EXPECT_EQ(heard.heard_list[0].port, 2);
}

// An SSID or a change of case makes another station, so the three lines give three entries.
TEST_F(HeardStations, CallsAreComparedExactly) {
    note_heard_station(header("G4DEF", "G0ABC"));
    note_heard_station(header("G4DEF-1", "G0ABC"));
    note_heard_station(header("g4def", "G0ABC"));
    EXPECT_EQ(heard_calls(), (std::vector<std::string>{"g4def", "G4DEF-1", "G4DEF"}));
}

// The node hears the station's own frames and its heard-list service's: they
// are no stations heard. Another SSID of the same callsign is.
TEST_F(HeardStations, TheStationsOwnCallsAreNotHeard) {
    pms_sysop_call = "G0ABC";
    // "-0" means the same as no SSID, and here capitals and small letters are alike, although the
    // list itself tells them apart.
    for (const char* own : {"G0ABC", "G0ABC-0", "G0ABC-8", "g0abc-8"}) note_heard_station(header(own, "G4DEF"));
    EXPECT_EQ(heard_calls(), std::vector<std::string>{});
    note_heard_station(header("G0ABC-1", "G4DEF"));
    EXPECT_EQ(heard_calls(), std::vector<std::string>{"G0ABC-1"});
}

TEST_F(HeardStations, TheTwentyFirstStationPushesOutTheOldest) {
    // Counting from 10 gives G4A10 to G4A30, all five characters long. The list holds 20, so the
    // 21st call pushes out G4A10 and G4A11 becomes the last.
    for (int i = 0; i < 21; ++i) note_heard_station(header("G4A" + std::to_string(10 + i), "G0ABC"));
    std::vector<std::string> calls = heard_calls();
    ASSERT_EQ(calls.size(), 20u);
    EXPECT_EQ(calls.front(), "G4A30");
    EXPECT_EQ(calls.back(), "G4A11");
}

// ---- Lines off the air ------------------------------------------------------------------

namespace {

// Lines made of header pieces, calls of every length and any bytes at all,
// many of them well formed enough to reach the lists.
class GarbageLines {
public:
    // The seed is fixed by the caller, so a failing run can be repeated with the same standard
    // library and gives the same lines.
    explicit GarbageLines(unsigned seed) : random_(seed) {}

    // Joins up to twelve pieces in random order; with none the line is empty, which is a case of
    // its own.
    std::string next() {
        std::string line;
        int pieces = pick(0, 12);
        for (int i = 0; i < pieces; ++i) line += piece();
        return line;
    }

private:
    // Both ends are included, which is why the index into letters goes up to size() - 1.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    // Lengths of 0 to 12 fall on both sides of the three to nine accepted, so short, good and long
    // calls all turn up.
    std::string call() {
        static const std::string letters = "ABCDEGKMNQSTZ0123456789-";
        std::string c;
        for (int n = pick(0, 12); n > 0; --n)
            c += letters[static_cast<size_t>(pick(0, static_cast<int>(letters.size()) - 1))];
        return c;
    }

    // Takes in NUL, line ends and bytes above 127. Up to 300 of them can pass the 255 characters
    // that match_line is cut to.
    std::string bytes() {
        std::string b;
        for (int n = pick(0, 300); n > 0; --n) b += static_cast<char>(pick(0, 255));
        return b;
    }

    // Two of the ten choices are whole headers. Without them too few lines would reach the lists,
    // as loose pieces seldom fall into the right order.
    std::string piece() {
        switch (pick(0, 9)) {
        case 0: return "cmd:";
        case 1: return ">";
        case 2: return ",";
        case 3: return " P";
        // Goes beyond 65535 so that ports too large for sixteen bits occur as well.
        case 4: return " Port=" + std::to_string(pick(0, 99999));
        case 5: return ":";
        case 6: return bytes();
        case 7: return call() + ">" + call() + " Port=1 <I C S0 R0>:";
        case 8: return call() + ">" + call() + "," + call() + " Port=1 <UI C>:";
        default: return call();
        }
    }

    std::mt19937 random_;
};

bool call_length_ok(const std::string& call) { return call.size() >= 3 && call.size() <= 9; }

// The lists as the program relies on them: used entries first, callsigns
// of the lengths accepted, no station or pair twice.
void expect_lists_valid() {
    std::set<std::string> calls;
    // Set at the first empty entry; a used one after it means a gap, and code that stops at the
    // first empty entry would miss the rest.
    bool ended = false;
    for (const heard_station& h : heard.heard_list) {
        if (h.call.empty()) {
            ended = true;
            continue;
        }
        ASSERT_FALSE(ended) << "a used heard_list entry after an empty one";
        ASSERT_TRUE(call_length_ok(h.call)) << h.call;
        // The source ends at the first arrow, so none can be left inside a stored call.
        ASSERT_EQ(h.call.find('>'), std::string::npos) << h.call;
        // insert gives false in second when the call is already in the set.
        ASSERT_TRUE(calls.insert(h.call).second) << h.call << " heard twice";
    }
    std::set<std::pair<std::string, std::string>> pairs;
    ended = false;
    for (const heard_pair& p : heard.heard_connects) {
        if (p.source.empty()) {
            ended = true;
            // A pair is unused as a whole; no destination may be left behind in it.
            ASSERT_TRUE(p.destination.empty());
            continue;
        }
        ASSERT_FALSE(ended) << "a used heard_connects entry after an empty one";
        ASSERT_TRUE(call_length_ok(p.source)) << p.source;
        ASSERT_TRUE(call_length_ok(p.destination)) << p.destination;
        // A comma here would mean that digipeaters were stored with the destination.
        ASSERT_EQ(p.destination.find(','), std::string::npos) << p.destination;
        for (const char* broadcast : {"BEACON", "MAIL", "NODES", "QST"}) ASSERT_NE(p.destination, broadcast);
        // minmax puts the smaller call first, so G4DEF>G0ABC and G0ABC>G4DEF give the same key and
        // a pair stored in both directions is found.
        ASSERT_TRUE(pairs.insert(std::minmax(p.source, p.destination)).second) << p.source << " <> " << p.destination;
    }
    // Empty until a first acceptable source has been heard; after that it obeys the same limits as
    // the calls in the lists.
    ASSERT_TRUE(heard.mail_announcer.empty() || call_length_ok(heard.mail_announcer)) << heard.mail_announcer;
    // The index must stay within the array of monitor lines, from 0 to MONITOR_LINES - 1.
    ASSERT_GE(monitor.monitor_index, 0);
    ASSERT_LT(monitor.monitor_index, MONITOR_LINES);
    for (const std::string& line : monitor.monitor_lines) ASSERT_LE(line.size(), MONITOR_LINE_MAX);
}

}  // namespace

class HeardGarbage : public testing::Test {
protected:
    void SetUp() override {
        reset_heard_state();
        ansi_reset();
        window_create(11, 80, terminal_window);
        window_open(terminal_window, 6, 1);
        // Rows count from 0, so this is the last of the window's eleven.
        terminal_window->cur_row = 10;
    }
    // terminal_window is global and would otherwise stay open after the test.
    void TearDown() override { window_destroy(terminal_window); }
    VirtualMachine vm;
};

TEST_F(HeardGarbage, ThousandsOfLinesLeaveTheListsValid) {
    GarbageLines lines(20240301);
    monitor.monitor_pair = {"G0AB", "G4DE", 1};
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string line = lines.next();
        std::string before = heard.heard_list[0].call;
        note_heard_connect(line);
        note_heard_station(line);
        // monitor_line takes no argument; the line is handed to it here, cut to 255 characters,
        // while the two calls above get all of it.
        script_run.match_line = line.substr(0, 255);
        monitor_line();
        // Counts only a change of the top call. A station heard twice running is missed, so the
        // true number of accepted lines may be higher.
        if (heard.heard_list[0].call != before) ++accepted;
        expect_lists_valid();
        // A failed ASSERT in expect_lists_valid leaves only that function. This check ends the
        // loop at the first bad line and prints it with its odd bytes escaped.
        if (HasFatalFailure()) FAIL() << "after line " << i << ": " << testing::PrintToString(line);
    }
    EXPECT_GT(accepted, 100) << "the lines should reach the lists often enough to test them";
    // Both lists must have filled up, so that the checks above also covered entries being pushed
    // out.
    EXPECT_EQ(heard_calls().size(), 20u);
    EXPECT_EQ(heard_pairs().size(), 10u);
    // A good header after all that still goes to the top.
    note_heard_connect(header("G4DEF", "G0ABC"));
    note_heard_station(header("G4DEF", "G0ABC", 7));
    EXPECT_EQ(heard_pairs().front(), "G4DEF>G0ABC");
    EXPECT_EQ(heard.heard_list[0].call, "G4DEF");
    EXPECT_EQ(heard.heard_list[0].port, 7);
}
