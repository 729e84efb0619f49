/*
 * Writes a complete small asset bundle into a temporary directory, makes it the main bundle, and
 * then fills the process-wide slots that battle code reads: unit rows, game properties, placard
 * host and log sink. SetUp follows a fixed order: the picture is copied from the old bundle, the
 * files are written, the root is switched, and the caches are cleared so that later loads come
 * from the new files. TearDown empties the slots again and clears the caches once more after the
 * bundle is reset. The two helper types after the fixture record what a projectile does to its
 * target and reports to its listener.
 */
#pragma once
// A small bundle for the replay's stack views and shots: one atlas whose regions carry every
// picture name, flip-book animations with fire events, the three definition files, one emitter
// with a short particle effect, unit rows and the turn time. The scope puts everything back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/QVBattleBuildingDefinition.h"
#include "game/battle/QVBattlePlacard.h"
#include "game/battle/QVBattleUnitDefinition.h"
#include "game/battle/QVProjectile.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/records/QVResourceTypes.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "scenegraph/GLFixture.h"
#include "scenegraph/QVAnimatedSprite.h"
#include "scenegraph/QVEmitter.h"
#include "scenegraph/QVEmitterManager.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/QVUnloadableTextureAtlas.h"
#include "support/TempDir.h"

namespace battleparts {

// A pair lets one gtest assertion compare and print both coordinates. The comparison is exact
// float equality, so expected values have to be the very floats the code yields.
inline std::pair<float, float> xy(SPPoint p) { return {p.x, p.y}; }

// The stream is a temporary, so it is flushed and closed before the function returns and a reader
// can open the file at once. Binary mode keeps the line ends as they are written.
inline void writeFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The placard layer of a battle view.
struct PlacardLayer : QVBattlePlacardHost {
    void addPlacard(const std::shared_ptr<SPDisplayObject>& placard) override { layer->addChild(placard); }
    void removePlacard(const std::shared_ptr<SPDisplayObject>& placard) override { layer->removeChild(placard.get()); }
    std::shared_ptr<SPSprite> layer = SPSprite::create();
};

class BattlePartsTest : public GLFixture {
protected:
    // Unit 1 "tank": three shots a turn, its attack fires three well-formed events among junk.
    // Unit 2 "gunner": three shots a turn, but its attack ends after one fire event.
    // Unit 3: no row, no entry, no art.
    void SetUp() override {
        GLFixture::SetUp();
        // Has to come before setMainRoot below, because the picture is read from whatever bundle
        // is the main one at this point.
        std::filesystem::copy_file(platform::Bundle::main().root() / "textures" / "test_atlas.png", dir / "battle.png");
        std::vector<std::string> names = {"battleAnimUnitBaseYou", "battleAnimUnitBaseEnemy", "meterbase_wd", "meterbar_wd",
                                          "ball", "hex_loading", "fort_E_Idle", "fort_E_Shadow", "fort_SW_Idle", "fort_SW_Shadow"};
        for (std::int32_t type = 0; type < 8; ++type) {
            const std::string icon = QVResourceTypes::floatyIconFilenameForResource(qvResourceTypeFromWire(type));
            // Resource types may share an icon file. The search keeps such a name from getting two
            // regions in the atlas.
            if (std::find(names.begin(), names.end(), icon) == names.end()) names.push_back(icon);
        }
        std::string animations;
        for (const char* unit : {"tank", "gunner"}) {
            // This loop variable hides the fixture's temporary directory of the same name, so
            // files can only be written outside the loop.
            for (const char* dir : {"E", "NE", "SW"}) {
                const std::string base = std::string(unit) + "_" + dir + "_";
                for (const char* state : {"Idle", "Walk", "Attack", "AttackWalk", "Shadow"}) names.push_back(base + state);
                const bool tank = std::string(unit) == "tank";
                // One entry per frame, eight in all. For the tank, entries 1, 4 and 6 are well
                // formed; "fire" has no coordinates, "fire:x,y" has no numbers, and "boom" is
                // another event name.
                const std::string attackEvents =
                    tank ? R"([null, "fire:1,2", "fire", "fire:x,y", "fire2:3,4", "boom:1,1", "fire3:5,6", null])"
                         : R"([null, "fire:0,0", null, null, null, null, null, null])";
                for (const char* state : {"Idle", "Walk", "Shadow"})
                    animations += "\"" + base + state + "\": {\"duration\": 1, \"frames\": [\"" + base + state + "\", \"" + base +
                                  state + "\"]},\n";
                for (const char* state : {"Attack", "AttackWalk"}) {
                    std::string frames;
                    // The comma goes before every frame but the first. The eight copies match the
                    // eight entries of the events list.
                    for (int i = 0; i < 8; ++i) frames += std::string(i ? ", " : "") + "\"" + base + state + "\"";
                    animations += "\"" + base + state + "\": {\"duration\": 1, \"looped\": false, \"frames\": [" + frames +
                                  "], \"events\": " + attackEvents + "},\n";
                }
            }
        }
        // Must be appended last: the entries before it end in a comma, and this one closes the
        // JSON object without one.
        animations += "\"fort_E_Idle\": {\"duration\": 1, \"frames\": [\"fort_E_Idle\"]}";
        std::string xml = "<TextureAtlas imagePath=\"battle.png\">";
        // Regions are 16 by 16 cells of a 4 by 4 grid that wraps. Name 5 lies at (16, 16), and
        // name 16 is back at (0, 0), so later names share pixels with earlier ones. Tests rely on
        // the cell size: a pivot of 16 is a full width, 8 half a height.
        for (std::size_t i = 0; i < names.size(); ++i)
            xml += "<SubTexture name=\"" + names[i] + "\" x=\"" + std::to_string(16 * (i % 4)) + "\" y=\"" +
                   std::to_string(16 * (i / 4 % 4)) + "\" width=\"16\" height=\"16\"/>";
        writeFile(dir / "battle.xml", xml + "</TextureAtlas>");
        writeFile(dir / "texture_atlas_names.xml", "<list><TextureAtlasName name=\"battle\"/></list>");
        writeFile(dir / "sprite_animations.json", "{\"animations\": {" + animations + "}}");
        // The layouts have different placard offsets, so a test can tell which one was read. Unit
        // 2 has no isometric settings, no fire emitter and no death event.
        writeFile(dir / "units.json", R"({
            "1": {"name": "Tank", "attacksPerTurn": 3,
                  "events": {"Fire": {"emitter": "Puff", "projectile": "ball"}, "Death": {"emitter": "Puff", "offset": [3, 4], "hideDelay": 0.5}},
                  "settings": {"horizontal": {"placement": [0, 0], "placardOffset": [5, 30], "hitbox": [-10, -4, 1, 1]},
                               "isometric": {"placement": [0, 0], "placardOffset": [6, 34], "hitbox": [-10, -4, 1, 1]}}},
            "2": {"name": "Gunner", "attacksPerTurn": 3, "events": {"Fire": {"projectile": "ball"}},
                  "settings": {"horizontal": {"placement": [0, 1], "placardOffset": [0, 30], "hitbox": [2, 3, 0.5, -4]}}}
        })");
        // Covers odd shapes as well as good ones: fractional placements, a hitbox of three
        // numbers, and a hitbox that is a string.
        writeFile(dir / "buildings.json", R"({
            "9998": {"name": "fort", "events": {"Death": {"emitter": "Puff", "hideDelay": 0.5}},
                     "settings": {"horizontal": {"placement": [10.7, -3.2], "placardOffset": [10.7, -3.2], "hitbox": [4, 5, 0.5, 1]},
                                  "vertical": {"placement": [1, 2], "placardOffset": [3, 4], "hitbox": [-20, -10, 40]}}},
            "9999": {"name": "fort", "events": {}, "settings": {"horizontal": {"hitbox": "wide"}}}
        })");
        // Besides two usable shots these are edge cases: a picture that is not in the atlas with
        // speed 0, a negative speed, 1e39, which is beyond the float range of about 3.4e38, and
        // values of the wrong JSON type.
        writeFile(dir / "projectiles.json", R"({
            "ball": {"image": "ball", "speed": 100, "flightTime": 9, "isParabolicArc": false, "peakHeightFactor": 0.2,
                     "shakeConfig": {"fire": {"amp": 2, "cycleTime": 0.1, "totalTime": 0.2}}, "events": {"Hit": "Puff"}},
            "arc": {"image": "ball", "speed": 100, "isParabolicArc": true, "peakHeightFactor": 0.2},
            "still": {"image": "nowhere", "speed": 0},
            "backwards": {"image": "ball", "speed": -5},
            "endless": {"image": "ball", "speed": 1e39},
            "odd": {"image": 5, "speed": "fast", "isParabolicArc": 1, "events": ["Hit"]}
        })");
        writeFile(dir / "spark.pex", "<c><maxParticles value=\"4\"/><particleLifeSpan value=\"0.25\"/>"
                                     "<duration value=\"0.5\"/><speed value=\"0\"/><speedVariance value=\"0\"/></c>");
        writeFile(dir / "emitters.json", R"({"Puff": {"batches": [{"effects": [{"particleSystems": [{"name": "spark.pex", "burst": true}]}]}]}})");
        // The root is switched first and the caches cleared after it; otherwise entries cached
        // from the earlier bundle could still be served.
        platform::Bundle::setMainRoot(dir.path());
        resetCaches();

        std::vector<std::shared_ptr<XKStaticObject>> rows;
        // The keys are the prefixes of the animation names built above, as in tank_E_Idle.
        for (auto [id, key] : {std::pair{1, "tank"}, std::pair{2, "gunner"}}) {
            auto row = QVUnitStaticObject::create();
            row->objectID = id;
            row->baseCacheKey = key;
            row->battleMoveSpeed = 30;
            rows.push_back(row);
        }
        XKStaticObject::setAllObjects(QVUnitStaticObject::staticClassInfo(), rows);
        // The floating label tests compute with these figures: at a rise of 20 a second, a label
        // stands at y -25 after 1.25 s.
        properties = QVSharedGameProperties::create();
        properties->battleAnimTurnTime = 1.5;
        properties->resourceHarvestFloatingTextRiseRate = 20.0;
        properties->resourceHarvestFloatingTextFadeStartTime = 1.0;
        properties->resourceHarvestFloatingTextFadeTime = 0.5;
        properties->resourceHarvestFloatingTextScaleTime = 0.5;
        properties->resourceHarvestFloatingTextStartScale = 1.5;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(properties);
        QVBattlePlacardHost::setShared(placards);
        // Installed last, so lines logged while the fixture is being set up do not enter the log.
        // The sink holds this fixture's address and must be removed before the fixture dies.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { log.push_back(line); });
    }

    // The sink goes first because it writes into this object. The caches are cleared after the
    // bundle is reset, but before the GL fixture that their textures were made under is taken
    // down.
    void TearDown() override {
        platform::setLogSink(nullptr);
        QVBattlePlacardHost::setShared(nullptr);
        QVEmitterManager::sharedInstance().removeAllEmittersForTesting();
        QVSharedGameProperties::resetSharedInstance();
        XKStaticObject::setAllObjects(QVUnitStaticObject::staticClassInfo(), {});
        platform::Bundle::resetMain();
        resetCaches();
        GLFixture::TearDown();
    }

    // Called on both sides of a test. It also forgets the battle warnings already given, so what a
    // test finds in its log does not depend on the tests before it.
    static void resetCaches() {
        QVUnloadableTextureAtlas::resetForTesting();
        QVAnimation::resetForTesting();
        QVMedia::clearTextureCacheForTesting();
        QVEmitterDefinition::resetForTesting();
        QVBattleUnitDefinition::resetForTesting();
        QVBattleBuildingDefinition::resetForTesting();
        QVProjectileDefinition::resetForTesting();
        qvBattleForgetWarningsForTesting();
    }

    // Counts lines, not occurrences: a line holding the text twice counts once, and an empty text
    // matches every line.
    int logged(const std::string& text) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

    qvtest::TempDir dir;
    std::shared_ptr<QVSharedGameProperties> properties;
    std::shared_ptr<PlacardLayer> placards = std::make_shared<PlacardLayer>();
    std::vector<std::string> log;
};

// A stand-in stack for shots: a sprite at a chosen place that counts the damage it receives.
class TargetDummy : public SPSprite, public QVProjectileTargetProtocol {
public:
    // Both amounts are kept as a pair in order of arrival, so the size of the list is the number
    // of hits.
    void receiveDirectDamage(double a, double b) override { hits.emplace_back(a, b); }
    float velocity() const override { return 0; }
    float direction() const override { return facing; }
    SPPoint destination() const override { return at; }
    // Needs a dummy owned by a shared_ptr; on one that is not, shared_from_this throws.
    std::shared_ptr<SPDisplayObjectContainer> hitSprite() override { return std::static_pointer_cast<SPDisplayObjectContainer>(shared_from_this()); }
    SPPoint hitboxOffset() const override { return {}; }
    const SPDisplayObject& targetDisplayObject() const override { return *this; }

    float facing = 1;
    // Independent of the sprite's own x and y: a test that moves the dummy has to set both if they
    // are to agree.
    SPPoint at;
    std::vector<std::pair<double, double>> hits;
};

// What a projectile tells its battle view.
struct ProjectileEvents : QVProjectileProtocol {
    // The calls are kept as words in one list, so a single comparison checks their order and their
    // number.
    void projectileWasLaunched(QVProjectile&) override { seen.push_back("launched"); }
    void projectileIsFlying(QVProjectile&) override { seen.push_back("flying"); }
    void projectileHasStruckTarget(QVProjectile&) override { seen.push_back("struck"); }
    void projectileWillThrash(QVProjectile&) override { seen.push_back("thrash"); }
    std::vector<std::string> seen;
};

}  // namespace battleparts
