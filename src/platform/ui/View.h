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

class Renderer;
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

class View : public Object {
    PLATFORM_CLASS(View)
public:
    static std::shared_ptr<View> create(const Rect& frame = {});
    // Makes a view of type T. Its constructor may already add subviews (a view laid out from a
    // configuration builds its children as it is made): they are linked to it here, once it is owned.
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto view = std::make_shared<T>(std::forward<Args>(args)...);
        view->linkSubviewsAddedWhileMade();
        return view;
    }
    explicit View(const Rect& frame = {});
    ~View() override;

    // Geometry. The frame is the bounding box of the bounds mapped into the superview; setting it
    // sets the centre and the bounds' size.
    Rect frame() const;
    void setFrame(const Rect& frame);
    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center) { center_ = center; }
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& t) { transform_ = t; }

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

    // The tree. Adding a view that has another superview moves it; a view never becomes its own
    // ancestor.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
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

    // Draws this view's own content in its bounds space, over its background colour.
    virtual void drawContent(Renderer& renderer, double alpha);

    // The transform from this view's bounds space to its superview's.
    AffineTransform boundsToSuperview() const;

protected:
    // Called after the view moved to another superview or off the tree.
    virtual void didMoveToSuperview() {}

private:
    friend class Renderer;
    friend class Window;
    void detach();
    void linkSubviewsAddedWhileMade();

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool clipsToBounds_ = false;
    bool userInteraction_ = true;
    int tag_ = 0;
    Color backgroundColor_{0, 0, 0, 0};
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    bool unlinkedSubviews_ = false;  // added before anything owned this view
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace platform::ui
