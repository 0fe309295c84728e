// The operator's tools around the terminal: capture of received text to a
// file, ASCII upload of a file as if typed, and the screen dump.
#pragma once

#include <cstdint>
#include <string>

struct DosFile;
struct window;

// The capture and the upload running, with their files.
struct capture_state {
    int16_t capture_active = 0;
    int16_t capture_paused = 0;
    DosFile* capture_file = nullptr;  // text mode

    int16_t upload_active = 0;
    DosFile* upload_file = nullptr;  // text mode
    int32_t upload_length = 0;       // bytes, taken when the file was opened
};
extern capture_state capture;

// F1: starts a capture into a file named by the operator, or ends the running one.
void capture_toggle();
// Starts a capture into a new text file of that name, with its status-line
// mark; 1 when the file cannot be created (the capture stays off), else 0.
int capture_open(const std::string& name);
// Ends a running capture (the file closed with its end mark, the marks
// off) and clears a pause.
void capture_end();
// F3: pauses or resumes a running capture.
void capture_pause();
// F2: starts an upload of a file named by the operator, or ends the running one.
void upload_toggle();
// Ends a running upload: closes its file and clears its status-line marks.
void upload_stop();
// Asks for a file name in a box at screen row 10, with a title on its top
// border unless title is empty. Returns the name, empty for Esc.
std::string file_name_dialog(const std::string& title, int title_col);
// Writes the characters of rows x cols cells of a window to the printer or to
// a file, as the operator chooses, each line without its trailing blanks.
void screen_dump(window* w, int rows, int cols);

// No capture and no upload, as at start; their files are the machine's to close.
void capture_reset();
