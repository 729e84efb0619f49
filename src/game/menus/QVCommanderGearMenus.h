#pragma once
// Commander gear: the list of the player's pieces on two tabs (normal pieces step up a level for a
// fixed number of items, experimental ones try a rank with as many experiment items as the player
// commits), and the two step dialogs that send the step and announce its outcome over themselves.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "game/data/QVCommanderStaticObjects.h"
#include "game/model/QVCommanderCommands.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"

class QVBuyButton;
class QVButton;
class QVEvent;
class QVGoldWidget;
class QVSlider;
class XKAsyncImageView;
class XKButtonBar;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKView;

namespace qvgear {
// The level row's first requirement whose id and amount are whole numbers: (item id, amount).
std::optional<std::pair<std::int32_t, std::int32_t>> firstItemRequirement(const QVCommanderGearLevelStaticObject& row);
// The gold price of what is missing: unit price × (need − own) in 64 bits, saturated to 32; nothing
// when nothing is missing.
std::optional<std::int32_t> shortfallGold(std::int64_t unitGoldCost, std::int64_t need, std::int64_t own);
// The slider's range of a rank row; a maximum below the minimum counts as the minimum.
std::pair<std::int32_t, std::int32_t> experimentRange(const QVCommanderGearRankStaticObject& row);
// The success chance at k items: min + floor((k − minItems) / (maxItems − minItems) × (maxChance −
// minChance)) in single precision; the minimum chance when the range is empty.
std::int32_t experimentChance(const QVCommanderGearRankStaticObject& row, std::int32_t items);
}  // namespace qvgear

class QVCommanderUpgradesCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVCommanderUpgradesCell)
public:
    static std::shared_ptr<QVCommanderUpgradesCell> create() { return makeConfigured<QVCommanderUpgradesCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setCommanderGearStaticObject(const std::shared_ptr<QVCommanderGearStaticObject>& gear);
    void setCommanderGearLevelStaticObject(const std::shared_ptr<QVCommanderGearLevelStaticObject>& row);
    void setCommanderGearRankStaticObject(const std::shared_ptr<QVCommanderGearRankStaticObject>& row);

    std::shared_ptr<XKAsyncImageView> imageView;
    std::shared_ptr<XKLabel> nameLabel, levelLabel;
    std::shared_ptr<XKDynamicLabel> stat1Label, stat2Label;
};

class QVCommanderUpgradesMenu : public XKDialog,
                                public QVPlayerCommonDelegate,
                                public XKCollectionViewDataSource,
                                public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVCommanderUpgradesMenu)
public:
    static std::shared_ptr<QVCommanderUpgradesMenu> create() { return platform::makeObject<QVCommanderUpgradesMenu>(); }
    // 0 opens on the normal pieces, 1 on the experimental ones.
    static std::shared_ptr<QVCommanderUpgradesMenu> initWithInitialCategory(std::int32_t category);
    ~QVCommanderUpgradesMenu() override;
    std::shared_ptr<QVCommanderUpgradesMenu> debugCloneDialog() const { return initWithInitialCategory(initialCategory); }

    void loadData();
    void selectTab(std::int32_t tab);
    void didTapNormalTabButton() { selectTab(0); }
    void didTapExperimentalTabButton() { selectTab(1); }
    void onPreRender(QVEvent&);
    void commanderGearChanged() override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    std::int32_t initialCategory = 0;
    std::vector<std::shared_ptr<QVCommanderGearLevelStaticObject>> normalUpgrades;
    std::vector<std::shared_ptr<QVCommanderGearRankStaticObject>> experimentalUpgrades;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::int32_t selectedTab = 0;
    std::shared_ptr<QVGoldWidget> goldWidget;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> normalTabButton, experimentalTabButton;

protected:
    void viewDidLoad() override;

private:
    // Made by name, the menu sets itself up when its view loads.
    void setUp();
    std::shared_ptr<int> frameListener_;
};

class QVCommanderUpgradeLevelMenu : public XKDialog, public QVUpgradeCommanderGearLevelCommandProtocol, public QVPlayerCommonDelegate {
    PLATFORM_CLASS(QVCommanderUpgradeLevelMenu)
public:
    static std::shared_ptr<QVCommanderUpgradeLevelMenu> create() { return platform::makeObject<QVCommanderUpgradeLevelMenu>(); }
    static std::shared_ptr<QVCommanderUpgradeLevelMenu> initWithCommanderGear(const std::shared_ptr<QVCommanderGearStaticObject>& gear);
    std::shared_ptr<QVCommanderUpgradeLevelMenu> debugCloneDialog() const { return initWithCommanderGear(commanderGear); }

    void updateView();
    void didTapUpgradeButton();
    void serviceDidFinishUpgradeCommanderGearLevelWithDict(const platform::Value& reply) override;
    void serviceDidFinishUpgradeCommanderGearLevelWithError(const std::string&) override {}
    void commanderGearChanged() override { updateView(); }

    std::shared_ptr<QVCommanderGearStaticObject> commanderGear;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKAsyncImageView> commanderGearImageView, useItemImageView;
    std::shared_ptr<XKLabel> useItemName;
    std::shared_ptr<QVButton> upgradeButton, upgradeWithMoneyButton;
    std::shared_ptr<XKLabel> upgradeCostLabel;
    std::shared_ptr<XKImageView> nextSlotImageView;
    std::shared_ptr<QVGoldWidget> goldWidget;
    std::shared_ptr<XKLabel> currentLevelLabel;
    std::shared_ptr<XKDynamicLabel> currentStatsLabel, nextLevelLabel, nextStatsLabel, useItemOwnLabel, useItemNeedLabel;
    std::shared_ptr<XKImageView> currentSlotImageView;
    std::shared_ptr<XKView> centerOfDialog;

protected:
    void viewDidLoad() override;
};

class QVCommanderUpgradeRankMenu : public XKDialog, public QVUpgradeCommanderGearRankCommandProtocol, public QVPlayerCommonDelegate {
    PLATFORM_CLASS(QVCommanderUpgradeRankMenu)
public:
    static std::shared_ptr<QVCommanderUpgradeRankMenu> create() { return platform::makeObject<QVCommanderUpgradeRankMenu>(); }
    static std::shared_ptr<QVCommanderUpgradeRankMenu> initWithCommanderGear(const std::shared_ptr<QVCommanderGearStaticObject>& gear);
    std::shared_ptr<QVCommanderUpgradeRankMenu> debugCloneDialog() const { return initWithCommanderGear(commanderGear); }

    void updateView();
    void updateItemAmount();
    void changedItemAmount() { updateItemAmount(); }
    // The committed amount: the slider's value, whole.
    std::int32_t selectedAmount() const;
    void didTapUpgradeButton();
    void serviceDidFinishUpgradeCommanderGearRankWithDict(const platform::Value& reply) override;
    void serviceDidFinishUpgradeCommanderGearRankWithError(const std::string&) override {}
    void commanderGearChanged() override { updateView(); }

    std::shared_ptr<QVCommanderGearStaticObject> commanderGear;
    std::shared_ptr<QVSlider> itemAmountSlider;
    std::shared_ptr<QVCommanderGearRankStaticObject> currentCommanderGearRank, nextCommanderGearRank;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKAsyncImageView> imageView, useItemImageView;
    std::shared_ptr<XKLabel> useItemName;
    std::shared_ptr<QVButton> upgradeButton;
    std::shared_ptr<QVBuyButton> upgradeWithMoneyButton;
    std::shared_ptr<XKLabel> purchasingAdditionalLabel;
    std::int32_t commanderGearRankBeforeUpgrade = 0;
    std::shared_ptr<QVGoldWidget> goldWidget;
    std::shared_ptr<XKLabel> currentLevelLabel;
    std::shared_ptr<XKDynamicLabel> currentStatsLabel, nextLevelLabel, nextStatsLabel, useItemOwnLabel;
    std::shared_ptr<XKLabel> amountSelectedLabel;
    std::shared_ptr<XKDynamicLabel> chanceInfoLabel, selectedChanceLabel;
    std::shared_ptr<XKView> centerOfDialog;
    std::shared_ptr<XKDynamicLabel> failureInfoLabel;
    std::shared_ptr<XKLabel> currentLabel, nextLabel;

protected:
    void viewDidLoad() override;
};

void qvRegisterCommanderGearMenus();
