#pragma once

// The serial link to the maker's older spray controllers and section switch boxes, which hang on one
// serial port instead of the CAN bus. The guidance thread owns one Manager: it holds the port and the box
// drivers, and is served once per guidance cycle. The same port carries either the framed protocol in
// which the program polls the boxes (MerivaneFrame.h), or a one-way section sentence for an outside
// sprayer controller (Module_Lunvesk::SendSections).
//
// Everything runs on the guidance thread, and nothing here waits: writes go to the port without waiting
// and reads take only what the port's reader thread has already collected. The exceptions are the spray
// controller's values that the spray pages set from the GUI thread; those are marked where they are.

#include "ApplicatorType.h"
#include "ControlModule.h"
#include "MerivaneFrame.h"
#include "UArray.h"
#include "UComm.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Merivane {

class Manager;

// A box on the link: its address and type, and the request and reply bookkeeping that the guidance cycle
// uses to ask one box at a time.
class Module {
public:
    static constexpr uint32_t kPeriodMicroseconds = 200000;

    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    virtual ~Module() = default;

    virtual uint8_t Address() const { return 0; }
    virtual uint8_t Type() const { return 0; }
    virtual uint32_t Baud() const { return 19200; }
    virtual double ReplyTimeout() const { return 0.15; }
    // Not const: the spray controller answers the section interface's SectionCount with the same one.
    virtual uint16_t SectionCount() { return 0; }
    virtual uint32_t SectionMask() { return 0; }
    virtual uint8_t StatusByte() { return 0; }
    // The periodic request; the guidance cycle calls it for one box at a time.
    virtual void Poll() {}
    // A checked frame from this box: length data bytes. True when the box handled it.
    virtual bool Reply(uint8_t length, const uint8_t* data) {
        (void)length;
        (void)data;
        return false;
    }

    // One framed message to this box; false without a manager or when the manager did not send it.
    bool Send(uint8_t length, const uint8_t* data);
    // A request is awaiting its reply, and, with checkTimeout, its reply time has not run out.
    bool IsAwaiting(bool checkTimeout) const { return awaiting_ && !(checkTimeout && timedOut_); }
    // True, and the box marked timed out, once the reply time has passed since the request.
    bool CheckTimeout();
    bool IsTimedOut() const { return timedOut_; }
    bool RequestSent() const { return requestSent_; }

    // Only enabled boxes receive replies; the pages may switch a box off.
    bool IsEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    void SetEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }

    Manager* Owner() const { return manager_; }

protected:
    // A request went out (or was due): the reply is now awaited.
    void MarkRequest(bool clearTimeout);
    void MarkReplied() {
        awaiting_ = false;
        timedOut_ = false;
    }
    void ClearTimedOut() { timedOut_ = false; }
    // True once per period of the box; the first call only stamps.
    bool PeriodDue();

private:
    friend class Manager;

    Manager* manager_ = nullptr;
    std::atomic<bool> enabled_{true};
    bool timedOut_ = false;
    bool awaiting_ = false;
    uint32_t requestTime_ = 0;
    bool requestSent_ = false;
    bool firstCall_ = true;
    uint32_t periodTime_ = 0;
};

// A box that switches spray sections; its section-interface side answers the interface's defaults.
class Module_Spray : public Module, public ControlModule::Spray {
public:
    uint16_t SectionCount() override { return 0; }
};

// The spray controller box. The spray pages and the guidance thread set its setup, flags, command and
// section word; the status message it sends every 200 ms carries them, and the controller's reply fills
// its state block, which is copied into the guidance thread's applicator state.
class Module_Lunvesk : public Module_Spray {
public:
    static constexpr uint8_t kAddress = 114;
    static constexpr uint8_t kType = 112;
    static constexpr uint8_t kStatusLength = 34;
    static constexpr uint32_t kSentenceBaud = 9600;
    static constexpr uint8_t kSentenceSections = 13;

    // The applicator's pod setup and the target rate sent with it.
    struct SetupBlock : ApplicatorPodSetup {
        double Rate = 0;
    };
    // What the status replies carry. The three values of the pod state (RateNow, FlowPerMinute,
    // Pressure) are copied into the applicator state after each reply.
    struct StateBlock : ApplicatorPodState {
        uint8_t Status = 0;  // data byte 2 as it came
        bool Flags[5] = {};  // its bits 0 to 4
        double Reading = 0;  // data 9-10, tenths
        uint32_t Count = 0;  // sum of data 11-12
        double PulseSum = 0; // sum of data 13-14, tenths
        // The same sum, which the guidance cycle takes and clears to count the quantity applied.
        double FeedPulses = 0;
        double Level = 0; // data 15 x 13 / 256
    };

    uint8_t Address() const override { return kAddress; }
    uint8_t Type() const override { return kType; }
    uint16_t SectionCount() override { return sectionCount_.load(std::memory_order_relaxed); }
    uint32_t SectionMask() override { return sectionMask_.load(std::memory_order_relaxed); }
    uint8_t StatusByte() override;
    void Poll() override;
    bool Reply(uint8_t length, const uint8_t* data) override;

    // The section sentence of spray control type 4, every 200 ms at 9600 baud on the link's port. False
    // when the port is not set or does not open, or the sentence did not go out whole.
    bool SendSections(Manager& manager);

    // The 34-byte status message for the section word, from the setup block, the flags, the section
    // count and the guidance thread's application speed.
    void BuildStatus(uint8_t (&out)[kStatusLength], uint32_t sectionWord) const;
    // The 13-item section sentence with its checksum and EOT; gives its length (out holds 64 bytes).
    static size_t BuildSentence(uint32_t sectionWord, char (&out)[64]);

    // Set from the GUI thread (the spray pages) and the guidance thread (the settings hand-over and
    // the section command); each is handed over whole.
    void SetSetup(const SetupBlock& setup);
    SetupBlock Setup() const;
    // The hand-over: the applicator's pod setup, and the first bin's rate (the prescribed one when the
    // bin has a valid prescription in use, else the one set).
    void TakeApplicatorSetup(const ApplicatorType& applicator);
    void SetFlag(uint8_t index, bool on);
    bool Flag(uint8_t index) const;
    // Value A is sent while the setup's bypass valve is set, value B otherwise.
    void SetBypassValues(double a, double b);
    // 0 none, 1 or 2 sent every second period, others sent once each time they change.
    void SetCommand(int32_t command) { command_.store(command, std::memory_order_relaxed); }
    int32_t Command() const { return command_.load(std::memory_order_relaxed); }
    // Bit n: section n + 1 on.
    void SetSectionWord(uint32_t word) { sectionWord_.store(word, std::memory_order_relaxed); }
    uint32_t SectionWord() const { return sectionWord_.load(std::memory_order_relaxed); }
    void SetSectionCount(uint8_t count) { sectionCount_.store(count, std::memory_order_relaxed); }
    void SetWidths(double total, double active);
    double TotalWidth() const { return totalWidth_.load(std::memory_order_relaxed); }
    double ActiveWidth() const { return activeWidth_.load(std::memory_order_relaxed); }

    // A copy of the state block, for any thread.
    StateBlock State() const;
    // The pulses counted since the last call, cleared (the guidance cycle's spray box feed).
    double TakeFeedPulses();
    // Zeroes the flow total and the pulses not yet taken (the spray page's pulse reset).
    void ResetFlowTotal();

private:
    mutable std::mutex lock_; // guards the setup and state blocks
    SetupBlock setup_;
    StateBlock state_;
    std::atomic<uint8_t> sectionCount_{0};
    std::atomic<double> valueA_{8.0};
    std::atomic<double> valueB_{0.0};
    std::atomic<bool> flags_[4] = {};
    std::atomic<int32_t> command_{0};
    std::atomic<uint32_t> sectionWord_{0};
    std::atomic<double> totalWidth_{0.0};
    std::atomic<double> activeWidth_{0.0};
    std::atomic<uint32_t> sectionMask_{0};
    int32_t lastCommand_ = 0;
    bool commandTurn_ = false; // commands go out on every second period
};

// The section switch box: sixteen three-way switches, the first of them the master.
class Module_SwitchBox : public Module {
public:
    static constexpr uint8_t kAddress = 128;
    static constexpr uint8_t kType = 112;

    uint8_t Address() const override { return kAddress; }
    uint8_t Type() const override { return kType; }
    void Poll() override;
    bool Reply(uint8_t length, const uint8_t* data) override;

    bool Master() const { return master_; }
    // Bit n: section n + 1's switch is off (on).
    uint32_t OffMask() const { return offMask_; }
    uint32_t OnMask() const { return onMask_; }
    uint8_t ModeNibble() const { return modeNibble_; }

private:
    bool master_ = false;
    uint32_t offMask_ = 0;
    uint32_t onMask_ = 0;
    uint8_t modeNibble_ = 0;
};

class Manager {
public:
    // Framed messages are held back this long after the port opens.
    static constexpr uint32_t kOpenHoldMicroseconds = 1000000;

    Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Links the box to this manager and takes it into the list.
    void AddModule(Module* module);
    // Once per guidance cycle for the framed protocol: port supervision, then every byte that has come.
    // False when there is no box, no port set or the port does not open.
    bool Poll();
    // Keeps the port open on the link's port setting at the baud, closing it first when it is open on
    // another port or baud; a fresh opening starts the hold before the first frame. False when no port is
    // set or it does not open.
    bool OpenPort(uint32_t baud);
    // One frame to a box; true when it went out whole. False for no data, a closed port, or within the
    // first second after the port opened.
    bool SendFrame(uint8_t address, uint8_t type, uint8_t length, const uint8_t* data);
    // Received bytes, as Poll takes them from the port: each checked frame goes to every enabled box of
    // its type and address.
    void TakeBytes(const uint8_t* data, uint32_t length);
    const FrameReader::Counts& FrameCounts() const { return reader_.Tally(); }

    // Box 0 when it is the spray controller, else null.
    Module_Lunvesk* SprayBox();
    UComm& Port() { return port_; }

    // Who hears that a box changed the guidance thread's working copy of the setup, so that the next
    // hand-over copies it back to the pages' records.
    void SetSettingsNotice(std::function<void()> notice) { settingsNotice_ = std::move(notice); }
    void SettingsChanged();

    UCommPortSetup* PortSetting = &OwnPortSetting; // the link's port ("Merivane")
    UArray<Module> Modules;                        // owned
    UCommPortSetup OwnPortSetting{0, 0};

private:
    void Dispatch();

    FrameReader reader_;
    bool moduleAdded_ = false;
    bool justOpened_ = false;
    uint32_t openTime_ = 0;
    std::function<void()> settingsNotice_;
    UComm port_;
};

} // namespace Merivane
