/*
 * Turns touches into method calls, made by name on a target the button holds weakly. The start of
 * a touch highlights the button and may start a repeating timer for the hold action; leaving the
 * enlarged touch area stops that timer, and lifting the finger inside it sends the tap. A hold
 * action that was sent sets a flag that keeps the tap's own action from following, and
 * touchesEnded clears it. The grid hands its target and a default configuration to its buttons and
 * centres them in cells in the order they were added.
 */
#include "kit/ui/XKButton.h"

#include <cctype>
#include <cmath>

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKCommandCenter.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Keyboard.h"

namespace {
// Values set by name go through the setters and so have the same effects as in code. The readers
// of action and holdAction answer an empty string: they get a const button, and both methods are
// non-const because they store the name they derive.
void describeButton(platform::ClassInfo& i) {
    using B = XKButton;
    i.addProperty(xk::makeProperty<B, std::shared_ptr<XKLabel>>("label", [](const B& b) { return b.label(); },
                                                                [](B& b, std::shared_ptr<XKLabel> l) { b.setLabel(std::move(l)); }));
    i.addProperty(xk::makeProperty<B, std::string>("title", [](const B& b) { return b.title(); },
                                                   [](B& b, std::string t) { b.setTitle(t); }));
    i.addProperty(xk::makeProperty<B, std::string>("localizableTitle", [](const B&) { return std::string(); },
                                                   [](B& b, std::string k) { b.setLocalizableTitle(k); }));
    i.addProperty(xk::makeProperty<B, bool>("showsLabel", [](const B& b) { return b.showsLabel(); },
                                            [](B& b, bool on) { b.setShowsLabel(on); }));
    i.addProperty(xk::makeProperty<B, std::string>("action", [](const B&) { return std::string(); },
                                                   [](B& b, std::string a) { b.setAction(a); }));
    i.addProperty(xk::makeProperty<B, std::string>("holdAction", [](const B&) { return std::string(); },
                                                   [](B& b, std::string a) { b.setHoldAction(a); }));
    XK_PROPERTY(i, B, holdRepeatInterval);
    XK_PROPERTY(i, B, sendActionWhileDisabled);
    XK_PROPERTY(i, B, highlightable);
    XK_PROPERTY(i, B, hitTestMargin);
    XK_PROPERTY(i, B, tapCommand);
}

void describeGrid(platform::ClassInfo& i) {
    using G = XKButtonGridView;
    i.addProperty(xk::makeProperty<G, unsigned>("rows", [](const G& g) { return g.rows(); }, [](G& g, unsigned r) { g.setRows(r); }));
    i.addProperty(xk::makeProperty<G, unsigned>("columns", [](const G& g) { return g.columns(); },
                                                [](G& g, unsigned c) { g.setColumns(c); }));
    i.addProperty(xk::adderProperty("buttons", &G::addButton));
    XK_PROPERTY(i, G, defaultButtonConfiguration);
}

double roundHalfAway(double v) { return std::round(v); }
}  // namespace

std::string xkStandardizedKey(const std::string& text) {
    std::string out;
    bool first = true, startOfWord = true;
    for (char c : text) {
        if (c == ' ' || c == '_' || c == '$') {
            startOfWord = true;
            continue;
        }
        // The first word ends only once something has been written, so leading separators do not
        // turn it into a later word: "_close tab" gives "closeTab".
        if (startOfWord && !out.empty()) first = false;
        out += (startOfWord && !first) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        startOfWord = false;
    }
    return out;
}

PLATFORM_CLASS_IMPL_WITH(XKButton, XKImageView, describeButton)
PLATFORM_CLASS_IMPL(XKDebugButton, XKButton)

XKButton::XKButton(const Rect& frame) : XKImageView(frame) {
    // The label exists from here on and setLabel refuses null, so the other methods use label_
    // without a check.
    label_ = XKLabel::create(bounds());
    label_->setUserInteractionEnabled(false);
    label_->setAutoresizingMask(platform::ui::kFlexibleWidth | platform::ui::kFlexibleHeight);
    addSubview(label_);
    setMultipleTouchEnabled(false);
    setExclusiveTouch(true);
    setUserInteractionEnabled(true);
}

XKButton::~XKButton() { holdTimer_.cancel(); }

void XKButton::setLabel(std::shared_ptr<XKLabel> label) {
    if (!label || label == label_) return;
    label_->removeFromSuperview();
    label_ = std::move(label);
    label_->setName(name());
    addSubview(label_);
}

void XKButton::setName(const std::string& name) {
    // Compared before the base stores the new name. action_ holds derived and given actions alike,
    // so an action given by setAction lasts only if the name is set first.
    if (name != this->name()) action_.clear();
    XKImageView::setName(name);
    label_->setName(name);
}

std::string XKButton::action() {
    if (action_.empty() && !name().empty()) action_ = xkStandardizedKey("didTap " + name() + " Button:");
    return action_;
}

std::string XKButton::holdAction() {
    if (!holdAction_.empty() || name().empty()) return holdAction_;
    const std::string derived = xkStandardizedKey("didHold " + name() + " Button:");
    auto t = target();
    // Stored only when the target has the method; a button whose target is not set yet, or lacks
    // it, looks again on the next call.
    if (t && t->classInfo().respondsTo(derived)) holdAction_ = derived;
    return holdAction_;
}

XKView::Rect XKButton::hitTestBounds() const {
    const Rect b = bounds();
    // A NaN or infinite margin counts as 0. With a margin of 20, bounds of 100 x 40 at the origin
    // become 140 x 80 at -20, -20.
    const double m = std::isfinite(hitTestMargin) ? hitTestMargin : 0;
    return {b.x - m, b.y - m, b.width + 2 * m, b.height + 2 * m};
}

bool XKButton::pointInside(Point p) const { return platform::ui::rectContains(hitTestBounds(), p); }

namespace {
constexpr double kXKDisabledButtonAlpha = 0.4;
// A button acts beside a field being edited (a send button): touching it leaves the keyboard up.
[[maybe_unused]] const bool kButtonsKeepTheKeyboardUp = (platform::ui::Keyboard::keepUpForTouchesOn(XKButton::staticClassInfo()), true);
}  // namespace

void XKButton::setState(unsigned state) {
    XKImageView::setState(state);
    label_->genFetchKey();
    // A button that cannot act and has no look of its own for that draws faded, so that it never
    // looks like one that can. Only the full opacity is faded and only the faded one restored:
    // a layout's own opacity stays as it is.
    const unsigned shown = this->state();
    // Uses the state read back after the base has handled the change. sendActionWhileDisabled
    // counts as able to act, as it does in mayAct.
    const bool faded = (shown & kXKStateDisabled) && !sendActionWhileDisabled && !configForState(shown);
    if (faded && alpha() == 1) setAlpha(kXKDisabledButtonAlpha);
    else if (!faded && alpha() == kXKDisabledButtonAlpha) setAlpha(1);
}

void XKButton::layoutSubviews() {
    XKImageView::layoutSubviews();
    label_->setFrame(bounds());
}

void XKButton::perform(const std::string& method) {
    auto t = target();
    if (!t) return;
    if (!t->classInfo().respondsTo(method)) {
        // Only methods of the target's table are called by name.
        platform::logWarning("button \"%s\": %s does not answer %s", name().c_str(), t->className().c_str(), method.c_str());
        return;
    }
    platform::callMethod(*t, method, {platform::Value(std::static_pointer_cast<platform::Object>(sharedAs<XKButton>()))});
}

void XKButton::sendActionToTarget() {
    auto self = sharedAs<XKButton>();  // an action may release the button
    // The command comes first and replaces the action, along with its two notifications, unless
    // its text contains override=false; then both run. It runs even after a hold action was sent.
    if (!tapCommand.empty()) {
        XKCommandCenter::executeURLCommand(tapCommand, self);
        if (tapCommand.find("override=false") == std::string::npos) return;
    }
    // Taken before the first notification, so an observer that renames the button does not change
    // the method called.
    const std::string a = action();
    if (a.empty() || hasSentHoldAction_) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Posted even when the target is gone or lacks the method, and before the call: a button row
    // selects its button on this notification.
    center.post(kXKButtonWillSendActionToTarget, self);
    perform(a);
    center.post(kXKButtonDidSendActionToTarget, self);
}

void XKButton::sendHoldActionToTarget() {
    const std::string a = holdAction();
    auto t = target();
    // Unlike a tap, a hold is announced only when the target can answer it.
    if (a.empty() || !t || !t->classInfo().respondsTo(a)) return;
    auto self = sharedAs<XKButton>();
    // Set before the call, so that the tap ending this touch sends no action of its own.
    hasSentHoldAction_ = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kXKButtonWillSendHoldActionToTarget, self);
    perform(a);
    center.post(kXKButtonDidSendHoldActionToTarget, self);
}

void XKButton::startHolding() {
    if (holdTimer_.isActive()) return;
    const double interval = std::isfinite(holdRepeatInterval) && holdRepeatInterval > 0 ? holdRepeatInterval : 1.0;
    // A strong pointer in the callback would let the running timer keep the button alive.
    std::weak_ptr<XKButton> weak = sharedAs<XKButton>();
    holdTimer_ = platform::MainLoop::main().every(interval, [weak] {
        auto self = weak.lock();
        // Asked at every tick: a button disabled during the hold sends nothing, though the timer
        // runs on.
        if (self && self->mayAct()) self->sendHoldActionToTarget();
    });
}

void XKButton::stopHolding() { holdTimer_.cancel(); }

void XKButton::touchesBegan(const std::vector<platform::Touch>&, const platform::TouchEvent&) {
    // A disabled button neither highlights nor starts a hold, even with sendActionWhileDisabled;
    // that setting takes effect in touchesEnded.
    if (!isEnabled()) return;
    if (highlightable) setHighlighted(true);
    if (!holdAction().empty()) startHolding();
}

void XKButton::touchesMoved(const std::vector<platform::Touch>& touches, const platform::TouchEvent&) {
    if (touches.empty()) return;
    const bool inside = platform::ui::rectContains(hitTestBounds(), locationOf(touches.front()));
    // Comes before the enabled test, so a button disabled during the touch still stops. Sliding
    // back in highlights it again but does not restart the hold.
    if (!inside) stopHolding();
    if (!isEnabled()) return;
    if (!inside) setHighlighted(false);
    else if (highlightable) setHighlighted(true);
}

void XKButton::touchesEnded(const std::vector<platform::Touch>& touches, const platform::TouchEvent&) {
    // The action may drop the last outside reference, and the flag is still written after it.
    auto self = sharedAs<XKButton>();
    if (isHighlighted()) setHighlighted(false);
    stopHolding();
    if (!touches.empty() && mayAct() && platform::ui::rectContains(hitTestBounds(), locationOf(touches.front())))
        sendActionToTarget();
    hasSentHoldAction_ = false;
}

void XKButton::touchesCancelled(const std::vector<platform::Touch>&, const platform::TouchEvent&) {
    stopHolding();
    setHighlighted(false);
}

// --- grid ---

PLATFORM_CLASS_IMPL_WITH(XKButtonGridView, XKView, describeGrid)

void XKButtonGridView::setRows(unsigned rows) {
    rows_ = rows;
    setNeedsLayout();
}

void XKButtonGridView::setColumns(unsigned columns) {
    columns_ = columns;
    setNeedsLayout();
}

void XKButtonGridView::addButton(std::shared_ptr<XKButton> button) {
    if (!button) return;
    if (!button->configuration()) {
        auto c = defaultButtonConfiguration.empty() ? button->defaultConfiguration()
                                                    : XKConfiguration::configurationNamed(defaultButtonConfiguration);
        if (c) xkSetConfiguration(button, c);
    }
    // A grid without a target leaves the button's own as it was.
    if (auto t = target()) button->setTarget(t);
    addSubview(button);
    buttons_.push_back(button);
    setNeedsLayout();
}

void XKButtonGridView::setTarget(const std::shared_ptr<platform::Object>& target) {
    target_ = target;
    for (auto& b : buttons_) b->setTarget(target);
}

void XKButtonGridView::layoutSubviews() {
    // Zero rows or columns have no cells: nothing is placed.
    if (rows_ == 0 || columns_ == 0) return;
    const double cw = bounds().width / columns_, ch = bounds().height / rows_;
    for (std::size_t k = 0; k < buttons_.size(); ++k) {
        const Rect b = buttons_[k]->frame();
        // With 3 columns, button 4 goes to column 1 of row 1, both counted from 0. Hidden buttons
        // keep their cells, and buttons beyond rows times columns continue in rows below the grid.
        const double column = static_cast<double>(k % columns_), row = static_cast<double>(k / columns_);
        // The button keeps its size and is centred: one 60 wide in the second of 100 wide columns
        // starts at 100 + 20 = 120.
        buttons_[k]->setFrame({roundHalfAway(cw * column + (cw - b.width) * 0.5), roundHalfAway(ch * row + (ch - b.height) * 0.5),
                               b.width, b.height});
    }
}
