// Faults in the DOS file layer, made on purpose for tests: I/O errors, a
// full disc, and a crash at a chosen file step. Program code never calls the
// test hooks; the file layer asks the rest at its reads, writes and steps.
//
// A file step is an operation that changes what is on the disc: an open for
// writing or creating, a write, the close of a stream open for writing, a
// cut (dos_chsize), a rename, a replace and a delete. A write call is a step
// whether or not its bytes are still held by the stream (see dos_file.cpp);
// a crash loses what is held.
#pragma once

#include <sys/types.h>

#include <cstddef>

// ---- Test hooks -------------------------------------------------------------------

constexpr int DOS_FAULT_IO = 1;    // an I/O error
constexpr int DOS_FAULT_FULL = 2;  // a full disc (ENOSPC)

// Makes the nth write call from now (1 = the next) fail, 0 clears the fault.
// An I/O error fails that one attempt (a retry gets through). A full disc
// first writes half of what that call gives; a lasting one then refuses
// every write that would make a file longer, overwriting being still
// possible, until space returns (the hook is set again).
void dos_test_fail_write(int nth, int fault, bool lasting = false);

// The next I/O error the DOS layer meets is simulated: count reads or writes
// fail with an I/O error (for tests of the critical-error path).
void dos_fail_next_io(int count);

// Thrown at the crash step: every stream has been closed without another
// byte written, as the streams of a killed process are, so the disc holds
// exactly what had reached it. Only a test catches it. A stream closed
// after the crash (by a destructor on the way out) is let go of without a
// step; any other use of it fails.
struct DosCrash {
    long step;
};
// Stops the program at the nth file step from now (1 = the next), before
// the step is done; 0 stops nothing. Either way the count starts again.
void dos_test_crash_at_step(long nth);
// File steps counted since dos_test_crash_at_step was last called.
long dos_test_steps();
// Counts a file step and crashes there when it is the one (the layer's own
// operations call it).
void dos_test_file_step();

// ---- What the file layer asks (dos_file.cpp) --------------------------------------

// Whether a fault meets the next write call, so that its bytes must go to
// the disc at once for the failure to meet the call.
bool dos_fault_meets_write();
// A write call begins: the write fault starts when it is the nth.
void dos_fault_count_write();
// One write attempt of n bytes at offset, as the write fault lets it through.
ssize_t dos_fault_pwrite(int fd, const unsigned char* data, size_t n, long offset);
// Takes one of the I/O errors dos_fail_next_io asked for; false when none is left.
bool dos_fault_take_io_error();
// No fault and no crash step, the count at 0 (the machine's reset).
void dos_faults_reset();
// Closes every stream without writing another byte, as a killed process's
// are (the file layer does it for the crash step).
void dos_drop_all_streams();
