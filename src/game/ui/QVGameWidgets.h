#pragma once
// Small image-view widgets menus place through their configurations: a progress bar with a
// second fill and a warning look, a gold amount, a faction box, a stretchable section header,
// and a badge that refreshes every frame.
#include <memory>
#include <string>

#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"

class QVEvent;

inline constexpr const char* kQVProgressBarMeterConfiguration = "Quenmark Progress Bar Meter Bar Image View";
inline constexpr const char* kQVProgressBarWarningConfiguration = "Quenmark Progress Bar Meter Bar Warning Image View";

// Fractions are clamped to [0, 1] (not a number gives 0); a fill is the fraction of the widest
// fill, truncated to whole points.
class QVProgressBar : public XKImageView {
    PLATFORM_CLASS(QVProgressBar)
public:
    // Made with the configuration named after its class (or its nearest base's).
    static std::shared_ptr<QVProgressBar> create();
    explicit QVProgressBar(const Rect& frame = {});
    ~QVProgressBar() override;

    const std::shared_ptr<XKImageView>& bar() const { return bar_; }
    void setBar(std::shared_ptr<XKImageView> bar);
    const std::shared_ptr<XKImageView>& secondaryBar() const { return secondaryBar_; }
    void setSecondaryBar(std::shared_ptr<XKImageView> bar);
    const std::shared_ptr<XKLabel>& label() const { return label_; }
    void setLabel(std::shared_ptr<XKLabel> label);
    std::string text() const { return label_ ? label_->title() : std::string(); }
    void setText(const std::string& text);

    float percent() const { return percent_; }
    void setPercent(float value);
    float secondaryPercent() const { return secondaryPercent_; }
    void setSecondaryPercent(float value);
    bool hasWarning() const { return hasWarning_; }
    void setWarning(bool warning);
    UIEdgeInsets barInsets{};
    float maxBarWidth() const { return maxBarWidth_; }

    void layoutSubviews() override;

private:
    void fill(XKImageView* bar, float fraction);
    std::shared_ptr<XKImageView> bar_, secondaryBar_;
    std::shared_ptr<XKLabel> label_;
    float percent_ = 0, secondaryPercent_ = 0, maxBarWidth_ = 0;
    bool hasWarning_ = false;
};

class QVGoldWidget : public XKImageView {
    PLATFORM_CLASS(QVGoldWidget)
public:
    static std::shared_ptr<QVGoldWidget> create() { return make<QVGoldWidget>(); }
    using XKImageView::XKImageView;
    const std::shared_ptr<XKLabel>& goldLabel() const { return goldLabel_; }
    void setGoldLabel(std::shared_ptr<XKLabel> label);
    std::string title() const { return goldLabel_ ? goldLabel_->title() : std::string(); }
    void setTitle(const std::string& title);

private:
    std::shared_ptr<XKLabel> goldLabel_;
};

class QVFactionContainer : public XKImageView {
    PLATFORM_CLASS(QVFactionContainer)
public:
    static std::shared_ptr<QVFactionContainer> create() { return make<QVFactionContainer>(); }
    using XKImageView::XKImageView;
    const std::shared_ptr<XKLabel>& nameLabel() const { return nameLabel_; }
    void setNameLabel(std::shared_ptr<XKLabel> label);
    const std::shared_ptr<XKLabel>& placeLabel() const { return placeLabel_; }
    void setPlaceLabel(std::shared_ptr<XKLabel> label);

private:
    std::shared_ptr<XKLabel> nameLabel_, placeLabel_;
};

// A section header: the label sized to its title, the header image ending 10 points before the
// label's right edge, an extension after it and a tail stretched to the widget's right edge.
class QVHeader : public XKImageView {
    PLATFORM_CLASS(QVHeader)
public:
    static std::shared_ptr<QVHeader> create() { return make<QVHeader>(); }
    using XKImageView::XKImageView;
    const std::shared_ptr<XKLabel>& label() const { return label_; }
    void setLabel(std::shared_ptr<XKLabel> label);
    const std::shared_ptr<XKImageView>& header() const { return header_; }
    void setHeader(std::shared_ptr<XKImageView> view);
    const std::shared_ptr<XKImageView>& extension() const { return extension_; }
    void setExtension(std::shared_ptr<XKImageView> view);
    const std::shared_ptr<XKImageView>& tail() const { return tail_; }
    void setTail(std::shared_ptr<XKImageView> view);
    void layoutSubviews() override;

private:
    std::shared_ptr<XKLabel> label_;
    std::shared_ptr<XKImageView> header_, extension_, tail_;
};

// Refreshes on every frame ("qvMsgPreRender") and at every layout; subclasses override
// refreshView to update their count and visibility.
class QVBadgeView : public XKImageView {
    PLATFORM_CLASS(QVBadgeView)
public:
    static std::shared_ptr<QVBadgeView> create() { return make<QVBadgeView>(); }
    explicit QVBadgeView(const Rect& frame = {});
    const std::shared_ptr<XKLabel>& badgeLabel() const { return badgeLabel_; }
    void setBadgeLabel(std::shared_ptr<XKLabel> label);
    void layoutSubviews() override;
    void onPreRender(const std::shared_ptr<QVEvent>& event);
    virtual void refreshView() {}

private:
    std::shared_ptr<XKLabel> badgeLabel_;
    // The frame listener lives as long as this token: the badge leaves the bus by dying.
    std::shared_ptr<int> listenerToken_;
};
