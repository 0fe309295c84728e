// The file areas of the PMS: the area list and directory (W), downloads (D)
// and uploads (U) of files by ASCII text lines or by YAPP.
#pragma once

#include <string>

#include "pms/session.h"

// D: the letter after it chooses DU, DS, DA or DY; DA and DY get an area and
// a file. 1 when the session must end at once (a YAPP download timed out).
int pms_download(PmsMode mode, const std::string& arguments);
// U: UA or UY, with an area and a file; 1 as for pms_download.
int pms_upload(PmsMode mode, const std::string& arguments);
// W [area [pattern]]: the active areas, or one area's files. Returns 0.
int pms_area_dir(PmsMode mode, const std::string& arguments);
// The active areas with their permissions and descriptions.
void pms_area_list(PmsMode mode);

// Puts every global of the module back to its initial value.
void pms_files_reset();
