/*
 * Keeps a hex's state and gathers changes to it for the renderer. Setters and the town and
 * building callbacks all end in notifyTileChangedAtHex, which widens one rectangle shared by the
 * whole process; onPreRender sends it out as a single event and starts afresh. A tile registers
 * itself as a delegate of the town and building it holds, so it must be owned by a shared_ptr
 * before either is set. The lookups for units, levels and items query static rows by distance on
 * each call and store nothing.
 */
#include "game/map/QVTile.h"

#include <algorithm>

#include <fmt/format.h>

#include "game/core/QVShellEvents.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/records/QVUnit.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/XKStaticObject.h"

bool qv_is_buildable_terrain(std::int32_t terrain) { return terrain == kQVTerrainPlain || terrain == kQVTerrainNoData; }

PLATFORM_CLASS_IMPL(QVTile, platform::Object)
PLATFORM_CLASS_IMPL(QVFastUnsafeTileArray, platform::Object)

namespace {
struct DirtyRectangle {
    bool dirty = false;
    std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};
// Shared by all tiles without a lock, so tile changes and onPreRender have to run on the same
// thread.
DirtyRectangle gDirty;
}  // namespace

std::shared_ptr<QVTile> QVTile::initWithHexX(std::int32_t x, std::int32_t y, std::int32_t terrain, QVTileResource resource,
                                             const QVWorld* world) {
    auto t = std::make_shared<QVTile>();
    t->hexX_ = x;
    t->hexY_ = y;
    t->terrain_ = terrain;
    t->resource_ = resource;
    const QVHexCoord origin = world ? world->worldOrigin() : QVHexCoord{0, 0};
    const float radius = world ? world->radiusNaturalWorldCoords() : 0.0f;
    // Strictly less than: a hex exactly on the radius is outside. Without a world the radius is 0,
    // so no hex counts as inside. The fields are set directly here, so making a tile doesn't mark
    // it dirty.
    t->isInsideBounds_ = qv_hex_distance(origin.x, origin.y, x, y) < radius;
    return t;
}

void QVTile::setResource(QVTileResource resource) {
    if (resource == resource_) return;
    resource_ = resource;
    notifyTileChanged();
}

void QVTile::setTown(const std::shared_ptr<QVTown>& town) {
    // Setting the same town again changes nothing, which also avoids registering this tile with it
    // twice.
    if (town == town_) return;
    auto self = shared_from_this();
    // The old town is left before the pointer is replaced; otherwise its later changes would still
    // mark this hex.
    if (town_) town_->removeDelegate(self);
    town_ = town;
    if (town_) town_->addDelegate(self);
    notifyTileChanged();
}

void QVTile::setBuilding(const std::shared_ptr<QVBuilding>& building) {
    if (building == building_) return;
    auto self = shared_from_this();
    if (building_) building_->removeDelegate(self);
    building_ = building;
    if (building_) building_->addDelegate(self);
    notifyTileChanged();
}

void QVTile::setIsLoading(bool loading) {
    isLoading_ = loading;
    notifyTileChanged();
}

void QVTile::townChanged(const std::shared_ptr<QVTown>&) { notifyTileChanged(); }
void QVTile::buildingChanged(const std::shared_ptr<QVBuilding>&) { notifyTileChanged(); }

void QVTile::townDeleted(const std::shared_ptr<QVTown>&) {
    // The argument is not looked at: whichever town the tile holds is dropped. Leaving its
    // delegates comes first, while the pointer is still set.
    if (town_) town_->removeDelegate(shared_from_this());
    town_.reset();
    notifyTileChanged();
}

void QVTile::buildingDeleted(const std::shared_ptr<QVBuilding>&) {
    if (building_) building_->removeDelegate(shared_from_this());
    building_.reset();
    notifyTileChanged();
}

QVAttackType QVTile::getAttackType() const {
    QVHexContents hex;
    hex.hasBuilding = building_ != nullptr;
    hex.buildingIsCommandCenter = building_ && building_->isCommandCenter();
    hex.buildingIsLocalPlayers = building_ && building_->isActivePlayer();
    hex.hasTown = town_ != nullptr;
    hex.townIsAllied = isOwnedByAllyPlayer();
    hex.hasResourcePatch = resource_.type != QVResourceType::None;
    return qvClassifyHex(hex);
}

void QVTile::notifyTileChangedAtHex(std::int32_t x, std::int32_t y) {
    if (!gDirty.dirty) {
        // The first change since the last announcement starts the rectangle at one hex; later ones
        // only widen it. Changes at (3, 9) and (7, 2) give (3, 2)..(7, 9), which also covers hexes
        // that did not change.
        gDirty = {true, x, y, x, y};
        return;
    }
    gDirty.minX = std::min(gDirty.minX, x);
    gDirty.minY = std::min(gDirty.minY, y);
    gDirty.maxX = std::max(gDirty.maxX, x);
    gDirty.maxY = std::max(gDirty.maxY, y);
}

void QVTile::onPreRender() {
    if (!gDirty.dirty) return;
    const DirtyRectangle r = gDirty;
    // Copied and cleared before dispatching, so a listener that changes a tile starts a new
    // rectangle for the next call instead of having its change wiped.
    gDirty.dirty = false;
    QVBroadcaster::sharedInstance().dispatchEvent(
        QVMsgTilesChangedEvent::initWithTopLeft(QVHexPair{r.minX, r.minY}, QVHexPair{r.maxX, r.maxY}));
}

void QVTile::resetDirtyRectangle() { gDirty = {}; }

// --- static rows by distance ------------------------------------------------------------------

std::vector<std::shared_ptr<QVUnit>> QVTile::npcUnits() const {
    const float d = qv_hex_distance(0, 0, hexX_, hexY_);
    // The inner radius belongs to the ring and the outer does not: at distance 10, a row for 10 to
    // 20 matches and one for 0 to 10 doesn't. Overlapping rings each add a unit.
    const auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVNPCHexUnitStaticObject>(
        fmt::format("where inner_radius <= {:f} and outer_radius > {:f}", d, d));
    std::vector<std::shared_ptr<QVUnit>> units;
    for (const auto& row : rows)
        if (row) units.push_back(QVUnit::initWithUnitId(row->unitId, row->amount));
    return units;
}

std::int32_t QVTile::npcUnitsTotalCount() const {
    std::int32_t total = 0;
    for (const auto& u : npcUnits()) total += u->amount;
    return total;
}

std::shared_ptr<QVUnit> QVTile::primaryNpcUnit() const {
    std::shared_ptr<QVUnit> best;
    for (const auto& u : npcUnits())
        if (!best || u->amount >= best->amount) best = u;
    return best;
}

namespace {
std::vector<std::shared_ptr<QVTeleportOutpostRestrictionStaticObject>> teleportRows(std::int32_t x, std::int32_t y) {
    // Picks rows whose distance lies beyond the hex. With rows at 50 and 100, a hex at 70 gets
    // only the second, and one at 120 gets none.
    return XKStaticObject::getAllObjectsByClassWithWhereClause<QVTeleportOutpostRestrictionStaticObject>(
        fmt::format("where distance_from_center > {:f}", qv_hex_distance(0, 0, x, y)));
}
}  // namespace

std::int32_t QVTile::outpostTeleportLevelRestriction() const {
    // Stays 0 when no row lies farther out than the hex.
    std::int32_t level = 0;
    for (const auto& row : teleportRows(hexX_, hexY_))
        if (row) level = std::max(level, row->levelRequirement);
    return level;
}

std::shared_ptr<QVItemStaticObject> QVTile::teleportItem() const {
    std::int32_t level = 0, itemId = 0;
    for (const auto& row : teleportRows(hexX_, hexY_)) {
        // Takes the item of the row with the highest level, the later row on a tie. If no row
        // matches, the id stays 0 and is looked up like any other.
        if (row && row->levelRequirement >= level) {
            level = row->levelRequirement;
            itemId = row->itemId;
        }
    }
    const auto items = XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>(fmt::format("where id = {}", itemId));
    return items.empty() ? nullptr : items.front();
}

std::string QVTile::description() const {
    if (isLoading_) return "Loading";
    std::string s = "{\n";
    if (building_) s += "building:\n" + building_->description();
    if (town_) s += "town: " + town_->description() + ":\n";
    if (resource_.type != QVResourceType::None) s += fmt::format("resource: {} {}\n", qvWire(resource_.type), resource_.level);
    // Terrain values outside the ranges below leave the name blank.
    s += "terrain: ";
    if (terrain_ >= 2 && terrain_ <= 5) s += "mountain";
    else if (terrain_ == 6 || terrain_ == 7) s += "forest";
    else if (terrain_ == 0) s += "plain";
    return s + "\n}";
}

// --- tile arrays --------------------------------------------------------------------------------

std::shared_ptr<QVFastUnsafeTileArray> QVFastUnsafeTileArray::initWithWidth(std::int32_t width, std::int32_t height,
                                                                            std::int32_t startHexX, std::int32_t startHexY) {
    auto a = std::make_shared<QVFastUnsafeTileArray>();
    a->startX_ = startHexX;
    a->startY_ = startHexY;
    // Otherwise the sizes stay 0, and tileAtHexX then answers null for every hex.
    if (width > 0 && height > 0) {
        a->width_ = width;
        a->height_ = height;
        a->tiles_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), nullptr);
    }
    return a;
}

QVTile* QVFastUnsafeTileArray::tileAtHexX(std::int32_t x, std::int32_t y) const {
    const std::int64_t lx = std::int64_t{x} - startX_, ly = std::int64_t{y} - startY_;
    if (lx < 0 || ly < 0 || lx >= width_ || ly >= height_) return nullptr;
    // For an array starting at (10, 20) with width 4, hex (12, 21) is at 1 * 4 + 2 = 6.
    return tiles_[static_cast<std::size_t>(ly * width_ + lx)];
}
