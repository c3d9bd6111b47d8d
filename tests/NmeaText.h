#pragma once

// NMEA sentences for tests: a body gets its real checksum.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// "$" + body + "*hh", the exclusive-or of the body's characters.
inline std::string Nmea(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char check[4];
    std::snprintf(check, sizeof check, "*%02X", sum);
    return "$" + body + check;
}

// One line through a receiver's parser, which cuts the text it is given.
template <class Receiver> uint16_t ParseText(Receiver& receiver, const std::string& text, uint16_t zone = 0) {
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    return receiver.ParseSentence(line.data(), zone);
}
