// The program entry: the Qt application, the guidance façade and the system manager, every form in its
// fixed order, the start-up, the event loop.

#include "Buttonform.h"
#include "Canpage.h"
#include "Editnum.h"
#include "Edittext.h"
#include "Fieldselect.h"
#include "Gpsmain.h"
#include "Gpspage.h"
#include "Graphpage.h"
#include "GuideMain.h"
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
#include "PointerSink.h"
#include "Printpage.h"
#include "QtPointerSink.h"
#include "Radiopage.h"
#include "Runlinepage.h"
#include "Spraypage.h"
#include "Startup.h"
#include "StartupVarne.h"
#include "Statpage.h"
#include "SystemManager.h"
#include "Tankpage.h"
#include "Terminal.h"
#include "Testform.h"
#include "UiServices.h"
#include "Vehiclepage.h"
#include "Vehicleselect.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    // Pixels are the designs' pixels.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QApplication app(argc, argv);
    app.setApplicationName("Ordanix V4");
    InstallUiServices();

    auto guide = std::make_unique<GuideMain>();
    auto system = std::make_unique<SystemManager>();
    InstallSystem(system.get(), guide.get());

    auto splash = std::make_unique<TStartupForm>();
    splash->show();
    QApplication::processEvents();

    std::vector<std::unique_ptr<QWidget>> forms;
    auto make = [&forms](auto*& global, auto* form) {
        global = form;
        forms.emplace_back(form);
    };
    make(MainForm, new TMainForm);
    make(ButtonForm, new TButtonForm);
    make(CANForm, new TCANForm);
    make(EditNumberForm, new TEditNumberForm);
    make(EditTextForm, new TEditTextForm);
    make(FieldSelectForm, new TFieldSelectForm);
    make(GPSForm, new TGPSForm);
    make(HeaderAirForm, new THeaderAirForm);
    make(HeaderLevelForm, new THeaderLevelForm);
    make(HeaderForm, new THeaderForm);
    make(JobForm, new TJobForm);
    make(LanguageForm, new TLanguageForm);
    make(MapEditForm, new TMapEditForm);
    make(MapForm, new TMapForm);
    make(MapPrintForm, new TMapPrintForm);
    make(MarkForm, new TMarkForm);
    make(MessageForm, new TMessageForm);
    make(OperatorForm, new TOperatorForm);
    make(PathForm, new TPathForm);
    make(PCForm, new TPCForm);
    make(PrintForm, new TPrintForm);
    make(RadioForm, new TRadioForm);
    make(RunlineForm, new TRunlineForm);
    make(SprayForm, new TSprayForm);
    make(StatForm, new TStatForm);
    make(TankForm, new TTankForm);
    make(TerminalForm, new TTerminalForm);
    make(TestForm, new TTestForm);
    make(VehicleForm, new TVehicleForm);
    make(VehicleSelectForm, new TVehicleSelectForm);
    make(GraphForm, new TGraphForm);
    make(StartupVarneForm, new TStartupVarneForm);

    // The panel's keys and touch reach the main window, and nothing else, as pointer events.
    QtPointerSink pointer(MainForm);
    PointerSink::Set(&pointer);

    MainForm->show();
    MainForm->StartSystem();
    MainForm->CreateMainScreen();
    splash.reset();
    const int result = app.exec();

    // Pages first (in reverse), then the engine and the system manager.
    while (!forms.empty())
        forms.pop_back();
    system.reset();
    guide.reset();
    PointerSink::Set(nullptr);
    RemoveUiServices();
    return result;
}
