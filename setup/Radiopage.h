// The radio page: the location view (the modem's 16 channels by base name, one-touch switch, signal bar)
// and the frequency table (20 channel definitions programmed into the modem and kept in "Radio.ini").
#pragma once

#include "PageForm.h"
#include "RadioData.h"
#include "RadioSession.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTableWidget>

class FilePicker;
class QTimer;
class RadioModel;
class TBitBtn;

class TRadioForm : public TPageForm {
    Q_OBJECT
public:
    // How a store to the radio ended: Started while the radio is being programmed, then Stored or
    // ProgrammingFailed.
    enum class StoreResult { None, Started, Stored, NoModel, OutOfBand, ProgrammingFailed, SaveFailed };

    TRadioForm();
    ~TRadioForm() override;

    // The location view of receiver kind (0 vehicle, 1 implement, above 1 the base receiver).
    void ShowPage(int kind = 0);

    // The exchange the page works on: its own (the location view) or the GNSS page's (the frequency
    // table), and the settings copy the store writes back to.
    void SetSession(RadioSession* session) { session_ = session; }
    RadioSession* Session() const { return session_; }
    RadioModel* ActiveModel() const { return session_ != nullptr ? session_->Model() : nullptr; }
    RadioSession& OwnSession() { return own_; }
    void SetWriteBack(RadioData* target) { writeBack_ = target; }
    // The engine the location view's own exchange asks (the façade's unless set).
    void SetEngine(RadioSession::Engine engine) { engine_ = std::move(engine); }

    // The location view's exchange with the receiver's radio, stepped by RadioTimer.
    void OpenLocations(uint8_t receiver);
    void RadioTimerTimer();
    void OpenFrequencyTable();
    void ShowLocations();
    void ShowSignal();
    void ShowFrequencyTable();
    void StoreFrequencyTable();
    StoreResult StoreToRadio();
    StoreResult LastStore() const { return lastStore_; }
    const RadioData& Radio() const { return radio_; }

    void BackButtonClick(QObject* sender);
    void LocationGridSelectCell(int row);
    void LocationUpButtonClick(QObject* sender);
    void LocationDownButtonClick(QObject* sender);
    void LocRadioAutoCheckClick(QObject* sender);
    void FrequencyGridClick();
    bool CellAnswer(bool accepted, const UString& text);
    void ChannelAcceptButtonClick(QObject* sender);
    void ChannelCancelButtonClick(QObject* sender);
    void ChannelLoadButtonClick(QObject* sender);
    void ChannelSaveButtonClick(QObject* sender);
    // The picker's answers: a settings file into the table (nothing goes to the radio), the table to one.
    void LoadFile(const UString& path);
    bool SaveFile(const UString& path);

    QFrame* LocationPanel = nullptr;
    QLabel* Label29 = nullptr;
    QFrame* LocSignalBoxShape = nullptr;
    QFrame* LocSignalShape = nullptr;
    QLabel* Label7 = nullptr;
    QTableWidget* LocationGrid = nullptr;
    QCheckBox* LocRadioAutoCheck = nullptr;
    QFrame* LocationMenu = nullptr;
    TBitBtn* LocationUpButton = nullptr;
    TBitBtn* LocationDownButton = nullptr;
    TBitBtn* BackButton = nullptr;

    QFrame* ChannelPanel = nullptr;
    QLabel* Label2 = nullptr;
    QTableWidget* FrequencyGrid = nullptr;
    QFrame* ChannelMenu = nullptr;
    TBitBtn* ChannelAcceptButton = nullptr;
    TBitBtn* ChannelSaveButton = nullptr;
    TBitBtn* ChannelLoadButton = nullptr;
    TBitBtn* ChannelCancelButton = nullptr;

    FilePicker* Dialog = nullptr;

    QFrame* BlankPanel = nullptr;
    QFrame* BlankMenu = nullptr;
    QTimer* RadioTimer = nullptr;

private:
    void ProgramChannel();
    // The page's own panels taken off the page stack.
    void LeavePages();
    void ShowMessageText(const char* text);
    void HideMessage();
    void SetCell(int row, int column, const std::string& text);
    UString RadioIniPath() const;

    RadioData radio_;
    RadioData* writeBack_ = nullptr;
    RadioSession* session_ = nullptr;
    RadioSession own_;
    RadioSession::Engine engine_;
    RadioSession::Stage shown_ = RadioSession::Stage::Idle;
    StoreResult lastStore_ = StoreResult::None;
    uint8_t receiver_ = 0;
    int editRow_ = -1;
    int editColumn_ = -1;
    bool filling_ = false;
    bool stepping_ = false;
    std::size_t depth_ = 0; // the page stack's depth with the exchange's own page on top
};

extern TRadioForm* RadioForm;
