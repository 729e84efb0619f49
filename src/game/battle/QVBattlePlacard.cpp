/*
 * Builds the badge that shows a stack's remaining count and keeps it attached to that stack. The
 * factory records type and side, builds either the meter or the arrow from them, then subscribes
 * the badge to the pre-render event. From there two inputs drive it: the owner pushes new counts,
 * and each pre-render event copies the stack's position and resets the scale from the camera. The
 * free functions serve the battle code around it, with camera lookup, badge removal and the death
 * effect.
 */
#include "game/battle/QVBattlePlacard.h"

#include "game/core/QVUtilsCommon.h"
#include "game/map/QVCamera.h"
#include "game/session/QVGameCommon.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEmitterManager.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTextField.h"

PLATFORM_CLASS_IMPL(QVBattlePlacard, SPSprite)

namespace {
// A function-local static is constructed on first use, so the host can be registered or queried
// during static initialisation too.
std::weak_ptr<QVBattlePlacardHost>& sharedHost() {
    static std::weak_ptr<QVBattlePlacardHost> host;
    return host;
}

constexpr std::uint32_t kWhite = 0xffffff;
constexpr const char* kPlacardFont = "DIN-Bold";
}  // namespace

std::shared_ptr<QVBattlePlacardHost> QVBattlePlacardHost::shared() { return sharedHost().lock(); }

void QVBattlePlacardHost::setShared(const std::shared_ptr<QVBattlePlacardHost>& host) { sharedHost() = host; }

std::shared_ptr<QVBattlePlacard> QVBattlePlacard::initWithType(std::int32_t type, std::int32_t alignment,
                                                               const std::shared_ptr<SPDisplayObject>& sprite) {
    auto placard = std::make_shared<QVBattlePlacard>();
    // Type and side must be stored before building, because isMeter() and both builders branch on
    // them.
    placard->type_ = type;
    placard->alignment_ = alignment;
    placard->sprite_ = sprite;
    if (placard->isMeter()) {
        placard->buildMeter();
    } else {
        placard->buildArrow();
    }
    QVBroadcaster::sharedInstance().addEventListener(&QVBattlePlacard::onPreRender, placard, QVMsgPreRenderEvent::kType);
    return placard;
}

void QVBattlePlacard::buildMeter() {
    const bool attacker = alignment_ == kAlignAttacker;
    meterBaseImage_ = QVMedia::imageWithTextureNamed("meterbase_wd");
    meterBarImage_ = QVMedia::imageWithTextureNamed("meterbar_wd");
    // Missing art leaves a 0-sized frame: the count still shows.
    const float w = meterBaseImage_ ? meterBaseImage_->width() : 0;
    const float h = meterBaseImage_ ? meterBaseImage_->height() : 0;
    // An attacker's frame ends at the origin and a defender's starts there: with w = 100 and h =
    // 40 the attacker's x is -100, the defender's 0, and y is -20 for both.
    const float frameX = attacker ? -w : 0;
    const float frameY = -h / 2;
    if (meterBaseImage_) {
        meterBaseImage_->setX(frameX);
        meterBaseImage_->setY(frameY);
        addChild(meterBaseImage_);
    }
    if (meterBarImage_) {
        meterBarImage_->setX(attacker ? frameX + 1 : 1);
        meterBarImage_->setY(frameY + 1);
        addChild(meterBarImage_);
    }
    amountTextField_ = SPTextField::textFieldWithWidth(w, h, "", kPlacardFont, SPTextField::kDefaultFontSize, kWhite);
    amountTextField_->setX(frameX);
    amountTextField_->setY(frameY);
    amountTextField_->setHAlign(SPHAlignCenter);
    addChild(amountTextField_);
    // A fixed size, whatever the texture measures or if it is missing.
    size_ = {152, 40};
}

void QVBattlePlacard::buildArrow() {
    const bool attacker = alignment_ == kAlignAttacker;
    arrowImage_ = QVMedia::imageWithTextureNamed(type_ == kOwnArrow ? "battleAnimUnitBaseYou" : "battleAnimUnitBaseEnemy");
    // Own arrows and enemy arrows each point their own way on either side.
    const bool mirrored = (type_ == kOwnArrow && !attacker) || (type_ == kEnemyArrow && attacker);
    float pivotY = 0, imageWidth = 0;
    if (arrowImage_) {
        imageWidth = arrowImage_->width();
        pivotY = arrowImage_->height() / 2;
        if (mirrored) arrowImage_->setScaleX(-1);
        // Mirroring flips the image about its pivot, so the pivot edge must flip too. With either
        // arrow the attacker's image covers -width to 0 and the defender's 0 to width.
        arrowImage_->setPivotX(mirrored != attacker ? imageWidth : 0);
        arrowImage_->setPivotY(pivotY);
        addChild(arrowImage_);
    }
    amountTextField_ = SPTextField::textFieldWithWidth(55, 25, "", kPlacardFont, SPTextField::kDefaultFontSize, kWhite);
    amountTextField_->setHAlign(SPHAlignCenter);
    amountTextField_->setVAlign(SPVAlignCenter);
    // The attacker's text starts at the image's left edge, the defender's 15 units right of the
    // origin.
    amountTextField_->setPivotX(attacker ? imageWidth : -15);
    amountTextField_->setPivotY(pivotY);
    addChild(amountTextField_);
    size_ = {140, 62};
}

void QVBattlePlacard::updateWithAmount(std::int64_t amount, double percentage) {
    amountTextField_->setText(QVUtilsCommon::compactValueFormat(static_cast<double>(amount)));
    // A plain horizontal scale with no clamping: 0.25 draws a quarter of the bar, and a value
    // above 1 draws it longer than its art.
    if (meterBarImage_) meterBarImage_->setScaleX(static_cast<float>(percentage));
}

void QVBattlePlacard::onPreRender(QVMsgPreRenderEvent&) {
    auto followed = sprite_.lock();
    // Once the stack is gone the badge stays at its last position until someone takes it out.
    if (!followed) return;
    setX(offset_.x + followed->x());
    setY(offset_.y + followed->y());
    // The base scale is 2, so a zoom correction of 1.5 gives 3.
    const float scale = 2 * qvBattleZoomCorrection();
    setScaleX(scale);
    setScaleY(scale);
}

std::shared_ptr<QVCamera> qvBattleCamera() {
    if (auto game = QVGameCommon::sharedInstance(); game && game->camera()) return game->camera();
    return QVCamera::activeCamera();
}

float qvBattleZoomCorrection() {
    auto camera = qvBattleCamera();
    return camera ? camera->zoomCorrection() : 1.0f;
}

void qvBattleTakePlacardOut(const std::shared_ptr<QVBattlePlacard>& placard) {
    // A badge without a parent is already out, which makes a repeated call harmless.
    if (!placard || !placard->parent()) return;
    if (auto host = QVBattlePlacardHost::shared()) {
        host->removePlacard(placard);
    } else {
        placard->removeFromParent();
    }
}

// On an early return `hideDelay` is left untouched, so the caller must give it a value first.
std::shared_ptr<QVEmitter> qvBattleStartDeathEffect(const platform::Value& events, SPDisplayObjectContainer& sprite,
                                                    double& hideDelay) {
    const platform::Value* death = events.find("Death");
    if (!death || !death->isDictionary()) return nullptr;
    const platform::Value* emitter = death->find("emitter");
    if (!emitter || !emitter->isString()) return nullptr;
    SPPoint offset;
    const platform::Value* o = death->find("offset");
    if (o && o->isArray() && o->size() == 2 && (*o)[0].isNumber() && (*o)[1].isNumber())
        offset = {static_cast<float>((*o)[0].doubleValue()), static_cast<float>((*o)[1].doubleValue())};
    hideDelay = (*death)["hideDelay"].doubleValue();
    return QVEmitterManager::sharedInstance().startEmitterWithName(emitter->stringValue(), sprite, offset);
}
