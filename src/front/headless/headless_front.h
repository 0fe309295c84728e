// The front end of an unattended run: no screen and no keyboard. Programs run
// without a terminal, and console text goes straight to standard output.
#pragma once

#include "platform/host.h"

class HeadlessFront : public Frontend {
public:
    void service(uint64_t) override {}
    int run_program(const std::vector<std::string>& argv) override;
    bool attended() const override { return false; }
    void bell() override {}
    void console_text(const std::string& text) override;
    void shutdown() override {}
};
