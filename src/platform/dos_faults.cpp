// The faults tests set in the DOS file layer: a write call that fails as an
// I/O error or a full disc (that call, and every one while a fault lasts,
// goes to the disc at once, so the failure meets the call), simulated I/O
// errors on reads and writes, and a crash at a chosen file step.
#include "platform/dos_faults.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The write fault of dos_test_fail_write.
struct WriteFault {
    int countdown = 0;  // write calls until it starts; 0 when none is waiting
    int fault = 0;      // DOS_FAULT_IO or DOS_FAULT_FULL
    bool lasting = false;
    bool active = false;        // it has started
    bool half_pending = false;  // the first attempt of a full disc writes half
};

// Every fault of the layer, reset by assignment.
struct Faults {
    WriteFault write;
    int io_errors_pending = 0;  // from dos_fail_next_io
    long steps_counted = 0;
    long crash_step = 0;
};
Faults faults;

}  // namespace

void dos_test_fail_write(int nth, int fault, bool lasting) {
    faults.write = WriteFault{};
    if (nth <= 0) return;
    faults.write.countdown = nth;
    faults.write.fault = fault;
    faults.write.lasting = lasting;
}

void dos_fail_next_io(int count) { faults.io_errors_pending = count > 0 ? count : 0; }

void dos_test_crash_at_step(long nth) {
    faults.steps_counted = 0;
    faults.crash_step = nth > 0 ? nth : 0;
}

long dos_test_steps() { return faults.steps_counted; }

void dos_test_file_step() {
    ++faults.steps_counted;
    if (faults.crash_step == 0 || faults.steps_counted != faults.crash_step) return;
    faults.crash_step = 0;
    dos_drop_all_streams();
    throw DosCrash{faults.steps_counted};
}

bool dos_fault_meets_write() {
    return faults.write.countdown == 1 || faults.write.active || faults.io_errors_pending > 0;
}

void dos_fault_count_write() {
    WriteFault& w = faults.write;
    if (w.countdown == 0 || --w.countdown != 0) return;
    w.active = true;
    w.half_pending = w.fault == DOS_FAULT_FULL;
}

ssize_t dos_fault_pwrite(int fd, const unsigned char* data, size_t n, long offset) {
    WriteFault& w = faults.write;
    if (!w.active) return pwrite(fd, data, n, offset);
    if (w.half_pending) {
        w.half_pending = false;
        if (n / 2 > 0) return pwrite(fd, data, n / 2, offset);
    }
    if (w.fault == DOS_FAULT_FULL && w.lasting) {
        // A full disc still takes bytes over the old ones, never beyond the end.
        struct stat st;
        if (fstat(fd, &st) == 0 && offset < long(st.st_size))
            return pwrite(fd, data, std::min(n, size_t(long(st.st_size) - offset)), offset);
    } else {
        w.active = false;
    }
    errno = w.fault == DOS_FAULT_FULL ? ENOSPC : EIO;
    return -1;
}

bool dos_fault_take_io_error() {
    if (faults.io_errors_pending == 0) return false;
    --faults.io_errors_pending;
    return true;
}

void dos_faults_reset() { faults = Faults{}; }
