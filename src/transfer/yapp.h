// YAPP binary file transfer over the connected TNC stream: the packet reader,
// the engine that sends or receives one file under a status window, and the
// terminal's download and upload commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Outcomes in yapp_result.
constexpr uint16_t YAPP_NOT_COMPLETED = 0;
constexpr uint16_t YAPP_COMPLETED = 1;
constexpr uint16_t YAPP_TIMED_OUT = 2;

// Kinds of received packet, in yapp_packet_type.
constexpr uint16_t YAPP_NONE = 0;
constexpr uint16_t YAPP_RR = 1;
constexpr uint16_t YAPP_RF = 2;
constexpr uint16_t YAPP_SI = 3;
constexpr uint16_t YAPP_HD = 4;
constexpr uint16_t YAPP_DT = 5;
constexpr uint16_t YAPP_EF = 6;
constexpr uint16_t YAPP_ET = 7;
constexpr uint16_t YAPP_NR = 8;
constexpr uint16_t YAPP_CN = 9;
constexpr uint16_t YAPP_CA = 10;
constexpr uint16_t YAPP_RI = 11;
constexpr uint16_t YAPP_TX = 12;
constexpr uint16_t YAPP_UNKNOWN_ENQUIRY = 13;
constexpr uint16_t YAPP_TIMEOUT = 14;
constexpr uint16_t YAPP_AF = 15;
constexpr uint16_t YAPP_AT = 16;

constexpr int YAPP_DATA_MAX = 256;
constexpr size_t YAPP_NAME_MAX = 12;   // characters of yapp_name

// The transfer context. The caller sets the state (YAPP_SEND_INIT to send,
// YAPP_RCV_WAIT to receive), the result (0), the open file, its path and its
// name before yapp_transfer.
extern uint16_t yapp_state;
extern uint16_t yapp_result;
extern DosFile* yapp_file;
extern std::string yapp_path;          // a leading drive letter picks the drive whose free space is checked
extern std::string yapp_name;          // name and extension only; sent in the header
extern int32_t yapp_bytes;             // data bytes moved so far
extern uint16_t yapp_packet_type;
extern uint16_t yapp_packet_len;
extern uint8_t yapp_packet_data[YAPP_DATA_MAX];
extern std::string yapp_header_text;   // name, NUL, size text, NUL
extern uint16_t yapp_retries;
extern bool yapp_write_failed;         // a received block, or the file's close, did not reach the disc

// The packet reader, fed one received byte at a time.
struct yapp_reader {
    uint8_t phase = 0;
    uint8_t first = 0;
    uint16_t type = YAPP_NONE;
    uint16_t len = 0;
    uint16_t got = 0;
    uint8_t data[YAPP_DATA_MAX] = {};
};
// Takes the next byte of a packet; 1 once the packet is whole (its kind in
// type, its data field in len and data; a byte no packet starts or continues
// with gives a whole packet of kind YAPP_NONE), else 0. The reader is then
// ready for the next packet.
int yapp_reader_feed(yapp_reader& r, uint8_t byte);

// Runs one transfer to its end. On return yapp_result holds the outcome. A
// TNC in converse mode (the terminal's F4 and F5) is switched to transparent
// mode for the transfer and back after it; one already in transparent mode
// (the PMS) is left there, so that no switch reads away what the other
// station sends at once. A receiver closes yapp_file (and sets it to nullptr)
// when the end of the file arrives; otherwise the caller closes it. A
// receiver whose write fails cancels the transfer and sets yapp_write_failed.
void yapp_transfer(bool in_transparent_mode);

// F4: receives a file from the connected station into a file the operator names.
void yapp_download();
// F5: sends a file the operator names to the connected station.
void yapp_upload();

// The name and extension of a path, without drive or directory.
std::string yapp_file_name(const std::string& path);
// A file name from another station (a PMS caller's command, a YAPP header, a
// UU begin line) reduced to its name and extension, a name longer than
// YAPP_NAME_MAX cut to that length with its extension kept. Empty when what
// is left names no ordinary file of its directory (".", "..", a device, a
// wildcard) or holds a byte outside printable ASCII, so that no such name
// reaches outside its directory or into a later listing.
std::string yapp_station_file_name(const std::string& name);
// Free bytes on the drive a path names with a leading letter and colon, else
// on the current drive: available clusters times sectors per cluster times
// bytes per sector, in 32 bits.
uint32_t yapp_drive_free(const std::string& path);

// Puts every global of the module back to its initial value.
void yapp_reset();
