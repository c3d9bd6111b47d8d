// The CAN page's valve set-up panel: the side's controller setup edited in a working copy, stored on
// Accept into the records and handed to the controller through the engine's queue.

#include "Canpage.h"

#include "CanpageText.h"
#include "Editnum.h"
#include "Edittext.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"
#include "ValveSetupValues.h"
#include "VclProperties.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdio>

namespace {

namespace V = ValveSetupValues;

GuideData& Data() {
    return Guide().Data();
}

double Value(const QLineEdit* edit) {
    return ToUString(edit->text()).ToDouble();
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, 100, 30);
    // Read-only, so a value can change only through the keypad that EditClick opens or from code.
    edit->setReadOnly(true);
    edit->setFont(PageFont(12, true));
    // Tag 1 makes EditClick open the number keypad with a range; any other tag opens the text
    // keypad.
    SetTag(edit, 1);
    return edit;
}

QLabel* MakeText(QWidget* parent, const char* text, int x, int y, int w = 180, int h = 30) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setGeometry(x, y, w, h);
    label->setWordWrap(true);
    label->setFont(PageFont(10));
    return label;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* text, int x, int y) {
    auto* check = new QCheckBox(QString::fromLatin1(text), parent);
    check->setObjectName(name);
    check->setGeometry(x, y, 180, 30);
    check->setFont(PageFont(10));
    return check;
}

} // namespace

// Builds the hidden panel and its bottom bar. The controls hold nothing useful until
// ExchangeValveSetup(false) fills them, so that call must come before the panel is pushed.
void TCANForm::BuildValveSetupPanel() {
    ValveSetupPanel = new QFrame(this);
    ValveSetupPanel->setObjectName("ValveSetupPanel");
    ValveSetupPanel->hide();
    ValveSetupPanel->resize(800, 515);
    QWidget* p = ValveSetupPanel;

    V_VoltageControl = new QTabWidget(p);
    V_VoltageControl->setObjectName("V_VoltageControl");
    V_VoltageControl->setGeometry(4, 4, 300, 170);
    // Addresses of the member pointers, one row for each tab, so that the loop below can set the
    // members. The order must match that of names and captions.
    QLineEdit** edits[2][3] = {{&V_MinEdit, &V_MaxEdit, &V_OffsetEdit},
                               {&V_MinEdit1, &V_MaxEdit1, &V_OffsetEdit1}};
    const char* names[2][3] = {{"V_MinEdit", "V_MaxEdit", "V_OffsetEdit"},
                               {"V_MinEdit1", "V_MaxEdit1", "V_OffsetEdit1"}};
    for (int tab = 0; tab < 2; ++tab) {
        // Made without a parent, because addTab takes the sheet over.
        auto* sheet = new QWidget;
        const char* captions[] = {"Min Volts:", "Max Volts:", "Offset Volts:"};
        for (int i = 0; i < 3; ++i) {
            MakeText(sheet, captions[i], 8, 8 + 40 * i, 110);
            *edits[tab][i] = MakeEdit(sheet, names[tab][i], 120, 8 + 40 * i);
        }
        V_VoltageControl->addTab(sheet, tab == 0 ? "Normal" : "");
    }

    MakeText(p, "Max Span:", 320, 4, 90);
    V_SpanEdit = MakeEdit(p, "V_SpanEdit", 410, 4);
    MakeText(p, "default=1280\n(wheel angle for 100% turn rate)", 520, 0, 276, 40);
    MakeText(p, "Min Span:", 320, 44, 90);
    V_ThresholdEdit = MakeEdit(p, "V_ThresholdEdit", 410, 44);
    MakeText(p, "normally=0\n(wheel angle for 0% turn rate) (deadband)", 520, 40, 276, 40);

    auto* override = new QGroupBox("Manual Override", p);
    override->setObjectName("V_OverrideGroup");
    override->setGeometry(320, 84, 476, 120);
    V_OverrideCheck = MakeCheck(override, "V_OverrideCheck", "Enable:", 8, 22);
    MakeText(override, "Trigger Angle:", 8, 54, 110);
    V_OverrideEdit = MakeEdit(override, "V_OverrideEdit", 120, 54);
    MakeText(override, "counts", 226, 54, 60);
    auto* overrideText = MakeText(override,
                                  "Larger values make the system less sensitive to manual override. Start at "
                                  "1000 and adjust up or down to find correct level.   0 = Disable",
                                  290, 18, 180);
    overrideText->setGeometry(290, 18, 180, 96);
    overrideText->setWordWrap(true);
    // The clicked signal comes from the user and not from setChecked. Loading the panel therefore
    // does not run the handler, which would write "0" into the edit.
    connect(V_OverrideCheck, &QCheckBox::clicked, this, [this] { V_OverrideCheckClick(V_OverrideCheck); });

    auto* reverse = new QGroupBox("Reverse Direction:", p);
    reverse->setObjectName("V_ReverseGroup");
    reverse->setGeometry(4, 212, 792, 90);
    V_ReverseValveCheck = MakeCheck(reverse, "V_ReverseValveCheck", "Reverse Direction:", 8, 20);
    MakeText(reverse, "Reverse Left/Right (only when unable to swap Left/Right cables - e.g SD PVG Valves)",
             190, 20, 596);
    V_ReverseCheck = MakeCheck(reverse, "V_ReverseCheck", "Reverse Direction:", 8, 52);
    MakeText(reverse, "Reverse wheel angle sensor count direction", 190, 52, 596);

    V_ExtManualGroup = new QGroupBox("External Manual Switch", p);
    V_ExtManualGroup->setObjectName("V_ExtManualGroup");
    V_ExtManualGroup->setGeometry(4, 308, 600, 60);
    V_ExtManualCheck = MakeCheck(V_ExtManualGroup, "V_ExtManualCheck", "Enable:", 8, 22);
    MakeText(V_ExtManualGroup, "Turn Rate (0-100):", 190, 22, 140);
    V_ExtManualEdit = MakeEdit(V_ExtManualGroup, "V_ExtManualEdit", 330, 22);
    MakeText(V_ExtManualGroup, "%", 436, 22, 30);
    connect(V_ExtManualCheck, &QCheckBox::clicked, this, [this] { V_ExtManualCheckClick(V_ExtManualCheck); });

    auto* warning = MakeText(p, "WARNING:", 4, 380, 100);
    warning->setFont(PageFont(11, true));
    auto* record = MakeText(p,
                            "Record your previous settings before making any changes to allow you to return "
                            "to a known-good set of values.",
                            104, 380, 690);
    record->setWordWrap(true);

    // Has to come after the last edit is made and after the sheets are in the tab widget, because
    // the search finds only descendants of the panel, at any depth.
    for (QLineEdit* edit : p->findChildren<QLineEdit*>())
        SetControlClick(edit, [this](QObject* s) { EditClick(s); });

    ValveSetupMenu = MakeBottomBar(this, "ValveSetupMenu");
    MakeMenuButtons(
        ValveSetupMenu,
        {
            {&ValveAcceptButton, "ValveAcceptButton", "=Accept", &TCANForm::ValveAcceptButtonClick},
            {&ValveCancelButton, "ValveCancelButton", "=Cancel", &TCANForm::ValveCancelButtonClick},
            {&ValveTempButton, "ValveTempButton", "Valve\\nTemp", &TCANForm::ValveTempButtonClick},
        });
}

// Stops a running valve test, loads the controls, then opens the panel. Without an own controller
// on this side the user is asked first, and the panel opens only if they confirm. The loading has
// happened by then either way.
void TCANForm::ValveSetupButtonClick(QObject*) {
    // The set-up panel is for a valve at rest.
    StopTest();
    ExchangeValveSetup(false);
    if (SideView().OwnController) {
        PushValveSetup();
        return;
    }
    System().ShowMessage(
        SystemManager::Translate(UString("Hydraulic module not powered/connected")),
        [this](bool confirmed) {
            if (confirmed) PushValveSetup();
        },
        true);
}

void TCANForm::PushValveSetup() {
    System().PushPage(ValveSetupPanel, ValveSetupMenu, 0);
}

// Grows the implement's list until the index exists: with an empty list and controller 2, three
// entries are added. Loading can therefore lengthen the list too, not just storing. Use the
// returned reference at once, as later growth of the list may move its entries.
ControlModule::Control::Setup& TCANForm::StoredSetup() {
    if (side_ == 0) return Data().CurrentVehicle()->Setup().Control;
    UArray<ControlModule::Control::Setup>& list = Data().CurrentImplement()->Setup().Control;
    const uint8_t index = ControllerIndex();
    while (list.Count() <= index)
        list.AddNew();
    return list.At(index);
}

TCANForm::VoltageEdits TCANForm::Voltages() const {
    return {{V_MinEdit, V_MinEdit1}, {V_MaxEdit, V_MaxEdit1}, {V_OffsetEdit, V_OffsetEdit1}};
}

// Carries the setup between the working copy and the controls, in the direction given by store.
// The texts are the only carrier of the numbers, so what Accept stores is what the edits show,
// rounded: 1.234 V loads as "1.23" and comes back as 1.23.
void TCANForm::ExchangeValveSetup(bool store) {
    const CanRoleView& role = SideView();
    if (!store) {
        // A Korvex controller is loaded from the stored record, and this case wins if both flags
        // are set. Otherwise an own controller gives the published copy. With neither, the working
        // copy keeps its earlier contents and those are shown.
        if (role.KorvexController)
            valveSetup_ = StoredSetup();
        else if (role.OwnController)
            valveSetup_ = role.ControllerSetup; // the engine's copy at the last publish
        const V::Typed t = V::Show(valveSetup_);
        const VoltageEdits v = Voltages();
        for (int i = 0; i < 2; ++i) {
            v.min[i]->setText(FormatNumber("%.2lf", t.MinVolts[i]));
            v.max[i]->setText(FormatNumber("%.2lf", t.MaxVolts[i]));
            v.offset[i]->setText(FormatNumber("%.2lf", t.OffsetVolts[i]));
        }
        V_VoltageControl->setCurrentIndex(0);
        // With steering type 9 the two voltage tabs are titled "Toward" and "Away"; with other
        // types the second tab has no title.
        const bool towardAway = Data().CurrentVehicle()->Setup().SteerType == 9;
        V_VoltageControl->setTabText(0, towardAway ? "Toward" : "Normal");
        V_VoltageControl->setTabText(1, towardAway ? "Away" : "");
        V_SpanEdit->setText(FormatNumber("%.0lf", t.Span));
        V_ThresholdEdit->setText(FormatNumber("%.0lf", t.Threshold));
        V_OverrideEdit->setText(FormatNumber("%.0lf", t.Limit));
        V_ReverseValveCheck->setChecked(t.ReverseValve);
        V_ExtManualEdit->setText(FormatNumber("%.0lf", t.ManualRate));
        V_OverrideCheck->setChecked(t.OverrideEnabled);
        V_OverrideEdit->setEnabled(t.OverrideEnabled);
        // Ticked if either the role's input or the setup itself is reversed, so a reversal
        // reported only by the role reaches Store as ReverseSensor on Accept.
        V_ReverseCheck->setChecked(role.InputReversed || t.ReverseSensor);
        V_ReverseCheck->setEnabled(role.CanReverseInput);
        // No controller of this engine reports an external manual switch.
        constexpr bool externalManual = false;
        V_ExtManualGroup->setVisible(externalManual);
        V_ExtManualCheck->setEnabled(externalManual);
        V_ExtManualCheck->setChecked(externalManual && t.ManualEnabled);
        V_ExtManualEdit->setEnabled(V_ExtManualCheck->isChecked());
        // The hidden group still takes part in storing: with the text "0" and the check off,
        // Accept hands Store a manual rate of 0 and ManualEnabled false, whatever the loaded setup
        // held.
        if (!externalManual) V_ExtManualEdit->setText("0");
        return;
    }

    V::Typed t;
    const VoltageEdits v = Voltages();
    for (int i = 0; i < 2; ++i) {
        t.MinVolts[i] = Value(v.min[i]);
        t.MaxVolts[i] = Value(v.max[i]);
        t.OffsetVolts[i] = Value(v.offset[i]);
    }
    t.Span = Value(V_SpanEdit);
    t.Threshold = Value(V_ThresholdEdit);
    t.Limit = Value(V_OverrideEdit);
    t.ManualRate = Value(V_ExtManualEdit);
    t.ReverseValve = V_ReverseValveCheck->isChecked();
    t.OverrideEnabled = V_OverrideCheck->isChecked();
    t.ManualEnabled = V_ExtManualCheck->isChecked();
    t.ReverseSensor = V_ReverseCheck->isChecked();
    // Writes into the existing working copy, so the panel must have been loaded for this side
    // first.
    V::Store(t, valveSetup_);

    // The record and the controller are handled separately: a Korvex controller has its record
    // updated, an own controller is sent the setup, and a role with both flags gets both.
    if (role.KorvexController) StoredSetup() = valveSetup_;
    if (role.OwnController) {
        bool posted = Guide().DownloadValveSetup(side_, valveSetup_);
        // The reset call stands first in the expression so that it runs even if the download was
        // not posted; with posted in front, && would skip it. Either failure leaves posted false
        // and brings up the message.
        if (role.ResetAfterSetup) posted = Guide().ResetCanModules() && posted;
        if (!posted)
            System().ShowMessage(UString("The valve setup was not sent: the engine is busy, accept again"),
                                 nullptr, false);
    }
}

namespace {

// The range each edit takes: volts of the outputs, the offset's signed counts, the 16-bit counts, the
// trigger and the manual rate.
struct EditRange {
    // High comes before low, as in the last two arguments of EditValue; the braces in RangeOf rely
    // on this order.
    double high, low;
};

// Finds the range by comparing the clicked object with the form's edits. Anything not listed, such
// as the span and threshold edits, gets the 16-bit counts range, so a new edit with other limits
// needs its own case.
EditRange RangeOf(const TCANForm& form, const QObject* edit) {
    if (edit == form.V_OffsetEdit || edit == form.V_OffsetEdit1)
        return {V::kMaxOffsetVolts, V::kMinOffsetVolts};
    if (edit == form.V_MinEdit || edit == form.V_MinEdit1 || edit == form.V_MaxEdit ||
        edit == form.V_MaxEdit1)
        return {V::kMaxVolts, 0};
    if (edit == form.V_OverrideEdit) return {V::kMaxLimit, 0};
    if (edit == form.V_ExtManualEdit) return {V::kMaxManualRate, 0};
    return {V::kMaxCounts, 0};
}

} // namespace

// A sender that is no line edit, or one that is disabled, is ignored. The second test keeps a
// value locked while its check box is off.
void TCANForm::EditClick(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (edit == nullptr || !edit->isEnabled()) return;
    const auto answer = [edit](bool accepted, const UString& text) {
        if (accepted) edit->setText(ToQString(text));
        return true;
    };
    if (Tag(edit) == 1) {
        const EditRange range = RangeOf(*this, edit);
        EditNumberForm->EditValue(answer, ToUString(edit->text()), UString(), range.high, range.low);
    } else {
        // EditText takes the title before the current text, the reverse of EditValue above.
        EditTextForm->EditText(answer, UString(), ToUString(edit->text()));
    }
}

// Switching the override off replaces the trigger with 0, which Accept then stores. Switching it
// on again only enables the edit; the earlier number does not come back.
void TCANForm::V_OverrideCheckClick(QObject*) {
    const bool on = V_OverrideCheck->isChecked();
    V_OverrideEdit->setEnabled(on);
    if (!on) V_OverrideEdit->setText("0");
}

// Works as the override check does: off locks the rate and sets it to 0.
void TCANForm::V_ExtManualCheckClick(QObject*) {
    const bool on = V_ExtManualCheck->isChecked();
    V_ExtManualEdit->setEnabled(on);
    if (!on) V_ExtManualEdit->setText("0");
}

// The controls are stored first, so that the settings written at the end include a record changed
// by ExchangeValveSetup.
void TCANForm::ValveAcceptButtonClick(QObject*) {
    ExchangeValveSetup(true);
    System().Back();
    System().SaveSettings(true);
}

// Nothing has to be undone: the edits live only in the controls until Accept, and the next opening
// fills the controls again.
void TCANForm::ValveCancelButtonClick(QObject*) {
    System().Back();
}
