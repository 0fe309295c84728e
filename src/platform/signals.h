// Termination signals (TERM, HUP, INT, QUIT) end the program through pc_exit
// at the next poll point, so that it unwinds and the front end restores the
// terminal. The signal itself only writes to a pipe the machine waits on.
#pragma once

#include "platform/host.h"

class SignalWatch : public Device {
public:
    SignalWatch();
    ~SignalWatch() override;
    void poll_fds(std::vector<pollfd>& fds) override;
    void service(uint64_t now_ms) override;
};
