// What every radio port keeps of its way to the air (the radio software's
// AGW port, a KISS TNC): when the next try to reach it is due, the wait
// doubling after each failure, and what the notification command was last
// told of the radio.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/notify.h"

struct RadioRetry {
    uint64_t min_ms;
    uint64_t max_ms;
    uint64_t due = 0;  // while the way is down: when the next try starts
    uint64_t wait_ms = min_ms;
    bool told_down = false;  // the notification command has heard the radio is lost

    // A try failed or the way was lost at now: the next try waits, the one
    // after it twice as long. The wait of this one.
    uint64_t failed(uint64_t now) {
        uint64_t wait = wait_ms;
        due = now + wait;
        wait_ms = std::min(wait_ms * 2, max_ms);
        return wait;
    }
    // The way is up again: a loss after it waits the shortest time.
    void reached() { wait_ms = min_ms; }
    // Tells the notification command that the radio is lost or back, once
    // for each change, as it happens: a short loss, or one while the program
    // is busy, is told too.
    void tell(bool down) {
        if (down == told_down) return;
        told_down = down;
        pc_notify("radio", down ? "Radio Down" : "Radio Up");
    }
};
