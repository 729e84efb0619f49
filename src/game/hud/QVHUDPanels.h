#pragma once
// Small views the HUD and many menus embed: the boosts panel and its labels, the resource view,
// the time widget, the resource menu and the bookmarks radar.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/QVGameWidgets.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/Value.h"

class QVActiveBuff;
class QVBuffStaticObject;
class QVHeader;
class QVMsgPreRenderEvent;
class QVEvent;
class XKTextRun;

class QVBoostLabel : public XKLabel {
    PLATFORM_CLASS(QVBoostLabel)
public:
    static std::shared_ptr<QVBoostLabel> initWithBuff(const std::shared_ptr<QVBuffStaticObject>& buff);
    using XKLabel::XKLabel;
    // Only a buff of the first buff's effect type joins.
    void addBuff(const std::shared_ptr<QVBuffStaticObject>& buff);
    void updateBoosts();
    std::optional<std::string> displayName() const;

    // One buff's share in whole percent: value x 100 in single precision, rounded up.
    static std::int32_t percentOf(double value);

    std::vector<std::shared_ptr<QVBuffStaticObject>> buffs;
    std::shared_ptr<XKTextRun> boostNameTextRun, boostPermTextRun, boostTempTextRun;
};

class QVBoostsPanelDelegate {
public:
    virtual ~QVBoostsPanelDelegate() = default;
    virtual void boostsPanelStoreDidPurchase() = 0;
};

class QVBoostsPanel : public XKImageView {
    PLATFORM_CLASS(QVBoostsPanel)
public:
    static std::shared_ptr<QVBoostsPanel> create();
    using XKImageView::XKImageView;

    void setIsGuild(bool guild);
    bool isGuild() const { return isGuild_; }
    void setBoosts(const std::vector<std::shared_ptr<QVActiveBuff>>& boosts);
    void resetBoosts();
    static std::vector<std::shared_ptr<QVActiveBuff>> sortBoostsByDisplayOrder(std::vector<std::shared_ptr<QVActiveBuff>> boosts);
    void guildStoreMenuDidPurchase();
    void didTapBuyBoostsButton();
    // Opens the temporary boosts' popup with the panel's boosts, less the permanent ones.
    void didTapInfoButton();
    std::vector<std::shared_ptr<QVActiveBuff>> temporaryBoosts() const;

    // Column and row of label i of n.
    struct Cell {
        std::int32_t column = 0, row = 0;
        bool operator==(const Cell&) const = default;
    };
    static Cell cellFor(std::int32_t i, std::int32_t n, std::int32_t minRows);

    std::vector<std::shared_ptr<QVActiveBuff>> sortedBoosts;
    std::vector<std::shared_ptr<QVBoostLabel>> boostLabels;
    std::weak_ptr<QVBoostsPanelDelegate> delegate;
    std::int32_t minRows = 3;
    float minHeight = 0, labelXOffset = 0, labelYOffset = 0, yBuffer = 0;
    CGPoint labelStartLoc{};
    std::shared_ptr<XKView> boostsHeader;
    std::shared_ptr<XKLabel> noBoostsLabel;

private:
    void layoutLabels();
    bool isGuild_ = false;
};

class QVResourceView : public XKView {
    PLATFORM_CLASS(QVResourceView)
public:
    static std::shared_ptr<QVResourceView> create() { return make<QVResourceView>(); }
    using XKView::XKView;
    void setResourceAmounts(const platform::Dictionary& amounts);
    void setResourceAmounts(const platform::Dictionary& amounts, const platform::Dictionary& itemAmounts);
    void updateView();
    std::shared_ptr<XKLabel> labelByIndex(std::int32_t i) const;
    std::shared_ptr<XKImageView> iconByIndex(std::int32_t i) const;
    std::int32_t entriesUsed() const { return entriesUsed_; }

    std::shared_ptr<XKLabel> label1, label2, label3;
    std::shared_ptr<XKImageView> icon1, icon2, icon3;

private:
    platform::Dictionary resourceAmounts_, itemAmounts_;
    std::int32_t entriesUsed_ = 0;
};

class QVTimeWidget : public XKImageView {
    PLATFORM_CLASS(QVTimeWidget)
public:
    static std::shared_ptr<QVTimeWidget> create() { return make<QVTimeWidget>(); }
    using XKImageView::XKImageView;
    void setSeconds(std::int32_t seconds);
    void setHours(double hours);
    std::shared_ptr<XKLabel> timeLabel;
};

// Nothing opens it yet; it follows the simulated amounts while shown.
class QVResourceMenu : public XKDialog {
    PLATFORM_CLASS(QVResourceMenu)
public:
    static std::shared_ptr<QVResourceMenu> create();
    void update(QVEvent& event);
    void updateResourceLabels();
    std::shared_ptr<XKLabel> ironLabel, oilLabel, titaniumLabel, uraniumLabel;
    std::shared_ptr<XKImageView> ironImage, oilImage, titaniumImage, uraniumImage;

protected:
    void viewDidLoad() override;
};

class QVRadarView : public XKViewController {
    PLATFORM_CLASS(QVRadarView)
public:
    static std::shared_ptr<QVRadarView> create() { return platform::makeObject<QVRadarView>(); }
    // A bookmark dot source: player-facing coordinates and whether it marks a town.
    struct Dot {
        std::int32_t x = 0, y = 0;
        bool isTown = false;
    };
    // The bookmarks to mark (none until bookmarks are kept).
    static void setBookmarksProvider(std::function<std::vector<Dot>()> provider);

    void addBookmarkDot(const Dot& dot, const std::string& resourcePath);
    void setPosition(platform::ui::View& view, std::int32_t x, std::int32_t y);
    void preRender(QVEvent& event);
    const std::shared_ptr<XKImageView>& cameraCenter() const { return cameraCenter_; }
    const std::vector<std::shared_ptr<XKImageView>>& dots() const { return dots_; }

    std::int32_t radarRadius = 104, radarOriginX = 120, radarOriginY = 116;
    std::shared_ptr<XKLabel> positionLabel;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<XKImageView> cameraCenter_;
    std::vector<std::shared_ptr<XKImageView>> dots_;
};

// The unread battle report count on the reports button and on the main menu button.
class QVReportsBadgeView : public QVBadgeView {
    PLATFORM_CLASS(QVReportsBadgeView)
public:
    static std::shared_ptr<QVReportsBadgeView> create() { return make<QVReportsBadgeView>(); }
    using QVBadgeView::QVBadgeView;
    void refreshView() override;
};

class QVMenuBadgeView : public QVReportsBadgeView {
    PLATFORM_CLASS(QVMenuBadgeView)
public:
    static std::shared_ptr<QVMenuBadgeView> create() { return make<QVMenuBadgeView>(); }
    using QVReportsBadgeView::QVReportsBadgeView;
};
