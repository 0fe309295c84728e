// The command line options and the main settings file.
#include "core/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/state.h"
#include "harness/vm.h"
#include "link/link.h"
#include "platform/dos.h"
#include "screen/window.h"
#include "script/script.h"

namespace {

// ---- Command line ------------------------------------------------------------------

// Every test starts from the state start-up gives before the options are read.
class ConfigOptions : public testing::Test {
protected:
    // Runs before each test, and the first test calls it again between its cases. program and
    // bios_output are globals that outlive the fixture, so a switch set by one case would
    // otherwise still be set in the next.
    void SetUp() override {
        program.home_dir = vm.home();
        program.cfg_name = "vorn.cfg";
        program.debug_mode = 0;
        bios_output = 0;
    }
    VirtualMachine vm;
};

// An argument list (after the program's own path) and the switches it sets.
struct SwitchCase {
    std::vector<std::string> args;
    int16_t debug_mode;
    int bios_output;
};

TEST_F(ConfigOptions, SwitchesAreComparedWholeInUpperCase) {
    // The whole argument has to match: -DX and -WD set neither switch rather than one or both, and
    // a letter with no dash, or with a slash in its place, is passed over.
    const SwitchCase cases[] = {
        {{"-D"}, 1, 0},  {{"-d"}, 1, 0}, {{"-W"}, 0, 1}, {{"-w"}, 0, 1}, {{"-w", "-D"}, 1, 1}, {{"-DX"}, 0, 0},
        {{"-WD"}, 0, 0}, {{"D"}, 0, 0},  {{"/D"}, 0, 0}, {{"-"}, 0, 0},  {{""}, 0, 0},
    };
    for (const SwitchCase& c : cases) {
        // After the case -w -D both switches stand at 1, while the next case, -DX, expects both at
        // 0; without this call it would fail.
        SetUp();
        // The first element is taken as the program's path and skipped, so the arguments of the
        // case have to start at the second.
        std::vector<std::string> argv{"/home/vorn.exe"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        read_options(argv);
        // Puts quotes round each argument, so that an empty string can be told from no argument in
        // a failure's text.
        std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(program.debug_mode, c.debug_mode) << shown;
        EXPECT_EQ(bios_output, c.bios_output) << shown;
    }
}

TEST_F(ConfigOptions, ProgramPathIsNoOption) {
    // -D stands where the program's path belongs and is skipped; -W, one place further on, counts.
    read_options({"-D", "-W"});
    EXPECT_EQ(program.debug_mode, 0);
    EXPECT_EQ(bios_output, 1);
}

TEST_F(ConfigOptions, SettingsNameIsTheNextArgumentInUpperCase) {
    read_options({"vorn", "-t", "other.cfg"});
    EXPECT_EQ(program.cfg_name, "OTHER.CFG");
}

TEST_F(ConfigOptions, SettingsOptionIsKnownByItsFirstTwoCharacters) {
    // Only the leading -t is matched. The rest, "file", is dropped, and the name still comes from
    // the next argument.
    read_options({"vorn", "-tfile", "b.cfg"});
    EXPECT_EQ(program.cfg_name, "B.CFG");
}

TEST_F(ConfigOptions, ValueIsTakenEvenWhenItLooksLikeAnOption) {
    // -T takes -d as its name and -S takes -W as its script, so neither value is looked at again
    // as a switch.
    read_options({"vorn", "-T", "-d", "-S", "-W"});
    EXPECT_EQ(program.cfg_name, "-D");
    EXPECT_EQ(program.debug_mode, 0);
    EXPECT_EQ(bios_output, 0);
}

TEST_F(ConfigOptions, OptionWithoutValueAtTheEndDoesNothing) {
    // -T finds no argument after it and leaves the name as it was, while the -D before it still
    // counts.
    read_options({"vorn", "-D", "-T"});
    EXPECT_EQ(program.cfg_name, "vorn.cfg");
    EXPECT_EQ(program.debug_mode, 1);
}

TEST_F(ConfigOptions, ScriptIsNotStartedWhileOneIsOpen) {
    vm.write_file("script/running.scr", "PAUSE 1\r\n");
    vm.write_file("script/other.scr", "PAUSE 1\r\n");
    // home_dir ends with its own separator, so the DOS path is joined on directly.
    DosFile* running = dos_fopen(program.home_dir + "script\\running.scr", "rt");
    ASSERT_NE(running, nullptr);
    // Setting the handle by hand makes read_options see a script in progress without one being
    // run.
    script_run.script_file = running;
    read_options({"vorn", "-s", program.home_dir + "script\\other.scr"});
    // Taken before the pointer is cleared below. EXPECT goes on after a failure, so the clean-up
    // is reached either way.
    bool kept = script_run.script_file == running;
    EXPECT_TRUE(kept) << "the running script was replaced";
    // script_run is a global: left set, it would hand later tests a pointer to a closed file.
    script_run.script_file = nullptr;
    if (kept) dos_fclose(running);
}

// The colour file's first byte: the key help line, 70h in monochrome, 4Eh in colour.
uint8_t colour_file_byte0(const VirtualMachine& vm) {
    std::string bytes = vm.read_file("vorn.clr");
    EXPECT_EQ(bytes.size(), 28u);
    // A failed EXPECT does not leave the function, so an empty file still gets here. The 0 matches
    // neither 4Eh nor 70h, and the caller's check fails too.
    return bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
}

TEST_F(ConfigOptions, ColourOptionWritesTheColourDefaultsAtOnce) {
    read_options({"vorn", "-c"});
    EXPECT_EQ(colour_file_byte0(vm), 0x4E);
}

TEST_F(ConfigOptions, MonoOptionWritesTheMonochromeDefaultsAtOnce) {
    // Both options write the file as they are met, so the later one decides: -C puts 4Eh in the
    // first byte and -m replaces it with 70h.
    read_options({"vorn", "-C", "-m"});
    EXPECT_EQ(colour_file_byte0(vm), 0x70);
}

TEST_F(ConfigOptions, ColourOptionIsComparedWhole) {
    // Unlike -t, these options are not known by their first two characters, so the longer words
    // write no colour file.
    read_options({"vorn", "-COLOUR", "-Mono"});
    EXPECT_FALSE(vm.file_exists("vorn.clr"));
}

// ---- Main settings file ----------------------------------------------------------------

// A function-key line as the setup menu writes it.
std::string fkey_line(const std::string& st, const std::string& sh, const std::string& ct, const std::string& ch) {
    // The order is Shift text, Shift help, Ctrl text, Ctrl help. Quotes inside a text are not
    // escaped, so callers must not pass any, and the line end is left to them.
    return "\"" + st + "\",\"" + sh + "\",\"" + ct + "\",\"" + ch + "\"";
}

// A whole settings file with DOS line ends; the function keys are numbered
// in their texts and the last line is given whole.
std::string full_settings(const std::string& last) {
    std::string text = "3\r\n-2\r\nfirst kept\r\nsecond kept\r\n";
    for (int n = 1; n <= 10; ++n) {
        std::string k = std::to_string(n);
        // Each text carries its key's number, so a line read into the wrong key shows up. Key 3
        // gives "S3^M", "Shift 3", "C3" and "Ctrl 3".
        text += fkey_line("S" + k + "^M", "Shift " + k, "C" + k, "Ctrl " + k) + "\r\n";
    }
    return text + last;
}

class ConfigMain : public testing::Test {
protected:
    // link_io and cfg are not reset here. A test that expects a default has to read other values
    // first, or an unchanged field could pass.
    void SetUp() override {
        program.home_dir = vm.home();
        program.cfg_name = "vorn.cfg";
    }
    // Writes the settings file and reads it.
    void read(const std::string& text) {
        vm.write_file("vorn.cfg", text);
        read_main_config();
    }
    VirtualMachine vm;
};

TEST_F(ConfigMain, ReadsEveryLine) {
    read(full_settings("N\r\n"));
    EXPECT_EQ(link_io.link_port, 3);
    EXPECT_EQ(cfg.gmt_offset, -2);
    EXPECT_EQ(cfg.cfg_line3, "first kept");
    EXPECT_EQ(cfg.cfg_line4, "second kept");
    for (int n = 1; n <= 10; ++n) {
        std::string k = std::to_string(n);
        EXPECT_EQ(cfg.fkey_def[n - 1].shift_text, "S" + k + "^M");
        EXPECT_EQ(cfg.fkey_def[n - 1].shift_help, "Shift " + k);
        EXPECT_EQ(cfg.fkey_def[n - 1].ctrl_text, "C" + k);
        EXPECT_EQ(cfg.fkey_def[n - 1].ctrl_help, "Ctrl " + k);
    }
    EXPECT_EQ(cfg.connect_log_on, 0);
}

TEST_F(ConfigMain, LastLineWithoutLineEndIsReadInFull) {
    read(full_settings("n"));
    EXPECT_EQ(cfg.connect_log_on, 0);
    std::string text = "7\n0\nthree\nfour\n";
    for (int n = 1; n <= 10; ++n) text += fkey_line("s", "h", "c", n == 10 ? "last help" : "x") + (n == 10 ? "" : "\n");
    read(text);
    EXPECT_EQ(cfg.fkey_def[9].ctrl_help, "last help");
    EXPECT_EQ(cfg.connect_log_on, 1);
    read("9\n1\nthree\nfour");
    EXPECT_EQ(cfg.cfg_line4, "four");
}

TEST_F(ConfigMain, ShortFileReadsMissingLinesAsEmpty) {
    // Fills each field first, so that the empty values expected below can only come from the
    // second, one-line file.
    read(full_settings("N\n"));
    read("12\n");
    EXPECT_EQ(link_io.link_port, 12);
    EXPECT_EQ(cfg.gmt_offset, 0);
    EXPECT_EQ(cfg.cfg_line3, "");
    EXPECT_EQ(cfg.cfg_line4, "");
    for (const fkey_entry& key : cfg.fkey_def) {
        EXPECT_EQ(key.shift_text, "");
        EXPECT_EQ(key.ctrl_help, "");
    }
    EXPECT_EQ(cfg.connect_log_on, 1);
}

TEST_F(ConfigMain, FileNameIsHomeDirectoryAndSettingsName) {
    read_options({"vorn", "-t", "alt.cfg"});
    // The option has turned the name into ALT.CFG, so this mixed-case file is found only if file
    // names are matched without regard to case.
    vm.write_file("Alt.Cfg", "5\n");
    read_main_config();
    EXPECT_EQ(link_io.link_port, 5);
}

// A number line and the value kept from it.
struct NumberCase {
    std::string line;
    int value;
};

TEST_F(ConfigMain, PortIsReadAsALongAndKeptAs16Bits) {
    // The low 16 bits are kept: 65537 is 65536 + 1 and gives 1, and 131087 is 2 * 65536 + 15 and
    // gives 15. "010" is decimal ten, not octal eight, and reading stops at the first character
    // that is no digit. The values stay within 1 to 15, as another port would end the program.
    const NumberCase cases[] = {
        {"1", 1}, {"15", 15}, {"  7", 7}, {"\t+4", 4}, {"6 ports", 6}, {"010", 10}, {"65537", 1}, {"131087", 15},
    };
    for (const NumberCase& c : cases) {
        read(c.line + "\n0\n");
        EXPECT_EQ(link_io.link_port, c.value) << c.line;
    }
}

TEST_F(ConfigMain, GmtOffsetIsReadAsALongAndKeptAs16Bits) {
    // The offset is signed: 65535 is FFFFh in 16 bits and gives -1, as does -65537, which is
    // -65536 - 1. A line without a number gives 0.
    const NumberCase cases[] = {
        {"-2", -2}, {" 1", 1}, {"+11", 11}, {"", 0}, {"east", 0}, {"65535", -1}, {"-65537", -1},
    };
    for (const NumberCase& c : cases) {
        // The port line has to be a valid one, or the reader would end the program before the
        // offset could be checked.
        read("1\n" + c.line + "\n");
        EXPECT_EQ(cfg.gmt_offset, c.value) << c.line;
    }
}

// A function-key line and the four texts it gives.
struct FkeyCase {
    std::string line;
    fkey_entry key;
};

TEST_F(ConfigMain, FunctionKeyLinesGiveTheirQuotedTexts) {
    // Both are longer than their fields, which keep 64 characters of a key's text and 19 of its
    // help.
    const std::string t70(70, 't'), h25(25, 'h');
    // Only what stands between quotes counts: words before and after are skipped, a comma inside
    // quotes belongs to the text, and texts the line does not give come out empty.
    const FkeyCase cases[] = {
        {fkey_line("a", "b", "c", "d"), {"a", "b", "c", "d"}},
        {"\"only\",\"two\"", {"only", "two", "", ""}},
        {"junk \"a\",\"b\",\"c\",\"d\" tail", {"a", "b", "c", "d"}},
        {fkey_line("", "", "c", ""), {"", "", "c", ""}},
        {fkey_line("^Mhello^M", "Hello", "", ""), {"^Mhello^M", "Hello", "", ""}},
        {fkey_line("a, b", "x", "y", "z"), {"a, b", "x", "y", "z"}},
        {fkey_line(t70, h25, t70, h25), {t70.substr(0, 64), h25.substr(0, 19), t70.substr(0, 64), h25.substr(0, 19)}},
        {"", {"", "", "", ""}},
        {"no quotes at all", {"", "", "", ""}},
    };
    for (const FkeyCase& c : cases) {
        // Four lines go before the key lines, so the line under test is key 1, and the line of 2s
        // after it is key 2. The check on key 2 shows that a line with too few quotes does not run
        // on into the next.
        read("1\n0\n\n\n" + c.line + "\n" + fkey_line("2", "2", "2", "2") + "\n");
        EXPECT_EQ(cfg.fkey_def[0].shift_text, c.key.shift_text) << c.line;
        EXPECT_EQ(cfg.fkey_def[0].shift_help, c.key.shift_help) << c.line;
        EXPECT_EQ(cfg.fkey_def[0].ctrl_text, c.key.ctrl_text) << c.line;
        EXPECT_EQ(cfg.fkey_def[0].ctrl_help, c.key.ctrl_help) << c.line;
        EXPECT_EQ(cfg.fkey_def[1].ctrl_help, "2") << "the next line is the next key";
    }
}

// The optional last line and the connect log switch it gives.
struct LogCase {
    std::string tail;
    int16_t on;
};

TEST_F(ConfigMain, FifteenthLineSwitchesTheConnectLogOffWithN) {
    // Only the first character is looked at: "No" switches the log off, but " N" starts with a
    // blank and leaves it on.
    const LogCase cases[] = {
        {"N\r\n", 0}, {"n\r\n", 0}, {"No\r\n", 0}, {"Y\r\n", 1}, {"\r\n", 1}, {" N\r\n", 1}, {"", 1},
    };
    for (const LogCase& c : cases) {
        // Puts the switch at 0 first, so that a case expecting 1 proves the second read set it.
        read(full_settings("N\r\n"));
        read(full_settings(c.tail));
        EXPECT_EQ(cfg.connect_log_on, c.on) << testing::PrintToString(c.tail);
    }
}

// ---- Main settings file failures ---------------------------------------------------------

// Runs the reader on the program thread and returns what it left on the
// console; the program must end with exit code 1.
std::string failing_read(VirtualMachine& vm) {
    program.home_dir = vm.home();
    vm.start([] {
        read_main_config();
        // Reached only if the reader returns. The exit code would then be 0, and the check for 1
        // below would fail.
        return 0;
    });
    EXPECT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(vm.exit_code(), 1);
    return vm.console();
}

// A settings file and the message it ends the program with. The program ends
// once per test: the error box stays for the rest of the run.
struct PortFailCase {
    std::string file;
    std::string message;
};

// gtest calls this to print the parameter. It has to share the type's namespace to be found, and
// it shows line ends as escapes.
void PrintTo(const PortFailCase& c, std::ostream* os) { *os << testing::PrintToString(c.file); }

class ConfigMainPortFailure : public testing::TestWithParam<PortFailCase> {};

TEST_P(ConfigMainPortFailure, PortOutsideOneToFifteenEndsTheProgram) {
    VirtualMachine vm;
    program.cfg_name = "vorn.cfg";
    vm.write_file("vorn.cfg", GetParam().file);
    EXPECT_EQ(failing_read(vm), GetParam().message);
}

// The range check comes after the cut to 16 bits, and the message shows the port unsigned: 65536
// becomes 0, 65552 becomes 16 and -1 becomes 65535. 99999999999 is too big for a 32-bit long and
// stops at 2147483647, whose low 16 bits are 65535; plain wrapping would have given 59391. Lines
// without a number count as port 0.
INSTANTIATE_TEST_SUITE_P(ConfigMainPorts, ConfigMainPortFailure,
                         testing::Values(PortFailCase{"16\n0\n", "Unrecognised COM Port 16\n"},
                                         PortFailCase{"0\n0\n", "Unrecognised COM Port 0\n"},
                                         PortFailCase{"", "Unrecognised COM Port 0\n"},
                                         PortFailCase{"\n1\n", "Unrecognised COM Port 0\n"},
                                         PortFailCase{"COM1\n", "Unrecognised COM Port 0\n"},
                                         PortFailCase{"65536\n", "Unrecognised COM Port 0\n"},
                                         PortFailCase{"65552\n", "Unrecognised COM Port 16\n"},
                                         PortFailCase{"-1\n", "Unrecognised COM Port 65535\n"},
                                         PortFailCase{"99999999999\n", "Unrecognised COM Port 65535\n"}));

TEST(ConfigMainFailure, MissingFileNamesTheSettingsName) {
    VirtualMachine vm;
    program.cfg_name = "vorn.cfg";
    EXPECT_EQ(failing_read(vm), "Missing File - vorn.cfg\n");
}

TEST(ConfigMainFailure, MissingFileNamesTheNameGivenWithT) {
    VirtualMachine vm;
    program.cfg_name = "vorn.cfg";
    // A usable file under the default name, which shows that the reader does not fall back on it
    // when the named file is missing.
    vm.write_file("vorn.cfg", "1\n");
    read_options({"vorn", "-T", "club.cfg"});
    EXPECT_EQ(failing_read(vm), "Missing File - CLUB.CFG\n");
}

}  // namespace
