// One program at a time on a home directory: two on one message base would
// spoil it. The lock is an advisory lock on a file in the home, held for the
// whole run; it goes with the process that holds it, so a lock file left by a
// program that has ended blocks nothing.
#pragma once

#include <string>

class HomeLock {
public:
    // What taking the lock came to.
    enum Result { TAKEN, IN_USE, FAILED };

    HomeLock() = default;
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    // Takes the lock of home (a directory, ending in "/"). A home that does
    // not exist holds nothing to protect and is TAKEN without a lock. IN_USE
    // gives the process id of the program that holds it in holder (0 when it
    // cannot be told); FAILED gives the reason in error.
    Result take(const std::string& home, long& holder, std::string& error);

private:
    int fd_ = -1;
};

// The lock file's name in the home.
extern const char HOME_LOCK_FILE[];
