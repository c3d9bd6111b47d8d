#pragma once

// Values the vehicle setup page shows beside its steering display. The guidance thread writes them; the
// page reads them on the GUI thread, each value whole.

#include <atomic>

struct GuideDisplayValues {
    std::atomic<double> HeadingError{0};  // the steering law's heading error, degrees ("%6.1lf")
    std::atomic<double> CourseHeading{0}; // the course-based heading, or the nav unit's yaw increment
                                          // interval ("%.3lf")
    std::atomic<double> AngleLimit{0};    // the steering law's wheel-angle limit, degrees
};

GuideDisplayValues& GuideDisplay();
