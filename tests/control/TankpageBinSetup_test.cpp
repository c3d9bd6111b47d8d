// The rate module's set-up of a bin, driven through its controls: output modes and their full scales,
// the aux combo, reverse by mode, the input calibration's Calculate (with and without density, refused
// without counts), the output test stopped when the set-up is left.

#include "TankPage.h"

#include "TankRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

namespace {

class BinSetupTest : public TankPageTest {
protected:
    void Open(uint32_t mode = 2) {
        GiveBins(1);
        Bins().At(0).Setup().Output.Mode = mode;
        page_->ShowImplementBins(0, true);
        Push(page_->EditSetupButton);
        ASSERT_EQ(Top(), page_->BinSetupPanel);
    }
    void ChooseOutput(int item) {
        page_->BinSetupOutputCombo->setCurrentIndex(item);
        page_->BinSetupOutputComboSelect(page_->BinSetupOutputCombo);
    }
    void ChooseAux(int item) {
        page_->BinSetupOutputAuxCombo->setCurrentIndex(item);
        page_->BinSetupOutputComboSelect(page_->BinSetupOutputAuxCombo);
    }
    BinSetup::OutputSetup& Output() { return Bins().At(0).Setup().Output; }
};

// Fractions of full scale as volts and back: 0.5 of PWM voltage shows 16.384 V, 40 V is stored as 1.
TEST_F(BinSetupTest, OutputValuesAreShownAndStoredAsFractionsOfFullScale) {
    GiveBins(1);
    Output().Mode = 2;
    Output().Max = 0.5;
    Output().Min = 0.1;
    page_->ShowImplementBins(0, true);
    Push(page_->EditSetupButton);
    EXPECT_EQ(page_->BinSetupOutputCombo->currentText(), "PWM Volt");
    EXPECT_EQ(TextOf(page_->BinSetupOutputMaxEdit), "16.384");
    EXPECT_EQ(TextOf(page_->BinSetupOutputMinEdit), "3.277");
    EXPECT_EQ(TextOf(page_->BinSetupOutputMaxUnitLabel), "V");

    Click(page_->BinSetupOutputMaxEdit);
    KeyNumber("40");
    EXPECT_EQ(Top(), page_->BinSetupPanel);
    EXPECT_DOUBLE_EQ(Output().Max, 1.0);
    EXPECT_DOUBLE_EQ(MirrorBin(0).Setup().Output.Max, 1.0) << "the running bin has it at once";
    EXPECT_TRUE(MirrorBin(0).Setup().Module.UpdateRequest) << "and is asked to update the module";

    // PWM current: 3.2767 A full scale, in amperes.
    ChooseOutput(2);
    EXPECT_EQ(page_->ShownOutputMode(), 3u);
    EXPECT_EQ(TextOf(page_->BinSetupOutputMaxUnitLabel), "A");
    EXPECT_EQ(TextOf(page_->BinSetupOutputMaxEdit), "3.277");
    EXPECT_EQ(MirrorBin(0).Setup().Output.Mode, 3u);
}

// The aux combo sets exactly one of its functions, or none.
TEST_F(BinSetupTest, TheAuxComboSetsOneFunctionOnly) {
    Open();
    ChooseAux(2);
    EXPECT_FALSE(Output().Dump);
    EXPECT_TRUE(Output().Clutch);
    EXPECT_FALSE(Output().Tree);
    ChooseAux(3);
    EXPECT_FALSE(Output().Clutch);
    EXPECT_TRUE(Output().Tree);
    ChooseAux(0);
    EXPECT_FALSE(Output().Dump || Output().Clutch || Output().Tree);
    // Shown: the first set flag wins.
    Output().Clutch = true;
    Output().Dump = true;
    system.Back();
    Push(page_->EditSetupButton);
    EXPECT_EQ(page_->BinSetupOutputAuxCombo->currentIndex(), 1);
}

// Reverse shows for the motor, PVG32 and CNH/JD outputs only; the motor has its own test slider.
TEST_F(BinSetupTest, ReverseAndTheTestSliderByOutputMode) {
    Open(0);
    const struct {
        int item;
        bool reverse;
        bool motor;
    } cases[] = {{0, false, false}, {1, true, true},  {2, false, false}, {3, false, false},
                 {4, false, false}, {5, true, false}, {6, true, false}};
    for (const auto& c : cases) {
        ChooseOutput(c.item);
        EXPECT_EQ(!page_->BinSetupOutputReverseCheck->isHidden(), c.reverse) << c.item;
        EXPECT_EQ(!page_->BinSetupOutputTestMotorPanel->isHidden(), c.motor) << c.item;
        EXPECT_EQ(!page_->BinSetupOutputTestPanel->isHidden(), !c.motor) << c.item;
        EXPECT_EQ(!page_->BinSetupOutputSpanMaxEdit->isHidden(), c.motor) << c.item;
    }
    // A reverse checked in a mode that has none is not stored.
    ChooseOutput(3);
    page_->BinSetupOutputReverseCheck->setChecked(true);
    Push(page_->BinSetupAcceptButton);
    EXPECT_FALSE(Output().Reverse);
}

TEST_F(BinSetupTest, CalculateDividesTheCountsByTheMeasuredAmount) {
    Open();
    EXPECT_EQ(RunningBins().Get(0).State().Counter.PulseTotal, 0u) << "opening the set-up zeroes the counts";
    RunningBins().At(0).State().Counter.PulseTotal = 12000;
    Click(page_->BinSetupInputCalibrateWeightEdit);
    KeyText("3");
    Push(page_->BinSetupInputCalibrateCalculateButton);
    EXPECT_EQ(TextOf(page_->BinSetupInputRatioEdit), "4000.000");
    EXPECT_DOUBLE_EQ(Bins().Get(0).CalibrationFactor(), 4000.0);
    EXPECT_DOUBLE_EQ(MirrorBin(0).CalibrationFactor(), 4000.0);
}

// A product measured in another unit: its density turns the measured amount into the bin's unit.
TEST_F(BinSetupTest, CalculateWithTheProductsDensity) {
    ProductType& product = guide.Data().Products.AddNew();
    product.Title = "Liquid N";
    product.Unit = 2;    // Litre
    product.UnitCal = 4; // kg
    product.Density = 0.8;
    GiveBins(1);
    Bins().At(0).Setup().ProductUID = product.UID;
    HandOver();
    page_->ShowImplementBins(0, true);
    Push(page_->EditSetupButton);
    EXPECT_EQ(TextOf(page_->BinSetupInputCalibrateUnitLabel), "kg");
    RunningBins().At(0).State().Counter.PulseTotal = 12000;
    Click(page_->BinSetupInputCalibrateWeightEdit);
    KeyText("10");
    Push(page_->BinSetupInputCalibrateCalculateButton);
    // 10 kg x 0.8 = 8: 12000 / 8.
    EXPECT_EQ(TextOf(page_->BinSetupInputRatioEdit), "1500.000");
}

// Without counts no factor is stored: a factor of 0 would stop the rate control.
TEST_F(BinSetupTest, CalculateWithoutCountsIsRefused) {
    Open();
    const double before = Bins().Get(0).CalibrationFactor();
    Click(page_->BinSetupInputCalibrateWeightEdit);
    KeyText("3");
    Push(page_->BinSetupInputCalibrateCalculateButton);
    EXPECT_EQ(Message(), "No counts or no weight measured: calibration unchanged");
    CloseMessage();
    EXPECT_EQ(Bins().Get(0).CalibrationFactor(), before);
    EXPECT_GT(MirrorBin(0).CalibrationFactor(), 0);
    // Keyed as 0 it is not stored either.
    Click(page_->BinSetupInputRatioEdit);
    KeyNumber("0");
    EXPECT_EQ(Bins().Get(0).CalibrationFactor(), before);
}

// The output test drives the running bin's output by hand, and stops as soon as the set-up is left, by
// any way.
TEST_F(BinSetupTest, TheOutputTestStopsWhenTheSetupIsLeft) {
    Open(2);
    page_->BinSetupOutputTestTrack->setValue(5);
    page_->BinSetupOutputTestCheck->click();
    EXPECT_EQ(MirrorBin(0).State().RateOutput.Manual, 1);
    EXPECT_DOUBLE_EQ(MirrorBin(0).State().RateOutput.ManualValue, 0.5);
    EXPECT_EQ(TextOf(page_->BinSetupOutputTestLabel), "50%");
    // A message over the set-up, then back.
    system.ShowMessage(UString("Any"), nullptr, false);
    EXPECT_EQ(MirrorBin(0).State().RateOutput.Manual, 0);
    EXPECT_FALSE(page_->BinSetupOutputTestCheck->isChecked());
    CloseMessage();

    // The external button is off once the set-up is accepted.
    page_->BinSetupInputCalibrateCheck->click();
    EXPECT_EQ(MirrorBin(0).State().RateOutput.RemoteRun, 1);
    Push(page_->BinSetupAcceptButton);
    EXPECT_EQ(MirrorBin(0).State().RateOutput.RemoteRun, 0);
    EXPECT_EQ(Top(), page_->BinPanel);
}

TEST_F(BinSetupTest, TheModuleReadingsAndTheBinNumber) {
    GiveBins(2);
    Implement().Setup().Korvex.Serial = 0x05190002;
    page_->ShowImplementBins(1, true);
    Push(page_->EditSetupButton);
    EXPECT_EQ(TextOf(page_->BinSetupBin0Label), "Bin 2");
    EXPECT_EQ(page_->BinSetupBin3Group->title(), "Bin 2 Other");
    EXPECT_EQ(TextOf(page_->BinSetupSerialNoLabel), "1305-0002");
    EXPECT_EQ(TextOf(page_->BinSetupModeLabel), "None");
    Implement().State().Korvex.SupplyVolts = 13.456;
    page_->UpdateDisplay();
    EXPECT_EQ(TextOf(page_->BinSysVoltLabel), "13.46");
}

// Loading shows the speed, fan and pressure inputs from the implement; a keyed value is clamped, stored
// at once and the module asked to update; accept stores the combos.
TEST_F(BinSetupTest, TheSpeedFanAndPressureInputsAreLoadedAndStored) {
    ApplicatorSetup& applicator = Implement().Setup().Applicator;
    applicator.Speed.Ratio = 0.25; // metres per pulse
    applicator.Pressure.SensorType = 7;
    Open(2);
    EXPECT_EQ(TextOf(page_->BinSpeedRatioEdit), "4.000");
    EXPECT_EQ(page_->BinSpeedCombo->currentIndex(), 0);
    EXPECT_EQ(page_->BinFanCombo->currentIndex(), 0) << "no fan";
    EXPECT_EQ(TextOf(page_->BinFanRatioEdit), "0");
    EXPECT_EQ(page_->BinSetupPressureCombo->currentIndex(), 0) << "an unknown sensor type";
    system.Back();

    FanType& fan = Implement().Applicator.Fans.AddNew();
    fan.Ratio = 0.5;
    fan.DCCouple = true;
    applicator.Pressure.SensorType = 2;
    page_->ShowImplementBins(0, true);
    Push(page_->EditSetupButton);
    EXPECT_EQ(TextOf(page_->BinFanRatioEdit), "2.000");
    EXPECT_EQ(page_->BinFanCombo->currentIndex(), 1);
    EXPECT_EQ(page_->BinSetupPressureCombo->currentIndex(), 2);

    Click(page_->BinSpeedRatioEdit);
    KeyNumber("0");
    EXPECT_DOUBLE_EQ(applicator.Speed.Ratio, 100000) << "clamped to 0.00001 pulses a metre";
    EXPECT_TRUE(MirrorBin(0).Setup().Module.UpdateRequest);
    Click(page_->BinFanRatioEdit);
    KeyNumber("50000");
    EXPECT_DOUBLE_EQ(Implement().Applicator.Fans.Get(0).Ratio, 1.0 / 10000);

    page_->BinSpeedCombo->setCurrentIndex(1);
    page_->BinFanCombo->setCurrentIndex(0);
    page_->BinSetupPressureCombo->setCurrentIndex(1);
    Push(page_->BinSetupAcceptButton);
    EXPECT_TRUE(applicator.Speed.Ground);
    EXPECT_FALSE(Implement().Applicator.Fans.Get(0).DCCouple);
    EXPECT_EQ(applicator.Pressure.SensorType, 1u);
    EXPECT_EQ(Implement().Setup().Korvex.PressureSensor, 1u);
}

} // namespace
