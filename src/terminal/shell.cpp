#include "terminal/shell.h"

#include "base/state.h"
#include "platform/dos.h"
#include "terminal/screens.h"

namespace {

// The value of an environment variable, empty when it is not set.
std::string environment(const std::string& name) {
    std::string value;
    dos_getenv(name, value);
    return value;
}

}  // namespace

void dos_shell() {
    save_screen();
    clear_screen();
    // The command processor's prompt shows the way back on a line of its own,
    // then an empty line, then the usual prompt: PROMPT in the DOS form, PS1
    // for the shell of the host.
    std::string old_prompt = environment("PROMPT"), old_ps1 = environment("PS1");
    dos_putenv("PROMPT=$_Type 'EXIT' When Done$_$_" + (old_prompt.empty() ? "$n$g" : old_prompt));
    dos_putenv("PS1=Type 'EXIT' When Done\n\n" + (old_ps1.empty() ? "$ " : old_ps1));
    dos_system("command");
    dos_putenv("PROMPT=" + old_prompt);
    dos_putenv("PS1=" + old_ps1);
    restore_screen();
    cursor_to_input_window();
}

void run_command(const std::string& command) {
    save_screen();
    clear_screen();
    dos_system_at(program.home_dir, command);
    restore_screen();
    cursor_to_input_window();
}

void edit_file(const std::string& name) {
    save_screen();
    clear_screen();
    dos_spawn(program.home_dir + "ed.exe", {name});
    restore_screen();
}
