#pragma once
// The guild store: guild-wide boosts paid from the guild bank, on the guild-store category tabs. A
// boost's price depends on how many of its buff are active (one price row per count); a tap buys it
// at once, and the spent resources and items and the activated boost float up. Whether the guild's
// rank and bank allow the purchase is the server's to decide.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVGuildCommands.h"
#include "game/commerce/QVCategoryStoreMenu.h"
#include "game/commerce/QVItemStore.h"
#include "game/ui/QVCollectionView.h"

class QVItemQuantityPriceStaticObject;
class QVItemStaticObject;
class QVResourceView;
class XKAsyncImageView;
class XKLabel;

namespace qvguildstore {
// The item's price row at the current count of its buff (the local player's), or null.
std::shared_ptr<QVItemQuantityPriceStaticObject> priceRow(const QVItemStaticObject& item);
// The lists from the store's rows in query order: an item with a buff while a price row exists for
// its buff's count; any other unless it is a limited item out of its window.
std::map<std::string, std::vector<std::shared_ptr<QVItemStaticObject>>> storeLists(
    const std::vector<std::shared_ptr<QVItemStaticObject>>& rows);
// A cost as shown and floated: rounded to the nearest whole number in single precision.
double roundedCost(double cost);
// The row's six costs keyed by resource type number ("1" iron ... "6" food), rounded.
platform::Dictionary costsByResourceType(const QVItemQuantityPriceStaticObject& row);
// The floating entries of a purchase: the row's costs spent (none without a row), each required
// item spent, then the boost's activation line.
platform::Array purchaseEntries(const QVItemQuantityPriceStaticObject* row, const QVItemStaticObject& bought);
}  // namespace qvguildstore

// Told of each purchase the store made. An object that is not one may still answer
// "guildStoreMenuDidPurchase" by name (the boosts panel sits below the stores).
class QVGuildStoreMenuDelegate {
public:
    virtual ~QVGuildStoreMenuDelegate() = default;
    virtual void guildStoreMenuDidPurchase() {}
};

class QVGuildStoreCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVGuildStoreCell)
public:
    static std::shared_ptr<QVGuildStoreCell> create() { return makeConfigured<QVGuildStoreCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item);
    const std::shared_ptr<QVItemStaticObject>& itemStaticObject() const { return item_; }
    std::string name() const override;

    std::shared_ptr<XKAsyncImageView> itemImageView;
    std::shared_ptr<XKLabel> itemNameLabel, itemDescriptionLabel;
    std::shared_ptr<QVResourceView> resourceView;

private:
    std::shared_ptr<QVItemStaticObject> item_;
};

class QVGuildStoreMenu : public QVCategoryStoreMenu<QVItemStaticObject, QVItemStoreCategoryButton, QVGuildStoreCell>,
                         public QVItemBuyCommandProtocol {
    PLATFORM_CLASS(QVGuildStoreMenu)
public:
    static std::shared_ptr<QVGuildStoreMenu> create() { return platform::makeObject<QVGuildStoreMenu>(); }
    static std::shared_ptr<QVGuildStoreMenu> init() { return initWithInitialCategory(""); }
    // An empty category opens on the first tab.
    static std::shared_ptr<QVGuildStoreMenu> initWithInitialCategory(const std::string& category);
    std::shared_ptr<QVGuildStoreMenu> debugCloneDialog() const { return initWithInitialCategory(initialCategory); }

    void setInitialCategory(const std::string& category);
    void createStore();
    void addItemToCategory(const std::shared_ptr<QVItemStaticObject>& item, const std::string& category);
    // The guild bank's oil, iron and money, compact.
    void setResources();
    // Rebuilt with the new prices, the bank redrawn, back on the initial tab.
    void resetStore();
    void displayFloatingDialog();
    // A tap on an item: bought at once, one request until its answer.
    void buyItem(const std::shared_ptr<QVItemStaticObject>& item);
    bool waitingForResponse() const { return waiting_; }
    // A QVGuildStoreMenuDelegate, or any object answering "guildStoreMenuDidPurchase"; held weakly.
    void setDelegate(const std::shared_ptr<platform::Object>& delegate) { delegate_ = delegate; }
    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }

    void serviceDidFinishItemBuy() override;
    void serviceDidFinishItemBuyWithError(const std::string& reason) override;

    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    std::shared_ptr<QVItemStaticObject> selectedItem;
    std::shared_ptr<QVItemQuantityPriceStaticObject> selectedItemQuantityPrice;

    std::shared_ptr<XKLabel> oilLabel, ironLabel, moneyLabel;

protected:
    void viewDidLoad() override;
    std::vector<std::string> categories() const override;
    void fillCell(QVGuildStoreCell& cell, const std::shared_ptr<QVItemStaticObject>& item) override { cell.setItemStaticObject(item); }
    bool onHUDStack() const override { return false; }

private:
    void tellDelegate();
    std::weak_ptr<platform::Object> delegate_;
    bool built_ = false, waiting_ = false;
};

void qvRegisterGuildStore();
