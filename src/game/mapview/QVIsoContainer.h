#pragma once
// A sprite whose children can be put in drawing order by their y coordinate (smaller y first).
#include <memory>

#include "scenegraph/SPDisplayObject.h"

class QVIsoContainer : public SPSprite {
    PLATFORM_CLASS(QVIsoContainer)
public:
    static std::shared_ptr<QVIsoContainer> create() { return platform::makeObject<QVIsoContainer>(); }
    // Stable: children of equal y keep their order.
    void updateZOrder();
};
