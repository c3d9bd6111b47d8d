// The job report: a plain text summing up one job for the job page and the print page.
#pragma once

#include "UString.h"

class GPSJob;

// Times, the earliest harvest date, the covered area, the amounts and costs per bin and product, and the
// conditions, every line starting with prefix. The covered area is recomputed from the trail's points
// (and stored), so the trail should be loaded first.
UString FormatJobReport(GPSJob& job, const UString& prefix);
