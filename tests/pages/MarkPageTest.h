#pragma once

// The mark page's tests: the runline page's farm with the mark page set up on it.

#include "Markpage.h"

#include "pages/RunlinePageTest.h"

#include "GPSJob.h"
#include "GPSMarkList.h"
#include "GPSPoint.h"
#include "Pcpage.h"

// The mark page on the runline page's farm: field "Paddock" in zone 55, the vehicle at (500000, 6000000).
class MarkPage : public RunlinePage {
protected:
    MarkPage() {
        MarkForm = new TMarkForm;
        MarkForm->InitPage();
        system.MarkRecordMode = false;
        system.FeatureImplement = false;
    }
    ~MarkPage() override {
        delete MarkForm;
        MarkForm = nullptr;
    }
    TMarkForm& Marks() { return *MarkForm; }
    ImplementState& ImplementAt() { return guide.Data().CurrentImplement()->State(); }
    // The marks as the list's file holds them.
    GPSMarkList StoredMarks(const GPSMarkList& list) {
        GPSMarkList stored;
        stored.SetName(list.Path());
        EXPECT_TRUE(stored.Load()) << Text(list.Path());
        return stored;
    }
};
