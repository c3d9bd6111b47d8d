#pragma once

// Automatic section control by coverage, run on the GUI thread every tick: the look-ahead point, the
// 512 x 512 coverage image around it, per-section sampling with the tolerance, the operator's switches,
// the switch-off hold, the slow-speed rule, the mask posted to the guidance thread, and the section state
// changes queued until their switch-on delay has passed, then handed to the record-point decision at the
// point where they took effect. Also the prescription look-up at the same look-ahead point.
//
// The image comes from a coverage source (the coverage views' render thread in the program, synthetic
// images in tests); the mask and the records leave through two callbacks, so this class touches no engine
// object itself.

#include "ApplicationMap.h"
#include "Bits256.h"
#include "BinType.h"
#include "UArray.h"
#include "UQueue.h"
#include "UVector.h"

#include <QImage>

#include <cstdint>
#include <functional>

// One change of the section state: where and when it was seen, and the delay before it takes effect.
struct SectionState {
    UVector::Coord2 Position;
    uint32_t Time = 0;  // microseconds, when the change lies
    uint32_t Delay = 0; // microseconds
    Bits256 Mask;
    UVector::Coord2 Point; // where the change was seen
    float Heading = 0;     // degrees
};

// Where the coverage image comes from. A full image is drawn in the background; the overlay paints the
// newest records into the image in place.
class SectionCoverageSource {
public:
    virtual ~SectionCoverageSource() = default;
    // A full image is being drawn.
    virtual bool IsBusy() const = 0;
    // Starts a full north-up image, 512 x 512 pixels over extent x extent metres around centre, coverage
    // on white.
    virtual void Request(const UVector::Coord2& centre, double extent) = 0;
    // The finished full image, its centre and the number of coverage records it holds.
    virtual void Take(QImage& image, UVector::Coord2& centre, uint32_t& records) = 0;
    // Paints the records from first on into image (same geometry as the full image). False when the trail
    // no longer reaches first (its oldest records were dropped, so first names another record): only a new
    // full image shows the newest records then.
    virtual bool Overlay(QImage& image, const UVector::Coord2& centre, double extent, uint32_t first) = 0;
};

// The switch settings and run-time values one tick reads.
struct SectionInputs {
    static constexpr uint32_t kSectionControl = 0x08; // "GuideMode" bit

    uint32_t GuideMode = kSectionControl;
    // Microseconds from a clock that keeps running: the monotonic clock, not a receiver's stamp.
    uint32_t Now = 0;
    UVector::Coord2 Position; // the implement's
    double Speed = 0;         // m/s
    double Heading = 0;       // degrees clockwise from north
    double Width = 6;         // working width, m
    // Cell boundaries of the sections over 128 cells: n + 1 entries (ApplicatorType::SectionBoundaries).
    UArraySmall<uint16_t> Boundaries;
    double OnTime = 1.2;  // s
    double OffTime = 0.6; // s
    double Overlap = 0;   // m
    double OverlapGap = 0; // % of a section
    double SlowSpeed = 0.5; // km/h
    bool ShowFeedback = false;
    bool SimulateCan = false;
    bool Run = false;        // the implement's run flag
    bool MapAllows = true;   // no bins, no layers, a bin off map rate, or a bin in a zone
    bool Master = false;     // the applicator's master switch
    bool AllOn = false;      // the applicator's all-on switch
    Bits256 Manual;          // sections whose switch is not in automatic
    Bits256 SwitchedOn;      // sections whose switch is on
    Bits256 Feedback;        // what the section modules report
};

// The operator's switches over an automatic mask: nothing without master or all-on; all-on gives every
// automatic section and the manual ones switched on; master the automatic ones the mask sets and the manual
// ones switched on.
Bits256 CombineSectionMask(const Bits256& automatic, bool master, bool allOn, const Bits256& manual,
                           const Bits256& switchedOn);

// Whether the prescription lets coverage switch sections: no bins, no layers, a bin not following the map,
// or a bin inside a zone.
bool PrescriptionAllows(const BinList& bins, const UArray<ApplicationLayer>* layers);

// The look-ahead point: distance OnTime x speed + overlap ahead of position along heading (degrees).
UVector::Coord2 LookAheadPoint(const UVector::Coord2& position, double heading, double distance);

class SectionControl {
public:
    static constexpr int kImageSize = 512;
    static constexpr int kCellsPerWidth = 128;
    static constexpr uint32_t kOverlayPeriod = 500000;      // microseconds
    static constexpr uint32_t kPrescriptionPeriod = 500000; // microseconds

    using MaskSink = std::function<void(const Bits256& requested)>;
    // The recorded section mask, then where it took effect (null: no point), the heading and whether it
    // is used.
    using RecordSink = std::function<void(const Bits256& recorded, const UVector::Coord2* point, float heading,
                                          bool useHeading)>;

    SectionControl(SectionCoverageSource& source, MaskSink mask, RecordSink record);

    // One tick; false when the implement has no section control (the caller then decides on the record
    // point itself).
    bool Update(const SectionInputs& in);
    // The record-point decision appended a point: the overlay paints it in, at most every 500 ms; forced,
    // a full image follows on the next tick.
    void RequestRedraw(bool force, uint32_t now);
    // The bins' target rates and in-zone flags from the first layer with values whose outline holds the
    // look-ahead point; at most every 500 ms.
    void UpdatePrescription(const SectionInputs& in, const UArray<ApplicationLayer>* layers, BinList& bins);

    // Sampling of one point of the image: the sections with more uncovered pixels than tolerated.
    Bits256 SampleSections(const UVector::Coord2& point, const UArraySmall<uint16_t>& bounds, double tolerance,
                           double width, double heading) const;

    // The image and its state, for the tests and the run screen.
    const QImage& CoverageBitmap() const { return bitmap_; }
    QImage& CoverageBitmap() { return bitmap_; }
    bool CoverageValid() const { return valid_; }
    bool CoverageRequested() const { return requested_; }
    bool OverlayPending() const { return overlayPending_; }
    const UVector::Coord2& CoverageCentre() const { return centre_; }
    void SetCoverage(const QImage& image, const UVector::Coord2& centre, uint32_t records);
    uint32_t QueuedChanges() const { return queue_.Count(); }

    // Kept between ticks (the implement state's copies in the design).
    Bits256 PreviousAutomatic;
    Bits256 HeldAutomatic;
    Bits256 Requested;
    Bits256 Recorded;
    uint32_t SwitchOffTime[Bits256::kBits] = {};
    Bits256 LastMask;

private:
    void Upkeep(const UVector::Coord2& lookAhead, const UVector::Coord2& far, double width);
    void Collect();
    void Overlay(double width);
    void Push(uint32_t time, uint32_t delay, const Bits256& mask, const UVector::Coord2& point, float heading);
    void DelayedRecord(const SectionInputs& in);
    // The share of the segment at which a state takes effect; false outside 0..1.
    bool EffectAt(const SectionState& s, uint32_t span, double& t) const;

    SectionCoverageSource& source_;
    MaskSink mask_;
    RecordSink record_;
    QImage bitmap_;
    bool requested_ = false;
    bool valid_ = false;
    bool overlayPending_ = false;
    uint32_t records_ = 0;
    double extent_ = 0;
    UVector::Coord2 centre_;

    UVector::Coord2 lastSamplePoint_;
    uint32_t lastSampleTime_ = 0;
    bool samplingStarted_ = false;
    UVector::Coord2 lastImplementPoint_;
    uint32_t lastImplementTime_ = 0;
    bool delayStarted_ = false;
    UQueue<SectionState, 64, 1> queue_;

    bool redrawStarted_ = false;
    uint32_t lastRedraw_ = 0;
    bool prescriptionStarted_ = false;
    uint32_t lastPrescription_ = 0;
};
