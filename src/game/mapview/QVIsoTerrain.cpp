/*
 * Keeps a single quad over the visible ground. The factory builds the image and subscribes to the
 * pre-render event, whose handler refits the quad to the padded screen through the camera's
 * screenToWorld. Around a cached area's drawing, willDrawArea stretches the same quad over that
 * area and didDrawArea puts it back on the screen.
 */
#include "game/mapview/QVIsoTerrain.h"

#include <cmath>

#include "game/mapview/QVMapEffects.h"
#include "game/mapview/QVMapLayerContext.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTexture.h"

PLATFORM_CLASS_IMPL(QVIsoTerrain, QVIsoContainer)

std::shared_ptr<QVIsoTerrain> QVIsoTerrain::initWithWidth(float width, float height) {
    std::shared_ptr<SPTexture> texture;
    try {
        texture = SPTexture::textureWithContentsOfFile(kTextureFile);
    } catch (const SPException& e) {
        platform::logError("Could not load the terrain %s: %s", kTextureFile, e.what());
    }
    return initWithTexture(std::move(texture), width, height);
}

std::shared_ptr<QVIsoTerrain> QVIsoTerrain::initWithTexture(std::shared_ptr<SPTexture> texture, float width, float height) {
    auto t = std::make_shared<QVIsoTerrain>();
    t->screenWidth_ = width, t->screenHeight_ = height;
    // With no texture, or one of zero size, image_ stays null and both refitting methods do
    // nothing.
    if (texture && texture->width() > 0 && texture->height() > 0) {
        texture->setRepeat(true);
        // Sizes are read before the std::move below empties the pointer.
        t->imageWidth_ = texture->width(), t->imageHeight_ = texture->height();
        t->image_ = SPImage::create(std::move(texture));
        t->addChild(t->image_);
    }
    QVBroadcaster::sharedInstance().addEventListener(&QVIsoTerrain::preRender, t, QVMsgPreRenderEvent::kType);
    return t;
}

void QVIsoTerrain::update() {
    if (!image_) return;
    const auto& toWorld = QVMapLayerContext::current().screenToWorld;
    // For a 1000 x 700 screen the corners passed in are (-200, -200) and (1200, 900).
    const QVPointF a = toWorld(-kMargin, -kMargin);
    const QVPointF b = toWorld(screenWidth_ + kMargin, screenHeight_ + kMargin);
    qvCoverWorldRect(*image_, a, b, imageWidth_, imageHeight_);
}

void QVIsoTerrain::willDrawArea(const SPRectangle& area) {
    if (image_) qvCoverWorldRect(*image_, {area.x, area.y}, {area.x + area.width, area.y + area.height}, imageWidth_, imageHeight_);
}
