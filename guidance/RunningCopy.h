#pragma once

// The guidance engine's running applicator as the pages reach it: the implement node's live bins and the
// multi-purpose controller's service fields of its setup and state, which the module drivers read and
// write in every cycle, and the controller that serves the calibration file and the harness tests.
//
// The pages never touch those objects. Holding the façade's lock (UCriticalClass<GuideData>, through
// GuideMain::RunningAccess) a page reads a copy of them, the mirror, and hands its changes over as edits:
// an edit is applied to the mirror at once and to the running objects between two guidance cycles, when
// the guidance thread takes the lock without waiting (a cycle that finds it held leaves the edits to the
// next). While the thread does not run, the page's own thread takes them over at once.
//
// Edits set values the page worked out from what it showed: they never read a running value to toggle it,
// since the running objects may have moved on since the mirror was taken.

#include "ApplicatorSetup.h"
#include "ApplicatorType.h"
#include "BinType.h"
#include "ImplementSetup.h"
#include "Module_Korvex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Merivane {
class Module_Lunvesk;
}

class RunningCopy {
public:
    // Edits waiting for the thread, at most; a page's edit beyond them is refused.
    static constexpr size_t kMaxEdits = 256;
    // Register writes waiting for the service box, at most.
    static constexpr size_t kMaxRegisterWrites = 64;
    static constexpr uint32_t kSimplePoints = 12;

    // What an edit changes and a page reads.
    struct View {
        BinList& Bins;
        ImplementSetup::KorvexSetup& Setup;
        ImplementState::KorvexServiceState& Service;
        // The applicator's setup and state (override masks, master and flush flags, flow pulses) on the
        // running side; null in the mirror, since the pages read them from the guidance data.
        ApplicatorSetup* Applicator = nullptr;
        ApplicatorState* Live = nullptr;
        // The serial spray box (module 0 of the serial box link) on the running side; null in the mirror
        // and when there is none.
        Merivane::Module_Lunvesk* SprayBox = nullptr;
    };
    using Edit = std::function<void(View&)>;

    // The service box as the thread last saw it.
    struct ServiceBox {
        bool Present = false;
        uint32_t Serial = 0;
        bool GainsReported = false; // all eight current gains have been reported
        uint16_t Gains[8] = {};     // registers 0x5012 + 2 i, thousandths
        CAN::Ordanix::Module_Korvex::TestRecord Test;
        bool StepBox = false; // the implement's or the vehicle's controller is a Korvex
        uint8_t Step = 0;     // its self-test step
        bool SimpleBox = false; // a box in the simple test or in no known mode
        CAN::Ordanix::Module_Korvex::TestRecord::Simple Simple;
    };

    // The boxes the thread found for a serve; any may be null.
    struct Boxes {
        CAN::Ordanix::Module_Korvex* Service = nullptr;
        CAN::Ordanix::Module_Korvex* Step = nullptr;
        CAN::Ordanix::Module_Korvex* Simple = nullptr;
        Merivane::Module_Lunvesk* SprayBox = nullptr;
    };

    RunningCopy();
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    // The page's side, with the façade's lock held.
    View Mirror() {
        return View{mirrorBins_, mirrorSetup_, mirrorService_, nullptr, nullptr, nullptr};
    }
    const ServiceBox& Box() const { return box_; }
    // Applies the edit to the mirror and keeps it for the running objects; false (nothing changed) when
    // kMaxEdits wait already.
    bool Change(Edit edit);
    // Register writes for the service box's page-write inbox, in order; false when they do not fit.
    bool WriteRegisters(const std::vector<std::pair<uint16_t, uint16_t>>& writes);
    // The simple test's output of an I/O point (0..11): its PWM flag and duty (0..1).
    void SetSimpleOutput(uint32_t point, bool on, float duty);
    bool SimpleOutput(uint32_t point) const { return point < kSimplePoints && simpleOn_[point]; }
    float SimpleDuty(uint32_t point) const { return point < kSimplePoints ? simpleDuty_[point] : 0.0f; }
    size_t PendingEdits() const { return edits_.size(); }
    // How many serves have run; a page or a test sees from it that the thread has taken its edits over.
    uint32_t Serves() const { return serves_; }

    // The engine's side, with the façade's lock held: the edits are applied to the running objects in
    // order, the register writes and the simple-test outputs go to their boxes, and the mirror is taken
    // anew. setupGeneration changes whenever the running bins' setups changed by other means (a settings
    // hand-over, a driver), so that only then the mirror copies their setups as well as their states.
    void Serve(View running, const Boxes& boxes, uint32_t setupGeneration);

private:
    void Publish(View& running, const Boxes& boxes, uint32_t setupGeneration);

    std::vector<Edit> edits_;
    std::vector<std::pair<uint16_t, uint16_t>> registerWrites_;
    bool simpleChanged_ = false;
    bool simpleOn_[kSimplePoints] = {};
    float simpleDuty_[kSimplePoints] = {};

    BinList mirrorBins_;
    ImplementSetup::KorvexSetup mirrorSetup_;
    ImplementState::KorvexServiceState mirrorService_;
    ServiceBox box_;
    bool published_ = false;
    uint32_t generation_ = 0;
    uint32_t serves_ = 0;
};
