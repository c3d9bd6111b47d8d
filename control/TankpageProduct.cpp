// The tank page's product editor, the standard product list and the refill calculator. The standard list
// is the system's one list of products; bins name a product by its identifier, so an edit here changes it
// for every bin that names it.

#include "GPSFarm.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "Tankpage.h"
#include "TankRules.h"
#include "TankpageParts.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace TankParts;

namespace {

// Returned by reference into the guide's data, so a change made through it changes the standard
// list itself. Handlers that must be able to cancel work on a copy of a product.
ProductList& Products() { return Guide().Data().Products; }

// The grid's current row as an index into the standard list, or -1 when there is no current row or
// it lies past the end of the list. Callers test for -1 before they call Get.
int SelectedRow(const QTableWidget* grid) {
    const int row = grid->currentRow();
    return row >= 0 && uint32_t(row) < Products().Count() ? row : -1;
}

// Refills a unit box so that its item index equals the index into ProductUnits; the stored unit
// number depends on that order. The blocker holds back the box's signals while it is emptied and
// refilled. A unit beyond the table is not selected, so the box stays on the first item.
void FillUnits(QComboBox* combo, uint8_t unit) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (uint16_t i = 0; i < ProductUnitCount(); ++i)
        combo->addItem(ToQString(System().Translate(UString(ProductUnits[i].Name))));
    if (unit < combo->count()) combo->setCurrentIndex(unit);
}

} // namespace

// Builds three pages, each a panel and a bottom bar that are later passed together to PushPage:
// the product editor, the standard list and the refill calculator. Parents own the widgets, so
// nothing is deleted here. The other methods use these pointers unchecked, so this must run before
// them.
void TTankForm::CreateProductPanels() {
    // Makes an edit box that opens the system's input on a click. Tag 1 is for the numeric fields,
    // 0 for names, suppliers, batches and dates, which take free text.
    const auto keyed = [](QWidget* parent, const char* name, int tag) {
        return Edit(parent, name, [](QObject* s) { System().EditClick(s); }, tag);
    };

    ProductPanel = PagePanel(this, "ProductPanel");
    auto* editor = new QGridLayout(ProductPanel);
    ProductProductEdit = keyed(ProductPanel, "ProductProductEdit", 0);
    ProductProductCombo = Combo(ProductPanel, "ProductProductCombo");
    // The name is typed on the text keyboard into the box, or one of the list is chosen.
    ProductProductCombo->setEditable(true);
    connect(ProductProductCombo, &QComboBox::activated, this,
            [this](int) { ProductProductComboSelect(ProductProductCombo); });
    ProductProductButton = Button(ProductPanel, "ProductProductButton", "Edit Name", 110, 40);
    ProductProductButton->OnClick = [this](QObject* s) { ProductProductButtonClick(s); };
    auto* title = new QHBoxLayout;
    title->addWidget(ProductProductEdit);
    title->addWidget(ProductProductCombo, 1);
    title->addWidget(ProductProductButton);
    editor->addWidget(new QLabel("Product:"), 0, 0);
    editor->addLayout(title, 0, 1, 1, 2);
    ProductRateEdit = keyed(ProductPanel, "ProductRateEdit", 1);
    ProductRateUnitLabel = Label(ProductPanel, "ProductRateUnitLabel", QString());
    ProductUnitCombo = Combo(ProductPanel, "ProductUnitCombo");
    // The activated signal comes only from a choice by the user, not from setCurrentIndex. Code
    // that sets a unit box itself must therefore call the change handler to bring the labels up to
    // date.
    connect(ProductUnitCombo, &QComboBox::activated, this, [this](int) { ProductUnitComboChange(ProductUnitCombo); });
    ProductCalUnitCombo = Combo(ProductPanel, "ProductCalUnitCombo");
    connect(ProductCalUnitCombo, &QComboBox::activated, this,
            [this](int) { ProductCalUnitComboChange(ProductCalUnitCombo); });
    ProductDensityEdit = keyed(ProductPanel, "ProductDensityEdit", 1);
    ProductDensityLabel = Label(ProductPanel, "ProductDensityLabel", QString());
    ProductCostEdit = keyed(ProductPanel, "ProductCostEdit", 1);
    ProductRefillEdit = keyed(ProductPanel, "ProductRefillEdit", 1);
    ProductSupplierEdit = keyed(ProductPanel, "ProductSupplierEdit", 0);
    ProductBatchEdit = keyed(ProductPanel, "ProductBatchEdit", 0);
    ProductManufactureEdit = keyed(ProductPanel, "ProductManufactureEdit", 0);
    ProductWithholdingEdit = keyed(ProductPanel, "ProductWithholdingEdit", 1);
    Row(editor, 1, "Typical Application Rate:", ProductRateEdit, ProductRateUnitLabel);
    Row(editor, 2, "Primary Unit:", ProductUnitCombo);
    Row(editor, 3, "Calibration Unit:", ProductCalUnitCombo);
    Row(editor, 4, "Bulk Density Ratio:", ProductDensityEdit, ProductDensityLabel);
    Row(editor, 5, "$/Unit:", ProductCostEdit);
    Row(editor, 6, "Tank/Bin Fill Amount:", ProductRefillEdit);
    Row(editor, 7, "Retail Supplier:", ProductSupplierEdit);
    Row(editor, 8, "Batch #:", ProductBatchEdit);
    Row(editor, 9, "Manufacture Date:", ProductManufactureEdit);
    Row(editor, 10, "Withholding Days:", ProductWithholdingEdit);
    // Rows 0 to 10 hold the fields; the empty row 11 takes the spare height and keeps them
    // together at the top.
    editor->setRowStretch(11, 1);
    editor->setColumnStretch(1, 1);
    ProductMenu = Bar(this, "ProductMenu");
    ProductAcceptButton = BarButton(ProductMenu, "ProductAcceptButton", "=Accept", "1", 0);
    ProductCancelButton = BarButton(ProductMenu, "ProductCancelButton", "=Cancel", "2", 1);
    ProductProductListButton = BarButton(ProductMenu, "ProductProductListButton", "=ArrowEdit", "3", 2);
    ProductAcceptButton->OnClick = [this](QObject* s) { ProductAcceptButtonClick(s); };
    ProductCancelButton->OnClick = [this](QObject* s) { ProductCancelButtonClick(s); };
    ProductProductListButton->OnClick = [this](QObject* s) { ProductProductListButtonClick(s); };

    ProductListPanel = PagePanel(this, "ProductListPanel");
    auto* list = new QGridLayout(ProductListPanel);
    list->addWidget(Label(ProductListPanel, "ProductListTitleLabel", "Standard Product List"), 0, 0, 1, 2);
    ProductListGrid = Grid(ProductListPanel, "ProductListGrid");
    ProductListGrid->setColumnCount(1);
    ProductListGrid->horizontalHeader()->setStretchLastSection(true);
    // The handlers work on one current row, so the grid selects whole rows and one at a time.
    ProductListGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ProductListGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid spans rows 1 and 2 so that the up and down buttons can stand one above the other
    // beside it.
    list->addWidget(ProductListGrid, 1, 0, 2, 1);
    ProductListUpButton = Button(ProductListPanel, "ProductListUpButton", "=ArrowUp", 76, 76);
    ProductListDownButton = Button(ProductListPanel, "ProductListDownButton", "=ArrowDown", 76, 76);
    ProductListUpButton->OnClick = [this](QObject* s) { ProductListUpButtonClick(s); };
    ProductListDownButton->OnClick = [this](QObject* s) { ProductListDownButtonClick(s); };
    list->addWidget(ProductListUpButton, 1, 1);
    list->addWidget(ProductListDownButton, 2, 1);
    list->setColumnStretch(0, 1);
    ProductListMenu = Bar(this, "ProductListMenu");
    ProductListBackButton = BarButton(ProductListMenu, "ProductListBackButton", "=MenuBack", "1", 0);
    ProductListAddButton = BarButton(ProductListMenu, "ProductListAddButton", "=AddNew", "2", 1);
    ProductListEditButton = BarButton(ProductListMenu, "ProductListEditButton", "=ArrowEdit", "3", 2);
    ProductListDeleteButton = BarButton(ProductListMenu, "ProductListDeleteButton", "=Delete", "4", 3);
    ProductListBackButton->OnClick = [this](QObject* s) { ProductListBackButtonClick(s); };
    ProductListAddButton->OnClick = [this](QObject* s) { ProductListAddButtonClick(s); };
    ProductListEditButton->OnClick = [this](QObject* s) { ProductListEditButtonClick(s); };
    ProductListDeleteButton->OnClick = [this](QObject* s) { ProductListDeleteButtonClick(s); };

    FillPanel = PagePanel(this, "FillPanel");
    auto* fill = new QVBoxLayout(FillPanel);
    fill->addWidget(Label(FillPanel, "FillTitleLabel", "Calculate individual Product Refill amounts"));
    FillPageControl = new QTabWidget(FillPanel);
    FillPageControl->setObjectName("FillPageControl");
    QFrame* byVolume = Panel(FillPageControl, "FillVolumeSheet");
    auto* volume = new QGridLayout(byVolume);
    FillVolumeEdit = keyed(byVolume, "FillVolumeEdit", 1);
    Row(volume, 0, "Volume:", FillVolumeEdit, new QLabel("L"));
    volume->setRowStretch(1, 1);
    QFrame* byArea = Panel(FillPageControl, "FillAreaSheet");
    auto* area = new QGridLayout(byArea);
    FillAreaEdit = keyed(byArea, "FillAreaEdit", 1);
    Row(area, 0, "Area:", FillAreaEdit, new QLabel("ha"));
    area->setRowStretch(1, 1);
    // The tab order matters: FillButtonClick takes index 1 as the area tab, so volume must be
    // added first.
    FillPageControl->addTab(byVolume, "By Volume");
    FillPageControl->addTab(byArea, "By Area");
    fill->addWidget(FillPageControl, 1);
    FillMenu = Bar(this, "FillMenu");
    BitBtn4 = BarButton(FillMenu, "BitBtn4", "=MenuBack", "1", 0);
    FillButton = BarButton(FillMenu, "FillButton", "=Calculator", "2", 1);
    // Leaving the calculator shares the editor's cancel handler, which goes back and clears
    // editProduct_. No refill amount is written on this way out.
    BitBtn4->OnClick = [this](QObject* s) { ProductCancelButtonClick(s); };
    FillButton->OnClick = [this](QObject* s) { FillButtonClick(s); };
}

// The standard product list.

void TTankForm::ManageProductListButtonClick(QObject*) {
    RefreshProductList();
    System().PushPage(ProductListPanel, ProductListMenu);
}

// Rebuilds the grid from the standard list, one row per product in list order, so that a row
// number is also a list index. Call it after a product is added, removed or renamed, or the rows
// and the list drift apart.
void TTankForm::RefreshProductList() {
    const ProductList& products = Products();
    const bool any = products.Count() > 0;
    // Read before the row count changes, because shrinking the grid can move the current row.
    const int row = ProductListGrid->currentRow();
    ProductListGrid->setRowCount(int(products.Count()));
    for (uint32_t i = 0; i < products.Count(); ++i)
        SetCell(ProductListGrid, int(i), 0, ToQString(products.Get(i).Title));
    // Keeps the selection near its old place: with row 4 of five deleted, the clamp gives 3, and
    // with no selection, -1 gives 0. An empty list is skipped, since the upper bound would be -1,
    // below the lower bound, which std::clamp does not allow.
    if (any) ProductListGrid->setCurrentCell(std::clamp(row, 0, int(products.Count()) - 1), 0);
    ProductListGrid->setVisible(any);
    for (TBitBtn* button : {ProductListUpButton, ProductListDownButton, ProductListEditButton, ProductListDeleteButton})
        SetButtonVisible(button, any);
}

void TTankForm::ProductListEditButtonClick(QObject*) {
    const int row = SelectedRow(ProductListGrid);
    if (row < 0) return;
    // The editor works on a copy, so the list entry stays as it was until Accept writes the copy
    // back by UID.
    editProduct_ = Products().Get(uint32_t(row));
    // Set before ExchangeProduct, which uses it to choose the plain name box over the product box
    // and to hide the button that would open the list again.
    editingFromList_ = true;
    ExchangeProduct(false, *editProduct_);
    System().PushPage(ProductPanel, ProductMenu);
}

void TTankForm::ProductListAddButtonClick(QObject* sender) {
    // The product joins the list before the editor opens. The grid must be refreshed before its
    // last row can be made current, and the edit handler then opens whatever row is current.
    Products().AddNew();
    RefreshProductList();
    ProductListGrid->setCurrentCell(int(Products().Count()) - 1, 0);
    ProductListEditButtonClick(sender);
}

void TTankForm::ProductListDeleteButtonClick(QObject*) {
    const int row = SelectedRow(ProductListGrid);
    if (row < 0) return;
    // The UID is captured rather than the row, because the answer comes through a callback and the
    // row could by then belong to another product. The callback looks the UID up again and deletes
    // nothing if it is gone.
    const uint32_t uid = Products().Get(uint32_t(row)).UID;
    System().ShowMessage(System().Translate(UString("Confirm Delete Product?")),
                         [this, uid](bool yes) {
                             if (!yes) return;
                             const int32_t found = Products().FindByUid(uid);
                             if (found >= 0) Products().DeleteAt(uint32_t(found));
                             RefreshProductList();
                         },
                         true);
}

// Moves the selection, not the product. Row 0 and no selection (-1) both leave it unchanged.
void TTankForm::ProductListUpButtonClick(QObject*) {
    const int row = SelectedRow(ProductListGrid);
    if (row > 0) ProductListGrid->setCurrentCell(row - 1, 0);
}

void TTankForm::ProductListDownButtonClick(QObject*) {
    const int row = SelectedRow(ProductListGrid);
    // The row is tested for -1 before the cast to unsigned, and the last row does not move: with
    // three products, row 2 gives 3 < 3, which is false.
    if (row >= 0 && uint32_t(row) + 1 < Products().Count()) ProductListGrid->setCurrentCell(row + 1, 0);
}

// Leaves the list for the page that opened it. Editing from the list replaces editProduct_, so the
// product set aside in savedProduct_ is put back here; if none was set aside, editProduct_ becomes
// empty and the editor is not refilled.
void TTankForm::ProductListBackButtonClick(QObject*) {
    editProduct_ = savedProduct_;
    savedProduct_.reset();
    // Cleared before ExchangeProduct so that the editor shows the product box again and rebuilds
    // its titles, which may have changed in the list.
    editingFromList_ = false;
    if (editProduct_) ExchangeProduct(false, *editProduct_);
    // Adding and deleting in the list do not save by themselves; the settings are saved here, on
    // leaving it.
    System().SaveSettings(true);
    RefreshBinPanel();
    System().Back();
}

// The product editor.

void TTankForm::ProductAcceptButtonClick(QObject*) {
    if (!editProduct_) return;
    // The boxes are read into a second copy, so a refused title leaves both editProduct_ and the
    // list untouched and the editor open for another try.
    ProductType edited = *editProduct_;
    ExchangeProduct(true, edited);
    ProductList& products = Products();
    // Bins name their product by identifier: two products of one title could not be told apart in the
    // product box, and merging by title would take another product's place.
    const UString title = edited.Title.LowerCase();
    // Titles are compared without regard to case, so "Urea" and "UREA" clash. The product's own
    // UID is passed over, which lets it keep its title or change only the case.
    for (uint32_t i = 0; i < products.Count(); ++i) {
        const ProductType& other = products.Get(i);
        if (other.UID != edited.UID && other.Title.LowerCase() == title) {
            System().ShowMessage(System().Translate(UString("Product name already used")), nullptr, false);
            return;
        }
    }
    // A product still in the list is overwritten in place and keeps its position. One whose UID is
    // not found is appended, and the assignment replaces everything AddNew filled in, the UID
    // included.
    const int32_t found = products.FindByUid(edited.UID);
    if (found >= 0)
        products.Get(uint32_t(found)) = edited;
    else
        products.AddNew() = edited;
    editProduct_.reset();
    RefreshProductList();
    RefreshBinPanel();
    System().Back();
}

void TTankForm::ProductCancelButtonClick(QObject*) {
    System().Back();
    editProduct_.reset();
}

void TTankForm::ProductProductButtonClick(QObject*) { System().EditClick(ProductProductCombo); }

void TTankForm::ProductProductListButtonClick(QObject*) {
    if (!editProduct_) return;
    savedProduct_ = editProduct_;
    ProductType scratch = *editProduct_;
    ExchangeProduct(true, scratch);
    editProduct_ = scratch;
    RefreshProductList();
    System().PushPage(ProductListPanel, ProductListMenu);
}

void TTankForm::ProductProductComboSelect(QObject*) {
    const int index = ProductProductCombo->currentIndex();
    if (!editProduct_ || index < 0 || uint32_t(index) >= Products().Count()) return;
    // Every field but the title from the chosen product.
    previewProduct_ = true;
    ProductType chosen = Products().Get(uint32_t(index));
    ExchangeProduct(false, chosen);
    previewProduct_ = false;
}

void TTankForm::ProductUnitComboChange(QObject*) {
    const int unit = ProductUnitCombo->currentIndex();
    // An empty box reports index -1, which is raised to 0 before the unit is looked up.
    ProductRateUnitLabel->setText(QString::fromLatin1(GetProductUnit(int16_t(std::max(0, unit))).RateUnit));
    // Calibration index 0 counts as not chosen and follows the primary unit: with primary 2,
    // calibration 0 becomes 2, while calibration 3 stays.
    if (ProductCalUnitCombo->currentIndex() <= 0 && unit >= 0 && unit < ProductCalUnitCombo->count())
        ProductCalUnitCombo->setCurrentIndex(unit);
    UpdateDensityUnit();
}

void TTankForm::ProductCalUnitComboChange(QObject*) { UpdateDensityUnit(); }

// Names the density ratio as primary unit over calibration unit, so it must run after a change to
// either box.
void TTankForm::UpdateDensityUnit() {
    const ProductUnit& primary = GetProductUnit(int16_t(std::max(0, ProductUnitCombo->currentIndex())));
    const ProductUnit& calibration = GetProductUnit(int16_t(std::max(0, ProductCalUnitCombo->currentIndex())));
    ProductDensityLabel->setText(QString::fromLatin1(primary.Name) + "/" + QString::fromLatin1(calibration.Name));
}

// Moves a product between the editor's boxes and a record: store true reads the boxes into the
// record, false fills the boxes from it. Fields without a box, such as the UID, are not touched,
// so callers that store start from a copy of the product being edited.
void TTankForm::ExchangeProduct(bool store, ProductType& product) {
    const auto number = [](const QLineEdit* edit) { return ToUString(edit->text()).ToDouble(); };
    if (store) {
        // Only one of the two name boxes is in use at a time, and editingFromList_ tells which one
        // holds the title.
        product.Title = ToUString(editingFromList_ ? ProductProductEdit->text() : ProductProductCombo->currentText());
        product.Rate = number(ProductRateEdit);
        // With no primary unit selected, both stored units keep their old values. A missing
        // calibration choice is stored as 0.
        if (ProductUnitCombo->currentIndex() >= 0) {
            product.Unit = uint8_t(ProductUnitCombo->currentIndex());
            product.UnitCal = uint8_t(std::max(0, ProductCalUnitCombo->currentIndex()));
        }
        product.Supplier = ToUString(ProductSupplierEdit->text());
        product.Batch = ToUString(ProductBatchEdit->text());
        product.Manufacture = ToUString(ProductManufactureEdit->text());
        product.WithholdingDays = number(ProductWithholdingEdit);
        product.Density = number(ProductDensityEdit);
        product.Cost = number(ProductCostEdit);
        product.Refill = number(ProductRefillEdit);
        return;
    }
    if (!previewProduct_) {
        if (editingFromList_) {
            ProductProductEdit->setText(ToQString(product.Title));
        } else {
            // Emptying and refilling an editable box changes its index and text, so its signals
            // are held back meanwhile. The title is then set as text, which also shows a name that
            // is not in the list.
            const QSignalBlocker quiet(ProductProductCombo);
            ProductProductCombo->clear();
            for (uint32_t i = 0; i < Products().Count(); ++i)
                ProductProductCombo->addItem(ToQString(Products().Get(i).Title));
            ProductProductCombo->setCurrentText(ToQString(product.Title));
        }
    }
    // Accept reads these texts back, so the decimals shown are the ones stored: a density of
    // 0.7654 is shown and then kept as 0.765.
    ProductRateEdit->setText(ToQString(UString::Format("%.2lf", product.Rate)));
    FillUnits(ProductUnitCombo, product.Unit);
    FillUnits(ProductCalUnitCombo, product.UnitCal);
    // Called directly because the boxes were filled without signals. Both must be filled first,
    // since this sets the rate and density labels and may let the calibration unit follow the
    // primary one.
    ProductUnitComboChange(ProductUnitCombo);
    ProductSupplierEdit->setText(ToQString(product.Supplier));
    ProductBatchEdit->setText(ToQString(product.Batch));
    ProductManufactureEdit->setText(ToQString(product.Manufacture));
    ProductWithholdingEdit->setText(ToQString(UString::Format("%.0lf", product.WithholdingDays)));
    ProductDensityEdit->setText(ToQString(UString::Format("%.3lf", product.Density)));
    ProductCostEdit->setText(ToQString(UString::Format("%.02lf", product.Cost)));
    ProductRefillEdit->setText(ToQString(UString::Format("%.0lf", product.Refill)));

    ProductProductEdit->setVisible(editingFromList_);
    ProductProductCombo->setVisible(!editingFromList_);
    // In restricted use the product box still shows the name but cannot be changed, and the button
    // for editing the name is hidden.
    ProductProductCombo->setEnabled(!restricted_);
    SetButtonVisible(ProductProductButton, !editingFromList_ && !restricted_);
    SetButtonVisible(ProductProductListButton, !editingFromList_);
}

// The refill calculator.

void TTankForm::EditCalculateButtonClick(QObject*) {
    BinType* bin = SelectedBin();
    if (bin == nullptr) return;
    FillVolumeEdit->setText(ToQString(UString::Format("%.0lf", bin->Setup().Size)));
    GuideData& data = Guide().Data();
    double area = 0;
    // Covered area can exceed the field's area, for instance through overlap, so the rest is held
    // at 0 or above.
    if (GPSField* field = data.CurrentField()) area = std::max(0.0, field->GetArea() - field->Jobs.CurrentCoveredArea());
    // Square metres to hectares: a field of 250000 with 100000 covered leaves 150000, shown as 15.
    FillAreaEdit->setText(ToQString(UString::Format("%.0lf", area / 10000)));
    System().PushPage(FillPanel, FillMenu);
}

// Works out a refill from the visible tab's value and the bin's area rate, then writes each
// product's share into the bin's own product list, not the standard one. The value is passed on as
// typed, in litres or hectares, with byArea telling RefillOf which it is.
void TTankForm::FillButtonClick(QObject*) {
    BinType* bin = SelectedBin();
    if (bin == nullptr) return;
    const bool byArea = FillPageControl->currentIndex() == 1;
    const double keyed = ToUString((byArea ? FillAreaEdit : FillVolumeEdit)->text()).ToDouble();
    const TankRules::Refill refill = TankRules::RefillOf(byArea, keyed, bin->Setup().Rate.Area);
    ProductList& own = bin->Setup().Products;
    for (uint32_t i = 0; i < own.Count(); ++i)
        own.Get(i).Refill = TankRules::ProductRefill(own.Get(i), refill);
    // The bin panel is refreshed before going back, so that it shows the new amounts.
    RefreshBinPanel();
    System().Back();
}
