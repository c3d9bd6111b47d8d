#pragma once

// Every form of the terminal, made in the program's fixed order (the main window first, the page forms
// after it) and each stored in its global; released in the reverse order, each global cleared as its form
// goes. A page form's class may be wrapped: Page<TGPSForm> is made instead of TGPSForm (a test records
// which pages have their one-time set-up, and when).

#include "Buttonform.h"
#include "Canpage.h"
#include "Editnum.h"
#include "Edittext.h"
#include "Fieldselect.h"
#include "Gpsmain.h"
#include "Gpspage.h"
#include "Graphpage.h"
#include "Headerairpage.h"
#include "Headerlevelpage.h"
#include "Headerpage.h"
#include "Jobpage.h"
#include "Language.h"
#include "Mapeditpage.h"
#include "Mappage.h"
#include "Mapprintpage.h"
#include "Markpage.h"
#include "Msgpage.h"
#include "Operatorpage.h"
#include "Pathpage.h"
#include "Pcpage.h"
#include "Printpage.h"
#include "Radiopage.h"
#include "Runlinepage.h"
#include "Spraypage.h"
#include "StartupVarne.h"
#include "Statpage.h"
#include "Tankpage.h"
#include "Terminal.h"
#include "Testform.h"
#include "Vehiclepage.h"
#include "Vehicleselect.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

template <class Form> using PlainPage = Form;

class TerminalForms {
public:
    TerminalForms() = default;
    TerminalForms(const TerminalForms&) = delete;
    TerminalForms& operator=(const TerminalForms&) = delete;
    ~TerminalForms() { Release(); }

    // The main window for these arguments (the program path first), then every other form.
    template <template <class> class Page = PlainPage> void Make(const QStringList& arguments) {
        Add(MainForm, new TMainForm(arguments));
        Add(ButtonForm, new Page<TButtonForm>);
        Add(CANForm, new Page<TCANForm>);
        Add(EditNumberForm, new Page<TEditNumberForm>);
        Add(EditTextForm, new Page<TEditTextForm>);
        Add(FieldSelectForm, new Page<TFieldSelectForm>);
        Add(GPSForm, new Page<TGPSForm>);
        Add(HeaderAirForm, new Page<THeaderAirForm>);
        Add(HeaderLevelForm, new Page<THeaderLevelForm>);
        Add(HeaderForm, new Page<THeaderForm>);
        Add(JobForm, new Page<TJobForm>);
        Add(LanguageForm, new TLanguageForm); // the translator, not a page
        Add(MapEditForm, new Page<TMapEditForm>);
        Add(MapForm, new Page<TMapForm>);
        Add(MapPrintForm, new Page<TMapPrintForm>);
        Add(MarkForm, new Page<TMarkForm>);
        Add(MessageForm, new Page<TMessageForm>);
        Add(OperatorForm, new Page<TOperatorForm>);
        Add(PathForm, new Page<TPathForm>);
        Add(PCForm, new Page<TPCForm>);
        Add(PrintForm, new Page<TPrintForm>);
        Add(RadioForm, new Page<TRadioForm>);
        Add(RunlineForm, new Page<TRunlineForm>);
        Add(SprayForm, new Page<TSprayForm>);
        Add(StatForm, new Page<TStatForm>);
        Add(TankForm, new Page<TTankForm>);
        Add(TerminalForm, new Page<TTerminalForm>);
        Add(TestForm, new Page<TTestForm>);
        Add(VehicleForm, new Page<TVehicleForm>);
        Add(VehicleSelectForm, new Page<TVehicleSelectForm>);
        Add(GraphForm, new Page<TGraphForm>);
        Add(StartupVarneForm, new Page<TStartupVarneForm>);
    }

    // The forms in the reverse order of their making.
    void Release() {
        while (!forms_.empty()) {
            forms_.back().form.reset();
            forms_.back().clear();
            forms_.pop_back();
        }
    }

private:
    struct Entry {
        std::unique_ptr<QWidget> form;
        std::function<void()> clear;
    };
    template <class Global, class Made> void Add(Global*& global, Made* form) {
        global = form;
        forms_.push_back(Entry{std::unique_ptr<QWidget>(form), [&global] { global = nullptr; }});
    }
    std::vector<Entry> forms_;
};
