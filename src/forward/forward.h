// Mail between the PMS and bulletin-board systems: the collected messages
// sent to a BBS (the BBS dialogue or plain send commands), the offers made on
// a BBS's "F>" request, the mail transfer a BBS drives with its commands, and
// reverse forwarding, which asks a BBS for its mail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pms/session.h"

// The on-request scan before the first "F>" of a transfer.
constexpr int16_t FORWARD_NOT_STARTED = -123;

// The offers made on a BBS's "F>" requests.
struct forward_state {
    // The index position the next "F>" request scans from, newest to oldest;
    // -1 once the scan has passed the oldest record.
    int16_t forward_position = FORWARD_NOT_STARTED;
    // The index position of the message last sent on an "F>" request, until
    // the BBS's next command shows that it took it; -1 for none.
    long unanswered_position = -1;
};
extern forward_state fwd;

// FORWARD: sends the collected messages (found_list) to the connected
// station, in the BBS dialogue when text is "BBS", otherwise as send commands
// of that text; found_count is 0 afterwards.
void forward_collected(const std::string& text);
// "F>": offers the connected BBS the next message meant for it, or "*** DONE".
// A message sent is marked forwarded only by forward_request_answered.
void forward_on_request(PmsMode mode);
// The index positions of the messages waiting to go to the connected BBS,
// newest first, as its "F>" requests offer them.
std::vector<long> forward_waiting();
// A mail transfer begins: the scan starts again from the newest message, and
// a message sent in an earlier transfer that was never answered stays unmarked.
void forward_request_begin();
// The BBS has sent a line after the message last sent on its "F>": it has
// taken it, and the message is marked forwarded and logged. The transfer
// calls it for every line it reads.
void forward_request_answered();

// A BBS's command dialogue; standalone when the BBS asked for the PMS on
// connecting (its own logon and logoff), not when a PMS session started it.
void mail_transfer(PmsMode mode, int standalone);
// S: takes in the message the BBS offers; rest is the line after the S. 1
// when the exchange cannot go on (the link failed or the message could not
// be stored), else 0.
int transfer_receive(PmsMode mode, const std::string& rest);
// REVERSE: asks the BBS for mail until it answers "*** DONE" or hangs up at
// its turn (0); 1 when the link failed in a message or went quiet.
int reverse_forward();
// One offered message of reverse forwarding; kind 1 personal, 2 bulletin. 0
// for a stored message, 1 when the link failed or it could not be stored.
int reverse_receive(int kind, const std::string& address);

// Stores a message whose whole text came at once (a compressed message of
// the batch protocol) as the plain dialogue stores what it reads: the
// subject, then the text's lines (ended CR LF, CR or LF), the routing lines
// giving the date. 0 when it was stored, 1 when the base could not store it.
int transfer_store(const std::string& subject, const std::string& text, uint16_t flags, const std::string& to,
                   const std::string& from);

// The routing line "R:..." of a message forwarded now, with its CR.
struct msg_index;
std::string forward_routing_line(const msg_index& m);

// Whether an identifier "[NAME-VERSION-FLAGS]" offers the batch protocol:
// F among its flags. Its messages go compressed when both identifiers also
// offer B, with the CRC and resume of version 1 when both offer B1, and
// else as plain text.
bool forward_batch_offered(const std::string& identifier);
// The identifiers of the connection a script forwards over: the BBS's as
// it was received and ours as the script sent it, each with the number of
// the connection it went over (-1 for none); and the connections whose batch
// session has ended with both sides' mail done, and whose session failed.
struct batch_state {
    std::string theirs;
    int their_connection = -1;
    std::string ours;
    int our_connection = -1;
    int finished_connection = -1;
    int failed_connection = -1;
};
extern batch_state fwd_batch;
// A line received from the link: the BBS's identifier when it is one.
void forward_heard(const std::string& line);
// A text a script sends: our identifier when it begins with one.
void forward_said(const std::string& text);
// Whether both identifiers of the connection now on the link offered the
// batch protocol: FORWARD BBS and REVERSE then run it.
bool forward_batch_agreed();
// Whether the batch session of the connection now on the link has ended.
bool forward_batch_finished();
// Whether the batch session of the connection the identifiers went over
// failed: its link was lost or cut, and REVERSE after it fails too.
bool forward_batch_failed();
// One session of the batch protocol with a BBS whose identifier offered it
// and that has had ours with F: the collected messages proposed in blocks
// of up to five and sent in the form both offer, each marked forwarded
// once the BBS's next line shows that it took the block; the BBS's
// proposals answered (a bulletin identifier we have refused), its messages
// taken in, checked and stored before our next line confirms them. 1 when the link failed or the
// BBS broke the protocol: a message not stored leaves the link cut, never
// confirmed. found_count is 0 afterwards.
int forward_batch();
// A line of a BBS that called the PMS: when its identifier and ours offered
// the batch protocol and the line opens its first turn (a proposal, or FF),
// one session of it runs, the BBS's turn first, our waiting messages
// proposed in ours as forward_batch proposes the collected ones, and true
// tells that the transfer is over. False, with nothing read or sent, for
// any other line, which the plain dialogue takes.
bool forward_batch_called(const std::string& line);

// Whether the message base is there to look in. A home that never had a
// message may have none: it reads as an empty base, with nothing to collect.
bool forward_base_present();

// Puts the module's state back to what it is when the program starts.
void forward_reset();
