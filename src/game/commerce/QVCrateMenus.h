#pragma once
// Crates: what an item crate or a commander crate can give, the dialog that opens an item crate
// (open another, or buy one and open it), and the commander crate dialog in its three modes
// (what it can give, waiting on an opening, what an opening gave).
//
// Openers below this folder (chat links, guild gifts, goals) make these dialogs by class name and
// set them up through the named initialisers; the delegate they pass is told "itemCrateOpened:" or
// "commanderCrateOpened:" by name when it does not implement the protocol.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/model/QVCommanderCommands.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Color.h"

class QVBuyButton;
class QVButton;
class QVCommander;
class QVGoldWidget;
class QVItem;
class QVItemStaticObject;
class QVLootStaticObject;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

namespace qvcrates {
// The loot groups of a crate: with the lockbox rule a lockbox draws from its lockbox table row's
// group only (none without the row); otherwise every loot_table group of the item. Unique,
// ascending.
std::vector<std::int32_t> lootGroupIds(const QVItemStaticObject& item, bool lockboxRule);
// Each group's loot rows, group by group, in the table's order.
std::vector<std::shared_ptr<QVLootStaticObject>> lootList(const QVItemStaticObject& item, bool lockboxRule);
// A row is wider when it ends its group and another group follows.
inline constexpr float kRowWidth = 295, kGroupEndRowWidth = 374;
std::vector<float> rowWidths(const std::vector<std::shared_ptr<QVLootStaticObject>>& list);
// Every "{amount}" of a data text replaced by the number; the text is never read as a format.
std::string replaceAmount(const std::string& text, std::int32_t amount);
// The player's stack of that item type, or none.
std::shared_ptr<QVItem> heldItem(std::int32_t itemType);
}  // namespace qvcrates

struct QVItemCrateOpenedProtocol {
    virtual ~QVItemCrateOpenedProtocol() = default;
    virtual void itemCrateOpened(const std::shared_ptr<QVItem>& /*crate*/) {}
};

struct QVCommanderCrateOpenedProtocol {
    virtual ~QVCommanderCrateOpenedProtocol() = default;
    virtual void commanderCrateOpened(const std::shared_ptr<QVItem>& /*crate*/) {}
};

class QVItemLootCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVItemLootCell)
public:
    static constexpr const char* kInfoConfiguration = "Item Crate Info Cell";
    static constexpr const char* kLimitedConfiguration = "Limited Item Loot Cell";
    static constexpr const char* kOpenConfiguration = "Item Crate Open Cell";
    static std::shared_ptr<QVItemLootCell> create() { return makeConfigured<QVItemLootCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // A loot row: style 0 in the crate information's look, any other in the limited offer's.
    void configureWithLootStaticObject(const std::shared_ptr<QVLootStaticObject>& loot, std::int32_t style);
    // An item the player got.
    void configureWithItem(const std::shared_ptr<QVItem>& item);

    std::int32_t itemQuantity() const;
    std::string itemQuantityString() const;
    std::string itemSpecialtyTitle() const;
    std::string rarityString() const;
    platform::Color rarityColor() const;

    std::shared_ptr<QVLootStaticObject> loot;
    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    std::shared_ptr<QVItem> item;

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, itemQuantityLabel, itemSpecialtyLabel, rarityLabel;

private:
    void rebuild(const char* configuration);
    void fill();
};

class QVItemCrateInfoMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVItemCrateInfoMenu)
public:
    static constexpr const char* kNormalConfiguration = "Item Crate Info Panel Normal";
    static constexpr const char* kWideConfiguration = "Item Crate Info Panel Wide";
    static std::shared_ptr<QVItemCrateInfoMenu> create() { return platform::makeObject<QVItemCrateInfoMenu>(); }
    static std::shared_ptr<QVItemCrateInfoMenu> initWithItem(const std::shared_ptr<QVItemStaticObject>& item);
    void setItem(const std::shared_ptr<QVItemStaticObject>& item);
    std::shared_ptr<QVItemCrateInfoMenu> debugCloneDialog() const { return initWithItem(itemStaticObject); }
    ~QVItemCrateInfoMenu() override;
    XKConfigurationPtr defaultConfiguration() const override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    std::optional<platform::Size> collectionViewLayoutSizeForItem(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                                                  platform::ui::IndexPath path) override;
    std::optional<bool> collectionViewShouldSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath) override { return false; }

    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    std::vector<float> rowWidths;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKImageView> gridBackgroundImageView;
    std::shared_ptr<XKLabel> itemNameLabel;

protected:
    void viewDidLoad() override;
};

class QVOpenItemCrateMenu : public XKDialog,
                            public QVPlayerCommonDelegate,
                            public QVOpenItemCrateCommandProtocol,
                            public QVPurchaseItemCommandProtocol,
                            public XKCollectionViewDataSource,
                            public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVOpenItemCrateMenu)
public:
    static constexpr const char* kSingleConfiguration = "Open Item Crate Menu Single";
    static constexpr const char* kMultipleConfiguration = "Open Item Crate Menu Multiple";
    static constexpr const char* kOwnSomeConfiguration = "Daily Reward You Own Some Label";
    static constexpr const char* kOwnNoneConfiguration = "Daily Reward You Own None Label";
    static std::shared_ptr<QVOpenItemCrateMenu> create() { return platform::makeObject<QVOpenItemCrateMenu>(); }
    // Sends the opening at once.
    static std::shared_ptr<QVOpenItemCrateMenu> initWithCrate(const std::shared_ptr<QVItem>& crate, const std::shared_ptr<platform::Object>& delegate);
    void setCrate(const std::shared_ptr<QVItem>& crate, const std::shared_ptr<platform::Object>& delegate);
    ~QVOpenItemCrateMenu() override;
    XKConfigurationPtr defaultConfiguration() const override;

    void updateView();
    void didTapOpenMoreButton();
    void didTapOpenBuyButton();
    bool owned() const;
    bool buyable() const;

    void itemsChanged(const platform::Dictionary&) override { updateView(); }
    void serviceDidFinishOpenItemCrate(const platform::Value& items) override;
    void serviceDidFinishOpenItemCrateWithError(const std::string& reason) override;
    void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& item) override;
    void serviceDidFinishPurchaseItemWithError(const std::string& reason) override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    std::optional<bool> collectionViewShouldSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath) override { return false; }

    std::shared_ptr<QVItem> crate;
    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    std::vector<std::shared_ptr<QVItem>> lootItems;
    std::shared_ptr<platform::Object> delegate;
    bool waitingForResponse = false;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKImageView> gridBackgroundImageView;
    std::shared_ptr<XKDynamicLabel> youOwnLabel;
    std::shared_ptr<QVGoldWidget> goldWidget;
    std::shared_ptr<QVButton> openMoreButton;
    std::shared_ptr<QVBuyButton> openBuyButton;

protected:
    void viewDidLoad() override;

private:
    void sendOpen(std::int32_t playerItemId);
    void adoptOutlets();
    std::string appliedConfiguration_;
};

class QVCommanderCrateInfoMenu : public XKDialog,
                                 public QVOpenCommanderCrateCommandProtocol,
                                 public QVPurchaseItemCommandProtocol,
                                 public XKCollectionViewDataSource,
                                 public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVCommanderCrateInfoMenu)
public:
    static constexpr const char* kAvailableConfiguration = "Available Commander Crate Menu";
    static constexpr const char* kSingleConfiguration = "Single Commander Crate Menu";
    static constexpr const char* kTallCellConfiguration = "Commander Loot Cell Tall";
    static constexpr const char* kDefaultCellConfiguration = "Commander Loot Cell Default";
    static std::shared_ptr<QVCommanderCrateInfoMenu> create() { return platform::makeObject<QVCommanderCrateInfoMenu>(); }
    // What the crate can give; the crate itself is not kept.
    static std::shared_ptr<QVCommanderCrateInfoMenu> initWithItem(const std::shared_ptr<QVItemStaticObject>& item, const std::string& title,
                                                                  const std::shared_ptr<QVItem>& crate, bool openedWithInfoButton);
    // Opens the crate once shown; the answer hands over to a result dialog.
    static std::shared_ptr<QVCommanderCrateInfoMenu> initAndOpenCrate(const std::shared_ptr<QVItem>& crate,
                                                                      const std::shared_ptr<platform::Object>& delegate);
    static std::shared_ptr<QVCommanderCrateInfoMenu> initWithCommanders(std::vector<std::shared_ptr<QVCommander>> commanders,
                                                                        const std::string& title, const std::shared_ptr<QVItem>& crate);
    void setItem(const std::shared_ptr<QVItemStaticObject>& item, const std::string& title, bool openedWithInfoButton);
    void setOpening(const std::shared_ptr<QVItem>& crate, const std::shared_ptr<platform::Object>& delegate);
    void setCommanders(std::vector<std::shared_ptr<QVCommander>> commanders, const std::string& title, const std::shared_ptr<QVItem>& crate);
    std::shared_ptr<QVCommanderCrateInfoMenu> debugCloneDialog() const;
    ~QVCommanderCrateInfoMenu() override;
    XKConfigurationPtr defaultConfiguration() const override;

    void updateView();
    void openAnotherCrate();
    void didTapOpenMoreButton();
    void didTapOpenBuyButton();
    // The crate's item row: the information mode's, else the crate's own.
    std::shared_ptr<QVItemStaticObject> crateItemRow() const;
    std::size_t entryCount() const { return hasLootList ? lootItems.size() : commanders.size(); }

    void serviceDidFinishOpenCommanderCrate(const platform::Array& commanders) override;
    void serviceDidFinishOpenCommanderCrateWithError(const std::string& reason) override;
    void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& item) override;
    void serviceDidFinishPurchaseItemWithError(const std::string& reason) override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(entryCount()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    std::optional<bool> collectionViewShouldSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath) override { return false; }

    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    bool hasLootList = false;
    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    std::vector<std::shared_ptr<QVCommander>> commanders;
    std::string menuTitle;
    std::shared_ptr<QVItem> crate;
    bool openedWithInfoButton = false;
    bool waitForNewCrate = false;
    bool isLastCrate = false;
    bool waitingForResponse = false;
    std::shared_ptr<platform::Object> delegate;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVBuyButton> openBuyButton;
    std::shared_ptr<QVButton> openMoreButton;
    std::shared_ptr<XKImageView> universalPanel;
    UIEdgeInsets edgeInsetsOne{}, edgeInsetsTwo{}, edgeInsetsMany{};

protected:
    void viewDidLoad() override;

private:
    void adoptOutlets();
};

void qvRegisterCrateMenus();
