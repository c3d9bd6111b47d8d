// The record-point decision as one table: the distance rules, the heading rule, the per-bin rates, the
// sections, flushing, the record modes, the joined flag and a change of field or job.

#include "RecordDecision.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using R = RecordInputs;

// One row of a case. The change edits the same RecordInputs the earlier steps left behind, so
// distances, switches and rates add up from step to step.
struct Step {
    std::function<void(RecordInputs&)> change;
    // The outcome as "record", "record joined" or "-" (nothing recorded), then " active" when active.
    const char* expected;
};

// Joined is spelled out only for a recorded point, so a Joined flag on an outcome without a record
// does not show in the comparison.
std::string Text(const RecordDecision::Outcome& o) {
    std::string text = o.Record ? (o.Joined ? "record joined" : "record") : "-";
    if (o.Active) text += " active";
    return text;
}

// Moves the point along y, or turns it.
std::function<void(RecordInputs&)> North(double metres) {
    // The distance is captured by value because the lambda outlives this call. North(0) changes
    // nothing, which lets a case judge its start state as it stands.
    return [metres](RecordInputs& in) { in.Point.y += metres; };
}

// Each number is the index of a bit to set, so Sections({0, 1}) sets the two lowest bits.
Bits256 Sections(std::initializer_list<uint16_t> on) {
    Bits256 bits;
    for (uint16_t n : on)
        bits.Set(n, true);
    return bits;
}

// Variable rate on one bin applying 100, recording on changes only.
void OneBinAt100(RecordInputs& in) {
    // With a record mode of 0 and no Force, the only thing left to cause a record here is a
    // changed rate.
    in.GuideMode = R::kVariableRate;
    in.RecordMode = 0;
    in.Rates = {100};
    in.BinOn = {true};
}

// Force stays set in the inputs until a later step clears it, which RateAfter does. A forced
// record that follows an inactive outcome is expected unjoined.
std::function<void(RecordInputs&)> Forced() {
    return [](RecordInputs& in) { in.Force = true; };
}

// metres on, at a new rate, not forced.
std::function<void(RecordInputs&)> RateAfter(double metres, double rate) {
    // The rate is absolute, not an increment: RateAfter(6, 100.11) after a point at 100 is a
    // change of 0.11. Force is cleared first, or the record would prove nothing about the rate.
    return [metres, rate](RecordInputs& in) {
        in.Force = false;
        in.Point.y += metres;
        in.Rates = {rate};
    };
}

// start runs once on default inputs, then the steps run in order. Their order matters, since each
// expectation depends on the points recorded before it.
struct Case {
    const char* what;
    std::function<void(RecordInputs&)> start;
    std::vector<Step> steps;
};

} // namespace

TEST(RecordDecision, DecidesAsTheTableSays) {
    // Both hold 0. They differ only by address, which is what makes them two jobs.
    int job1 = 0, job2 = 0;
    const auto always = [](RecordInputs& in) {
        in.RecordMode = R::kRecordAlways;
        in.Conserve = false;
    };
    const Case cases[] = {
        {"an empty trail records at once; then the record distance",
         always,
         {{North(0), "record active"}, {North(1), "- active"}, {North(4.9), "record joined active"}}},
        {"below 2 m nothing is recorded, whatever the record distance",
         [&](RecordInputs& in) {
             // After the first point the trail is 1.9 m long, over the 0.5 m asked for but under 2
             // m. The next step makes it 2.1 m.
             always(in);
             in.RecordDistance = 0.5;
         },
         {{North(0), "record active"}, {North(1.9), "- active"}, {North(0.2), "record joined active"}}},
        {"a record distance of 10 m: 6 m is not enough",
         [&](RecordInputs& in) {
             // The steps since the last point add up to 6 m, then 10.5 m.
             always(in);
             in.RecordDistance = 10;
         },
         {{North(0), "record active"}, {North(6), "- active"}, {North(4.5), "record joined active"}}},
        {"conserve: straight driving keeps one point in 50 m, a turn of 1 degree records at the record "
         "distance",
         [&](RecordInputs& in) {
             // Straight on, the distance from the first point grows to 6, 49 and 50.5 m, and only
             // the last is past 50 m.
             always(in);
             in.Conserve = true;
         },
         {{North(0), "record active"},
          {North(6), "- active"},
          {North(43), "- active"},
          {North(1.5), "record joined active"},
          {[](RecordInputs& in) {
               // 6 m past the last point with half a degree of turn is not enough. The next step
               // turns to 1 degree on the same spot, so the heading alone tips the decision.
               in.Point.y += 6;
               in.Heading = 0.5;
           },
           "- active"},
          {[](RecordInputs& in) { in.Heading = 1.0; }, "record joined active"}}},
        {"section control: every switch records at once, the last switch-off is joined and ends the "
         "recording",
         [](RecordInputs& in) {
             in.GuideMode = R::kSectionControl;
             in.RecordMode = R::kRecordEngaged;
             in.Sections = Sections({0});
         },
         {{North(0), "record active"},
          {North(1), "- active"},
          {[](RecordInputs& in) {
               // Only 1 m from the last point, so this record comes from the switch and not from
               // the distance.
               in.Sections = Sections({0, 1});
           },
           "record joined active"},
          {North(6), "record joined active"},
          {[](RecordInputs& in) { in.Sections = Bits256(); }, "record joined"},
          {North(20), "-"},
          {[](RecordInputs& in) { in.Sections = Sections({3}); }, "record active"}}},
        {"section control while flushing records nothing unless asked to",
         [](RecordInputs& in) {
             // Running is set as well, so the missing record cannot be put down to a stopped run
             // switch.
             in.GuideMode = R::kSectionControl;
             in.Flushing = in.Running = true;
         },
         {{North(0), "-"},
          {[](RecordInputs& in) { in.Sections = Sections({0}); }, "-"},
          {[](RecordInputs& in) {
               // Nothing was recorded before this step, so the first point is unjoined.
               in.RecordOnFlush = true;
               in.Sections = Sections({0, 1});
           },
           "record active"}}},
        {"section control: no bin applying is no activity",
         [](RecordInputs& in) {
             in.GuideMode = R::kSectionControl;
             in.Sections = Sections({0});
             in.Rates = {100};
             in.BinOn = {false};
             // Set by hand to agree with BinOn, because the inputs carry the two separately.
             in.AnyBinOn = false;
         },
         {{North(0), "-"}, {North(10), "-"}}},
        {"per bin: a rate change of exactly 0.1 does not count",
         OneBinAt100,
         {{Forced(), "record active"}, {RateAfter(6, 100.1), "-"}}},
        {"per bin: 0.11 counts, but only where the distance rule passes",
         OneBinAt100,
         {{Forced(), "record active"},
          {RateAfter(6, 100.11), "record joined"},
          {Forced(), "record active"},
          {RateAfter(1, 100.3), "-"}}},
        {"variable rate follows the run switch",
         [](RecordInputs& in) {
             in.GuideMode = R::kVariableRate;
             in.RecordMode = R::kRecordRunning;
             in.Rates = {50};
             in.BinOn = {true};
         },
         {{North(0), "-"},
          {[](RecordInputs& in) { in.Running = true; }, "record active"},
          {North(6), "record joined active"},
          {North(1), "- active"},
          {[](RecordInputs& in) { in.Running = false; }, "record joined"},
          {North(6), "-"}}},
        {"record while engaged, while running, and the implement's own activity",
         [](RecordInputs& in) {
             // The mode is a set of bits, so either source is enough. Until the last step the
             // point never moves: each source records on switching on, unjoined, and again on
             // switching off, joined.
             in.RecordMode = R::kRecordEngaged | R::kRecordRunning;
             in.Conserve = false;
         },
         {{North(0), "-"},
          {[](RecordInputs& in) { in.Engaged = true; }, "record active"},
          {[](RecordInputs& in) { in.Engaged = false; }, "record joined"},
          {[](RecordInputs& in) { in.Running = true; }, "record active"},
          {[](RecordInputs& in) { in.Running = false; }, "record joined"},
          {[](RecordInputs& in) { in.Activity = 1; }, "record active"},
          {North(6), "record joined active"}}},
        {"another job starts the trail unjoined",
         [&](RecordInputs& in) {
             in.GuideMode = R::kSectionControl;
             in.Sections = Sections({0});
             in.Job = &job1;
         },
         {{North(0), "record active"},
          {North(6), "record joined active"},
          {[&](RecordInputs& in) {
               // Half a metre is under the 2 m minimum, so the change of job alone causes the
               // record.
               in.Job = &job2;
               in.Point.y += 0.5;
           },
           "record active"},
          {North(6), "record joined active"}}},
        {"a forced point records and counts as active",
         [](RecordInputs& in) { in.RecordMode = R::kRecordEngaged; },
         {{[](RecordInputs& in) { in.Force = true; }, "record active"},
          {[](RecordInputs& in) {
               in.Force = false;
               in.Point.y += 1;
           },
           "-"},
          {[](RecordInputs& in) { in.Force = true; }, "record active"}}},
    };
    for (const Case& c : cases) {
        // A fresh decision and fresh inputs keep the trail of one case out of the next.
        RecordDecision decision;
        RecordInputs in;
        c.start(in);
        int index = 0;
        for (const Step& step : c.steps) {
            step.change(in);
            const RecordDecision::Outcome outcome = decision.Decide(in);
            EXPECT_EQ(Text(outcome), step.expected) << c.what << ", step " << index;
            // The trail as the caller keeps it.
            if (outcome.Record) {
                // Each Decide is answered by either PointRecorded or NotRecorded before the next
                // one. The last position is kept in the inputs, while the heading is handed to the
                // decision. The trail follows the actual outcome, so one wrong step can make later
                // steps of the same case fail too.
                decision.PointRecorded(outcome, in.Heading);
                in.HasLastPoint = true;
                in.LastPoint = in.Point;
            } else {
                decision.NotRecorded(outcome);
            }
            ++index;
        }
    }
}
