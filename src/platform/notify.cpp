#include "platform/notify.h"

#include <vector>

#include "platform/machine.h"

namespace {

std::string notify_command;
std::string notify_dir;

// The text with every control character made a blank.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return text;
}

}  // namespace

void notify_set_command(const std::string& command, const std::string& dir) {
    notify_command = command;
    notify_dir = dir;
}

void pc_notify(const std::string& kind, const std::string& text) {
    Frontend* front = machine_frontend();
    if (notify_command.empty() || !front) return;
    // "$@" after the command hands it the parameters that follow the name
    // "vorn", which the shell takes as $0.
    front->start_program({"/bin/sh", "-c", notify_command + " \"$@\"", "vorn", kind, printable(text)}, notify_dir);
}

void notify_reset() {
    notify_command.clear();
    notify_dir.clear();
}
