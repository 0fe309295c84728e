// The connect directory (Alt-C): a heard station to call, or an entry of
// "vorn.dir" whose script makes the connection.
#pragma once

// Alt-C: connect to a heard station, or run the script of a directory entry.
void connect_directory();
