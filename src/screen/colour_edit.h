// The colour picker, the colour editor that changes single entries of the
// colour set with it, and the video colours dialog of the setup menu.
#pragma once

// What the picker offers: bits of colour_pick's offer.
constexpr int PICK_FOREGROUND = 1;  // the foreground can be changed (F2, F3)
constexpr int PICK_BACKGROUND = 2;  // the background can be changed (F4, F5)
constexpr int PICK_NORMAL = 4;      // F6 chooses "Normal"

// Lets the operator choose an attribute, starting from initial. Returns the
// chosen attribute, initial for Esc, or -1 for F6 Normal.
int colour_pick(int initial, int offer);
// "Which Screen?": picks entries of the colour set and changes them in memory
// until the operator leaves with Esc.
void colour_editor();
// "Select Video Colours": a default set or the editor, then the colour file is
// written and the operator told to restart. Esc changes nothing.
void video_colours();

// Forgets where the operator last chose: the editor starts on the first
// screen and label again.
void colour_edit_reset();
