#pragma once
// Nodes of the retained scene graph: display objects with a cached transformation, bounds, hit
// testing and coordinate conversion; containers that own their children and announce additions and
// removals; and the plain sprite.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/SPEvent.h"
#include "scenegraph/SPGeometry.h"

class SPDisplayObjectContainer;
class SPRenderSupport;
class SPStage;

class SPDisplayObject : public SPEventDispatcher {
    PLATFORM_CLASS(SPDisplayObject)
public:
    SPDisplayObject() = default;
    ~SPDisplayObject() override;

    float x() const { return x_; }
    float y() const { return y_; }
    float pivotX() const { return pivotX_; }
    float pivotY() const { return pivotY_; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    float rotation() const { return rotation_; }
    float alpha() const { return alpha_; }
    bool visible() const { return visible_; }
    bool touchable() const { return touchable_; }
    const std::string& name() const { return name_; }

    virtual void setX(float v);
    virtual void setY(float v);
    virtual void setPivotX(float v);
    virtual void setPivotY(float v);
    virtual void setScaleX(float v);
    virtual void setScaleY(float v);
    // Kept in [-pi, pi].
    virtual void setRotation(float v);
    // Kept in [0, 1].
    virtual void setAlpha(float v);
    void setVisible(bool v) { visible_ = v; }
    void setTouchable(bool v) { touchable_ = v; }
    void setName(std::string n) { name_ = std::move(n); }

    // Size of the bounds in the parent's space (the global space without a parent).
    float width() const;
    float height() const;
    virtual void setWidth(float w);
    virtual void setHeight(float h);
    SPPoint relativePivot() const;
    void setRelativePivot(const SPPoint& p);

    SPDisplayObjectContainer* parent() const { return parent_; }
    SPDisplayObject* root();
    SPStage* stage();
    void removeFromParent();

    // Local to parent; a copy the caller may change.
    SPMatrix transformationMatrix() const;
    // Local to the target's space; the root's (stage's) space for none. Raises "NotRelated" for
    // objects in different trees.
    SPMatrix transformationMatrixToSpace(const SPDisplayObject* target) const;
    virtual SPRectangle boundsInSpace(const SPDisplayObject* target) const;
    SPRectangle bounds() const;
    // The object hit at a local point, or none. With forTouch, invisible or untouchable objects
    // are never hit.
    virtual SPDisplayObject* hitTestPoint(const SPPoint& localPoint, bool forTouch);
    SPPoint localToGlobal(const SPPoint& p) const;
    SPPoint globalToLocal(const SPPoint& p) const;

    // Touch events whose timestamp this object already saw are dropped, so one set of touches
    // reaches an object once.
    void dispatchEvent(const std::shared_ptr<SPEvent>& event) override;
    virtual void broadcastEvent(const std::shared_ptr<SPEvent>& event);
    void dispatchEventOnChildren(const std::shared_ptr<SPEvent>& event) { dispatchEvent(event); }

    // Draws the object. Runs with the render support's current matrix holding the full
    // transformation and alpha() holding the effective opacity. Drawables that issue GL calls of
    // their own find the GL model-view matrix loaded, 2-D texturing and blending on, and no client
    // array enabled; they bind textures through the support and disable the arrays they enable.
    virtual void render(SPRenderSupport& support);
    // True for objects that draw only through the support's quad batch (quads, images,
    // containers); the render pass then skips loading the GL matrix for them.
    virtual bool rendersThroughBatch() const { return false; }

    // For containers only. Raises "InvalidOperation" when the parent is this object or below it.
    void setParent(SPDisplayObjectContainer* parent);

protected:
    SPEventDispatcher* bubbleTarget() const override;
    void markStale() { orientationChanged_ = true; }

private:
    friend class SPDisplayObjectContainer;
    float x_ = 0, y_ = 0, pivotX_ = 0, pivotY_ = 0, scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
    bool visible_ = true, touchable_ = true;
    mutable bool orientationChanged_ = false;
    mutable SPMatrix transformation_;
    SPDisplayObjectContainer* parent_ = nullptr;
    double lastTouchTimestamp_ = 0;
    std::string name_;
};

class SPDisplayObjectContainer : public SPDisplayObject {
    PLATFORM_CLASS(SPDisplayObjectContainer)
public:
    using Children = std::vector<std::shared_ptr<SPDisplayObject>>;
    // Negative: a sorts before b; 0: same; positive: after.
    using Comparator = std::function<int(const SPDisplayObject& a, const SPDisplayObject& b)>;

    SPDisplayObjectContainer() = default;
    ~SPDisplayObjectContainer() override;

    void addChild(const std::shared_ptr<SPDisplayObject>& child);
    // Raises "IndexOutOfBounds" for an index above the number of children.
    void addChild(const std::shared_ptr<SPDisplayObject>& child, std::size_t index);
    void removeChild(const SPDisplayObject* child);
    void removeChildAtIndex(std::size_t index);
    void removeAllChildren();
    bool containsChild(const SPDisplayObject* object) const;
    const std::shared_ptr<SPDisplayObject>& childAtIndex(std::size_t index) const;
    std::shared_ptr<SPDisplayObject> childByName(const std::string& name) const;
    // The index, or all bits set when it is not a child.
    std::size_t childIndex(const SPDisplayObject* child) const;
    void setIndex(std::size_t index, const SPDisplayObject* child);
    void swapChild(const SPDisplayObject* a, const SPDisplayObject* b);
    void swapChildAtIndex(std::size_t a, std::size_t b);
    // Stable.
    void sortChildren(const Comparator& comparator);
    std::size_t numChildren() const { return children_.size(); }
    const Children& children() const { return children_; }
    Children::const_iterator begin() const { return children_.begin(); }
    Children::const_iterator end() const { return children_.end(); }

    SPRectangle boundsInSpace(const SPDisplayObject* target) const override;
    SPDisplayObject* hitTestPoint(const SPPoint& localPoint, bool forTouch) override;
    // Raises "InvalidOperation" for a bubbling event.
    void broadcastEvent(const std::shared_ptr<SPEvent>& event) override;
    void render(SPRenderSupport& support) override;
    bool rendersThroughBatch() const override { return true; }

private:
    void collectReceivers(const std::string& type, std::vector<std::shared_ptr<SPDisplayObject>>& out);
    Children children_;
};

class SPSprite : public SPDisplayObjectContainer {
    PLATFORM_CLASS(SPSprite)
public:
    static std::shared_ptr<SPSprite> create() { return platform::makeObject<SPSprite>(); }
    static std::shared_ptr<SPSprite> sprite() { return create(); }
};
