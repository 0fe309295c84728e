// Capture of received text to a file, and ASCII upload of a file as if typed.
#pragma once

#include <cstdint>

struct DosFile;

extern int16_t capture_active;
extern int16_t capture_paused;
extern DosFile* capture_file;      // text mode

extern int16_t upload_active;
extern DosFile* upload_file;       // text mode
extern int32_t upload_length;      // bytes, taken when the file was opened

// Ends a running upload: closes its file and clears its status-line marks.
void upload_stop();
