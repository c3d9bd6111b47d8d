#pragma once

// NMEA sentences for tests: a body gets its real checksum.

#include <cstdio>
#include <string>

// "$" + body + "*hh", the exclusive-or of the body's characters.
inline std::string Nmea(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char check[4];
    std::snprintf(check, sizeof check, "*%02X", sum);
    return "$" + body + check;
}
