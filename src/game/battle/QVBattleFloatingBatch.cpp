/*
 * Releases a row of resource labels on a timer and animates each until it has faded out. The batch
 * drives everything: its advanceTime steps the live labels, drops the finished ones, then releases
 * the next if the cooldown has run out. A label derives alpha and scale from its own age and
 * reports itself done when alpha reaches 0. Nothing moves before start(), and the batch is
 * finished once every type has been released and no label is left.
 */
#include "game/battle/QVBattleFloatingBatch.h"

#include <cmath>

#include "game/data/QVSharedGameProperties.h"
#include "game/records/QVResourceTypes.h"
#include "platform/ClassInfo.h"
#include "platform/ui/Text.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTextField.h"

PLATFORM_CLASS_IMPL(QVBattleFloatingView, SPSprite)
PLATFORM_CLASS_IMPL(QVBattleFloatingBatch, SPSprite)

namespace {
constexpr const char* kFont = "DIN-Bold";
constexpr float kPlusFontSize = 20;
}  // namespace

std::shared_ptr<QVBattleFloatingView> QVBattleFloatingView::initWithResource(std::int32_t resourceType) {
    auto view = std::make_shared<QVBattleFloatingView>();
    // The tuning is copied once, so later changes to the shared properties affect only labels
    // created afterwards.
    const auto properties = QVSharedGameProperties::current();
    view->textRiseRate_ = static_cast<float>(properties->resourceHarvestFloatingTextRiseRate.doubleValue());
    view->textFadeStartTime_ = static_cast<float>(properties->resourceHarvestFloatingTextFadeStartTime.doubleValue());
    view->textFadeTime_ = static_cast<float>(properties->resourceHarvestFloatingTextFadeTime.doubleValue());
    view->textScaleTime_ = static_cast<float>(properties->resourceHarvestFloatingTextScaleTime.doubleValue());
    view->textStartScale_ = static_cast<float>(properties->resourceHarvestFloatingTextStartScale.doubleValue());
    view->textEndScale_ = 0.5f;

    platform::ui::TextStyle style;
    style.font = platform::ui::Font::named(kFont, kPlusFontSize);
    const auto plusSize = platform::ui::measureText("+", style, 1e6, 1);
    const float plusWidth = static_cast<float>(plusSize.width), plusHeight = static_cast<float>(plusSize.height);
    view->plusSign_ = SPTextField::textFieldWithWidth(plusWidth, plusHeight, "+", kFont, kPlusFontSize, 0xffffff);
    // A pivot at the right edge and half height puts the plus sign to the left of the origin. The
    // icon keeps its horizontal pivot and changes only the vertical one, so the two meet at the
    // origin.
    view->plusSign_->setPivotX(std::trunc(plusWidth));
    view->plusSign_->setPivotY(std::trunc(plusHeight / 2));
    view->plusSign_->setY(-0.1f * plusHeight);
    view->addChild(view->plusSign_);

    // Stays 0 when no icon is found, and the label then shows the plus sign alone.
    float iconWidth = 0;
    // The media facade finds "<name>.png" (or the atlas entry) and logs a missing one.
    if (auto icon = QVMedia::imageWithTextureNamed(QVResourceTypes::floatyIconFilenameForResource(qvResourceTypeFromWire(resourceType)))) {
        icon->setPivotY(std::trunc(icon->height() / 2));
        iconWidth = icon->width();
        view->addChild(icon);
    }
    const float total = plusWidth + iconWidth;
    view->setPivotX(total > 0 ? iconWidth / total * 0.5f : 0);
    // The scale is set here because the batch adds a new label after stepping the others, so its
    // first advanceTime comes only with the next call.
    view->setScaleX(view->textStartScale_);
    view->setScaleY(view->textStartScale_);
    return view;
}

// With a fade start of 1 and a fade time of 0.5, t = 1.25 gives 0.5 and t = 1.5 gives 0. A fade
// time of 0 never reaches the division, because the two returns above it then cover every t.
float QVBattleFloatingView::alphaAtTime(double t) const {
    if (t <= textFadeStartTime_) return 1;
    if (t >= textFadeStartTime_ + textFadeTime_) return 0;
    return static_cast<float>(1 - (t - textFadeStartTime_) / textFadeTime_);
}

// Going from scale 1 to 0.5 over 0.2 seconds, t = 0.1 gives 0.75. The first test also keeps a
// scale time of 0 away from the division.
float QVBattleFloatingView::scaleAtTime(double t) const {
    if (t >= textScaleTime_) return textEndScale_;
    return static_cast<float>(textStartScale_ + (textEndScale_ - textStartScale_) * t / textScaleTime_);
}

void QVBattleFloatingView::advanceTime(double seconds) {
    elapsedTime_ += seconds;
    setAlpha(alphaAtTime(elapsedTime_));
    // The height changes in steps, unlike alpha and scale, because the starting y is set from
    // outside after creation. A smaller y is higher on the screen.
    setY(y() - textRiseRate_ * static_cast<float>(seconds));
    const float scale = scaleAtTime(elapsedTime_);
    setScaleX(scale);
    setScaleY(scale);
}

// cooldown_ is still 0 at this point, so the first label is released by the first advanceTime
// after start(). A value given to setCooldown takes effect from the second label on.
QVBattleFloatingBatch::QVBattleFloatingBatch() { currentCooldown_ = nextCooldown(); }

void QVBattleFloatingBatch::advanceTime(double seconds) {
    if (!started_) return;
    elapsedTime_ += seconds;
    elapsedTimeSinceLastFire_ += seconds;
    // Survivors go into a new list because erasing from activeFloatingLabels_ inside the loop
    // would invalidate its iterators.
    std::vector<std::shared_ptr<QVBattleFloatingView>> kept;
    for (const auto& label : activeFloatingLabels_) {
        label->advanceTime(seconds);
        if (label->shouldDestroy()) {
            label->removeFromParent();
        } else {
            kept.push_back(label);
        }
    }
    activeFloatingLabels_ = std::move(kept);
    if (elapsedTimeSinceLastFire_ >= currentCooldown_ && static_cast<std::size_t>(nextIndex_) < floatingResourceTypes_.size()) {
        // Subtracting keeps the overshoot: 0.35 seconds against a cooldown of 0.3 leaves 0.05
        // toward the next label. This must come before currentCooldown_ is replaced.
        elapsedTimeSinceLastFire_ -= currentCooldown_;
        currentCooldown_ = nextCooldown();
        auto label = QVBattleFloatingView::initWithResource(floatingResourceTypes_[static_cast<std::size_t>(nextIndex_)]);
        const SPPoint at = offsetForIndex(nextIndex_);
        label->setX(at.x);
        label->setY(at.y);
        addChild(label);
        activeFloatingLabels_.push_back(label);
        ++nextIndex_;
    }
}

SPPoint QVBattleFloatingBatch::offsetForIndex(std::int32_t index) const {
    return {index % 2 == 0 ? horizontalSpreadFactor_ : -horizontalSpreadFactor_, 0};
}

// With no resource types this is true at once, even before start().
bool QVBattleFloatingBatch::shouldDestroy() const {
    return static_cast<std::size_t>(nextIndex_) >= floatingResourceTypes_.size() && activeFloatingLabels_.empty();
}
