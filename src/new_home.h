// A new home directory, made by --init: what a station needs to start, and
// the texts its callers read.
#pragma once

#include <string>

// Makes a working home directory: the folders the program keeps its files
// in, a main settings file, the colour file (the monochrome set with mono),
// mailbox settings for the station's callsign (N0CALL when none) with its
// empty day text, its information text, its general help and a help text for
// each main command, and the connect text that tells callers how to reach the
// mailbox. Files already there are kept. Returns false with a message in
// error when it cannot.
bool init_home(const std::string& home, const std::string& call, bool mono, std::string& error);
