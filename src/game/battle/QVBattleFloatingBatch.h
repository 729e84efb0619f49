#pragma once
// The rising, fading "+ icon" labels a retreating victorious attacker shows for the kinds of loot
// it carries home: one label, and a batch that releases them one after another, left and right.
#include <cstdint>
#include <memory>
#include <vector>

#include "scenegraph/SPDisplayObject.h"

class SPImage;
class SPTextField;

class QVBattleFloatingView : public SPSprite {
    PLATFORM_CLASS(QVBattleFloatingView)
public:
    // Tuning from the shared game properties; the "+" left of the origin, the icon right of it.
    static std::shared_ptr<QVBattleFloatingView> initWithResource(std::int32_t resourceType);

    float alphaAtTime(double t) const;
    float scaleAtTime(double t) const;
    void advanceTime(double seconds);
    bool shouldDestroy() const { return alpha() <= 0; }

    double elapsedTime() const { return elapsedTime_; }
    const std::shared_ptr<SPTextField>& plusSign() const { return plusSign_; }
    const std::shared_ptr<SPImage>& resourceImage() const { return resourceImage_; }
    float textFadeStartTime() const { return textFadeStartTime_; }
    float textFadeTime() const { return textFadeTime_; }
    float textRiseRate() const { return textRiseRate_; }
    float textScaleTime() const { return textScaleTime_; }
    float textStartScale() const { return textStartScale_; }
    float textEndScale() const { return textEndScale_; }

private:
    double elapsedTime_ = 0;
    std::shared_ptr<SPTextField> plusSign_;
    std::shared_ptr<SPImage> resourceImage_;  // the icon is a plain child; this stays empty
    float textFadeStartTime_ = 0;
    float textFadeTime_ = 0;
    float textRiseRate_ = 0;
    float textScaleTime_ = 0;
    float textStartScale_ = 0;
    float textEndScale_ = 0.5f;
};

class QVBattleFloatingBatch : public SPSprite {
    PLATFORM_CLASS(QVBattleFloatingBatch)
public:
    static std::shared_ptr<QVBattleFloatingBatch> create() { return platform::makeObject<QVBattleFloatingBatch>(); }
    QVBattleFloatingBatch();

    void start() { started_ = true; }
    // At most one label is released per call.
    void advanceTime(double seconds);
    SPPoint offsetForIndex(std::int32_t index) const;
    double nextCooldown() const { return cooldown_; }
    bool shouldDestroy() const;

    const std::vector<std::int32_t>& floatingResourceTypes() const { return floatingResourceTypes_; }
    void setFloatingResourceTypes(std::vector<std::int32_t> types) { floatingResourceTypes_ = std::move(types); }
    float horizontalSpreadFactor() const { return horizontalSpreadFactor_; }
    void setHorizontalSpreadFactor(float v) { horizontalSpreadFactor_ = v; }
    double cooldown() const { return cooldown_; }
    void setCooldown(double v) { cooldown_ = v; }
    double elapsedTime() const { return elapsedTime_; }
    const std::vector<std::shared_ptr<QVBattleFloatingView>>& activeFloatingLabels() const { return activeFloatingLabels_; }
    std::int32_t nextIndex() const { return nextIndex_; }
    bool started() const { return started_; }

private:
    std::int32_t nextIndex_ = 0;
    double elapsedTimeSinceLastFire_ = 0;
    bool started_ = false;
    double currentCooldown_ = 0;
    std::vector<std::int32_t> floatingResourceTypes_;
    float horizontalSpreadFactor_ = 0;
    std::vector<std::shared_ptr<QVBattleFloatingView>> activeFloatingLabels_;
    double cooldown_ = 0;
    double elapsedTime_ = 0;
};
