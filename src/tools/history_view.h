// The history view: the 500 lines of received and entered text on the whole
// screen, 24 at a time, to scroll through, search, mark and write out, with
// the page copied into a saved screen or dumped.
#pragma once

// Opens the view on the newest page and returns when the operator leaves it
// with a key that has no use in the view.
void history_view();
