// Outgoing TCP connections for the node's ways out (the radio software's
// AGW port, TCP routes): addresses and non-blocking connects.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The most one read of a socket takes.
constexpr size_t NET_READ_BLOCK = 64 * 1024;

// Splits "HOST:PORT"; without ":PORT" the port is default_port, and a
// default of 0 means the port must be given. False when a part is missing or
// the port is not 1 to 65535.
bool net_split(const std::string& where, uint16_t default_port, std::string& host, uint16_t& port);

// The IPv4 address of host ("127.0.0.1", "localhost", a host name); false
// with the reason in error.
bool net_resolve(const std::string& host, uint16_t port, sockaddr_in& out, std::string& error);

// Starts a non-blocking connect; the socket, or -1 with the reason in error.
int net_connect(const sockaddr_in& to, std::string& error);

// How a connect started by net_connect stands: 1 made, 0 still under way,
// -1 failed with the reason in error.
int net_connect_done(int fd, std::string& error);

// Sends what out holds on a non-blocking socket until it is sent or the
// socket is full, taking what went from out. False when the far end has gone,
// with the reason in error.
bool net_send_held(int fd, std::string& out, std::string& error);

// Sends what an interactive socket is given at once, without waiting to
// gather more: the node writes what is ready in one piece per wait.
void net_no_delay(int fd);
