// The multi-purpose controller's rate and section modes (2, 3, 5, 6, 8, 9, 10) and the simple-test mode
// 12: the block configuration of each mode, the rate channel set-up, the periodic rate steps and the live
// handlers that report into the implement's bins and fans.

#include "Module_Korvex.h"

#include "ApplicatorType.h"
#include "CurrentSetup.h"
#include "ImplementSetup.h"
#include "UClock.h"

#include <algorithm>
#include <cmath>

namespace CAN::Ordanix {

namespace {

// A value that is not finite gives the low bound, so an infinite quotient ends as the minimum
// rather than the maximum. Finite values are limited before rounding, which keeps the cast in
// range: 1.2 * 65535 becomes 65535 and -3 becomes 0.
uint16_t Clamp16(double value, double low = 0.0, double high = 65535.0) {
    if (!std::isfinite(value)) return uint16_t(low);
    return uint16_t(std::lround(std::clamp(value, low, high)));
}

// Mode 1 is the case ConfigureRateChannel sets up as a mirrored pair of output points. The step
// functions use this test to choose the loop command bits and the manual handling.
bool IsMotor(const BinType& bin) {
    return bin.Setup().Output.Mode == 1;
}

// The step counter of the simple test, shared by all boxes.
uint32_t simpleTestPoint = 0;

} // namespace

// Blocks.

uint16_t Module_Korvex::PointWord(uint16_t point, uint16_t word) {
    // Each point has a block of 27 words from 502 on. PointWord(1, 1) is 502 + 27 + 1 = 530, an
    // address StepStoredRate writes as a plain number. Twelve points fill the space up to 825,
    // just below the loops.
    return uint16_t(502 + 27 * point + word);
}

uint16_t Module_Korvex::LoopWord(uint16_t loop, uint16_t word) {
    // The loop blocks follow the twelve point blocks with the same stride of 27. LoopWord(0, 21)
    // is 847 and LoopWord(3, 0) is 907, both of which are also written as plain numbers further
    // down.
    return uint16_t(826 + 27 * loop + word);
}

// The index counts over the whole applicator, so callers add BinBase() to a box-local channel
// number first. The result is null without an applicator or past the last bin.
BinType* Module_Korvex::Bin(uint32_t index) {
    ApplicatorType* applicator = Applicator();
    return applicator != nullptr && index < applicator->Bins.Count() ? &applicator->Bins.Get(index) : nullptr;
}

FanType* Module_Korvex::Fan(uint32_t index) {
    ApplicatorType* applicator = Applicator();
    // A missing fan record is made with the fan's defaults.
    return applicator != nullptr && index < ApplicatorType::kMaxFans ? &applicator->Fans.At(index) : nullptr;
}

// Zero without an applicator, so a loop up to this count may dereference Bin(i) without a null
// check.
uint32_t Module_Korvex::BinCount() {
    ApplicatorType* applicator = Applicator();
    return applicator != nullptr ? applicator->Bins.Count() : 0;
}

// Two boxes.

Module_Korvex* Module_Korvex::RateBox(uint32_t position) {
    // Null covers four cases: no list, a position past the end, an entry whose module is gone, and
    // a module of another type. The base calculations below rely on this to fall back to zero.
    UArraySmall<ControlNode_Link<CAN::Module>>* list = RateList();
    if (list == nullptr || position >= list->Count()) return nullptr;
    CAN::Module* module = list->Get(position).Module();
    return module != nullptr ? dynamic_cast<Module_Korvex*>(module) : nullptr;
}

// The first place must still hold a live box. If that box goes away, the one in second place
// counts its bins and sections from zero again.
bool Module_Korvex::IsSecondOfTwo() {
    return RateBox(1) == this && RateBox(0) != nullptr;
}

// The second box continues where the first one's channels end: behind a first box with 2 channels,
// its channel 0 is bin 2. The value is worked out on each call, so it follows changes in the list
// and in the first box's mode.
uint32_t Module_Korvex::BinBase() {
    return IsSecondOfTwo() ? RateBox(0)->ChannelCount() : 0;
}

// This is the section counterpart of BinBase: behind a first box with 10 sections, the second
// box's own section 0 is section 10 of the implement.
uint32_t Module_Korvex::SectionBase() {
    return IsSecondOfTwo() ? RateBox(0)->SectionCount() : 0;
}

// Keeps the list in rising serial order and returns the former first box when this one takes its
// place, because that box's bases have then changed. With serial 20 listed, a box with serial 10
// gives 10, 20 and returns box 20. In the other cases nobody's base moves and the result is null.
Module_Korvex* Module_Korvex::InsertBySerial() {
    UArraySmall<ControlNode_Link<CAN::Module>>* list = RateList();
    if (list == nullptr) return nullptr;
    // Entries of deleted boxes read empty; they hold no place.
    for (uint32_t i = list->Count(); i > 0; --i)
        if (list->Get(i - 1).Module() == nullptr) list->RemoveAt(i - 1);
    // ConfigureRate runs again on each reconfiguration, so a box that is already listed keeps its
    // place and is not added twice.
    for (uint32_t i = 0; i < list->Count(); ++i)
        if (list->Get(i).Module() == this) return nullptr;
    ControlNode_Link<CAN::Module> link;
    link.Bind(this);
    if (list->Count() == 0) {
        list->Add(link);
        return nullptr;
    }
    Module_Korvex* first = RateBox(0);
    const uint32_t firstSerial = first != nullptr ? first->SerialNumber() : 0;
    // A box with the same serial as the first stays out of the list, and its bases are therefore
    // zero.
    if (serial_ == firstSerial) return nullptr;
    if (serial_ < firstSerial) {
        // Only two take part in the split.
        if (list->Count() >= 2) list->SetCount(1);
        list->Insert(0, link);
        return first;
    }
    // Whoever held the second place gives way to the newcomer: with 10 and 20 listed, a box with
    // serial 30 leaves 10 and 30.
    if (list->Count() >= 2) list->SetCount(1);
    list->Add(link);
    return nullptr;
}

// Configuration.

void Module_Korvex::ConfigureRateChannel(uint32_t binOffset, uint16_t loop, bool pulse, uint16_t input,
                                         uint16_t outputA, uint16_t outputB, int16_t sectionPoint,
                                         bool noSubscriptions, bool master, bool inputOption) {
    // The bin is numbered across both boxes, while loop, input and output points are local to this
    // box. The second box thus sets up its own loop 0 for a bin further along.
    const uint32_t binIndex = BinBase() + binOffset;
    BinType* bin = Bin(binIndex);
    // Loops 0, 1 and 2 give status indexes 226, 230 and 234, and the readings 228, 232 and 236.
    // OnRateLive recognises these same numbers, so the two places must change together.
    const uint16_t status = uint16_t(226 + 4 * loop);
    const uint16_t reading = uint16_t(228 + 4 * loop);
    const ImplementSetup* implement = WorkingImplement();
    const int8_t sectionOutputBin = implement != nullptr ? implement->Korvex.SectionOutputBin : -1;

    // A pulse input is set up through word 24 of the point with the same number, so input 6 gives
    // 688. Other inputs have blocks of three words from 490, so input 2 gives 496.
    const uint16_t inputWord = pulse ? PointWord(input, 24) : uint16_t(490 + 3 * input);
    WriteWord(inputWord, inputOption ? 2578 : 2562);
    WriteWord(uint16_t(inputWord + 1), inputOption ? 0 : 250);
    // Word 0 of both points and of the loop is cleared before the rest is rewritten. The mode
    // branches below give the points their new word 0; the loop's stays at 0 until a later command
    // is written to it.
    WriteWord(PointWord(outputA, 0), 0);
    WriteWord(PointWord(outputB, 0), 0);
    WriteWord(LoopWord(loop, 0), 0);

    // A channel without a bin is set up from a default OutputSetup, so the words below are still
    // written and the box does not keep values from an earlier configuration.
    const BinSetup::OutputSetup output = bin != nullptr ? bin->Setup().Output : BinSetup::OutputSetup();
    const bool dump = output.Dump;
    const bool clutch = output.Clutch;
    const bool tree = output.Tree;
    // Tree overrides the other two flags: dump alone gives false, dump with tree gives true, and
    // neither dump nor clutch gives true.
    const bool noSectionOutput = (!dump && !clutch) || tree;
    const auto a = [&](uint16_t word, uint16_t value) { WriteWord(PointWord(outputA, word), value); };
    const auto b = [&](uint16_t word, uint16_t value) { WriteWord(PointWord(outputB, word), value); };
    switch (output.Mode) {
    case 0:
        a(10, 0);
        b(0, 0);
        break;
    // Both points get the same set of words with opposite roles. Reverse swaps which point is
    // first instead of changing values, so with outputs 0 and 1 reversed, point 1 receives the
    // 0x8002 words.
    case 1: {
        const uint16_t first = output.Reverse ? outputB : outputA;
        const uint16_t second = output.Reverse ? outputA : outputB;
        for (const uint16_t point : {first, second}) {
            const bool isFirst = point == first;
            const auto w = [&](uint16_t word, uint16_t value) { WriteWord(PointWord(point, word), value); };
            // The second point gets 0xFFFF in word 1 unless the master flag is set or this channel
            // has a section point used for dump or clutch. The first point gets 0 in each case.
            w(1, !isFirst && !master && (sectionPoint < 0 || noSectionOutput) ? 0xFFFF : 0);
            w(0, 0x8008);
            w(10, 0x8008);
            w(11, 0);
            w(12, status);
            w(13, isFirst ? 0x8002 : 0x8004);
            w(14, 0x8000);
            w(2, isFirst ? 0x8001 : 0x7FFF);
            w(3, isFirst ? 0xFFFF : 0);
            w(4, Clamp16(output.Max * 65535.0));
            w(5, 0xFFFF);
            w(15, 0x4048);
            w(16, reading);
            w(17, status);
            w(18, isFirst ? 0x8002 : 0x8004);
            w(19, isFirst ? 0x8002 : 0x8004);
        }
        break;
    }
    case 4:
        a(3, 0xFFFF);
        a(2, 1);
        a(0, 0x8000);
        a(5, Clamp16(output.Min * 65535.0));
        a(4, Clamp16(output.Max * 65535.0));
        a(10, 0x4148);
        b(1, 0);
        b(0, 1);
        break;
    case 5:
    case 6: {
        const bool pvg = output.Mode == 5;
        const double sign = output.Reverse ? -1.0 : 1.0;
        // Turns a fraction around the centre into an output word, with Reverse mirroring it about
        // that centre. In Mode 5, 0 gives 32768 and 1 gives 49151. In Mode 6 the result is 2500 +
        // 2000 x, so fractions beyond 0.85 either way stop at 800 or 4200.
        const auto value = [&](double x) {
            return pvg ? Clamp16(32768.0 + sign * x * 32767.0 / 2.0, 16383.75, 49151.25)
                       : Clamp16(2500.0 + sign * x * 2000.0, 800.0, 4200.0);
        };
        a(3, 0xFFFF);
        a(2, 1);
        a(0, pvg ? 0x8008 : 0x8009);
        a(1, value(output.Offset));
        a(5, value(output.Min + output.Offset));
        a(4, value(output.Max + output.Offset));
        a(10, pvg ? 0x4148 : 0x4149);
        b(0, 0x8000);
        b(11, 1);
        b(10, 1);
        b(12, status);
        b(13, 0x8000);
        b(14, 0x8000);
        break;
    }
    // These two modes scale Min and Max to half the word range, so 0.5 becomes 16384, and they
    // differ from each other just in word 10.
    case 2:
    case 3:
        a(0, 0x8000);
        a(3, 0xFFFF);
        a(2, 1);
        a(5, Clamp16(output.Min * 32767.0, 0.0, 32767.0));
        a(4, Clamp16(output.Max * 32767.0, 0.0, 32767.0));
        a(10, output.Mode == 2 ? 0x4149 : 0x414A);
        b(1, 0);
        b(0, 1);
        break;
    default:
        break;
    }
    // Modes 2 to 6 link their first point to the loop's reading and status in the same way. Mode 1
    // has written its own words 11 and 12 above and must not be overwritten here.
    if (output.Mode >= 2 && output.Mode <= 6) {
        a(11, reading);
        a(12, status);
        a(13, 0x8000);
        a(14, 0x8000);
    }

    // Word 2 of the loop holds the live index of its measured input: pulse input 6 gives 135 + 48
    // = 183 and plain input 2 gives 123. OnRateLive takes the measured rate from these same
    // indexes.
    WriteWord(LoopWord(loop, 2), pulse ? uint16_t(135 + 8 * input) : uint16_t(115 + 4 * input));
    WriteWord(LoopWord(loop, 21), 1000);
    // These are starting values for the loop. While a motor channel is active, StepRate replaces
    // both words with limits taken from the current set point.
    WriteWord(LoopWord(loop, 17), Clamp16(output.InputRange.Min * 32767.0, 0.0, 32767.0));
    WriteWord(LoopWord(loop, 18), Clamp16(output.InputRange.Max * 32767.0, 0.0, 32767.0));

    // Mode 6 passes true here, and ConfigureRate adds no subscriptions for it later either.
    if (!noSubscriptions) {
        Subscribe(status, 250, true, 0);
        Subscribe(reading, 250, true, 1);
        // Per output point, 131 + 8 p carries the duty and 132 + 8 p the current. OnRateLive
        // undoes this arithmetic to find the bin and side again.
        for (const uint16_t point : {outputA, outputB}) {
            Subscribe(uint16_t(131 + 8 * point), 250, true, 1);
            Subscribe(uint16_t(132 + 8 * point), 250, true, 1);
        }
    }

    // A negative number means that the channel has no section point of its own, as in modes 3, 5,
    // 6 and 9.
    if (sectionPoint >= 0) {
        const uint16_t f = uint16_t(sectionPoint);
        const auto s = [&](uint16_t word, uint16_t value) { WriteWord(PointWord(f, word), value); };
        if (noSectionOutput) {
            // Even without dump or clutch, the point is driven by the loop status when this bin is
            // the one chosen in SectionOutputBin. That number counts across both boxes, hence the
            // comparison with binIndex. With tree set, the point is turned off instead.
            if (sectionOutputBin >= 0 && uint32_t(sectionOutputBin) == binIndex && !tree) {
                s(0, 0x8001);
                s(1, 0);
                s(11, 1);
                s(10, 1);
                s(12, status);
                s(13, 0x8000);
                s(14, 0x8000);
                s(24, 0);
            } else {
                s(0, 0);
                s(1, 0);
            }
        } else {
            s(0, 0x8001);
            // Clutch and dump use opposite values in word 1, and clutch decides when both flags
            // are set.
            s(1, clutch ? 0 : 1);
            if (clutch) s(11, 1);
            s(10, clutch ? 1 : 0);
            s(12, status);
            s(13, 0x8000);
            s(14, 0x8000);
            s(24, 0);
        }
        if (!noSubscriptions) {
            Subscribe(uint16_t(131 + 8 * f), 250, true, 1);
            Subscribe(uint16_t(132 + 8 * f), 250, true, 1);
        }
    }
}

// Gives each section point a mask bit to follow, except the master section, which is linked to the
// status word of loop 0 at 226. The caller chooses the first point, which must lie above the
// points used by its rate channels.
void Module_Korvex::ConfigureSectionOutputs(uint16_t firstPoint, uint16_t count, bool extraWords) {
    const ImplementSetup* implement = WorkingImplement();
    const bool hasMaster = implement != nullptr && implement->Korvex.MasterSection;
    const uint16_t masterIndex = implement != nullptr ? implement->Korvex.MasterIndex : 0;
    // In mode 3 the master index counts across both boxes: with base 10 and master index 12, the
    // second box makes its third point the master. In the other modes the index is compared with
    // the local section number.
    const uint32_t base = applicationMode_ == 3 ? SectionBase() : 0;
    uint16_t n = 0;
    for (uint16_t s = 0; s < count; ++s) {
        const uint16_t point = uint16_t(firstPoint + s);
        const auto w = [&](uint16_t word, uint16_t value) { WriteWord(PointWord(point, word), value); };
        w(24, 256);
        if (hasMaster && s + base == masterIndex) {
            w(0, 0x8000);
            w(11, 1);
            w(10, 0x8001);
            w(12, 226);
            w(13, 0x8000);
            w(14, 0);
            w(16, 1);
            w(15, 1);
            w(18, 0xFFFF);
        } else {
            w(1, 1);
            w(0, 0x8001);
            if (extraWords) {
                w(10, 0);
                w(12, 226);
                w(13, 0x8000);
                w(14, 0);
            }
            w(15, 0);
            // The master takes no bit, and the sections after it close the gap: with the master at
            // 3, section 4 follows bit 3, or 0x0008. StepRate and MergeSectionInputs assume the
            // same packing. The limit of 15 keeps the bit inside the word.
            w(18, uint16_t(1u << std::min<uint16_t>(n, 15)));
            ++n;
        }
        // 82 is the live index to which the periodic steps write the section mask, so this ties
        // the point's bit in word 18 to that mask.
        w(17, 82);
        w(19, 0);
    }
}

bool Module_Korvex::ConfigureRate() {
    const uint32_t mode = applicationMode_;
    // The box must take its place in the list before anything else, because BinBase and
    // SectionBase, used throughout the set-up below, depend on it. The channel and section counts
    // come next for the same reason, as a box in second place derives its bases from them.
    Module_Korvex* moved = InsertBySerial();
    switch (mode) {
    case 2:
        channelCount_ = 3;
        sectionCount_ = 0;
        break;
    case 3:
    case 6:
        channelCount_ = 1;
        sectionCount_ = 10;
        break;
    case 5:
        channelCount_ = 2;
        sectionCount_ = 10;
        break;
    case 8:
        channelCount_ = 2;
        sectionCount_ = 0;
        break;
    case 9:
        channelCount_ = 2;
        sectionCount_ = 8;
        break;
    default:
        return false;
    }
    const ImplementSetup* implement = WorkingImplement();
    const bool master = implement != nullptr && implement->Korvex.MasterSection;
    const uint32_t bins = BinCount();
    // Looks at the bins of the whole applicator, not just those of this box, so a setting on one
    // bin can change what both boxes are given.
    const auto anyBin = [&](auto test) {
        for (uint32_t i = 0; i < bins; ++i)
            if (test(*Bin(i))) return true;
        return false;
    };

    // The header.
    WriteWord(92, uint16_t(channelCount_));
    WriteWord(93, mode == 5 ? 2 : (mode == 2 || mode == 8) ? 1 : 0);
    WriteWord(89, 0);
    WriteWord(91, (mode == 2 || mode == 8) ? 0 : uint16_t(sectionCount_));
    if (mode != 5) WriteWord(490, 1);
    if (mode == 2 || mode == 3 || mode == 5 || mode == 8) WriteWord(499, 2562);
    if (mode == 6) WriteWord(496, 2562);
    if (mode == 2 || mode == 8) {
        FanType* fan = Fan(0);
        // Without a fan record the input is set up as for a fan that is not DC coupled.
        WriteWord(496, fan != nullptr && fan->DCCouple ? 2562 : 3);
    }
    if (mode == 3 || mode == 9) WriteWord(104, 122);
    if (mode == 8) {
        WriteWord(104, 122);
        WriteWord(105, 122);
    }
    if (mode == 2) {
        // Words 104 and 105 serve the box as a whole, so one bin in Mode 5 or 6 is enough to set
        // both to 0.
        const bool valve =
            anyBin([](BinType& bin) { return bin.Setup().Output.Mode == 5 || bin.Setup().Output.Mode == 6; });
        WriteWord(104, valve ? 0 : 122);
        WriteWord(105, valve ? 0 : 122);
    }

    // The channels.
    switch (mode) {
    case 2:
        // Channel k uses loop k, pulse input 6 + k, the points 2 k and 2 k + 1, and section point
        // 9 + k. StepRate works out the same point numbers from the channel, so this layout cannot
        // be changed here alone.
        ConfigureRateChannel(0, 0, true, 6, 0, 1, 9, false, false, false);
        ConfigureRateChannel(1, 1, true, 7, 2, 3, 10, false, false, false);
        ConfigureRateChannel(2, 2, true, 8, 4, 5, 11, false, false, false);
        break;
    case 3:
        // Modes 3, 6 and 9 measure on the plain inputs 2 and 3, which report at 123 and 127,
        // instead of on pulse inputs.
        ConfigureRateChannel(0, 0, false, 2, 0, 1, -1, false, master, true);
        break;
    case 5:
        ConfigureRateChannel(0, 0, true, 6, 0, 1, -1, false, false, false);
        ConfigureRateChannel(1, 1, true, 7, 2, 3, -1, false, false, false);
        break;
    case 6:
        ConfigureRateChannel(0, 0, false, 2, 0, 1, -1, true, false, false);
        break;
    case 8:
        ConfigureRateChannel(0, 0, true, 4, 0, 1, 10, false, false, false);
        ConfigureRateChannel(1, 1, true, 5, 2, 3, 11, false, false, false);
        break;
    case 9:
        ConfigureRateChannel(0, 0, false, 2, 0, 1, -1, false, master, true);
        ConfigureRateChannel(1, 1, false, 3, 2, 3, -1, false, master, true);
        break;
    default:
        break;
    }

    // The section outputs.
    if (mode == 3 || mode == 6) ConfigureSectionOutputs(2, 10, mode == 6);
    if (mode == 9) ConfigureSectionOutputs(4, 8, true);

    if (mode == 2) {
        // Points 9 to 11 have just been set up by ConfigureRateChannel. They are set up anew for a
        // spinner if no bin has dump or clutch and there is no master section; otherwise the
        // earlier words stand.
        const bool sectionOutput = master || anyBin([](BinType& bin) {
                                       return bin.Setup().Output.Dump || bin.Setup().Output.Clutch;
                                   });
        const bool spinner = (implement != nullptr && (implement->Korvex.Options & 0x08) != 0) ||
                             anyBin([](BinType& bin) { return bin.Setup().Module.Spinner; });
        if (!sectionOutput && spinner) {
            for (uint16_t i = 0; i < 3; ++i) {
                const uint16_t point = uint16_t(9 + i);
                const auto w = [&](uint16_t word, uint16_t value) {
                    WriteWord(PointWord(point, word), value);
                };
                const BinType* bin = Bin(BinBase() + i);
                w(24, 256);
                // A bin with a spinner has its point follow the status at 238, which is 226 + 4 *
                // 3 and so belongs to loop 3, the loop StepSpinner commands. A missing bin takes
                // the other branch and gets a normal section output on bit i.
                if (bin != nullptr && bin->Setup().Module.Spinner) {
                    WriteWords(PointWord(point, 1), 0, PointWord(point, 0), 0x8001);
                    w(11, 1);
                    WriteWords(PointWord(point, 10), 1, PointWord(point, 12), 238);
                    WriteWords(PointWord(point, 13), 0x8000, PointWord(point, 14), 0x8000);
                    WriteWords(PointWord(point, 15), 0, PointWord(point, 17), 0);
                    w(18, 0);
                } else {
                    WriteWords(PointWord(point, 1), 1, PointWord(point, 0), 0x8001);
                    WriteWords(PointWord(point, 10), 0, PointWord(point, 12), uint16_t(226 + 4 * i));
                    WriteWords(PointWord(point, 13), 0x8000, PointWord(point, 14), 0);
                    WriteWords(PointWord(point, 15), 0, PointWord(point, 17), 82);
                    w(18, uint16_t(1u << i));
                    w(19, 0);
                }
            }
        } else {
            // These indexes are 134 + 8 p for points 9, 10 and 11. OnRateLive turns them into each
            // bin's state flag. The slow second subscription is made in addition to the fast one.
            for (const uint16_t index : {206, 214, 222}) {
                Subscribe(index, 250, true, 0);
                Subscribe(index, 10000, false, 0);
            }
        }
    }

    // The subscriptions and the input options.
    const auto subscribe = [&](std::initializer_list<uint16_t> indexes, uint16_t period, bool flag,
                               uint8_t kind) {
        for (const uint16_t index : indexes)
            Subscribe(index, period, flag, kind);
    };
    switch (mode) {
    case 2:
        subscribe({114, 123, 127}, 250, false, 1);
        subscribe({183, 191, 199}, 250, false, 1);
        subscribe({184, 192, 200}, 1000, false, 0);
        WriteWord(497, 100);
        WriteWord(500, 100);
        // Word 24 of these points may already have been written as 0 or 256 above. This later
        // write leaves 512 in place, so it has to stay after the channel and spinner set-up.
        for (const uint16_t point : {9, 10, 11})
            WriteWord(PointWord(point, 24), 512);
        break;
    case 3:
        subscribe({114}, 250, false, 1);
        subscribe({123}, 250, false, 0);
        subscribe({124}, 1000, false, 0);
        subscribe({127, 5, 4}, 250, false, 0);
        WriteWord(500, 500);
        break;
    case 5:
        subscribe({127, 183, 191}, 250, false, 1);
        for (const uint16_t index : {207, 215}) {
            Subscribe(index, 250, true, 0);
            Subscribe(index, 10000, false, 0);
        }
        subscribe({184, 192}, 1000, false, 0);
        WriteWord(500, 500);
        for (const uint16_t point : {9, 10})
            WriteWord(PointWord(point, 24), 514);
        break;
    case 8:
        subscribe({114, 123, 127, 167, 175}, 250, false, 1);
        subscribe({182, 190}, 250, false, 0);
        subscribe({168, 176}, 1000, false, 0);
        for (const uint16_t index : {198, 206}) {
            Subscribe(index, 250, true, 0);
            Subscribe(index, 10000, false, 0);
        }
        WriteWord(497, 100);
        WriteWord(500, 100);
        for (const uint16_t point : {6, 7})
            WriteWord(PointWord(point, 24), 514);
        for (const uint16_t point : {8, 9})
            WriteWord(PointWord(point, 24), 512);
        break;
    case 9:
        subscribe({114}, 250, false, 1);
        subscribe({123}, 250, false, 0);
        subscribe({124}, 1000, false, 0);
        subscribe({127}, 250, false, 0);
        subscribe({128}, 1000, false, 0);
        subscribe({5, 4}, 250, false, 0);
        break;
    default:
        break;
    }

    // Mode 6 gives loop 0 its running command here, since the normal branch of StepStoredRate
    // sends none. The done word and the store command follow once everything else is written, so
    // that the stored configuration is complete, and no further store remains pending.
    if (mode == 6) {
        WriteWord(497, 500);
        WriteWord(500, 500);
        WriteWord(826, 0xE802);
        WriteWord(kInProgressWord, 0);
        WriteWord(kDoneWord, kDoneValue);
        WriteCommand(kStoreCommand);
        storePending_ = false;
    } else {
        // A store follows just when one was asked for. TakeReconfigureRequest sets storeRequested_
        // before it configures the box again.
        storePending_ = storeRequested_;
    }
    // The box moved to the second place takes its new base.
    if (moved != nullptr && moved != this) moved->Reinitialise();
    return true;
}

// Puts each of the twelve points in the off state and subscribes to the inputs and point states
// that OnSimpleTestLive decodes. Outputs are switched on later, by StepSimpleTest.
bool Module_Korvex::ConfigureSimpleTest() {
    KorvexService.Bind(this);
    WriteWord(490, 1);
    WriteWord(493, 1);
    WriteWord(496, 512);
    WriteWord(499, 512);
    for (uint16_t point = 0; point < 12; ++point) {
        WriteWord(PointWord(point, 24), 512);
        WriteWord(PointWord(point, 0), 0);
    }
    // The first four are the inputs and 134 + 8 p is the on state of point p, up to 222 for point
    // 11. Each gets a slow and a fast subscription, and the point currents at 132 + 8 p are
    // treated alike with longer periods.
    std::vector<uint16_t> states = {114, 118, 122, 126};
    for (uint16_t point = 0; point < 12; ++point)
        states.push_back(uint16_t(134 + 8 * point));
    for (const uint16_t index : states) {
        Subscribe(index, 1000, false, 0);
        Subscribe(index, 100, true, 0);
    }
    for (uint16_t point = 0; point < 12; ++point) {
        Subscribe(uint16_t(132 + 8 * point), 2000, false, 0);
        Subscribe(uint16_t(132 + 8 * point), 250, true, 0);
    }
    WriteWord(104, 500);
    WriteWord(105, 500);
    // The simple test's configuration is always stored once the box has echoed it.
    storePending_ = true;
    return true;
}

// The periodic steps.

void Module_Korvex::WriteLoop(uint16_t loop, uint16_t setPoint, uint16_t command) {
    // The set point goes out in the same call as the command and ahead of it, so a command is
    // paired with its own set point and not with the previous one.
    WriteWords(LoopWord(loop, 1), setPoint, LoopWord(loop, 0), command);
}

// The first call just starts the timer and returns false, so the first step comes one full period
// after start-up. Periods are given in milliseconds and compared in microseconds.
bool Module_Korvex::StepDue(uint32_t periodMs) {
    const uint32_t now = TickMicroseconds();
    if (!started_) {
        started_ = true;
        sendTimer_ = now;
        return false;
    }
    return PeriodPassed(sendTimer_, periodMs * 1000, now);
}

// Walks all channels instead of stopping at the first request, so several requests are answered by
// one configuration. Each flag is cleared before ConfigureMode runs, or the next step would
// configure again. A true result tells the caller to skip the rest of its step.
bool Module_Korvex::TakeReconfigureRequest(uint32_t channels) {
    bool requested = false;
    for (uint32_t i = 0; i < channels; ++i)
        if (BinType* bin = Bin(BinBase() + i); bin != nullptr && bin->Setup().Module.UpdateRequest) {
            bin->Setup().Module.UpdateRequest = false;
            requested = true;
        }
    if (!requested) return false;
    storeRequested_ = true;
    ConfigureMode();
    return true;
}

// Entry 2 is the mask sent to the outputs, while the live handlers fill entries 0 and 1 from what
// the boxes report. Without a state record it is zero, so no sections are requested.
uint32_t Module_Korvex::SectionMask() {
    const ImplementState* state = ImplementStateRecord();
    return state != nullptr ? state->Korvex.SectionMasks[2].ToULong() : 0;
}

// Each channel takes one of three paths in fixed priority: calibration, then manual, then normal
// control. The first two end with continue, so nothing from normal control can overwrite what they
// have sent.
void Module_Korvex::StepRate() {
    const uint32_t mode = applicationMode_;
    const bool slow = mode == 3 || mode == 10 || mode == 9;
    if (!StepDue(slow ? 250 : 200)) return;
    const uint32_t base = BinBase();
    if (base >= BinCount()) return;
    const uint32_t channels = (mode == 3 || mode == 10) ? 1 : mode == 2 ? 3 : 2;
    if (TakeReconfigureRequest(channels)) return;
    // Counted after the checks above, so skipped steps do not advance it. The loop limits below
    // use it to take turns between bins.
    ++rateSteps_;
    const ImplementSetup* implement = WorkingImplement();
    const int8_t sectionOutputBin = implement != nullptr ? implement->Korvex.SectionOutputBin : -1;
    const uint32_t sectionBase = SectionBase();
    const uint32_t now = TickMicroseconds();

    for (uint32_t i = 0; i < channels; ++i) {
        BinType* bin = Bin(base + i);
        if (bin == nullptr) continue;
        BinState::RateOutputPart& out = bin->State().RateOutput;
        const BinSetup::OutputSetup& output = bin->Setup().Output;
        const bool motor = IsMotor(*bin);
        const uint16_t k = uint16_t(i);
        const uint16_t pointA = uint16_t(2 * i);
        const uint16_t pointB = uint16_t(2 * i + 1);
        // The calibration, active and most manual paths write 2000 to this index on every step. A
        // bin that is inactive under normal control leaves it alone.
        const uint16_t hold = uint16_t(227 + 4 * k);
        // The point whose word 1 carries the section output in the modes without a section word.
        const uint16_t outputPoint = uint16_t(mode == 8 ? 8 + i : 9 + i);
        const bool ownsSectionOutput = sectionOutputBin >= 0 && uint32_t(sectionOutputBin) == base + i;

        bool ended = false;
        // On the last pass CalibrationRunning still returns true, with ended set. That pass sends
        // the stop command before manual or normal control takes over on the next step.
        if (CalibrationRunning(*bin, now, ended)) {
            if (!ended)
                WriteLoop(k, 0xFFFF, motor ? 0x8802 : 0x8801);
            else
                WriteLoop(k, 0, (mode == 3 || mode == 9) && motor ? 0x0802 : 0x0801);
            WriteLive(hold, 2000);
            WriteWord(LoopWord(k, 21), 0);
            // Requests the pulse count afresh on each calibration step, for example 128 for
            // channel 1 in mode 9. The answer arrives in OnRateLive, which passes it to the bin as
            // a count.
            ReadLive(uint16_t(mode == 3   ? 124
                              : mode == 9 ? 124 + 4 * i
                              : mode == 8 ? 168 + 8 * i
                                          : 184 + 8 * i));
            if (mode == 2 || mode == 5) {
                WriteLive(82, 0xFFFF);
            } else if (mode == 3 || mode == 9) {
                // The section is numbered across both boxes: section 12 with base 10 becomes bit
                // 2, or 0x0004. Testing against the base first prevents the unsigned subtraction
                // from wrapping, and a section outside the 16 bits sends 0.
                const uint32_t section = out.CalibrationSection;
                WriteLive(82, section >= sectionBase && section - sectionBase < 16
                                  ? uint16_t(1u << (section - sectionBase))
                                  : 0);
            }
            out.Step = 0;
            continue;
        }
        if (out.Manual) {
            if (motor) {
                // For a motor just the sign of the manual value counts. Positive without Reverse
                // sends 0xFFFF to point A and 0 to point B, and Reverse swaps them. Zero is
                // treated like a negative value.
                const bool oneWay = (out.ManualValue > 0) != output.Reverse;
                WriteWord(PointWord(pointA, 1), oneWay ? 0xFFFF : 0);
                WriteWord(PointWord(pointB, 1), oneWay ? 0 : 0xFFFF);
                if (mode == 3 || mode == 9) {
                    WriteWord(PointWord(pointA, 0), 8);
                    WriteWord(PointWord(pointB, 0), 8);
                    WriteLoop(k, 0xFFFF, 0x8801);
                    WriteLive(hold, 2000);
                } else {
                    WriteWord(PointWord(outputPoint, 1), ownsSectionOutput ? 1 : 0);
                    WriteWord(LoopWord(k, 0), 0);
                }
                // Records that word 1 of both points no longer holds its configured value, so that
                // normal control can restore it.
                out.DirectionOverride = 1;
            } else {
                // Zero and negative manual values are sent as a set point of 1, while 0.5 gives
                // 32768.
                uint16_t setPoint = Clamp16(out.ManualValue * 65535.0);
                if (setPoint == 0) setPoint = 1;
                WriteLoop(k, setPoint, 0x8801);
                WriteLive(hold, 2000);
                WriteWord(LoopWord(k, 21), 0);
            }
            if (mode != 8 && mode != 10) WriteLive(82, 0xFFFF);
            out.Step = 0;
            continue;
        }

        // Runs once after manual motor control and puts word 1 of the pair back to its running
        // values. This has to happen before the loop command below hands the points back to the
        // loop.
        if (out.DirectionOverride) {
            out.DirectionOverride = 0;
            WriteWord(PointWord(pointA, 1), output.Reverse ? 0xFFFF : 0);
            WriteWord(PointWord(pointB, 1), output.Reverse ? 0 : 0xFFFF);
            if (mode == 3 || mode == 9) {
                WriteWord(LoopWord(k, 0), 0);
                WriteWord(PointWord(pointA, 0), 0x8008);
                WriteWord(PointWord(pointB, 0), 0x8008);
            } else {
                WriteWord(PointWord(outputPoint, 1), ownsSectionOutput ? 0 : 1);
            }
        }
        const bool active = out.Active != 0 && bin->State().On != 0;
        // The scale must match the divisor OnRateLive applies to the measured rate, 10 in mode 3
        // and 100 in the others. A target of 12.5 is sent as 125 or 1250, and at a scale of 100
        // the set point stops rising at 655.35.
        const double scale = (mode == 3 || mode == 10) ? 10.0 : 100.0;
        const uint16_t setPoint = active ? Clamp16(double(out.Target) * scale) : 0;
        uint16_t command = 0;
        // Modes 3, 9 and 10 send 0 when inactive. The other modes keep 0x6802 and let the top bit
        // follow the active state, 0x6802 against 0xE802 for a motor. In mode 8 that bit follows
        // Active alone, so a bin that is off keeps its loop enabled at set point 0.
        if (mode == 3 || mode == 9 || mode == 10)
            command = active ? uint16_t(0xE802 | (motor ? 0 : 1)) : 0;
        else
            command =
                uint16_t(0x6802 | (motor ? 0 : 1) | ((mode == 8 ? out.Active != 0 : active) ? 0x8000 : 0));
        WriteLoop(k, setPoint, command);

        if (mode == 3 || mode == 10 || mode == 9) {
            // The master section has no bit in the mask. When it lies below this box, the box's
            // sections sit one bit lower: with base 10 and the master at 3, the shift is 9. A
            // shift of 32 or more would be undefined, hence the test that follows.
            uint32_t shift = sectionBase;
            if ((mode == 3 || mode == 10) && implement != nullptr && implement->Korvex.MasterSection &&
                implement->Korvex.MasterIndex < sectionBase && shift > 0)
                --shift;
            const uint32_t mask = shift < 32 ? SectionMask() >> shift : 0;
            // The bits above the box's own sections are set while active: mode 9 has 8 sections
            // and fills the high byte, while mode 3 has 10 and fills the top six bits. When
            // inactive, the whole mask is 0.
            WriteLive(82, active ? uint16_t(mask | (mode == 9 ? 0xFF00 : 0xFC00)) : 0);
        } else if (mode == 2 || mode == 5) {
            WriteLive(82, active ? uint16_t(SectionMask()) : 0);
        }

        if (active) {
            double response = 0;
            if (motor) {
                // In modes 2 and 5 the limits are spread over a cycle of five steps, with bin i
                // served on step i of the cycle. At 200 ms a step, each active motor bin is
                // refreshed about once a second.
                if (!(mode == 2 || mode == 5) || rateSteps_ % 5 == i) {
                    const double lower = output.InputRange.Min;
                    const double upper = output.InputRange.Max;
                    // The limits are fractions of the set point plus a small margin: at set point
                    // 1000 with a range of 0.1 to 0.5, they are 110 and 510. If the upper bound is
                    // not above the lower one, the window is narrow, here 110 to 120.
                    const uint16_t low = Clamp16(setPoint * (lower + 0.01));
                    uint16_t high =
                        Clamp16(upper > lower ? setPoint * (upper + 0.01) : setPoint * (lower + 0.02));
                    // Keeps the window at least one count wide, so a set point of 0 gives 0 and 1.
                    // At the top of the range both limits stay at 65535.
                    if (high < low + 1) high = uint16_t(std::min(65535, low + 1));
                    WriteWords(LoopWord(k, 17), low, LoopWord(k, 18), high);
                }
                response = std::min(output.TimeConst * 1000.0 / 8.0, 10000.0);
            } else if (mode == 3 || mode == 9 || mode == 10) {
                // The response falls with the root of the target: 100 gives 775, and from about
                // 240 on it stays at 500. A target of zero takes the longest value, which also
                // avoids dividing by zero.
                response = double(out.Target) > 0
                               ? std::clamp(7750.0 / std::sqrt(double(out.Target)), 500.0, 10000.0)
                               : 10000.0;
            } else {
                // Taking at least 1.0 as the largest rate keeps the division valid when target and
                // reference are both zero. With TimeConst 1 and a largest rate of 100, the
                // response is 400.
                const double largest = std::max({double(out.Target), double(out.Reference), 1.0});
                response = std::clamp(output.TimeConst * 40000.0 / largest, 200.0, 10000.0);
            }
            WriteLive(hold, 2000);
            WriteWord(LoopWord(k, 21), Clamp16(response));
        }
        if (mode == 8) {
            // OnRateLive stamps activity_ when it sees a non-zero input. The bin counts as idle if
            // there has been no stamp yet or the last one is two seconds old.
            const uint32_t seen = i < 3 ? activity_[i] : 0;
            bin->SetIdleFlag(seen == 0 || IsTimeUp(seen, 2000000, now));
        }
        out.Step = 0;
    }

    if (mode == 2 || mode == 5) StepSpinner();
}

void Module_Korvex::StepSpinner() {
    const uint32_t bins = BinCount();
    bool spinner = false;
    for (uint32_t i = 0; i < bins; ++i)
        spinner |= Bin(i)->Setup().Module.Spinner;
    ImplementState* state = ImplementStateRecord();
    if (!spinner || state == nullptr) return;
    // The spinner is sent a new value when this counter changes, not on every step. The first
    // reading is just remembered, so a counter that was already running does not start the
    // spinner. A change is used up even when the spinner is disabled or the spread is zero.
    const uint32_t counter = state->Korvex.PointCounter;
    if (!spinnerSeen_) {
        spinnerSeen_ = true;
        spinnerCounter_ = counter;
        return;
    }
    if (counter == spinnerCounter_) return;
    spinnerCounter_ = counter;
    const double spread = state->Korvex.SpreadValue;
    if (state->Korvex.SpinnerEnable && spread > 0) {
        // 907 is word 0 of loop 3, one past the three rate loops. The spread goes out in
        // thousandths, so 1.5 becomes 1500, and values above 65.535 are held at the maximum.
        WriteWord(907, 0x8801);
        WriteLive(239, Clamp16(spread * 1000.0));
    }
}

bool Module_Korvex::CalibrationRunning(BinType& bin, uint32_t now, bool& ended) {
    BinState::RateOutputPart& out = bin.State().RateOutput;
    // With kind 0 and RemoteRun, input 118 decides whether the run is on. Live(118) gives the last
    // known value and ReadLive asks for a new one, so a change at the input takes effect on a
    // later step.
    if (out.CalibrationKind == 0 && out.RemoteRun) {
        out.CalibrationRun = Live(118) > 2500 ? 1 : 0;
        ReadLive(118);
    }
    ended = false;
    if (!out.CalibrationRun) return false;
    // Kind 1 ends after an amount in seconds. The product is formed in 64 bits and held at the
    // 32-bit maximum, which 4295 seconds already reaches. Kind 2 ends on pulses: a start of 1000
    // and an amount of 500 end at a total of 1500. Other kinds have no end of their own here.
    if (out.CalibrationKind == 1)
        ended = IsTimeUp(
            out.CalibrationStart,
            uint32_t(std::min<uint64_t>(uint64_t(out.CalibrationAmount) * 1000000u, 0xFFFFFFFFu)), now);
    else if (out.CalibrationKind == 2)
        ended = bin.State().Counter.PulseTotal >= uint64_t(out.CalibrationStart) + out.CalibrationAmount;
    // The run flag is cleared while the result is still true, so the caller gets exactly one pass
    // with ended set in which to stop the output.
    if (ended) out.CalibrationRun = 0;
    return true;
}

// The one-channel counterpart of StepRate, with the same order of calibration, manual and normal
// control. Its normal branch sends no set point or loop command and leaves the loop to its
// configured command.
void Module_Korvex::StepStoredRate() {
    if (!StepDue(250)) return;
    BinType* bin = Bin(BinBase());
    if (bin == nullptr) return;
    if (TakeReconfigureRequest(1)) return;
    BinState::RateOutputPart& out = bin->State().RateOutput;
    const BinSetup::OutputSetup& output = bin->Setup().Output;
    const uint32_t now = TickMicroseconds();
    bool ended = false;
    if (CalibrationRunning(*bin, now, ended)) {
        WriteLoop(0, ended ? 0 : 0xFFFF, ended ? 0x0801 : 0x8801);
        WriteLive(227, 2000);
        WriteLive(82, out.CalibrationSection < 16 ? uint16_t(1u << out.CalibrationSection) : 0);
        WriteWord(847, 0);
        ReadLive(124);
    } else if (out.Manual) {
        if (IsMotor(*bin)) {
            const bool oneWay = (out.ManualValue > 0) != output.Reverse;
            // 503 and 530 are word 1 of points 0 and 1, the motor's pair. As in StepRate, the
            // changed direction is remembered and restored once manual control ends.
            WriteWord(503, oneWay ? 0xFFFF : 0);
            WriteWord(530, oneWay ? 0 : 0xFFFF);
            out.DirectionOverride = 1;
        } else {
            uint16_t setPoint = Clamp16(out.ManualValue * 65535.0);
            if (setPoint == 0) setPoint = 1;
            WriteLoop(0, setPoint, 0x8801);
            WriteLive(227, 2000);
            WriteWord(LoopWord(0, 21), 0);
        }
    } else {
        if (out.DirectionOverride) {
            out.DirectionOverride = 0;
            WriteWord(503, output.Reverse ? 0xFFFF : 0);
            WriteWord(530, output.Reverse ? 0 : 0xFFFF);
        }
        if (out.Active != 0 && bin->State().On != 0) {
            WriteLive(227, 2000);
            WriteLive(82, uint16_t(SectionMask()));
            // Asks for word 0 of loop 0 to be read back while the channel runs; this step writes
            // nothing to it.
            RequestRegister(uint16_t(kParameterIn | 826));
        } else {
            // With no loop command to withdraw, an inactive channel is stopped by writing 0 to
            // both the hold index and the section mask.
            WriteLive(227, 0);
            WriteLive(82, 0);
        }
    }
    out.Step = 0;
}

void Module_Korvex::StepSimpleTest() {
    if (!StepDue(50)) return;
    // One point is handled per step, so with a single box running, a full round takes 12 * 50 =
    // 600 ms. A changed output or duty takes effect when that point's turn comes.
    const uint16_t point = uint16_t(simpleTestPoint % 12);
    simpleTestPoint = (simpleTestPoint + 1) % 12;
    if (SimpleTest.Output[point].load()) {
        // The duty is written before word 0 turns the point on, so the point does not start with
        // an old duty. A duty of 0.25 becomes 16384.
        const uint16_t duty = Clamp16(double(SimpleTest.Duty[point].load()) * 65535.0);
        WriteWord(PointWord(point, 1), duty);
        WriteWord(PointWord(point, 0), 8);
    } else {
        WriteWord(PointWord(point, 0), 0);
    }
}

// The live handlers.

void Module_Korvex::MergeSectionInputs() {
    // OnRateLive calls this in modes 3 and 9 whenever a box reports its section inputs. Both masks
    // are rebuilt from the stored inputs of both boxes, so a report from either one yields the
    // complete picture.
    ImplementState* state = ImplementStateRecord();
    const ImplementSetup* implement = WorkingImplement();
    if (state == nullptr) return;
    Module_Korvex* first = RateBox(0);
    Module_Korvex* second = RateBox(1);
    for (uint32_t which = 0; which < 2; ++which) {
        // The first box's inputs take the low places, the second box's follow above them.
        uint64_t bits = sectionInputs_[which];
        if (first != nullptr && second != nullptr)
            bits = uint64_t(first->sectionInputs_[which]) |
                   uint64_t(second->sectionInputs_[which]) << std::min<uint32_t>(first->SectionCount(), 32);
        // Takes one bit out and moves the higher ones down: removing position 1 from binary 1011
        // leaves 101. The limit of 63 keeps both shifts below the width of the type.
        const auto removeAt = [&bits](uint32_t position) {
            if (position >= 63) return;
            const uint64_t low = bits & ((uint64_t(1) << position) - 1);
            bits = low | ((bits >> (position + 1)) << position);
        };
        // The master goes first, so the SectionOutputs positions below refer to the mask without
        // it.
        if (implement != nullptr && implement->Korvex.MasterSection) removeAt(implement->Korvex.MasterIndex);
        if (implement != nullptr) {
            const uint8_t a = implement->Korvex.SectionOutputs[0];
            const uint8_t b = implement->Korvex.SectionOutputs[1];
            // The higher position is removed first, because removing the lower one would shift it.
            // Positions count from 1 and 0 means none: 4 and 2 remove bit 3 and then bit 1.
            for (const uint8_t position : {std::max(a, b), std::min(a, b)})
                if (position > 0) removeAt(uint32_t(position - 1));
        }
        state->Korvex.SectionMasks[which] = Bits256(uint32_t(bits));
    }
}

// Indexes shared by several modes are handled first and return at once, and the switch on the mode
// deals with the rest. An index claimed by an earlier test does not reach its case below, so the
// order of the tests matters.
void Module_Korvex::OnRateLive(uint16_t index, uint16_t value) {
    const uint32_t mode = applicationMode_;
    const uint32_t base = BinBase();
    const bool firstBox = base == 0;
    const uint32_t bins = BinCount();
    // Null past the last bin, so reports for a channel that has no bin are dropped by the small
    // helpers below.
    const auto bin = [&](uint32_t offset) -> BinType* {
        return base + offset < bins ? Bin(base + offset) : nullptr;
    };
    const auto duty = [&](uint32_t offset, uint8_t kind) {
        if (BinType* b = bin(offset)) b->SetChannelValue(kind, value / 65535.0);
    };
    const auto current = [&](uint32_t offset, bool second) {
        if (BinType* b = bin(offset)) b->SetSideValue(second, value / 1000.0);
    };
    const auto measured = [&](uint32_t offset, double divisor) {
        if (BinType* b = bin(offset)) b->SetStateValue(value / divisor);
    };
    const auto count = [&](uint32_t offset) {
        if (BinType* b = bin(offset)) b->AddPulseCount(value);
    };
    const auto stopped = [&](uint32_t offset) {
        if (BinType* b = bin(offset)) b->SetStateFlag(value == 0);
    };
    const auto loop = [&](uint32_t offset) {
        if (BinType* b = bin(offset)) b->SetStateFraction(value / 65535.0);
    };
    const auto status = [&](uint32_t offset) {
        if (BinType* b = bin(offset)) b->SetStateWord(value);
    };

    // Just the box that starts at bin 0 reports the shared fan. Sensor 1 selects the 0.7 V
    // formula, and modes 2 and 8 also use it unless sensor 2 is set. At 1.7 V it gives 10, while
    // the other formula gives 175. Voltages below the offset give 0.
    if (index == 114 && firstBox && mode != 10) {
        const double volts = value / 1000.0;
        const ImplementSetup* implement = WorkingImplement();
        const uint32_t sensor = implement != nullptr ? implement->Korvex.PressureSensor : 0;
        const bool offsetSensor = sensor == 1 || ((mode == 2 || mode == 8) && sensor != 2);
        const double pressure =
            offsetSensor ? std::max(0.0, (volts - 0.7) * 10.0) : std::max(0.0, volts - 1.0) * 250.0;
        if (FanType* fan = Fan(0)) fan->SetPressure(pressure);
        return;
    }
    // Mode 9 is left out because there 127 is the measured rate of the second channel, which the
    // switch below handles.
    if (index == 127 && firstBox && (mode == 2 || mode == 3 || mode == 5 || mode == 6 || mode == 8)) {
        if (ApplicatorType* applicator = Applicator()) applicator->SetScaledInput(value / 100.0);
        return;
    }
    if (index == 123 && firstBox && (mode == 2 || mode == 8)) {
        if (FanType* fan = Fan(0)) fan->SetSpeed(value / 100.0);
        return;
    }
    // Each bin drives a pair of output points: their duty (131 + 8 p) and current (132 + 8 p).
    const uint32_t drivenBins = mode == 2                             ? 3
                                : mode == 5 || mode == 8 || mode == 9 ? 2
                                : mode == 3 || mode == 6              ? 1
                                                                      : 0;
    // Each bin takes 16 indexes, two points of eight. Index 140 is 9 past the start, so it is
    // point 1 with remainder 1: the current of the second side of bin 0.
    if (index >= 131 && index < 131 + 16 * drivenBins && (index - 131) % 8 <= 1) {
        const uint32_t point = (index - 131u) / 8;
        if ((index - 131) % 8 == 0)
            duty(point / 2, uint8_t(point % 2));
        else
            current(point / 2, point % 2 == 1);
        return;
    }
    // The bins' pulse inputs: the measured rate (two words at first + 8 k) and the pulse count (+2).
    const uint16_t pulseFirst = mode == 8 ? 166 : 182;
    const uint32_t pulseBins = mode == 2 ? 3 : mode == 5 || mode == 8 ? 2 : 0;
    // In mode 8, index 176 is 10 past 166, which is channel 1 with remainder 2, so a pulse count.
    // Remainders 0 and 1 are the rate. The range ends before 182, which that mode uses for
    // activity.
    if (index >= pulseFirst && index < pulseFirst + 8 * pulseBins && (index - pulseFirst) % 8 <= 2) {
        const uint32_t k = (index - pulseFirst) / 8u;
        if ((index - pulseFirst) % 8 == 2)
            count(k);
        else
            measured(k, 100.0);
        return;
    }
    if ((mode == 2 || mode == 5 || mode == 8) && (index == 228 || index == 232)) {
        loop(index == 228 ? 0 : 1);
        return;
    }
    switch (mode) {
    case 2:
        switch (index) {
        case 203:
            duty(0, 2);
            break;
        case 211:
            duty(1, 2);
            break;
        case 219:
            duty(2, 2);
            break;
        case 206:
            stopped(0);
            break;
        case 214:
            stopped(1);
            break;
        case 222:
            stopped(2);
            break;
        case 226:
            status(0);
            break;
        case 230:
            status(1);
            break;
        case 234:
            status(2);
            break;
        case 236:
            // The third loop's reading counts just while the top bit of its status at 234 is set;
            // otherwise the fraction is reported as 0.
            if (BinType* b = bin(2)) b->SetStateFraction((Live(234) & 0x8000) != 0 ? value / 65535.0 : 0.0);
            break;
        default:
            break;
        }
        return;
    case 3:
    case 9: {
        if (index == 4 || index == 5) {
            // The section inputs begin at bit 2 in mode 3 and bit 4 in mode 9, matching the first
            // section point in ConfigureSectionOutputs. A value of 0x0FFC in mode 3 thus gives all
            // ten bits. Index 4 goes to entry 0 and index 5 to entry 1.
            sectionInputs_[index - 4] = uint16_t((value >> (mode == 3 ? 2 : 4)) & 0x3FF);
            MergeSectionInputs();
            return;
        }
        switch (index) {
        case 123:
            measured(0, mode == 3 ? 10.0 : 100.0);
            break;
        case 124:
            count(0);
            break;
        case 127:
            if (mode == 9) measured(1, 100.0);
            break;
        case 128:
            if (mode == 9) count(1);
            break;
        default:
            break;
        }
        return;
    }
    case 5:
        switch (index) {
        case 207:
            if (firstBox)
                if (FanType* fan = Fan(0)) fan->SetSpeed(value / 100.0);
            break;
        case 215:
            if (firstBox)
                if (FanType* fan = Fan(1)) fan->SetSpeed(value / 100.0);
            break;
        default:
            break;
        }
        return;
    case 6:
        switch (index) {
        case 122:
        case 123:
            measured(0, 100.0);
            break;
        case 124:
            count(0);
            break;
        case 82:
        case 4:
        case 5:
        case 20: {
            // Indexes 4 and 5 carry the ten sections from bit 2 on, while 82 and 20 carry them
            // from bit 0.
            const uint16_t bits = uint16_t((index == 4 || index == 5 ? value >> 2 : value) & 0x3FF);
            if (ImplementState* state = ImplementStateRecord()) {
                const ImplementSetup* implement = WorkingImplement();
                uint32_t at = SectionBase();
                // A master section below this box takes no place in the mask, so the box's bits
                // move down by one, as in StepRate.
                if (implement != nullptr && implement->Korvex.MasterSection &&
                    implement->Korvex.MasterIndex < at && at > 0)
                    --at;
                Bits256& mask = state->Korvex.SectionMasks[index == 5 ? 1 : 0];
                // Bits are set one at a time from the box's own base, which leaves those of the
                // other box in the shared mask untouched.
                for (uint32_t bit = 0; bit < 10; ++bit)
                    mask.Set(at + bit, (bits >> bit) & 1);
            }
            break;
        }
        default:
            break;
        }
        return;
    case 8:
        switch (index) {
        case 182:
            // Zero in activity_ means that nothing has been seen yet. Setting the lowest bit keeps
            // a tick count of zero from being read that way, at the cost of at most one
            // microsecond.
            if (value != 0) activity_[0] = TickMicroseconds() | 1;
            break;
        case 190:
            if (value != 0) activity_[1] = TickMicroseconds() | 1;
            break;
        case 195:
            duty(0, 2);
            break;
        case 203:
            duty(1, 2);
            break;
        case 198:
            stopped(0);
            break;
        case 206:
            stopped(1);
            break;
        default:
            break;
        }
        return;
    default:
        return;
    }
}

void Module_Korvex::OnSimpleTestLive(uint16_t index, uint16_t value) {
    // The lock is held for the whole handler, so another holder of testLock_ does not see the
    // record halfway through an update.
    std::lock_guard<std::mutex> lock(testLock_);
    TestRecord::Simple& simple = test_.SimpleValues;
    switch (index) {
    case 114:
        simple.Input0Volts = float(value * 0.001);
        return;
    case 118:
        simple.Input1Volts = float(value * 0.001);
        return;
    case 122:
        simple.Input2On = value != 0;
        return;
    case 126:
        simple.Input3On = value != 0;
        return;
    default:
        break;
    }
    // Eight indexes belong to each of the twelve points: remainder 0 is the current and remainder
    // 2 the on state. Index 150 is 18 past the start, so it is the on state of point 2. Other
    // remainders are ignored.
    if (index >= 132 && index < 132 + 8 * 12) {
        const uint16_t point = uint16_t((index - 132) / 8);
        if ((index - 132) % 8 == 0) simple.CurrentMilliamperes[point] = float(value);
        if ((index - 132) % 8 == 2) simple.PointOn[point] = value != 0;
    }
}

} // namespace CAN::Ordanix
