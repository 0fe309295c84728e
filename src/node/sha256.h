// SHA-256 (FIPS 180-4), for the password hashes of the telnet users file.
#pragma once

#include <string>

// The digest of data as 64 lower-case hex digits.
std::string sha256_hex(const std::string& data);
