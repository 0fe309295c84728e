// The password responder: answers a remote system's password challenge with
// characters picked from the Shift-F10 and Ctrl-F10 texts.
#pragma once

void password_responder();
