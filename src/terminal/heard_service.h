// The heard-list service: a station that connects to the heard-list stream
// is sent the stations heard, then disconnected.
#pragma once

// Serves the heard list to the station connected on the heard-list stream.
void heard_list_service();
