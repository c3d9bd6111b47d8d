/*
 * Shows the traffic of one serial port and lets the operator type, paste or send a file to it. The
 * link is attached to the port's device manager entry; its notice queues ServeLink, which feeds
 * the bytes to the text, and that supplies both the painted lines and the capture file. The port
 * may be held by another part of the program and is then only watched; own_ is the terminal's own
 * port. Whatever is sent first passes CheckWrite.
 */
#include "Terminal.h"

#include "Edittext.h"
#include "FilePicker.h"
#include "GuideMain.h"
#include "ServiceAccess.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UPlatform.h"
#include "UiText.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

TTerminalForm* TerminalForm = nullptr;

namespace {
const char* const kBauds[] = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"};
// The first eight add up to 490, and the last panel takes the rest of the 800 pixels, so its own
// entry is not used for its width.
const int kPanelWidths[9] = {50, 100, 50, 50, 50, 50, 70, 70, 50};
// Entries run from 0 to 127 and stand for COM1 to COM128.
constexpr uint8_t kMaxPortIndex = 128;
} // namespace

// The line display; paints the newest lines from the vertical scroll position.
class TTerminalForm::PageView : public QWidget {
public:
    PageView(TTerminalForm* form, QWidget* parent) : QWidget(parent), form_(form) {
        setObjectName("Page");
        // Qt does not clear the background of an opaque widget, so paintEvent has to fill the
        // whole area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFont(QFont("DejaVu Sans Mono", 10));
    }
    // At least 1, because UpdateScroll divides by it.
    int LineHeight() const { return std::max(1, fontMetrics().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        const auto& lines = form_->text_.Lines();
        const int h = LineHeight();
        const int first = form_->VScroll->value();
        const int skip = form_->HScroll->value();
        for (int row = 0; first + row < int(lines.size()) && row * h < height(); ++row) {
            const std::string& line = lines[size_t(first + row)];
            const QString shown = QString::fromLatin1(line.data(), int(line.size())).mid(skip);
            painter.drawText(0, row * h + fontMetrics().ascent(), shown);
        }
    }

private:
    TTerminalForm* form_;
};

TTerminalForm::TTerminalForm() : TPageForm("TerminalForm", "Communications Terminal") {
    Build();
    // The queued call makes ServeLink run later on the form's own thread, whichever thread the
    // link calls from, so the widgets are touched only there.
    link_.SetWindow([this] { QMetaObject::invokeMethod(this, [this] { ServeLink(); }, Qt::QueuedConnection); });
    // Reads and fills the widgets, so Build has to come first.
    SelectPort();
    UpdateCaptureMenu();
}

TTerminalForm::~TTerminalForm() {
    // The notice is removed first, so that the link queues nothing more for a form being
    // destroyed. The own port is then closed before the link lets go of its entry, the same order
    // as in SelectPort.
    link_.SetWindow({});
    StopCapture();
    own_.Close();
    link_.Detach();
}

// Lays the form out for 800 x 600. The tool panel goes below the menu and the status bar at the
// bottom; the page panel takes the height between them and therefore comes after both.
void TTerminalForm::Build() {
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    QMenu* file = MainMenu->addMenu("&File");
    file->setObjectName("FileMenu");
    auto item = [](QMenu* menu, const char* name, const char* caption, std::function<void()> run) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, [run] { run(); });
        return action;
    };
    FileSaveMenu = item(file, "FileSaveMenu", "&Capture to File", [this] { FileSaveMenuClick(); });
    FileLoadMenu = item(file, "FileLoadMenu", "&Send File", [this] { FileLoadMenuClick(); });
    item(file, "ExitMenu", "E&xit", [this] { ExitButtonClick(this); });
    QMenu* edit = MainMenu->addMenu("&Edit");
    item(edit, "EditCopyMenu", "&Copy to Clipboard", [] {})->setEnabled(false);
    item(edit, "EditPasteMenu", "&Paste from Clipboard", [this] { EditPasteMenuClick(); });
    item(edit, "EditClearMenu", "C&lear previous lines", [this] { ClearButtonClick(this); });
    QMenu* utility = MainMenu->addMenu("&Utilities");
    BreakMenu = item(utility, "BreakMenu", "Send &Break", [this] { BreakMenuClick(); });
    QMenu* delay = utility->addMenu("Send File Line &Delay");
    delay->setObjectName("LineDelayMenu");
    const char* delays[] = {"0 seconds", "0.25 seconds", "0.5 seconds", "1 second"};
    for (int i = 0; i < 4; ++i) {
        // The four marks are set by hand so that exactly one stays on; clicking the marked item
        // would otherwise clear it. SendFile looks for the marked one when it starts.
        QAction* action = item(delay, ("LineDelayMenu" + std::to_string(i)).c_str(), delays[i], [this, i] {
            for (int j = 0; j < 4; ++j)
                LineDelayMenus[j]->setChecked(j == i);
        });
        action->setCheckable(true);
        action->setChecked(i == 0);
        LineDelayMenus[i] = action;
    }
    QMenu* option = MainMenu->addMenu("&Options");
    auto tick = [&](const char* name, const char* caption, bool on, std::function<void(bool)> run) {
        QAction* action = option->addAction(caption);
        action->setObjectName(name);
        action->setCheckable(true);
        // The mark is set before the handler is connected, so building the menu runs no handler.
        // HexEdit, which one of them uses, does not exist yet at this point.
        action->setChecked(on);
        QObject::connect(action, &QAction::toggled, [run](bool checked) { run(checked); });
        return action;
    };
    OptionReceiveMenu = tick("OptionReceiveMenu", "Show &Received Data", true, [this](bool on) { link_.showReceived = on; });
    OptionSentMenu = tick("OptionSentMenu", "Show &Sent Data", false, [this](bool on) { link_.showSent = on; });
    OptionHexMenu = tick("OptionHexMenu", "&Hexadecimal Mode", false, [this](bool on) { HexEdit->setVisible(on); });
    // Nothing happens at the click: ServeLink and StartCapture read this mark when they need it,
    // as TypeChar does with the next one.
    OptionBinaryMenu = tick("OptionBinaryMenu", "&Binary Mode", false, [](bool) {});
    OptionCRLFMenu = tick("OptionCRLFMenu", "Add &LF to CR", false, [](bool) {});

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, MainMenu->sizeHint().height(), 800, 84);
    PortCombo = new QComboBox(Panel1);
    PortCombo->setObjectName("PortCombo");
    // These three come before the COM items, so item 3 is COM1. COM5 is item 7 and entry 4;
    // ShowPage and SelectPort count on this offset of 3.
    PortCombo->addItems({"GPS_Vehicle", "GPS_Implement", "CAN"});
    for (int i = 1; i <= kMaxPortIndex; ++i)
        PortCombo->addItem(QString("COM%1").arg(i));
    PortCombo->setGeometry(4, 24, 150, 36);
    BaudCombo = new QComboBox(Panel1);
    BaudCombo->setObjectName("BaudCombo");
    BaudCombo->setEditable(true);
    for (const char* baud : kBauds)
        BaudCombo->addItem(baud);
    BaudCombo->setCurrentText("9600");
    BaudCombo->setGeometry(160, 24, 100, 36);
    ConnectButton = new TBitBtn(Panel1, "ConnectButton", "Connect", "", 270, 4);
    ConnectButton->OnClick = [this](QObject* s) { ConnectButtonClick(s); };
    PauseButton = new TBitBtn(Panel1, "PauseButton", "Pause", "", 350, 4);
    PauseButton->OnClick = [this](QObject* s) { PauseButtonClick(s); };
    ClearButton = new TBitBtn(Panel1, "ClearButton", "Clear", "", 430, 4);
    ClearButton->OnClick = [this](QObject* s) { ClearButtonClick(s); };
    HexEdit = new QLineEdit("16", Panel1);
    HexEdit->setObjectName("HexEdit");
    HexEdit->setGeometry(510, 24, 50, 36);
    HexEdit->hide();
    ExitButton = new TBitBtn(Panel1, "ExitButton", "Exit", "", 720, 4);
    ExitButton->OnClick = [this](QObject* s) { ExitButtonClick(s); };
    FileLabel = new QLabel(Panel1);
    FileLabel->setObjectName("FileLabel");
    FileLabel->setGeometry(570, 24, 140, 36);
    FileLabel->hide();
    // The signal comes only from a choice by the operator, not from setCurrentIndex. ShowPage and
    // ShowPipe can therefore move the box without selecting a port again.
    connect(PortCombo, &QComboBox::activated, this, [this] { PortComboChange(); });
    // A newly chosen rate is not applied to an open port; it is read at the next connect.
    connect(BaudCombo, &QComboBox::activated, this, [this] {
        if (UComm* comm = EntryComm(); comm != nullptr && comm->IsOpen()) UpdateStatus();
    });

    // QRect's bottom is the last row inside the rectangle, hence the 1.
    const int top = Panel1->geometry().bottom() + 1;
    StatusBar = new QFrame(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setGeometry(0, 600 - 24, 800, 24);
    for (int i = 0, x = 0; i < 9; x += kPanelWidths[i], ++i) {
        StatusPanels[i] = new QLabel(StatusBar);
        StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        StatusPanels[i]->setGeometry(x, 0, i == 8 ? 800 - x : kPanelWidths[i], 24);
    }
    PagePanel = new QFrame(this);
    PagePanel->setObjectName("PagePanel");
    PagePanel->setGeometry(0, top, 800, StatusBar->y() - top);
    // The panel takes the focus but handles no keys, so they travel up to the form's
    // keyPressEvent. This is why several handlers give the focus back to it.
    PagePanel->setFocusPolicy(Qt::StrongFocus);
    const int w = PagePanel->width(), h = PagePanel->height();
    VScroll = new QScrollBar(Qt::Vertical, PagePanel);
    VScroll->setObjectName("VScroll");
    VScroll->setGeometry(w - 20, 0, 20, h - 20);
    HScroll = new QScrollBar(Qt::Horizontal, PagePanel);
    HScroll->setObjectName("HScroll");
    HScroll->setGeometry(0, h - 20, w - 20, 20);
    HScroll->setRange(0, 200);
    Page = new PageView(this, PagePanel);
    Page->setGeometry(1, 1, w - 22, h - 22);
    connect(VScroll, &QScrollBar::valueChanged, this, [this] { Repaint(); });
    connect(HScroll, &QScrollBar::valueChanged, this, [this] { Repaint(); });

    // Created after the page view, so that it lies on top of it.
    UploadPanel = new QFrame(PagePanel);
    UploadPanel->setObjectName("UploadPanel");
    UploadPanel->setFrameShape(QFrame::Box);
    UploadPanel->setAutoFillBackground(true);
    UploadPanel->setGeometry((w - 400) / 2, (h - 160) / 2, 400, 160);
    UploadLabel = new QLabel(UploadPanel);
    UploadLabel->setObjectName("UploadLabel");
    UploadLabel->setGeometry(8, 8, 384, 24);
    UploadLineLabel = new QLabel(UploadPanel);
    UploadLineLabel->setObjectName("UploadLineLabel");
    UploadLineLabel->setGeometry(8, 36, 384, 24);
    UploadBar = new QProgressBar(UploadPanel);
    UploadBar->setObjectName("UploadBar");
    UploadBar->setGeometry(8, 64, 300, 24);
    UploadCancelButton = new TBitBtn(UploadPanel, "UploadCancelButton", "Cancel", "", 316, 64);
    UploadCancelButton->OnClick = [this](QObject* s) { UploadCancelButtonClick(s); };
    UploadPanel->hide();

    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(1000);
    // Once a second, shown or not, the line states and the capture's byte count are read again, so
    // they stay current without a notice from the link.
    connect(Timer, &QTimer::timeout, this, [this] {
        FileLabel->setText(QString::number(text_.ByteCount()));
        FileLabel->setVisible(capture_.is_open());
        UpdateStatus();
        Repaint();
    });
    Timer->start();
}

void TTerminalForm::ShowPage(int) {
    // The lowest open port is the one to watch.
    std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
    for (uint32_t i = 0; i < kMaxPortIndex; ++i) {
        if (UDeviceManager::Entry(i).IsHeld()) {
            PortCombo->setCurrentIndex(int(i) + 3);
            SelectPort();
            break;
        }
    }
    UpdateStatus();
    show();
    raise();
}

void TTerminalForm::hideEvent(QHideEvent* event) {
    // The service code counts for one showing only.
    serviceOpen_ = false;
    TPageForm::hideEvent(event);
}

// Gives whichever port holds the entry, the terminal's own or another's. Null without an entry,
// without a holder, or when the holder is not a UComm.
UComm* TTerminalForm::EntryComm() const {
    UDevicePortType* entry = link_.Entry();
    if (entry == nullptr) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
    return dynamic_cast<UComm*>(entry->holder);
}

// Also false when no entry is attached, so UpdateStatus tests for the entry separately.
bool TTerminalForm::HeldElsewhere() const {
    UDevicePortType* entry = link_.Entry();
    if (entry == nullptr) return false;
    std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
    return entry->holder != nullptr && entry->holder != &own_;
}

// Moves the link to the entry of the chosen item. The own port is closed first if it holds the old
// entry; a port held by others is only left. For the first three items the port number comes from
// the setup.
void TTerminalForm::SelectPort() {
    if (link_.Entry() != nullptr) {
        if (EntryComm() == &own_) own_.Close();
        link_.Detach();
    }
    const int item = PortCombo->currentIndex();
    uint32_t index = 0;
    GuideData& data = Guide().Data();
    auto showBaud = [&](uint32_t baud) { BaudCombo->setCurrentText(QString::number(baud)); };
    if (item == 0 || item == 1) {
        GPS::Port& port = data.Ports.At(uint32_t(item));
        // Port numbers start at 1 and entries at 0: port 3 is entry 2. A port number of 0 also
        // gives entry 0.
        index = port.GetPort() > 0 ? port.GetPort() - 1u : 0u;
        showBaud(port.GetBaud());
    } else if (item == 2 && data.Interface.Setup != nullptr) {
        const UCommPortSetup& com = data.Interface.Setup->Com;
        index = com.Port > 0 ? com.Port - 1u : 0u;
        showBaud(com.Baud);
    } else if (item >= 3) {
        index = uint32_t(item - 3);
    }
    // Checked before the index is narrowed to eight bits. With no item chosen, index is still 0
    // here.
    if (index >= kMaxPortIndex) index = 0;
    portIndex_ = uint8_t(index);
    link_.Attach(&UDeviceManager::Entry(index));
    paused_ = false;
    UpdateStatus();
}

void TTerminalForm::PortComboChange() {
    SelectPort();
    PagePanel->setFocus();
}

// Works as a switch: closes the own port when it is open, or opens it when no one else holds the
// entry. A rate that is not a number opens nothing. The outcome is read back from the entry by
// UpdateStatus.
void TTerminalForm::ConnectButtonClick(QObject*) {
    UComm* comm = EntryComm();
    if (comm != nullptr && comm->IsOpen()) {
        // A port another part of the program holds stays open.
        if (comm == &own_) own_.Close();
    } else if (!HeldElsewhere()) {
        bool ok = false;
        const uint32_t baud = BaudCombo->currentText().toUInt(&ok);
        if (ok) {
            own_.SetMessageWait(false);
            own_.Open(uint8_t(portIndex_ + 1), baud, UCommOption::MonitorOnly);
        }
    }
    UpdateStatus();
    paused_ = false;
    PagePanel->setFocus();
}

// Rebuilds the whole status from the port as it is now, so it may be called at any time. The
// panels are cleared first and then only the ones that apply are filled; panel 8 is left out
// because its text belongs to UpdateCaptureMenu.
void TTerminalForm::UpdateStatus() {
    UComm* comm = EntryComm();
    const bool open = comm != nullptr && comm->IsOpen();
    for (QLabel* panel : StatusPanels)
        if (panel != StatusPanels[8]) panel->clear();
    const bool pipe = open && comm->IsPipe();
    ShowPipe(pipe);
    if (open) {
        StatusPanels[0]->setText(pipe ? QString("PIPE") : QString("COM%1").arg(unsigned(comm->GetPort())));
        ConnectButton->SetCaption(ToQString(SystemManager::Translate(UString("Disconnect"))));
        StatusPanels[1]->setText(ToQString(SystemManager::Translate(UString("Connected"))));
        const uint8_t lines = comm->LineStatus();
        const struct {
            int panel;
            uint8_t bit;
            const char* text;
        } bits[] = {{2, UCommLine::Dtr, "DTR"},   {3, UCommLine::Dsr, "DSR"},
                    {4, UCommLine::Rts, "RTS"},   {5, UCommLine::Cts, "CTS"},
                    {6, UCommLine::OutputStopped, "XOFF(Tx)"}, {7, UCommLine::XoffSent, "XOFF(Rx)"}};
        // Each set bit fills its own panel: with only Dtr and Cts set, panels 2 and 5 show text
        // and the other line panels stay empty.
        for (const auto& b : bits)
            if (lines & b.bit) StatusPanels[b.panel]->setText(b.text);
    } else {
        ConnectButton->SetCaption(ToQString(SystemManager::Translate(UString("Connect"))));
        StatusPanels[1]->setText(ToQString(SystemManager::Translate(UString("Not Connected"))));
    }
    PauseButton->setEnabled(open);
    FileLoadMenu->setEnabled(open);
    // Connecting and the rate need a port that no one else holds, while pausing and sending a file
    // only need an open one.
    const bool ours = link_.Entry() != nullptr && !HeldElsewhere();
    ConnectButton->setEnabled(ours);
    BaudCombo->setEnabled(ours);
    PauseButton->SetCaption(paused_ ? "Unpause" : "Pause");
}

// Blanks the port and rate boxes while a pipe is open and puts them back afterwards. It runs at
// each status refresh, so the tests for an empty box matter: from the second call on the boxes are
// already blank, and saving them then would lose the values to restore.
void TTerminalForm::ShowPipe(bool pipe) {
    if (pipe) {
        // Also when a pipe held elsewhere is chosen again.
        if (PortCombo->currentIndex() >= 0) portItemBeforePipe_ = PortCombo->currentIndex();
        if (!BaudCombo->currentText().isEmpty()) baudBeforePipe_ = BaudCombo->currentText();
        PortCombo->setPlaceholderText("PIPE");
        PortCombo->setCurrentIndex(-1);
        BaudCombo->setEditText(QString());
    } else if (pipeShown_) {
        // A port chosen meanwhile keeps its own item and rate.
        if (PortCombo->currentIndex() < 0) PortCombo->setCurrentIndex(portItemBeforePipe_);
        if (BaudCombo->currentText().isEmpty()) BaudCombo->setEditText(baudBeforePipe_);
    }
    pipeShown_ = pipe;
}

// Takes what the link has gathered. The status comes first so that it is kept up while paused too;
// data arriving during a pause is thrown away, not held for later.
void TTerminalForm::ServeLink() {
    const uint8_t pending = link_.TakePending();
    if (pending & UCommTerminalLink::State) UpdateStatus();
    if (paused_) {
        link_.Clear();
        return;
    }
    // Binary wins when both modes are ticked.
    const TerminalText::Mode mode = OptionBinaryMenu->isChecked() ? TerminalText::Mode::Binary
                                    : OptionHexMenu->isChecked()  ? TerminalText::Mode::Hex
                                                                  : TerminalText::Mode::Text;
    // The number entered is doubled: 16 gives 32. An entry that is not a number gives 0.
    const uint32_t width = 2u * uint16_t(HexEdit->text().toUInt());
    uint8_t buffer[4096];
    TerminalText::Result any;
    // Empties the link in blocks and merges the results, so that a burst of data scrolls or
    // repaints the page once.
    while (uint32_t n = link_.Pop(buffer, sizeof buffer)) {
        const TerminalText::Result result = text_.Feed(buffer, n, mode, width);
        any.changed |= result.changed;
        any.linesAdded |= result.linesAdded;
    }
    if (any.linesAdded)
        UpdateScroll(true);
    else if (any.changed)
        Repaint();
}

void TTerminalForm::UpdateScroll(bool follow) {
    const int lines = int(text_.Lines().size());
    const int rows = std::max(1, Page->height() / Page->LineHeight());
    // Read before setMaximum, which can pull the value down with it.
    const bool atEnd = VScroll->value() + rows >= VScroll->maximum() + 1;
    VScroll->setMaximum(std::max(0, lines - rows));
    VScroll->setPageStep(std::min(rows, std::max(1, lines)));
    if (lines < rows)
        VScroll->setValue(0);
    else if (follow || atEnd)
        VScroll->setValue(lines - rows);
    Repaint();
}

void TTerminalForm::Repaint() {
    // Only asks for a paint, so several requests in a row end in one.
    if (Page != nullptr) Page->update();
}

void TTerminalForm::PauseButtonClick(QObject*) {
    paused_ = !paused_;
    UpdateStatus();
}

void TTerminalForm::ClearButtonClick(QObject*) {
    text_.Clear();
    UpdateScroll(false);
}

// Asks about an open capture and then about the own port; a port held by others is not mentioned.
// No leaves the item running and goes on, Cancel keeps the form open. A capture closed in the
// first question stays closed even if the second is cancelled.
bool TTerminalForm::FormCloseQuery() {
    const uint32_t buttons = UMessageButton::Yes | UMessageButton::No | UMessageButton::Cancel;
    if (capture_.is_open()) {
        const uint32_t answer = ShowMessageBox(ToUString("The capture file is open, close it now?"),
                                               ToUString("Capture File"), buttons);
        if (answer == UMessageButton::Cancel) return false;
        if (answer == UMessageButton::Yes) StopCapture();
    }
    if (EntryComm() == &own_ && own_.IsOpen()) {
        const uint32_t answer = ShowMessageBox(ToUString("The communications port is open, close it now?"),
                                               ToUString("Communications Port"), buttons);
        if (answer == UMessageButton::Cancel) return false;
        if (answer == UMessageButton::Yes) {
            own_.Close();
            UpdateStatus();
        }
    }
    return true;
}

void TTerminalForm::ExitButtonClick(QObject*) {
    // The form is only hidden, so whatever was answered with No goes on in the background.
    if (FormCloseQuery()) hide();
}

bool TTerminalForm::MayWrite() const {
    return TerminalMayWrite(!HeldElsewhere(), serviceOpen_, Guide().Data().VehicleEngaged);
}

// True when the port may be written now. Otherwise it shows the engaged message or asks for the
// access code and gives false at once, as the answer arrives later in the callback. The key or
// file that led here is not sent afterwards; the operator repeats it once the code is accepted.
bool TTerminalForm::CheckWrite() {
    if (MayWrite()) return true;
    if (Guide().Data().VehicleEngaged) {
        System().ShowMessage(ToUString("Steering is engaged: the port cannot be written"), nullptr, false);
        return false;
    }
    if (EditTextForm == nullptr) return false;
    EditTextForm->EditSecret(
        [this](bool accepted, const UString& entry) {
            if (!accepted) return true;
            System().Back();
            switch (TheServiceAccess().Check(entry)) {
            case ServiceAccess::Result::Open: serviceOpen_ = true; break;
            case ServiceAccess::Result::Locked:
                System().ShowMessage(ToUString("Too many wrong access codes: try again in a minute"), nullptr,
                                     false);
                break;
            case ServiceAccess::Result::Wrong: break;
            }
            return false;
        },
        ToUString("Access Code"));
    return false;
}

void TTerminalForm::Write(const uint8_t* data, uint32_t length) {
    // The length is tested first, so that pasting nothing does not bring up the access code entry.
    if (length == 0 || !CheckWrite()) return;
    if (length == 1)
        link_.Send(data[0]);
    else
        link_.SendBlock(data, length);
}

void TTerminalForm::TypeChar(uint8_t c) {
    if (!CheckWrite()) return;
    link_.Send(c);
    // Only typed characters get the line feed; pasted text and files go out without it.
    if (c == '\r' && OptionCRLFMenu->isChecked()) link_.Send('\n');
}

void TTerminalForm::keyPressEvent(QKeyEvent* event) {
    const QByteArray text = event->text().toLatin1();
    // Keys without text, such as the arrows, are left to the base form.
    if (text.isEmpty()) {
        TPageForm::keyPressEvent(event);
        return;
    }
    for (char c : text)
        TypeChar(uint8_t(c));
}

void TTerminalForm::EditPasteMenuClick() {
    const QByteArray text = QApplication::clipboard()->text().toLatin1();
    Write(reinterpret_cast<const uint8_t*>(text.constData()), uint32_t(text.size()));
}

void TTerminalForm::BreakMenuClick() {
    if (CheckWrite())
        if (UComm* comm = EntryComm(); comm != nullptr && comm->IsOpen()) comm->SendBreak();
    PagePanel->setFocus();
}

// Ends a running capture and appends to the chosen file, so existing content is kept. The mode is
// fixed here: ticking Binary later does not change how this capture is written or ended. If the
// file does not open, no callback is set and the result is false.
bool TTerminalForm::StartCapture(const UString& path) {
    StopCapture();
    captureBinary_ = OptionBinaryMenu->isChecked();
    capture_.open(path.NarrowText(), std::ios::app | (captureBinary_ ? std::ios::binary : std::ios::openmode{}));
    if (!capture_.is_open()) return false;
    captureName_ = path;
    text_.ResetCount();
    if (captureBinary_)
        text_.captureByte = [this](uint8_t b) { capture_.put(char(b)); };
    else
        text_.captureLine = [this](const std::string& line) { capture_ << line << '\n'; };
    UpdateCaptureMenu();
    return true;
}

// May be called without a capture. In text mode the last line held is written out before closing;
// a binary capture has put each byte as it came. The callbacks are then removed so that later data
// no longer reaches the stream.
void TTerminalForm::StopCapture() {
    if (capture_.is_open()) {
        if (!captureBinary_ && !text_.Lines().empty()) capture_ << text_.Lines().back() << '\n';
        capture_.close();
    }
    text_.captureByte = nullptr;
    text_.captureLine = nullptr;
    if (FileSaveMenu != nullptr) UpdateCaptureMenu();
}

void TTerminalForm::UpdateCaptureMenu() {
    const bool on = capture_.is_open();
    FileSaveMenu->setText(on ? "&Close Capture File" : "&Capture to File");
    StatusPanels[8]->setText(on ? "Capturing to file \"" + ToQString(captureName_) + "\"" : QString());
}

void TTerminalForm::FileSaveMenuClick() {
    if (capture_.is_open()) {
        StopCapture();
        return;
    }
    if (!picker_) picker_ = std::make_unique<FilePicker>(this);
    picker_->Save(ToUString("Capture File"), "txt", ToUString(TerminalCaptureName(UDateTime::Now()).c_str()),
                  [this](const UString& path) { StartCapture(path); });
}

void TTerminalForm::FileLoadMenuClick() {
    if (!picker_) picker_ = std::make_unique<FilePicker>(this);
    picker_->Open(ToUString("Load File"), {"txt", "*"}, [this](const UString& path) { SendFile(path); });
}

void TTerminalForm::UploadCancelButtonClick(QObject*) {
    // Only sets the flag; the loop in SendFile sees it before its next line.
    sendCancelled_ = true;
}

// Sends the file line by line and returns when it is through or cancelled; true means it was
// started, not that all of it went out.
bool TTerminalForm::SendFile(const UString& path) {
    if (!CheckWrite()) return false;
    std::ifstream file(path.NarrowText(), std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    // At least 1, because the progress is divided by it.
    const auto size = std::max<std::streamoff>(1, file.tellg());
    file.seekg(0);
    int delayItem = 0;
    for (int i = 0; i < 4; ++i)
        if (LineDelayMenus[i]->isChecked()) delayItem = i;
    sendCancelled_ = false;
    UploadLabel->setText("Sending: " + ToQString(path));
    UploadPanel->show();
    // Pacing only on the terminal's own port, and off again when the send ends.
    UComm* comm = EntryComm();
    // Remembered for the whole send, so that the delay is taken off exactly when it was put on.
    const bool paced = comm == &own_ && own_.IsOpen();
    if (paced) own_.SetLineDelay(TerminalLineDelay(delayItem));
    std::string line;
    unsigned sent = 0;
    while (!sendCancelled_ && std::getline(file, line)) {
        UploadLineLabel->setText(QString::asprintf("Sent %u lines", sent));
        // After a last line without a line end, tellg gives -1, which counts as the full size. At
        // byte 500 of 2000 the bar shows 25.
        const std::streamoff at = file.tellg() < 0 ? size : std::streamoff(file.tellg());
        UploadBar->setValue(int(at * 100 / size));
        // Keeps the window painted and lets the Cancel click arrive; other handlers can run here
        // between two lines too.
        QCoreApplication::processEvents();
        // Files with CR LF ends keep the CR after getline. It is removed so that each line goes
        // out with one CR: "AB" CR LF is sent as "AB" CR, and an empty line as a CR alone.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) link_.SendBlock(reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()));
        link_.Send('\r');
        ++sent;
    }
    if (paced) own_.SetLineDelay(0);
    UploadPanel->hide();
    PagePanel->setFocus();
    return true;
}
