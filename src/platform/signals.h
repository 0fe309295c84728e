// Termination signals (TERM, HUP, INT, QUIT) end the program through pc_exit
// at the next poll point, so that it unwinds and the front end restores the
// terminal. The signal itself only writes to a pipe the machine waits on.
#pragma once

#include "platform/host.h"

// A write that would grow a file past the size limit (ulimit -f) raises
// SIGXFSZ, which would end the program on the spot; ignored, the write fails
// with EFBIG instead, which the DOS layer reports as a full disc. For both
// front ends, from the start.
void signals_ignore_file_size();

class SignalWatch : public Device {
public:
    SignalWatch();
    ~SignalWatch() override;
    void poll_fds(std::vector<pollfd>& fds) override;
    void service(uint64_t now_ms) override;
};
