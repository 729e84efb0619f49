#pragma once
// The retained view tree drawn over the scene: each view has a frame in its parent's space, its
// own bounds (the space its content and children are laid out in), a transform about its centre,
// alpha, hidden, clipping and touch handling. Views are created on the main thread and live there.
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Touch.h"

namespace platform::ui {

class BitmapContext;
class Renderer;
class Texture;
class Window;

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

inline bool rectContains(const Rect& r, Point p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform rotation(double radians) {
        const double s = std::sin(radians), co = std::cos(radians);
        return {co, s, -s, co, 0, 0};
    }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // First `first`, then `then`.
    static AffineTransform concat(const AffineTransform& first, const AffineTransform& then) {
        return {first.a * then.a + first.b * then.c,   first.a * then.b + first.b * then.d,
                first.c * then.a + first.d * then.c,   first.c * then.b + first.d * then.d,
                first.tx * then.a + first.ty * then.c + then.tx, first.tx * then.b + first.ty * then.d + then.ty};
    }
    // These apply the new step before this transform: t.translated(x, y) maps p to t(p + (x, y)).
    AffineTransform translated(double x, double y) const { return concat(translation(x, y), *this); }
    AffineTransform rotated(double radians) const { return concat(rotation(radians), *this); }
    AffineTransform scaled(double sx, double sy) const { return concat(scale(sx, sy), *this); }
    // The identity when this transform cannot be inverted.
    AffineTransform inverted() const;
    bool isIdentity() const { return *this == AffineTransform{}; }
    bool operator==(const AffineTransform&) const = default;
};

// Autoresizing: which of the frame's margins and sizes follow a change of the superview's size.
enum AutoresizingMask : unsigned {
    kAutoresizingNone = 0,
    kFlexibleLeftMargin = 1,
    kFlexibleWidth = 2,
    kFlexibleRightMargin = 4,
    kFlexibleTopMargin = 8,
    kFlexibleHeight = 16,
    kFlexibleBottomMargin = 32,
};

class View : public Object {
    PLATFORM_CLASS(View)
public:
    static std::shared_ptr<View> create(const Rect& frame = {});
    // Makes a view of type T. Its constructor may already add subviews (a view laid out from a
    // configuration builds its children as it is made): they are linked to it here, once it is owned.
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto view = makeObject<T>(std::forward<Args>(args)...);
        view->linkSubviewsAddedWhileMade();
        return view;
    }
    explicit View(const Rect& frame = {});
    ~View() override;

    // Geometry, as a layer has it: the bounds' point at the anchor point (a unit point of the
    // bounds, the middle by default) sits at `position` in the superview, with the transform about
    // it. The frame is the bounding box of the bounds mapped into the superview; setting it sets
    // the position and the bounds' size. The centre is the position.
    Rect frame() const;
    void setFrame(const Rect& frame);
    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return position_; }
    void setCenter(Point center) { setPosition(center); }
    Point position() const { return position_; }
    void setPosition(Point p) {
        willChangeAnimatable("position");
        position_ = p;
    }
    Point anchorPoint() const { return anchorPoint_; }
    // Keeps the position, so the view moves unless the caller moves the position too.
    void setAnchorPoint(Point anchor) {
        willChangeAnimatable("anchorPoint");
        anchorPoint_ = anchor;
    }
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& t);
    // Rounds the background and, with clipping, the clip (the stencil holds the rounded shape).
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = std::isfinite(radius) && radius > 0 ? radius : 0; }

    // How this view follows its superview's size changes (AutoresizingMask bits).
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask & 63u; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // Layout: one pass per frame before drawing runs layoutSubviews on every view that asked.
    virtual void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view (when it asked) and then its subtree.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

    // Custom drawing: a view that draws its own content (drawsOwnContent) is drawn by drawRect into
    // a bitmap at the window's scale, kept as a texture until setNeedsDisplay or a size change.
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    virtual void drawRect(BitmapContext& context, const Rect& rect);
    // Opaque views are not cleared before drawRect: it paints every pixel.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool clearsContextBeforeDrawing() const { return clearsContext_; }
    void setClearsContextBeforeDrawing(bool on) { clearsContext_ = on; }

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    // Nothing (transparent) by default.
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color) { backgroundColor_ = color; }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool enabled) { userInteraction_ = enabled; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // While an exclusive-touch view tracks a touch no other view gets one, and it gets none while
    // another view tracks.
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool on) { multipleTouch_ = on; }

    // The tree. Adding a view that has another superview moves it; a view never becomes its own
    // ancestor.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    // Next to a sibling; at the front (above) or the back (below) when it is not a subview.
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    // The window at the root of this view's tree, or null.
    std::shared_ptr<Window> window() const;
    bool isDescendantOf(const View& view) const;

    // Points between this view's bounds space and its superview's, another view's or the window's
    // (null: the window).
    Point convertToSuperview(Point p) const;
    Point convertFromSuperview(Point p) const;
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;
    Point convertPoint(Point p, const View* toView) const;
    // Where a touch is, in this view's bounds space.
    Point locationOf(const Touch& touch) const { return convertFromWindow({touch.x, touch.y}); }

    // Hit testing with the point in this view's bounds space: null when the view is hidden, nearly
    // transparent, takes no touches or does not contain the point; else the front-most subview
    // that answers, or this view.
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const { return rectContains(bounds_, p); }

    // Touches delivered to the view the first touch-down hit. Each passes them on to the
    // superview unless overridden.
    virtual void touchesBegan(const std::vector<Touch>& touches, const TouchEvent& event);
    virtual void touchesMoved(const std::vector<Touch>& touches, const TouchEvent& event);
    virtual void touchesEnded(const std::vector<Touch>& touches, const TouchEvent& event);
    virtual void touchesCancelled(const std::vector<Touch>& touches, const TouchEvent& event);
    // Asked of each ancestor of the view that tracks a moving touch: true takes the touch over (a
    // scroll view starting a drag). The tracking view then gets the touch cancelled, and this view
    // gets it from its touch-down point on.
    virtual bool shouldTakeOverTouch(const Touch& /*touch*/, Point /*downInWindow*/) { return false; }

    // Draws this view's own content in its bounds space, over its background colour; by default
    // the drawRect texture of a view that draws its own content.
    virtual void drawContent(Renderer& renderer, double alpha);

    // What is drawn now: the model values above, or what the animations running on them show.
    double presentationAlpha() const;
    bool presentationHidden() const;
    AffineTransform presentationBoundsToSuperview() const;
    bool hasAnimations() const { return hasAnimations_; }

    // Called for every view after its bounds' size or its transform changed (one process-wide
    // observer: the kit's bounds-change notification).
    using GeometryChangeHook = void (*)(View& view);
    static void setGeometryChangeHook(GeometryChangeHook hook);

    // The transform from this view's bounds space to its superview's.
    AffineTransform boundsToSuperview() const;

    // Called before the view moves to another superview (null: off the tree), and after.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}

protected:
    // Called after the bounds' size changed (oldSize differs) or the transform changed.
    virtual void frameOrTransformDidChange(Size /*oldSize*/, bool /*transformChanged*/) {}
    // Subclasses that draw through drawRect say so once, in their constructor.
    void setDrawsOwnContent(bool on) { drawsOwnContent_ = on; }
    bool drawsOwnContent() const { return drawsOwnContent_; }
    // Resizes subviews by their masks after this view's size changed from oldSize.
    void resizeSubviews(Size oldSize);
    // The transform of the view as the layer keeps it: set without the change hook.
    void setTransformQuietly(const AffineTransform& t) { transform_ = t; }
    // Takes one of this view's own subviews out, also one added while this view was still being
    // made (which knows no superview yet, so its own removeFromSuperview cannot find this view).
    void removeOwnSubview(const std::shared_ptr<View>& child);

private:
    friend class Renderer;
    friend class Window;
    friend class Animator;
    // Inside a block animation, notes the value the property had.
    void willChangeAnimatable(const char* keyPath);
    void detach();
    void linkSubviewsAddedWhileMade();
    void sizeChanged(Size oldSize);
    void autoresize(Size oldParent, Size newParent);

    Rect bounds_;
    Point position_;
    Point anchorPoint_{0.5, 0.5};
    AffineTransform transform_;
    double cornerRadius_ = 0;
    unsigned autoresizingMask_ = 0;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    bool opaque_ = false;
    bool clearsContext_ = true;
    bool drawsOwnContent_ = false;
    bool exclusiveTouch_ = false;
    bool multipleTouch_ = false;
    // The drawRect texture and what it was drawn for.
    std::shared_ptr<Texture> contentTexture_;
    Size contentSize_;
    double contentScale_ = 0;
    double alpha_ = 1;
    bool hidden_ = false;
    bool clipsToBounds_ = false;
    bool userInteraction_ = true;
    int tag_ = 0;
    Color backgroundColor_{0, 0, 0, 0};
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    bool unlinkedSubviews_ = false;  // added before anything owned this view
    bool hasAnimations_ = false;     // the animator holds animations for it
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace platform::ui
