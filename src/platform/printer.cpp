// The first printer: bytes appended to a file, or piped to a command.
#include "platform/printer.h"

#include <cstdio>
#include <string>

#include "platform/host.h"

namespace {

struct Printer {
    std::string target;
    FILE* out = nullptr;
    bool pipe = false;
};

Printer& printer() {
    static Printer p;
    return p;
}

// Opens the target on first use: "|command" as a pipe, anything else as a file.
bool printer_open() {
    Printer& p = printer();
    if (p.out) return true;
    if (p.target.empty()) return false;
    p.pipe = p.target[0] == '|';
    p.out = p.pipe ? popen(p.target.c_str() + 1, "w") : fopen(p.target.c_str(), "ab");
    return p.out != nullptr;
}

void printer_close() {
    Printer& p = printer();
    if (!p.out) return;
    if (p.pipe) pclose(p.out);
    else fclose(p.out);
    p.out = nullptr;
}

}  // namespace

void pc_set_printer(const std::string& target) {
    printer_close();
    printer().target = target;
}

bool printer_write(uint8_t byte) {
    if (!printer_open()) return false;
    Printer& p = printer();
    // Each byte reaches the target at once, as a printer port would send it.
    if (fputc(byte, p.out) == EOF || fflush(p.out) != 0) {
        printer_close();
        return false;
    }
    return true;
}

void printer_reset() {
    printer_close();
    printer() = Printer{};
}
