// The operator's side of YAPP: the status window that a transfer runs
// under, its message lines, and the terminal's F4 and F5 commands.
#pragma once

#include <cstdint>
#include <string>

struct window;

// The message lines, each shown in a 38-column field.
constexpr const char* MSG_BLANK = "";
constexpr const char* MSG_INITIALIZING = "Initializing TNC";
constexpr const char* MSG_AWAITING_RCV_READY = "Ready to Send - Awaiting Rcv Ready";
constexpr const char* MSG_AWAITING_SEND_READY = "Ready to Receive - Awaiting Send Ready";
constexpr const char* MSG_AWAITING_FINAL_ACK = "SEND COMPLETE - Awaiting Final Ack";
constexpr const char* MSG_COMPLETED = "TRANSFER COMPLETED OK";
constexpr const char* MSG_RETURNING = "      Returning to Terminal Mode      ";
constexpr const char* MSG_ABORT_SENT = "Abort Request Sent - Awaiting Ack";
constexpr const char* MSG_CANCELLED_BY_OTHER = "Transfer cancelled by other station";
constexpr const char* MSG_CANCELLED_TIMEOUT = "Transfer cancelled - Timeout";
constexpr const char* MSG_CANCELLED = "Transfer cancelled";
constexpr const char* MSG_UNEXPECTED_PACKET = "Unexpected packet type during Send !";

// Draws the status window and shows it, its fields empty.
void yapp_window_open();
// Takes the status window off the screen.
void yapp_window_close();
// A message line in place of the one shown.
void yapp_show_message(const char* message);
// The name of the state the engine is in.
void yapp_show_state_name(const char* name);
// The data bytes moved so far.
void yapp_show_bytes(int32_t bytes);
// The header's file name (without drive or directory) and its size text,
// from a header text of name, NUL, size text, NUL.
void yapp_show_header(const std::string& header_text);

// F4: receives a file from the connected station into a file the operator
// names; the cursor goes back to the window input once the name is given.
void yapp_download(window* input);
// F5: sends a file the operator names to the connected station; the cursor
// goes back to the window input once the name is given.
void yapp_upload(window* input);

// No status window, as at start (the window library frees the windows).
void yapp_window_reset();
