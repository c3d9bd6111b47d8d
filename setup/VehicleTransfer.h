#pragma once

// How the vehicle and implement editors move a record's settings to their controls and back. Each entry
// of a table names the control, the record's settings key and one conversion that serves both
// directions, so that what is loaded and what is stored cannot drift apart. The value rules of the
// editors (bit maps, unit conversions, row numbers) are plain functions here, testable without a form.

#include "UString.h"
#include "UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

class QWidget;

// One setting of a record R in one control.
template <class R> struct Transfer {
    const char* Control; // the control's object name
    const char* Key;     // the record's settings key, "Section/Key"
    std::function<void(R&, QWidget*)> Load;
    std::function<void(R&, QWidget*)> Store;
};

// Copies every entry of the table between the record and the controls found by name under root; with
// store the controls go into the record. Gives the names of controls not found (none in a built form).
template <class R>
std::vector<const char*> RunTransfers(const std::vector<Transfer<R>>& table, R& record, QWidget* root, bool store) {
    std::vector<const char*> missing;
    for (const Transfer<R>& entry : table) {
        QWidget* control = root->findChild<QWidget*>(entry.Control);
        if (control == nullptr) {
            missing.push_back(entry.Control);
            continue;
        }
        (store ? entry.Store : entry.Load)(record, control);
    }
    return missing;
}

// The value shown for a stored one and the value stored for a shown one; null means "as it is".
struct Scale {
    double (*Shown)(double stored) = nullptr;
    double (*Stored)(double shown) = nullptr;
};
// The row shown for a stored value among rows rows, and the value stored for a row (nothing: keep).
struct RowMap {
    int (*Row)(double stored, int rows) = nullptr;
    std::optional<double> (*Value)(int row) = nullptr;
};

// The plain rules: a stored number not below the row count (or negative) shows row 0; only a chosen
// row is stored.
int PlainRow(double stored, int rows);
std::optional<double> PlainValue(int row);

// Text read from an edit as the editors read numbers: at most 30 characters, 0 for no number.
double EditNumber(const UString& text);

// Entries over a record R; ref gives the field the entry moves.
template <class R> Transfer<R> TextEntry(const char* control, const char* key, UString& (*ref)(R&)) {
    return {control, key, [ref](R& r, QWidget* w) { static_cast<QLineEdit*>(w)->setText(ToQString(ref(r))); },
            [ref](R& r, QWidget* w) { ref(r) = ToUString(static_cast<QLineEdit*>(w)->text()); }};
}

template <class R>
Transfer<R> NumberEntry(const char* control, const char* key, double& (*ref)(R&), const char* format,
                        Scale scale = {}) {
    return {control, key,
            [ref, format, scale](R& r, QWidget* w) {
                const double shown = scale.Shown ? scale.Shown(ref(r)) : ref(r);
                static_cast<QLineEdit*>(w)->setText(ToQString(UString::Format(format, shown)));
            },
            [ref, scale](R& r, QWidget* w) {
                const double typed = EditNumber(ToUString(static_cast<QLineEdit*>(w)->text()));
                ref(r) = scale.Stored ? scale.Stored(typed) : typed;
            }};
}

// A check box on a flag, or on one bit of an integer field when bit is not 0; inverted ticks for false.
template <class R, class F>
Transfer<R> CheckEntry(const char* control, const char* key, F ref, bool inverted = false, uint32_t bit = 0) {
    using T = std::remove_reference_t<std::invoke_result_t<F, R&>>;
    return {control, key,
            [ref, inverted, bit](R& r, QWidget* w) {
                const bool set = bit != 0 ? (uint32_t(ref(r)) & bit) != 0 : bool(ref(r));
                static_cast<QCheckBox*>(w)->setChecked(set != inverted);
            },
            [ref, inverted, bit](R& r, QWidget* w) {
                const bool set = static_cast<QCheckBox*>(w)->isChecked() != inverted;
                if (bit == 0)
                    ref(r) = T(set);
                else
                    ref(r) = T(set ? (uint32_t(ref(r)) | bit) : (uint32_t(ref(r)) & ~bit));
            }};
}

template <class R, class F> Transfer<R> RowEntry(const char* control, const char* key, F ref, RowMap map = {}) {
    using T = std::remove_reference_t<std::invoke_result_t<F, R&>>;
    return {control, key,
            [ref, map](R& r, QWidget* w) {
                auto* combo = static_cast<QComboBox*>(w);
                combo->setCurrentIndex((map.Row ? map.Row : PlainRow)(double(ref(r)), combo->count()));
            },
            [ref, map](R& r, QWidget* w) {
                const std::optional<double> value =
                    (map.Value ? map.Value : PlainValue)(static_cast<QComboBox*>(w)->currentIndex());
                if (value) ref(r) = T(*value);
            }};
}

// Control mode rows: 0 none, 1 section control (8), 2 levelling (4), 3 variable rate (16), 4 spreader
// (128). Bit 0 of the stored mode is implement steering and belongs to no row.
int ModeRow(uint32_t guideMode);
uint32_t ModeValue(int row);
// Coverage recording rows: 0 none, 1 engaged (1), 2 hitch down (2), 3 always (4), 4 run/hold button (8).
int CoverageRow(uint32_t recordMode);
uint32_t CoverageValue(int row);
// The levelling tilt dead band: degrees stored, slope percent shown.
double TiltPercent(double degrees);
double TiltDegrees(double percent);
// Lengths stored in metres and shown in centimetres; the height dead band is stored as its size.
double Centimetres(double metres);
double Metres(double centimetres);
double DeadbandMetres(double centimetres);
// The prime time-out row: whole seconds 1 to 10, else row 0 ("Continuous", stored as 0).
int PrimeRow(double duration, int rows);
// The dump-valve row: 0 none, else the output plus 1 when that row exists.
int DumpRow(bool enable, uint8_t output, int rows);

// What a spray controller type (the row of the type list, -1 for none) offers.
struct SprayFeatures {
    bool Pressure = false; // pressure, flow, valve, second line and slow-hold settings
    bool Feedback = false; // "Show Feedback State"
    bool Uniform = false;  // count and width of equal sections instead of the width grid
};
SprayFeatures SprayTypeFeatures(int row);

// The section state sets hold this many sections.
constexpr uint32_t kMaxSections = 256;
// The total label: the width text, " m (", the translated word, ")".
UString SectionTotalText(const UString& widthText, const UString& totalWord);
