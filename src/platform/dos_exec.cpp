// Running programs and the command processor; the environment they get.
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/dos.h"
#include "platform/dos_path.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

// The last component of a DOS path, in lower case.
std::string base_name(const std::string& path) {
    size_t cut = path.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return name;
}

// The host path of a DOS path; a path that does not resolve is passed as given.
std::string host_path(const std::string& path) {
    DosPath resolved;
    return dos_resolve(path, resolved) ? resolved.host() : path;
}

// The editor of the host: $VISUAL, $EDITOR, then nano or vi.
std::string host_editor() {
    for (const char* var : {"VISUAL", "EDITOR"}) {
        const char* value = getenv(var);
        if (value && *value) return value;
    }
    return process_exists("nano") ? "nano" : "vi";
}

// The command processor of the host: $SHELL, else /bin/sh.
std::string host_shell() {
    const char* shell = getenv("SHELL");
    return shell && *shell ? shell : "/bin/sh";
}

// The host argv for a DOS program and its arguments. The program's own editor
// file is run when it exists; the host's editor takes only the file name,
// since the window rectangle after it means nothing to it.
std::vector<std::string> host_command(const std::string& program, const std::vector<std::string>& args) {
    std::string name = base_name(program);
    if (name == "command" || name == "command.com") return {host_shell()};
    std::string path = host_path(program);
    if (name == "ed.exe" && !process_exists(path)) {
        std::vector<std::string> argv{host_editor()};
        if (!args.empty()) argv.push_back(host_path(args[0]));
        return argv;
    }
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The process in another directory for as long as it is held: the one it was
// in comes back however the hold ends (a stop of the program unwinds through
// a run).
class DirectoryHold {
public:
    explicit DirectoryHold(const std::string& dir)
        : before_(getcwd(nullptr, 0), &free), moved_(chdir(dir.c_str()) == 0) {}
    ~DirectoryHold() { back(); }
    DirectoryHold(const DirectoryHold&) = delete;
    DirectoryHold& operator=(const DirectoryHold&) = delete;
    // Goes back to the directory before; false when that failed.
    bool back() {
        if (!moved_) return true;
        moved_ = false;
        return !before_ || chdir(before_.get()) == 0;
    }

private:
    std::unique_ptr<char, decltype(&free)> before_;
    bool moved_;
};

// Runs argv through the front end in a host directory.
int run(const std::vector<std::string>& argv, const std::string& host_dir) {
    Frontend* front = machine_frontend();
    if (!front) return -1;
    dos_write_held();  // the program reads the files as they were written
    DirectoryHold hold(host_dir);
    int status = front->run_program(argv);
    if (!hold.back()) status = -1;
    return status;
}

}  // namespace

int dos_spawn(const std::string& program, const std::vector<std::string>& args) {
    return run(host_command(program, args), dos_current_host_dir());
}

int dos_system(const std::string& command) {
    std::string name = base_name(command);
    if (command.empty() || name == "command" || name == "command.com")
        return run({host_shell()}, dos_current_host_dir());
    return run({"/bin/sh", "-c", command}, dos_current_host_dir());
}

int dos_system_at(const std::string& dir, const std::string& command) {
    return run({"/bin/sh", "-c", command}, host_path(dir));
}

bool dos_getenv(const std::string& name, std::string& value) {
    const char* v = getenv(name.c_str());
    if (!v) return false;
    value = v;
    return true;
}

void dos_putenv(const std::string& assignment) {
    size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) return;
    std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
    if (value.empty()) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
}
