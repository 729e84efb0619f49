/*
 * Places views in their parents by rule, and exposes views and view controllers to configurations
 * by key. A location ties a point of the view to a point of its parent, a sizing ties a second
 * point and so gives the size, and a frame, origin or size set by hand takes over from them. The
 * setters meet in adjustViewDimensions, which runs again when the view changes parent or the
 * parent's bounds notification arrives. Frames are rounded to whole points while the exact frame
 * is kept beside them. State changes choose a configuration and apply it through the same keys.
 */
#include "kit/ui/XKView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kit/XKDeviceUIAdjustment.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKColorExtensions.h"
#include "kit/ui/XKShadow.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Window.h"

using platform::ui::View;

namespace {
constexpr double kDegrees = M_PI / 180.0;

// One infinite or not-a-number component among the six is enough to fail, and adjustViewDimensions
// then leaves the frame alone.
bool finite(const XKGraphicLocation& l) {
    return std::isfinite(l.anchor.x) && std::isfinite(l.anchor.y) && std::isfinite(l.placement.x) &&
           std::isfinite(l.placement.y) && std::isfinite(l.offset.horizontal) && std::isfinite(l.offset.vertical);
}

// The rectangle with its edges rounded outward to whole points; an edge within rounding noise of a
// whole point stays on it.
double snap(double v) {
    // Without this, an edge computed as 3.0000000001 would be rounded up to 4 and the view would
    // grow by a point.
    const double r = std::round(v);
    return std::abs(v - r) < 1e-6 ? r : v;
}
platform::Rect integral(const platform::Rect& r) {
    // Edges are rounded rather than the size: x 10.3 with width 20.4 spans 10.3 to 30.7, which
    // becomes 10 to 31, so the width is 21.
    const double x0 = std::floor(snap(r.x)), y0 = std::floor(snap(r.y));
    const double x1 = std::ceil(snap(r.x + r.width)), y1 = std::ceil(snap(r.y + r.height));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Tells whether a frame is still the one last written after rounding. The tolerance absorbs the
// small errors a frame can pick up when it is computed back from other values.
bool nearlyEqual(const platform::Rect& a, const platform::Rect& b) {
    constexpr double e = 1e-6;
    return std::abs(a.x - b.x) < e && std::abs(a.y - b.y) < e && std::abs(a.width - b.width) < e && std::abs(a.height - b.height) < e;
}

// The geometry hook given to the platform's View, so it also posts for views that are not of the
// kit; an XKView can opt out. The view itself is the notification's object, which is what lets a
// child listen to its own parent alone.
void postGeometryChange(View& view) {
    if (auto* kit = dynamic_cast<XKView*>(&view); kit && !kit->sendsBoundsChangeNotifications()) return;
    auto self = std::static_pointer_cast<View>(view.weak_from_this().lock());
    if (!self) return;  // still being made
    platform::NotificationCenter::defaultCenter().post(kUIViewBoundsDidChangeNotification, self);
}

// One value shared by the modal views. The function-local static is set up on first use, so it is
// ready even for a view made during static initialization.
double& modalAlphaSlot() {
    static double alpha = 0.4;
    return alpha;
}

template <class C, class T, class G, class S>
std::shared_ptr<const XKPropertyDescriptor> prop(std::string name, G get, S set) {
    return xk::makeProperty<C, T>(std::move(name), std::move(get), std::move(set));
}

// G defaults to a null pointer, so a key such as "location" can be declared with a setter alone.
template <class C, class T, class S, class G = std::nullptr_t>
std::shared_ptr<const XKPropertyDescriptor> wrapped(std::string name, S set, G get = nullptr) {
    return xk::makeWrappedProperty<C, T>(std::move(name), std::move(set), std::move(get));
}

// Narrows double to float, so a fractional coordinate read through the "frame" key, origin() or
// size() may differ slightly from the one stored.
CGRect toCG(const platform::Rect& r) {
    return {{static_cast<float>(r.x), static_cast<float>(r.y)}, {static_cast<float>(r.width), static_cast<float>(r.height)}};
}
platform::Rect fromCG(const CGRect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
}  // namespace

// The same point serves as anchor and placement: {0.5, 0.5} puts the view's centre on the parent's
// centre, and {1, 1} its far corner on the parent's far corner, so the view stays inside a parent
// that is large enough.
XKGraphicLocation xkGraphicLocationNamed(std::string_view name) {
    const CGPoint p = xkLocationPointNamed(name);
    return {p, p, {}};
}

// Kept apart from the keys of describeXKView, which calls it first. The setters are the kit's own,
// so a frame set by key goes through the placement rules.
void xkDescribeViewKeys(platform::ClassInfo& i) {
    using V = XKView;
    i.addProperty(xk::adderProperty("subviews", &V::addSubviewObject));
    // Reading gives the rounded frame. Writing adds the state offset and makes the frame outrank
    // location and sizing.
    i.addProperty(wrapped<V, CGRect>("frame", [](V& v, const CGRect& r) { v.setFrame(fromCG(r)); },
                                     [](const V& v) { return toCG(v.frame()); }));
    i.addProperty(wrapped<V, CGRect>("bounds", [](V& v, const CGRect& r) { v.setBounds(fromCG(r)); },
                                     [](const V& v) { return toCG(v.bounds()); }));
    i.addProperty(wrapped<V, CGPoint>("center",
                                      [](V& v, const CGPoint& p) { v.setCenter({p.x, p.y}); },
                                      [](const V& v) { return CGPoint{float(v.center().x), float(v.center().y)}; }));
    i.addProperty(prop<V, bool>("multipleTouchEnabled", [](const V& v) { return v.isMultipleTouchEnabled(); },
                                [](V& v, bool b) { v.setMultipleTouchEnabled(b); }));
    i.addProperty(prop<V, bool>("exclusiveTouch", [](const V& v) { return v.isExclusiveTouch(); },
                                [](V& v, bool b) { v.setExclusiveTouch(b); }));
    i.addProperty(prop<V, bool>("clipsToBounds", [](const V& v) { return v.clipsToBounds(); },
                                [](V& v, bool b) { v.setClipsToBounds(b); }));
    i.addProperty(prop<V, platform::Color>("backgroundColor", [](const V& v) { return v.backgroundColor(); },
                                           [](V& v, platform::Color c) { v.setBackgroundColor(c); }));
    i.addProperty(prop<V, double>("alpha", [](const V& v) { return v.alpha(); }, [](V& v, double a) { v.setAlpha(a); }));
    i.addProperty(prop<V, bool>("opaque", [](const V& v) { return v.isOpaque(); }, [](V& v, bool b) { v.setOpaque(b); }));
    i.addProperty(prop<V, bool>("clearsContextBeforeDrawing", [](const V& v) { return v.clearsContextBeforeDrawing(); },
                                [](V& v, bool b) { v.setClearsContextBeforeDrawing(b); }));
    // Goes through the notifying setter, so hiding a view from a configuration also tells its
    // observers.
    i.addProperty(prop<V, bool>("hidden", [](const V& v) { return v.isHidden(); },
                                [](V& v, bool b) { v.setHiddenNotifying(b); }));
    i.addProperty(prop<V, bool>("userInteractionEnabled", [](const V& v) { return v.isUserInteractionEnabled(); },
                                [](V& v, bool b) { v.setUserInteractionEnabled(b); }));
    i.addProperty(prop<V, int>("tag", [](const V& v) { return v.tag(); }, [](V& v, int t) { v.setTag(t); }));
    i.addProperty(prop<V, unsigned>("autoresizingMask", [](const V& v) { return v.autoresizingMask(); },
                                    [](V& v, unsigned m) { v.setAutoresizingMask(m); }));
}

namespace {
void describeXKView(platform::ClassInfo& i) {
    using V = XKView;
    xkDescribeViewKeys(i);
    i.addProperty(prop<V, std::string>("name", [](const V& v) { return v.name(); },
                                       [](V& v, std::string n) { v.setName(n); }));
    i.addProperty(wrapped<V, XKGraphicLocation>("location", [](V& v, const XKGraphicLocation& l) { v.setLocation(l); }));
    i.addProperty(wrapped<V, XKGraphicLocation>("sizing", [](V& v, const XKGraphicLocation& l) { v.setSizing(l); }));
    i.addProperty(wrapped<V, CGPoint>("origin", [](V& v, const CGPoint& p) { v.setOrigin(p); },
                                      [](const V& v) { return v.origin(); }));
    i.addProperty(wrapped<V, CGSize>("size", [](V& v, const CGSize& s) { v.setSize(s); }, [](const V& v) { return v.size(); }));
    i.addProperty(wrapped<V, CGPoint>("transformPoint", [](V& v, const CGPoint& p) { v.setTransformPoint(p); },
                                      [](const V& v) { return v.transformPoint(); }));
    i.addProperty(prop<V, float>("rotation", [](const V& v) { return v.rotation(); }, [](V& v, float r) { v.setRotation(r); }));
    i.addProperty(wrapped<V, CGSize>("scaling", [](V& v, const CGSize& s) { v.setScaling(s); },
                                     [](const V& v) { return v.scaling(); }));
    i.addProperty(wrapped<V, CGSize>("translation", [](V& v, const CGSize& s) { v.setTranslation(s); },
                                     [](const V& v) { return v.translation(); }));
    i.addProperty(prop<V, bool>("sizesToFit", [](const V& v) { return v.sizesToFit(); },
                                [](V& v, bool b) { v.setSizesToFit(b); }));
    i.addProperty(prop<V, bool>("highlighted", [](const V& v) { return v.isHighlighted(); },
                                [](V& v, bool b) { v.setHighlighted(b); }));
    i.addProperty(prop<V, bool>("selected", [](const V& v) { return v.isSelected(); }, [](V& v, bool b) { v.setSelected(b); }));
    i.addProperty(prop<V, bool>("enabled", [](const V& v) { return v.isEnabled(); }, [](V& v, bool b) { v.setEnabled(b); }));
    XK_PROPERTY(i, V, allowsHighlighting);
    XK_PROPERTY(i, V, allowsSelecting);
    XK_PROPERTY(i, V, allowsDisabling);
    i.addProperty(prop<V, unsigned>("state", [](const V& v) { return v.state(); }, [](V& v, unsigned s) { v.setState(s); }));
    i.addProperty(wrapped<V, XKOffset>("stateOffset", [](V& v, const XKOffset& o) { v.setStateOffset(o); }));
    // The numbers are bit sets: 1 highlighted, 2 disabled, 4 selected, and 5 is 4 | 1. Other
    // mixes, such as 3, have no key here but can be given through setConfigurationForState.
    const std::pair<const char*, unsigned> states[] = {{"normalConfiguration", 0},
                                                       {"highlightedConfiguration", 1},
                                                       {"disabledConfiguration", 2},
                                                       {"selectedConfiguration", 4},
                                                       {"selectedAndHighlightedConfiguration", 5}};
    for (const auto& [key, state] : states) {
        // A plain copy, because a structured binding cannot be captured by a lambda before C++20,
        // and the lambdas outlive the loop.
        const unsigned s = state;
        i.addProperty(prop<V, XKConfigurationPtr>(key, [s](const V& v) { return v.configForState(s); },
                                                  [s](V& v, XKConfigurationPtr c) { v.setConfigurationForState(c, s); }));
    }
    i.addProperty(prop<V, float>("cornerRadius", [](const V& v) { return v.kitCornerRadius(); },
                                 [](V& v, float r) { v.setKitCornerRadius(r); }));
    i.addProperty(prop<V, std::shared_ptr<XKShadow>>("dropShadow", [](const V& v) { return v.dropShadow; },
                                                     [](V& v, std::shared_ptr<XKShadow> s) { v.setDropShadow(s); }));
    i.addProperty(prop<V, std::shared_ptr<XKShadow>>("outerGlow", [](const V& v) { return v.outerGlow; },
                                                     [](V& v, std::shared_ptr<XKShadow> s) { v.setOuterGlow(s); }));
    i.addProperty(prop<V, std::shared_ptr<XKInnerShadow>>("innerShadow", [](const V& v) { return v.innerShadow; },
                                                          [](V& v, std::shared_ptr<XKInnerShadow> s) { v.setInnerShadow(s); }));
    i.addProperty(xk::adderProperty("extraShadows", &V::addExtraShadow));
    i.addProperty(prop<V, bool>("animating", [](const V& v) { return v.isAnimating(); },
                                [](V& v, bool b) { v.setAnimating(b); }));
    i.addProperty(xk::readonlyProperty("debugIdentifier", &V::debugIdentifier));
    // Commands of configurations ("hide?target=self") call these by name.
    i.addMethod("show", platform::bindMethod(&V::show));
    i.addMethod("hide", platform::bindMethod(&V::hide));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKView, platform::ui::View, describeXKView)

void XKView::installBoundsChangeNotifications() { View::setGeometryChangeHook(&postGeometryChange); }

// Each construction installs the same hook again, which changes nothing after the first and spares
// callers a separate setup step.
XKView::XKView(const Rect& frame) : View(frame) { installBoundsChangeNotifications(); }

XKView::~XKView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// Stored before it is applied, so code run by the application already sees the new one. Null only
// forgets the configuration; values it has set on the view remain.
void XKView::setConfiguration(const XKConfigurationPtr& configuration) {
    configuration_ = configuration;
    if (configuration) xkApplyConfiguration(sharedAs<XKView>(), configuration);
}

XKConfigurationPtr XKView::configForState(unsigned state) const {
    if (!stateConfigs_) return nullptr;
    auto it = stateConfigs_->find(state);
    return it == stateConfigs_->end() ? nullptr : it->second;
}

// Null removes the entry for that state. The map is made on the first real entry, so views without
// state looks carry just an empty pointer. Storing does not apply: the configuration takes effect
// at the next setState with this value.
void XKView::setConfigurationForState(const XKConfigurationPtr& configuration, unsigned state) {
    if (!configuration) {
        if (stateConfigs_) stateConfigs_->erase(state);
        return;
    }
    if (!stateConfigs_) stateConfigs_ = std::make_unique<std::map<unsigned, XKConfigurationPtr>>();
    (*stateConfigs_)[state] = configuration;
}

void XKView::applyStateConfiguration(unsigned state) {
    // Only the exact value: state 5 does not fall back to 4 or 1.
    auto c = configForState(state);
    if (!c) return;
    // A view whose awakening sets its state again (a game button re-applying its look) would
    // otherwise apply the state's configuration without end; the inner application is skipped.
    static std::vector<const XKView*> applying;
    // The list is shared by all views, so one view's configuration may change the state of
    // another, which is applied normally. A nested setState on the same view still records its new
    // state; only the configuration is skipped.
    if (std::find(applying.begin(), applying.end(), this) != applying.end()) return;
    applying.push_back(this);
    // Takes the view off the list on every way out, including an exception from the application,
    // after which the view would otherwise ignore its state configurations for good.
    struct Done {
        const XKView* view;
        ~Done() { applying.erase(std::find(applying.begin(), applying.end(), view)); }
    } done{this};
    xkApplyConfiguration(sharedAs<XKView>(), c);
}

// The state is stored first, so setters run by the configuration read the new value. There is no
// test for an unchanged state: setting it again applies the configuration again.
void XKView::setState(unsigned state) {
    state_ = state;
    applyStateConfiguration(state);
    setNeedsDisplay();
}

void XKView::setHighlighted(bool on) {
    // Unlike setSelected and setEnabled, this stops when nothing would change, so repeated touch
    // events do not apply the configuration again.
    if (!allowsHighlighting || isHighlighted() == on) return;
    // Only the one bit moves: a selected and highlighted view in state 5 goes to 4 when the
    // highlight ends, and so gets the selected configuration.
    setState(on ? (state_ | kXKStateHighlighted) : (state_ & ~kXKStateHighlighted));
    setNeedsDisplay();
}

void XKView::setSelected(bool on) {
    if (!allowsSelecting) return;
    setState(on ? (state_ | kXKStateSelected) : (state_ & ~kXKStateSelected));
}

void XKView::setEnabled(bool on) {
    if (!allowsDisabling) return;
    // The state stores the disabled bit, so the sense is turned round: enabling clears the bit and
    // disabling sets it.
    setState(on ? (state_ & ~kXKStateDisabled) : (state_ | kXKStateDisabled));
}

// Clearing the origin priority lets the location govern again after an earlier setOrigin or
// setFrame. Without a parent the location is merely kept, and didMoveToSuperview applies it later.
void XKView::setLocation(const XKGraphicLocation& location) {
    location_ = location;
    hasOriginPriority_ = false;
    adjustViewDimensions();
}

void XKView::setSizing(const XKGraphicLocation& sizing) {
    sizing_ = sizing;
    hasSizePriority_ = false;
    adjustViewDimensions();
}

CGPoint XKView::origin() const { return toCG(frame()).origin; }
CGSize XKView::size() const { return toCG(frame()).size; }

// The exact frame behind the rounded one, as long as the view still stands where rounding left it.
// If something else has moved or resized it, the stored frame is out of date and the current one
// counts.
platform::Rect XKView::placedFrame() const {
    const Rect f = frame();
    return rounded_ && nearlyEqual(f, roundedFrame_) ? placedFrame_ : f;
}

// Starts from the exact size, so moving a view does not turn its rounded size into its real one.
// From here on the location follows the origin instead of setting it.
void XKView::setOrigin(const CGPoint& origin) {
    hasOriginPriority_ = true;
    const Rect f = placedFrame();
    setFrameDirect({origin.x, origin.y, f.width, f.height});
    adjustViewDimensions();
}

// Sizing is ignored from now on, but a location still holds its anchor: a view centred in a parent
// 200 wide that grows from 50 to 100 moves from x 75 to x 50.
void XKView::setSize(const CGSize& size) {
    hasSizePriority_ = true;
    const Rect f = placedFrame();
    setFrameDirect({f.x, f.y, size.width, size.height});
    adjustViewDimensions();
}

void XKView::setFrame(const Rect& frame) {
    Rect size = frame;
    // A caller that reads the frame, changes the origin and writes it back passes the rounded
    // size. If the size equals the current rounded one, the exact size is kept: a width of 20.4
    // shown as 21 stays 20.4 when 21 comes back.
    if (const Rect now = this->frame(); rounded_ && nearlyEqual(now, roundedFrame_) && std::abs(frame.width - now.width) < 1e-6 &&
                                        std::abs(frame.height - now.height) < 1e-6)
        size = placedFrame_;
    setFrameDirect({frame.x + stateOffset_.horizontal, frame.y + stateOffset_.vertical, size.width, size.height});
    // Both flags must be set before the adjustment, which would otherwise work the frame out again
    // from location and sizing.
    hasOriginPriority_ = hasSizePriority_ = true;
    adjustViewDimensions();
}

// Moves the view by the difference between the new and old offsets, so offsets replace each other:
// going from {0, 2} to {0, 5} moves it down by 3, and going back to zero by -5.
void XKView::setStateOffset(const XKOffset& offset) {
    const Rect f = frame();
    const bool wasRounded = rounded_ && nearlyEqual(f, roundedFrame_);
    const double dx = offset.horizontal - stateOffset_.horizontal, dy = offset.vertical - stateOffset_.vertical;
    setFrameDirect({f.x + dx, f.y + dy, f.width, f.height});
    // The exact frame moves along and the rounded one is read anew, so placedFrame() still
    // recognizes the pair after the shift.
    if (wasRounded) {
        placedFrame_.x += dx, placedFrame_.y += dy;
        roundedFrame_ = frame();
    }
    stateOffset_ = offset;
}

// Finds the frame in a fixed order: restore the exact frame, derive the size, settle the origin,
// then round. The origin step needs the final size, because an anchor is a fraction of it.
void XKView::adjustViewDimensions() {
    const auto parent = superview();
    if (!parent) return;
    const Rect pb = parent->bounds();
    const double W = pb.width, H = pb.height;
    // A parent without an area gives no useful fractions. The view keeps its frame until the
    // parent's bounds change and this runs again.
    if (W == 0 || H == 0) return;
    const XKGraphicLocation& L = location_;
    const XKGraphicLocation& S = sizing_;
    // The sizing is checked only when it will be used, so a view with a size set by hand may carry
    // an unusable one.
    if (!finite(L) || (!hasSizePriority_ && !finite(S))) {
        // An unknown location name: the arithmetic would give not-a-number frames.
        if (!loggedBadLocation_) {
            loggedBadLocation_ = true;
            platform::logWarning("view \"%s\": its location or sizing is not a known place; its frame is left as it is",
                                 name().c_str());
        }
        return;
    }
    // Works on from the exact frame, since rounding outward on top of rounding would let a view
    // creep larger with each pass. The comparison avoids a needless frame write.
    if (const Rect placed = placedFrame(); placed != frame()) setFrameDirect(placed);
    if (!hasSizePriority_) {
        Rect f = frame();
        // Two tied points fix the width. In a parent 320 wide, location anchor 1 at placement 1
        // with offset -10 gives 310, sizing anchor 0 at placement 0 with offset 10 gives 10, and
        // (310 - 10) / (1 - 0) is 300. Equal anchors say nothing about width and would divide by
        // zero, so the present width stays.
        if (L.anchor.x != S.anchor.x)
            f.width = ((W * L.placement.x + L.offset.horizontal) - (W * S.placement.x + S.offset.horizontal)) /
                      (L.anchor.x - S.anchor.x);
        if (L.anchor.y != S.anchor.y)
            f.height = ((H * L.placement.y + L.offset.vertical) - (H * S.placement.y + S.offset.vertical)) /
                       (L.anchor.y - S.anchor.y);
        setFrameDirect(f);
    }
    if (hasOriginPriority_) {
        const Rect f = frame();
        // Rewrites the location as the parent's top left corner plus the origin, so a later pass
        // that derives the size from location and sizing starts from where the view really is.
        location_ = {{0, 0}, {0, 0}, {static_cast<float>(f.x), static_cast<float>(f.y)}};
    } else {
        const Rect b = bounds();
        // The anchor is converted through the view's transform, so a scaled or rotated view also
        // lands with its visible anchor on the target. A 50 by 20 view at {0, 0}, centred in a 200
        // by 100 parent with zero bounds origin, has p {25, 10} and t {100, 50}, and moves to {75,
        // 40}.
        const Point p = convertToSuperview({b.x + b.width * L.anchor.x, b.y + b.height * L.anchor.y});
        const Point t{pb.x + W * L.placement.x + L.offset.horizontal, pb.y + H * L.placement.y + L.offset.vertical};
        const Rect f = frame();
        setFrameDirect({f.x + t.x - p.x, f.y + t.y - p.y, f.width, f.height});
    }
    // The exact frame is saved before rounding, and the rounded one is read back because
    // placedFrame() compares it with what frame() reports.
    placedFrame_ = frame();
    setFrameDirect(integral(placedFrame_));
    roundedFrame_ = frame();
    rounded_ = true;
}

void XKView::setScaling(const CGSize& scaling) {
    // Divides out the recorded scale before applying the new one, so scales replace each other:
    // from 2 to 3 the transform is scaled by 0.5 and then by 3.
    platform::ui::AffineTransform t = transform();
    if (scaling_.width != 1 || scaling_.height != 1) t = t.scaled(1 / scaling_.width, 1 / scaling_.height);
    scaling_ = scaling;
    setTransform(t.scaled(scaling.width, scaling.height));
}

// The transform is built as translation, then rotation, then scaling. The later parts are undone
// in reverse order, scale first, and put back after the change; another order would mix the scale
// into the turn.
void XKView::setRotation(float degrees) {
    platform::ui::AffineTransform t = transform().scaled(1 / scaling_.width, 1 / scaling_.height);
    t = t.rotated(-rotation_ * kDegrees);
    rotation_ = degrees;
    t = t.rotated(degrees * kDegrees).scaled(scaling_.width, scaling_.height);
    setTransform(t);
}

// Translation comes first in the chain, so both scale and rotation have to be taken off to reach
// it. The shift is therefore measured in the parent's directions, however the view is turned.
void XKView::setTranslation(const CGSize& translation) {
    platform::ui::AffineTransform t = transform().scaled(1 / scaling_.width, 1 / scaling_.height);
    t = t.rotated(-rotation_ * kDegrees).translated(-translation_.width, -translation_.height);
    translation_ = translation;
    t = t.translated(translation.width, translation.height).rotated(rotation_ * kDegrees).scaled(scaling_.width, scaling_.height);
    setTransform(t);
}

CGPoint XKView::transformPoint() const {
    return {static_cast<float>(anchorPoint().x), static_cast<float>(anchorPoint().y)};
}

// Changing the anchor point alone would make the view jump, so the position moves by the same
// share of the frame: from 0.5 to 0 on a width of 100, the position goes 50 to the left. The frame
// is read before the anchor changes.
void XKView::setTransformPoint(const CGPoint& p) {
    const Point old = anchorPoint();
    const Rect f = frame();
    setAnchorPoint({p.x, p.y});
    setPosition({position().x + (p.x - old.x) * f.width, position().y + (p.y - old.y) * f.height});
}

// Radii are given in iPad measure: 12 stays 12 there and becomes 6 on other devices.
void XKView::setKitCornerRadius(float radius) { setCornerRadius(XKDeviceUIAdjustment::isIPad() ? radius : radius / 2); }

void XKView::setHiddenNotifying(bool hidden) {
    // Observers hear of real changes only, and the post follows the change, so they find the view
    // in its new state.
    if (hidden == isHidden()) return;
    setHidden(hidden);
    platform::NotificationCenter::defaultCenter().post(hidden ? kXKViewDidHideNotification : kXKViewDidShowNotification,
                                                       sharedAs<XKView>());
}

// Counts instead of switching, so overlapping animations can each turn it on and off: two starts
// need two ends. A surplus end leaves the count at zero.
void XKView::setAnimating(bool on) {
    if (on) ++animationCount_;
    else if (animationCount_ > 0) --animationCount_;
}

// Translates a kit key to the layer's key. Rotation, scaling and translation share "transform", so
// their animations work on the whole matrix. A key not in the table gives null, and
// animationValueForKey then gives no value.
const char* XKView::animationKeyForKey(std::string_view key) const {
    static const std::pair<std::string_view, const char*> keys[] = {
        {"location", "position"}, {"alpha", "opacity"},  {"rotation", "transform"},      {"scaling", "transform"},
        {"translation", "transform"}, {"hidden", "hidden"}, {"transformPoint", "anchorPoint"}};
    for (const auto& [k, layerKey] : keys)
        if (k == key) return layerKey;
    return nullptr;
}

std::optional<platform::ui::AnimatedValue> XKView::animationValueForKey(std::string_view key) const {
    const char* layerKey = animationKeyForKey(key);
    return layerKey ? platform::ui::modelValue(*this, layerKey) : std::nullopt;
}

void XKView::addLayerAnimation(platform::ui::KeyframeAnimation animation, const std::string& key) {
    platform::ui::Animator::shared().addAnimation(*this, std::move(animation), key);
}

void XKView::setDropShadow(std::shared_ptr<XKShadow> s) {
    dropShadow = std::move(s);
    setNeedsLayout();
}
void XKView::setOuterGlow(std::shared_ptr<XKShadow> s) {
    outerGlow = std::move(s);
    setNeedsLayout();
}
void XKView::setInnerShadow(std::shared_ptr<XKInnerShadow> s) {
    innerShadow = std::move(s);
    setNeedsLayout();
}
// Appends, so the "extraShadows" key can be given several shadows; a null one is dropped.
void XKView::addExtraShadow(std::shared_ptr<XKShadow> s) {
    if (s) extraShadows.push_back(std::move(s));
}

void XKView::addSubviewObject(const platform::ObjectPtr& object) {
    // Configurations hand over plain objects. One that is not a view, or null, is logged and left
    // out, and the rest of the configuration can go on.
    auto view = std::dynamic_pointer_cast<View>(object);
    if (!view) {
        platform::logWarning("Attempt to add object of class %s to view hierarchy",
                             object ? object->className().c_str() : "(null)");
        return;
    }
    addSubview(view);
}

// Such an entry lasts until the next layout of an unclipped view, which rebuilds the list from the
// frames of the children.
void XKView::addExtendedSubview(const std::shared_ptr<View>& view) {
    if (view) extendedSubviews_.push_back(view);
}

void XKView::layoutSubviews() {
    View::layoutSubviews();
    if (clipsToBounds()) return;
    extendedSubviews_.clear();
    const Rect b = bounds();
    for (const auto& child : subviews()) {
        const Rect f = child->frame();
        // Notes the children that reach past the bounds: in a view 100 wide, a child at x 80 with
        // width 40 ends at 120. pointInside then asks these few instead of all the children.
        if (f.x < b.x || f.y < b.y || f.x + f.width > b.x + b.width || f.y + f.height > b.y + b.height)
            extendedSubviews_.push_back(child);
    }
}

// Widens the touch area to children sticking out, since hit testing would otherwise stop at the
// bounds and never reach them. The list is as old as the last layout, so a child must still be
// alive and still belong to this view. Nested kit views answer the same way, so overhang works
// through several levels.
bool XKView::pointInside(Point p) const {
    if (View::pointInside(p)) return true;
    for (const auto& weak : extendedSubviews_) {
        auto child = weak.lock();
        if (child && child->superview().get() == this && child->pointInside(child->convertFromSuperview(p))) return true;
    }
    return false;
}

std::shared_ptr<View> XKView::hitTest(Point p) {
    // While animating, the view and everything below it take no touches.
    if (isAnimating()) return nullptr;
    try {
        return View::hitTest(p);
    } catch (const std::exception& e) {
        platform::logWarning("view \"%s\": hit test failed: %s", name().c_str(), e.what());
        return nullptr;
    }
}

void XKView::setNeedsLayout() {
    // The request is logged and dropped, not passed to the main thread, so a background caller has
    // to switch threads itself.
    if (!platform::MainLoop::main().isLoopThread()) {
        platform::logError("**** setNeedsLayout called on background thread!! ****");
        return;
    }
    View::setNeedsLayout();
}

// Scales on top of the present transform without recording it in scaling_, so a later setScaling
// keeps this factor. The anchor is then brought back to its place.
void XKView::adjustLayoutForWidthRatio(float widthRatio, float heightRatio) {
    setTransform(transform().scaled(widthRatio, heightRatio));
    adjustViewDimensions();
}

void XKView::observe(const std::shared_ptr<View>& parent) {
    // At most one parent is observed at a time, so moving between parents leaves no old
    // registration behind.
    stopObserving();
    if (!parent || dynamic_cast<platform::ui::Window*>(parent.get())) return;  // the window ignores observers
    observedParent_ = parent;
    // The callback holds the view weakly; a strong pointer would let the registration keep the
    // view alive.
    std::weak_ptr<XKView> weakSelf = sharedAs<XKView>();
    platform::NotificationCenter::defaultCenter().addObserver(
        sharedAs<XKView>(), kUIViewBoundsDidChangeNotification,
        [weakSelf](const platform::Notification&) {
            if (auto self = weakSelf.lock()) self->superviewBoundsDidChange();
        },
        parent);
}

void XKView::stopObserving() {
    // A parent that is already gone needs no removal here; the destructor clears whatever is still
    // registered for this view.
    if (auto parent = observedParent_.lock())
        platform::NotificationCenter::defaultCenter().removeObserver(this, kUIViewBoundsDidChangeNotification, parent.get());
    observedParent_.reset();
}

void XKView::willMoveToSuperview(View*) { stopObserving(); }

// Also runs after removal, when the parent is null: nothing is observed then and the adjustment
// returns at once. After joining a parent it applies the location and sizing set earlier.
void XKView::didMoveToSuperview() {
    observe(superview());
    adjustViewDimensions();
}

void XKView::superviewBoundsDidChange() { adjustViewDimensions(); }

std::string XKView::description() const { return "\"" + debugIdentifier() + "\" " + View::description(); }

// --- modal view ---

PLATFORM_CLASS_IMPL(XKModalView, XKView)

XKModalView::XKModalView(const Rect& frame) : XKView(frame) { setBackgroundColor({0, 0, 0, modalAlpha()}); }

// Limits the value to 0 to 1, so 1.7 becomes 1. Infinity and not-a-number go back to 0.4; the
// latter would pass through clamp unchanged. Modal views read the value when they are made, so
// existing ones keep theirs.
void XKModalView::setModalAlpha(double alpha) { modalAlphaSlot() = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.4; }
double XKModalView::modalAlpha() { return modalAlphaSlot(); }

PLATFORM_CLASS_IMPL(XKEventGrabberView, platform::ui::View)
PLATFORM_CLASS_IMPL(XKHappyView, XKView)
PLATFORM_CLASS_IMPL(WTFView, platform::ui::View)

// --- view controller ---

namespace {
void describeController(platform::ClassInfo& i) {
    using C = XKViewController;
    i.addProperty(xk::makeProperty<C, std::string>("name", [](const C& c) { return c.name(); },
                                                   [](C& c, std::string n) { c.setName(n); }));
    // The view is made on first use, so a configuration can lay it out in place.
    i.addProperty(xk::makeProperty<C, std::shared_ptr<View>>(
        "view", [](const C& c) { return const_cast<C&>(c).view(); }, [](C& c, std::shared_ptr<View> v) { c.setView(v); }));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKViewController, platform::ui::ViewController, describeController)

void XKViewController::loadView() {
    // A class whose instances are not views, or that makes nothing, is replaced by a plain XKView,
    // so the controller gets a view either way.
    auto made = std::dynamic_pointer_cast<View>(viewClass().create());
    if (!made) made = XKView::create();
    setView(made);
}

void XKViewController::viewDidLoad() {
    // A configuration set before the view was loaded wins over the default.
    if (!configuration_) setConfiguration(defaultConfiguration());
}

void XKViewController::setConfiguration(const XKConfigurationPtr& configuration) {
    // Stored before it is applied: if applying makes the view, viewDidLoad finds a configuration
    // and does not put the default over it.
    configuration_ = configuration;
    if (!configuration) return;
    xkApplyConfiguration(sharedAs<XKViewController>(), configuration);
    if (auto kit = std::dynamic_pointer_cast<XKView>(view())) kit->setName(configuration->name());
}

// Forgets the configuration, so the next viewDidLoad applies the default to the new view unless
// another has been set meanwhile.
void XKViewController::viewDidUnload() { setConfiguration(nullptr); }
