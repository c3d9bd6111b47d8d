/*
 * Carries a page's changes to the running applicator and brings a new copy back. Change,
 * WriteRegisters and SetSimpleOutput only gather pending work; Serve passes it to the running
 * objects and the boxes, and Publish then refreshes what the pages read. No lock is taken here, so
 * both sides must hold the façade's lock around each call.
 */
#include "RunningCopy.h"

#include <algorithm>

using CAN::Ordanix::Module_Korvex;

RunningCopy::RunningCopy() = default;

bool RunningCopy::Change(Edit edit) {
    if (!edit || edits_.size() >= kMaxEdits) return false;
    // The view refers to the mirror's members, so the edit changes them in place. Serve calls the
    // same function again on the running objects: it must stand being run twice, and must check
    // the pointers that are null here.
    View mirror = Mirror();
    edit(mirror);
    edits_.push_back(std::move(edit));
    return true;
}

bool RunningCopy::WriteRegisters(const std::vector<std::pair<uint16_t, uint16_t>>& writes) {
    // All or nothing: with 60 writes waiting, a batch of 5 is refused whole, so that no sequence
    // is left half queued.
    if (registerWrites_.size() + writes.size() > kMaxRegisterWrites) return false;
    registerWrites_.insert(registerWrites_.end(), writes.begin(), writes.end());
    return true;
}

void RunningCopy::SetSimpleOutput(uint32_t point, bool on, float duty) {
    if (point >= kSimplePoints) return;
    duty = std::clamp(duty, 0.0f, 1.0f);
    // Compared after the clamp: a duty of 1.5 asked for again equals the stored 1.0 and marks no
    // change.
    if (simpleOn_[point] == on && simpleDuty_[point] == duty) return;
    simpleOn_[point] = on;
    simpleDuty_[point] = duty;
    simpleChanged_ = true;
}

void RunningCopy::Serve(View running, const Boxes& boxes, uint32_t setupGeneration) {
    std::vector<Edit> edits;
    edits.swap(edits_);
    running.SprayBox = boxes.SprayBox;
    for (Edit& edit : edits)
        edit(running);

    if (boxes.Service != nullptr) {
        // Through the box's page-write inbox: its next update writes them in its own queued way.
        for (const auto& [reg, value] : registerWrites_)
            boxes.Service->PostWriteRegister(reg, value);
    }
    // Without a box they are for nobody: the page found none either, or it has gone since.
    registerWrites_.clear();

    // Without a simple box the flag stays set, and the outputs go out at the first serve that
    // finds one.
    if (simpleChanged_ && boxes.Simple != nullptr) {
        for (uint32_t i = 0; i < kSimplePoints; ++i) {
            boxes.Simple->SimpleTest.Output[i].store(simpleOn_[i] ? 1 : 0);
            boxes.Simple->SimpleTest.Duty[i].store(simpleDuty_[i]);
        }
        simpleChanged_ = false;
    }
    Publish(running, boxes, setupGeneration);
    ++serves_;
}

void RunningCopy::Publish(View& running, const Boxes& boxes, uint32_t setupGeneration) {
    BinList& bins = running.Bins;
    // The count is compared too, since the loop below uses one index for both lists.
    if (!published_ || generation_ != setupGeneration || mirrorBins_.Count() != bins.Count()) {
        mirrorBins_ = bins;
        generation_ = setupGeneration;
        published_ = true;
    } else {
        // The setups are the same: the edits changed both alike. Only the states move.
        for (uint32_t i = 0; i < bins.Count(); ++i)
            mirrorBins_.Get(i).State() = bins.Get(i).State();
    }
    mirrorSetup_ = running.Setup;
    mirrorService_ = running.Service;

    // Reset first, so that a box that has gone leaves no old values behind.
    box_ = ServiceBox();
    if (Module_Korvex* box = boxes.Service) {
        box_.Present = true;
        box_.Serial = box->SerialNumber();
        box_.GainsReported = true;
        for (uint16_t i = 0; i < 8; ++i) {
            // Parameters 18, 20 and so on up to 32; a single one not yet valid clears
            // GainsReported.
            const uint16_t index = uint16_t(18 + 2 * i);
            box_.Gains[i] = box->Parameter(index);
            box_.GainsReported = box_.GainsReported && box->IsParameterValid(index);
        }
        box_.Test = box->TestRecordCopy();
    }
    if (Module_Korvex* box = boxes.Step) {
        box_.StepBox = true;
        box_.Step = box == boxes.Service ? box_.Test.Step : box->TestRecordCopy().Step;
    }
    if (Module_Korvex* box = boxes.Simple) {
        box_.SimpleBox = true;
        box_.Simple = box == boxes.Service ? box_.Test.SimpleValues : box->TestRecordCopy().SimpleValues;
    }
}
