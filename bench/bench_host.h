// The host of the benchmarks that run the program without the test machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/host.h"

// Time that moves only when the program waits, as fast as it can.
class BenchHost : public Host {
public:
    uint64_t now_ms() override { return now_; }
    int64_t local_wall_ms() override { return 1'700'000'000'000LL + static_cast<int64_t>(now_); }
    void wait(uint64_t deadline, std::vector<pollfd>&) override {
        now_ = deadline == PC_NEVER ? now_ + 1 : std::max(now_ + 1, deadline);
    }

private:
    uint64_t now_ = 0;
};
