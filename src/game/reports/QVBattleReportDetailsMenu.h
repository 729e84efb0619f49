#pragma once
// One full battle report explained: the result, the target building, morale, the resources and
// items taken, and a two-column grid setting the attacker's army beside the defender's (values,
// commanders, units, loot). From it the player replays the battle, moves the map to either base,
// posts a summary to guild chat or shares a picture of the report. Made with the screenshot flag,
// the same class renders that picture off screen at its full height and is never shown.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/QVDialog.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/ImageTransforms.h"
#include "platform/Value.h"

class QVBattleReport;
class QVButton;
class QVCollectionView;
class QVCommanderModel;
class QVEvent;
class QVProgressBar;
class QVReportsBattleHistoryLootSlot;
class QVUnit;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKTextRun;

class QVBattleReportDetailsMenu : public XKDialog,
                                  public XKCollectionViewDelegate,
                                  public XKCollectionViewDataSource,
                                  public QVGenericConfirmationDialogDelegate {
    PLATFORM_CLASS(QVBattleReportDetailsMenu)
public:
    static constexpr const char* kScreenshotConfiguration = "BattleReportScreenshot";
    static constexpr const char* kCloseReportsMenus = "CLOSE_REPORTS_MENUS";
    // The off-screen copy draws twice this far apart: the first pass loads the pictures.
    static constexpr double kCaptureDelay = 1.0;

    // Made by class name without a report; the opener then calls initWithBattleReport:.
    static std::shared_ptr<QVBattleReportDetailsMenu> create() { return platform::makeObject<QVBattleReportDetailsMenu>(); }
    static std::shared_ptr<QVBattleReportDetailsMenu> initWithBattleReport(const std::shared_ptr<QVBattleReport>& report,
                                                                           bool forScreenshot = false);
    // For openers that make it by class name and then pass the report (before the view loads).
    void setUpWithBattleReport(const std::shared_ptr<QVBattleReport>& report, bool forScreenshot);

    XKConfigurationPtr defaultConfiguration() const override;
    using XKDialog::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    const std::shared_ptr<QVBattleReport>& battleReport() const { return battleReport_; }
    bool forScreenshot() const { return forScreenshot_; }
    std::int32_t maxCommandersCount() const { return maxCommandersCount_; }
    std::int32_t maxUnitCount() const { return maxUnitCount_; }
    const std::vector<std::shared_ptr<QVReportsBattleHistoryLootSlot>>& resourceSlots() const { return resourceSlots_; }
    const std::vector<std::shared_ptr<QVReportsBattleHistoryLootSlot>>& lootSlots() const { return lootSlots_; }

    // Whether the battle result shows the morale bar.
    bool showMorale() const;
    // Grid rows and columns (column 0 the attacker's).
    std::int32_t numberOfItems() const;
    platform::Size sizeForItem(std::int32_t item) const;
    // The cell of an item, dequeued from the grid and configured.
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(std::int32_t item);

    // Collection view data source and delegate.
    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    std::optional<platform::Size> collectionViewLayoutSizeForItem(platform::ui::CollectionView&,
                                                                  platform::ui::CollectionViewFlowLayout&,
                                                                  platform::ui::IndexPath path) override;

    // Actions.
    void didTapWatchBattleButton();
    void didTapGoToBaseButton();
    void didTapGoToEnemyBaseButton();
    void didTapBroadcastBattleReportButton();
    void didTapFacebookShareButton();
    void showFacebookShareConfirmation();
    void confirmed(bool yes) override;
    // Draws the view once to load it, then again after kCaptureDelay into the picture handed on.
    using CaptureBlock = std::function<void(platform::ImagePtr image)>;
    void captureBattleReportImageWithBlock(CaptureBlock block);
    void delayedCaptureBattleReportWithBlock(const CaptureBlock& block);

    void onCloseReportsMenus(QVEvent& event);
    // Not registered for any event: a log-in started by the share button does not come back here.
    void onFacebookDidLogin(QVEvent& event);
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    // Layout values.
    XKGraphicLocation resourceSlotsLocation{}, lootSlotsLocation{}, allyReportResultLocation{}, allyReportMoraleProgressBarLocation{};
    float resourceSlotsSpacing = 0, resourceSlotsCount = 0, lootSlotsSpacing = 0, lootSlotsCount = 0;
    float valueRowHeight = 0, commanderRowHeight = 0, unitRowHeight = 0, columnWidth = 0;

    // Views.
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> goToEnemyBaseButton, broadcastBattleReportButton, shareFacebookButton;
    std::shared_ptr<XKAsyncImageView> buildingImageView;
    std::shared_ptr<XKImageView> resourceSlotsContainer, lootSlotsContainer, lootContainerImageView, containerImageView;
    std::shared_ptr<XKLabel> noLootLabel, battleResultLabel, battleDetailsLabel, lootLabel, attackerColumnLabel, defenderColumnLabel,
        moraleStaticLabel, alliedReportSummaryLabel, uniqueIdLabel;
    std::shared_ptr<XKDynamicLabel> capacityLabel;
    std::shared_ptr<QVProgressBar> moraleProgressBar;
    std::shared_ptr<XKTextRun> attackerTextRun, defenderTextRun;

protected:
    void viewDidLoad() override;

private:
    void fillHeader();
    void fillSlots();
    void createResourceSlots();
    void createLootSlots();
    void growToFullHeight();
    bool playerAttacked() const;
    std::int32_t lootRowCount() const;
    void goToHex(std::int32_t x, std::int32_t y, const char* line);
    // The player's own base, or with `enemy` the other side's.
    void goToSide(bool enemy);
    std::shared_ptr<QVReportsBattleHistoryLootSlot> makeSlot(float h, float v, std::size_t tag);
    template <class Cell>
    std::shared_ptr<Cell> dequeue(std::int32_t item, const char* configuration);

    std::shared_ptr<QVBattleReport> battleReport_;
    bool forScreenshot_ = false;
    std::int32_t maxCommandersCount_ = 0, maxUnitCount_ = 0;
    std::vector<std::shared_ptr<QVCommanderModel>> playerCommanders_, enemyCommanders_;
    std::vector<std::shared_ptr<QVUnit>> playerUnits_, playerUnitsRemaining_, enemyUnits_, enemyUnitsRemaining_;
    platform::Dictionary playerCommanderBoosts_;
    std::vector<std::shared_ptr<QVReportsBattleHistoryLootSlot>> resourceSlots_, lootSlots_;
};

// Registers the menu and its cells so openers and configurations can make them by name.
void qvRegisterBattleReportDetailsClasses();
