/*
 * Checks that counts gathered apart from the records reach a job and an operator once: AddTo adds
 * them and clears them, so repeating it changes nothing, and job counts handed over without a job
 * are lost.
 */
#include "GuideCounters.h"

#include "GPSJob.h"
#include "OperatorType.h"

#include <gtest/gtest.h>

namespace {

TEST(GuideCounters, AddsEveryCountOnceAndStartsAgain) {
    GuideCounters counts;
    // The fractions are exact in binary, so the sums can be compared with EXPECT_EQ; 10 + 1.0 must
    // give exactly 11.0.
    counts.JobElapsed = 1.0;
    counts.JobEngaged = 0.5;
    counts.OperatorTotal = 2.0;
    counts.OperatorEngaged = 0.25;
    counts.OperatorApplication = 0.125;
    counts.AppliedHours() = 0.75;
    counts.Bins().At(0).State().Applied = 12;

    GPSJob job;
    job.Elapsed = 10;
    OperatorType op;
    op.TotalTime = 100;
    counts.AddTo(&job, &op);
    EXPECT_EQ(job.Elapsed, 11.0);
    EXPECT_EQ(job.Engaged, 0.5);
    EXPECT_EQ(job.Applied, 0.75);
    ASSERT_EQ(job.Bins().Count(), 1u); // an empty job gains the bin it was counted into
    EXPECT_EQ(job.Bins().At(0).State().Applied, 12.0);
    EXPECT_EQ(op.TotalTime, 102.0);
    EXPECT_EQ(op.EngagedTime, 0.25);
    EXPECT_EQ(op.ApplicationTime, 0.125);

    // A second hand-over adds nothing twice.
    counts.AddTo(&job, &op);
    EXPECT_EQ(job.Elapsed, 11.0);
    EXPECT_EQ(job.Bins().At(0).State().Applied, 12.0);
    EXPECT_EQ(op.TotalTime, 102.0);
}

TEST(GuideCounters, FollowTheJobsBinsAndDropJobCountsWithoutAJob) {
    GuideCounters counts;
    GPSJob job;
    job.Bins().SetCount(3);
    // Nothing is counted yet; this hand-over sizes the counts' bins to the job's three, which
    // makes At(2) valid below.
    counts.AddTo(&job, nullptr);
    EXPECT_EQ(counts.Bins().Count(), 3u);
    counts.Bins().At(2).State().Applied = 4;
    counts.JobElapsed = 1;
    counts.OperatorTotal = 1;
    counts.AddTo(nullptr, nullptr); // no job, no operator: dropped
    counts.AddTo(&job, nullptr);
    EXPECT_EQ(job.Elapsed, 0.0);
    EXPECT_EQ(job.Bins().At(2).State().Applied, 0.0);
}

} // namespace
