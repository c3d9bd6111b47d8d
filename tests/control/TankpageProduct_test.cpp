// The standard product list, the product editor and the refill calculator, driven through their controls.

#include "TankPage.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>

namespace {

class ProductTest : public TankPageTest {
protected:
    ProductList& Products() { return guide.Data().Products; }
    ProductType& Add(const char* title, uint8_t unit = 2) {
        ProductType& product = Products().AddNew();
        product.Title = title;
        product.Unit = unit;
        return product;
    }
    // The product list page from the bin panel.
    void OpenList() {
        page_->ShowImplementBins(0, true);
        Push(page_->ManageProductListButton);
        ASSERT_EQ(Top(), page_->ProductListPanel);
    }
    void EditRow(int row) {
        page_->ProductListGrid->setCurrentCell(row, 0);
        Push(page_->ProductListEditButton);
        ASSERT_EQ(Top(), page_->ProductPanel);
    }
};

// Accepting merges by identifier: a renamed product keeps its place, and the bin that names it keeps it.
TEST_F(ProductTest, AcceptMergesByIdentifier) {
    ProductType& urea = Add("Urea", 4);
    Add("Water");
    GiveBins(1);
    Bins().At(0).Setup().ProductUID = urea.UID;
    const uint32_t uid = urea.UID;
    OpenList();
    EXPECT_EQ(page_->ProductListGrid->rowCount(), 2);
    EditRow(0);
    EXPECT_EQ(TextOf(page_->ProductProductEdit), "Urea");
    EXPECT_TRUE(page_->ProductProductCombo->isHidden()) << "from the list the title is edited as text";
    page_->ProductProductEdit->setText("Urea 46");
    page_->ProductRateEdit->setText("80");
    Push(page_->ProductAcceptButton);
    EXPECT_EQ(Top(), page_->ProductListPanel);
    ASSERT_EQ(Products().Count(), 2u);
    EXPECT_EQ(Products().Get(0).UID, uid);
    EXPECT_EQ(Products().Get(0).Title, UString("Urea 46"));
    EXPECT_EQ(Products().Get(0).Rate, 80);
    EXPECT_EQ(TankParts::CellText(page_->ProductListGrid, 0, 0).toStdString(), "Urea 46");
    Push(page_->ProductListBackButton);
    EXPECT_EQ(page_->ProductCombo->currentText(), "Urea 46");
}

// A title another product already has is refused: two products of one title could not be told apart.
TEST_F(ProductTest, ATitleAlreadyUsedIsRefused) {
    Add("Urea");
    Add("Water");
    GiveBins(1);
    OpenList();
    EditRow(1);
    page_->ProductProductEdit->setText("urea");
    Push(page_->ProductAcceptButton);
    EXPECT_EQ(Message(), "Product name already used");
    CloseMessage();
    EXPECT_EQ(Top(), page_->ProductPanel) << "still editing";
    EXPECT_EQ(Products().Get(1).Title, UString("Water"));
    // Cancelled, nothing changed.
    Push(page_->ProductCancelButton);
    EXPECT_EQ(Top(), page_->ProductListPanel);
    EXPECT_FALSE(page_->EditingProduct());
    EXPECT_EQ(Products().Count(), 2u);
}

TEST_F(ProductTest, AddingToAnEmptyListEditsANewDefaultProduct) {
    GiveBins(1);
    OpenList();
    EXPECT_TRUE(page_->ProductListGrid->isHidden());
    EXPECT_FALSE(Shows(page_->ProductListEditButton));
    Push(page_->ProductListAddButton);
    EXPECT_EQ(Top(), page_->ProductPanel);
    ASSERT_EQ(Products().Count(), 1u);
    EXPECT_EQ(TextOf(page_->ProductProductEdit), "Default");
    Push(page_->ProductAcceptButton);
    EXPECT_FALSE(page_->ProductListGrid->isHidden());
    EXPECT_EQ(TankParts::CellText(page_->ProductListGrid, 0, 0).toStdString(), "Default");
}

TEST_F(ProductTest, DeletingAProductAsksFirst) {
    Add("Urea");
    Add("Water");
    GiveBins(1);
    OpenList();
    page_->ProductListGrid->setCurrentCell(0, 0);
    Push(page_->ProductListDeleteButton);
    ASSERT_TRUE(MessageShown());
    Press(Replacement(PCForm->NotifyAcceptButton));
    ASSERT_EQ(Products().Count(), 1u);
    EXPECT_EQ(Products().Get(0).Title, UString("Water"));
    EXPECT_EQ(page_->ProductListGrid->rowCount(), 1);
}

// The refill calculator: by volume the area is the volume over the bin's rate, and with a rate of 0.001
// or less none; each of the bin's own products gets its amount.
TEST_F(ProductTest, TheRefillCalculator) {
    GiveBins(1);
    BinSetup& setup = Bins().At(0).Setup();
    setup.Rate.Area = 100;
    ProductType& seed = setup.Products.AddNew();
    seed.Unit = 4;
    seed.Rate = 50;
    ProductType& wetter = setup.Products.AddNew();
    wetter.Unit = 1; // percent
    wetter.Rate = 2;
    page_->ShowImplementBins(0, true);
    Push(page_->EditCalculateButton);
    EXPECT_EQ(Top(), page_->FillPanel);
    EXPECT_EQ(TextOf(page_->FillVolumeEdit), "1000");
    EXPECT_EQ(TextOf(page_->FillAreaEdit), "0");
    page_->FillPageControl->setCurrentIndex(0);
    page_->FillVolumeEdit->setText("500");
    Push(page_->FillButton);
    EXPECT_EQ(Top(), page_->BinPanel);
    EXPECT_DOUBLE_EQ(setup.Products.Get(0).Refill, 50 * 5.0);  // 500 L over 100 L/ha: 5 ha
    EXPECT_DOUBLE_EQ(setup.Products.Get(1).Refill, 2 * 500 * 0.01);

    setup.Rate.Area = 0.001;
    Push(page_->EditCalculateButton);
    page_->FillPageControl->setCurrentIndex(0);
    page_->FillVolumeEdit->setText("500");
    Push(page_->FillButton);
    EXPECT_EQ(setup.Products.Get(0).Refill, 0);
    EXPECT_DOUBLE_EQ(setup.Products.Get(1).Refill, 10);

    // By area.
    setup.Rate.Area = 100;
    Push(page_->EditCalculateButton);
    page_->FillPageControl->setCurrentIndex(1);
    page_->FillAreaEdit->setText("2");
    Push(page_->FillButton);
    EXPECT_DOUBLE_EQ(setup.Products.Get(0).Refill, 100);
    EXPECT_DOUBLE_EQ(setup.Products.Get(1).Refill, 2 * 200 * 0.01);
}

TEST_F(ProductTest, WithNoBinTheCalculatorDoesNotOpen) {
    page_->ShowImplementBins(0, true);
    page_->EditCalculateButtonClick(page_->EditCalculateButton);
    EXPECT_EQ(Message(), "No Bins Defined");
    CloseMessage();
    EXPECT_NE(Top(), page_->FillPanel);
}

// A primary unit chosen while the calibration unit is "None" becomes the calibration unit too; one
// already set stays.
TEST_F(ProductTest, ThePrimaryUnitFillsAnUnsetCalibrationUnit) {
    ProductType& urea = Add("Urea", 2);
    urea.UnitCal = 0;
    GiveBins(1);
    OpenList();
    EditRow(0);
    EXPECT_EQ(page_->ProductCalUnitCombo->currentIndex(), 2) << "filled as the editor opens";
    page_->ProductCalUnitCombo->setCurrentIndex(0);
    page_->ProductUnitCombo->setCurrentIndex(4);
    page_->ProductUnitComboChange(page_->ProductUnitCombo);
    EXPECT_EQ(page_->ProductCalUnitCombo->currentIndex(), 4);
    page_->ProductUnitCombo->setCurrentIndex(2);
    page_->ProductUnitComboChange(page_->ProductUnitCombo);
    EXPECT_EQ(page_->ProductCalUnitCombo->currentIndex(), 4);
    Push(page_->ProductAcceptButton);
    EXPECT_EQ(Products().Get(0).Unit, 2);
    EXPECT_EQ(Products().Get(0).UnitCal, 4);
}

// Deleting the product a bin names leaves the bin showing "Undefined".
TEST_F(ProductTest, ABinWhoseProductIsDeletedShowsUndefined) {
    ProductType& urea = Add("Urea", 4);
    GiveBins(1);
    Bins().At(0).Setup().ProductUID = urea.UID;
    OpenList();
    page_->ProductListGrid->setCurrentCell(0, 0);
    Push(page_->ProductListDeleteButton);
    Press(Replacement(PCForm->NotifyAcceptButton));
    ASSERT_EQ(Products().Count(), 0u);
    Push(page_->ProductListBackButton);
    EXPECT_EQ(Top(), page_->BinPanel);
    EXPECT_EQ(page_->ProductCombo->currentIndex(), -1);
    EXPECT_EQ(page_->ProductCombo->placeholderText(), "Undefined");
    EXPECT_EQ(Bins().Get(0).Setup().Unit, 4) << "the bin keeps its unit";
}

} // namespace
