/*
 * Describes resource patches for decoding, looks up their static data and estimates how much a
 * harvested patch still holds. Attaching a building through setBuilding copies its harvest rate
 * and stamps the time; amountLeft then subtracts rate times elapsed hours from the stored amounts.
 * The record is also the building's delegate, so a change restarts the estimate and a deletion
 * detaches it. Static rows that cannot be found are treated as unavailable, not depletable and
 * without output.
 */
#include "game/model/QVResourceRecord.h"

#include <algorithm>

#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/model/QVBuilding.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVWorldHex.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"

namespace {
void describeResourceCommon(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVResourceCommon, resourceType);
    XK_PROPERTY(i, QVResourceCommon, patchLevel);
}
void describeResource(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVResourceRecord, lastUpdateTime);
    XK_PROPERTY(i, QVResourceRecord, harvestRate);
    XK_PROPERTY(i, QVResourceRecord, hexX);
    XK_PROPERTY(i, QVResourceRecord, hexY);
    XK_PROPERTY(i, QVResourceRecord, poolSize);
    XK_PROPERTY(i, QVResourceRecord, poolAmount);
    XK_PROPERTY(i, QVResourceRecord, currentReservoirSize);
    XK_PROPERTY(i, QVResourceRecord, maxReservoirSize);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVResourceCommon, platform::Object, describeResourceCommon)

namespace {
// A map reply's hexes with a limited patch become these records.
const bool gWorldHexResourcesMade = [] {
    // Assigned while a namespace constant is initialised, so the hook is in place before main runs
    // without anyone calling a setup function.
    QVWorldHex::limitedResourceRecord() = [](const QVWorldHex& hex) { return platform::Value(QVResourceRecord::initWithWorldHex(hex)); };
    return true;
}();
}  // namespace
// Written out by hand because the registered name differs from the class name. The parent's info
// is fetched through a function call, so it is built first whatever the initialisation order of
// the source files.
const platform::ClassInfo& QVResourceRecord::staticClassInfo() {
    static const platform::ClassInfo info = [] {
        platform::ClassInfo i("QVResource", &QVResourceCommon::staticClassInfo(), platform::detail::factoryFor<QVResourceRecord>());
        describeResource(i);
        return i;
    }();
    return info;
}

std::shared_ptr<QVResourceRecord> QVResourceRecord::initWithWorldHex(const QVWorldHex& hex) {
    auto r = std::make_shared<QVResourceRecord>();
    r->hexX = hex.hexX;
    r->hexY = hex.hexY;
    r->resourceType = hex.resourceType;
    r->patchLevel = hex.patchLevel;
    // The local clock stamps the record. With a rate of 0 nothing is subtracted until a building
    // is attached, and as poolSize stays 0, percent() gives 1.0.
    r->lastUpdateTime = platform::Date{platform::Clock::shared()->referenceTime()};
    r->harvestRate = 0;
    return r;
}

namespace {
double now() { return platform::Clock::shared()->referenceTime(); }
std::string playerFacingName(std::int32_t resourceType) {
    // A type without a registered name gives an empty string, not a failure.
    return QVResourceTypes::playerFacingResourceNameForType(qvResourceTypeFromWire(resourceType)).value_or(std::string());
}
}  // namespace

// --- any patch ------------------------------------------------------------------------------------

std::shared_ptr<QVResourceStaticObject> QVResourceCommon::definition() const {
    // A miss is not cached, so a call made before the row exists is tried again next time. The
    // cached row belongs to the resourceType held at the first successful lookup.
    if (!definition_) definition_ = XKStaticObject::lookupObjectById<QVResourceStaticObject>(resourceType);
    return definition_;
}

std::shared_ptr<QVResourceLevelStaticObject> QVResourceCommon::level() const {
    return QVResourceLevelStaticObject::resourceLevelWithType(resourceType, patchLevel);
}

bool QVResourceCommon::isAvailable() const {
    auto row = definition();
    return row && row->isAvailable;
}

bool QVResourceCommon::isDepletable() const {
    auto row = level();
    return row && row->isDepletable;
}

float QVResourceCommon::outputRate() const {
    auto row = level();
    return row ? row->outputRate : 0.0f;
}

std::string QVResourceCommon::shortDescription() const {
    return kit::localizeDynamicString("%1$s Patch Level %2$d", {platform::Value(playerFacingName(resourceType)), platform::Value(patchLevel)});
}

std::string QVResourceCommon::description() const {
    // Negative types are printed as 0; the level is printed as it is.
    return "{\nname:" + playerFacingName(resourceType) + "\ntype:" + std::to_string(resourceType > 0 ? resourceType : 0) +
           "\nlevel:" + std::to_string(patchLevel) + "\n}\n";
}

bool QVResourceCommon::resourceIsDepletable(std::int32_t resourceType, std::int32_t patchLevel) {
    // Needs no patch object: it goes from the type row to its level row, and a gap at either step
    // answers false.
    auto type = XKStaticObject::lookupObjectById<QVResourceStaticObject>(resourceType);
    auto row = type ? type->resourceLevelAtPatchLevel(patchLevel) : nullptr;
    return row && row->isDepletable;
}

std::string QVPatchNameForResourceType(std::int32_t resourceType) {
    return kit::localizeDynamicString("%1$s Patch", {platform::Value(playerFacingName(resourceType))});
}

// --- a patch under a building ---------------------------------------------------------------------

std::string QVResourceRecord::key() const { return std::to_string(hexX) + "_" + std::to_string(hexY); }

// An expired building counts as null here. The delegate registration changes only when the
// building differs, so setting the same one again just refreshes rate and time without registering
// twice.
void QVResourceRecord::setBuilding(const std::shared_ptr<QVBuilding>& building) {
    auto current = building_.lock();
    if (building != current) {
        auto self = sharedAs<platform::Object>();
        // The old building must be left before building_ is overwritten, or it would go on
        // reporting its changes to this record.
        if (current) current->removeDelegate(self);
        building_ = building;
        if (!building) {
            harvestRate = 0;
            return;
        }
        building->addDelegate(self);
    } else if (!building) {
        return;
    }
    harvestRate = building->currentResourceHarvestRate();
    lastUpdateTime = platform::Date{now()};
}

void QVResourceRecord::buildingChanged(const std::shared_ptr<QVBuilding>& building) {
    setBuilding(building);
    // Stamps the time for a null building too, where setBuilding returns before reaching its own
    // stamp.
    lastUpdateTime = platform::Date{now()};
}

void QVResourceRecord::buildingDeleted(const std::shared_ptr<QVBuilding>&) { setBuilding(nullptr); }

double QVResourceRecord::amountLeft() const {
    // Here 0 means that no amount is tracked, not that the patch is empty; isDepleted therefore
    // asks isDepletable first.
    if (!isDepletable()) return 0;
    float harvested = 0;
    if (!building_.expired() && lastUpdateTime) {
        // The clock counts seconds and the rate is per hour. With 500 in the reservoir, 100 in the
        // pool, a rate of 50 and an update 7200 seconds ago, 2 hours harvest 100 and 500 remain;
        // after 12 hours or more the result is held at 0.
        const float hours = static_cast<float>((now() - lastUpdateTime->sinceReferenceDate) / 3600.0);
        harvested = hours * harvestRate;
    }
    return std::max(0.0, currentReservoirSize + poolAmount - harvested);
}

bool QVResourceRecord::isDepleted() const { return isDepletable() && amountLeft() <= 0; }

double QVResourceRecord::percent() const {
    if (isDepletable() && currentReservoirSize <= 0) return 1.0;
    // Without a pool size there is nothing to divide by: the patch counts as full.
    if (poolSize <= 0) return 1.0;
    // A fraction, not a number out of 100: 30 of 120 gives 0.25. It uses the stored pool amount
    // and ignores the harvest estimate.
    return poolAmount / poolSize;
}
