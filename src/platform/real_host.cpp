/*
 * Reads the system clocks in milliseconds and sleeps in poll(); deadlines count from construction
 * on the monotonic clock, so setting the wall clock does not move them.
 */
#include "platform/real_host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

namespace {

int64_t clock_ms(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

RealHost::RealHost() : start_ms_(clock_ms(CLOCK_MONOTONIC)) {}

uint64_t RealHost::now_ms() { return static_cast<uint64_t>(clock_ms(CLOCK_MONOTONIC) - start_ms_); }

int64_t RealHost::local_wall_ms() {
    int64_t wall = clock_ms(CLOCK_REALTIME);
    time_t seconds = static_cast<time_t>(wall / 1000);
    struct tm local {};
    localtime_r(&seconds, &local);
    // The offset is in seconds east of UTC: UTC+1 adds 3,600,000 ms.
    return wall + static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

int64_t RealHost::gmt_wall_ms() { return clock_ms(CLOCK_REALTIME); }

void RealHost::wait(uint64_t deadline_ms, std::vector<pollfd>& fds) {
    uint64_t now = now_ms();
    // Negative means no time limit, kept for PC_NEVER; a passed deadline gives 0, and a distant
    // one is capped, so poll() can return before it.
    int timeout = -1;
    if (deadline_ms != PC_NEVER)
        timeout = deadline_ms <= now ? 0 : static_cast<int>(std::min<uint64_t>(deadline_ms - now, INT_MAX));
    // A signal ends the wait early; the devices look at what it brought.
    poll(fds.data(), fds.size(), timeout);
}
