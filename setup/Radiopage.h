// The radio page: the location view (the modem's 16 channels by base name, one-touch switch, signal bar)
// and the frequency table (20 channel definitions programmed into the modem and kept in "Radio.ini").
#pragma once

#include "PageForm.h"
#include "RadioData.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTableWidget>

class FilePicker;
class RadioModel;
class TBitBtn;

class TRadioForm : public TPageForm {
    Q_OBJECT
public:
    // How a store to the radio ended.
    enum class StoreResult { Stored, NoModel, OutOfBand, ProgrammingFailed };

    TRadioForm();

    void ShowPage(int kind = 0);

    // The exchange the page works on (not owned) and the settings copy the store writes back to.
    void SetActiveModel(RadioModel* model) { model_ = model; }
    RadioModel* ActiveModel() const { return model_; }
    void SetWriteBack(RadioData* target) { writeBack_ = target; }

    void OpenFrequencyTable();
    void ShowLocations();
    void ShowSignal();
    void ShowFrequencyTable();
    void StoreFrequencyTable();
    StoreResult StoreToRadio();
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

private:
    void ProgramChannel();
    void ShowMessageText(const char* text);
    void HideMessage();
    void SetCell(int row, int column, const std::string& text);
    UString RadioIniPath() const;

    RadioData radio_;
    RadioData* writeBack_ = nullptr;
    RadioModel* model_ = nullptr;
    uint8_t receiver_ = 0;
    int editRow_ = -1;
    int editColumn_ = -1;
    bool filling_ = false;
};

extern TRadioForm* RadioForm;
