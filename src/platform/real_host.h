// The host of a real run: the system clocks, and poll() on the devices'
// descriptors until one is ready or the next timed event is due.
#pragma once

#include "platform/host.h"

class RealHost : public Host {
public:
    RealHost();
    uint64_t now_ms() override;
    int64_t local_wall_ms() override;
    int64_t gmt_wall_ms() override;
    void wait(uint64_t deadline_ms, std::vector<pollfd>& fds) override;

private:
    int64_t start_ms_;
};
