#pragma once
// Arrows that point at a view from one side and bounce toward it during guided steps. Each
// direction is a subclass with its own picture and placement; showing an arrow starts the bounce
// (once kit animations have finished), hiding it stops it.
#include <memory>
#include <string>

#include "kit/ui/XKImageView.h"

class XKBouncingTutorialArrow : public XKImageView {
    PLATFORM_CLASS(XKBouncingTutorialArrow)
public:
    // 0 up, 2 left, 3 right, anything else down; the frame is empty.
    static std::shared_ptr<XKBouncingTutorialArrow> arrowForDirection(int direction);
    explicit XKBouncingTutorialArrow(const Rect& frame = {}) : XKImageView(frame) {}
    ~XKBouncingTutorialArrow() override;

    bool isBouncing() const { return bouncing_; }
    bool isSmall() const { return small_; }
    // A small arrow halves its size each time it moves into a superview.
    std::shared_ptr<XKBouncingTutorialArrow> makeItSmall();
    float distance() const { return distance_; }
    float offset() const { return offset_; }
    bool isWaitingForAnimations() const { return waiting_; }

    // Joins the target's superview when it has none, takes its place beside the target and shows.
    void placeNextToView(const std::shared_ptr<View>& target);
    void placeNextToView(const std::shared_ptr<View>& target, float distance, float offset);
    void placeNextToViewFromDistance(const std::shared_ptr<View>& target, float distance) { placeNextToView(target, distance, 0); }
    void placeNextToViewWithOffset(const std::shared_ptr<View>& target, float offset) { placeNextToView(target, 10, offset); }

    void startBouncing();
    void stopBouncing();

    void didMoveToSuperview() override;

protected:
    virtual std::string imageName() const { return {}; }
    // The frame beside the target's frame at the current distance and offset.
    virtual Rect frameNextTo(const Rect& target) const { return target; }
    // How far one bounce moves the arrow.
    virtual Point bounceDelta() const { return {}; }

private:
    void bounceNow();
    // Showing starts the bounce and hiding stops it: the arrow follows its own show and hide
    // notifications from its first move into a superview on.
    void observeShowAndHide();
    bool bouncing_ = false, small_ = false, waiting_ = false, observingVisibility_ = false;
    float distance_ = 10, offset_ = 0;
};

class XKBouncingTutorialArrowUp : public XKBouncingTutorialArrow {
    PLATFORM_CLASS(XKBouncingTutorialArrowUp)
public:
    static std::shared_ptr<XKBouncingTutorialArrowUp> create() { return make<XKBouncingTutorialArrowUp>(); }
    using XKBouncingTutorialArrow::XKBouncingTutorialArrow;

protected:
    std::string imageName() const override { return "arrow_up_NUF"; }
    Rect frameNextTo(const Rect& target) const override;
    Point bounceDelta() const override { return {0, 20}; }
};

class XKBouncingTutorialArrowDown : public XKBouncingTutorialArrow {
    PLATFORM_CLASS(XKBouncingTutorialArrowDown)
public:
    static std::shared_ptr<XKBouncingTutorialArrowDown> create() { return make<XKBouncingTutorialArrowDown>(); }
    using XKBouncingTutorialArrow::XKBouncingTutorialArrow;

protected:
    std::string imageName() const override { return "arrow_down_NUF"; }
    Rect frameNextTo(const Rect& target) const override;
    Point bounceDelta() const override { return {0, -20}; }
};

class XKBouncingTutorialArrowLeft : public XKBouncingTutorialArrow {
    PLATFORM_CLASS(XKBouncingTutorialArrowLeft)
public:
    static std::shared_ptr<XKBouncingTutorialArrowLeft> create() { return make<XKBouncingTutorialArrowLeft>(); }
    using XKBouncingTutorialArrow::XKBouncingTutorialArrow;

protected:
    std::string imageName() const override { return "arrow_left_NUF"; }
    Rect frameNextTo(const Rect& target) const override;
    Point bounceDelta() const override { return {20, 0}; }
};

class XKBouncingTutorialArrowRight : public XKBouncingTutorialArrow {
    PLATFORM_CLASS(XKBouncingTutorialArrowRight)
public:
    static std::shared_ptr<XKBouncingTutorialArrowRight> create() { return make<XKBouncingTutorialArrowRight>(); }
    using XKBouncingTutorialArrow::XKBouncingTutorialArrow;

protected:
    std::string imageName() const override { return "arrow_right_NUF"; }
    Rect frameNextTo(const Rect& target) const override;
    Point bounceDelta() const override { return {-20, 0}; }
};
