#include "terminal/capture.h"

#include "platform/dos.h"
#include "screen/colour.h"
#include "screen/window.h"
#include "terminal/screens.h"

int16_t capture_active = 0;
int16_t capture_paused = 0;
DosFile* capture_file = nullptr;

int16_t upload_active = 0;
DosFile* upload_file = nullptr;
int32_t upload_length = 0;

void upload_stop() {
    if (upload_file) dos_fclose(upload_file);
    upload_file = nullptr;
    upload_active = 0;
    window_print(status_line, ">OFF>", 1, 47, colour_set.flag_text);
    window_print(status_line, "        ", 1, 52, colour_set.main_text);
}
