/*
 * Shows a modal dialog of print choices that start from the system manager's print settings and go
 * back there when it closes. Execute fills the widgets, waits in a nested event loop, and reads
 * the widgets once the loop ends. Both buttons and the closing of the window end that loop through
 * Finish, which records whether to print. loop_ is set just while the loop runs and so also tells
 * that the dialog is up.
 */
#include "Mapprintpage.h"

#include "SystemManager.h"
#include "TBitBtn.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

TMapPrintForm* MapPrintForm = nullptr;

TMapPrintForm::TMapPrintForm() : TPageForm("MapPrintForm", "Print Options", 360, 330) {
    setStyleSheet(QStringLiteral("TMapPrintForm { background: white; }"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(19);
    setFont(font);
    setFixedSize(360, 330);

    auto* column = new QVBoxLayout(this);
    GroupBox2 = new QGroupBox(QStringLiteral("Orientation"), this);
    GroupBox2->setObjectName("GroupBox2");
    OrientationCombo = new QComboBox(GroupBox2);
    OrientationCombo->setObjectName("OrientationCombo");
    OrientationCombo->addItems({QStringLiteral("Landscape"), QStringLiteral("Portrait")});
    (new QVBoxLayout(GroupBox2))->addWidget(OrientationCombo);
    column->addWidget(GroupBox2);

    GroupBox1 = new QGroupBox(QStringLiteral("Legend Position"), this);
    GroupBox1->setObjectName("GroupBox1");
    auto* legend = new QHBoxLayout(GroupBox1);
    // The radio buttons share GroupBox1 as parent, which is what makes them exclude one another.
    LeftRadio = new QRadioButton(QStringLiteral("Left"), GroupBox1);
    LeftRadio->setObjectName("LeftRadio");
    RightRadio = new QRadioButton(QStringLiteral("Right"), GroupBox1);
    RightRadio->setObjectName("RightRadio");
    BottomRightRadio = new QRadioButton(QStringLiteral("Bottom-Right"), GroupBox1);
    BottomRightRadio->setObjectName("BottomRightRadio");
    for (QRadioButton* radio : {LeftRadio, RightRadio, BottomRightRadio})
        legend->addWidget(radio);
    column->addWidget(GroupBox1);

    OptionGroup = new QGroupBox(QStringLiteral("Print Options"), this);
    OptionGroup->setObjectName("OptionGroup");
    auto* options = new QVBoxLayout(OptionGroup);
    MapCheck = new QCheckBox(QStringLiteral("Print Map Page"), OptionGroup);
    MapCheck->setObjectName("MapCheck");
    JobCheck = new QCheckBox(QStringLiteral("Print Job Record Page(s)"), OptionGroup);
    JobCheck->setObjectName("JobCheck");
    options->addWidget(MapCheck);
    options->addWidget(JobCheck);
    column->addWidget(OptionGroup);

    auto* buttons = new QHBoxLayout();
    BitBtn1 = new TBitBtn(this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->SetCaption(QStringLiteral("Print"));
    BitBtn1->setDefault(true);
    BitBtn2 = new TBitBtn(this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->SetCaption(QStringLiteral("Cancel"));
    for (TBitBtn* button : {BitBtn1, BitBtn2}) {
        button->setFixedHeight(44);
        buttons->addWidget(button);
    }
    BitBtn1->OnClick = [this](QObject*) { Finish(true); };
    BitBtn2->OnClick = [this](QObject*) { Finish(false); };
    column->addLayout(buttons);
}

// The answer is dropped here; a caller that has to know whether to print calls Execute itself.
void TMapPrintForm::ShowPage(int) {
    Execute();
}

// quit only asks the loop to end; Execute goes on once the current handler has returned. With no
// loop running just ok_ changes, and the next Execute resets it.
void TMapPrintForm::Finish(bool ok) {
    ok_ = ok;
    if (loop_ != nullptr) loop_->quit();
}

void TMapPrintForm::closeEvent(QCloseEvent* event) {
    // Closing the window is a cancel.
    if (loop_ != nullptr) Finish(false);
    event->accept();
}

bool TMapPrintForm::Execute() {
    // The nested loop keeps handling events, so a second call can arrive while the dialog is up;
    // it gets false and leaves the first one running.
    if (loop_ != nullptr) return false;
    SystemManager& system = System();
    OrientationCombo->setCurrentIndex(system.PrintOrientation ? 0 : 1);
    switch (system.PrintLegendSide) {
    case 1:
        RightRadio->setChecked(true);
        break;
    case 2:
        BottomRightRadio->setChecked(true);
        break;
    // A stored value other than 1 or 2 shows as left and is written back as 0.
    default:
        LeftRadio->setChecked(true);
        break;
    }
    MapCheck->setChecked(system.PrintMap);
    JobCheck->setChecked(system.PrintJob);

    // Cleared first, so a loop that ends without the Print button counts as a cancel.
    ok_ = false;
    QEventLoop loop;
    loop_ = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    loop.exec();
    // loop_ points to a local object, so it must be null before this method returns; closeEvent
    // and the next Execute test it.
    loop_ = nullptr;
    hide();

    // Whatever closed it, the choices are kept for the next print.
    system.PrintOrientation = OrientationCombo->currentIndex() != 1;
    system.PrintLegendSide = BottomRightRadio->isChecked() ? 2 : RightRadio->isChecked() ? 1 : 0;
    system.PrintMap = MapCheck->isChecked();
    system.PrintJob = JobCheck->isChecked();
    // Print with neither page kind ticked gives false, just as a cancel does, though the settings
    // have been stored by then.
    return ok_ && (system.PrintMap || system.PrintJob);
}
