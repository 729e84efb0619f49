#pragma once
// Turns the keyboard's will-show and will-hide notifications into four calls on any number of
// delegates, made inside one animation that matches the keyboard's own, so frame changes the
// delegates make move with the keys. The keyboard-offset family (QVView, QVImageView,
// QVDialogView, QVDialog) moves by its configured offset while the keyboard is up.
#include <memory>
#include <vector>

#include "kit/coding/XKGeometryTypes.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKView.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"

class QVKeyboardObserverProtocol {
public:
    virtual ~QVKeyboardObserverProtocol() = default;
    virtual void keyboardWillGoUp(const platform::Notification&) {}
    virtual void keyboardDidGoUp(const platform::Notification&) {}
    virtual void keyboardWillGoDown(const platform::Notification&) {}
    virtual void keyboardDidGoDown(const platform::Notification&) {}
};

class QVKeyboardObserver : public platform::Object {
    PLATFORM_CLASS(QVKeyboardObserver)
public:
    static std::shared_ptr<QVKeyboardObserver> sharedInstance();
    QVKeyboardObserver() = default;
    ~QVKeyboardObserver() override;

    // A delegate stays registered until it removes itself (members do so as they are destroyed).
    void addDelegate(QVKeyboardObserverProtocol* delegate);
    void removeDelegate(QVKeyboardObserverProtocol* delegate);
    std::size_t delegateCount() const { return delegates_.size(); }

    void keyboardWillShow(const platform::Notification& n) { moveViewForNotification(n, true); }
    void keyboardWillHide(const platform::Notification& n) { moveViewForNotification(n, false); }
    void moveViewForNotification(const platform::Notification& notification, bool up);
    bool keyboardIsVisible() const { return keyboardIsVisible_; }

    // Tests: forgets the visible flag.
    void reset() { keyboardIsVisible_ = false; }

private:
    bool isDelegate(QVKeyboardObserverProtocol* d) const;
    template <class F>
    void eachDelegate(F&& f);
    std::vector<QVKeyboardObserverProtocol*> delegates_;
    platform::Notification notification_;
    bool keyboardIsVisible_ = false;
};

// The offset state every member of the family keeps.
struct QVKeyboardOffset {
    CGPoint offsetWithKeyboard;
    bool didMove = false;  // never cleared: a later go-down restores the last saved frame again
    platform::Rect originalFrame;
    void goUp(platform::ui::View& view);
    void goDown(platform::ui::View& view) const;
};

// Registers itself with the observer for its whole life.
class QVKeyboardOffsetMember : public QVKeyboardObserverProtocol {
public:
    QVKeyboardOffsetMember() { QVKeyboardObserver::sharedInstance()->addDelegate(this); }
    ~QVKeyboardOffsetMember() override { QVKeyboardObserver::sharedInstance()->removeDelegate(this); }
    QVKeyboardOffsetMember(const QVKeyboardOffsetMember&) = delete;
    QVKeyboardOffsetMember& operator=(const QVKeyboardOffsetMember&) = delete;

    const CGPoint& offsetWithKeyboard() const { return keyboardOffset_.offsetWithKeyboard; }
    void setOffsetWithKeyboard(const CGPoint& p) { keyboardOffset_.offsetWithKeyboard = p; }
    void keyboardWillGoUp(const platform::Notification&) override {
        if (auto* v = movingView()) keyboardOffset_.goUp(*v);
    }
    void keyboardWillGoDown(const platform::Notification&) override {
        if (auto* v = movingView()) keyboardOffset_.goDown(*v);
    }

protected:
    // The view that moves (null: nothing moves).
    virtual platform::ui::View* movingView() = 0;
    QVKeyboardOffset keyboardOffset_;
};

// Declares "offsetWithKeyboard" on a member class's description.
void qvDescribeKeyboardOffset(platform::ClassInfo& info, QVKeyboardOffsetMember& (*member)(platform::Object&));

class QVView : public XKView, public QVKeyboardOffsetMember {
    PLATFORM_CLASS(QVView)
public:
    static std::shared_ptr<QVView> create() { return make<QVView>(); }
    using XKView::XKView;

protected:
    platform::ui::View* movingView() override { return this; }
};

class QVImageView : public XKImageView, public QVKeyboardOffsetMember {
    PLATFORM_CLASS(QVImageView)
public:
    static std::shared_ptr<QVImageView> create() { return make<QVImageView>(); }
    using XKImageView::XKImageView;

protected:
    platform::ui::View* movingView() override { return this; }
};
