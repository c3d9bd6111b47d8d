#pragma once

// Products, their units and the calibration tables that turn a set application rate into a rate factor.

#include "UArray.h"
#include "UString.h"

#include <cstdint>

class UItem;

// One row of the product unit table. A unit is stored everywhere as a one-byte index into the table.
struct ProductUnit {
    const char* Name;
    const char* ShortName;
    const char* RateUnit; // text of a rate in this unit, such as "L/Ha"
    int32_t Mass;         // 1 for a mass unit
    double Scale;         // the unit in litres or kilograms
    double Area;          // hectares per area unit of the rate text
};

// The rows, ended by a row whose name is null.
extern const ProductUnit ProductUnits[];

// Walks the table to its end row.
uint16_t CountProductUnits();
// The number of rows, counted once.
uint16_t ProductUnitCount();

// Row 0 ("None") for an index out of range.
const ProductUnit& GetProductUnit(int16_t index);

// The row of a record's unit byte (a product's or a bin's Unit).
template <class Record> const ProductUnit& GetProductUnitOf(const Record& record) {
    return GetProductUnit(static_cast<uint8_t>(record.Unit));
}

// Fills a combo box's item list with the unit names in table order. Items needs Clear() and
// Add(const UString&), as the window layer's item lists have.
template <class Items> void FillUnitComboBox(Items& items) {
    items.Clear();
    for (uint16_t i = 0; i < ProductUnitCount(); ++i)
        items.Add(UString(ProductUnits[i].Name));
}

// A chemical, seed or fertiliser. Bins refer to it by UID.
struct ProductType {
    // "Default", Density 1, a fresh UID, everything else 0 or empty.
    ProductType();

    // Reads or writes one product on node. A product read without a UID, or with UID 0, gets a fresh one,
    // which is also stored in the tree so that the next save keeps it. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    // Equal in every field, the UID included; titles compare exactly.
    bool operator==(const ProductType& other) const;
    bool operator!=(const ProductType& other) const { return !(*this == other); }

    UString Title;
    double Rate = 0;
    uint8_t Unit = 0;
    uint8_t UnitCal = 0; // unit of the calibration read-out; 0 shows the bin's unit
    double Density = 1;
    double Cost = 0;   // per unit
    double Refill = 0; // quantity per full bin
    UString Supplier;
    UString Batch;
    UString Manufacture;
    double WithholdingDays = 0;
    uint32_t UID = 0;
};

// A product identifier that is never 0, since 0 means "no product".
uint32_t NewProductUID();

// The owning array that the searchable model lists build on.
template <class T> class GPSListSearch : public UArray<T> {
public:
    using UArray<T>::UArray;
};

// The system's products (the inherited AddNew appends a new product with a fresh UID).
class ProductList : public GPSListSearch<ProductType> {
public:
    // Index of the first product with the UID, -1 when none.
    int32_t FindByUid(uint32_t uid) const;

    // The products as the node's children. A product with UID 0 gets a fresh one before it is written
    // and after it is read. Gives true.
    bool Serialize(UItem& node, uint8_t write);
};

// Same count and equal products index by index.
bool ProductListsEqual(const ProductList& a, const ProductList& b);

// Index of the first product whose title equals text when both are lower-cased; -1 when none.
int32_t FindProductByName(const ProductList& list, const UString& text);

// Title of the product with the UID; empty when the UID is 0 or no product has it.
UString ProductNameById(const ProductList& list, uint32_t uid);

// One calibration run's result: the rate it ran at and the ratio it measured.
struct CalibrationPoint {
    bool Serialize(UItem& node, uint8_t write);

    double Rate = 0;
    double Ratio = 1;
};

// The points measured at one set rate.
class CalibrationSet : public UArray<CalibrationPoint> {
public:
    bool Serialize(UItem& node, uint8_t write);

    // The ratio of the first point; 1 without points. Later points are kept but do not count.
    double Value() const;
    void SetSinglePoint(double ratio, double rate);

    double Rate = 0; // the set rate
};

// The calibration of one product: sets ordered by set rate.
class CalibrationProduct : public UArray<CalibrationSet> {
public:
    // Set indexes are 8-bit.
    static constexpr uint32_t kMaxSets = 255;

    bool Serialize(UItem& node, uint8_t write);

    // The rate factor at a set rate, interpolated between the bracketing sets (extrapolated from the
    // last two outside them) and limited to 0.000001..1000000; never infinite or NaN.
    double Lookup(double setRate) const;

    // Stores one calibration run: the set of that set rate gets exactly this point, and the sets are
    // ordered by rate again. False, with nothing changed, for a value that is not finite or when a new
    // set would pass kMaxSets.
    bool AddPoint(double ratio, double rate, double setRate);

    uint32_t ProductUID = 0;
};

// The calibrations of a bin, one per product.
class CalibrationType : public UArray<CalibrationProduct> {
public:
    // Product indexes are 8-bit.
    static constexpr uint32_t kMaxProducts = 255;

    // The product calibrations as the node's own children.
    bool Serialize(UItem& node, uint8_t write);

    // 1 without product calibrations; a lone one answers for every product; otherwise the product's own,
    // or the first when the product has none.
    double Lookup(double setRate, uint32_t productUID) const;

    // Adds the point to the product's calibration, which is made when missing. False as for
    // CalibrationProduct::AddPoint, or when a new product calibration would pass kMaxProducts.
    bool AddPoint(double ratio, double rate, double setRate, uint32_t productUID);
};
