// The write faults a transfer is tested through, each at every write in
// turn: a full disc or an I/O error, answered with ignore or retry; and the
// critical-error handler that counts the boxes and answers as told.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "platform/dos.h"
#include "platform/dos_faults.h"

namespace write_faults {

struct WriteFaultCase {
    const char* what;
    int fault;
    bool lasting;
    int answer;
    bool stored;  // the file arrives whole and is acknowledged
};

inline void PrintTo(const WriteFaultCase& c, std::ostream* os) { *os << c.what; }

inline const auto WRITE_FAULTS =
    testing::Values(WriteFaultCase{"full disc ignored", DOS_FAULT_FULL, true, CRITICAL_IGNORE, false},
                    WriteFaultCase{"io error ignored", DOS_FAULT_IO, false, CRITICAL_IGNORE, false},
                    WriteFaultCase{"io error retried", DOS_FAULT_IO, false, CRITICAL_RETRY, true},
                    WriteFaultCase{"full disc with room again retried", DOS_FAULT_FULL, false, CRITICAL_RETRY, true});

inline int boxes = 0;
inline int box_answer = CRITICAL_IGNORE;
inline int counting_handler() {
    ++boxes;
    return box_answer;
}

}  // namespace write_faults
