#pragma once
// The battle history tabs of the reports menu: the player's own battles (newest first, as the
// report store lists them) and the guild mates' battles (sortable). A tapped row fetches the full
// report behind a blocking view and opens the details menu of its kind. The player's rows show
// what an attack won as loot slots.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/model/QVBattleReportList.h"
#include "game/reports/QVReportsTab.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKImageView.h"

class QVBattleReport;
class QVBlockingView;
class QVButton;
class QVMinimalBattleReport;
class XKAsyncImageView;
class XKDynamicLabel;
class XKLabel;

class QVReportsBattleHistoryLootSlot : public XKImageView {
    PLATFORM_CLASS(QVReportsBattleHistoryLootSlot)
public:
    static std::shared_ptr<QVReportsBattleHistoryLootSlot> create() { return make<QVReportsBattleHistoryLootSlot>(); }
    using XKImageView::XKImageView;

    // The resource's icon at the icon view's size, and "x<amount>".
    void setResource(std::int32_t resourceType, double amount);
    // The item's picture in place of the icon and amount.
    void setLootId(std::int32_t itemId);

    std::shared_ptr<XKImageView> iconImageView;
    std::shared_ptr<XKAsyncImageView> lootImageView;
    std::shared_ptr<XKLabel> amountLabel;

    // Puts the configured parts into the slot.
    void adoptParts();
};

// What both history cells show the same way: the time since the battle and the result thumbs.
class QVReportsBattleHistoryCellBase : public QVCollectionViewCell {
    PLATFORM_CLASS(QVReportsBattleHistoryCellBase)
public:
    using QVCollectionViewCell::QVCollectionViewCell;
    // The name by which the tutorial lets only these cells be tapped.
    std::string name() const override { return "BattleReportCell"; }
    virtual void setMinimalBattleReport(const std::shared_ptr<QVMinimalBattleReport>& report);
    const std::shared_ptr<QVMinimalBattleReport>& minimalBattleReport() const { return minimalBattleReport_; }

    std::shared_ptr<XKDynamicLabel> timeAgoLabel;
    std::shared_ptr<XKImageView> thumbsUpImageView, thumbsDownImageView;

protected:
    std::shared_ptr<QVMinimalBattleReport> minimalBattleReport_;
};

class QVReportsPlayerBattleHistoryCell : public QVReportsBattleHistoryCellBase {
    PLATFORM_CLASS(QVReportsPlayerBattleHistoryCell)
public:
    static constexpr const char* kLootSlotConfiguration = "Reports Battle Loot Slot";
    static std::shared_ptr<QVReportsPlayerBattleHistoryCell> create() { return makeConfigured<QVReportsPlayerBattleHistoryCell>(); }
    using QVReportsBattleHistoryCellBase::QVReportsBattleHistoryCellBase;

    void setMinimalBattleReport(const std::shared_ptr<QVMinimalBattleReport>& report) override;
    // The slots shown, in order.
    std::vector<std::shared_ptr<QVReportsBattleHistoryLootSlot>> lootSlots() const;

    std::shared_ptr<XKLabel> infoLabel;
    std::shared_ptr<XKImageView> resourceContainer;
    float lootSlotsSpacing = 0;

private:
    void addLootSlot(const std::shared_ptr<QVReportsBattleHistoryLootSlot>& slot, int index);
};

class QVReportsAlliedBattleHistoryCell : public QVReportsBattleHistoryCellBase {
    PLATFORM_CLASS(QVReportsAlliedBattleHistoryCell)
public:
    static std::shared_ptr<QVReportsAlliedBattleHistoryCell> create() { return makeConfigured<QVReportsAlliedBattleHistoryCell>(); }
    using QVReportsBattleHistoryCellBase::QVReportsBattleHistoryCellBase;

    void setMinimalBattleReport(const std::shared_ptr<QVMinimalBattleReport>& report) override;
    void didTapGoToAttackerLocationButton();
    void didTapGoToDefenderLocationButton();

    std::shared_ptr<XKLabel> missionTypeLabel, targetBuildingTypeLabel, attackerPlayerNameLabel, attackerTownNameLabel,
        defenderPlayerNameLabel, defenderTownNameLabel;
    std::shared_ptr<QVButton> goToAttackerLocationButton, goToDefenderLocationButton;
};

// What both history tabs share: the grid, its blocking view and empty text, and the list.
class QVReportsBattleHistoryList {
public:
    virtual ~QVReportsBattleHistoryList() = default;
    const std::vector<std::shared_ptr<QVMinimalBattleReport>>& minimalReports() const { return minimalReports_; }
    bool isBlocking() const;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVBlockingView> blockingView;

protected:
    void setUpList(XKViewController& tab, const std::shared_ptr<platform::Object>& self);
    void setBlocking(bool on);
    // The empty text shows when there is nothing to list and nothing is being fetched; the grid
    // bounces only when it lists something.
    void refreshList();
    std::shared_ptr<QVMinimalBattleReport> reportAt(platform::ui::IndexPath path) const;

    std::vector<std::shared_ptr<QVMinimalBattleReport>> minimalReports_;
};

class QVReportsPlayerBattleHistoryTab : public XKViewController,
                                        public QVReportsBattleHistoryList,
                                        public QVBattleReportListDelegate,
                                        public QVPlayerBattleReportRequestDelegate,
                                        public XKCollectionViewDataSource,
                                        public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVReportsPlayerBattleHistoryTab)
public:
    static std::shared_ptr<QVReportsPlayerBattleHistoryTab> create();

    void getReports();
    void refreshCollectionView();
    // The details menu of a full report's kind: scouting, starvation or battle.
    static const char* detailsMenuClassFor(const QVBattleReport& report);

    void playerBattleReportsChanged() override { getReports(); }
    void alliedBattleReportsChanged() override {}
    void playerBattleReportReceived(const std::shared_ptr<QVBattleReport>& report) override;
    void playerBattleReportRequestFailed() override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(minimalReports_.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

protected:
    void viewDidLoad() override;
};

class QVReportsAlliedBattleHistoryTab : public QVReportsTab,
                                        public QVReportsBattleHistoryList,
                                        public QVBattleReportListDelegate,
                                        public QVAlliedBattleReportRequestDelegate,
                                        public QVAlliedBattleReportListRequestDelegate,
                                        public XKCollectionViewDataSource,
                                        public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVReportsAlliedBattleHistoryTab)
public:
    static constexpr const char* kNoGuildText = "Join an alliance to see ally battle reports.";
    static std::shared_ptr<QVReportsAlliedBattleHistoryTab> create();

    void getReports();
    void refreshCollectionView();
    void sortReports();
    // -1, 0 or 1 in the ascending order of a sorting field; a field outside 1 to 4 is all equal.
    static int compareReports(const QVMinimalBattleReport& a, const QVMinimalBattleReport& b, std::int32_t field);

    void sortingOrderChanged() override { refreshCollectionView(); }
    void playerBattleReportsChanged() override {}
    void alliedBattleReportsChanged() override { getReports(); }
    void alliedBattleReportReceived(const std::shared_ptr<QVBattleReport>& report) override;
    void alliedBattleReportRequestFailed() override;
    void minimalAlliedReportsReceived(const std::vector<std::shared_ptr<QVMinimalBattleReport>>& reports) override;
    void minimalAlliedReportsRequestFailed() override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(minimalReports_.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

protected:
    void viewDidLoad() override;
};
