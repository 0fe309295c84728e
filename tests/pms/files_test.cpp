// The file areas over the link: W lists the areas and an area's files, DA and
// UA move text files, DY and UY move files by YAPP; the refusals, the names
// that never reach outside an area, the user's counts and the log.
#include "pms/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos_faults.h"
#include "pms/message_fixture.h"
#include "transfer/hostile_names.h"
#include "transfer/write_faults.h"
#include "transfer/yapp_peer.h"

namespace {

using namespace hostile;
using namespace pms_test;
using namespace write_faults;
using namespace yapp_test;

// Area A takes both ways, B only downloads, C only uploads; D has no
// description and is not active although its directory exists.
const std::string AREAS =
    "A,FILES\\A\\,General files,Y,Y\r\nB,FILES\\B\\,Read only,Y,N\r\nC,FILES\\C\\,Upload only,N,Y\r\n"
    "D,FILES\\D\\,,Y,Y\r\n";

// AREAS goes in after the station's call and title and before the line with the asterisk. The text
// is complete because SetUp writes it as the entire settings file.
std::string area_settings() {
    return "G0ABC\r\nTest PMS\r\n" + AREAS +
           "*\r\n$c de $N ($M)>\r\n$C>\r\n$C#>\r\nMail for: $L\r\nN\r\nNorthtown\r\nY\r\n";
}

// Answers over the link end their lines with a bare CR, while the text files on the disc use CR
// LF. The expected strings here follow the first form and the file contents the second.
const std::string HEADING = "\r\rArea D U Description\r==== = = ========================================\r";

// A description is padded to 40 characters, which makes a row of 50. The buffer holds 63 and the
// closing zero, so a description of up to 53 characters keeps its final CR; a longer one loses it
// without notice.
std::string area_row(char letter, char down, char up, const std::string& description) {
    char text[64];
    std::snprintf(text, sizeof text, "  %c  %c %c %-40s\r", letter, down, up, description.c_str());
    return text;
}

// Callers add 0.04 to the size because the listing rounds small files up: 34 bytes are 0.033K,
// which would print as 0.0, but 0.073 prints as 0.1. The name is padded to 12 characters, enough
// for eight, a dot and three.
std::string entry(const std::string& name, double kilobytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%-12s %5.1fK", name.c_str(), kilobytes);
    return text;
}

// Fixture with G4XYZ logged on over the link and waiting at the prompt. Tests give commands
// through s and check three things: the answer, the files under the area directories, and what was
// saved in the user record and the log.
class PmsFiles : public PmsSessionTest {
protected:
    // Settings, directories and users are all on the disc before start(). Waiting for the first
    // prompt at the end means that no test mixes the logon text into its first answer.
    void SetUp() override {
        PmsSessionTest::SetUp();
        vm.write_file("pms/vornpms.cfg", area_settings());
        for (const char* dir : {"FILES/A", "FILES/B", "FILES/C", "FILES/D"})
            std::filesystem::create_directories(vm.home() + dir);
        // The order matters: john() reads the second record of the user file.
        write_users({user("G0ABC", "Sysop", USER_SYSOP), user("G4XYZ", "John")});
        start();
        s = &call_pms();
        until(*s, PROMPT);
    }
    // A test that broke the link itself, or whose session was ended by a time-out, has nobody left
    // to log off, so the B command is skipped.
    void TearDown() override {
        if (!s->connected()) return;
        vm.send(*s, "B\r");
        vm.run_for(10);
    }
    // This overload hides the one of the base class, hence the qualified call. The answer it
    // returns runs up to and includes the prompt, which is why expected texts end in PROMPT.
    std::string command(const std::string& line) { return PmsSessionTest::command(*s, line, PROMPT); }
    // Reads the user file afresh at each call, so it sees what the PMS has saved so far and not
    // what it holds in memory. The offset of one record skips the sysop; the file must hold at
    // least two records.
    pms_user john() const {
        std::string users = vm.read_file("pms/vornpms.usr");
        return pms_user_unpack(reinterpret_cast<const uint8_t*>(users.data() + PMS_USER_SIZE));
    }
    // Runs until the station has received text since from; the position after it.
    size_t wait_for(const std::string& text, size_t from = 0, double seconds = 60) {
        // Searches all that was received since the last clear_received(), so text from an earlier
        // exchange can satisfy the wait at once unless the caller clears first or passes a later
        // from.
        vm.run_until([&] { return s->received().find(text, from) != std::string::npos; }, seconds);
        // Searched again because the run also ends when the time is up, with nothing found.
        size_t at = s->received().find(text, from);
        EXPECT_NE(at, std::string::npos) << "no " << testing::PrintToString(text) << "\n" << vm.report();
        // After a failure the end of the received text is returned, so a later search from that
        // position sees new text alone.
        return at == std::string::npos ? s->received().size() : at + text.size();
    }

    // Must agree with the call and name of the second user written in SetUp, or every wait for the
    // prompt runs out.
    const std::string PROMPT = user_prompt("G4XYZ", "John", 1);
    // Not owned; points to the station that call_pms() returned in SetUp and is null before that.
    Station* s = nullptr;
};

// ---- Refusals ----------------------------------------------------------------------------

struct RefusalCase {
    const char* what;
    const char* line;
    // The answer without the prompt; the test appends it.
    const char* answer;
};

// GoogleTest finds this by argument-dependent lookup and prints the command line for a failed case
// instead of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.line; }

class PmsFilesRefusal : public PmsFiles, public testing::WithParamInterface<RefusalCase> {};

// Getting the prompt back after the answer proves that the refusal leaves the session running. The
// same two files are laid out for every case, so a command that got through would show up as a
// different answer or a changed file.
TEST_P(PmsFilesRefusal, AnswersAndGoesOn) {
    vm.write_file("FILES/A/EXISTS.TXT", "kept\r\n");
    // Lies one level above area A. If a path in the name were followed, the download would send
    // this file instead of answering that it is not found.
    vm.write_file("FILES/SECRET.TXT", "secret\r\n");
    EXPECT_EQ(command(GetParam().line), GetParam().answer + PROMPT);
    EXPECT_EQ(vm.read_file("FILES/A/EXISTS.TXT"), "kept\r\n");
    // A device name must not turn into an ordinary file on the host either.
    EXPECT_FALSE(vm.file_exists("FILES/A/CON"));
    EXPECT_FALSE(vm.file_exists("FILES/A/LPT1.TXT"));
}

// The cases follow the order of the checks: the letter after D or U, the area given, its letter,
// whether it is active, its direction, then the file. The answers quote the name after its path is
// cut off: ..\SECRET.TXT becomes SECRET.TXT, and C: leaves an empty name.
INSTANTIATE_TEST_SUITE_P(
    Texts, PmsFilesRefusal,
    testing::Values(
        RefusalCase{"D alone", "D", "\r\rUse DA for ASCII or DY for YAPP !!\r"},
        RefusalCase{"D with another letter", "DX A FILE", "\r\rUse DA for ASCII or DY for YAPP !!\r"},
        RefusalCase{"U alone", "U", "\r\rUse UA for ASCII or UY for YAPP !!\r"},
        RefusalCase{"U with another letter", "UZ", "\r\rUse UA for ASCII or UY for YAPP !!\r"},
        RefusalCase{"no area", "DA", "\r\rYou forgot to specify a file area!!\r"},
        RefusalCase{"only blanks", "UY   ", "\r\rYou forgot to specify a file area!!\r"},
        RefusalCase{"area not a letter", "DA 1 FILE", "\r\rPlease specify the area as A to Z !!\r"},
        RefusalCase{"area not defined", "DA E FILE", "\r\rArea E not active !!\r"},
        RefusalCase{"area without description", "DY D FILE", "\r\rArea D not active !!\r"},
        RefusalCase{"area that refuses downloads", "DA C FILE", "\r\rYou cannot download from area C !!\r"},
        RefusalCase{"area that refuses uploads", "UA B FILE", "\r\rYou cannot upload to area B !!\r"},
        RefusalCase{"no file", "DA A  ", "\r\rYou forgot to specify a file !!\r"},
        RefusalCase{"missing file", "DA A NONE.TXT", "\r\rFile 'NONE.TXT' not found !!\r"},
        RefusalCase{"file from the parent directory", "DA A ..\\SECRET.TXT", "\r\rFile 'SECRET.TXT' not found !!\r"},
        RefusalCase{"file by a host path", "DY A /FILES/SECRET.TXT", "\r\rFile 'SECRET.TXT' not found !!\r"},
        RefusalCase{"parent directory itself", "DA A ..", "\r\rFile '..' not found !!\r"},
        RefusalCase{"device name", "DA A CON", "\r\rFile 'CON' not found !!\r"},
        RefusalCase{"upload that exists", "UA A EXISTS.TXT", "\r\rFile 'EXISTS.TXT' already exists !!\r"},
        RefusalCase{"upload over a device", "UA A CON", "\r\rError in creating file 'CON' !!\r"},
        RefusalCase{"upload over a device with extension", "UY A LPT1.TXT",
                    "\r\rError in creating file 'LPT1.TXT' !!\r"},
        RefusalCase{"upload over the directory", "UA A .", "\r\rError in creating file '.' !!\r"},
        RefusalCase{"upload of a drive alone", "UA A C:", "\r\rError in creating file '' !!\r"},
        RefusalCase{"upload with a wildcard", "UA A *.*", "\r\rError in creating file '*.*' !!\r"},
        RefusalCase{"directory of an area not a letter", "W 7", "\r\rPlease specify the area as A to Z !!\r"},
        RefusalCase{"directory of an area not active", "W D", "\r\rArea D not active !!\r"}),
    case_name<RefusalCase>);

// ---- Downloads ---------------------------------------------------------------------------

TEST_F(PmsFiles, AsciiDownloadTakesTheNameWithoutItsDriveAndDirectory) {
    // 10 + 2 + 6 + 2 = 20 bytes. The count takes the size on the disc, although each CR LF goes
    // out as a single CR.
    vm.write_file("FILES/A/COMMAND.COM", "first line\r\nsecond\r\n");
    EXPECT_EQ(command("DA A C:\\DOS\\COMMAND.COM"),
              "first line\rsecond\r\rYou have downloaded 1 file(s) in    0.1K\r" + PROMPT);
    EXPECT_EQ(john().downloads, 1);
    EXPECT_EQ(john().download_bytes, 20u);
    EXPECT_EQ(log_lines_with("ASCII download of COMMAND.COM, 20 bytes OK\r\n"), 1);
}

// The file has 2002 bytes and is fetched twice, so the record holds 4004. That is 3.91K, shown as
// 4.0K because of the 0.04 added before rounding. The second command is in lower case and must
// find the same file.
TEST_F(PmsFiles, DownloadFromAReadOnlyAreaAddsToTheCounts) {
    vm.write_file("FILES/B/README.TXT", std::string(2000, 'r') + "\r\n");
    command("DA B README.TXT");
    std::string got = command("da b readme.txt");
    EXPECT_NE(got.find("\rYou have downloaded 2 file(s) in    4.0K\r"), std::string::npos) << got;
    EXPECT_EQ(john().download_bytes, 4004u);
}

TEST_F(PmsFiles, YappDownloadSendsTheFileAndCountsIt) {
    std::string data = every_byte(3000);
    vm.write_file("FILES/A/DATA.BIN", data);
    YappPeer peer(vm, *s);
    s->clear_received();
    vm.send(*s, "DY A DATA.BIN\r");
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of binary bytes.
    EXPECT_TRUE(peer.receive() == data) << "the bytes differ";
    wait_for("\rYou have downloaded 1 file(s) in    3.8K\r" + PROMPT);
    EXPECT_EQ(john().download_bytes, data.size());
    EXPECT_EQ(log_lines_with("YAPP download of DATA.BIN, 3856 bytes OK\r\n"), 1);
    s->clear_received();
    // An ordinary command must be understood again once the transfer has given the link back.
    EXPECT_EQ(command("V"), "\r\rVORN-PMS Ver 1.40 - 10/08/91\r" + PROMPT) << "the session goes on";
}

// The peer waits for the send-init before it cancels, so the transfer is truly under way. The PMS
// confirms the cancel with its own packet, then tells the caller and returns to the prompt.
TEST_F(PmsFiles, CancelledYappDownloadIsAborted) {
    vm.write_file("FILES/A/DATA.BIN", "abc");
    YappPeer peer(vm, *s);
    s->clear_received();
    vm.send(*s, "DY A DATA.BIN\r");
    peer.expect(YAPP_SI);
    peer.send(CN);
    peer.expect(YAPP_CA);
    wait_for("\r\rTransfer aborted\r" + PROMPT);
    EXPECT_EQ(john().downloads, 0);
    EXPECT_EQ(log_lines_with("Abort on YAPP download of DATA.BIN\r\n"), 1);
}

// Nobody answers: after the time-out the session ends without another word.
TEST_F(PmsFiles, TimedOutYappDownloadEndsTheSession) {
    vm.write_file("FILES/A/DATA.BIN", "abc");
    YappPeer peer(vm, *s);
    s->clear_received();
    vm.send(*s, "DY A DATA.BIN\r");
    packet p;
    // The send-init is repeated while nobody answers; the loop passes over the repeats and stops
    // at the first packet of another type, which must be the cancel.
    while ((p = peer.next(30)).type == YAPP_SI) {
    }
    EXPECT_EQ(p.type, YAPP_CN);
    vm.run_until([&] { return log_lines_with("Timed out on YAPP download of DATA.BIN\r\n") == 1; }, 400);
    EXPECT_EQ(log_lines_with("Timed out on YAPP download of DATA.BIN\r\n"), 1);
    // Leaves time for a stray message or prompt to arrive, so that the two checks for absent text
    // mean something.
    vm.run_for(10);
    EXPECT_EQ(s->received().find("Transfer aborted"), std::string::npos);
    EXPECT_EQ(s->received().find(PROMPT), std::string::npos);
}

// ---- Uploads -----------------------------------------------------------------------------

TEST_F(PmsFiles, AsciiUploadEndsOnSlashEx) {
    // The /ex line ends the text and is not stored. Two lines of 5 + 2 bytes make 14, and the 1Ah
    // written at the end makes the 15 that are counted and logged.
    vm.send(*s, "UA A NEW.TXT\r");
    until(*s, "\rEnter Text - Ctrl Z or /ex to end\r");
    vm.send(*s, "hello\rworld\r/ex\r");
    EXPECT_EQ(until(*s, PROMPT), "\rYou have uploaded 1 file(s) in    0.1K\r" + PROMPT);
    EXPECT_EQ(vm.read_file("FILES/A/NEW.TXT"), "hello\r\nworld\r\n\x1A");
    EXPECT_EQ(john().uploads, 1);
    EXPECT_EQ(john().upload_bytes, 15u);
    EXPECT_EQ(log_lines_with("ASCII upload of NEW.TXT, 15 bytes OK\r\n"), 1);
}

// Uses area C to show that an area closed to downloads still takes uploads. The typed Ctrl Z is
// not stored as text: the file holds one 1Ah, the closing mark.
TEST_F(PmsFiles, AsciiUploadEndsOnCtrlZ) {
    vm.send(*s, "UA C NOTE.TXT\r");
    until(*s, "\rEnter Text - Ctrl Z or /ex to end\r");
    vm.send(*s, "one\r\x1A\r");
    until(*s, PROMPT);
    EXPECT_EQ(vm.read_file("FILES/C/NOTE.TXT"), "one\r\n\x1A");
}

// The connection goes in the middle: the lines so far stay, closed with 1Ah,
// and nothing is counted or logged.
TEST_F(PmsFiles, BrokenAsciiUploadKeepsWhatCame) {
    vm.send(*s, "UA A PART.TXT\r");
    until(*s, "\rEnter Text - Ctrl Z or /ex to end\r");
    vm.send(*s, "kept line\r");
    // Lets the line reach the PMS before the link goes; otherwise there might be nothing to keep.
    vm.run_for(5);
    vm.disconnect(*s);
    vm.run_for(30);
    EXPECT_EQ(vm.read_file("FILES/A/PART.TXT"), "kept line\r\n\x1A");
    EXPECT_EQ(john().uploads, 0);
    // Matches any log line with the word, so neither a finished nor an aborted upload may be
    // logged.
    EXPECT_EQ(log_lines_with("upload"), 0);
}

TEST_F(PmsFiles, YappUploadReceivesTheFileAndCountsIt) {
    std::string data = every_byte(1000);
    YappPeer peer(vm, *s);
    s->clear_received();
    vm.send(*s, "UY A UP.BIN\r");
    // The sender starts after this text, when the PMS has checked the name and is ready for the
    // transfer.
    wait_for("\rReady to receive file\r");
    peer.transmit("UP.BIN", data);
    wait_for("\rYou have uploaded 1 file(s) in    1.9K\r" + PROMPT);
    EXPECT_TRUE(vm.read_file("FILES/A/UP.BIN") == data) << "the bytes differ";
    EXPECT_EQ(john().upload_bytes, data.size());
    EXPECT_EQ(log_lines_with("YAPP upload of UP.BIN, 1856 bytes OK\r\n"), 1);
}

// A sender that answers "Ready to receive file" at once is answered at once,
// and the prompt follows the end of the transfer without a pause: nothing
// switches the TNC's mode around a transfer inside the PMS.
TEST_F(PmsFiles, YappUploadStartedAtOnceIsAnsweredAtOnce) {
    YappPeer peer(vm, *s);
    s->clear_received();
    vm.send(*s, "UY A UP.BIN\r");
    // The position is kept so that the later wait for the prompt looks only at text after this
    // line.
    size_t after_ready = wait_for("\rReady to receive file\r");
    uint64_t ready = vm.now_ms();
    // Sent a single time, not repeated, so a receiver that missed it would leave the next wait to
    // run out.
    peer.send(SI);
    packet rr = peer.expect(YAPP_RR, 30);
    EXPECT_LT(rr.at_ms - ready, 1000u) << "the first send-init was answered";
    // The announced size, 5, matches the five bytes of hello sent in the data block.
    peer.send(header("UP.BIN", 5));
    peer.expect(YAPP_RF);
    // Data block and end of file go out together, so the receiver must take them apart by the
    // block's length.
    peer.send(counted(0x02, "hello") + EF);
    peer.expect(YAPP_AF);
    peer.send(ET);
    packet at = peer.expect(YAPP_AT);
    wait_for(PROMPT, after_ready);
    EXPECT_LT(vm.now_ms() - at.at_ms, 1000u) << "the prompt came at once";
    EXPECT_EQ(vm.read_file("FILES/A/UP.BIN"), "hello");
}

TEST_F(PmsFiles, FailedYappUploadLeavesNoFile) {
    YappPeer peer(vm, *s);
    s->clear_received();
    vm.send(*s, "UY A UP.BIN\r");
    peer.await_receiver();
    peer.send(SI);
    peer.expect(YAPP_RR);
    // 600 bytes are announced but four come before the cancel, all in one burst. The file has been
    // accepted by then, and the part received must be removed again.
    peer.send(header("UP.BIN", 600) + counted(0x02, "part") + CN);
    peer.expect(YAPP_RF);
    peer.expect(YAPP_CA);
    wait_for("\r\rTransfer aborted\r" + PROMPT);
    EXPECT_FALSE(vm.file_exists("FILES/A/UP.BIN"));
    EXPECT_EQ(john().uploads, 0);
    EXPECT_EQ(log_lines_with("Abort on YAPP upload of UP.BIN\r\n"), 1);
}

// ---- A full disc or a failing write during an upload ---------------------------------------

// A full disc or an I/O error at a write of an upload, answered as told.
class PmsFilesUploadFault : public PmsFiles, public testing::WithParamInterface<WriteFaultCase> {
protected:
    // The answer is set before the handler that gives it is installed, and both come after the
    // logon, so the fixture's own start is not affected.
    void SetUp() override {
        PmsFiles::SetUp();
        box_answer = GetParam().answer;
        dos_set_critical_handler(counting_handler);
    }
    // The fault is taken away first so that the log-off runs on a working disc. The answer is
    // shared by all tests and goes back to its default for the next one.
    void TearDown() override {
        dos_test_fail_write(0, 0);
        PmsFiles::TearDown();
        box_answer = CRITICAL_IGNORE;
    }
    // The answer after an upload whose nth write failed: stored whole and
    // counted (as the nth upload, all before it stored too), or gone with
    // the disc error told, logged and not counted.
    void check_upload(const std::string& name, const std::string& got, const std::string& stored_bytes, const char* how,
                      int nth) {
        const WriteFaultCase& c = GetParam();
        std::string what = std::string(c.what) + " at write " + std::to_string(nth);
        EXPECT_GE(boxes, 1) << what << ": the operator is asked";
        // One upload is made per round, so when all are stored the count equals the round: at the
        // third write the user has three files.
        if (c.stored) {
            EXPECT_NE(got.find("\rYou have uploaded " + std::to_string(nth) + " file(s) in "), std::string::npos)
                << what << ": " << testing::PrintToString(got);
            EXPECT_TRUE(vm.read_file("FILES/A/" + name) == stored_bytes) << what << ": the bytes differ";
            return;
        }
        const std::string answer = "\r\rFile '" + name + "' not saved, disc error !!\r" + PROMPT;
        // Only the end is compared, since transfer text may come before it. The length is checked
        // first because the unsigned subtraction would wrap on a shorter answer.
        EXPECT_TRUE(got.size() >= answer.size() && got.compare(got.size() - answer.size(), answer.size(), answer) == 0)
            << what << ": " << testing::PrintToString(got);
        EXPECT_FALSE(vm.file_exists("FILES/A/" + name)) << what << ": no part of the file stays";
        EXPECT_EQ(john().uploads, 0) << what;
        // The comma after the name belongs to the line of a finished upload, so the disc error
        // line for the same file does not match.
        EXPECT_EQ(log_lines_with("upload of " + name + ","), 0) << what << ": no upload logged as done";
        // On a disc that stays full the log cannot take the line either.
        if (!c.lasting) {
            EXPECT_EQ(log_lines_with(std::string("Disc error on ") + how + " upload of " + name + "\r\n"), 1) << what;
        }
    }
};

// Three lines and the end mark are four writes; each fails in turn.
TEST_P(PmsFilesUploadFault, AsciiUploadAtEachWriteIsStoredWholeOrNotAtAll) {
    for (int nth = 1; nth <= 4; ++nth) {
        // A new name each round, since a file stored in the round before would be refused as
        // already existing.
        std::string name = "UP" + std::to_string(nth) + ".TXT";
        vm.send(*s, "UA A " + name + "\r");
        until(*s, "\rEnter Text - Ctrl Z or /ex to end\r");
        boxes = 0;
        // Armed after the upload has been opened, so that write 1 is the first line of text and
        // write 4 the end mark.
        dos_test_fail_write(nth, GetParam().fault, GetParam().lasting);
        vm.send(*s, "one\rtwo\rthree\r/ex\r");
        std::string got = until(*s, PROMPT);
        // Disarmed before the checks, so that a lasting fault does not reach into the next round.
        dos_test_fail_write(0, 0);
        check_upload(name, got, "one\r\ntwo\r\nthree\r\n\x1A", "ASCII", nth);
    }
}

// Four blocks of data are four writes; each fails in turn.
TEST_P(PmsFilesUploadFault, YappUploadAtEachWriteIsStoredWholeOrNotAtAll) {
    // Cut to exactly four full blocks, so that the number of the failing write is also the number
    // of the block.
    const std::string data = every_byte(0).substr(0, 4 * YAPP_DATA_MAX);
    for (int nth = 1; nth <= 4; ++nth) {
        std::string name = "UP" + std::to_string(nth) + ".BIN";
        // wait_for searches from the start of the received text; without this it would find the
        // ready line of the previous round and the peer would start too early.
        s->clear_received();
        YappPeer peer(vm, *s);
        vm.send(*s, "UY A " + name + "\r");
        wait_for("\rReady to receive file\r");
        boxes = 0;
        dos_test_fail_write(nth, GetParam().fault, GetParam().lasting);
        // The failing rounds are expected here, so the result says whether the receiver
        // acknowledged the file. A sender must not be told that a file arrived when it was not
        // stored.
        bool acknowledged = peer.offer(name, data);
        std::string got = until(*s, PROMPT);
        dos_test_fail_write(0, 0);
        EXPECT_EQ(acknowledged, GetParam().stored) << "at write " << nth << ": only a stored file is acknowledged";
        check_upload(name, got, data, "YAPP", nth);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, PmsFilesUploadFault, WRITE_FAULTS, case_name<WriteFaultCase>);

// ---- Names with bytes outside printable ASCII ----------------------------------------------

// The name as the answers show it.
std::string shown(const std::string& name) {
    // Gives the same result whether char is signed or not: a byte from 80h up is either negative,
    // and so below 20h, or above 7Eh. Each such byte becomes one question mark.
    std::string text = name;
    for (char& c : text)
        if (c < 0x20 || c > 0x7E) c = '?';
    return text;
}

class PmsFilesHostileName : public PmsFiles, public testing::WithParamInterface<HostileName> {};

// Every transfer refuses the name with the answer it gives a name that is
// no file of the area: no such file is made, and one the disc holds is not sent.
TEST_P(PmsFilesHostileName, IsRefusedByEveryTransfer) {
    const std::string& name = GetParam().name;
    // Placed directly on the disc, past the PMS, so the refusals are tested against a file that
    // really exists.
    vm.write_file("FILES/A/" + name, "not for callers\r\n");
    // The answer is the one for a missing file, so the caller does not learn that the file is
    // there.
    for (const char* how : {"DA", "DY"})
        EXPECT_EQ(command(std::string(how) + " A " + name), "\r\rFile '" + shown(name) + "' not found !!\r" + PROMPT)
            << how;
    // The name is refused before the existing file is looked at, or the answer would be that it
    // already exists.
    for (const char* how : {"UA", "UY"})
        EXPECT_EQ(command(std::string(how) + " A " + name),
                  "\r\rError in creating file '" + shown(name) + "' !!\r" + PROMPT)
            << how;
    EXPECT_EQ(vm.read_file("FILES/A/" + name), "not for callers\r\n");
    // A single entry shows that no upload made a file under a changed form of the name, for
    // example with the question marks.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(vm.home() + "FILES/A"), {}), 1);
    EXPECT_EQ(john().downloads, 0);
}

// A zero byte cannot be part of a file name on the host, so the test could not lay out its file
// for it.
INSTANTIATE_TEST_SUITE_P(Names, PmsFilesHostileName, testing::ValuesIn(hostile_names_without({'\0', '\x7F'})),
                         case_name<HostileName>);

// A name too long for the area is cut to one the area lists, its extension kept.
TEST_F(PmsFiles, LongNameIsCutWithItsExtensionKept) {
    vm.send(*s, "UA A " + LONG_NAME + "\r");
    until(*s, "\rEnter Text - Ctrl Z or /ex to end\r");
    vm.send(*s, "hello\r/ex\r");
    until(*s, PROMPT);
    EXPECT_EQ(vm.read_file("FILES/A/" + LONG_NAME_CUT), "hello\r\n\x1A");
    EXPECT_FALSE(vm.file_exists("FILES/A/" + LONG_NAME));
    // 5 + 2 + 1 = 8 bytes with the end mark, logged under the name as cut.
    EXPECT_EQ(log_lines_with("ASCII upload of " + LONG_NAME_CUT + ", 8 bytes OK\r\n"), 1);
    EXPECT_NE(command("W A").find(entry(LONG_NAME_CUT, 8 / 1024.0 + 0.04)), std::string::npos);
    // The download cuts the long name in the same way and so finds the file stored under the short
    // one. The closing 1Ah is not sent to the caller.
    EXPECT_EQ(command("DA A " + LONG_NAME), "hello\r\rYou have downloaded 1 file(s) in    0.0K\r" + PROMPT);
}

// ---- Area lists --------------------------------------------------------------------------

TEST_F(PmsFiles, WListsTheActiveAreas) {
    // Area D has a directory but no row here.
    EXPECT_EQ(command("W"), HEADING + area_row('A', 'Y', 'Y', "General files") + area_row('B', 'Y', 'N', "Read only") +
                                area_row('C', 'N', 'Y', "Upload only") + PROMPT);
}

TEST_F(PmsFiles, WOfAnEmptyAreaShowsNoFiles) {
    std::string got = command("W C");
    std::string start = HEADING + area_row('C', 'N', 'Y', "Upload only") + "\r" + "\rTotal 0 file(s) in    0.0K, ";
    EXPECT_EQ(got.substr(0, start.size()), start);
    // The free space depends on the host's disc, so the answer is checked at both ends and the
    // number between is left out. The 7 is the length of "K free" with its CR.
    EXPECT_EQ(got.substr(got.size() - PROMPT.size() - 7), "K free\r" + PROMPT);
}

// Five files sorted by name, four to a line; area.inf first, line by line.
TEST_F(PmsFiles, WOfAnAreaWithFiveFiles) {
    // The file shown as the introduction is also listed and counted. It comes last in the list
    // because lower case letters sort after upper case ones.
    vm.write_file("FILES/B/area.inf", "Files for reading\r\nAsk the sysop\r\n");
    vm.write_file("FILES/B/D.TXT", std::string(2048, 'd'));
    vm.write_file("FILES/B/A.BIN", std::string(1024, 'a'));
    vm.write_file("FILES/B/E.TXT", std::string(100, 'e'));
    vm.write_file("FILES/B/B.BIN", "");
    std::string got = command("W B");
    // 1024 + 0 + 2048 + 100 + 34 bytes are 3206, or 3.13K, and with 0.04 added 3.17, shown as 3.2.
    // The fourth entry is followed by the line end alone, while the last one on an unfilled line
    // keeps its blank.
    std::string start = HEADING + area_row('B', 'Y', 'N', "Read only") + "\r" + "Files for reading\rAsk the sysop\r" +
                        entry("A.BIN", 1.04) + " " + entry("B.BIN", 0.04) + " " + entry("D.TXT", 2.04) + " " +
                        entry("E.TXT", 100 / 1024.0 + 0.04) + "\r" + entry("area.inf", 34 / 1024.0 + 0.04) + " \r" +
                        "\rTotal 5 file(s) in    3.2K, ";
    EXPECT_EQ(got.substr(0, start.size()), start);
    // Spelled out by hand, so the size column is also checked without the help of entry().
    EXPECT_NE(got.find("  1.0K"), std::string::npos);
    EXPECT_NE(got.find("  0.0K"), std::string::npos);
}

// Patterns come in upper case; the names on the disc may be in any case.
TEST_F(PmsFiles, WPatternMatchesWithoutRegardToCase) {
    vm.write_file("FILES/A/notes.txt", "n");
    vm.write_file("FILES/A/other.bin", "o");
    std::string got = command("W A *.TXT");
    EXPECT_NE(got.find("\rTotal 1 file(s) in "), std::string::npos) << got;
    EXPECT_EQ(got.find("other"), std::string::npos) << got;
    // Drive and directory are cut from a pattern as they are from a file name, and the search
    // stays in area A.
    EXPECT_NE(command("W A C:\\X\\*.BIN").find("\rTotal 1 file(s) in "), std::string::npos);
}

TEST_F(PmsFiles, DownloadFindsANameInAnyCase) {
    vm.write_file("FILES/A/lower.txt", "text\r\n");
    EXPECT_EQ(command("DA A LOWER.TXT"), "text\r\rYou have downloaded 1 file(s) in    0.0K\r" + PROMPT);
}

// ---- Locally -----------------------------------------------------------------------------

class PmsFilesAtKeyboard : public PmsMessageTest {};

// Both calls carry a second mistake, a missing area and the undefined area Q. Seeing neither of
// those answers proves that the check for local mode comes first.
TEST_F(PmsFilesAtKeyboard, YappIsRefusedBeforeTheArea) {
    write_base({sysop_user()}, {});
    as_local("G0ABC", [] {
        pms_download(PmsMode::local, "Y");
        pms_upload(PmsMode::local, "Y Q X");
    });
    // Asserted, because the screen can be judged only after both calls have run and the program
    // has ended.
    ASSERT_TRUE(vm.run_to_exit(30)) << vm.report();
    EXPECT_TRUE(vm.screen_contains("Not in local mode !!")) << vm.dump();
    EXPECT_FALSE(vm.screen_contains("forgot")) << vm.dump();
    EXPECT_FALSE(vm.screen_contains("not active")) << vm.dump();
}

}  // namespace
