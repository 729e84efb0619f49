#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ClassInfo.h"
#include "platform/Recoverable.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInput.h"

namespace platform::ui {

namespace {
// While the keyboard is up, a touch beginning on `touched` (null: the scene) outside the field, the
// keyboard and the views that keep it up lowers it: true when it did.
bool lowersKeyboard(const View* touched) {
    auto& keyboard = Keyboard::shared();
    const auto responder = keyboard.firstResponder();
    if (!keyboard.isVisible() || !responder || Keyboard::keepsUpForTouchOn(touched)) return false;
    if (auto input = std::dynamic_pointer_cast<TextInputView>(responder)) input->resignFirstResponder();
    else keyboard.resignFirstResponder();
    return true;
}
}  // namespace

namespace {
std::weak_ptr<Window>& keyWindowSlot() {
    static std::weak_ptr<Window> slot;
    return slot;
}
}  // namespace

PLATFORM_CLASS_IMPL(Window, View)

std::shared_ptr<Window> Window::create(Size points, double scale) {
    auto window = std::make_shared<Window>(points, scale);
    window->init();
    return window;
}

Window::Window(Size points, double scale)
    : View(Rect{0, 0, points.width, points.height}), scale_(scale > 0 ? scale : 1) {}

Window::~Window() = default;

void Window::init() {
    alertLayer_ = View::create(Rect{0, 0, bounds().width, bounds().height});
    alertLayer_->superview_ = sharedAs<View>();
}

void Window::makeKeyWindow() { keyWindowSlot() = sharedAs<Window>(); }

std::shared_ptr<Window> Window::keyWindow() { return keyWindowSlot().lock(); }

void Window::draw(gl::GLContext& context) {
    if (!context.makeCurrent()) return;
    advance();
    renderer_.drawTree(*this, alertLayer_.get(), bounds().size(), scale_, context.pixelWidth(), context.pixelHeight(),
                       &context);
}

void Window::advance() {
    alertLayer_->setFrame(Rect{0, 0, bounds().width, bounds().height});
    // Ended animations go first, so their completions see the last frame drawn.
    Animator::shared().tick();
    // One layout pass, then drawing.
    layoutIfNeeded();
    alertLayer_->layoutIfNeeded();
}

std::shared_ptr<AlertView> Window::visibleAlert() const {
    const auto& alerts = alertLayer_->subviews();
    return alerts.empty() ? nullptr : std::dynamic_pointer_cast<AlertView>(alerts.back());
}

void Window::presentAlert(const std::shared_ptr<AlertView>& alert) {
    if (auto top = visibleAlert()) top->setHidden(true);  // waits under the new one
    alert->setFrame(Rect{0, 0, bounds().width, bounds().height});
    alert->setHidden(false);
    alertLayer_->addSubview(alert);
}

void Window::removeAlert(AlertView& alert) {
    if (alert.superview().get() != alertLayer_.get()) return;
    alert.removeFromSuperview();
    if (auto top = visibleAlert()) top->setHidden(false);
}

std::shared_ptr<View> Window::hitTestWindow(Point p) {
    if (auto alert = visibleAlert()) {
        // Modal: a touch outside every button still belongs to the alert.
        auto hit = alert->hitTest(alert->convertFromWindow(p));
        return hit ? hit : alert;
    }
    auto hit = hitTest(p);
    return hit.get() == this ? nullptr : hit;
}

bool Window::blockedByExclusiveTouch(const View& view) const {
    for (const auto& [id, o] : owners_) {
        auto other = o.view.lock();
        if (!o.toView || !other || other.get() == &view) continue;
        if (other->isExclusiveTouch() || view.isExclusiveTouch()) return true;
    }
    return false;
}

std::shared_ptr<View> Window::takeOverFor(const View& view, const Touch& touch, Point down) {
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview())
        if (ancestor->shouldTakeOverTouch(touch, down)) return ancestor;
    return nullptr;
}

void Window::claimTouch(std::uint64_t id, const std::shared_ptr<View>& view) {
    auto it = owners_.find(id);
    if (it != owners_.end() && it->second.toView) it->second.view = view;
}

void Window::handleTouchEvent(const TouchEvent& event) {
    struct Batch {
        std::shared_ptr<View> view;
        std::vector<Touch> began, moved, ended, cancelled;
    };
    std::vector<Batch> batches;
    TouchEvent through;
    through.timestamp = event.timestamp;
    auto batchFor = [&](const std::shared_ptr<View>& view) -> Batch& {
        for (auto& b : batches)
            if (b.view == view) return b;
        batches.push_back({view, {}, {}, {}, {}});
        return batches.back();
    };

    std::vector<std::uint64_t> finished;
    for (const Touch& t : event.changed) {
        std::shared_ptr<View> owner;
        bool toView = false;
        if (t.phase == TouchPhase::Began) {
            owner = hitTestWindow({t.x, t.y});
            toView = owner != nullptr;
            if (owner && blockedByExclusiveTouch(*owner)) owner.reset();  // swallowed
            if (lowersKeyboard(owner.get())) {
                // A tap beside the field puts the keyboard away and does nothing else.
                toView = true;
                owner.reset();
            }
            owners_[t.id] = {toView, owner, {t.x, t.y}};
        } else if (auto it = owners_.find(t.id); it != owners_.end()) {
            toView = it->second.toView;
            owner = it->second.view.lock();
            if (owner && t.phase == TouchPhase::Moved) {
                if (auto taker = takeOverFor(*owner, t, it->second.down)) {
                    // The tracking view lets go; the taker sees the touch from where it went down.
                    Touch cancelled = t;
                    cancelled.phase = TouchPhase::Cancelled;
                    owner->touchesCancelled({cancelled}, event);
                    it->second.view = taker;
                    owner = taker;
                    Touch began = t;
                    began.phase = TouchPhase::Began;
                    began.x = began.previousX = it->second.down.x;
                    began.y = began.previousY = it->second.down.y;
                    batchFor(owner).began.push_back(began);
                }
            }
        }
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled) finished.push_back(t.id);
        if (!toView) {
            through.changed.push_back(t);
            continue;
        }
        if (!owner) continue;  // its view is gone
        Batch& b = batchFor(owner);
        switch (t.phase) {
            case TouchPhase::Began: b.began.push_back(t); break;
            case TouchPhase::Moved: b.moved.push_back(t); break;
            case TouchPhase::Stationary: break;
            case TouchPhase::Ended: b.ended.push_back(t); break;
            case TouchPhase::Cancelled: b.cancelled.push_back(t); break;
        }
    }

    // A view that fails on its touches (a screen it opens is badly configured) costs only its
    // own handling: the touches' bookkeeping and the other views go on.
    for (const Batch& b : batches)
        runStep("touch", [&] {
            if (!b.began.empty()) b.view->touchesBegan(b.began, event);
            if (!b.moved.empty()) b.view->touchesMoved(b.moved, event);
            if (!b.ended.empty()) b.view->touchesEnded(b.ended, event);
            if (!b.cancelled.empty()) b.view->touchesCancelled(b.cancelled, event);
        });

    if (!through.changed.empty()) {
        // The scene sees only the touches that are its own.
        for (const Touch& t : event.all) {
            auto it = owners_.find(t.id);
            const bool ownedByView = it != owners_.end() && it->second.toView;
            if (!ownedByView) through.all.push_back(t);
        }
        for (const Touch& t : through.changed) {
            const bool listed = std::any_of(through.all.begin(), through.all.end(),
                                            [&](const Touch& a) { return a.id == t.id; });
            if (!listed) through.all.push_back(t);
        }
    }
    for (std::uint64_t id : finished) owners_.erase(id);
    // Views' handlers may have replaced the handler; call a copy.
    if (!through.changed.empty() && passThrough_) {
        auto handler = passThrough_;
        handler(through);
    }
}

}  // namespace platform::ui
