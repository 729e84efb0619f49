#pragma once
// The guild war's battle reports: the list of the player's war battles, newest first, each row
// the ordinary battle-history row plus the war points it earned, and the details dialog of one
// war battle with its grid arranged for a player, a barrier or a bunker battle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVEventCommands.h"
#include "game/menus/QVTrainUnitsMenu.h"
#include "game/model/QVBattleReport.h"
#include "game/reports/QVBattleReportDetailsMenu.h"
#include "game/reports/QVReportsBattleHistory.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class QVCommanderModel;
class QVUnit;
class QVWDBattleReport;
class XKLabel;
class XKTextRun;

namespace qvwdreports {
// The reports of a reply that did not fail, newest first (the least time since the battle); the
// order of equal times is kept.
std::vector<std::shared_ptr<QVWDBattleReport>> shownReports(const platform::Value& reports);
// The value lines above the commander lines for a war battle type: 3 for a player battle, 1 for a
// barrier or bunker battle, none otherwise.
std::int32_t topRowsForType(QVBattleType type);
// The amount of the last remaining entry of the unit's id; 0 when none.
std::int32_t remainingAmount(const QVUnit& unit, const std::vector<std::shared_ptr<QVUnit>>& remaining);
}  // namespace qvwdreports

class QVWDReportsPlayerBattleCell : public QVReportsPlayerBattleHistoryCell {
    PLATFORM_CLASS(QVWDReportsPlayerBattleCell)
public:
    static std::shared_ptr<QVWDReportsPlayerBattleCell> create() { return makeConfigured<QVWDReportsPlayerBattleCell>(); }
    using QVReportsPlayerBattleHistoryCell::QVReportsPlayerBattleHistoryCell;
    using QVReportsPlayerBattleHistoryCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setMinimalBattleReport(const std::shared_ptr<QVMinimalBattleReport>& report) override;
    // War battles have no replay from the list.
    void didTapWatchButton() {}

    std::shared_ptr<XKLabel> battlePointsLabel;
    std::shared_ptr<XKTextRun> battlePointsGainedTextRun;
    std::shared_ptr<QVButton> watchButton;
};

class QVWDReportsMenu : public XKDialog,
                        public XKCollectionViewDataSource,
                        public XKCollectionViewDelegate,
                        public QVWorldDominationGetBattleReportsCommandProtocol,
                        public QVTrainUnitsConfirmationMenuDelegate {
    PLATFORM_CLASS(QVWDReportsMenu)
public:
    static std::shared_ptr<QVWDReportsMenu> create() { return platform::makeObject<QVWDReportsMenu>(); }
    std::shared_ptr<QVWDReportsMenu> debugCloneDialog() const { return create(); }
    ~QVWDReportsMenu() override;

    const std::vector<std::shared_ptr<QVWDBattleReport>>& wdBattleReports() const { return wdBattleReports_; }

    void serviceDidFinishWorldDominationGetBattleReports(const platform::Value& reports) override;
    void serviceDidFinishWorldDominationGetBattleReportsWithError(const std::string&) override {}

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(wdBattleReports_.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    void confirmationMenuUserDidTrainUnits() override { hide(); }
    void confirmationMenuUserDidInstantTrainUnits() override;

    std::shared_ptr<QVCollectionView> collectionView;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<QVWDBattleReport>> wdBattleReports_;
};

class QVWDBattleReportDetailsMenu : public QVBattleReportDetailsMenu {
    PLATFORM_CLASS(QVWDBattleReportDetailsMenu)
public:
    static std::shared_ptr<QVWDBattleReportDetailsMenu> create() { return platform::makeObject<QVWDBattleReportDetailsMenu>(); }
    static std::shared_ptr<QVWDBattleReportDetailsMenu> initWithBattleReport(const std::shared_ptr<QVBattleReport>& report);
    std::shared_ptr<QVWDBattleReportDetailsMenu> debugCloneDialog() const { return initWithBattleReport(battleReport()); }

    std::int32_t collectionViewTopRowsCount() const { return collectionViewTopRowsCount_; }
    std::int32_t wdNumberOfItems() const;
    platform::Size wdSizeForItem(std::int32_t item) const;
    std::shared_ptr<platform::ui::CollectionViewCell> wdCellForItem(std::int32_t item);

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return wdNumberOfItems(); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override {
        return wdCellForItem(path.item);
    }
    std::optional<platform::Size> collectionViewLayoutSizeForItem(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                                                  platform::ui::IndexPath path) override {
        return wdSizeForItem(path.item);
    }

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<platform::ui::CollectionViewCell> valueCell(std::int32_t item, std::int32_t line, bool playerColumn);
    template <class Cell>
    std::shared_ptr<Cell> dequeueCell(std::int32_t item, const char* configuration);

    std::int32_t collectionViewTopRowsCount_ = 0;
    std::vector<std::shared_ptr<QVCommanderModel>> playerCommanders_, enemyCommanders_;
    std::vector<std::shared_ptr<QVUnit>> playerUnits_, playerUnitsRemaining_, enemyUnits_, enemyUnitsRemaining_;
    platform::Dictionary playerCommanderBoosts_;
};

// Registers the war's reports, enemies and energy store classes by name.
void qvRegisterWarReportMenus();
