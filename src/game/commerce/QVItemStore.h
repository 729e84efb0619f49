#pragma once
// The item store: the items sold for gold, on category tabs, each cell with its price (struck
// through beside the sale price while an item sale runs), the quantity held and its badges; and
// the purchase dialog, whose slider picks how many to buy in one request. A bought crate or
// resource pack is offered for opening at once, a player consumable for use.
//
// The category tabs are shared with the inventory and the guild store (QVCategoryStoreMenu.h).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/commerce/QVCategoryStoreMenu.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKDialog.h"

class QVEvent;
class QVGoldWidget;
class QVItemStaticObject;
class QVSlider;
class XKAsyncImageView;
class XKButtonBar;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKView;

namespace qvitemstore {
// How many pieces the gold buys: the integer quotient G / P as a float, floored; none at a price
// of 0 or less.
std::int32_t affordableCount(std::int64_t gold, std::int64_t price);
// The purchase slider's top: at most 100.
std::int32_t sliderMaximum(std::int64_t gold, std::int64_t price);
// floor((B − S) / B × 100) in single precision; 0 without a positive base price, saturating.
std::int32_t salePercent(std::int32_t basePrice, std::int32_t salePrice);
// The strike line over the normal price: wide moved 5 points right from 1000, wide in place from
// 100, else narrow.
enum class Strike { Narrow, Wide, WideShifted };
Strike strikeFor(std::int32_t salePrice);
// P × N in 64 bits, and as the cost label shows it ("%d", saturating).
std::int64_t totalCost(std::int64_t price, std::int64_t quantity);
std::string costText(std::int64_t price, std::int64_t quantity);
// "%.3d": at least three digits, zero-padded.
std::string amountText(std::int32_t quantity);
// The action a tab button named "<category> Tab" sends: "didTapMilitaryTabButton:".
std::string tabAction(const std::string& category);
// The store's lists from its rows in query order: the items on offer now under their store
// category, the special ones also under "special". An item without a positive price is left out.
std::map<std::string, std::vector<std::shared_ptr<QVItemStaticObject>>> storeLists(
    const std::vector<std::shared_ptr<QVItemStaticObject>>& rows);
// The position of the first entry with that id, else 0.
template <class T, class Id>
std::size_t positionOf(const std::vector<std::shared_ptr<T>>& list, Id id) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] && id(*list[i])) return i;
    return 0;
}
}  // namespace qvitemstore

class QVItemStoreCategoryButton : public QVButton {
    PLATFORM_CLASS(QVItemStoreCategoryButton)
public:
    static constexpr const char* kConfiguration = "Item Store Category Button";
    static std::shared_ptr<QVItemStoreCategoryButton> create() { return make<QVItemStoreCategoryButton>(); }
    using QVButton::QVButton;
    std::string category;
};

class QVItemStoreCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVItemStoreCell)
public:
    static std::shared_ptr<QVItemStoreCell> create() { return makeConfigured<QVItemStoreCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item);
    const std::shared_ptr<QVItemStaticObject>& itemStaticObject() const { return item_; }
    // The show-me pointer finds a store cell by the item's untranslated name.
    std::string name() const override;
    void didTapItemInfoButton();
    bool showsInfoButton() const;

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKImageView> itemQuantityBackground, goldImage, saleStrikeImage, saleStrikeWideImage, saleBackground, limitedSaleBackground;
    std::shared_ptr<XKLabel> itemNameLabel, itemDescriptionLabel, itemCostLabel, itemSaleCostLabel, itemQuantityLabel, limitedLabel;
    std::shared_ptr<XKDynamicLabel> saleLabel;
    std::shared_ptr<QVButton> itemInfoButton;
    XKGraphicLocation nameLocation{}, nameLocationOffset{};

private:
    std::shared_ptr<QVItemStaticObject> item_;
};

class QVItemStoreMenu : public QVCategoryStoreMenu<QVItemStaticObject, QVItemStoreCategoryButton, QVItemStoreCell>, public QVPlayerCommonDelegate {
    PLATFORM_CLASS(QVItemStoreMenu)
public:
    static std::shared_ptr<QVItemStoreMenu> create() { return platform::makeObject<QVItemStoreMenu>(); }
    static std::shared_ptr<QVItemStoreMenu> init() { return initWithInitialCategory(""); }
    // An empty category opens on the first tab.
    static std::shared_ptr<QVItemStoreMenu> initWithInitialCategory(const std::string& category);
    std::shared_ptr<QVItemStoreMenu> debugCloneDialog() const { return initWithInitialCategory(initialCategory); }
    // "item_store/<category>/<untranslated item name>": the store on that category, scrolled to the item.
    static void handleErrorPopupAction(const std::string& action);

    void setInitialCategory(const std::string& category);
    void createStore();
    void addItemToCategory(const std::shared_ptr<QVItemStaticObject>& item, const std::string& category);
    void scrollToItemId(std::int32_t itemId, bool animated, bool delayed);
    void didTapInventoryButton();
    void onPreRender(QVEvent&);
    // What a tap on an item does: the purchase dialog when one piece is affordable, else the
    // "NOT_ENOUGH_GOLD" popup.
    void selectItem(const std::shared_ptr<QVItemStaticObject>& item);

    void itemsChanged(const platform::Dictionary&) override;

    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override { qvcategorystore::postWillBeginDragging(); }

    std::shared_ptr<QVGoldWidget> goldWidget;
    std::shared_ptr<QVButton> inventoryButton;

protected:
    void viewDidLoad() override;
    std::vector<std::string> categories() const override;
    void fillCell(QVItemStoreCell& cell, const std::shared_ptr<QVItemStaticObject>& item) override { cell.setItemStaticObject(item); }

private:
    // Made by name, the menu sets itself up at its first use.
    void setUp();
    std::shared_ptr<int> frameListener_;
};

class QVItemPurchaseMenu : public XKDialog, public QVPurchaseItemCommandProtocol {
    PLATFORM_CLASS(QVItemPurchaseMenu)
public:
    static std::shared_ptr<QVItemPurchaseMenu> create() { return platform::makeObject<QVItemPurchaseMenu>(); }
    static std::shared_ptr<QVItemPurchaseMenu> initWithItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item);
    std::shared_ptr<QVItemPurchaseMenu> debugCloneDialog() const { return initWithItemStaticObject(itemStaticObject); }

    void setParentDialog(const std::shared_ptr<XKDialog>& parent) { parentDialog = parent; }
    // The slider's whole value.
    std::int32_t selectedQuantity() const;
    void updateLabel();
    void onAmountChanged() { updateLabel(); }
    void didTapPurchaseButton();
    void displayFloatingDialog();
    bool waitingForResponse() const { return waiting_; }

    void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& item) override;
    void serviceDidFinishPurchaseItemWithError(const std::string& reason) override;

    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    std::int32_t quantityToPurchase = 0;
    std::weak_ptr<XKDialog> parentDialog;

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, costsLabel, amountLabel;
    std::shared_ptr<XKDynamicLabel> numOwnedLabel;
    std::shared_ptr<QVSlider> amountSlider;
    std::shared_ptr<QVButton> purchaseButton;
    std::shared_ptr<XKView> centerOfDialog;

protected:
    void viewDidLoad() override;

private:
    bool waiting_ = false;
    // The price the request was sent at: what is floated once it succeeds.
    std::int32_t purchasePrice_ = 0;
};

void qvRegisterItemStore();
