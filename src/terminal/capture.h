// The operator's tools around the terminal: capture of received text to a
// file, ASCII upload of a file as if typed, the screen dump, and the programs
// run in place of the screen (the DOS shell and the editor).
#pragma once

#include <cstdint>
#include <string>

struct DosFile;
struct window;

extern int16_t capture_active;
extern int16_t capture_paused;
extern DosFile* capture_file;      // text mode

extern int16_t upload_active;
extern DosFile* upload_file;       // text mode
extern int32_t upload_length;      // bytes, taken when the file was opened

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
// F9: the command processor, run in place of the screen with a prompt that
// tells how to come back.
void dos_shell();
// Runs a command line through the command processor in place of the
// screen, in the home directory; what the command returns changes nothing.
void run_command(const std::string& command);
// Runs the editor on a file in place of the screen.
void edit_file(const std::string& name);

// No capture and no upload, as at start; their files are the machine's to close.
void capture_reset();
