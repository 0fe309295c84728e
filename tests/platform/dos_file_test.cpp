// The file streams: text and binary modes, positions, append, truncation,
// the critical-error path, and the test hooks that fail a write or stop the
// program at a file step.
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "harness/case_name.h"
#include "platform/dos_test_dir.h"
#include "platform/signals.h"

namespace {

class DosFileTest : public DosTempDir {
protected:
    void TearDown() override {
        dos_test_fail_write(0, 0);
        dos_test_crash_at_step(0);
        DosTempDir::TearDown();
    }
};

// Reads a stream to its end with fgetc.
std::string drain(DosFile* f) {
    std::string out;
    for (int c; (c = dos_fgetc(f)) != DOS_EOF;) out += char(c);
    return out;
}

// The critical-error handler of the tests: answers from a script.
std::vector<int> answers;
int calls = 0;
int scripted_handler() {
    int a = calls < int(answers.size()) ? answers[size_t(calls)] : CRITICAL_IGNORE;
    ++calls;
    return a;
}
void use_handler(std::vector<int> script) {
    answers = std::move(script);
    calls = 0;
    dos_set_critical_handler(scripted_handler);
}

}  // namespace

TEST_F(DosFileTest, TextWriteTurnsLineFeedIntoCrLf) {
    struct Case {
        const char* mode;
        const char* on_disk;
    };
    const Case cases[] = {{"w", "one\r\ntwo\r\n\r\nend"},
                          {"wt", "one\r\ntwo\r\n\r\nend"},
                          {"wb", "one\ntwo\n\nend"},
                          {"w+b", "one\ntwo\n\nend"},
                          {"wb+", "one\ntwo\n\nend"}};
    for (const Case& c : cases) {
        DosFile* f = dos_fopen("C:\\OUT.TXT", c.mode);
        ASSERT_NE(f, nullptr) << c.mode;
        EXPECT_EQ(dos_fputs("one\ntwo\n", f), 0);
        EXPECT_EQ(dos_fputc('\n', f), '\n');
        EXPECT_EQ(dos_fwrite("end", 1, 3, f), 3u);
        EXPECT_EQ(dos_ftell(f), long(std::string(c.on_disk).size())) << c.mode;
        EXPECT_EQ(dos_fclose(f), 0);
        EXPECT_EQ(read_file("OUT.TXT"), c.on_disk) << c.mode;
    }
}

TEST_F(DosFileTest, TextReadTurnsCrLfIntoLineFeedAndKeepsLoneCr) {
    write_file("in.txt", std::string("a\r\nb\rc\nd\r\r\ne\r"));
    DosFile* f = dos_fopen("IN.TXT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(drain(f), "a\nb\rc\nd\r\ne\r");
    EXPECT_TRUE(dos_feof(f));
    dos_fclose(f);
    f = dos_fopen("IN.TXT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(drain(f), "a\r\nb\rc\nd\r\r\ne\r");
    dos_fclose(f);
}

TEST_F(DosFileTest, TextReadEndsAt1AhAndASeekPastItReadsOn) {
    write_file("msgs.txt", std::string("first\r\n\x1A") + "second\r\n\x1A");
    DosFile* f = dos_fopen("MSGS.TXT", "rt");
    ASSERT_NE(f, nullptr);
    std::string line;
    ASSERT_EQ(dos_fgets(line, 80, f), 0);
    EXPECT_EQ(line, "first\n");
    EXPECT_EQ(dos_fgets(line, 80, f), DOS_EOF);
    EXPECT_TRUE(dos_feof(f));
    EXPECT_EQ(dos_fgetc(f), DOS_EOF);  // stays at the end mark
    EXPECT_EQ(dos_ftell(f), 7);        // the position of the 1Ah
    ASSERT_EQ(dos_fseek(f, 8, DOS_SEEK_SET), 0);
    EXPECT_FALSE(dos_feof(f));
    ASSERT_EQ(dos_fgets(line, 80, f), 0);
    EXPECT_EQ(line, "second\n");
    EXPECT_EQ(dos_fgetc(f), DOS_EOF);
    EXPECT_EQ(dos_ftell(f), 16);
    // fread stops at the mark too.
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_SET), 0);
    char buf[32];
    EXPECT_EQ(dos_fread(buf, 1, sizeof buf, f), 6u);
    EXPECT_EQ(std::string(buf, 6), "first\n");
    EXPECT_TRUE(dos_feof(f));
    dos_fclose(f);

    // A binary stream reads the end mark as a byte.
    f = dos_fopen("MSGS.TXT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(drain(f).size(), 17u);
    dos_fclose(f);
}

TEST_F(DosFileTest, PositionsAgreeBetweenTextAndBinaryStreams) {
    DosFile* w = dos_fopen("POS.TXT", "w");
    ASSERT_NE(w, nullptr);
    std::vector<long> starts;
    const char* lines[] = {"alpha\n", "\n", "beta gamma\n", "delta\n"};
    for (const char* l : lines) {
        starts.push_back(dos_ftell(w));
        dos_fputs(l, w);
    }
    dos_fclose(w);
    EXPECT_EQ(starts, (std::vector<long>{0, 7, 9, 21}));

    // Positions taken from a text stream, used in a binary stream.
    DosFile* t = dos_fopen("POS.TXT", "r");
    DosFile* b = dos_fopen("POS.TXT", "rb");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<long> text_starts;
    std::string line;
    for (;;) {
        long at = dos_ftell(t);
        if (dos_fgets(line, 80, t) == DOS_EOF) break;
        text_starts.push_back(at);
    }
    EXPECT_EQ(text_starts, starts);
    for (size_t i = 0; i < starts.size(); ++i) {
        ASSERT_EQ(dos_fseek(b, starts[i], DOS_SEEK_SET), 0);
        ASSERT_EQ(dos_fgets(line, 80, b), 0);
        std::string expect = lines[i];
        expect.insert(expect.size() - 1, "\r");
        EXPECT_EQ(line, expect);
    }
    // And positions of a binary stream used in a text stream.
    ASSERT_EQ(dos_fseek(b, 0, DOS_SEEK_SET), 0);
    for (size_t i = 0; i < starts.size(); ++i) {
        long at = dos_ftell(b);
        ASSERT_EQ(dos_fgets(line, 80, b), 0);
        ASSERT_EQ(dos_fseek(t, at, DOS_SEEK_SET), 0);
        ASSERT_EQ(dos_fgets(line, 80, t), 0);
        EXPECT_EQ(line, lines[i]);
    }
    ASSERT_EQ(dos_fseek(t, -7, DOS_SEEK_END), 0);
    ASSERT_EQ(dos_fgets(line, 80, t), 0);
    EXPECT_EQ(line, "delta\n");
    ASSERT_EQ(dos_fseek(t, 9, DOS_SEEK_SET), 0);
    ASSERT_EQ(dos_fseek(t, 5, DOS_SEEK_CUR), 0);
    EXPECT_EQ(dos_ftell(t), 14);
    EXPECT_EQ(dos_fseek(t, -1, DOS_SEEK_SET), -1);
    dos_fclose(t);
    dos_fclose(b);
}

TEST_F(DosFileTest, OpensExistingNamesWithoutRegardToCaseNewNamesKeepTheirCase) {
    make_dir("Pms");
    write_file("Pms/VornPms.Cfg", "settings\r\n");
    DosFile* f = dos_fopen("C:\\PMS\\vornpms.cfg", "r");
    ASSERT_NE(f, nullptr);
    std::string line;
    ASSERT_EQ(dos_fgets(line, 80, f), 0);
    EXPECT_EQ(line, "settings\n");
    dos_fclose(f);

    // Writing an existing name in another case writes that file.
    f = dos_fopen("pms\\VORNPMS.CFG", "w");
    ASSERT_NE(f, nullptr);
    dos_fputs("new\n", f);
    dos_fclose(f);
    EXPECT_EQ(names("Pms"), std::vector<std::string>{"VornPms.Cfg"});
    EXPECT_EQ(read_file("Pms/VornPms.Cfg"), "new\r\n");

    // A new name keeps the case it was given.
    f = dos_fopen("PMS\\NewFile.Txt", "wb");
    ASSERT_NE(f, nullptr);
    dos_fclose(f);
    EXPECT_EQ(names("Pms"), (std::vector<std::string>{"NewFile.Txt", "VornPms.Cfg"}));

    // Through a home directory path as the program forms them.
    f = dos_fopen(dir + "/pms\\vornpms.CFG", "rb");
    ASSERT_NE(f, nullptr);
    dos_fclose(f);
}

TEST_F(DosFileTest, OpenFailures) {
    EXPECT_EQ(dos_fopen("MISSING.TXT", "r"), nullptr);
    EXPECT_EQ(dos_fopen("MISSING.TXT", "r+"), nullptr);
    EXPECT_EQ(dos_fopen("NODIR\\X.TXT", "w"), nullptr);
    EXPECT_EQ(dos_fopen("X.TXT", "q"), nullptr);
    EXPECT_EQ(dos_fopen("X.TXT", "wx"), nullptr);
    EXPECT_EQ(dos_fopen("Q:\\X.TXT", "w"), nullptr);
    make_dir("Sub");
    EXPECT_EQ(dos_fopen("SUB", "r"), nullptr);
    EXPECT_FALSE(exists("X.TXT"));
    // A read-only file opens for reading only, and is not cut.
    write_file("ro.txt", "keep");
    ASSERT_EQ(chmod(host("ro.txt").c_str(), 0444), 0);
    for (const char* mode : {"w", "a", "r+", "wb"}) EXPECT_EQ(dos_fopen("RO.TXT", mode), nullptr) << mode;
    DosFile* f = dos_fopen("RO.TXT", "rb");
    ASSERT_NE(f, nullptr);
    dos_fclose(f);
    EXPECT_EQ(read_file("ro.txt"), "keep");
}

TEST_F(DosFileTest, AppendModeAlwaysWritesAtTheEnd) {
    write_file("log.txt", "abc");
    DosFile* f = dos_fopen("LOG.TXT", "a");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_SET), 0);
    dos_fputs("d\n", f);
    EXPECT_EQ(dos_ftell(f), 6);
    dos_fclose(f);
    EXPECT_EQ(read_file("log.txt"), "abcd\r\n");

    // "a+" reads anywhere and still writes at the end, also after another
    // stream made the file longer.
    f = dos_fopen("LOG.TXT", "a+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dos_fseek(f, 1, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_fgetc(f), 'b');
    DosFile* g = dos_fopen("log.txt", "ab");
    ASSERT_NE(g, nullptr);
    dos_fputs("XY", g);
    dos_fclose(g);
    dos_fputs("e", f);
    EXPECT_EQ(dos_ftell(f), 9);
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_SET), 0);
    EXPECT_EQ(drain(f), "abcd\r\nXYe");
    dos_fclose(f);

    // A missing file is created.
    f = dos_fopen("NEW.LOG", "a");
    ASSERT_NE(f, nullptr);
    dos_fputs("x", f);
    dos_fclose(f);
    EXPECT_EQ(read_file("NEW.LOG"), "x");
}

TEST_F(DosFileTest, ReadAndWriteInterleaveOnUpdateStreams) {
    write_file("rec.dat", "0123456789");
    DosFile* f = dos_fopen("REC.DAT", "r+b");
    ASSERT_NE(f, nullptr);
    char buf[2];
    ASSERT_EQ(dos_fread(buf, 1, 2, f), 2u);
    EXPECT_EQ(dos_fwrite("XY", 1, 2, f), 2u);
    EXPECT_EQ(dos_fgetc(f), '4');
    ASSERT_EQ(dos_fseek(f, 2, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_fgetc(f), 'X');
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_END), 0);
    dos_fputc('!', f);
    EXPECT_EQ(dos_filelength(f), 11);
    dos_fclose(f);
    EXPECT_EQ(read_file("rec.dat"), "01XY456789!");
}

TEST_F(DosFileTest, AStreamSeesWhatAnotherStreamWrote) {
    write_file("shared.txt", "aaaa\r\n");
    DosFile* reader = dos_fopen("SHARED.TXT", "r");
    DosFile* writer = dos_fopen("SHARED.TXT", "r+");
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(dos_fgetc(reader), 'a');  // the reader has read ahead
    ASSERT_EQ(dos_fseek(writer, 0, DOS_SEEK_END), 0);
    dos_fputs("bb\n", writer);
    ASSERT_EQ(dos_fseek(writer, 1, DOS_SEEK_SET), 0);
    dos_fputc('Z', writer);
    EXPECT_EQ(drain(reader), "Zaa\nbb\n");
    dos_fclose(reader);
    dos_fclose(writer);
}

TEST_F(DosFileTest, ChsizeTruncatesAndExtends) {
    write_file("cut.dat", "0123456789");
    DosFile* f = dos_fopen("CUT.DAT", "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dos_fseek(f, 5, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_fgetc(f), '5');  // fills the read buffer
    ASSERT_EQ(dos_chsize(f, 3), 0);
    EXPECT_EQ(dos_filelength(f), 3);
    EXPECT_EQ(dos_ftell(f), 6);  // the position is not moved
    EXPECT_EQ(dos_fgetc(f), DOS_EOF);
    EXPECT_EQ(read_file("cut.dat"), "012");
    ASSERT_EQ(dos_chsize(f, 6), 0);
    EXPECT_EQ(read_file("cut.dat"), std::string("012\0\0\0", 6));
    EXPECT_EQ(dos_chsize(f, -1), -1);
    dos_fclose(f);
    f = dos_fopen("CUT.DAT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_chsize(f, 0), -1);  // not open for writing
    EXPECT_EQ(dos_filelength(f), 6);
    dos_fclose(f);
}

TEST_F(DosFileTest, FgetsStopsAfterSizeMinusOneOrALineFeed) {
    write_file("lines.txt", "abcdef\r\nxy");
    DosFile* f = dos_fopen("LINES.TXT", "r");
    ASSERT_NE(f, nullptr);
    struct Step {
        int size;
        int result;
        const char* line;
    };
    const Step steps[] = {{4, 0, "abc"},    {80, 0, "def\n"}, {1, 0, ""},
                          {0, DOS_EOF, ""}, {80, 0, "xy"},    {80, DOS_EOF, ""}};
    for (const Step& s : steps) {
        std::string line = "junk";
        EXPECT_EQ(dos_fgets(line, s.size, f), s.result) << s.size;
        EXPECT_EQ(line, s.line) << s.size;
    }
    dos_fclose(f);
}

TEST_F(DosFileTest, UngetcGivesACharacterBack) {
    write_file("u.txt", "a\r\nb");
    DosFile* f = dos_fopen("U.TXT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fgetc(f), 'a');
    EXPECT_EQ(dos_fgetc(f), '\n');
    EXPECT_EQ(dos_ungetc('\n', f), '\n');
    EXPECT_EQ(dos_ftell(f), 1);  // back on the CR LF
    EXPECT_EQ(dos_fgetc(f), '\n');
    EXPECT_EQ(dos_ftell(f), 3);
    EXPECT_EQ(dos_ungetc('Q', f), 'Q');
    EXPECT_EQ(dos_fgetc(f), 'Q');
    EXPECT_EQ(dos_fgetc(f), 'b');
    EXPECT_EQ(dos_fgetc(f), DOS_EOF);
    EXPECT_TRUE(dos_feof(f));
    EXPECT_EQ(dos_ungetc('z', f), 'z');  // clears the end
    EXPECT_FALSE(dos_feof(f));
    EXPECT_EQ(dos_fgetc(f), 'z');
    EXPECT_EQ(dos_ungetc(DOS_EOF, f), DOS_EOF);
    dos_fclose(f);
}

TEST_F(DosFileTest, FprintfFormatsShortAndLongTexts) {
    DosFile* f = dos_fopen("P.TXT", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fprintf(f, "%02d-%3s-%02d %s\n", 5, "Jan", 24, "Connected"), 20);
    std::string longer(1000, 'x');
    EXPECT_EQ(dos_fprintf(f, "%s", longer.c_str()), 1000);
    dos_fclose(f);
    EXPECT_EQ(read_file("P.TXT"), "05-Jan-24 Connected\r\n" + longer);
}

TEST_F(DosFileTest, LargeBinaryReadsAndWritesRoundTrip) {
    std::string data;
    for (int i = 0; i < 100000; ++i) data += char(i * 7 + i / 256);
    DosFile* f = dos_fopen("BIG.BIN", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fwrite(data.data(), 10, 10000, f), 10000u);
    dos_fclose(f);
    EXPECT_EQ(read_file("BIG.BIN"), data);
    f = dos_fopen("BIG.BIN", "rb");
    ASSERT_NE(f, nullptr);
    std::string back(data.size() + 100, '\0');
    EXPECT_EQ(dos_fgetc(f), static_cast<unsigned char>(data[0]));
    back[0] = data[0];
    EXPECT_EQ(dos_fread(back.data() + 1, 1, 30000, f), 30000u);
    EXPECT_EQ(dos_fread(back.data() + 30001, 1, back.size() - 30001, f), data.size() - 30001);
    EXPECT_TRUE(dos_feof(f));
    EXPECT_EQ(back.substr(0, data.size()), data);
    // Records of 10 bytes: a partial record at the end is not counted.
    ASSERT_EQ(dos_fseek(f, -15, DOS_SEEK_END), 0);
    char rec[30];
    EXPECT_EQ(dos_fread(rec, 10, 3, f), 1u);
    dos_fclose(f);
}

TEST_F(DosFileTest, ReadingByteByByteIsBuffered) {
    write_file("buf.txt", "abcdef");
    DosFile* f = dos_fopen("BUF.TXT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fgetc(f), 'a');
    // Had the next byte needed a read of the file, it would fail.
    dos_fail_next_io(1);
    std::string rest;
    for (int i = 0; i < 5; ++i) rest += char(dos_fgetc(f));
    EXPECT_EQ(rest, "bcdef");
    EXPECT_FALSE(dos_ferror(f));
    // The end of the file takes a read, which now fails.
    EXPECT_EQ(dos_fgetc(f), DOS_EOF);
    EXPECT_TRUE(dos_ferror(f));
    dos_fclose(f);
}

TEST_F(DosFileTest, WrongDirectionSetsTheErrorFlag) {
    write_file("ro.txt", "abc");
    DosFile* f = dos_fopen("RO.TXT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fputc('x', f), DOS_EOF);
    EXPECT_TRUE(dos_ferror(f));
    dos_rewind(f);
    EXPECT_FALSE(dos_ferror(f));
    EXPECT_EQ(dos_fgetc(f), 'a');
    dos_fclose(f);
    f = dos_fopen("WO.TXT", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fgetc(f), DOS_EOF);
    EXPECT_TRUE(dos_ferror(f));
    dos_flush_all();
    EXPECT_EQ(dos_fflush(f), 0);
    dos_fclose(f);
    EXPECT_EQ(read_file("ro.txt"), "abc");
}

TEST_F(DosFileTest, CriticalErrorOnWriteRetriedThenIgnored) {
    DosFile* f = dos_fopen("CRIT.TXT", "w");
    ASSERT_NE(f, nullptr);

    // One failure, answered with retry: the write goes through.
    use_handler({CRITICAL_RETRY});
    dos_fail_next_io(1);
    EXPECT_EQ(dos_fputs("one\n", f), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(dos_ferror(f));
    EXPECT_EQ(read_file("CRIT.TXT"), "one\r\n");

    // Two failures: retry, then ignore; the call returns its error.
    use_handler({CRITICAL_RETRY, CRITICAL_IGNORE});
    dos_fail_next_io(2);
    EXPECT_EQ(dos_fputs("two\n", f), DOS_EOF);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(dos_ferror(f));
    EXPECT_EQ(read_file("CRIT.TXT"), "one\r\n");
    EXPECT_EQ(dos_ftell(f), 5);

    // The next write works again (held until the flush).
    EXPECT_EQ(dos_fwrite("3", 1, 1, f), 1u);
    EXPECT_EQ(dos_fflush(f), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(read_file("CRIT.TXT"), "one\r\n3");
    dos_fclose(f);
}

TEST_F(DosFileTest, CriticalErrorOnRead) {
    write_file("crit.txt", "ab");
    DosFile* f = dos_fopen("CRIT.TXT", "r");
    ASSERT_NE(f, nullptr);
    use_handler({CRITICAL_RETRY, CRITICAL_IGNORE});
    dos_fail_next_io(2);
    EXPECT_EQ(dos_fgetc(f), DOS_EOF);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(dos_ferror(f));
    EXPECT_FALSE(dos_feof(f));
    // Retried by the program, the read works.
    EXPECT_EQ(dos_fgetc(f), 'a');
    EXPECT_EQ(calls, 2);

    use_handler({CRITICAL_RETRY});
    dos_fail_next_io(1);
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_SET), 0);  // drops the buffer
    EXPECT_EQ(drain(f), "ab");
    EXPECT_EQ(calls, 1);
    dos_fclose(f);
}

TEST_F(DosFileTest, CriticalErrorWithoutHandlerReturnsTheError) {
    DosFile* f = dos_fopen("CRIT.BIN", "wb");
    ASSERT_NE(f, nullptr);
    dos_fail_next_io(1);
    EXPECT_EQ(dos_fwrite("abcd", 1, 4, f), 0u);
    EXPECT_TRUE(dos_ferror(f));
    EXPECT_EQ(dos_fwrite("abcd", 1, 4, f), 4u);
    dos_fclose(f);
    EXPECT_EQ(read_file("CRIT.BIN"), "abcd");
}

// ---- Test hooks --------------------------------------------------------------------

TEST_F(DosFileTest, WriteFaultAsAnIoErrorFailsOneAttempt) {
    DosFile* f = dos_fopen("IO.BIN", "wb");
    ASSERT_NE(f, nullptr);
    use_handler({CRITICAL_RETRY});
    dos_test_fail_write(2, DOS_FAULT_IO);
    EXPECT_EQ(dos_fputs("a", f), 0) << "the first write is not the second";
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(dos_fputs("bc", f), 0) << "the retry gets through";
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(dos_critical_error_text(), std::strerror(EIO));
    use_handler({CRITICAL_IGNORE});
    dos_test_fail_write(1, DOS_FAULT_IO);
    EXPECT_EQ(dos_fputs("de", f), DOS_EOF);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dos_ferror(f));
    EXPECT_EQ(dos_fputs("f", f), 0);
    dos_fclose(f);
    EXPECT_EQ(read_file("IO.BIN"), "abcf");
}

TEST_F(DosFileTest, FullDiscTakesHalfOfTheWriteThenFails) {
    DosFile* f = dos_fopen("FULL.BIN", "wb");
    ASSERT_NE(f, nullptr);
    use_handler({CRITICAL_IGNORE});
    dos_test_fail_write(1, DOS_FAULT_FULL);
    EXPECT_EQ(dos_fwrite("abcdefgh", 1, 8, f), 4u);
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(dos_critical_error_text(), std::strerror(ENOSPC));
    EXPECT_EQ(read_file("FULL.BIN"), "abcd");
    // Answered with retry, the rest goes in once there is room again.
    use_handler({CRITICAL_RETRY});
    dos_test_fail_write(1, DOS_FAULT_FULL);
    EXPECT_EQ(dos_fwrite("ijkl", 1, 4, f), 4u);
    EXPECT_EQ(calls, 1);
    dos_fclose(f);
    EXPECT_EQ(read_file("FULL.BIN"), "abcdijkl");
}

TEST_F(DosFileTest, LastingFullDiscRefusesGrowthButNotOverwriting) {
    write_file("full.bin", "0123456789");
    DosFile* f = dos_fopen("FULL.BIN", "r+b");
    ASSERT_NE(f, nullptr);
    use_handler({});
    dos_test_fail_write(1, DOS_FAULT_FULL, true);
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_END), 0);
    EXPECT_EQ(dos_fwrite("xyz", 1, 3, f), 1u) << "half of it, then the disc is full";
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_fwrite("AB", 1, 2, f), 2u) << "bytes over the old ones need no room";
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_END), 0);
    EXPECT_EQ(dos_fwrite("yz", 1, 2, f), 0u);
    EXPECT_EQ(calls, 2);
    dos_test_fail_write(0, 0);  // room again
    EXPECT_EQ(dos_fwrite("yz", 1, 2, f), 2u);
    EXPECT_EQ(calls, 2);
    dos_fclose(f);
    EXPECT_EQ(read_file("full.bin"), "AB23456789xyz");
}

// A file grown past the size limit fails its write with EFBIG, which is a
// full disc; the signal that would end the program is ignored. The write
// is held, so the flush meets the failure and reports it.
TEST_F(DosFileTest, FileSizeLimitIsAFullDisc) {
    signals_ignore_file_size();
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    DosFile* f = dos_fopen("BIG.BIN", "wb");
    ASSERT_NE(f, nullptr);
    use_handler({CRITICAL_IGNORE});
    EXPECT_EQ(dos_fwrite(std::string(32, 'x').data(), 1, 32, f), 32u);
    EXPECT_EQ(dos_fflush(f), DOS_EOF);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(dos_ferror(f));
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(dos_critical_error_text(), std::strerror(ENOSPC));
    dos_fclose(f);
    EXPECT_EQ(read_file("BIG.BIN"), std::string(16, 'x'));
}

// Every step that changes the disc, in turn, as the one the program dies at:
// the disc holds what the steps before it did, less what a stream still held
// (the "ab" of step 2 until the reader's look at the file), no stream is left
// open, and reading counts no step.
TEST_F(DosFileTest, CrashAtEachFileStepLeavesWhatReachedTheDisc) {
    auto run = [] {
        DosFile* f = dos_fopen("C.BIN", "wb");  // 1
        dos_fwrite("ab", 1, 2, f);              // 2
        dos_fputs("cd", f);                     // 3
        DosFile* reader = dos_fopen("C.BIN", "rb");
        char back[4];
        dos_fread(back, 1, 4, reader);
        dos_fclose(reader);
        dos_chsize(f, 3);               // 4
        dos_fclose(f);                  // 5
        dos_rename("C.BIN", "D.BIN");   // 6
        dos_replace("D.BIN", "E.BIN");  // 7
        dos_unlink("E.BIN");            // 8
    };
    // What the disc holds after each number of steps: the names, then C.BIN
    // or D.BIN or E.BIN.
    const std::vector<std::pair<std::vector<std::string>, std::string>> after = {
        {{"E.BIN"}, "old"},           {{"C.BIN", "E.BIN"}, ""},    {{"C.BIN", "E.BIN"}, ""},
        {{"C.BIN", "E.BIN"}, "abcd"}, {{"C.BIN", "E.BIN"}, "abc"}, {{"C.BIN", "E.BIN"}, "abc"},
        {{"D.BIN", "E.BIN"}, "abc"},  {{"E.BIN"}, "abc"},          {{}, ""},
    };
    for (long step = 1; step <= 9; ++step) {
        for (const std::string& name : names()) std::filesystem::remove(host(name));
        write_file("E.BIN", "old");
        dos_test_crash_at_step(step);
        long crashed_at = 0;
        try {
            run();
        } catch (const DosCrash& crash) {
            crashed_at = crash.step;
        }
        dos_test_crash_at_step(0);
        const auto& [files, bytes] = after[size_t(step - 1)];
        EXPECT_EQ(crashed_at, step < 9 ? step : 0) << "step " << step;
        EXPECT_EQ(dos_open_count(), 0) << "step " << step;
        EXPECT_EQ(names(), files) << "step " << step;
        if (!files.empty()) {
            EXPECT_EQ(read_file(files.front()), bytes) << "step " << step;
        }
    }
    dos_test_crash_at_step(0);
    run();
    EXPECT_EQ(dos_test_steps(), 8);
}

// ---- The write buffer -----------------------------------------------------------

using FileReader = std::function<std::string(const std::string& name)>;

// The bytes of the writer below, as the file holds them.
const std::string RAW_HELD = "01X3456789one\r\ntwo\r\n\x1a";

// A look at the file that must find everything written to a stream, though
// the stream still holds it.
struct HeldCase {
    const char* what;
    // What the look finds; disc reads a file of the test's directory.
    std::function<std::string(DosFile* writer, const FileReader& disc)> look;
    std::string found = RAW_HELD;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.what; }

class DosHeldWrites : public DosFileTest, public testing::WithParamInterface<HeldCase> {};

// The writer puts text lines with an end mark after seeks back and forth;
// whatever looks at the file sees them as a text stream writes them.
TEST_P(DosHeldWrites, EveryLookAtTheFileFindsWhatWasWritten) {
    write_file("held.txt", "0123456789");
    DosFile* f = dos_fopen("HELD.TXT", "r+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_END), 0);
    EXPECT_EQ(dos_fputs("one\ntwo\n", f), 0);
    ASSERT_EQ(dos_fseek(f, 2, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_fputc('X', f), 'X');
    ASSERT_EQ(dos_fseek(f, 0, DOS_SEEK_END), 0);
    EXPECT_EQ(dos_fputs("\x1a", f), 0);
    EXPECT_EQ(dos_ftell(f), 21);
    EXPECT_EQ(GetParam().look(f, [this](const std::string& name) { return read_file(name); }), GetParam().found);
    dos_fclose(f);
    EXPECT_EQ(read_file("held.txt"), RAW_HELD);
}

// What another stream reads of the file, as it stands.
std::string read_with(const char* mode) {
    DosFile* g = dos_fopen("HELD.TXT", mode);
    std::string text = drain(g);
    dos_fclose(g);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Looks, DosHeldWrites,
    testing::Values(HeldCase{"flush",
                             [](DosFile* f, const FileReader& disc) {
                                 EXPECT_EQ(dos_fflush(f), 0);
                                 return disc("held.txt");
                             }},
                    HeldCase{"another binary stream", [](DosFile*, const FileReader&) { return read_with("rb"); }},
                    HeldCase{"another text stream", [](DosFile*, const FileReader&) { return read_with("rt"); },
                             "01X3456789one\ntwo\n"},
                    HeldCase{"the length",
                             [](DosFile* f, const FileReader& disc) {
                                 EXPECT_EQ(dos_filelength(f), 21);
                                 return disc("held.txt");
                             }},
                    HeldCase{"read back on the same stream",
                             [](DosFile* f, const FileReader&) {
                                 EXPECT_EQ(dos_fseek(f, 0, DOS_SEEK_SET), 0);
                                 char bytes[21];
                                 return std::string(bytes, dos_fread(bytes, 1, sizeof bytes, f));
                             },
                             "01X3456789one\ntwo\n"},
                    HeldCase{"a rename",
                             [](DosFile*, const FileReader& disc) {
                                 EXPECT_EQ(dos_rename("HELD.TXT", "OTHER.TXT"), 0);
                                 std::string text = disc("OTHER.TXT");
                                 EXPECT_EQ(dos_rename("OTHER.TXT", "held.txt"), 0);
                                 return text;
                             }},
                    HeldCase{"a search",
                             [](DosFile*, const FileReader& disc) {
                                 dos_ffblk found;
                                 EXPECT_EQ(dos_findfirst("HELD.TXT", found, 0), 0);
                                 EXPECT_EQ(found.size, 21u);
                                 return disc("held.txt");
                             }}),
    case_name<HeldCase>);

// Appending streams of one file take turns at its end, whatever each holds.
TEST_F(DosFileTest, AppendingStreamsOfOneFileKeepTheirTurns) {
    DosFile* a = dos_fopen("TURNS.LOG", "a");
    DosFile* b = dos_fopen("TURNS.LOG", "a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    dos_fputs("a1\n", a);
    dos_fputs("b1\n", b);
    dos_fputs("a2\n", a);
    dos_fclose(b);
    dos_fclose(a);
    EXPECT_EQ(read_file("TURNS.LOG"), "a1\r\nb1\r\na2\r\n");
}

// A write that fails when the held bytes go to the disc goes to the
// critical-error handler then: retry writes them, ignore reports the failure
// and drops them, and the stream goes on afterwards.
TEST_F(DosFileTest, HeldBytesMeetTheCriticalErrorPathWhenTheyAreWritten) {
    DosFile* f = dos_fopen("LATE.TXT", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fputs("kept\n", f), 0);
    use_handler({CRITICAL_RETRY});
    dos_fail_next_io(1);
    EXPECT_EQ(dos_fflush(f), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(read_file("LATE.TXT"), "kept\r\n");
    EXPECT_EQ(dos_fputs("lost\n", f), 0);
    use_handler({CRITICAL_IGNORE});
    dos_fail_next_io(1);
    EXPECT_EQ(dos_fclose(f), DOS_EOF);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(read_file("LATE.TXT"), "kept\r\n");
}

// A crash loses what the streams held, never what a flush or a close wrote.
TEST_F(DosFileTest, CrashLosesOnlyWhatWasStillHeld) {
    DosFile* f = dos_fopen("SAVED.TXT", "w");
    ASSERT_NE(f, nullptr);
    dos_fputs("saved\n", f);
    ASSERT_EQ(dos_fflush(f), 0);
    dos_fputs("held\n", f);
    dos_test_crash_at_step(1);
    EXPECT_THROW(dos_fputs("never\n", f), DosCrash);
    EXPECT_EQ(dos_open_count(), 0);
    EXPECT_EQ(read_file("SAVED.TXT"), "saved\r\n");
}
