// The built program as a user meets it: started in a real terminal (tmux),
// keys typed there, the screen read back, telnet users on its node.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/e2e_support.h"

namespace {

// Runs command through the shell and returns its standard output alone; a caller that wants the
// error output too adds 2>&1. The pipe is read to its end before pclose, so a long output cannot
// block the command. With status given, it gets the exit code, or -1 when the shell did not exit
// by itself; if popen fails it is left as it was.
std::string run_command(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// One tmux server and session of its own, removed at the end.
class Tmux {
public:
    // The session starts detached, on a socket in its own scratch directory, so no other tmux
    // server is touched. Command stands inside single quotes and so must hold none itself.
    Tmux(int cols, int rows, const std::string& command) {
        char pattern[] = "/tmp/vorn-e2e-XXXXXX";
        dir_ = mkdtemp(pattern);
        socket_ = dir_ + "/tmux.sock";
        // The quotes leave $? to the pane's shell, which prints command's status as, say, "[exit
        // 0]", the mark the tests wait for. The sleep keeps the pane open so its screen can still
        // be read.
        run_command(tmux() + " new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " 'cd " +
                    dir_ + " && " + command + "; echo \"[exit $?]\"; sleep 60'");
    }
    ~Tmux() {
        // The server goes first, as what runs in the pane works in the directory removed next. Its
        // complaint is dropped, since the server may have ended already.
        run_command(tmux() + " kill-server 2>/dev/null");
        e2e::remove_dir(dir_);
    }
    const std::string& dir() const { return dir_; }
    // Runs command in the pane, in place of what ran there.
    void start(const std::string& command) const {
        // The same quoting rule and exit mark as in the constructor. The command starts in dir_,
        // so a relative name such as "pid" lands there.
        run_command(tmux() + " respawn-pane -k 'cd " + dir_ + " && " + command + "; echo \"[exit $?]\"; sleep 60'");
    }
    // Only the visible rows, with a wrapped line broken by a newline: wait_for cannot find a text
    // that runs over the edge.
    std::string screen() const { return run_command(tmux() + " capture-pane -p"); }
    // The screen with lines that wrapped joined again.
    std::string joined_screen() const { return run_command(tmux() + " capture-pane -p -J"); }
    // The keys pass through the shell unquoted: names such as Enter or S-F3 stand as they are,
    // while text with blanks or shell signs needs its own quotes.
    void keys(const std::string& keys) const { run_command(tmux() + " send-keys " + keys); }
    // Waits, in bounded polls of the real terminal, until text has gone.
    bool wait_for_gone(const std::string& text) const {
        // True at once if the text has not appeared yet, so a caller first waits for it with
        // wait_for. 600 sleeps of 25 ms give about 15 seconds, plus the time tmux takes.
        for (int i = 0; i < 600; ++i) {
            if (screen().find(text) == std::string::npos) return true;
            usleep(25'000);
        }
        return false;
    }
    // Waits, in bounded polls of the real terminal, until the screen shows text.
    bool wait_for(const std::string& text) const {
        for (int i = 0; i < 600; ++i) {
            if (screen().find(text) != std::string::npos) return true;
            usleep(25'000);
        }
        return false;
    }

private:
    std::string tmux() const { return "tmux -S " + socket_; }
    std::string dir_;
    std::string socket_;
};

std::string vorn(const std::string& args) { return std::string(VORN_BINARY) + " " + args; }

}  // namespace

TEST(EndToEnd, HelpAndBadOptions) {
    int status = -1;
    std::string help = run_command(vorn("--help"), &status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"--home", "--init", "--printer", "--drive", "--mono", "--headless"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    std::string bad = run_command(vorn("--frobnicate 2>&1"), &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(bad.find("unknown option --frobnicate"), std::string::npos) << bad;
    run_command(vorn("--drive C=/no/such/dir 2>&1"), &status);
    EXPECT_EQ(status, 2);
    // The shell takes the redirection away, which leaves --home as the last argument with no
    // value.
    run_command(vorn("--home 2>&1"), &status);
    EXPECT_EQ(status, 2);
}

TEST(EndToEnd, InitMakesTheHomeDirectory) {
    char pattern[] = "/tmp/vorn-init-XXXXXX";
    // Only the parent is made here; the station directory does not exist, so --init has to create
    // it.
    std::string home = std::string(mkdtemp(pattern)) + "/station";
    int status = -1;
    run_command(vorn("--home " + home + " --call G4ABC --init"), &status);
    EXPECT_EQ(status, 0);
    std::ifstream pms(home + "/pms/vornpms.cfg");
    std::string first;
    std::getline(pms, first);
    // getline drops the newline but keeps the carriage return, so this also checks that the line
    // ends in CR LF.
    EXPECT_EQ(first, "G4ABC\r");
    for (const char* folder : {"pms", "script", "log"})
        EXPECT_TRUE(std::filesystem::is_directory(home + "/" + folder)) << folder;
    EXPECT_EQ(std::filesystem::file_size(home + "/vorn.clr"), 28u);
    EXPECT_TRUE(std::filesystem::exists(home + "/vorn.cfg"));
    e2e::remove_dir(std::filesystem::path(home).parent_path());
}

// A station home made by --init, with texts on Shift-F3 and Ctrl-F10.
std::string station_home(const Tmux& term) {
    std::string home = term.dir() + "/home";
    run_command(vorn("--home " + home + " --init"));
    // Four opening lines, then one row of four quoted fields for each key from 1 to 10. Shift text
    // is the first field and Ctrl text the third: key 3 gives "shifted","","","" and key 10 gives
    // "","","control","".
    std::string settings = "1\r\n0\r\n\r\n\r\n";
    for (int key = 1; key <= 10; ++key) {
        std::string shift = key == 3 ? "shifted" : "", ctrl = key == 10 ? "control" : "";
        settings += "\"" + shift + "\",\"\",\"" + ctrl + "\",\"\"\r\n";
    }
    // Replaces the vorn.cfg that --init made, so it must come after it.
    FILE* f = fopen((home + "/vorn.cfg").c_str(), "wb");
    fputs(settings.c_str(), f);
    fclose(f);
    return home;
}

// The status line of the main screen as tmux shows it.
std::string status_row(const Tmux& term) {
    std::string screen = term.screen();
    size_t at = screen.find("Terminal Driver");
    if (at == std::string::npos) return "";
    // On the top row rfind finds no newline, and npos + 1 wraps to 0, the start of the screen.
    size_t start = screen.rfind('\n', at) + 1;
    return screen.substr(start, screen.find('\n', at) - start);
}

TEST(EndToEnd, KeysReachTheProgramAndAltXEndsIt) {
    // The pane first runs a command that does nothing, because the home is made inside the
    // directory that this object creates.
    Tmux term(80, 25, "true");
    std::string home = station_home(term);
    term.start(vorn("--home " + home));
    ASSERT_TRUE(term.wait_for("VORN Driver V 1.40")) << term.screen();
    term.keys("Enter");  // a key closes the start-up box
    ASSERT_TRUE(term.wait_for_gone("VORN Driver V 1.40")) << term.screen();
    term.keys("hello");
    EXPECT_TRUE(term.wait_for("hello")) << term.screen();
    // The texts come from station_home's settings and add up on one line, so each wait also shows
    // that the earlier input is still there.
    term.keys("S-F3");
    EXPECT_TRUE(term.wait_for("helloshifted")) << term.screen();
    term.keys("C-F10");
    EXPECT_TRUE(term.wait_for("helloshiftedcontrol")) << term.screen();
    term.keys("M-p");
    ASSERT_TRUE(term.wait_for("<ON<")) << term.screen();
    EXPECT_NE(status_row(term).find("Printer: <ON<"), std::string::npos) << status_row(term);
    // Escape followed by p has to work as Alt-P does, and switches the printer back off.
    term.keys("Escape p");
    EXPECT_TRUE(term.wait_for("Printer: >OFF>")) << term.screen();
    term.keys("M-x");
    ASSERT_TRUE(term.wait_for("Exit Program ?")) << term.screen();
    term.keys("y");
    ASSERT_TRUE(term.wait_for("[exit 0]")) << term.screen();
    EXPECT_NE(term.screen().find("Ok, bye bye ....."), std::string::npos) << term.screen();
}

TEST(EndToEnd, SmallTerminalIsToldSo) {
    Tmux term(60, 20, "true");
    // The home is complete, so only the 60 by 20 screen stands in the way.
    term.start(vorn("--home " + station_home(term)));
    EXPECT_TRUE(term.wait_for("terminal too small")) << term.screen();
}

TEST(EndToEnd, FatalErrorIsReadableAfterTheScreenIsGiven) {
    Tmux term(80, 25, "true");
    // Nothing makes this directory, so the program finds no VORN.CLR in it.
    term.start(vorn("--home " + term.dir() + "/empty"));
    ASSERT_TRUE(term.wait_for("[exit 1]")) << term.screen();
    EXPECT_NE(term.screen().find("Missing File - VORN.CLR"), std::string::npos) << term.screen();
}

TEST(EndToEnd, TerminationSignalRestoresTheTerminal) {
    Tmux term(80, 25, "true");
    std::string home = station_home(term);
    // The pane's shell turns each \$ into $, so the inner sh writes its own process number to the
    // file. exec then keeps that number for the program, and the signal reaches the program
    // itself.
    term.start("sh -c \"echo \\$\\$ > pid; exec " + vorn("--home " + home) + "\"");
    ASSERT_TRUE(term.wait_for("Terminal Driver")) << term.screen();
    run_command("kill -TERM $(cat " + term.dir() + "/pid)");
    // Any status will do; what counts is that the program ended and its screen is gone.
    ASSERT_TRUE(term.wait_for("[exit ")) << term.screen();
    EXPECT_EQ(term.screen().find("Terminal Driver"), std::string::npos) << "the screen was not given back";
}

TEST(EndToEnd, FatalErrorTellsWhereItLookedAndWhatToDo) {
    Tmux term(80, 25, "true");
    std::string home = term.dir() + "/empty";
    term.start(vorn("--home " + home));
    ASSERT_TRUE(term.wait_for("[exit 1]")) << term.screen();
    // The messages hold the scratch path and can pass 80 columns, so wrapped lines must be joined
    // before the search.
    std::string screen = term.joined_screen();
    EXPECT_NE(screen.find("Missing File - VORN.CLR"), std::string::npos) << screen;
    EXPECT_NE(screen.find("vorn: looked for " + home + "/vorn.clr"), std::string::npos) << screen;
    EXPECT_NE(screen.find("run \"vorn --home " + home + " --init\" to make one"), std::string::npos) << screen;
}

// Waits, in bounded polls, until a file exists.
bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 600; ++i) {
        if (std::filesystem::exists(path)) return true;
        usleep(25'000);
    }
    return false;
}

// Starts the station in a terminal and waits until its main screen is up.
void start_station(const Tmux& term, const std::string& command) {
    // The box must be seen before its going is waited for, or the second wait could succeed before
    // the program has drawn anything. The ASSERT macros need a function that returns void.
    term.start(command);
    ASSERT_TRUE(term.wait_for("VORN Driver V 1.40")) << term.screen();
    term.keys("Enter");  // a key closes the start-up box
    ASSERT_TRUE(term.wait_for_gone("VORN Driver V 1.40")) << term.screen();
}

TEST(EndToEnd, NodeServesTelnetUsersWhileTheShellRuns) {
    Tmux term(80, 25, "true");
    std::string home = station_home(term);
    // Chosen beforehand, since both the program's option and the telnet user need the number.
    int port = e2e::free_port();
    start_station(term, "SHELL=/bin/sh " + vorn("--home " + home + " --telnet 127.0.0.1:" + std::to_string(port)));
    term.keys("F9");
    ASSERT_TRUE(term.wait_for("Type 'EXIT' When Done")) << term.screen();
    e2e::TelnetUser user(port);
    ASSERT_TRUE(user.connected());
    ASSERT_TRUE(user.expect("Callsign: ")) << "no answer while the shell ran: \"" << user.received() << "\"";
    user.send("G4XYZ\r\n");
    ASSERT_TRUE(user.expect("NODE> ")) << user.received();
    user.send("C N0CALL\r\n");
    ASSERT_TRUE(user.expect("*** Connected to N0CALL")) << user.received();
    user.send("hello from telnet\r\n");
    EXPECT_EQ(user.received().find("[VORN-1.40-$]"), std::string::npos)
        << "the program's greeting waits for the program";
    // The quotes make the line one argument for send-keys, and Enter is a key of its own. The
    // shell notes its directory and exits, which hands the terminal back: only then do the user's
    // line and the program's greeting appear.
    term.keys("'pwd > where.txt; exit' Enter");
    EXPECT_TRUE(term.wait_for("hello from telnet")) << term.screen();
    EXPECT_TRUE(user.expect("[VORN-1.40-$]")) << user.received();
    std::ifstream where(home + "/where.txt");
    std::string shell_dir;
    std::getline(where, shell_dir);
    // canonical resolves links in the path, to match the directory that pwd printed.
    EXPECT_EQ(shell_dir, std::filesystem::canonical(home).string()) << "the shell starts in the home";
}

TEST(EndToEnd, NameWithoutADirectoryIsTakenInTheHomeWhereverTheProgramStarted) {
    Tmux term(80, 25, "true");
    std::string home = station_home(term);
    std::string editor = term.dir() + "/editor.sh";
    // Writes "noted" to the file named by its first argument. The temporary stream closes at the
    // end of the statement, before the script is run.
    std::ofstream(editor) << "#!/bin/sh\nprintf noted > \"$1\"\n";
    chmod(editor.c_str(), 0755);
    // VISUAL is taken out of the environment so that EDITOR alone names the editor.
    start_station(term, "env -u VISUAL EDITOR=" + editor + " " + vorn("--home " + home));
    term.keys("M-n");  // the notepad, on "notepad.txt"
    ASSERT_TRUE(wait_for_file(home + "/notepad.txt")) << term.screen();
    // The pane's command starts in term.dir(), where a bare name would land if it were taken from
    // the working directory.
    EXPECT_FALSE(std::filesystem::exists(term.dir() + "/notepad.txt")) << "not in the directory it started from";
    std::ifstream note(home + "/notepad.txt");
    std::string text;
    std::getline(note, text);
    EXPECT_EQ(text, "noted");
}
