#pragma once
// Kit views laid out from configurations: each view is placed in its parent by a location and a
// sizing rule, re-run whenever the parent's size or transform changes; it has control states with
// a configuration per exact state value, transform components kept in order (translation,
// rotation, scaling), touch areas that reach outside the bounds, and show and hide notifications.
// The view controller takes its layout from the configuration named after its class.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/XKDeviceUIAdjustment.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKAnimation.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class XKShadow;
class XKInnerShadow;

// Notifications of the kit's views, posted with the view.
inline constexpr const char* kUIViewBoundsDidChangeNotification = "UIViewBoundsDidChangeNotification";
inline constexpr const char* kXKViewDidHideNotification = "XKViewDidHideNotification";
inline constexpr const char* kXKViewDidShowNotification = "XKViewDidShowNotification";

// Control state bits.
enum XKControlState : unsigned {
    kXKStateNormal = 0,
    kXKStateHighlighted = 1,
    kXKStateDisabled = 2,
    kXKStateSelected = 4,
};

// The named locations ("center", "top left", ...): anchor and placement alike, offset 0.
XKGraphicLocation xkGraphicLocationNamed(std::string_view name);

class XKView : public platform::ui::View,
               public XKConfigurableClass<XKView>,
               public XKLayoutAdjustable,
               public XKAnimationTarget {
    PLATFORM_CLASS(XKView)
public:
    using Rect = platform::Rect;
    using Point = platform::ui::Point;

    static std::shared_ptr<XKView> create() { return make<XKView>(); }
    explicit XKView(const Rect& frame = {});
    ~XKView() override;

    // The process-wide bounds-change notification: every view's size or transform change posts
    // "UIViewBoundsDidChangeNotification" (unless its flag is off); installed on first use.
    static void installBoundsChangeNotifications();

    // Configuration.
    void setConfiguration(const XKConfigurationPtr& configuration) override;
    XKConfigurationPtr configuration() const override { return configuration_; }
    XKConfigurationPtr configForState(unsigned state) const;
    // Nothing removes the state's entry.
    void setConfigurationForState(const XKConfigurationPtr& configuration, unsigned state);

    virtual const std::string& name() const { return name_; }
    virtual void setName(const std::string& name) { name_ = name; }
    const std::string& debugIdentifier() const { return name(); }

    // States.
    unsigned state() const { return state_; }
    virtual void setState(unsigned state);
    bool isHighlighted() const { return state_ & kXKStateHighlighted; }
    bool isSelected() const { return state_ & kXKStateSelected; }
    virtual bool isEnabled() const { return !(state_ & kXKStateDisabled); }
    void setHighlighted(bool on);
    void setSelected(bool on);
    void setEnabled(bool on);
    bool allowsHighlighting = true, allowsSelecting = true, allowsDisabling = true;

    // Placement.
    const XKGraphicLocation& location() const { return location_; }
    void setLocation(const XKGraphicLocation& location);
    const XKGraphicLocation& sizing() const { return sizing_; }
    void setSizing(const XKGraphicLocation& sizing);
    CGPoint origin() const;
    void setOrigin(const CGPoint& origin);
    CGSize size() const;
    void setSize(const CGSize& size);
    // The kit's frame: the state offset added, both priorities set, then the placement rule.
    // A frame read back and moved keeps the size the view was placed with, not its rounding.
    // (Hides the platform setter, which stays the raw one: setFrameDirect.)
    void setFrame(const Rect& frame);
    // The frame as placed, before the placement rule rounded it outward to whole points; the
    // frame itself once something else has changed it.
    Rect placedFrame() const;
    void setFrameDirect(const Rect& frame) { View::setFrame(frame); }
    bool hasOriginPriority() const { return hasOriginPriority_; }
    bool hasSizePriority() const { return hasSizePriority_; }
    const XKOffset& stateOffset() const { return stateOffset_; }
    void setStateOffset(const XKOffset& offset);
    // The placement rule.
    void adjustViewDimensions();

    // Transform components (degrees for the rotation) and the layer's anchor point.
    CGSize scaling() const { return scaling_; }
    void setScaling(const CGSize& scaling);
    float rotation() const { return rotation_; }
    void setRotation(float degrees);
    CGSize translation() const { return translation_; }
    void setTranslation(const CGSize& translation);
    CGPoint transformPoint() const;
    void setTransformPoint(const CGPoint& unitPoint);

    // The value on a tablet, half of it elsewhere.
    void setKitCornerRadius(float radius);
    float kitCornerRadius() const { return static_cast<float>(cornerRadius()); }

    bool sizesToFit() const { return sizesToFit_; }
    virtual void setSizesToFit(bool on) { sizesToFit_ = on; }
    bool sendsBoundsChangeNotifications() const { return sendsBoundsChangeNotifications_; }
    void setSendsBoundsChangeNotifications(bool on) { sendsBoundsChangeNotifications_ = on; }

    void show() { setHiddenNotifying(false); }
    void hide() { setHiddenNotifying(true); }
    // Posts the show or hide notification when the value changes.
    void setHiddenNotifying(bool hidden);
    bool hiddenValue() const { return isHidden(); }

    void setAnimating(bool on);
    bool isAnimating() const { return animationCount_ != 0; }

    // Keyed animations: location, alpha, rotation, scaling, translation, hidden and transformPoint
    // feed the layer's position, opacity, transform, hidden and anchor point.
    const char* animationKeyForKey(std::string_view key) const override;
    std::optional<platform::ui::AnimatedValue> animationValueForKey(std::string_view key) const override;
    void beginAnimation() override { setAnimating(true); }
    void endAnimation() override { setAnimating(false); }
    void addLayerAnimation(platform::ui::KeyframeAnimation animation, const std::string& key) override;

    // Shadows the label typesetter draws; the view only keeps them.
    std::shared_ptr<XKShadow> dropShadow, outerGlow;
    std::shared_ptr<XKInnerShadow> innerShadow;
    std::vector<std::shared_ptr<XKShadow>> extraShadows;
    void setDropShadow(std::shared_ptr<XKShadow> s);
    void setOuterGlow(std::shared_ptr<XKShadow> s);
    void setInnerShadow(std::shared_ptr<XKInnerShadow> s);
    void addExtraShadow(std::shared_ptr<XKShadow> s);

    // Configurations add their views here; anything but a view is refused with a log line.
    void addSubviewObject(const platform::ObjectPtr& object);

    // Touch areas beyond the bounds.
    const std::vector<std::weak_ptr<View>>& extendedSubviews() const { return extendedSubviews_; }
    void addExtendedSubview(const std::shared_ptr<View>& view);
    void layoutSubviews() override;
    bool pointInside(Point p) const override;
    std::shared_ptr<View> hitTest(Point p) override;
    void setNeedsLayout() override;

    // A kit view rescales by scaling its transform, then is placed again.
    void adjustLayoutForWidthRatio(float widthRatio, float heightRatio) override;

    void willMoveToSuperview(View* newSuperview) override;
    void didMoveToSuperview() override;
    void superviewBoundsDidChange();

    std::string description() const override;

protected:
    // The configuration applied at a state change; a configuration's name names the view.
    void applyStateConfiguration(unsigned state);
    // The state without its look being applied.
    void setStoredState(unsigned state) { state_ = state; }

private:
    void observe(const std::shared_ptr<View>& parent);
    void stopObserving();

    std::string name_;
    XKConfigurationPtr configuration_;
    unsigned state_ = 0;
    std::unique_ptr<std::map<unsigned, XKConfigurationPtr>> stateConfigs_;
    XKGraphicLocation location_{};
    XKGraphicLocation sizing_{};
    bool hasOriginPriority_ = false, hasSizePriority_ = false;
    XKOffset stateOffset_{};
    CGSize scaling_{1, 1};
    float rotation_ = 0;
    CGSize translation_{};
    bool sizesToFit_ = false;
    bool sendsBoundsChangeNotifications_ = true;
    unsigned animationCount_ = 0;
    std::vector<std::weak_ptr<View>> extendedSubviews_;
    std::weak_ptr<View> observedParent_;
    bool loggedBadLocation_ = false;
    // The last placement before and after its rounding: placing again starts from the former,
    // since rounding a rounded frame outward anew would grow it a point at every fractional move.
    Rect placedFrame_{}, roundedFrame_{};
    bool rounded_ = false;
};

// A backing view that dims what lies under it and swallows every touch.
class XKModalView : public XKView {
    PLATFORM_CLASS(XKModalView)
public:
    static std::shared_ptr<XKModalView> create() { return make<XKModalView>(); }
    explicit XKModalView(const Rect& frame = {});
    // Affects views made afterwards (0.4 at first).
    static void setModalAlpha(double alpha);
    static double modalAlpha();
    void touchesBegan(const std::vector<platform::Touch>&, const platform::TouchEvent&) override {}
    void touchesMoved(const std::vector<platform::Touch>&, const platform::TouchEvent&) override {}
    void touchesEnded(const std::vector<platform::Touch>&, const platform::TouchEvent&) override {}
};

// Swallows touches as the modal view does, without dimming.
class XKEventGrabberView : public platform::ui::View {
    PLATFORM_CLASS(XKEventGrabberView)
public:
    static std::shared_ptr<XKEventGrabberView> create() { return make<XKEventGrabberView>(); }
    using View::View;
    void touchesBegan(const std::vector<platform::Touch>&, const platform::TouchEvent&) override {}
    void touchesMoved(const std::vector<platform::Touch>&, const platform::TouchEvent&) override {}
    void touchesEnded(const std::vector<platform::Touch>&, const platform::TouchEvent&) override {}
};

// Views that only do what their bases do; configurations may name them.
class XKHappyView : public XKView {
    PLATFORM_CLASS(XKHappyView)
public:
    static std::shared_ptr<XKHappyView> create() { return make<XKHappyView>(); }
    using XKView::XKView;
};
class WTFView : public platform::ui::View {
    PLATFORM_CLASS(WTFView)
public:
    static std::shared_ptr<WTFView> create() { return make<WTFView>(); }
    using View::View;
};

class XKViewController : public platform::ui::ViewController, public XKConfigurableClass<XKViewController> {
    PLATFORM_CLASS(XKViewController)
public:
    static std::shared_ptr<XKViewController> create() { return platform::makeObject<XKViewController>(); }
    XKViewController() = default;

    // The class the view is made of (a subclass answers its own).
    virtual const platform::ClassInfo& viewClass() const { return XKView::staticClassInfo(); }
    // Applies the configuration to the controller and names the view after it.
    void setConfiguration(const XKConfigurationPtr& configuration) override;
    XKConfigurationPtr configuration() const override { return configuration_; }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    // The view as a kit view (null when the view class is not one).
    std::shared_ptr<XKView> kitView() { return std::dynamic_pointer_cast<XKView>(view()); }
    // Portrait only; controllers that turn override it.
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 1; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;

private:
    XKConfigurationPtr configuration_;  // lives in the configuration index
    std::string name_;
};

// Declares the view keys every kit view class shares (frame, alpha, subviews, ...).
void xkDescribeViewKeys(platform::ClassInfo& info);
// Registers the kit's view classes so configurations can make them by name.
void xkRegisterUIKitClasses();
