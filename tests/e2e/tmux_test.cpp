// The built program as a user meets it: started in a real terminal (tmux),
// keys typed there, the screen read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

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
    Tmux(int cols, int rows, const std::string& command) {
        char pattern[] = "/tmp/vorn-e2e-XXXXXX";
        dir_ = mkdtemp(pattern);
        socket_ = dir_ + "/tmux.sock";
        run_command(tmux() + " new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
                    " 'cd " + dir_ + " && " + command + "; echo \"[exit $?]\"; sleep 60'");
    }
    ~Tmux() {
        run_command(tmux() + " kill-server 2>/dev/null");
        std::filesystem::remove_all(dir_);
    }
    const std::string& dir() const { return dir_; }
    std::string screen() const { return run_command(tmux() + " capture-pane -p"); }
    void keys(const std::string& keys) const { run_command(tmux() + " send-keys " + keys); }
    // Waits, in bounded polls of the real terminal, until the screen shows text.
    bool wait_for(const std::string& text) const {
        for (int i = 0; i < 200; ++i) {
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
    run_command(vorn("--home 2>&1"), &status);
    EXPECT_EQ(status, 2);
}

TEST(EndToEnd, InitMakesTheHomeDirectory) {
    char pattern[] = "/tmp/vorn-init-XXXXXX";
    std::string home = std::string(mkdtemp(pattern)) + "/station";
    int status = -1;
    run_command(vorn("--home " + home + " --init"), &status);
    EXPECT_EQ(status, 0);
    for (const char* folder : {"pms", "script", "log"})
        EXPECT_TRUE(std::filesystem::is_directory(home + "/" + folder)) << folder;
    std::filesystem::remove_all(std::filesystem::path(home).parent_path());
}

TEST(EndToEnd, KeysReachTheProgramAndAltXEndsIt) {
    Tmux term(80, 25, vorn("--home ."));
    ASSERT_TRUE(term.wait_for("VORN Driver Program")) << term.screen();
    struct Case {
        const char* keys;
        const char* shows;
    };
    for (const Case& c : {Case{"F3", "key 3D00h"}, Case{"S-F3", "key 5600h"}, Case{"C-F10", "key 6700h"},
                          Case{"C-Left", "key 7300h"}, Case{"BTab", "key 0F00h"}, Case{"a", "key 1E61h"},
                          Case{"Escape j", "key 2400h"}}) {
        term.keys(c.keys);
        EXPECT_TRUE(term.wait_for(c.shows)) << c.keys << "\n" << term.screen();
    }
    term.keys("M-x");
    ASSERT_TRUE(term.wait_for("[exit 0]")) << term.screen();
    EXPECT_NE(term.screen().find("Ok, bye bye ....."), std::string::npos) << term.screen();
}

TEST(EndToEnd, SmallTerminalIsToldSo) {
    Tmux term(60, 20, vorn("--home ."));
    EXPECT_TRUE(term.wait_for("terminal too small")) << term.screen();
}

TEST(EndToEnd, TerminationSignalRestoresTheTerminal) {
    Tmux term(80, 25, "sh -c \"echo \\$\\$ > pid; exec " + vorn("--home .") + "\"");
    ASSERT_TRUE(term.wait_for("VORN Driver Program")) << term.screen();
    run_command("kill -TERM $(cat " + term.dir() + "/pid)");
    ASSERT_TRUE(term.wait_for("[exit ")) << term.screen();
    EXPECT_EQ(term.screen().find("VORN Driver Program"), std::string::npos) << "the screen was not given back";
}
