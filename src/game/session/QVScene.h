#pragma once
// Scenes: display-tree sprites the stage shows one at a time, made from a scene class and a
// parameters dictionary.
#include <functional>
#include <memory>

#include "platform/ClassInfo.h"
#include "platform/Value.h"
#include "scenegraph/SPDisplayObject.h"

class QVScene : public SPSprite {
    PLATFORM_CLASS(QVScene)
public:
    static std::shared_ptr<QVScene> create() { return platform::makeObject<QVScene>(); }
    // The base ignores its arguments; scenes build their content here.
    virtual void initWithWidth(float width, float height, const platform::Value& parameters);
    // The layer over the map that keeps its size at every zoom; none outside the game scene.
    virtual std::shared_ptr<SPDisplayObjectContainer> nonScalingOverlayLayer() const { return nullptr; }
};

// What switchScene is given: the class to make (kind checks compare its class information).
struct QVSceneClass {
    const platform::ClassInfo* info = nullptr;
    std::function<std::shared_ptr<QVScene>()> make;

    explicit operator bool() const { return info != nullptr && static_cast<bool>(make); }
    bool operator==(const QVSceneClass& other) const { return info == other.info; }

    template <class S>
    static QVSceneClass of() {
        return {&S::staticClassInfo(), [] { return std::static_pointer_cast<QVScene>(std::make_shared<S>()); }};
    }
};

// Whether `scene` is of class S (or a subclass).
template <class S>
bool qvSceneIs(const std::shared_ptr<QVScene>& scene) {
    return scene && scene->isKindOf(S::staticClassInfo());
}
