#pragma once
// The battle replay's director: holds the battlefield (terrain under a world space that follows the
// map camera), runs the report's simulation, makes one stack view per simulated stack and one
// building view per building, and steps a seven-state machine once per frame: initial units,
// marching, approaching, intro, turns, outro, done. It turns every attack into a projectile and
// keeps the map camera framed on the fighting.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "game/battle/QVBattleBuildingView.h"
#include "game/battle/QVBattleFieldInfo.h"
#include "game/battle/QVBattlePlacard.h"
#include "game/battle/QVBattleUnitView.h"
#include "game/battle/QVProjectile.h"
#include "game/records/QVWorldBounds.h"
#include "kit/coding/XKGeometryTypes.h"
#include "scenegraph/SPDisplayObject.h"

class QVAlertViewController;
class QVBattle;
class QVBattleReport;
class QVBattleUnitDefinition;
class QVEvent;
class QVIsoBrushes;
class QVIsoTerrain;
class QVShrubs;
class QVUnit;

class QVBattleViewDelegate {
public:
    virtual ~QVBattleViewDelegate() = default;
    // Once, on the frame the replay is done.
    virtual void battleSimulationDone() = 0;
};

class QVBattleView : public SPSprite,
                     public QVBattleUnitViewProtocol,
                     public QVBattleBuildingViewProtocol,
                     public QVProjectileProtocol,
                     public QVBattlePlacardHost {
    PLATFORM_CLASS(QVBattleView)
public:
    enum State : std::int32_t {
        kInitialUnits = 0,
        kMarching = 1,
        kApproaching = 2,
        kIntro = 3,
        kTurns = 4,
        kOutro = 5,
        kDone = 6,
    };
    static constexpr std::int32_t kHorizontal = 0;
    static constexpr std::int32_t kIsometric = 1;
    // A long frame advances the replay by at most this much.
    static constexpr double kMaxFrameTime = 0.099999;
    static constexpr double kApproachTime = 1.0;
    static constexpr double kMarchIntroTime = 1.0;
    static constexpr double kIntroTime = 0.2;
    // sqrt(3) / 2 to 11 digits, and 150 of it: the isometric rows' spacing.
    static constexpr double kIsoK = 0.86602540378;
    static constexpr double kIsoDefenderShift = 129.903810567;

    // The most recently made view while it lives.
    static std::shared_ptr<QVBattleView> sharedInstance();
    static std::shared_ptr<QVBattleView> initWithWidth(float width, float height, std::int32_t orientation);
    ~QVBattleView() override;

    // The guild-war road: the army standing, then marching while its attack is pending.
    void showInitialUnits(const std::vector<std::shared_ptr<QVUnit>>& units);
    void startUnitsMarching();
    // Keeps the report and runs its simulation on a worker thread; the battle starts when it is done.
    void startBattleWithBattleReport(std::shared_ptr<QVBattleReport> report);
    // The simulation has run (main thread).
    void battleDidRun();
    // Replays a battle that has already run, without a worker thread (tests, tools).
    void startBattleWithRunBattle(std::shared_ptr<QVBattleReport> report, std::shared_ptr<QVBattle> battle);
    // Builds the battlefield from the simulation's result and starts the intro.
    void startBattle();

    // One frame: a turn's units and projectiles; true when the turn is finished.
    bool advanceTime(double seconds);
    void onPrePreRender(QVEvent& event);
    // The frame step with the frame's seconds.
    void step(double seconds);

    // QVBattleUnitViewProtocol
    void unitViewAttacksTarget(QVBattleUnitView& view, const QVBattleAttackTarget& target, SPPoint offset) override;
    void unitViewWillExplode(QVBattleUnitView&) override {}
    void unitViewWillFlee(QVBattleUnitView&) override {}
    void unitViewWasDestroyed(QVBattleUnitView& view) override;
    // QVBattleBuildingViewProtocol
    void buildingViewWillExplode(QVBattleBuildingView&) override {}
    void buildingViewWasDestroyed(QVBattleBuildingView& view) override;
    // QVProjectileProtocol
    void projectileWasLaunched(QVProjectile& projectile) override;
    void projectileIsFlying(QVProjectile&) override {}
    void projectileHasStruckTarget(QVProjectile& projectile) override;
    void projectileWillThrash(QVProjectile& projectile) override;
    // QVBattlePlacardHost
    void addPlacard(const std::shared_ptr<SPDisplayObject>& placard) override;
    void removePlacard(const std::shared_ptr<SPDisplayObject>& placard) override;

    std::shared_ptr<QVProjectileTargetProtocol> projectileTargetWithAttackTarget(const QVBattleAttackTarget& target) const;

    // --- layout and camera ----------------------------------------------------------------------
    using Rows = std::map<float, std::vector<std::shared_ptr<QVBattleUnitDefinition>>>;
    // Row key (the placement x) to the row's definitions in order of placement y.
    Rows getBattleUnitsPlacement(const std::vector<std::int32_t>& unitIds) const;
    std::shared_ptr<QVBattleFieldInfo> getBattleFieldInfoWithRow(std::int32_t row, std::int32_t index, std::int32_t unitsInRow,
                                                                 bool isAttacker) const;
    // Where position 0 of a stack lies; `sideCount` is the side's stack count (horizontal layout).
    static SPPoint fieldOffset(std::int32_t orientation, std::int32_t row, std::int32_t index, std::int32_t unitsInRow,
                               bool isAttacker, std::size_t sideCount);
    QVBattleBounds calculateBattleBounds() const;
    // Plane position and zoom that frame the given bounds into the viewport.
    static void cameraFraming(const QVBattleBounds& bounds, const CGRect& viewport, float minZoom, float maxZoom,
                              QVPlanePoint& position, float& zoom);
    void calculateCameraPosition(QVPlanePoint& position, float& zoom);
    void updateCameraPosition();
    void smoothUpdateCameraPosition(double duration);
    void makeCameraShakeWithDictionary(const platform::Value* dictionary);
    void updateWorldSpaceView();

    // --- state ----------------------------------------------------------------------------------
    std::int32_t state() const { return state_; }
    std::int32_t currentTurn() const { return currentTurn_; }
    std::int32_t orientation() const { return orientation_; }
    bool isIsometric() const { return orientation_ == kIsometric; }
    double introTime() const { return introTime_; }
    double outroTime() const { return outroTime_; }
    double marchingElapsedTime() const { return marchingElapsedTime_; }
    double approachingTime() const { return approachingTime_; }
    const std::vector<std::shared_ptr<QVBattleUnitView>>& units() const { return units_; }
    const std::vector<std::shared_ptr<QVBattleUnitView>>& initialUnits() const { return initialUnits_; }
    const std::vector<std::shared_ptr<QVBattleBuildingView>>& buildings() const { return buildings_; }
    const std::vector<std::shared_ptr<QVProjectile>>& projectiles() const { return projectiles_; }
    const std::shared_ptr<QVBattleReport>& report() const { return report_; }
    const std::shared_ptr<QVBattle>& battle() const { return battle_; }
    const QVBattleBounds& battleBounds() const { return battleBounds_; }
    const std::shared_ptr<SPSprite>& backgroundWorldSpaceView() const { return backgroundWorldSpaceView_; }
    const std::shared_ptr<SPSprite>& worldSpaceView() const { return worldSpaceView_; }
    const std::shared_ptr<SPSprite>& buildingsSpaceView() const { return buildingsSpaceView_; }
    const std::shared_ptr<SPSprite>& unitsSpaceView() const { return unitsSpaceView_; }
    const std::shared_ptr<SPSprite>& projectilesSpaceView() const { return projectilesSpaceView_; }
    const std::shared_ptr<SPSprite>& placardsSpaceView() const { return placardsSpaceView_; }
    const std::shared_ptr<QVAlertViewController>& alertViewController() const { return alertViewController_; }

    // Set by the "Battle View Horizontal" or "Battle View Isometric" configuration: the screen area
    // the fighting is framed into and the framing's zoom limits.
    CGRect viewport;
    float minZoom = -std::numeric_limits<float>::max();
    float maxZoom = std::numeric_limits<float>::max();

    std::shared_ptr<QVBattleViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QVBattleViewDelegate>& d) { delegate_ = d; }

private:
    void build(float width, float height, std::int32_t orientation);
    void clearUnitsAndProjectiles();
    void createBattleUnitWithSnapshot(const QVBattleUnitSnapshot& snapshot, std::int32_t row, std::int32_t index,
                                      std::int32_t unitsInRow);
    void createBattleBuildingWithType(std::int32_t type, const QVBattleBuildingSnapshot& snapshot, std::int32_t row,
                                      std::int32_t index);
    void createSide(const std::vector<const QVBattleUnitSnapshot*>& snapshots, bool lastRowFirst);
    void enterState(std::int32_t state);
    void logEndOfBattle() const;
    float movementScale() const;

    std::shared_ptr<QVIsoBrushes> brushes_;
    std::shared_ptr<QVShrubs> shrubs_;
    std::shared_ptr<QVIsoTerrain> terrain_;
    std::shared_ptr<QVAlertViewController> alertViewController_;
    std::shared_ptr<QVBattleReport> report_;
    std::shared_ptr<QVBattle> battle_;
    std::shared_ptr<SPSprite> backgroundWorldSpaceView_, worldSpaceView_;
    std::shared_ptr<SPSprite> buildingsSpaceView_, unitsSpaceView_, projectilesSpaceView_, placardsSpaceView_;
    QVBattleBounds battleBounds_;
    std::int32_t state_ = kIntro;
    std::int32_t currentTurn_ = 0;
    float screenWidth_ = 0, screenHeight_ = 0;
    std::int32_t orientation_ = kHorizontal;
    double introTime_ = 0, outroTime_ = 0, marchingElapsedTime_ = 0, approachingTime_ = 0;
    QVPlanePoint previousCameraPosition_;
    float previousCameraZoom_ = 0;
    std::vector<std::shared_ptr<QVBattleUnitView>> initialUnits_;
    std::vector<std::shared_ptr<QVBattleBuildingView>> buildings_;
    std::vector<std::shared_ptr<QVBattleUnitView>> units_;
    std::vector<std::shared_ptr<QVProjectile>> projectiles_;
    std::weak_ptr<QVBattleViewDelegate> delegate_;
    // Set when the simulation's result has arrived: until then nothing of it is read.
    bool battleHasRun_ = false;
    std::shared_ptr<platform::Object> runListener_;
};
