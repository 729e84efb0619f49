#pragma once
// A view whose bounds' origin (the content offset) follows a finger: a drag starts once the touch
// has moved past a small slop, then the content decelerates after a fling, pulls back after being
// dragged past an edge and shows thin indicators meanwhile. Deceleration and animated scrolls are
// sampled on the main loop's clock, so where the content is depends on time, not on frame count.
// A scroll view may also take over a touch one of its subviews tracks (a button in a list): once
// that touch starts a drag the subview's touch is cancelled.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/ui/View.h"

namespace platform::ui {

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

class ScrollView;
class RefreshControl;

// What a scroll view tells its delegate, in this order for a fling: will begin dragging, did
// scroll (each move), will end dragging (which may move the resting point), did end dragging,
// will begin decelerating, did scroll (each step), did end decelerating. Operations returning an
// optional answer nothing by default, and the view's own default applies.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point* /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual std::optional<bool> scrollViewShouldScrollToTop(ScrollView&) { return std::nullopt; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
    // Zooming is not offered by this scroll view; these exist so wrappers can pass them on.
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual std::optional<std::shared_ptr<View>> viewForZoomingInScrollView(ScrollView&) { return std::nullopt; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* /*view*/) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
};

class ScrollView : public View {
    PLATFORM_CLASS(ScrollView)
public:
    static std::shared_ptr<ScrollView> create(const Rect& frame = {}) { return make<ScrollView>(frame); }
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    // How far a touch moves before it becomes a drag, in points.
    static constexpr double kTouchSlop = 10;
    // Seconds over which a fling's speed falls by a factor of e.
    static constexpr double kDecelerationTime = 0.5;

    Point contentOffset() const { return {bounds().x, bounds().y}; }
    void setContentOffset(Point offset);
    // Animated: eases there over a short time, then tells the delegate the animation ended.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    const EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset);
    // The offsets the content rests between (the minimum when the content is smaller).
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls to the top when the delegate agrees; true when it scrolled.
    bool scrollToTop();

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on);
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontalIndicator_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVerticalIndicator_ = on; }

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // Pull-to-refresh: the control becomes a subview above the content (null removes it).
    void setRefreshControl(const std::shared_ptr<RefreshControl>& control);
    std::shared_ptr<RefreshControl> refreshControl() const { return refreshControl_.lock(); }

    // Held weakly.
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate);
    // For an owner that is the delegate itself and clears it before it goes (not retained).
    void setOwnerDelegate(ScrollViewDelegate* delegate);
    ScrollViewDelegate* delegate() const;

    // The indicators as drawn now (hidden unless scrolling), for checks.
    const std::shared_ptr<View>& horizontalIndicator() const { return horizontalIndicator_; }
    const std::shared_ptr<View>& verticalIndicator() const { return verticalIndicator_; }

    void touchesBegan(const std::vector<Touch>& touches, const TouchEvent& event) override;
    void touchesMoved(const std::vector<Touch>& touches, const TouchEvent& event) override;
    void touchesEnded(const std::vector<Touch>& touches, const TouchEvent& event) override;
    void touchesCancelled(const std::vector<Touch>& touches, const TouchEvent& event) override;
    bool shouldTakeOverTouch(const Touch& touch, Point downInWindow) override;
    void layoutSubviews() override;

protected:
    // Hooks for lists: the tracked touch went down, became a drag, ended without dragging or was
    // cancelled. Points are in this view's bounds space at the time.
    virtual void trackingTouchBegan(Point) {}
    virtual void trackingTouchBecameDrag() {}
    virtual void trackingTouchEndedWithoutDrag(Point) {}
    virtual void trackingTouchCancelled() {}
    // Calls fn with the delegate, kept alive meanwhile, when there is one.
    template <class F>
    void withDelegate(F&& fn) {
        if (ownerDelegate_) {
            fn(*ownerDelegate_);
        } else if (auto d = delegate_.lock()) {
            fn(*d);
        }
    }
    // The subviews that are content, not indicators.
    bool isIndicator(const View& view) const {
        return &view == horizontalIndicator_.get() || &view == verticalIndicator_.get();
    }

private:
    bool pastSlop(const Touch& touch, Point downInWindow) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    Point clampedOffset(Point p) const;
    // Past an edge while dragging the content follows the finger by half.
    Point rubberBandedOffset(Point p) const;
    void beginDrag(Point windowPoint, double timestamp);
    void dragTo(Point windowPoint);
    void endTracking(bool cancelled);
    void startMotion(Point from, Point to, double duration, bool deceleration);
    void stepMotion();
    void stopMotion(bool notify);
    void updateIndicators();
    void noteSample(Point windowPoint, double timestamp);
    Point releaseVelocity() const;

    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceHorizontal_ = false, alwaysBounceVertical_ = false;
    bool showsHorizontalIndicator_ = true, showsVerticalIndicator_ = true;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    ScrollViewDelegate* ownerDelegate_ = nullptr;

    // The tracked touch.
    bool tracking_ = false;
    bool dragging_ = false;
    std::uint64_t touchId_ = 0;
    Point touchStart_;   // window points
    Point offsetStart_;  // content offset when the drag (re)started
    struct Sample {
        Point p;
        double t;
    };
    std::vector<Sample> samples_;

    // Deceleration or an animated scroll.
    bool decelerating_ = false;
    bool animating_ = false;
    Point motionFrom_, motionTo_;
    double motionStart_ = 0, motionDuration_ = 0;
    TimerHandle motionTimer_;

    std::shared_ptr<View> horizontalIndicator_, verticalIndicator_;
    std::weak_ptr<RefreshControl> refreshControl_;  // held through the subview list
};

}  // namespace platform::ui
