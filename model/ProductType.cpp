/*
 * Holds the product unit table, reads and writes products and calibrations on a UItem tree, and
 * turns a set rate into a rate factor. A factor request goes from CalibrationType::Lookup, which
 * picks the product's calibration, to CalibrationProduct::Lookup, which interpolates between sets
 * using each one's first point. AddPoint takes the same route to store a run and leaves the sets
 * in ascending rate order, which the interpolation relies on. Calibrations refer to products by
 * UID.
 */
#include "ProductType.h"

#include "UItem.h"
#include "UPlatform.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Unit bytes hold the row position, so moving or removing a row changes the meaning of stored
// data, and a new one belongs just before the null row. Scale and Area convert rates: 1 G/Ac is
// 3.785411784 / 0.40468564224, about 9.354 L/Ha.
const ProductUnit ProductUnits[] = {
    {"None", "None", "None", 0, 1, 1},
    {"%", "%", "%", 0, 100, 1},
    {"Litre", "L", "L/Ha", 0, 1, 1},
    {"mL", "mL", "mL/Ha", 0, 0.001, 1},
    {"kg", "kg", "kg/Ha", 1, 1, 1},
    {"grams", "g", "g/Ha", 1, 0.001, 1},
    {"Gallons", "G", "G/Ac", 0, 3.785411784, 0.40468564224},
    {"Pounds", "lb", "lb/Ac", 1, 0.45359237, 0.40468564224},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};

uint16_t CountProductUnits() {
    uint16_t count = 0;
    while (ProductUnits[count].Name)
        ++count;
    return count;
}

uint16_t ProductUnitCount() {
    static const uint16_t count = CountProductUnits();
    return count;
}

const ProductUnit& GetProductUnit(int16_t index) {
    if (index < 0 || index >= ProductUnitCount()) return ProductUnits[0];
    return ProductUnits[index];
}

uint32_t NewProductUID() {
    uint32_t uid;
    do
        uid = MakeUniqueID();
    while (uid == 0);
    return uid;
}

namespace {

constexpr double kMinFactor = 0.000001;
constexpr double kMaxFactor = 1000000;

// A counted child list: element i on child i, the list taking the node's count on reading.
template <class List>
void SerializeChildren(List& list, UItem& node, uint8_t write, uint32_t maxCount = UINT32_MAX) {
    // The loop below runs to the list's own count, so the limit has to act here on reading: a node
    // with 300 children and a limit of 255 yields 255 elements and the rest are passed over.
    // Writing applies no limit.
    if (write)
        node.SetCount(list.Count());
    else
        list.SetCount(std::min(node.Count(), maxCount));
    for (uint32_t i = 0; i < list.Count(); ++i)
        list.At(i).Serialize(node.ChildAt(i), write);
}

// A rate factor the rate controller can use: never NaN or infinite.
double FiniteFactor(double factor) {
    if (std::isnan(factor)) return 1;
    if (std::isinf(factor)) return factor > 0 ? kMaxFactor : kMinFactor;
    return factor;
}

double LimitFactor(double factor) {
    // std::clamp hands a NaN back unchanged, so it is caught first; infinities end at the limits.
    if (std::isnan(factor)) return 1;
    return std::clamp(factor, kMinFactor, kMaxFactor);
}

} // namespace

// Products

ProductType::ProductType() : Title("Default"), UID(NewProductUID()) {}

bool ProductType::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "Title", &Title, UString("Default"));
    if (write) {
        UDBase::WriteULong(node, "UID", &UID);
    } else if (!UDBase::ReadULong(node, "UID", &UID, 0) || UID == 0) {
        UID = NewProductUID();
        UDBase::WriteULong(node, "UID", &UID);
    }
    UDBase::SerializeDouble(node, write, "Rate", &Rate, 0);
    UDBase::SerializeUInt8(node, write, "Unit", &Unit, 0);
    UDBase::SerializeUInt8(node, write, "UnitCal", &UnitCal, 0);
    UDBase::SerializeDouble(node, write, "Density", &Density, 1);
    UDBase::SerializeDouble(node, write, "Cost", &Cost, 0);
    UDBase::SerializeString(node, write, "Supplier", &Supplier, UString());
    UDBase::SerializeString(node, write, "Manufacture", &Manufacture, UString());
    UDBase::SerializeString(node, write, "Batch", &Batch, UString());
    UDBase::SerializeDouble(node, write, "WithholdingDays", &WithholdingDays, 0);
    UDBase::SerializeDouble(node, write, "Refill", &Refill, 0);
    return true;
}

bool ProductType::operator==(const ProductType& other) const {
    // A new field has to be added here as well, or ProductListsEqual misses changes to it. Doubles
    // compare exactly, and a NaN makes a product unequal even to itself.
    return Title == other.Title && UID == other.UID && Rate == other.Rate && Unit == other.Unit &&
           UnitCal == other.UnitCal && Density == other.Density && Cost == other.Cost &&
           Refill == other.Refill && Supplier == other.Supplier && Batch == other.Batch &&
           Manufacture == other.Manufacture && WithholdingDays == other.WithholdingDays;
}

int32_t ProductList::FindByUid(uint32_t uid) const {
    for (uint32_t i = 0; i < Count(); ++i)
        if (Get(i).UID == uid) return static_cast<int32_t>(i);
    return -1;
}

bool ProductList::Serialize(UItem& node, uint8_t write) {
    if (write)
        for (uint32_t i = 0; i < Count(); ++i)
            if (At(i).UID == 0) At(i).UID = NewProductUID();
    // Reading gives every product without an identifier a fresh one already.
    SerializeChildren(*this, node, write);
    return true;
}

bool ProductListsEqual(const ProductList& a, const ProductList& b) {
    if (a.Count() != b.Count()) return false;
    for (uint32_t i = 0; i < a.Count(); ++i)
        if (a.Get(i) != b.Get(i)) return false;
    return true;
}

int32_t FindProductByName(const ProductList& list, const UString& text) {
    const UString key = text.LowerCase();
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list.Get(i).Title.LowerCase() == key) return static_cast<int32_t>(i);
    return -1;
}

UString ProductNameById(const ProductList& list, uint32_t uid) {
    // Checked before searching, because FindByUid gives 0 no special treatment and would match a
    // product whose UID is still 0.
    if (uid == 0) return UString();
    const int32_t index = list.FindByUid(uid);
    return index < 0 ? UString() : list.Get(static_cast<uint32_t>(index)).Title;
}

// Calibration

bool CalibrationPoint::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeDouble(node, write, "Rate", &Rate, 0);
    UDBase::SerializeDouble(node, write, "Ratio", &Ratio, 1);
    return true;
}

bool CalibrationSet::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeDouble(node, write, "Rate", &Rate, 0);
    SerializeChildren(*this, UDBase::OpenKey(node, "Point"), write);
    return true;
}

double CalibrationSet::Value() const {
    return Count() ? Get(0).Ratio : 1;
}

void CalibrationSet::SetSinglePoint(double ratio, double rate) {
    SetCount(1);
    CalibrationPoint& point = At(0);
    point.Rate = rate;
    point.Ratio = ratio;
}

bool CalibrationProduct::Serialize(UItem& node, uint8_t write) {
    // Written and read as unsigned, so identifiers of 2^31 and above keep their value.
    int32_t uid = static_cast<int32_t>(ProductUID);
    UDBase::SerializeInt32(node, write, "ProductUID", &uid, 0);
    // Undoes the cast above: 4000000000 is held in uid as -294967296 and comes back as 4000000000.
    // On writing, the member is left alone.
    if (!write) ProductUID = static_cast<uint32_t>(uid);
    SerializeChildren(*this, UDBase::OpenKey(node, "Set"), write, kMaxSets);
    return true;
}

double CalibrationProduct::Lookup(double setRate) const {
    const uint32_t count = Count();
    if (count == 0) return 1;
    if (count == 1) return FiniteFactor(Get(0).Value());
    // Outside every pair the last pair extrapolates, below the first set as above the last.
    uint32_t i = 0;
    // Stops at the last pair without testing it, so i + 1 stays in range. With rates 10, 20, 40
    // and ratios 1, 1.2, 1.6, a set rate of 25 uses the sets at 20 and 40: 1.2 + 0.4 * 5 / 20 =
    // 1.3. A set rate of 5 falls through to the same pair and gives 0.9.
    while (i + 2 < count && !(Get(i).Rate <= setRate && setRate < Get(i + 1).Rate))
        ++i;
    const CalibrationSet& low = Get(i);
    const CalibrationSet& high = Get(i + 1);
    double span = high.Rate - low.Rate;
    // Equal or descending rates end here too, so the division below never meets a zero span;
    // LimitFactor then bounds the steep result.
    if (!(span >= kMinFactor)) span = kMinFactor; // also when a rate is not finite
    const double a = low.Value();
    const double b = high.Value();
    return LimitFactor(a + (b - a) * (setRate - low.Rate) / span);
}

bool CalibrationProduct::AddPoint(double ratio, double rate, double setRate) {
    // A run that divided by zero must not poison the table.
    if (!std::isfinite(ratio) || !std::isfinite(rate) || !std::isfinite(setRate)) return false;

    uint32_t target = Count();
    for (uint32_t i = 0; i < Count(); ++i)
        if (Get(i).Rate == setRate) {
            target = i;
            break;
        }
    if (target == Count()) {
        if (Count() >= kMaxSets) return false;
        AddNew().Rate = setRate;
    }
    // Other sets of this rate (only a hand-made file holds them) would be merged over the new point.
    for (uint32_t p = Count(); p-- > target + 1;)
        if (Get(p).Rate == setRate) DeleteAt(p);
    // Must precede the sort, which moves sets. The deletions ran from the end and stopped past
    // target, so the index still names the same set.
    At(target).SetSinglePoint(ratio, rate);

    // Ascending by rate, equal rates merged into the earlier position.
    for (uint32_t j = 0; j < Count(); ++j) {
        // Each pass leaves the lowest remaining rate at j: 30, 10, 20 becomes 10, 30, 20, then 10,
        // 20, 30. After a deletion p stays put, as the next set has moved into its place.
        for (uint32_t p = j + 1; p < Count();) {
            if (Get(p).Rate == Get(j).Rate) {
                At(j) = Get(p);
                DeleteAt(p);
                continue;
            }
            if (Get(p).Rate < Get(j).Rate) std::swap(begin()[j], begin()[p]);
            ++p;
        }
    }
    return true;
}

bool CalibrationType::Serialize(UItem& node, uint8_t write) {
    SerializeChildren(*this, node, write, kMaxProducts);
    return true;
}

double CalibrationType::Lookup(double setRate, uint32_t productUID) const {
    const uint32_t count = Count();
    if (count == 0) return 1;
    uint32_t index = 0;
    if (count > 1)
        for (uint32_t i = 0; i < count; ++i)
            if (Get(i).ProductUID == productUID) {
                index = i;
                break;
            }
    return Get(index).Lookup(setRate);
}

bool CalibrationType::AddPoint(double ratio, double rate, double setRate, uint32_t productUID) {
    // The first match, the one Lookup reads, so that a run always takes effect.
    for (uint32_t i = 0; i < Count(); ++i)
        if (Get(i).ProductUID == productUID) return At(i).AddPoint(ratio, rate, setRate);
    if (Count() >= kMaxProducts) return false;
    // Tested before AddNew, although the product's AddPoint tests again: a rejected run would
    // otherwise leave an empty calibration behind for this product.
    if (!std::isfinite(ratio) || !std::isfinite(rate) || !std::isfinite(setRate)) return false;
    // Appended at the end, so the first calibration remains the fallback for products without
    // their own.
    CalibrationProduct& product = AddNew();
    product.ProductUID = productUID;
    return product.AddPoint(ratio, rate, setRate);
}
