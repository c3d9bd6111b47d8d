// The three radio command sets behind one model: Satel "SL" texts and the binary packets of the
// ADL/XDL and PDL radios.
#include "RadioDev.h"
#include "RadioModel.h"
#include "UPlatform.h"
#include "UTextTools.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ReplyChecks = 50; // of 0.01 s each

// Replies are assembled as unsigned numbers, so a negative 16-bit reading needs its sign back:
// 0xFF9C becomes -100.
int32_t Signed16(uint32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// The clamp also keeps the results that ReadStatus casts to uint8_t inside that type's range.
double Percent(double value) {
    return value < 0.0 ? 0.0 : value > 100.0 ? 100.0 : value;
}

} // namespace

RadioModel_PDL::~RadioModel_PDL() {
    // Before this part goes: the worker's last step (Disconnect) is this class's.
    Stop(StopMilliseconds);
}

// The sum wraps at 8 bits. For the bytes 1D 01 it is 1E, so the checksum is E1; sum and checksum
// together give FF.
uint8_t RadioModel_PDL::Checksum(const uint8_t* bytes, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    return static_cast<uint8_t>(~sum);
}

// The number counts steps of 0.8 MHz in 11 bits, with 64ths in the upper seven bits of the third
// byte, which makes a grid of 12.5 kHz. For example 02 32 40 is 512 + 50 + 32/64 = 562.5, times
// 0.8 is 450 MHz; read as a receive frequency, the same bytes give 395.55 MHz.
double RadioModel_PDL::DecodeFrequency(uint8_t b0, uint8_t b1, uint8_t b2, bool receive) {
    // Without this test an empty receive entry would come out as -54.45 MHz.
    if (b0 == 0 && b1 == 0 && b2 == 0) return 0.0;
    const double megahertz = ((b0 & 7) * 256.0 + b1 + (b2 >> 1) / 64.0) * 0.8;
    return receive ? megahertz - 54.45 : megahertz;
}

// The inverse of DecodeFrequency: 450 MHz to transmit is 562.5 steps, whose whole part 562 gives
// 02 32 and whose half gives 2 * 32 = 40 hex. What lies between two grid points is cut off, not
// rounded. Zero, non-finite and out-of-range values leave three zero bytes, which decode to 0.
void RadioModel_PDL::EncodeFrequency(double megahertz, bool receive, uint8_t bytes[3]) {
    bytes[0] = bytes[1] = bytes[2] = 0;
    if (megahertz == 0.0 || !std::isfinite(megahertz)) return;
    const double x = (receive ? megahertz + 54.45 : megahertz) * 1.25;
    // The upper bound keeps the whole part within the two bytes that carry it.
    if (!(x > 0.0 && x < 65536.0)) return;
    const uint32_t n = static_cast<uint32_t>(x);
    bytes[0] = static_cast<uint8_t>(n >> 8);
    bytes[1] = static_cast<uint8_t>(n & 0xFF);
    bytes[2] = static_cast<uint8_t>(2 * static_cast<uint32_t>((x - n) * 64.0));
}

// Only looks at how many bytes have arrived and leaves them unread, so the caller takes them off
// itself. More than count may be there on success.
bool RadioModel_PDL::WaitForBytes(uint32_t count) {
    for (uint32_t check = 0; check < ReplyChecks; ++check) {
        if (path_->BytesAvailable() >= count) return true;
        SleepProcessing(0.01);
    }
    // One more look, because the bytes may have come during the last pause.
    return path_->BytesAvailable() >= count;
}

// Sends 01, the command, the data and the checksum; command 0A without data goes out as 01 0A F5.
// With a null data pointer count is ignored. An answer stays in the input, so callers flush before
// they read something else. The path must not be null here.
void RadioModel_PDL::WritePacket(uint8_t command, const uint8_t* data, size_t count) {
    std::vector<uint8_t> packet{0x01, command};
    if (data != nullptr) packet.insert(packet.end(), data, data + count);
    path_->WriteBlock(packet.data(), static_cast<uint32_t>(packet.size()));
    path_->WriteByte(Checksum(packet.data() + 1, packet.size() - 1));
}

// The input is not flushed first, so leftovers of earlier packets would be taken for this reply. A
// result of 0 can be a real value or a failed exchange; callers cannot tell the two apart.
uint32_t RadioModel_PDL::SendPacket(uint8_t command, const uint8_t* data, size_t count, int replyLength) {
    if (path_ == nullptr) return 0;
    WritePacket(command, data, count);
    const uint32_t n = static_cast<uint32_t>(replyLength < 0 ? 0 : replyLength > 5 ? 5 : replyLength);
    // Three bytes frame the n data bytes: 01, one more byte, and the checksum at the end. A
    // two-byte reading therefore waits for five.
    if (!WaitForBytes(n + 3)) return 0;
    if (path_->ReadByte() != 0x01) return 0;
    path_->ReadByte();
    uint32_t result = 0;
    // The result has 32 bits, so of five data bytes the first is shifted out and the last four
    // remain.
    for (uint32_t i = 0; i < n; ++i)
        result = result << 8 | path_->ReadByte();
    // Takes the checksum off the input, so that the next reply starts at its own 01.
    path_->ReadByte();
    return result;
}

void RadioModel_PDL::WriteSatel(const char* text) {
    path_->WriteBlock(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

// Waits a fixed 0.15 s instead of for a byte count, since the text replies vary in length. Both
// flushes matter: the first drops old bytes that would mix into the number, the second drops what
// arrived while reading.
double RadioModel_PDL::QueryNumber(const char* text) {
    if (path_ == nullptr) return 0.0;
    path_->FlushInput();
    WriteSatel(text);
    SleepProcessing(0.15);
    std::string kept;
    for (uint32_t left = path_->BytesAvailable(); left > 0; --left) {
        const uint8_t byte = path_->ReadByte();
        // This range holds the digits, sign, point and space but no letters: "-95 dBm" is kept as
        // "-95 ". The limit of 50 bounds the text when the line delivers noise.
        if (byte >= 32 && byte <= 57 && kept.size() < 50) kept.push_back(static_cast<char>(byte));
    }
    path_->FlushInput();
    return StrToDouble(kept.c_str(), nullptr, 30);
}

// With first set it also finds the command set and stores it in setup.RadioType, on which the
// other methods branch: 0 for the Satel texts, 1 for ADL, 2 for PDL. Without it the known type is
// kept and nothing is checked, so callers learn from their next reading whether the radio answers.
bool RadioModel_PDL::EnterCommandMode(bool first) {
    if (path_ == nullptr) return false;
    const double dashPauses[] = {0.05, 0.05, 0.5};
    for (const double pause : dashPauses) {
        path_->WriteByte('-');
        SleepProcessing(pause);
    }
    path_->FlushInput();
    const uint8_t plus[] = {'+', '+', '+'};
    // The pauses around the three groups of plus signs are part of the sequence; it takes 3.5 s in
    // all.
    auto escape = [&] {
        SleepProcessing(1.0);
        path_->WriteBlock(plus, 3);
        SleepProcessing(1.5);
        path_->WriteBlock(plus, 3);
        SleepProcessing(0.5);
        path_->WriteBlock(plus, 3);
        SleepProcessing(0.5);
    };
    if (!first) {
        if (IsBinary()) escape();
        path_->FlushInput();
        return true;
    }
    for (int round = 0; round < 2; ++round)
        for (const double pause : dashPauses) {
            path_->WriteByte('+');
            SleepProcessing(pause);
        }
    // Remembering one byte finds "OK" anywhere in the answer, also after line ends or an echo.
    uint8_t previous = 0;
    for (uint32_t left = path_->BytesAvailable(); left > 0; --left) {
        const uint8_t byte = path_->ReadByte();
        if (previous == 'O' && byte == 'K') {
            setup.RadioType = 0;
            path_->FlushInput();
            return true;
        }
        previous = byte;
    }
    // No "OK" came, so a binary radio is assumed, as ADL until the answer to 0x15 says otherwise.
    setup.RadioType = 1;
    escape();
    path_->FlushInput();
    WritePacket(0x0A);
    SleepProcessing(1.0);
    if (path_->BytesAvailable() == 0 || path_->ReadByte() != 0x01) return false;
    // The rest of the first answer must go, or WaitForBytes would count it towards the next one.
    path_->FlushInput();
    WritePacket(0x15);
    // Silence or a different second byte leaves the type at ADL. The reads run from left to right,
    // so the second happens only after a 01.
    if (WaitForBytes(4) && path_->ReadByte() == 0x01 && path_->ReadByte() == 0x95) setup.RadioType = 2;
    path_->FlushInput();
    return true;
}

// The binary radios are restarted with 0x1D and then need the whole escape sequence again, about 5
// s in all. The write operations call this before they read their value back. Satel radios stay as
// they are.
bool RadioModel_PDL::ReenterCommandMode() {
    if (path_ == nullptr || !IsBinary()) return true;
    const uint8_t restart = 0x01;
    WritePacket(0x1D, &restart, 1);
    SleepProcessing(1.0);
    return EnterCommandMode(false);
}

bool RadioModel_PDL::Connect() {
    if (path_ == nullptr || !path_->Begin()) return false;
    changed_ = false;
    // Taken before the port is reopened, since Disconnect restores this speed; read later it would
    // be 38400.
    savedBaud_ = static_cast<int32_t>(path_->Baud());
    if (!path_->IsPassThrough()) {
        const uint8_t port = path_->Port();
        path_->Close();
        path_->Open(port, 38400);
    }
    SleepProcessing(1.0);
    if (!EnterCommandMode(true)) return false;
    // Both readings depend on the type EnterCommandMode has just found.
    ReadChannel();
    ReadModulation();
    return true;
}

bool RadioModel_PDL::ReadStatus() {
    if (path_ == nullptr) return false;
    if (IsAdl()) {
        // Maps -120 to 0 % and about -87 and above to 100 %: a reading of -100 gives 20 * 3 = 60
        // %.
        status.Signal = Percent((Signed16(SendPacket(0x46, 2)) + 120) * 3.0);
        status.SignalNoise = static_cast<uint8_t>(Percent((Signed16(SendPacket(0x47, 2)) + 120) * 3.0));
        // The reading comes in tenths, so 253 is stored as 25. It is asked for only in the polls
        // where cycle_ is 0, which saves an exchange in the others.
        if (cycle_ == 0) status.Temperature = static_cast<int16_t>(Signed16(SendPacket(0x50, 2)) / 10);
    } else if (IsBinary()) {
        // Here the full 16-bit range is 100 %. The noise byte is scaled to 0 to 89 (128 gives 45),
        // and the temperature byte has an offset of 51, so 76 means 25.
        status.Signal = SendPacket(0x52, 2) * 100.0 / 65535.0;
        status.SignalNoise = static_cast<uint8_t>((SendPacket(0x51, 1) * 90u) >> 8);
        status.Temperature = static_cast<int16_t>(static_cast<int32_t>(SendPacket(0x50, 1)) - 51);
    } else {
        // The scale starts at -127 here: -100 gives 27 * 3 = 81 %. Noise and temperature keep
        // their values.
        status.Signal = Percent((QueryNumber("SL@R?\r") + 127.0) * 3.0);
    }
    return true;
}

uint8_t RadioModel_PDL::ReadMemory(uint8_t address) {
    const uint8_t data[] = {0x01, address};
    return static_cast<uint8_t>(SendPacket(0x21, data, 2, 1));
}

// Overwrites both frequencies of the table entry with what the radio reports, also when an
// operator's value stood there.
void RadioModel_PDL::ReadChannelFrequencies(uint8_t channel) {
    RadioChannel& entry = setup.Channels.At(channel);
    if (IsAdl()) {
        // The ADL commands count channels from 1, the table from 0.
        const uint8_t number = static_cast<uint8_t>(channel + 1);
        entry.Rx = SendPacket(0x3A, &number, 1, 5) * 1e-6;
        entry.Tx = SendPacket(0x38, &number, 1, 5) * 1e-6;
    } else if (IsBinary()) {
        // Each channel takes six bytes from address 11 on, receive before transmit: channel 0 is
        // at 11 to 16, channel 14 at 95 to 100. WriteChannelTable uses the same layout, so change
        // both together.
        const uint8_t address = static_cast<uint8_t>(channel * 6 + 11);
        uint8_t bytes[6];
        for (uint8_t i = 0; i < 6; ++i)
            bytes[i] = ReadMemory(static_cast<uint8_t>(address + i));
        entry.Rx = DecodeFrequency(bytes[0], bytes[1], bytes[2], true);
        entry.Tx = DecodeFrequency(bytes[3], bytes[4], bytes[5], false);
    } else {
        // The query names no channel: it reads the one the radio has selected, so the caller must
        // select the wanted channel first. The single frequency serves both directions.
        entry.Rx = entry.Tx = QueryNumber("SL&F?\r");
    }
}

uint8_t RadioModel_PDL::ReadChannel() {
    if (path_ == nullptr) return 0;
    uint32_t channel = 0;
    if (IsBinary()) {
        channel = SendPacket(0x04, 1);
        // A reply of 3 means index 2. Zero is left alone, as it would wrap around to a huge
        // number.
        if (IsAdl() && channel != 0) --channel;
        if (channel > 15) channel = 0;
    } else {
        const double reply = QueryNumber("SL$F?\r");
        // The range is tested before the cast, because converting a negative or too large double
        // is undefined.
        channel = reply >= 0.0 && reply < 15.0 ? static_cast<uint32_t>(reply) : 0;
    }
    setup.NoChannel = false;
    setup.Channel = static_cast<uint8_t>(channel);
    ReadChannelFrequencies(setup.Channel);
    return setup.Channel;
}

bool RadioModel_PDL::WriteChannel() {
    if (path_ == nullptr) return false;
    // Kept in a local, since ReadChannel overwrites setup.Channel and the result compares the two.
    const uint8_t channel = setup.Channel > 15 ? 0 : setup.Channel;
    if (IsBinary()) {
        const uint8_t number = static_cast<uint8_t>(IsAdl() ? channel + 1 : channel);
        WritePacket(0x03, &number, 1);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "SL$D=%u\r", unsigned{channel});
        WriteSatel(text);
        SleepProcessing(0.1);
        WriteSatel("SL$A=1\r");
        SleepProcessing(0.1);
    }
    SleepProcessing(1.0);
    // Makes Disconnect send its closing command for changed settings before it leaves command
    // mode.
    changed_ = true;
    ReenterCommandMode();
    path_->FlushInput();
    return ReadChannel() == channel;
}

int32_t RadioModel_PDL::ReadModulation() {
    if (path_ == nullptr) return 0;
    if (IsBinary()) {
        setup.Modulation = SendPacket(0x2C, 1) == 0 ? 2 : 1;
        switch (SendPacket(0x06, 1)) {
        case 2:
            setup.LinkBaud = 4800;
            break;
        case 4:
            setup.LinkBaud = 19200;
            break;
        case 5:
            setup.LinkBaud = 8000;
            break;
        case 6:
            setup.LinkBaud = 16000;
            break;
        // Code 3, which WriteModulation sends for 9600, ends here together with unknown codes and
        // failed exchanges.
        default:
            setup.LinkBaud = 9600;
            break;
        }
        // Must come after the first reading, whose 1 or 2 it replaces.
        if (SendPacket(0x08, 1) != 0) setup.Modulation = 3;
        setup.FEC = SendPacket(0x0A, 1) != 0;
        setup.Scramble = SendPacket(0x0C, 1) != 0;
    } else {
        // The small addition keeps a value that falls just below a whole number, such as 2.95,
        // from being cut to the number below.
        const double m = std::floor(QueryNumber("SL@S?\r") + 0.1);
        setup.Modulation = m == 0.0 || m == 1.0 || m == 3.0 || m == 4.0 ? static_cast<int32_t>(m) : 2;
        setup.LinkBaud = 9600;
        setup.FEC = QueryNumber("SL%F?\r") != 0.0;
        setup.Scramble = true;
    }
    return setup.Modulation;
}

bool RadioModel_PDL::WriteModulation() {
    if (path_ == nullptr) return false;
    SleepProcessing(1.0);
    path_->FlushInput();
    // ReadModulation overwrites setup.Modulation at the end, so the wanted value is kept for the
    // comparison.
    const int32_t modulation = setup.Modulation;
    if (IsBinary()) {
        const bool gmsk = modulation == 3 || modulation == 4;
        uint8_t linkCode = 3;
        if (modulation == 1 && setup.LinkBaud == 19200)
            linkCode = 4;
        else if (setup.LinkBaud == 4800)
            linkCode = 2;
        else if (setup.LinkBaud == 8000)
            linkCode = 5;
        else if (setup.LinkBaud == 16000)
            linkCode = 6;
        else if (setup.LinkBaud == 19200)
            linkCode = 4;
        // Pairs of command and value; the first five commands are each one below the command
        // ReadModulation reads the setting with. FEC and scrambling follow the setup only for
        // modulations 3 and 4 and are on otherwise. Modulation 2 at 19200 sends 0, 4, 0, 1, 1 and
        // 0.
        const uint8_t values[][2] = {{0x2B, uint8_t(modulation == 1 ? 1 : 0)},
                                     {0x05, linkCode},
                                     {0x07, uint8_t(gmsk ? 6 : 0)},
                                     {0x09, uint8_t(!gmsk || setup.FEC ? 1 : 0)},
                                     {0x0B, uint8_t(!gmsk || setup.Scramble ? 1 : 0)},
                                     {0x29, 0}};
        for (const auto& value : values) {
            WritePacket(value[0], &value[1], 1);
            SleepProcessing(1.0);
        }
    } else {
        // Modulation 0 forces FEC off, 1 and 2 force it on, and 3 and 4 leave the operator's
        // choice, which is sent after the switch.
        switch (modulation) {
        case 0:
            WriteSatel("SL@S=0\r");
            setup.FEC = false;
            break;
        case 1:
            WriteSatel("SL@S=1\r");
            setup.FEC = true;
            break;
        case 3:
            WriteSatel("SL@S=3\r");
            break;
        case 4:
            WriteSatel("SL@S=4\r");
            break;
        default:
            WriteSatel("SL@S=2\r");
            setup.FEC = true;
            break;
        }
        WriteSatel(setup.FEC ? "SL%F=1\r" : "SL%F=0\r");
        SleepProcessing(0.1);
    }
    changed_ = true;
    ReenterCommandMode();
    path_->FlushInput();
    return ReadModulation() == modulation;
}

bool RadioModel_PDL::ReadChannelTable() {
    if (path_ == nullptr) return false;
    if (IsBinary()) {
        // With a silent radio each exchange runs into its 0.5 s limit: 90 memory reads make about
        // 45 s for a PDL, 30 exchanges about 15 s for an ADL.
        for (uint8_t channel = 0; channel < 15; ++channel)
            ReadChannelFrequencies(channel);
        return true;
    }
    char text[32];
    std::snprintf(text, sizeof text, "SL$C=%u\r", 15u);
    WriteSatel(text);
    SleepProcessing(0.15);
    for (uint8_t channel = 0; channel < 15; ++channel) {
        path_->FlushInput();
        // Selects the channel that the two queries below then read, as they name none themselves.
        std::snprintf(text, sizeof text, "SL$F=%u\r", unsigned{channel});
        WriteSatel(text);
        SleepProcessing(0.15);
        RadioChannel& entry = setup.Channels.At(channel);
        entry.Rx = entry.Tx = QueryNumber("SL&F?\r");
        entry.Width = QueryNumber("SL&W?\r");
    }
    WriteSatel("SL$A=1\r");
    SleepProcessing(0.2);
    path_->FlushInput();
    return true;
}

// Judges by the receive frequency in the table and takes the first of the 15 channels within the
// band; if none is, the selection stays. WriteChannel may replace a table entry with the radio's
// values, so WriteChannelTable puts its copy back after each call.
void RadioModel_PDL::KeepChannelInBand() {
    auto inBand = [](double rx) { return rx >= 390.0 && rx <= 470.0; };
    if (inBand(setup.Channels.At(setup.Channel).Rx)) return;
    for (uint8_t channel = 0; channel < 15; ++channel)
        if (inBand(setup.Channels.At(channel).Rx)) {
            setup.Channel = channel;
            WriteChannel();
            return;
        }
}

bool RadioModel_PDL::WriteChannelTable() {
    if (path_ == nullptr) return false;
    // Selecting a channel reads its frequencies back from the radio; the table to be written must
    // not lose the operator's values to that.
    const UArray<RadioChannel> table = setup.Channels;
    if (IsBinary()) {
        KeepChannelInBand();
        setup.Channels = table;
    }
    if (IsAdl()) {
        const uint8_t begin = 0x01;
        WritePacket(0x44, &begin, 1);
        for (uint8_t channel = 0; channel < 15; ++channel) {
            const RadioChannel& entry = setup.Channels.At(channel);
            for (const auto& [command, megahertz] :
                 {std::pair<uint8_t, double>{0x37, entry.Tx}, {0x39, entry.Rx}}) {
                const double hertz = megahertz * 1e6;
                // A frequency that is zero, negative or too large for 32 bits is sent as 0.
                const uint32_t value = hertz > 0.0 && hertz < 4294967295.0 ? static_cast<uint32_t>(hertz) : 0;
                // Channel number from 1, then hertz with the highest byte first: 450 MHz on the
                // first channel is 01 1A D2 74 80.
                const uint8_t data[] = {uint8_t(channel + 1), uint8_t(value >> 24), uint8_t(value >> 16),
                                        uint8_t(value >> 8), uint8_t(value)};
                SendPacket(command, data, sizeof data, 0);
            }
        }
    } else if (IsBinary()) {
        uint8_t header[6];
        for (uint8_t i = 0; i < 6; ++i)
            header[i] = ReadMemory(i);
        SendPacket(0x1F, header, sizeof header, 1);
        for (uint8_t channel = 0; channel < 15; ++channel) {
            const RadioChannel& entry = setup.Channels.At(channel);
            uint8_t bytes[6];
            EncodeFrequency(entry.Rx, true, bytes);
            EncodeFrequency(entry.Tx, false, bytes + 3);
            for (uint8_t i = 0; i < 6; ++i) {
                const uint8_t data[] = {0x01, uint8_t(channel * 6 + 11 + i), bytes[i]};
                WritePacket(0x20, data, sizeof data);
            }
        }
    } else {
        char text[96];
        std::snprintf(text, sizeof text, "SL$C=%u\r", 15u);
        WriteSatel(text);
        SleepProcessing(0.15);
        for (uint8_t channel = 0; channel < 15; ++channel) {
            RadioChannel& entry = setup.Channels.At(channel);
            // The entry is a reference, so these replacements also change the table in setup,
            // which then shows what was sent.
            if (entry.Width != 25.0 && entry.Width != 12.5) entry.Width = 25.0;
            if (entry.Rx == 0.0) entry.Rx = 450.1;
            entry.Tx = entry.Rx;
            // Channel 3 at 450.1 MHz gives "SL$L=I03,N000003,F450.100000,W25.000,P00000"; the zero
            // padding keeps the field widths constant.
            std::snprintf(text, sizeof text, "SL$L=I%02u,N%06u,F%010.6f,W%06.3f,P%05lu\r", unsigned{channel},
                          unsigned{channel}, entry.Rx, entry.Width, 0ul);
            WriteSatel(text);
            SleepProcessing(0.15);
        }
        path_->FlushInput();
    }
    if (IsBinary()) {
        KeepChannelInBand();
        setup.Channels = table;
        ReenterCommandMode();
    }
    changed_ = true;
    return true;
}

bool RadioModel_PDL::ReadAll() {
    if (path_ == nullptr) return false;
    ReadChannelTable();
    ReadModulation();
    if (IsBinary()) {
        setup.CSMA = SendPacket(0x55, 1) != 0;
        setup.RepeaterMode = SendPacket(0x59, 1) != 0;
        // The delay comes in hundredths here and in thousandths from the Satel query: 250 and 2500
        // both give 2.5.
        setup.RepeaterDelay = SendPacket(0x1B, 2) / 100.0;
    } else {
        // Only the first byte of the answer is looked at, so an old byte in the input would decide
        // the mode.
        path_->FlushInput();
        WriteSatel("SL@M?\r");
        SleepProcessing(0.05);
        setup.RepeaterMode = path_->BytesAvailable() > 0 && path_->ReadByte() == 'R';
        setup.RepeaterDelay = QueryNumber("SL@D?\r") / 1000.0;
    }
    return true;
}

// The steps must keep this order: the command for changed settings needs the command mode, and the
// leave command needs the speed Connect set. The fixed pauses add up to about 5 s, well within
// StopMilliseconds.
bool RadioModel_PDL::Disconnect() {
    if (path_ == nullptr) return false;
    if (changed_) {
        if (IsBinary())
            WritePacket(0x1E);
        else
            WriteSatel("SL**>\r");
        SleepProcessing(4.0);
    }
    if (IsAdl()) {
        const uint8_t leave = 0x02;
        WritePacket(0x1D, &leave, 1);
    } else if (IsBinary()) {
        const uint8_t leave = 0x00;
        WritePacket(0x1D, &leave, 1);
    } else {
        for (int i = 0; i < 3; ++i) {
            path_->WriteByte('-');
            SleepProcessing(0.05);
        }
    }
    SleepProcessing(1.0);
    // Undoes the reopening in Connect; a pass-through path was never reopened.
    if (!path_->IsPassThrough()) {
        const uint8_t port = path_->Port();
        path_->Close();
        path_->Open(port, static_cast<uint32_t>(savedBaud_));
    }
    return path_->End();
}
