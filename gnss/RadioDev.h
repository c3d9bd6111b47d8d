// The byte path from the radio model to a correction radio: straight through a serial port, or through a
// receiver of the Topcon command set or a NovAtel receiver that relays between its radio port and the
// port this program talks to.
#pragma once

#include <cstdint>

class UComm;

class RadioDev {
public:
    // The port (a receiver's port object) stays the caller's.
    explicit RadioDev(UComm* port = nullptr) : port_(port) {}
    virtual ~RadioDev() = default;
    RadioDev(const RadioDev&) = delete;
    RadioDev& operator=(const RadioDev&) = delete;

    virtual bool IsPassThrough() { return false; }
    // The receiver port the radio hangs on: an index 0 to 3 or a letter "a" to "d".
    virtual void SetReceiverPort(uint8_t port) { (void)port; }
    // Opens and closes the path; false without a port.
    virtual bool Begin() { return port_ != nullptr; }
    virtual bool End() { return port_ != nullptr; }
    virtual uint8_t Port();
    virtual uint32_t Baud();
    virtual void Close();
    virtual bool Open(uint8_t port, uint32_t baud);
    virtual void FlushInput();
    virtual uint32_t BytesAvailable();
    // The next byte within the port's read time-out; 0 when none came.
    virtual uint8_t ReadByte();
    virtual bool WriteByte(uint8_t byte);
    virtual bool WriteBlock(const uint8_t* bytes, uint32_t count);
    virtual bool WriteText(const char* text);

protected:
    UComm* port_;
};

class RadioDev_Passthrough : public RadioDev {
public:
    using RadioDev::RadioDev;
    bool IsPassThrough() override { return true; }
    void SetReceiverPort(uint8_t port) override { receiverPort_ = port; }

protected:
    // A letter becomes its index, anything past D port C.
    static uint8_t Normalised(uint8_t port);
    void NormalisePort() { receiverPort_ = Normalised(receiverPort_); }
    uint8_t receiverPort_ = 0;
};

// The receiver echoes between its radio port and the terminal port.
class RadioDev_Topcon : public RadioDev_Passthrough {
public:
    using RadioDev_Passthrough::RadioDev_Passthrough;
    bool Begin() override;
    bool End() override;
};

// The receiver's radio port in transparent mode; bytes for the radio go out as hexadecimal send commands.
class RadioDev_Novatel : public RadioDev_Passthrough {
public:
    using RadioDev_Passthrough::RadioDev_Passthrough;
    bool Begin() override;
    bool End() override;
    bool WriteByte(uint8_t byte) override;
    bool WriteBlock(const uint8_t* bytes, uint32_t count) override;
    bool WriteText(const char* text) override;

private:
    char Digit() const { return static_cast<char>('1' + Normalised(receiverPort_)); }
};
