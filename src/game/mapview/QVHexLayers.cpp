/*
 * Supplies the per-hex records from which the chunked hex renderer builds its quads. Each layer
 * hands its texture names to the renderer once, at creation, and from then on refers to them by
 * position in that list. Broadcast messages mark chunks for redraw; when such a chunk is next
 * compiled, the layer's fillOutTileInfoArray reads the current tiles and writes one record per
 * hex. Because the records are baked into vertices, a change in tile state or in the grid's alpha
 * shows only after a redraw. The report of a missing map source is shared by the whole process.
 */
#include "game/mapview/QVHexLayers.h"

#include "game/core/QVShellEvents.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVStaticObject.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapLayerContext.h"
#include "mapdata/QVMapData.h"
#include "platform/ClassInfo.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

PLATFORM_CLASS_IMPL(QVHexBackgroundRenderer, QVHexRenderer)
PLATFORM_CLASS_IMPL(QVLoadingTilesRenderer, QVHexRenderer)
PLATFORM_CLASS_IMPL(QVGlowTileRenderer, QVHexRenderer)
PLATFORM_CLASS_IMPL(QVPropRenderer, QVHexRenderer)

namespace {

// Fills the block with one default record, then hands each tile of the block to `fill` with its
// record. Without a tile array the defaults stay.
template <class Fill>
void fillFromTiles(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from, const QVHexTileInfo& record,
                   Fill&& fill) {
    // The defaults go in first because both a missing source and a missing tile leave their
    // records untouched. The range is asked for with inclusive corners: a block 14 wide that
    // starts at x -4 asks for x -4 to 9. Records lie row by row, so hex (c, r) of the block is at
    // r * width + c.
    for (std::int32_t i = 0; i < width * height; ++i) array[i] = record;
    const auto& source = QVMapLayerContext::current().tilesInRange;
    const auto tiles = source ? source({from.x, from.y}, {qv_wrap_add(from.x, width - 1), qv_wrap_add(from.y, height - 1)}) : nullptr;
    if (!tiles) return;
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t c = 0; c < width; ++c) {
            if (QVTile* tile = tiles->tileAtHexX(qv_wrap_add(from.x, c), qv_wrap_add(from.y, r))) fill(array[r * width + c], *tile);
        }
    }
}

// With both texture and animation at -1 the renderer skips the hex, so a fill that returns early
// draws nothing there.
QVHexTileInfo record(float alpha, std::int32_t anchor) { return {-1, -1, 0.0f, 0xFFFFFF, alpha, anchor}; }

// Loading tiles are treated as loaded when they belong to the player's own town; the loading marks
// and the props both use this test, so such a hex gets its props and no mark.
bool ownTown(const QVTile& tile) { return tile.town() && tile.town()->isActivePlayer(); }

bool gWorldInfoMissingReported = false;

}  // namespace

// --- hex grid ------------------------------------------------------------------------------------

std::shared_ptr<QVHexBackgroundRenderer> QVHexBackgroundRenderer::initWithWidth(float width, float height) {
    auto r = std::make_shared<QVHexBackgroundRenderer>();
    // The renderer is its own delegate, so the object has to exist before this call, which also
    // builds the tables and the chunk container that redraw() needs.
    r->initWithDelegate(r.get(), width, height, {"hex_light"}, {}, 0, 0, 50, 0);
    auto& bus = QVBroadcaster::sharedInstance();
    bus.addEventListener(&QVHexBackgroundRenderer::onPreRender, r, QVMsgPreRenderEvent::kType);
    bus.addEventListener(&QVHexBackgroundRenderer::onZoomedOutPastHexGridLevel, r, "qvMsgZoomedOutPastHexGridLevel");
    bus.addEventListener(&QVHexBackgroundRenderer::onZoomedInPastHexGridLevel, r, "qvMsgZoomedInPastHexGridLevel");
    return r;
}

void QVHexBackgroundRenderer::fadeOutHexGrid() {
    // The fade starts from whatever alpha is current. Reversing it halfway therefore causes no
    // jump, but the new fade again takes the full kFadeTime.
    targetHexGridAlpha_ = 0;
    hexGridFadeTime_ = kFadeTime;
}

void QVHexBackgroundRenderer::fadeInHexGrid() {
    targetHexGridAlpha_ = 1;
    hexGridFadeTime_ = kFadeTime;
}

void QVHexBackgroundRenderer::onPreRender(QVMsgPreRenderEvent& event) {
    // The stored setting is read on the first frame rather than at creation. An absent key is told
    // apart from a stored false, and is then written as false, so the grid starts hidden.
    if (!initiallyCheckedUserDefaults_) {
        initiallyCheckedUserDefaults_ = true;
        auto& defaults = platform::UserDefaults::standard();
        if (defaults.objectForKey(kVisibleKey)) {
            enable(defaults.boolForKey(kVisibleKey));
        } else {
            defaults.setBool(kVisibleKey, false);
            enable(false);
        }
    }
    // No fade is running. If the camera is already past the interactable level, alpha is held at
    // 0, so chunks rebuilt from now on get no grid quads.
    if (targetHexGridAlpha_ == -1) {
        const auto& zoomedOut = QVMapLayerContext::current().isZoomedOutPastInteractableLevel;
        if (zoomedOut && zoomedOut()) {
            hexGridAlpha_ = 0;
            hexGridFadeTime_ = 0;
        }
        return;
    }
    const double dt = event.seconds();
    const float target = static_cast<float>(targetHexGridAlpha_);
    // Dividing the remaining distance by the remaining time gives a steady fade. From alpha 1 to 0
    // with 0.5 s left, a frame of 0.1 s gives 0.8 with 0.4 s left, and the next one gives 0.6. A
    // frame as long as the remaining time or longer takes the other branch, which also keeps a
    // zero time out of the division.
    if (dt < hexGridFadeTime_) {
        hexGridAlpha_ += static_cast<float>(dt * (target - hexGridAlpha_) / hexGridFadeTime_);
        hexGridFadeTime_ -= dt;
    } else {
        // Landing exactly on the target removes rounding left by the steps, and -1 ends the fade.
        hexGridAlpha_ = target;
        hexGridFadeTime_ = 0;
        targetHexGridAlpha_ = -1;
    }
    // Alpha is part of the vertex colours, so each frame of a fade has to rebuild the chunks.
    redraw();
}

void QVHexBackgroundRenderer::fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) {
    const float alpha = hexGridAlpha_;
    fillFromTiles(array, width, height, from, record(alpha, 0), [alpha](QVHexTileInfo& info, const QVTile& tile) {
        // At alpha 0 the texture stays -1, so a faded-out grid produces no quads instead of
        // invisible ones.
        if (alpha > 0 && tile.isInsideBounds()) info.texture = 0;
    });
}

// --- loading marks -------------------------------------------------------------------------------

std::shared_ptr<QVLoadingTilesRenderer> QVLoadingTilesRenderer::initWithWidth(float width, float height) {
    auto r = std::make_shared<QVLoadingTilesRenderer>();
    r->initWithDelegate(r.get(), width, height, {"hex_loading", "hex_outofbounds"}, {}, 0, 0, 50, 0);
    QVBroadcaster::sharedInstance().addEventListener(&QVLoadingTilesRenderer::onMapSegmentLoaded, r, "qvMsgMapSegmentLoaded");
    return r;
}

void QVLoadingTilesRenderer::fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) {
    fillFromTiles(array, width, height, from, record(1.0f, 0), [](QVHexTileInfo& info, const QVTile& tile) {
        // Out-of-bounds wins over loading. Its image keeps anchor 0, at the left and bottom of the
        // hex box, while the loading mark is centred with anchor 2.
        if (!tile.isInsideBounds()) {
            info.texture = 1;
        } else if (tile.isLoading() && !ownTown(tile)) {
            info.texture = 0;
            info.anchor = 2;
        }
    });
}

// --- ownership glow ------------------------------------------------------------------------------

std::shared_ptr<QVGlowTileRenderer> QVGlowTileRenderer::initWithWidth(float width, float height) {
    auto r = std::make_shared<QVGlowTileRenderer>();
    // The fill below writes 0 to 3 as positions in this list, so its order must stay in step with
    // those numbers.
    r->initWithDelegate(r.get(), width, height, {"hex_player", "hex_ally", "hex_enemy", "hex_npc", "hex_selected"}, {}, 0, 0, 50, 0);
    auto& bus = QVBroadcaster::sharedInstance();
    bus.addEventListener(&QVGlowTileRenderer::onMapSegmentLoaded, r, "qvMsgMapSegmentLoaded");
    bus.addEventListener(&QVGlowTileRenderer::onTownsChanged, r, "qvMsgTownsChanged");
    return r;
}

void QVGlowTileRenderer::fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) {
    fillFromTiles(array, width, height, from, record(1.0f, 2), [](QVHexTileInfo& info, const QVTile& tile) {
        const auto& town = tile.town();
        if (!town || !qv_is_buildable_terrain(tile.terrain())) return;
        // The first match decides. An enemy stronghold is tested before NPC, so a town that is
        // both gets the enemy glow, and a town that matches none of the tests gets it too.
        if (town->isActivePlayer())
            info.texture = 0;
        else if (town->isAllyPlayer() || town->isAlliedStronghold())
            info.texture = 1;
        else if (town->isEnemyStronghold())
            info.texture = 2;
        else if (town->isNPC())
            info.texture = 3;
        else
            info.texture = 2;
    });
}

// --- props and buildings -------------------------------------------------------------------------

const std::vector<std::string>& QVPropRenderer::propTextureNames() {
    // fillRecord uses positions 0 to 11 of this list as plain numbers, and building images are
    // numbered from its end. Reordering names or inserting one in the middle changes which picture
    // a hex shows.
    static const std::vector<std::string> names{"rock1_1x1", "rock2_1x1",    "rock1_1x2x1", "rock2_1x2x1",
                                                "trees1",    "trees2",       "trees_sparse1", "trees_sparse2",
                                                "oilpatch",  "ironpatch",    "titaniumpatch", "uraniumpatch"};
    return names;
}

void QVPropRenderer::registerImage(const std::string& name, std::vector<std::string>& buildingTextureNames,
                                   std::vector<std::string>& animationNames, std::map<std::string, std::int32_t>& idleAnimations,
                                   std::map<std::string, std::int32_t>& activeAnimations) {
    // The image name is added on each call, even when it is already listed; only animations are
    // checked for repeats.
    buildingTextureNames.push_back(name);
    const auto addAnimation = [&](const std::string& animation, std::map<std::string, std::int32_t>& into) {
        if (!animationExists(animation)) return;
        if (std::find(animationNames.begin(), animationNames.end(), animation) != animationNames.end()) return;
        // The index is taken before the push, so with five animations listed the new one becomes
        // 5. The renderer builds its definitions in the same order, which makes this number valid
        // in tile records.
        into[name] = static_cast<std::int32_t>(animationNames.size());
        animationNames.push_back(animation);
    };
    addAnimation(name + "_Idle", idleAnimations);
    addAnimation(name + "_Active", activeAnimations);
}

std::shared_ptr<QVPropRenderer> QVPropRenderer::initWithWidth(float width, float height) {
    auto r = std::make_shared<QVPropRenderer>();
    std::vector<std::string> buildingNames, animationNames;
    for (const auto& row : QVStaticObject::getAllObjectsByClass<QVBuildingStaticObject>()) {
        if (!row) continue;
        // A row can name six images, for normal, destroyed and construction states, each with and
        // without a resource patch. Empty keys are skipped here, and fillRecord falls back from
        // them in turn.
        for (const std::string* key : {&row->baseCacheKey, &row->destroyedBaseCacheKey, &row->constructionBaseCacheKey,
                                       &row->baseCacheKeyWithPatch, &row->destroyedBaseCacheKeyWithPatch,
                                       &row->constructionBaseCacheKeyWithPatch}) {
            if (!key->empty()) registerImage(*key, buildingNames, animationNames, r->idleAnimations_, r->activeAnimations_);
        }
    }
    // fillRecord can return the first two of these names for buildings without an image of their
    // own, so they need table entries as well.
    for (const char* fallback : {"construction_site", "destroyed_building", "not_found"})
        registerImage(fallback, buildingNames, animationNames, r->idleAnimations_, r->activeAnimations_);

    std::vector<std::string> textures = propTextureNames();
    const auto first = static_cast<std::int32_t>(textures.size());
    // Buildings follow the twelve props. For the names a, b, a the indices are 12, 13 and 14, and
    // the map ends with a at 14; both copies are looked up by the same name.
    for (std::size_t i = 0; i < buildingNames.size(); ++i) r->cacheKeyToTextureIndex_[buildingNames[i]] = first + static_cast<std::int32_t>(i);
    textures.insert(textures.end(), buildingNames.begin(), buildingNames.end());

    // Names and animations must be complete by now, because this call builds the texture and
    // animation tables from them.
    r->initWithDelegate(r.get(), width, height, textures, animationNames, 50, 20, 126, 0);
    auto& bus = QVBroadcaster::sharedInstance();
    bus.addEventListener(&QVPropRenderer::onMapSegmentLoaded, r, "qvMsgMapSegmentLoaded");
    bus.addEventListener(&QVPropRenderer::onRefreshMap, r, "qvMsgRefreshMap");
    bus.addEventListener(&QVPropRenderer::onTilesChanged, r, QVMsgTilesChangedEvent::kType);
    return r;
}

// Marks just the chunks that the changed rectangle touches, where the other messages redraw the
// whole layer.
void QVPropRenderer::onTilesChanged(QVMsgTilesChangedEvent& event) { markRectangleAsDirty(event.topLeft(), event.bottomRight()); }

bool QVPropRenderer::coinFlipForHexX(std::int32_t x, std::int32_t y) {
    // Seeding from the coordinates gives a hex the same variant at each rebuild, so rocks and
    // trees do not change shape when their chunk is redrawn.
    return qv_seeded_random_int(0, 1, qv_hash_coords(x, y, 398574)) == 0;
}

void QVPropRenderer::resetWorldInfoMissingReportForTesting() { gWorldInfoMissingReported = false; }

void QVPropRenderer::fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) {
    const auto& context = QVMapLayerContext::current();
    // A callback that is not set counts the same as one that answers false.
    if (!context.hasMapDataSource || !context.hasMapDataSource()) {
        // The block keeps the empty record: nothing is drawn from memory no one wrote.
        for (std::int32_t i = 0; i < width * height; ++i) array[i] = record(1.0f, 1);
        if (!gWorldInfoMissingReported) {
            // Set before the report goes out and not cleared when a source appears, so later
            // blocks stay silent.
            gWorldInfoMissingReported = true;
            if (context.reportError) context.reportError(kWorldInfoMissing, kWorldInfoMissing, kWorldInfoMissingAlert);
        }
        return;
    }
    fillFromTiles(array, width, height, from, record(1.0f, 1), [this](QVHexTileInfo& info, const QVTile& tile) { fillRecord(info, tile); });
}

void QVPropRenderer::fillRecord(QVHexTileInfo& info, const QVTile& tile) const {
    // Returning without writing leaves the default record, which draws nothing.
    if (!tile.isInsideBounds() || (tile.isLoading() && !ownTown(tile))) return;
    const std::int32_t x = tile.hexX(), y = tile.hexY();
    if (const auto& building = tile.building()) {
        const bool hasPatch = tile.resource().type != QVResourceType::None;
        const auto definition = building->definition();
        // Tries the image with a patch if the hex has a resource, then the plain image, then the
        // fallback. A building on oil whose patch key is empty but whose plain key is "mine" gets
        // "mine".
        const auto pick = [&](const std::string QVBuildingStaticObject::*withPatch, const std::string QVBuildingStaticObject::*plain,
                              const char* fallback) -> std::string {
            if (definition && hasPatch && !((*definition).*withPatch).empty()) return (*definition).*withPatch;
            if (definition && !((*definition).*plain).empty()) return (*definition).*plain;
            return fallback;
        };
        std::string name;
        // Only the active player's buildings show the construction image. Another player's
        // building under construction is drawn as destroyed or finished, and construction is
        // tested before destruction.
        if (building->isActivePlayer() && building->isConstructing())
            name = pick(&QVBuildingStaticObject::constructionBaseCacheKeyWithPatch, &QVBuildingStaticObject::constructionBaseCacheKey,
                        "construction_site");
        else if (building->destroyed())
            name = pick(&QVBuildingStaticObject::destroyedBaseCacheKeyWithPatch, &QVBuildingStaticObject::destroyedBaseCacheKey,
                        "destroyed_building");
        else
            name = pick(&QVBuildingStaticObject::baseCacheKeyWithPatch, &QVBuildingStaticObject::baseCacheKey, "");
        // A finished building without an image draws nothing, not even the resource patch beneath
        // it.
        if (name.empty()) return;
        // An animation takes the place of the still image. An active building that lacks an active
        // animation falls back to its still image, not to its idle animation. The phase is seeded
        // with x + 1000 * y + 100000, so hex (3, 2) uses 102003.
        const auto& animations = building->isActive() ? activeAnimations_ : idleAnimations_;
        if (auto a = animations.find(name); a != animations.end()) {
            info.animation = static_cast<std::int16_t>(a->second);
            // Neighbouring buildings animate out of step, the same way every run.
            info.animationPhase = qv_seeded_random_float(0, 1.0f, qv_wrap_add(qv_wrap_add(x, qv_wrap_mul(1000, y)), 100000));
        } else if (auto t = cacheKeyToTextureIndex_.find(name); t != cacheKeyToTextureIndex_.end()) {
            info.texture = static_cast<std::int16_t>(t->second);
        }
        return;
    }
    // A resource patch hides the terrain prop. These numbers are positions in propTextureNames(),
    // as are the ones for terrain below.
    switch (tile.resource().type) {
        case QVResourceType::Iron: info.texture = 9; return;
        case QVResourceType::Oil: info.texture = 8; return;
        case QVResourceType::Titanium: info.texture = 10; return;
        case QVResourceType::Uranium: info.texture = 11; return;
        case QVResourceType::None: break;
        default: return;
    }
    const bool coin = coinFlipForHexX(x, y);
    switch (tile.terrain()) {
        case kQVTerrainRough: info.texture = coin ? 0 : 1; break;
        case kQVTerrainMountain3:
            info.texture = coin ? 2 : 3;
            // Anchor 3 shifts this image half a hex to the right and one row down from the hex
            // that owns it.
            info.anchor = 3;
            break;
        case kQVTerrainForestAlt: info.texture = coin ? 4 : 5; break;
        case kQVTerrainForest: info.texture = coin ? 6 : 7; break;
        // Named here so that these terrains stay empty and do not reach the filler images of the
        // performance test below.
        case kQVTerrainMountainAnchor:
        case kQVTerrainMountain4:
        case kQVTerrainMountain5: break;
        default: {
            const auto& perf = QVMapLayerContext::current().performanceTest;
            // Picks from the images that follow the twelve props; an index past the end of the
            // table is dropped when the chunk is built.
            if (perf && perf()) info.texture = static_cast<std::int16_t>(12 + qv_seeded_random_int(0, 10, qv_hash_coords(x, y, 398574)));
            break;
        }
    }
}
