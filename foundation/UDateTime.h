#pragma once

#include "UString.h"

#include <cstdint>

// Days of a 0-based month of a year; months outside 0-11 move whole years.
int DaysInMonth(int month, int year);

// Day numbers are doubles: whole days since 1 January 2000 (that day is 0, earlier days are negative)
// plus the time of day as a fraction (0.5 is noon).

struct UDate {
    // A year below 1000 is an offset from 2000 in day-number arithmetic; month and day are then 0-based.
    int16_t Year = 0;
    uint8_t Month = 0;
    uint8_t Day = 0;

    UDate() = default;
    UDate(int16_t year, uint8_t month, uint8_t day) : Year(year), Month(month), Day(day) {}
    void Set(int16_t year, uint8_t month, uint8_t day);

    double ToDays() const;
    // The fraction is ignored. Values beyond the years a 16-bit year holds give its first or last day;
    // a value that is not a number gives day 0.
    void FromDays(double days);

    UString ToText() const; // 2020/03/31
};

struct UTimeOfDay {
    int8_t Hour = 0;
    int8_t Minute = 0;
    int8_t Second = 0;
    int16_t Millisecond = 0;

    UTimeOfDay() = default;
    UTimeOfDay(int8_t hour, int8_t minute, int8_t second, int16_t millisecond)
        : Hour(hour), Minute(minute), Second(second), Millisecond(millisecond) {}
    void Set(int8_t hour, int8_t minute, int8_t second, int16_t millisecond);

    double ToDayFraction() const;
    // Takes the time from the fraction of a day number, rounded to the nearest second. A fraction
    // within half a second of midnight gives 00:00:00 (the date is not carried here; see
    // UDateTime::SetDays).
    void FromDayFraction(double days);

    UString ToText() const; // 14:05:09
};

struct UDateTime : UDate, UTimeOfDay {
    UDateTime() = default;
    UDateTime(int16_t year, uint8_t month, uint8_t day, int8_t hour, int8_t minute, int8_t second,
              int16_t millisecond)
        : UDate(year, month, day), UTimeOfDay(hour, minute, second, millisecond) {}
    explicit UDateTime(double days) { SetDays(days); }

    void Set(int16_t year, uint8_t month, uint8_t day, int8_t hour, int8_t minute, int8_t second,
             int16_t millisecond);
    // The local date and time.
    void SetNow();
    static UDateTime Now();

    double ToDays() const;
    // Rounds to the nearest second; rounding up to midnight moves the date to the next day.
    void SetDays(double days);
    // The day number so many days later; the record itself is not changed.
    double PlusDays(double days) const;

    UString ToText(char separator) const; // 2020/03/31 14:05:09 with a blank
    // Pattern tokens: yyyy yy y month mm md mi ms dy dd d hr hh h sd ss s; other characters are copied.
    UString Format(const char* pattern) const;
};
