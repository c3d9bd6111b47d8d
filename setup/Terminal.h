#pragma once

#include "PageForm.h"
#include "TerminalText.h"
#include "UComm.h"
#include "UCommTerminalLink.h"

#include <QWidget>

#include <fstream>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QScrollBar;
class QTimer;
class TBitBtn;
class FilePicker;

// The communications terminal: watches any serial port of the program through the terminal link and
// drives its own port, or a port the program holds once the service code was given and steering is off.
class TTerminalForm : public TPageForm {
    Q_OBJECT
public:
    TTerminalForm();
    ~TTerminalForm() override;

    // Shows the window.
    void ShowPage(int kind = 0);

    void SelectPort();
    void UpdateStatus();
    void ServeLink();
    void UpdateScroll(bool follow);
    void UpdateCaptureMenu();

    void ConnectButtonClick(QObject* sender);
    void PauseButtonClick(QObject* sender);
    void ClearButtonClick(QObject* sender);
    void ExitButtonClick(QObject* sender);
    // Asks about an open capture file and the terminal's own open port; false keeps the window.
    bool FormCloseQuery();
    void PortComboChange();
    void BreakMenuClick();
    void EditPasteMenuClick();
    void FileSaveMenuClick();
    void FileLoadMenuClick();
    void UploadCancelButtonClick(QObject* sender);
    // Each typed character goes to the port.
    void TypeChar(uint8_t c);

    // Capture to the path; false when it cannot be opened.
    bool StartCapture(const UString& path);
    void StopCapture();
    // Sends the text file line by line with the ticked delay; false when it cannot be read or the
    // port may not be written.
    bool SendFile(const UString& path);

    // Writes to the chosen port are allowed now (asks nothing).
    bool MayWrite() const;
    // The service code was accepted on this showing.
    bool ServiceOpen() const { return serviceOpen_; }
    void SetServiceOpen(bool open) { serviceOpen_ = open; }

    const TerminalText& Text() const { return text_; }
    UCommTerminalLink& Link() { return link_; }
    UComm& OwnPort() { return own_; }
    uint8_t PortIndex() const { return portIndex_; }

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class PageView;
    void Build();
    bool HeldElsewhere() const;
    UComm* EntryComm() const;
    // Asks for the service code when writes need it; runs then when they are allowed.
    bool CheckWrite();
    void Write(const uint8_t* data, uint32_t length);
    void Repaint();
    // The port and baud boxes show "PIPE" and no rate while a named pipe is open, and the chosen port
    // and its rate again after.
    void ShowPipe(bool pipe);

    QFrame* Panel1 = nullptr;
    QComboBox* PortCombo = nullptr;
    QComboBox* BaudCombo = nullptr;
    TBitBtn* ConnectButton = nullptr;
    TBitBtn* PauseButton = nullptr;
    TBitBtn* ClearButton = nullptr;
    QLineEdit* HexEdit = nullptr;
    TBitBtn* ExitButton = nullptr;
    QLabel* FileLabel = nullptr;
    QFrame* StatusBar = nullptr;
    QLabel* StatusPanels[9] = {};
    QFrame* PagePanel = nullptr;
    PageView* Page = nullptr;
    QScrollBar* VScroll = nullptr;
    QScrollBar* HScroll = nullptr;
    QFrame* UploadPanel = nullptr;
    QLabel* UploadLabel = nullptr;
    QLabel* UploadLineLabel = nullptr;
    TBitBtn* UploadCancelButton = nullptr;
    QProgressBar* UploadBar = nullptr;
    QTimer* Timer = nullptr;
    QMenuBar* MainMenu = nullptr;
    QAction* FileSaveMenu = nullptr;
    QAction* FileLoadMenu = nullptr;
    QAction* BreakMenu = nullptr;
    QAction* LineDelayMenus[4] = {};
    QAction* OptionReceiveMenu = nullptr;
    QAction* OptionSentMenu = nullptr;
    QAction* OptionHexMenu = nullptr;
    QAction* OptionBinaryMenu = nullptr;
    QAction* OptionCRLFMenu = nullptr;

    UComm own_;
    UCommTerminalLink link_;
    TerminalText text_;
    std::ofstream capture_;
    bool captureBinary_ = false;
    UString captureName_;
    std::unique_ptr<FilePicker> picker_;
    uint8_t portIndex_ = 0;
    bool paused_ = false;
    bool sendCancelled_ = false;
    bool serviceOpen_ = false;
    bool pipeShown_ = false;
    int portItemBeforePipe_ = 0;
    QString baudBeforePipe_;
};

extern TTerminalForm* TerminalForm;
