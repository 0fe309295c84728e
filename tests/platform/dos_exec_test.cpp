// Which host program a DOS program or command becomes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "harness/env_guard.h"
#include "harness/vm.h"
#include "platform/dos.h"

using Argv = std::vector<std::string>;

// The tests compare the command line recorded in vm.programs() with the one expected, so the
// environment that decides it is fixed beforehand.
class DosExec : public testing::Test {
protected:
    void SetUp() override {
        setenv("SHELL", "/bin/bash", 1);
        // VISUAL takes precedence over EDITOR, so a value from the user's own environment would
        // change the result.
        unsetenv("VISUAL");
        setenv("EDITOR", "myeditor", 1);
        // Relative file names are resolved against this directory, which is why "notepad.txt"
        // later appears under the home path.
        ASSERT_EQ(dos_chdir(vm.home()), 0);
    }
    // Declared before the machine, so it is constructed first and destroyed last.
    EnvGuard env{"SHELL", "VISUAL", "EDITOR", "PROMPT"};
    VirtualMachine vm;
};

TEST_F(DosExec, EditorFileOfTheProgramRunsWithAllItsArguments) {
    vm.write_file("ed.exe", "#!/bin/sh\n");
    chmod((vm.home() + "ed.exe").c_str(), 0755);
    EXPECT_EQ(dos_spawn(vm.home() + "ed.exe", {"notepad.txt", "30", "2", "79", "14"}), 0);
    ASSERT_EQ(vm.programs().size(), 1u);
    EXPECT_EQ(vm.programs()[0], (Argv{vm.home() + "ed.exe", "notepad.txt", "30", "2", "79", "14"}));
}

TEST_F(DosExec, WithoutTheEditorFileTheHostEditorGetsTheFileAlone) {
    // No such file exists in the home directory, so the host's editor steps in. It receives the
    // first argument as a full path, and the four numbers are dropped.
    dos_spawn(vm.home() + "ED.EXE", {"notepad.txt", "30", "2", "79", "14"});
    ASSERT_EQ(vm.programs().size(), 1u);
    EXPECT_EQ(vm.programs()[0], (Argv{"myeditor", vm.home() + "notepad.txt"}));
    setenv("VISUAL", "vis", 1);
    dos_spawn(vm.home() + "ed.exe", {"a.txt"});
    EXPECT_EQ(vm.programs()[1][0], "vis");
}

TEST_F(DosExec, CommandProcessorIsTheShell) {
    struct Case {
        std::string command;
        Argv expected;
    };
    // An empty command, the bare name and the DOS path all mean an interactive shell, taken from
    // SHELL. Any other line goes unchanged to /bin/sh, redirection included.
    for (const Case& c : std::vector<Case>{
             {"command", {"/bin/bash"}},
             {"", {"/bin/bash"}},
             {"C:\\COMMAND.COM", {"/bin/bash"}},
             {"dir /w > list.txt", {"/bin/sh", "-c", "dir /w > list.txt"}},
         }) {
        dos_system(c.command);
        EXPECT_EQ(vm.programs().back(), c.expected) << c.command;
    }
    dos_spawn("command", {});
    EXPECT_EQ(vm.programs().back(), Argv{"/bin/bash"});
}

TEST_F(DosExec, ExitStatusComesBack) {
    vm.on_program([](const Argv&) { return 4; });
    EXPECT_EQ(dos_system("false"), 4);
}

TEST_F(DosExec, EnvironmentIsSetAndRemoved) {
    std::string value;
    dos_putenv("PROMPT=$n$g");
    ASSERT_TRUE(dos_getenv("PROMPT", value));
    EXPECT_EQ(value, "$n$g");
    // An empty value removes the variable, as in DOS, so the lookup reports it missing instead of
    // returning an empty string.
    dos_putenv("PROMPT=");
    EXPECT_FALSE(dos_getenv("PROMPT", value));
}

// A program stopped while a program it runs is away unwinds through the run:
// the process is back in the directory it was in, not left in the home that
// the machine then removes.
TEST(DosExecStopped, TheProcessDirectoryComesBack) {
    // With a null buffer getcwd() allocates the result itself, so it has to be released with
    // free().
    std::unique_ptr<char, decltype(&free)> before(getcwd(nullptr, 0), &free);
    ASSERT_NE(before, nullptr);
    std::string during;
    {
        VirtualMachine vm;
        vm.on_program([&](const Argv&) {
            std::unique_ptr<char, decltype(&free)> here(getcwd(nullptr, 0), &free);
            during = here ? here.get() : "";
            // The program would stay away for 60 seconds, but the test runs the machine for one
            // and then destroys it at the end of the block, in the middle of the call.
            vm.program_runs_for(60);
            return 0;
        });
        vm.start([] { return dos_system("sleep 60"); });
        vm.run_for(1);
        ASSERT_EQ(vm.programs().size(), 1u);
    }
    EXPECT_NE(during, before.get()) << "the run is in the home directory";
    std::unique_ptr<char, decltype(&free)> after(getcwd(nullptr, 0), &free);
    // getcwd() fails when the current directory has been removed, so a null result means the
    // directory was not restored.
    ASSERT_NE(after, nullptr) << "the process is left in a removed directory";
    EXPECT_STREQ(after.get(), before.get());
}
