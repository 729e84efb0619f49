#include "game/mapview/QVIsoTerrain.h"

#include <cmath>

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
    if (texture && texture->width() > 0 && texture->height() > 0) {
        texture->setRepeat(true);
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
    const QVPointF a = toWorld(-kMargin, -kMargin);
    const QVPointF b = toWorld(screenWidth_ + kMargin, screenHeight_ + kMargin);
    image_->setX(a.x);
    image_->setY(a.y);
    image_->setScaleX((b.x - a.x) / imageWidth_);
    image_->setScaleY((b.y - a.y) / imageHeight_);
    // Texture coordinates relative to the period the corner falls in: the repeating texture then
    // tiles the plane from world pixel (0, 0) while the numbers stay small.
    const float fx = std::floor(a.x / imageWidth_), fy = std::floor(a.y / imageHeight_);
    const float u0 = a.x / imageWidth_ - fx, v0 = a.y / imageHeight_ - fy;
    const float u1 = b.x / imageWidth_ - fx, v1 = b.y / imageHeight_ - fy;
    image_->setTexCoords({u0, v0}, 0);
    image_->setTexCoords({u1, v0}, 1);
    image_->setTexCoords({u0, v1}, 2);
    image_->setTexCoords({u1, v1}, 3);
}
