#pragma once

// A multi-purpose controller box on the virtual bus, as the tests script it: it claims its address by
// NAME, answers read requests from its parameter and live tables, echoes every write it takes, and keeps
// the list of register writes it took (the configuration a test compares with a golden list).

#include "ImplementSetup.h"
#include "Module_Korvex.h"
#include "OwnBusTest.h"
#include "SimulatedKorvex.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

constexpr uint8_t kKorvexAddress = 0x80;
constexpr uint32_t kToKorvex = 0x03EF801C;
constexpr uint32_t kFromKorvex = 0x03EF1C80;
constexpr uint16_t kKorvexGuard = 0x5AA5;
constexpr uint16_t kKorvexRestore = 0x0F0F;

class KorvexTest : public OwnBusTest {
protected:
    KorvexTest() {
        coordinator_->Setup->KorvexGuard = "0x5AA5";
        coordinator_->Setup->KorvexRestore = "0x0F0F";
        CAN::CurrentSetup::InstallImplementRecord(&data_.Implements.At(0));
        devices_ = [this] { Serve(); };
        Open();
    }
    ~KorvexTest() override { CAN::CurrentSetup::InstallImplementRecord(nullptr); }

    ImplementType& ImplementRecord() { return data_.Implements.At(0); }
    ImplementState::KorvexServiceState& Panel() { return ImplementRecord().State().Korvex; }

    // The box claims its address; the driver starts reading it at once.
    CAN::Ordanix::Module_Korvex& Claim(uint8_t address = kKorvexAddress) {
        const uint64_t name = CAN::Names::Korvex;
        Send(CAN::ID(0x18EEFF00u | address),
             {uint8_t(name), uint8_t(name >> 8), uint8_t(name >> 16), uint8_t(name >> 24),
              uint8_t(name >> 32), uint8_t(name >> 40), uint8_t(name >> 48), uint8_t(name >> 56)});
        Service();
        CAN::Ordanix::Module_Korvex* box = nullptr;
        for (uint32_t i = 0; CAN::Ordanix::Module_Korvex* each = OwnModule<CAN::Ordanix::Module_Korvex>(i);
             ++i)
            if (each->Node == address) box = each;
        EXPECT_NE(box, nullptr);
        return *box;
    }
    // Claimed in a mode, read and configured, the configuration echoed and the marker reported.
    CAN::Ordanix::Module_Korvex& Configured(uint16_t mode, uint32_t serial = 0x13050001) {
        Parameters[86] = mode;
        Parameters[4] = uint16_t(serial);
        Parameters[5] = uint16_t(serial >> 16);
        CAN::Ordanix::Module_Korvex& box = Claim();
        Run(4000);
        ReportMarker(1);
        Run(100);
        EXPECT_FALSE(box.IsConfirmWaiting());
        EXPECT_EQ(box.WriteQueue().Count(), 0u);
        Taken.clear();
        Take();
        return box;
    }

    // The writes of a box's configuration in a mode, up to its marker, which then comes.
    std::vector<RegisterPair> ConfigurationOf(uint16_t mode) {
        Parameters[86] = mode;
        box_ = &Claim();
        Run(ConfigurationMs);
        std::vector<RegisterPair> writes = Taken;
        ReportMarker(1);
        Run(100);
        Taken.clear();
        Take();
        return writes;
    }
    // The writes of the next due steps.
    std::vector<RegisterPair> StepWrites(uint32_t milliseconds) {
        Taken.clear();
        Run(milliseconds);
        return Taken;
    }

    // The box's answers to what it heard since the last call.
    void Serve() {
        Listen();
        for (; served_ < heard_.size(); ++served_) {
            const CAN::Frame& frame = heard_[served_].frame;
            const int address = KorvexAddressOf(frame);
            if (address < 0 || !Answering) continue;
            const bool own = address == kKorvexAddress;
            for (const CAN::Frame& answer : KorvexAnswers(frame, uint8_t(address), own ? Parameters : OtherParameters,
                                                          LiveValues, Echoing, own ? &Taken : nullptr))
                device_.Send(answer);
        }
    }
    // What the box has not answered yet it answers before the frames are taken.
    std::vector<HeardFrame> Take() {
        Serve();
        std::vector<HeardFrame> frames = OwnBusTest::Take();
        served_ = 0;
        return frames;
    }
    std::vector<RegisterPair> ToBox() {
        std::vector<RegisterPair> pairs;
        for (const HeardFrame& heard : Take())
            if (heard.frame.Identifier.Value() == kToKorvex)
                for (const RegisterPair& pair : PairsOf(heard.frame))
                    pairs.push_back(pair);
        return pairs;
    }

    // The box reports live values or parameters by itself.
    void Report(std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
        EXPECT_LE(pairs.size(), 2u) << "one frame holds two pairs";
        device_.Send(KorvexReport(kKorvexAddress, pairs));
        Service();
    }
    void ReportMarker(uint16_t value) { Report({{11, value}}); }

    // The golden list of a file under tests/data/korvex; UPDATE_GOLDEN=1 writes it anew.
    void ExpectGolden(const std::string& name, const std::string& written) {
        const std::string path = TestDataDir() + "/korvex/" + name;
        if (std::getenv("UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << written;
        std::ifstream file(path, std::ios::binary);
        const std::string golden((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, golden) << "the writes differ from " << path;
    }
    // The words written to configuration word w (space 0x5) in order.
    static std::vector<uint16_t> ValuesOf(const std::vector<RegisterPair>& pairs, uint16_t reg) {
        std::vector<uint16_t> values;
        for (const RegisterPair& pair : pairs)
            if (!pair.read && pair.reg == reg) values.push_back(pair.value);
        return values;
    }

    std::map<uint16_t, uint16_t> Parameters;
    std::map<uint16_t, uint16_t> OtherParameters; // of any other address
    std::map<uint16_t, uint16_t> LiveValues;
    bool Answering = true;
    bool Echoing = true;
    // Every write the box took, in order.
    std::vector<RegisterPair> Taken;
    // How long ConfigurationOf lets the configuration run before the marker.
    uint32_t ConfigurationMs = 6000;
    // The box ConfigurationOf claimed.
    CAN::Ordanix::Module_Korvex* box_ = nullptr;

private:
    size_t served_ = 0;
};

// A golden list of register writes: one "register=value" line each, in hex; reads are not listed.
inline std::string WritesText(const std::vector<RegisterPair>& pairs) {
    std::ostringstream text;
    for (const RegisterPair& pair : pairs)
        if (!pair.read) text << std::hex << std::uppercase << pair.reg << '=' << pair.value << '\n';
    return text.str();
}
