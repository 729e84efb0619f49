#pragma once
// One hex of the world map: its generated terrain and resource, the live town and building the
// server reports on it, and whether its server data has arrived. Every change marks the hex in
// one process-wide dirty rectangle, announced once per frame as "qvMsgIsoTilesChanged".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/data/QVBuildingStaticObject.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVMapTile.h"
#include "game/model/QVTown.h"
#include "game/records/QVWorld.h"
#include "platform/Object.h"

class QVUnit;
class QVItemStaticObject;
class QVDynamicMapDataSegment;

// True for the terrain values that count as open ground (0 and 8).
bool qv_is_buildable_terrain(std::int32_t terrain);

struct QVTileResource {
    QVResourceType type = QVResourceType::None;
    std::int32_t level = 0;
    bool limited = false;
    bool operator==(const QVTileResource&) const = default;
};

class QVTile : public platform::Object, public QVMapTile, public QVTownDelegate, public QVBuildingDelegate {
    PLATFORM_CLASS(QVTile)
public:
    static std::shared_ptr<QVTile> initWithHexX(std::int32_t x, std::int32_t y, std::int32_t terrain, QVTileResource resource,
                                                const QVWorld* world);

    std::int32_t hexX() const { return hexX_; }
    std::int32_t hexY() const { return hexY_; }
    QVHexCoord hexCoord() const override { return {hexX_, hexY_}; }
    QVPointF naturalWorldPoint() const { return qv_hex_to_world_point(hexX_, hexY_); }
    std::int32_t terrain() const { return terrain_; }
    const QVTileResource& resource() const { return resource_; }
    void setResource(QVTileResource resource);
    std::shared_ptr<QVTown> town() const override { return town_; }
    std::shared_ptr<QVBuilding> building() const override { return building_; }
    void setTown(const std::shared_ptr<QVTown>& town);
    void setBuilding(const std::shared_ptr<QVBuilding>& building);
    bool isInsideBounds() const { return isInsideBounds_; }
    bool isLoading() const { return isLoading_; }
    // Marks the hex dirty even when the flag does not change.
    void setIsLoading(bool loading);

    QVAttackType getAttackType() const override;
    bool isOwnedByActivePlayer() const { return town_ && town_->isActivePlayer(); }
    bool isOwnedByAllyPlayer() const { return town_ && town_->isAllyPlayer(); }

    // Static rows by the hex's distance from hex (0, 0).
    std::vector<std::shared_ptr<QVUnit>> npcUnits() const;
    std::int32_t npcUnitsTotalCount() const;
    std::shared_ptr<QVUnit> primaryNpcUnit() const;
    std::int32_t outpostTeleportLevelRestriction() const;
    std::shared_ptr<QVItemStaticObject> teleportItem() const;

    std::string description() const override;

    void townChanged(const std::shared_ptr<QVTown>& town) override;
    void townDeleted(const std::shared_ptr<QVTown>& town) override;
    void buildingChanged(const std::shared_ptr<QVBuilding>& building) override;
    void buildingDeleted(const std::shared_ptr<QVBuilding>& building) override;

    void notifyTileChanged() const { notifyTileChangedAtHex(hexX_, hexY_); }
    static void notifyTileChangedAtHex(std::int32_t x, std::int32_t y);
    // Once per frame: announces the dirty rectangle, if any, and clears it.
    static void onPreRender();
    // Forgets the dirty rectangle without announcing it (a fresh game, tests).
    static void resetDirtyRectangle();

private:
    std::int32_t hexX_ = 0, hexY_ = 0, terrain_ = 0;
    QVTileResource resource_;
    std::shared_ptr<QVTown> town_;
    std::shared_ptr<QVBuilding> building_;
    bool isInsideBounds_ = false, isLoading_ = true;
};

// A rectangle of tiles for renderers: a flat row-by-row array of tile pointers. It holds the
// segments it was filled from, so the pointers stay good for as long as the array lives even
// when the cache lets those segments go.
class QVFastUnsafeTileArray : public platform::Object {
    PLATFORM_CLASS(QVFastUnsafeTileArray)
public:
    // A width or height below 1 gives an empty array.
    static std::shared_ptr<QVFastUnsafeTileArray> initWithWidth(std::int32_t width, std::int32_t height, std::int32_t startHexX,
                                                                std::int32_t startHexY);

    QVTile** tiles() { return tiles_.data(); }
    std::int32_t tilesWidth() const { return width_; }
    std::int32_t tilesHeight() const { return height_; }
    std::int32_t startHexX() const { return startX_; }
    std::int32_t startHexY() const { return startY_; }
    // The tile of a hex, or null outside the rectangle or where no segment filled it.
    QVTile* tileAtHexX(std::int32_t x, std::int32_t y) const;
    void holdSegment(std::shared_ptr<QVDynamicMapDataSegment> segment) { segments_.push_back(std::move(segment)); }

private:
    std::vector<QVTile*> tiles_;
    std::vector<std::shared_ptr<QVDynamicMapDataSegment>> segments_;
    std::int32_t width_ = 0, height_ = 0, startX_ = 0, startY_ = 0;
};
