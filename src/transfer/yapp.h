// The YAPP engine: sends or receives one file over the connected TNC stream,
// a state machine driven by the packets the other station sends.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/station_files.h"
#include "transfer/yapp_reader.h"

struct DosFile;

// Engine states.
constexpr uint16_t YAPP_SEND_INIT = 0;
constexpr uint16_t YAPP_SEND_INIT_AGAIN = 1;
constexpr uint16_t YAPP_SEND_HEADER = 2;
constexpr uint16_t YAPP_SEND_DATA = 3;
constexpr uint16_t YAPP_SEND_EOF = 4;
constexpr uint16_t YAPP_SEND_EOT = 5;
constexpr uint16_t YAPP_RCV_WAIT = 6;
constexpr uint16_t YAPP_RCV_HEADER = 7;
constexpr uint16_t YAPP_RCV_DATA = 8;
constexpr uint16_t YAPP_SND_ABORT = 9;
constexpr uint16_t YAPP_WAIT_ABORT_ACK = 10;
constexpr uint16_t YAPP_RCD_ABORT = 11;
constexpr uint16_t YAPP_START = 12;
constexpr uint16_t YAPP_STATE_COUNT = 13;

// Outcomes in yapp.result.
constexpr uint16_t YAPP_NOT_COMPLETED = 0;
constexpr uint16_t YAPP_COMPLETED = 1;
constexpr uint16_t YAPP_TIMED_OUT = 2;

// The transfer context. The caller sets the state (yapp_set_state with
// YAPP_SEND_INIT to send, YAPP_RCV_WAIT to receive), the result (0), the open
// file, its path and its name before yapp_transfer.
struct yapp_state {
    uint16_t state = YAPP_START;
    uint16_t result = YAPP_NOT_COMPLETED;
    DosFile* file = nullptr;
    std::string path;   // a leading drive letter picks the drive whose free space is checked
    std::string name;   // name and extension only; sent in the header
    int32_t bytes = 0;  // data bytes moved so far
    uint16_t packet_type = YAPP_NONE;
    uint16_t packet_len = 0;
    uint8_t packet_data[YAPP_DATA_MAX] = {};
    std::string header_text;  // name, NUL, size text, NUL
    uint16_t retries = 0;
    bool write_failed = false;  // a received block, or the file's close, did not reach the disc
    int connection = -1;        // the node's number of the connection the transfer runs on
};
extern yapp_state yapp;

// Every change of yapp.state goes through here; with -D the change is
// written to the debug log with the names of both states.
void yapp_set_state(uint16_t new_state);

// Runs one transfer to its end. On return yapp.result holds the outcome. A
// TNC in converse mode (the terminal's F4 and F5) is switched to transparent
// mode for the transfer and back after it; one already in transparent mode
// (the PMS) is left there, so that no switch reads away what the other
// station sends at once. A receiver closes yapp.file (and sets it to nullptr)
// when the end of the file arrives; otherwise the caller closes it. A
// receiver whose write fails cancels the transfer and sets yapp.write_failed.
void yapp_transfer(bool in_transparent_mode);

// Puts every global of the module back to its initial value.
void yapp_reset();
