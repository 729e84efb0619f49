#pragma once
// The inventory: the items the player holds, on category tabs (QVCategoryStoreMenu.h), each cell with its use
// button (open a crate or a resource pack, use a consumable, open a lockbox while its event runs)
// and, for crates and lockboxes, an info button listing what they can give.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/commerce/QVCategoryStoreMenu.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"

class QVEvent;
class QVGoldWidget;
class QVItem;
class XKAsyncImageView;
class XKButtonBar;
class XKLabel;

namespace qvinventory {
// What the use button does with an item, the first rule that matches.
enum class Use { None, OpenCommanderCrate, OpenItemCrate, OpenResourcePack, GrantBuff, ConsumeItem, OpenLockbox };
Use useFor(const QVItem& item);
// The use button's title key ("USE", "OPEN"), or none when the button is hidden.
std::string useTitle(const QVItem& item, bool lockboxEventActive);
bool showsInfoButton(const QVItem& item);
// The lists: an empty one for every category of a non-crate item, then the held items (quantity
// above 0, with a live row) in display order under their row's store category.
std::map<std::string, std::vector<std::shared_ptr<QVItem>>> inventoryLists(std::vector<std::shared_ptr<QVItem>> items);
}  // namespace qvinventory

class QVInventoryCategoryButton : public QVButton {
    PLATFORM_CLASS(QVInventoryCategoryButton)
public:
    static constexpr const char* kConfiguration = "Inventory Category Button";
    static std::shared_ptr<QVInventoryCategoryButton> create() { return make<QVInventoryCategoryButton>(); }
    using QVButton::QVButton;
    std::string category;
};

class QVInventoryCell : public QVCollectionViewCell,
                        public QVItemCrateOpenedProtocol,
                        public QVCommanderCrateOpenedProtocol,
                        public QVOpenResourcePackCommandProtocol,
                        public QVConsumePlayerItemCommandProtocol,
                        public QVGrantBuffCommandProtocol {
    PLATFORM_CLASS(QVInventoryCell)
public:
    static std::shared_ptr<QVInventoryCell> create() { return makeConfigured<QVInventoryCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItem(const std::shared_ptr<QVItem>& item);
    const std::shared_ptr<QVItem>& item() const { return item_; }
    // The show-me pointer finds an inventory cell by the item's translated name.
    std::string name() const override;
    void didTapUseButton();
    void didTapInfoButton();
    // From the tap that sent a request to its answer.
    bool waitingForResponse() const { return static_cast<bool>(pending_); }

    void serviceDidFinishGrantBuff() override;
    void serviceDidFinishGrantBuffWithError(const std::string&) override { finished(); }
    void serviceDidFinishOpenResourcePack() override { finished(); }
    void serviceDidFinishOpenResourcePackWithError(const std::string&) override { finished(); }
    void serviceDidFinishConsumePlayerItem() override { finished(); }
    void serviceDidFinishConsumePlayerItemWithError(const std::string&) override { finished(); }

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, itemDescriptionLabel, itemQuantityLabel;
    std::shared_ptr<QVButton> useButton, infoButton;

private:
    void finished();
    void updateUseButton();
    std::shared_ptr<QVItem> item_;
    // The item a request was sent for: the answer may arrive after the lists were rebuilt and the
    // cell refilled with another item.
    std::shared_ptr<QVItem> pending_;
    // A crate or lockbox dialog this cell opened: no second one while it is open.
    std::weak_ptr<XKDialog> opened_;
};

class QVInventoryMenu : public QVCategoryStoreMenu<QVItem, QVInventoryCategoryButton, QVInventoryCell>, public QVPlayerCommonDelegate {
    PLATFORM_CLASS(QVInventoryMenu)
public:
    static std::shared_ptr<QVInventoryMenu> create() { return platform::makeObject<QVInventoryMenu>(); }
    static std::shared_ptr<QVInventoryMenu> init() { return initWithInitialCategory(""); }
    // An empty category opens on the first tab.
    static std::shared_ptr<QVInventoryMenu> initWithInitialCategory(const std::string& category);
    std::shared_ptr<QVInventoryMenu> debugCloneDialog() const { return initWithInitialCategory(initialCategory); }

    void setInitialCategory(const std::string& category);
    void createInventoryWithItems(const std::vector<std::shared_ptr<QVItem>>& items);
    void scrollToItemId(std::int32_t itemType, bool animated, bool delayed);
    void updateGoldAmount();
    void didTapVisitStoreButton();
    void onPreRender(QVEvent&) { updateGoldAmount(); }

    void itemsChanged(const platform::Dictionary& items) override;

    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override { qvcategorystore::postWillBeginDragging(); }

    std::int32_t displayedGoldAmount = -1;
    // How often the gold widget was redrawn.
    std::int32_t goldRedraws = 0;

    std::shared_ptr<QVButton> visitStoreButton;
    std::shared_ptr<QVGoldWidget> goldWidget;

protected:
    void viewDidLoad() override;
    std::vector<std::string> categories() const override;
    void fillCell(QVInventoryCell& cell, const std::shared_ptr<QVItem>& item) override { cell.setItem(item); }

private:
    void setUp();
    std::shared_ptr<int> frameListener_;
};

void qvRegisterInventory();
