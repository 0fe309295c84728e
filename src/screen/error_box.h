// The box that reports a tool's error and waits for a key.
#pragma once

#include <string>

// Shows text in a "System Error" box near the bottom of the screen, waits for
// a key and removes the box. A text wider than the screen allows is cut.
void error_box(const std::string& text);
