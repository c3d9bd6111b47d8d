/*
 * Carries bytes between the radio model and the radio, straight over the serial port or through a
 * receiver that relays them. The base class hands calls on to the port and gives 0 or false
 * without one. The Topcon and NovAtel classes send receiver commands in Begin to set up the relay
 * and in End to take it down. Both keep the base class's reads; for writes Topcon sends the bytes
 * as they are, while NovAtel wraps them in commands.
 */
#include "RadioDev.h"

#include "UComm.h"
#include "UPlatform.h"

#include <cstdio>
#include <string>

uint8_t RadioDev::Port() {
    return port_ != nullptr ? port_->GetPort() : 0;
}

uint32_t RadioDev::Baud() {
    return port_ != nullptr ? port_->GetBaud() : 0;
}

void RadioDev::Close() {
    if (port_ != nullptr) port_->Close();
}

bool RadioDev::Open(uint8_t port, uint32_t baud) {
    return port_ != nullptr && port_->Open(port, baud, 0);
}

void RadioDev::FlushInput() {
    if (port_ != nullptr) port_->FlushInput();
}

uint32_t RadioDev::BytesAvailable() {
    return port_ != nullptr ? port_->BytesAvailable() : 0;
}

uint8_t RadioDev::ReadByte() {
    return port_ != nullptr ? port_->ReadRawByte() : 0;
}

bool RadioDev::WriteByte(uint8_t byte) {
    // A block of one, so that the port's traffic monitor sees it too.
    return port_ != nullptr && port_->WriteBlock(&byte, 1) == 1;
}

// A block taken only in part counts as a failure.
bool RadioDev::WriteBlock(const uint8_t* bytes, uint32_t count) {
    return port_ != nullptr && port_->WriteBlock(bytes, count) == count;
}

bool RadioDev::WriteText(const char* text) {
    return port_ != nullptr && port_->WriteChars(text);
}

// The result is always 0 to 3, so normalising twice changes nothing. 'b' is 98 and gives 1; 'e' is
// 101, gives 4 and so ends as 2.
uint8_t RadioDev_Passthrough::Normalised(uint8_t port) {
    if (port > 96) port = static_cast<uint8_t>(port - 97);
    return port > 3 ? 2 : port;
}

bool RadioDev_Topcon::Begin() {
    if (port_ == nullptr) return false;
    NormalisePort();
    const char c = static_cast<char>('a' + receiverPort_);
    char text[256];
    // Links both directions: input of the radio's port is echoed to this terminal, and input of
    // this terminal to the radio's port. Receiver port 1 gives "/dev/ser/b". The leading carriage
    // return ends any half-sent line, so the first command is read whole.
    std::snprintf(text, sizeof text,
                  "\rdm\rset,dev/ser/%c/echo,/cur/term\rset,dev/ser/%c/imode,echo\rset,cur/term/eoff,#OFF#\r"
                  "set,cur/term/imode,echo\rset,cur/term/echo,/dev/ser/%c\r",
                  c, c, c);
    port_->WriteChars(text);
    // No reply is read, so a fixed wait gives the receiver time to act before radio traffic
    // starts.
    SleepProcessing(2.0);
    return true;
}

bool RadioDev_Topcon::End() {
    if (port_ == nullptr) return false;
    SleepProcessing(0.5);
    // Begin set this text as the terminal's echo-off sequence. It must go first, while input is
    // still being relayed, so that the commands below reach the receiver as commands. The pauses
    // keep it apart from the data around it.
    port_->WriteChars("#OFF#");
    SleepProcessing(1.0);
    NormalisePort();
    const char c = static_cast<char>('a' + receiverPort_);
    char text[128];
    std::snprintf(text, sizeof text,
                  "set,cur/term/imode,cmd\rset,cur/term/echo,/dev/null\rset,dev/ser/%c/echo,/dev/null\r", c);
    port_->WriteChars(text);
    return true;
}

bool RadioDev_Novatel::Begin() {
    if (port_ == nullptr) return false;
    const unsigned long baud = port_->GetBaud();
    NormalisePort();
    char text[320];
    // The rate sent is the one the port already uses, so the link to the receiver keeps its speed.
    // Echo and responses are switched off because they would mix with the radio's bytes.
    std::snprintf(
        text, sizeof text,
        "\runlogall all_ports\rcom thisport %lu n 8 1 n off off\rserialconfig thisport %lu n 8 1 n off\r"
        "echo thisport off\rinterfacemode thisport novatel novatel off\rinterfacemode com%c tcom1 novatel "
        "off\r",
        baud, baud, Digit());
    port_->WriteChars(text);
    SleepProcessing(2.0);
    // Drops what the receiver answered during the set-up, so that the next byte read is not taken
    // for the radio's.
    port_->FlushInput();
    return true;
}

bool RadioDev_Novatel::End() {
    if (port_ == nullptr) return false;
    SleepProcessing(1.0);
    NormalisePort();
    const unsigned long baud = port_->GetBaud();
    char text[320];
    // Turns the echo and responses that Begin switched off back on and takes the radio's port out
    // of its transparent mode.
    std::snprintf(
        text, sizeof text,
        "\rcom thisport %lu n 8 1 n on off\rserialconfig thisport %lu n 8 1 n off\recho thisport on\r"
        "interfacemode thisport novatel novatel on\rinterfacemode com%c cmr none off\r",
        baud, baud, Digit());
    port_->WriteChars(text);
    return true;
}

// Byte 0x0A for receiver port 1 goes out as "sendhex com2 1 0a", since Digit counts from 1.
bool RadioDev_Novatel::WriteByte(uint8_t byte) {
    if (port_ == nullptr) return false;
    char text[32];
    std::snprintf(text, sizeof text, "sendhex com%c 1 %02x\r", Digit(), unsigned{byte});
    return port_->WriteChars(text);
}

// The whole block becomes one command, its length in decimal and then two digits per byte, high
// half first: 01 AF for receiver port 0 gives "sendhex com1 2 01af".
bool RadioDev_Novatel::WriteBlock(const uint8_t* bytes, uint32_t count) {
    if (port_ == nullptr) return false;
    char head[32];
    std::snprintf(head, sizeof head, "sendhex com%c %u ", Digit(), count);
    std::string text = head;
    static const char digits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    text.push_back('\r');
    return port_->WriteChars(text.c_str());
}

bool RadioDev_Novatel::WriteText(const char* text) {
    if (port_ == nullptr || text == nullptr) return false;
    // The closing carriage return ends the receiver's command and is not part of the text sent to
    // the radio.
    std::string command = std::string("send com") + Digit() + " \"" + text + "\"\r";
    return port_->WriteChars(command.c_str());
}
