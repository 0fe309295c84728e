// Running a host program and waiting for it.
#pragma once

#include <string>
#include <vector>

// Runs argv[0] (looked up on PATH) with the given arguments in the host
// directory cwd and waits for it; while it runs, the machine's devices go on
// being served (pc_wait_away), so the node keeps answering its stations. With
// attached false the program gets no terminal: its standard streams go to
// /dev/null. Returns the exit status, 128 + the signal that ended it, or -1
// when it could not be started.
int process_run(const std::vector<std::string>& argv, const std::string& cwd, bool attached);

// Starts argv[0] (looked up on PATH) with the given arguments in the host
// directory cwd and does not wait for it: it runs on its own with its
// standard streams on /dev/null, and its parent is gone at once, so that it
// never lingers as a zombie. False when it could not be started.
bool process_start(const std::vector<std::string>& argv, const std::string& cwd);

// True when name is an executable file, or found as one on PATH.
bool process_exists(const std::string& name);
