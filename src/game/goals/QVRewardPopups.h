#pragma once
// The reward popups: the daily reward calendar, which claims the day's reward as it opens and lets
// its crates and packs be opened from their cells, and the level-up popup with the new level's items.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/ui/QVCollectionView.h"
#include "kit/coding/XKGeometryTypes.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class QVItem;
class QVItemStaticObject;
class QVLoot;
class QVPlayerLevelStaticObject;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

// Told by a calendar cell once all of its day's rewards are open.
struct QVDailyRewardCrateOpenedProtocol {
    virtual ~QVDailyRewardCrateOpenedProtocol() = default;
    virtual void cratesOpened(const std::vector<std::shared_ptr<QVItem>>& /*rewards*/) {}
};

class QVDailyRewardInfo : public platform::Object {
    PLATFORM_CLASS(QVDailyRewardInfo)
public:
    static std::shared_ptr<QVDailyRewardInfo> create(std::vector<std::shared_ptr<QVItem>> rewards, std::int32_t currentDay);
    std::vector<std::shared_ptr<QVItem>> rewards;
    std::int32_t currentDay = 0;
    bool canOpenReward1 = false, canOpenReward2 = false;
    // The delegate has been told this day is all open.
    bool reportedOpened = false;

    std::shared_ptr<QVItem> reward1() const;
    std::shared_ptr<QVItem> reward2() const;
    std::int32_t consecutiveDays() const;
    bool isSingle() const { return rewards.size() == 1; }
    bool isDouble() const { return rewards.size() > 1; }
    bool isActive() const { return consecutiveDays() == currentDay; }
    bool isComplete() const { return consecutiveDays() < currentDay; }
    std::int32_t daysRemaining() const { return consecutiveDays() - currentDay; }
};

namespace qvdailyreward {
// The calendar: from the claimed day on, the claimed day showing what was granted; every row and
// none active without claimed items. Rows with no item the game knows are left out.
std::vector<std::shared_ptr<QVDailyRewardInfo>> calendar(const std::vector<std::shared_ptr<QVItem>>& claimed);
// Whether a reward is opened from its cell (crates and packs); the rest need no opening.
bool needsOpening(const QVItem& item);
}  // namespace qvdailyreward

class QVDailyRewardCell : public QVCollectionViewCell, public QVOpenResourcePackCommandProtocol {
    PLATFORM_CLASS(QVDailyRewardCell)
public:
    static std::shared_ptr<QVDailyRewardCell> create() { return makeConfigured<QVDailyRewardCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    const std::shared_ptr<QVDailyRewardInfo>& dailyRewardInfo() const { return info_; }
    void setDailyRewardInfo(const std::shared_ptr<QVDailyRewardInfo>& info, const std::shared_ptr<platform::Object>& delegate);
    void updateButtonUI();
    void didTapUseLeftButton() { useSlot(1); }
    void didTapUseRightButton() { useSlot(2); }
    void didTapInfoLeftButton() { infoSlot(1); }
    void didTapInfoRightButton() { infoSlot(2); }
    // Told by the crate dialogs once the crate is open.
    void itemCrateOpened() { didFinishOpeningCrate(); }
    void commanderCrateOpened() { didFinishOpeningCrate(); }
    void didFinishOpeningCrate();
    void serviceDidFinishOpenResourcePack() override;
    void serviceDidFinishOpenResourcePackWithError(const std::string& reason) override;

    std::shared_ptr<XKDynamicLabel> dayLabel, remainingDaysLabel;
    std::shared_ptr<XKImageView> completedLabel, backgroundActive, backgroundInactive, leftReward, rightReward;
    std::shared_ptr<XKAsyncImageView> itemImageView1, itemImageView2;
    std::shared_ptr<XKLabel> nameLabel1, nameLabel2, quantityLabel1, quantityLabel2;
    std::shared_ptr<QVButton> useButton1, useButton2, infoButton1, infoButton2;
    std::shared_ptr<QVButton> selectedButton;

private:
    void useSlot(int slot);
    void infoSlot(int slot);
    void markDone(int slot);
    std::shared_ptr<QVDailyRewardInfo> info_;
    std::weak_ptr<platform::Object> delegate_;
    // One opening at a time: the pack request in flight, or the crate dialog still open.
    int packSlot_ = 0;
    std::weak_ptr<XKDialog> crateDialog_;
};

class QVDailyRewardMenu : public XKDialog,
                          public XKCollectionViewDataSource,
                          public XKCollectionViewDelegate,
                          public QVClaimDailyRewardCommandProtocol,
                          public QVDailyRewardCrateOpenedProtocol {
    PLATFORM_CLASS(QVDailyRewardMenu)
public:
    static constexpr const char* kPopupName = "daily_reward";
    static bool dailyRewardMenuShown();
    static void showPopupWithData(const platform::Value& data);
    // Claims the day's reward and sets the class flag.
    static std::shared_ptr<QVDailyRewardMenu> init();
    static std::shared_ptr<QVDailyRewardMenu> create() { return init(); }
    // Shows the calendar for these claimed items without claiming.
    static std::shared_ptr<QVDailyRewardMenu> initWithDailyItems(std::vector<std::shared_ptr<QVItem>> items);
    std::shared_ptr<QVDailyRewardMenu> debugCloneDialog() const { return initWithDailyItems(dailyItems); }
    ~QVDailyRewardMenu() override;

    void serviceDidFinishClaimDailyReward(const platform::Value& items) override;
    void serviceDidFinishClaimDailyRewardWithError(const std::string& reason) override;
    void createDailyRewards();

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(dailyRewards.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    std::optional<platform::Size> collectionViewLayoutSizeForItem(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                                                  platform::ui::IndexPath path) override;

    std::vector<std::shared_ptr<QVItem>> dailyItems;
    std::int32_t consecutiveDays = 0;
    std::vector<std::shared_ptr<QVDailyRewardInfo>> dailyRewards;
    std::shared_ptr<QVCollectionView> collectionView;
    CGSize doubleCellSize{};

protected:
    void viewDidLoad() override;

private:
    bool ownsFlag_ = false;
};

class QVLevelUpCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVLevelUpCell)
public:
    static std::shared_ptr<QVLevelUpCell> create() { return makeConfigured<QVLevelUpCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;
    void setItem(const std::shared_ptr<QVItem>& item);
    void didTapInfoButton();

    std::shared_ptr<QVItem> item;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<QVButton> infoButton;
};

class QVLevelUpMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVLevelUpMenu)
public:
    static constexpr const char* kPopupName = "level_up";
    static void showPopupWithData(const platform::Value& data);
    static std::shared_ptr<QVLevelUpMenu> create() { return platform::makeObject<QVLevelUpMenu>(); }
    std::shared_ptr<QVLevelUpMenu> debugCloneDialog() const { return create(); }
    ~QVLevelUpMenu() override;
    void didTapOkButton() { hide(); }
    // The level's items, one per key with an item row; the number of keys (or -1 for no object).
    static std::vector<std::shared_ptr<QVItem>> itemsForLevel(const QVPlayerLevelStaticObject* level, int* keys = nullptr);

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVPlayerLevelStaticObject> level;
    std::vector<std::shared_ptr<QVItem>> items;
    std::shared_ptr<XKLabel> levelLabel;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> okButton;
    float rowHeight = 0, columnWidth = 0;

protected:
    void viewDidLoad() override;
};

// The won item of a rare random reward, opened or used from the dialog while one is held.
// The crate dialogs (with the stores, above this folder) tell it "itemCrateOpened:" or
// "commanderCrateOpened:" by name.
class QVRareRandomTimedRewardCell : public QVCollectionViewCell,
                                    public QVOpenResourcePackCommandProtocol,
                                    public QVConsumePlayerItemCommandProtocol,
                                    public QVGrantBuffCommandProtocol {
    PLATFORM_CLASS(QVRareRandomTimedRewardCell)
public:
    static std::shared_ptr<QVRareRandomTimedRewardCell> create() { return makeConfigured<QVRareRandomTimedRewardCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;
    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t quantity);
    void refreshView();
    void didTapOpenButton();
    // Whether an opening is under way (a request in flight or a crate dialog still open).
    bool isOpening() const;

    void itemCrateOpened(const std::shared_ptr<QVItem>& crate);
    void commanderCrateOpened(const std::shared_ptr<QVItem>& crate);
    void serviceDidFinishOpenResourcePack() override;
    void serviceDidFinishOpenResourcePackWithError(const std::string& reason) override;
    void serviceDidFinishConsumePlayerItem() override;
    void serviceDidFinishConsumePlayerItemWithError(const std::string& reason) override;
    void serviceDidFinishGrantBuff() override;
    void serviceDidFinishGrantBuffWithError(const std::string& reason) override;

    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    // The quantity won, not the quantity held.
    std::int32_t quantity = 0;
    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> nameLabel, itemQuantityLabel;
    std::shared_ptr<XKImageView> itemQuantityBackground;
    std::shared_ptr<QVButton> openButton;

private:
    void finishRequest();
    bool requestInFlight_ = false;
    std::weak_ptr<XKDialog> crateDialog_;
};

class QVRareRandomTimedRewardMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVRareRandomTimedRewardMenu)
public:
    static std::shared_ptr<QVRareRandomTimedRewardMenu> create() { return platform::makeObject<QVRareRandomTimedRewardMenu>(); }
    static std::shared_ptr<QVRareRandomTimedRewardMenu> initWithLoot(const std::shared_ptr<QVLoot>& loot);
    std::shared_ptr<QVRareRandomTimedRewardMenu> debugCloneDialog() const;
    ~QVRareRandomTimedRewardMenu() override;
    void setLoot(const std::shared_ptr<QVLoot>& loot);
    void didTapOkayButton() { hide(); }

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    std::optional<platform::Size> collectionViewLayoutSizeForItem(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                                                  platform::ui::IndexPath path) override;

    std::vector<std::shared_ptr<QVLoot>> lootItems;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> okayButton;

protected:
    void viewDidLoad() override;
};

// Registers the reward popups' classes and their popups.
void qvRegisterRewardPopups();
