#pragma once
// The count badge that floats next to a replay stack: an arrow with the number of units left in
// the horizontal layout, a meter with a bar in the isometric one. It lives in the battle view's
// placard layer, above every stack, and follows its stack each frame.
#include <cstdint>
#include <memory>

#include "game/battle/QVBattleFieldInfo.h"
#include "platform/Value.h"
#include "scenegraph/SPDisplayObject.h"

class QVCamera;
class QVEmitter;
class QVMsgPreRenderEvent;
class SPImage;
class SPTextField;

// The layer stack views put their placards into: the live battle view registers itself.
class QVBattlePlacardHost {
public:
    virtual ~QVBattlePlacardHost() = default;
    virtual void addPlacard(const std::shared_ptr<SPDisplayObject>& placard) = 0;
    virtual void removePlacard(const std::shared_ptr<SPDisplayObject>& placard) = 0;

    // Held weakly: none once the registered host is gone.
    static std::shared_ptr<QVBattlePlacardHost> shared();
    static void setShared(const std::shared_ptr<QVBattlePlacardHost>& host);
};

class QVBattlePlacard : public SPSprite {
    PLATFORM_CLASS(QVBattlePlacard)
public:
    static constexpr std::int32_t kOwnArrow = 0;
    static constexpr std::int32_t kEnemyArrow = 1;
    static constexpr std::int32_t kMeter = 2;
    static constexpr std::int32_t kAlignAttacker = 0;
    static constexpr std::int32_t kAlignDefender = 1;

    // Any type other than the two arrows is the meter. Listens for "qvMsgPreRender" while it lives.
    static std::shared_ptr<QVBattlePlacard> initWithType(std::int32_t type, std::int32_t alignment,
                                                         const std::shared_ptr<SPDisplayObject>& sprite);

    // The compact count; the meter's bar shows the fraction left (1 for a full stack).
    void updateWithAmount(std::int64_t amount, double percentage);
    // Follows the stack, at a constant size on screen whatever the battle zoom.
    void onPreRender(QVMsgPreRenderEvent& event);

    // Offset from the followed stack's position; the owner sets it after creation.
    SPPoint offset() const { return offset_; }
    void setOffset(SPPoint offset) { offset_ = offset; }
    QVBattleSize size() const { return size_; }
    std::int32_t type() const { return type_; }
    std::int32_t alignment() const { return alignment_; }
    bool isMeter() const { return type_ != kOwnArrow && type_ != kEnemyArrow; }
    const std::shared_ptr<SPImage>& arrowImage() const { return arrowImage_; }
    const std::shared_ptr<SPImage>& meterBaseImage() const { return meterBaseImage_; }
    const std::shared_ptr<SPImage>& meterBarImage() const { return meterBarImage_; }
    const std::shared_ptr<SPTextField>& amountTextField() const { return amountTextField_; }
    std::shared_ptr<SPDisplayObject> sprite() const { return sprite_.lock(); }

private:
    void buildMeter();
    void buildArrow();

    std::shared_ptr<SPImage> arrowImage_;
    std::shared_ptr<SPImage> meterBaseImage_;
    std::shared_ptr<SPImage> meterBarImage_;
    std::shared_ptr<SPTextField> amountTextField_;
    std::int32_t type_ = kOwnArrow;
    std::int32_t alignment_ = kAlignAttacker;
    std::weak_ptr<SPDisplayObject> sprite_;
    SPPoint offset_;
    QVBattleSize size_;
};

// The map camera the replay frames and draws with: the game's, else the active one; none without both.
std::shared_ptr<QVCamera> qvBattleCamera();
// Its zoom correction, 1 without a camera: what keeps placards and loot icons their size on screen.
float qvBattleZoomCorrection();
// Takes a stack's placard out of the placard layer (or out of whatever holds it).
void qvBattleTakePlacardOut(const std::shared_ptr<QVBattlePlacard>& placard);
// Starts the "Death" effect a definition's events name on the sprite, at its "offset" (only an
// array of two numbers counts); none without an "emitter". Sets `hideDelay` from "hideDelay".
std::shared_ptr<QVEmitter> qvBattleStartDeathEffect(const platform::Value& events, SPDisplayObjectContainer& sprite,
                                                    double& hideDelay);
