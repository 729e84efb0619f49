#pragma once
// The alert ticker: short notices posted as "qvMsgAlert" slide down from the top edge in a
// strip, one after another, first in first out, with at most one goal alert (type 1) waiting.
// General alerts are white, every other type yellow. Touches pass through the strip.
#include <deque>
#include <memory>

#include "game/core/QVShellEvents.h"
#include "game/ui/QVOverlayView.h"
#include "kit/ui/XKView.h"
#include "platform/Color.h"
#include "platform/MainLoop.h"

class XKLabel;

class QVAlertView : public QVOverlayView {
    PLATFORM_CLASS(QVAlertView)
public:
    static std::shared_ptr<QVAlertView> create(const platform::Rect& frame = {}) { return make<QVAlertView>(frame); }
    using QVOverlayView::QVOverlayView;
};

class QVAlertViewController : public XKViewController {
    PLATFORM_CLASS(QVAlertViewController)
public:
    // Made, laid out and listening for alerts.
    static std::shared_ptr<QVAlertViewController> create();
    QVAlertViewController() = default;
    ~QVAlertViewController() override;

    const platform::ClassInfo& viewClass() const override { return QVAlertView::staticClassInfo(); }

    void onReceiveAlert(const std::shared_ptr<QVAlertEvent>& event);
    void queueAlert(const std::shared_ptr<QVAlertEvent>& alert);
    // False for a goal alert while another one is shown or waits.
    bool pushAlert(const std::shared_ptr<QVAlertEvent>& alert);
    std::shared_ptr<QVAlertEvent> popAlert();
    void processQueue();
    void showCurrentAlert();
    void showNextAlert();
    void resetAlertTexts();
    void hide();
    void setYPosition(float y);
    static platform::Color textColorFromAlertType(std::uint32_t type);

    std::shared_ptr<XKLabel> currentAlertLabel, nextAlertLabel;
    float backgroundAlpha = 1;
    double animationDuration = 0.25;

    bool isHidden() const { return isHidden_; }
    const std::shared_ptr<QVAlertEvent>& currentAlertEvent() const { return current_; }
    std::size_t queuedAlertCount() const { return queue_.size(); }

protected:
    void viewDidLoad() override;

private:
    void slideTo(float y);
    double durationOf(const QVAlertEvent& alert) const;
    void after(double seconds, void (QVAlertViewController::*step)());

    std::deque<std::shared_ptr<QVAlertEvent>> queue_;
    std::shared_ptr<QVAlertEvent> current_;
    bool goalAlertQueued_ = false;
    bool isHidden_ = true;
    std::vector<platform::TimerHandle> timers_;
};
