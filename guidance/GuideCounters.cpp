/*
 * Moves the counts gathered since the last call into the job's and operator's totals, then zeroes
 * them.
 */
#include "GuideCounters.h"

#include "GPSJob.h"
#include "OperatorType.h"

#include <algorithm>

void GuideCounters::AddTo(GPSJob* job, OperatorType* op) {
    if (job != nullptr) {
        job->Elapsed += JobElapsed;
        job->Engaged += JobEngaged;
        job->AppliedHours() += appliedHours_;
        BinList& jobBins = job->Bins();
        // The application step gives an empty job list a bin of its own; so does the count.
        if (jobBins.Count() == 0 && bins_.Count() > 0) jobBins.At(0);
        // Bins pair by index: with 3 in the job and 2 here, only the first 2 are added to.
        const uint32_t n = std::min(jobBins.Count(), bins_.Count());
        for (uint32_t k = 0; k < n; ++k)
            jobBins.At(k).State().Applied += bins_.At(k).State().Applied;
    }
    if (op != nullptr) {
        op->TotalTime += OperatorTotal;
        op->EngagedTime += OperatorEngaged;
        op->ApplicationTime += OperatorApplication;
    }
    JobElapsed = JobEngaged = OperatorTotal = OperatorEngaged = OperatorApplication = 0;
    appliedHours_ = 0;
    bins_.SetCount(job != nullptr ? job->Bins().Count() : 0);
    // Bins that outlast the resize may still hold counts already added; the next call would add
    // them again.
    for (uint32_t k = 0; k < bins_.Count(); ++k)
        bins_.At(k).State().Applied = 0;
}
