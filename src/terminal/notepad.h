// The notepad (Alt-N): the editor on "notepad.txt" in a box beside the
// terminal's text.
#pragma once

// Runs the editor on the notepad file inside a framed box at the top right.
void notepad();
