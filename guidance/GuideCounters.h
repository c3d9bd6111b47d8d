#pragma once

// What the guidance cycle counts for the current job and the current operator. Both records are the GUI
// thread's, so the cycle counts into this record of its own and the hand-over, while the GUI thread waits,
// adds the counts in (AddTo): no count is lost and neither thread reads a value the other is writing.

#include "ApplicatorType.h"
#include "BinType.h"

class GPSJob;
struct OperatorType;

class GuideCounters : public ApplicatorJob {
public:
    // The application step's counts for the job.
    double& AppliedHours() override { return appliedHours_; }
    BinList& Bins() override { return bins_; }

    // Adds every count to the job and the operator and starts again from 0. Without a job its counts are
    // dropped, as the application step drops them without one; without an operator the same. The bins
    // then follow the job's bin count.
    void AddTo(GPSJob* job, OperatorType* op);

    // Hours.
    double JobElapsed = 0;
    double JobEngaged = 0;
    double OperatorTotal = 0;
    double OperatorEngaged = 0;
    double OperatorApplication = 0;

private:
    double appliedHours_ = 0;
    BinList bins_;
};
