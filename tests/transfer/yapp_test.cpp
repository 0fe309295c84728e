// The YAPP engine against a scripted station on the virtual machine, as
// sender and as receiver: the packets on the link, the files, the outcome,
// the retries and time-outs in virtual time, the cancels from either side.
#include "transfer/yapp.h"

#include <gtest/gtest.h>

#include <string>

#include "base/state.h"
#include "core/core.h"
#include "harness/case_name.h"
#include "harness/vm.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "pms/pms_fixture.h"
#include "screen/colour.h"
#include "transfer/hostile_names.h"
#include "transfer/yapp_peer.h"

namespace {

using namespace yapp_test;

// The engine runs on the program's thread while the test body plays the other station through
// peer. The two meet only over the virtual link, the screen and the files. result and moved stay
// at -1 until the engine returns, so a test reads them after end().
class YappEngine : public testing::Test {
protected:
    void SetUp() override {
        vm.node().set_own_call("G0ABC");
        vm.node().set_link_port(1);
        colour_load_colour();
        // baud() is asked for here and not in a constructor, where a derived fixture's override
        // would not yet be in force.
        station.set_baud(baud());
        ASSERT_TRUE(vm.connect(station, "G0ABC"));
    }
    // The link's rate, 0 for unlimited.
    virtual unsigned baud() const { return 0; }
    // Runs the engine on the program's thread for one file in the home
    // directory, after the connect lines have been read and passed over.
    void start_engine(uint16_t state, const std::string& name) {
        // state and name are captured by value because the program's thread may still use them
        // after start_engine has returned. The outcome is copied out of the global yapp on that
        // same thread, once the transfer is over.
        vm.start([this, state, name] {
            yapp_run_engine(vm, state, name);
            result = yapp.result;
            moved = yapp.bytes;
            return 0;
        });
    }
    // The file has to exist before the engine starts, as yapp_run_engine opens it for reading.
    void send_file(const std::string& content) {
        vm.write_file("OUT.BIN", content);
        start_engine(YAPP_SEND_INIT, "OUT.BIN");
    }
    // The 400 virtual seconds leave room for the five minutes the engine may wait for a cancel's
    // acknowledgement. A failed ASSERT here leaves only this helper, and the test body goes on.
    void end() { ASSERT_TRUE(vm.run_to_exit(400)) << vm.report(); }

    // Declared first because station and peer are made from it, and members are initialised in the
    // order of their declaration.
    VirtualMachine vm;
    Station& station = vm.station("G4XYZ");
    YappPeer peer{vm, station};
    int result = -1;
    int32_t moved = -1;
};

// ---- Sending ---------------------------------------------------------------------------

TEST_F(YappEngine, EmptyFileSendsHeaderOfZeroAndNoData) {
    send_file("");
    EXPECT_EQ(peer.receive(), "");
    end();
    // 19 bytes: seven of name, a NUL, the size right-aligned in ten columns, and a closing NUL.
    // The length is given so that the NULs are compared too.
    EXPECT_EQ(peer.header_text, std::string("OUT.BIN\0         0\0", 19));
    EXPECT_EQ(peer.count[YAPP_DT], 0);
    EXPECT_EQ(result, YAPP_COMPLETED);
    EXPECT_EQ(moved, 0);
}

// With -D every change of state is a line of the debug log, in order.
TEST_F(YappEngine, DebugModeLogsEachStateChange) {
    vm.write_file("OUT.BIN", "abc");
    vm.start([this] {
        // Set before the engine is run, because yapp_run_engine makes the first change, Start to
        // SendInit, itself. This thread function does not copy the outcome, so result and moved
        // keep their -1.
        program.debug_mode = 1;
        yapp_run_engine(vm, YAPP_SEND_INIT, "OUT.BIN");
        return 0;
    });
    EXPECT_EQ(peer.receive(), "abc");
    end();
    const std::string log = vm.read_file("debug.log");
    size_t at = 0;
    for (const char* change : {"YAPP state Start -> SendInit\r\n", "YAPP state SendInit -> SendHeader\r\n",
                               "YAPP state SendHeader -> SendData\r\n", "YAPP state SendData -> SendEof\r\n",
                               "YAPP state SendEof -> SendEOT\r\n", "YAPP state SendEOT -> Start\r\n"}) {
        // Each search begins where the last match was found, so a change logged too early is
        // missed and fails the test. Other lines may stand between the changes.
        at = log.find(change, at);
        ASSERT_NE(at, std::string::npos) << change << " not in order in:\n" << log;
    }
}

// Without -D the engine writes nothing to the debug log.
TEST_F(YappEngine, StateChangesAreNotLoggedWithoutDebugMode) {
    send_file("abc");
    EXPECT_EQ(peer.receive(), "abc");
    end();
    // The log must not even be created; an empty one would fail too.
    EXPECT_FALSE(vm.file_exists("debug.log"));
}

TEST_F(YappEngine, FileOf512BytesGoesAsTwoFullBlocksAndNoEmptyOne) {
    // every_byte(0) is the 256 values in order and then 600 bytes of FF, so the first 512 are one
    // block of 00 to FF and one block of FF alone.
    std::string data = every_byte(0).substr(0, 512);
    send_file(data);
    EXPECT_EQ(peer.receive(), data);
    end();
    EXPECT_EQ(peer.count[YAPP_DT], 2);
    EXPECT_NE(station.received().find(bytes({0x02, 0x00}) + data.substr(0, 256)), std::string::npos);
    // An empty last block would be 02 00 with the end-of-file packet 03 01 straight behind it. The
    // data cannot match this by chance, for its only 02 is followed by 03.
    EXPECT_EQ(station.received().find(bytes({0x02, 0x00}) + bytes({0x03, 0x01})), std::string::npos);
    EXPECT_EQ(result, YAPP_COMPLETED);
    EXPECT_EQ(moved, 512);
}

TEST_F(YappEngine, SendsEveryByteValueAndRunsOfFF) {
    std::string data = every_byte(3000);
    send_file(data);
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of binary bytes. The
    // data is 3000 + 256 + 600 = 3856 bytes, which is 15 full blocks and a last one of 16.
    EXPECT_TRUE(peer.receive() == data) << "the bytes differ";
    end();
    EXPECT_EQ(result, YAPP_COMPLETED);
    EXPECT_EQ(moved, static_cast<int32_t>(data.size()));
}

// The replies are written out one by one because receive() would answer the send-init with RR, and
// this test needs RF there.
TEST_F(YappEngine, ReceiveFileInPlaceOfReadySkipsTheHeader) {
    send_file("abc");
    peer.expect(YAPP_SI);
    peer.send(RF);
    EXPECT_EQ(peer.expect(YAPP_DT).data, "abc");
    peer.expect(YAPP_EF);
    peer.send(AF);
    peer.expect(YAPP_ET);
    peer.send(AT);
    end();
    EXPECT_EQ(station.received().find("OUT.BIN"), std::string::npos) << "a header was sent";
    EXPECT_EQ(result, YAPP_COMPLETED);
}

TEST_F(YappEngine, NotReadyEndsTheSenderAtOnce) {
    send_file("abc");
    peer.expect(YAPP_SI);
    peer.send(RR);
    peer.expect(YAPP_HD);
    peer.send(counted(0x15, "Out Of Disc Space"));
    end();
    EXPECT_EQ(result, YAPP_NOT_COMPLETED);
    // Searching all that was received for a single 02 works because the header holds none: its
    // control byte is 01, its length 19, and the rest is name, digits, spaces and NULs.
    EXPECT_EQ(station.received().find('\x02'), std::string::npos) << "data was sent";
}

// Seven send-inits 20 seconds apart, then the cancel, then five minutes'
// wait for its acknowledgement.
TEST_F(YappEngine, UnansweredSendInitIsRepeatedThenCancelledOnTimeOut) {
    send_file("abc");
    // Each wait of 30 seconds is longer than the 20 between send-inits, so the loop ends on the
    // cancel. Were the program to fall silent, it would end on YAPP_TIMEOUT, which the check for
    // YAPP_CN then catches.
    std::vector<uint64_t> inits;
    packet p;
    while ((p = peer.next(30)).type == YAPP_SI) inits.push_back(p.at_ms);
    ASSERT_EQ(inits.size(), 7u);
    for (size_t i = 1; i < inits.size(); ++i) EXPECT_NEAR(double(inits[i] - inits[i - 1]), 20000, 300) << i;
    ASSERT_EQ(p.type, YAPP_CN);
    EXPECT_EQ(p.data, "");
    // The cancel takes the place of an eighth send-init, about 140 seconds after the first.
    EXPECT_NEAR(double(p.at_ms - inits.back()), 20000, 300);
    EXPECT_TRUE(vm.screen_contains("Abort Request Sent - Awaiting Ack")) << vm.dump();
    // The cancel is left unanswered on purpose. 290 seconds stop just short of the five minutes,
    // and the 20 allowed after that carry the clock past them.
    vm.run_for(290);
    EXPECT_FALSE(vm.finished()) << "the wait for the acknowledgement ended early";
    ASSERT_TRUE(vm.run_to_exit(20));
    EXPECT_NEAR(double(vm.now_ms() - p.at_ms), 300000, 2000);
    EXPECT_EQ(result, YAPP_TIMED_OUT);
}

// A link slow enough for the station to speak while data flows.
class YappSlowLink : public YappEngine {
protected:
    // At 1200 baud, 20000 bytes of eight bits need more than two minutes, so what the station
    // sends after the first block arrives long before the last one has gone.
    unsigned baud() const override { return 1200; }
};

// A line of text is no packet: the sender says so and cancels.
TEST_F(YappSlowLink, TextLineDuringDataAbortsTheSender) {
    send_file(std::string(20000, 'd'));
    peer.expect(YAPP_SI);
    peer.send(RR);
    peer.expect(YAPP_HD);
    peer.send(RF);
    peer.expect(YAPP_DT);
    // The 'h' starts no packet, unlike the 10 05 in front of the same word in TX, which the sender
    // reads and passes over.
    peer.send("hello\r");
    packet p;
    // Blocks already on their way when the line arrives come in ahead of the cancel and are
    // skipped.
    while ((p = peer.next(60)).type == YAPP_DT) {
    }
    EXPECT_EQ(p.type, YAPP_CN);
    peer.send(CA);
    end();
    EXPECT_EQ(result, YAPP_NOT_COMPLETED);
    // Shows that the sender stopped partway and did not finish the file before it cancelled.
    EXPECT_LT(moved, 20000);
}

// ---- Receiving -------------------------------------------------------------------------

TEST_F(YappEngine, ReceivesEveryByteValueAndRunsOfFF) {
    std::string data = every_byte(3000);
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    peer.transmit("IN.BIN", data);
    end();
    EXPECT_TRUE(vm.read_file("IN.BIN") == data) << "the bytes differ";
    EXPECT_EQ(result, YAPP_COMPLETED);
    EXPECT_EQ(moved, static_cast<int32_t>(data.size()));
}

TEST_F(YappEngine, DataLength00CarriesAFullBlock) {
    std::string data = every_byte(0).substr(0, 256);
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    peer.send(header("IN.BIN", 256));
    peer.expect(YAPP_RF);
    // The data's first byte is 00 and EF follows in the same send. A receiver that took length 00
    // as empty would read the data as packets; one that counts 256 lands exactly on EF.
    peer.send(bytes({0x02, 0x00}) + data + EF);
    peer.expect(YAPP_AF);
    peer.send(ET);
    peer.expect(YAPP_AT);
    end();
    EXPECT_TRUE(vm.read_file("IN.BIN") == data);
    EXPECT_EQ(moved, 256);
}

TEST_F(YappEngine, HeaderWithoutNulIsAccepted) {
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    // Only the six bytes of the name, so the header gives no size and the receiver has nothing to
    // measure against the free space.
    peer.send(counted(0x01, "IN.BIN"));
    peer.expect(YAPP_RF);
    peer.send(counted(0x02, "xyz") + EF);
    peer.expect(YAPP_AF);
    peer.send(ET);
    peer.expect(YAPP_AT);
    end();
    EXPECT_EQ(vm.read_file("IN.BIN"), "xyz");
    EXPECT_EQ(result, YAPP_COMPLETED);
}

TEST_F(YappEngine, HeaderLargerThanTheFreeSpaceIsRefusedWithNotReady) {
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    // The ten columns of header() are a minimum, so this size is sent with all its 11 digits. It
    // is also beyond what 32 bits can hold.
    peer.send(header("IN.BIN", 99999999999L));
    EXPECT_EQ(peer.expect(YAPP_NR).data, "Out Of Disc Space");
    end();
    EXPECT_EQ(station.received().find(RF), std::string::npos);
    // 19 is the control byte, the length byte 11h and the 17 characters of the reason. Taking them
    // from the end also proves that nothing was sent after the refusal.
    EXPECT_EQ(station.received().substr(station.received().size() - 19), bytes({0x15, 0x11}) + "Out Of Disc Space");
    EXPECT_EQ(result, YAPP_NOT_COMPLETED);
}

// The receiver keeps one file: a second header is refused with a cancel,
// and the completed file stays as it came.
TEST_F(YappEngine, SecondHeaderAfterAFileIsRefusedWithCancel) {
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    peer.send(header("IN.BIN", 3));
    peer.expect(YAPP_RF);
    peer.send(counted(0x02, "one") + EF);
    peer.expect(YAPP_AF);
    // Sent where ET would normally come, while the receiver is ready for either.
    peer.send(header("TWO.BIN", 3));
    EXPECT_EQ(peer.expect(YAPP_CN).data, "");
    peer.send(CA);
    end();
    EXPECT_EQ(vm.read_file("IN.BIN"), "one");
    // The search starts at the AF because the RF that accepted the first file lies before it and
    // is right.
    EXPECT_EQ(station.received().find(RF, station.received().find(AF)), std::string::npos);
    // The cancel concerns only the second header; the outcome still tells of the file that came
    // whole.
    EXPECT_EQ(result, YAPP_COMPLETED);
}

// A header whose name holds a byte outside printable ASCII names no file a
// station may give: it is refused with a cancel, never accepted with RF.
class YappHostileHeader : public YappEngine, public testing::WithParamInterface<hostile::HostileName> {};

TEST_P(YappHostileHeader, IsRefusedWithCancel) {
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    peer.send(header(GetParam().name, 3));
    EXPECT_EQ(peer.expect(YAPP_CN).data, "");
    peer.send(CA);
    end();
    // Looks through all that was received, so an RF sent ahead of the cancel would be caught as
    // well.
    EXPECT_EQ(station.received().find(RF), std::string::npos);
    EXPECT_EQ(result, YAPP_NOT_COMPLETED);
}

// A NUL is left out because header() uses it to end the name: the bytes after it would be read as
// the size, and the name itself would be printable.
INSTANTIATE_TEST_SUITE_P(Names, YappHostileHeader, testing::ValuesIn(hostile::hostile_names_without({'\0'})),
                         case_name<hostile::HostileName>);

// A long name in a header is only shown: the file is taken.
TEST_F(YappEngine, HeaderWithALongNameIsAccepted) {
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    // counted() keeps only the low eight bits of the length and header() adds 12 bytes to the
    // name, so a name used here may have at most 244 characters.
    peer.transmit(hostile::LONG_NAME, "abc");
    end();
    EXPECT_EQ(vm.read_file("IN.BIN"), "abc");
    EXPECT_EQ(result, YAPP_COMPLETED);
}

// ---- Text packets in every state ---------------------------------------------------------

struct TextCase {
    const char* what;
    bool program_sends;
    uint16_t at;        // the packet a text packet answers (sending) or precedes (receiving)
    uint16_t repeated;  // the packet the program sends again, YAPP_NONE for none
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

// The descriptions must still differ once spaces are dropped, as gtest wants each name once within
// the suite.
std::string text_case_name(const testing::TestParamInfo<TextCase>& test_info) {
    std::string name;
    for (const char* p = test_info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

// On a slow link, so that a text packet meets the sender while it still sends data.
class YappText : public YappSlowLink, public testing::WithParamInterface<TextCase> {};

TEST_P(YappText, TextPacketIsReadAndPassedOver) {
    const TextCase& c = GetParam();
    std::string data = every_byte(20000);  // more than the node holds unsent
    if (c.program_sends) {
        send_file(data);
        // For kinds other than YAPP_DT, receive() sends the text packet in place of the reply, so
        // the transfer moves on only if the program repeats its packet. A data block needs no
        // reply and is kept.
        EXPECT_TRUE(peer.receive(c.at) == data) << "the bytes differ";
        // A repeated send-init, for example, counts 2: one answered with text and one with RR. The
        // other three kinds must then be seen once each.
        for (uint16_t type : {YAPP_SI, YAPP_HD, YAPP_EF, YAPP_ET})
            EXPECT_EQ(peer.count[type], type == c.repeated ? 2 : 1) << "packet kind " << type;
    } else {
        start_engine(YAPP_RCV_WAIT, "IN.BIN");
        peer.transmit("IN.BIN", data, c.at);
        // The file can be compared only after the engine has ended, because yapp_run_engine closes
        // it after the transfer.
        end();
        EXPECT_TRUE(vm.read_file("IN.BIN") == data) << "the bytes differ";
    }
    end();
    EXPECT_EQ(result, YAPP_COMPLETED);
}

// In the last row the text packet comes after AF and before ET, when the receiver has its file and
// waits for another header or the end.
INSTANTIATE_TEST_SUITE_P(States, YappText,
                         testing::Values(TextCase{"SendInit repeats its send init", true, YAPP_SI, YAPP_SI},
                                         TextCase{"SendHeader repeats its header", true, YAPP_HD, YAPP_HD},
                                         TextCase{"SendData carries on", true, YAPP_DT, YAPP_NONE},
                                         TextCase{"SendEof repeats its end of file", true, YAPP_EF, YAPP_EF},
                                         TextCase{"SendEOT repeats its end of transmission", true, YAPP_ET, YAPP_ET},
                                         TextCase{"RcvWait waits on", false, YAPP_SI, YAPP_NONE},
                                         TextCase{"RcvHeader waits on", false, YAPP_HD, YAPP_NONE},
                                         TextCase{"RcvData waits on", false, YAPP_DT, YAPP_NONE},
                                         TextCase{"RcvHeader after the file waits on", false, YAPP_ET, YAPP_NONE}),
                         text_case_name);

// ---- Cancels -----------------------------------------------------------------------------

TEST_F(YappEngine, CancelFromTheSenderIsAcknowledged) {
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    peer.send(header("IN.BIN", 600));
    peer.expect(YAPP_RF);
    // The data and the cancel go in one send, with 4 of the 600 announced bytes delivered, so the
    // cancel meets a receiver in the middle of a file.
    peer.send(counted(0x02, "part") + CN);
    peer.expect(YAPP_CA);
    EXPECT_TRUE(vm.screen_contains("Transfer cancelled by other station")) << vm.dump();
    end();
    EXPECT_EQ(result, YAPP_NOT_COMPLETED);
}

// The operator's Esc and the station's cancel cross: the program answers
// the station's cancel while it waits for the acknowledgement of its own,
// and ends on that acknowledgement.
TEST_F(YappEngine, BothSidesCancelling) {
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    peer.send(header("IN.BIN", 600));
    peer.expect(YAPP_RF);
    peer.send(counted(0x02, "part"));
    // Gives the receiver time to take the four bytes before Esc is pressed; the count checked at
    // the end depends on it.
    vm.run_for(1);
    vm.press("Esc");
    EXPECT_EQ(peer.expect(YAPP_CN).data, "");
    // Sent in place of the CA the program is waiting for. It has to be answered but must not count
    // as that acknowledgement, which is why the program is still running ten seconds later.
    peer.send(CN);
    peer.expect(YAPP_CA);
    vm.run_for(10);
    EXPECT_FALSE(vm.finished()) << "the program did not wait for its own cancel's acknowledgement";
    EXPECT_TRUE(vm.screen_contains("WaitAbtAck")) << vm.dump();
    peer.send(CA);
    end();
    EXPECT_EQ(result, YAPP_NOT_COMPLETED);
    EXPECT_EQ(moved, 4);
}

TEST_F(YappEngine, EscWhileWaitingCancels) {
    start_engine(YAPP_RCV_WAIT, "IN.BIN");
    peer.await_receiver();
    // Pressed before any send-init, so the cancel goes out although the station has not yet sent a
    // packet.
    vm.press("Esc");
    EXPECT_EQ(peer.expect(YAPP_CN).data, "");
    peer.send(TX);  // read and passed over while the acknowledgement is awaited
    vm.run_for(5);
    EXPECT_FALSE(vm.finished());
    peer.send(CA);
    end();
    EXPECT_EQ(result, YAPP_NOT_COMPLETED);
}

// ---- The terminal's F4 and F5 ----------------------------------------------------------

namespace terminal {

// Here the whole program runs and the engine is started from the keyboard. There is no result to
// read, so the tests judge by the screen, the files and the bytes on the link.
class YappTerminal : public pms_test::PmsSessionTest {
protected:
    void SetUp() override {
        PmsSessionTest::SetUp();
        start();
        ASSERT_TRUE(vm.connect(station, "G0ABC"));
        // Waits for the end of the greeting so that no key is pressed while the session is still
        // being set up. The peer later passes over this text as no packet.
        ASSERT_TRUE(vm.expect_received(station, "[VORN-1.40-$]\r"));
    }
    // A command key and the file name typed into its prompt.
    void command(const char* key, const std::string& name, const char* title) {
        vm.press(key);
        // The title must be on the screen before the name is typed, or the keys could go to the
        // terminal instead of the prompt.
        ASSERT_TRUE(vm.expect_screen(title));
        vm.type(name + "\r");
    }
    Station& station = vm.station("G4XYZ");
    YappPeer peer{vm, station};
};

TEST_F(YappTerminal, F4ReceivesAFile) {
    std::string data = every_byte(1000);
    command("F4", "IN.BIN", " Download Yapp File ");
    peer.transmit("IN.BIN", data);
    ASSERT_TRUE(vm.expect_screen("Terminal Driver"));
    vm.run_for(5);
    EXPECT_TRUE(vm.read_file("IN.BIN") == data) << "the bytes differ";
    EXPECT_FALSE(vm.screen_contains("YAPP File Transfer Protocol")) << vm.dump();
}

TEST_F(YappTerminal, F4CancelledLeavesNoFile) {
    command("F4", "IN.BIN", " Download Yapp File ");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    // All three packets go out before the header is answered, so RF and CA are collected
    // afterwards, in that order. Four bytes of the file have been delivered by then, and still no
    // file may remain.
    peer.send(header("IN.BIN", 600) + counted(0x02, "part") + CN);
    peer.expect(YAPP_RF);
    peer.expect(YAPP_CA);
    vm.run_for(5);
    EXPECT_FALSE(vm.screen_contains("YAPP File Transfer Protocol")) << vm.dump();
    EXPECT_FALSE(vm.file_exists("IN.BIN"));
}

// A time-out keeps what came.
TEST_F(YappTerminal, F4TimedOutKeepsThePartialFile) {
    command("F4", "IN.BIN", " Download Yapp File ");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    peer.send(header("IN.BIN", 600));
    peer.expect(YAPP_RF);
    peer.send(counted(0x02, "part"));
    // The station says nothing after "part", so this cancel comes from the program's own time-out.
    // Acknowledging it ends the wait but does not turn the outcome into a cancelled transfer,
    // whose file would be removed.
    peer.expect(YAPP_CN, 400);
    peer.send(CA);
    vm.run_for(5);
    EXPECT_FALSE(vm.screen_contains("YAPP File Transfer Protocol")) << vm.dump();
    EXPECT_EQ(vm.read_file("IN.BIN"), "part");
}

TEST_F(YappTerminal, F4LeftWithEscDoesNothing) {
    // command() is not used because it would type a name and confirm it.
    vm.press("F4");
    ASSERT_TRUE(vm.expect_screen(" Download Yapp File "));
    vm.press("Esc");
    vm.run_for(5);
    EXPECT_FALSE(vm.screen_contains("Download Yapp File")) << vm.dump();
    EXPECT_FALSE(vm.screen_contains("YAPP File Transfer Protocol")) << vm.dump();
    // RR is the receiver's reply to a send-init, so none may be found when no transfer was begun.
    EXPECT_EQ(station.received().find(RR), std::string::npos);
}

TEST_F(YappTerminal, F5SendsAFile) {
    std::string data = every_byte(1000);
    vm.write_file("OUT.BIN", data);
    command("F5", "OUT.BIN", " Upload Yapp File ");
    EXPECT_TRUE(peer.receive() == data) << "the bytes differ";
    // The eighth byte is the NUL that ends the name; the explicit length keeps it in the
    // comparison. The size behind it is left out.
    EXPECT_EQ(peer.header_text.substr(0, 8), std::string("OUT.BIN\0", 8));
    // The program goes on running after a transfer, so there is no exit to wait for; five seconds
    // let the transfer screen close.
    vm.run_for(5);
    EXPECT_FALSE(vm.screen_contains("YAPP File Transfer Protocol")) << vm.dump();
}

TEST_F(YappTerminal, F5OfAMissingFileDoesNothing) {
    command("F5", "NONE.BIN", " Upload Yapp File ");
    // Longer than the 20 seconds between send-inits, so a sender that had started would have sent
    // at least one by now.
    vm.run_for(30);
    EXPECT_FALSE(vm.screen_contains("YAPP File Transfer Protocol")) << vm.dump();
    EXPECT_EQ(station.received().find(SI), std::string::npos);
}

}  // namespace terminal

}  // namespace
