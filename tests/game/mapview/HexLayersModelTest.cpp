// The hex layers over live towns and buildings: the glow per kind of town, a loading hex of the
// player's own town, and the prop layer's building image by state, patch and animation.
#include <gtest/gtest.h>

#include "game/mapview/MapLayerTestSupport.h"
#include "game/mapview/QVHexLayers.h"
#include "game/model/ModelTestSupport.h"
#include "game/records/QVTownModel.h"

namespace {

// Checks what the glow, loading and prop layers put into a tile record when the hexes carry towns
// and buildings made from model objects. A test fills the models, puts the results on tiles of the
// layer scope, creates a renderer and asks it through recordAt for the record of one hex. The
// building table and the animation data are process-wide, so TearDown empties both before the base
// class tears down. Tests that need building rows install them before they create the prop layer,
// whose key map they then read.
class HexLayersOnTheModel : public modeltest::ModelTest {
protected:
    void TearDown() override {
        XKStaticObject::setAllObjects(QVBuildingStaticObject::staticClassInfo(), {});
        QVHexRenderer::setAnimationDataForTesting(nullptr);
        ModelTest::TearDown();
    }
    static QVHexTileInfo recordAt(QVHexRenderer& layer, int x, int y) {
        // Starts from 7 in each field, so an expected -1, 0 or 1 can only come from the layer
        // having written it.
        QVHexTileInfo info{7, 7, 7, 7, 7, 7};
        layer.fillOutTileInfoArray(&info, 1, 1, {x, y});
        return info;
    }
    // Fills in the id and player on the model it is given and keeps the rest, so guild, stronghold
    // and non-player fields have to be set before the call.
    std::shared_ptr<QVTown> town(std::shared_ptr<QVTownModel> model, std::int32_t id, const std::string& player) {
        model->townId = id;
        model->playerId = player;
        return QVTown::updateTownFromModel(model);
    }
    std::shared_ptr<QVBuilding> building(int x, int y, const std::string& player, const std::string& state, bool destroyed) {
        auto r = QVPlayerBuildingModel::create();
        r->playerId = player;
        // The id depends on x alone, 7010 for x = 10, so buildings in one test need different
        // columns to stay distinct.
        r->buildingId = 7000 + x;
        r->buildingType = 501;
        r->hexX = x, r->hexY = y;
        r->state = state;
        r->destroyed = destroyed;
        return QVBuilding::updateBuildingFromModel(r);
    }
    maplayertest::LayerScope scope;
};

}  // namespace

TEST_F(HexLayersOnTheModel, GlowByKindOfTown) {
    localPlayer->guild = "g1";
    auto glow = QVGlowTileRenderer::initWithWidth(1024, 768);
    auto ally = QVTownModel::create();
    ally->guildId = "g1";
    auto allied = QVStrongholdModel::create();
    allied->kohOccupyingGuildId = "g1";
    auto hostile = QVStrongholdModel::create();
    hostile->kohOccupyingGuildId = "g9";
    auto npc = QVTownModel::create();
    npc->isNPC = true;
    auto other = QVTownModel::create();
    other->guildId = "g7";
    // A texture of -1 means no glow; the others are 0 for the player's own town, 1 for an ally's,
    // 2 for a foreign one and 3 for a computer's.
    struct Case {
        std::shared_ptr<QVTown> town;
        int terrain;
        std::int16_t texture;
        const char* what;
    } cases[] = {
        {town(QVTownModel::create(), 1, "1001"), 0, 0, "own"},   {town(ally, 2, "2002"), 8, 1, "ally"},
        {town(allied, 3, "koh1"), 0, 1, "allied stronghold"},    {town(hostile, 4, "koh2"), 0, 2, "enemy stronghold"},
        {town(npc, 5, "npc"), 0, 3, "computer"},                  {town(other, 6, "3003"), 0, 2, "another player"},
        {town(QVTownModel::create(), 7, "1001"), 1, -1, "not on open ground"},
    };
    int x = 0;
    for (const auto& c : cases) {
        scope.setTile(x, 0, c.terrain);
        scope.tile(x, 0)->setTown(c.town);
        const auto info = recordAt(*glow, x, 0);
        EXPECT_EQ(info.texture, c.texture) << c.what;
        EXPECT_EQ(info.anchor, 2);
        ++x;
    }
    EXPECT_EQ(glow->tables().numTextures(), 5) << "hex_selected is loaded though never chosen";
}

// The player's own town is the exception among loading hexes: the prop layer draws its building
// and the loading layer leaves its mark out. For another player's town the results swap, with -1
// from the props and the mark, 0, from the loading layer.
TEST_F(HexLayersOnTheModel, OwnTownWhileLoadingShowsItsBuildingAndNoLoadingMark) {
    auto row = QVBuildingStaticObject::create();
    row->objectID = 501;
    row->baseCacheKey = "hq";
    XKStaticObject::setAllObjects(QVBuildingStaticObject::staticClassInfo(), {row});
    auto loading = QVLoadingTilesRenderer::initWithWidth(1024, 768);
    auto props = QVPropRenderer::initWithWidth(1024, 768);
    scope.setTile(4, 4, 0, {}, /*loading=*/true);
    scope.tile(4, 4)->setTown(town(QVTownModel::create(), 11, "1001"));
    scope.tile(4, 4)->setBuilding(building(4, 4, "1001", "", false));
    EXPECT_EQ(recordAt(*loading, 4, 4).texture, -1);
    EXPECT_EQ(recordAt(*props, 4, 4).texture, props->cacheKeyToTextureIndexMap().at("hq"));
    // Another player's loading hex stays empty for now.
    scope.setTile(5, 4, 0, {}, true);
    scope.tile(5, 4)->setTown(town(QVTownModel::create(), 12, "2002"));
    scope.tile(5, 4)->setBuilding(building(5, 4, "2002", "", false));
    EXPECT_EQ(recordAt(*props, 5, 4).texture, -1);
    EXPECT_EQ(recordAt(*loading, 5, 4).texture, 0);
}

// Destruction wins over the patch, as the ruin shows for patch 3 as well as 0. The construction
// images appear for the player's own building; another player's building under construction looks
// finished.
TEST_F(HexLayersOnTheModel, BuildingImageByStatePatchAndAnimation) {
    auto row = QVBuildingStaticObject::create();
    row->objectID = 501;
    row->baseCacheKey = "hq";
    row->destroyedBaseCacheKey = "hq_ruin";
    row->baseCacheKeyWithPatch = "hq_patch";
    row->constructionBaseCacheKeyWithPatch = "hq_build_patch";
    XKStaticObject::setAllObjects(QVBuildingStaticObject::staticClassInfo(), {row});
    // The entry's name is the image key plus _Idle. A finished building on patch 1 uses hq_patch,
    // finds this entry and so plays an animation in place of a still image.
    const auto data = xkDecodeJsonValue(R"({"hq_patch_Idle": {"duration": 1, "frames": ["p1", "p2"]}})");
    QVHexRenderer::setAnimationDataForTesting(&data);
    auto props = QVPropRenderer::initWithWidth(1024, 768);
    const auto& index = props->cacheKeyToTextureIndexMap();
    struct Case {
        const char* player;
        const char* state;
        bool destroyed;
        int patch;
        const char* image;  // null: the idle animation
    } cases[] = {
        {"1001", "constructing", false, 0, "construction_site"}, {"1001", "constructing", false, 2, "hq_build_patch"},
        {"2002", "constructing", false, 0, "hq"},                {"2002", "", true, 3, "hq_ruin"},
        {"1001", "", true, 0, "hq_ruin"},                        {"2002", "", false, 0, "hq"},
        {"2002", "", false, 1, nullptr},
    };
    int x = 10;
    for (const auto& c : cases) {
        scope.setTile(x, 2, 0, {qvResourceTypeFromWire(c.patch), 1, false});
        scope.tile(x, 2)->setBuilding(building(x, 2, c.player, c.state, c.destroyed));
        const auto info = recordAt(*props, x, 2);
        if (c.image) {
            EXPECT_EQ(info.texture, index.at(c.image)) << c.image;
            EXPECT_EQ(info.animation, -1);
        } else {
            EXPECT_EQ(info.texture, -1);
            EXPECT_EQ(info.animation, 0);
            // The phase is seeded from the hex, so the test can recompute it: the last case stands
            // at x = 16 and uses the seed 16 + 2000 + 100000 = 102016.
            EXPECT_EQ(info.animationPhase, qv_seeded_random_float(0, 1.0f, x + 1000 * 2 + 100000));
        }
        EXPECT_EQ(info.anchor, 1);
        ++x;
    }
}
