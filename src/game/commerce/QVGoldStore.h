#pragma once
// The gold store: gold packs and bundles bought with real money, each drawn by its cell (the
// price in dollars, struck through beside the sale price while a gold sale runs), the free-gold
// rows, the sale banner, and the bought gold or bundle floated once the server has credited it.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/ui/QVTableView.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVFloatingDialog.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKFormattedText.h"
#include "platform/ui/TableView.h"

class QVButton;
class QVTimeWidget;
class QVCommerceBundle;
class QVEvent;
class XKAsyncImageView;
class XKCommerceProduct;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

namespace qvgoldstore {
// "$%.2f" of the cost less a cent.
std::string usdText(double usdCost);
// The sale price: cost × (1 − bonus / 100) less a cent, in double precision.
std::string saleUsdText(double usdCost, std::int32_t saleBonus);
// On sale: a sale runs and the product may be on sale.
bool onSale(bool saleActive, bool cantBeOnSale);
// Entries of a JSON object text; anything else (an array, a number, broken text) has none.
std::size_t jsonObjectEntries(const std::string& text);
// The first key of a JSON object text read as an item id, or 0.
std::int32_t firstGiftItemId(const std::string& text);
// The product's twin under the sale's key: "%@%@.%d" of the raw key, the suffix and the bonus; the
// amount as the getter gives it (the bonus included).
std::shared_ptr<XKCommerceProduct> saleTwin(const XKCommerceProduct& product, const std::string& suffix, std::int32_t saleBonus);
// The developer's account edit: the player's gold plus the amount (held within 32 bits), the
// tutorial done, the user id.
std::string updateUserBody(std::int64_t gold, std::int64_t amount, const std::string& userId);
// Validates the key, then buys it at the amount; the alert when the store refuses. One check at a
// time: while one is out nothing is sent and false is returned.
bool purchase(const std::string& appStoreKey, std::int32_t amount);
// Whether a check sent by `purchase` waits for its answer.
bool purchaseCheckOutstanding();
}  // namespace qvgoldstore

struct QVGoldStoreItemCellProtocol {
    virtual ~QVGoldStoreItemCellProtocol() = default;
    virtual void willPurchaseCommerceProduct(const std::shared_ptr<XKCommerceProduct>& /*product*/) {}
};

struct QVGoldStoreBundleCellProtocol {
    virtual ~QVGoldStoreBundleCellProtocol() = default;
    virtual void willPurchaseCommerceBundle(const std::shared_ptr<QVCommerceBundle>& /*bundle*/) {}
};

class QVGoldStoreItemCell : public QVTableViewCell, public XKFormatRunTarget {
    PLATFORM_CLASS(QVGoldStoreItemCell)
public:
    static constexpr const char* kIdentifier = "GoldStoreItemCell";
    static std::shared_ptr<QVGoldStoreItemCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setCommerceProduct(const std::shared_ptr<XKCommerceProduct>& product);
    const std::shared_ptr<XKCommerceProduct>& commerceProduct() const { return product_; }
    void refreshView();
    void refreshExtra();
    void didTapBuyButton();
    void formatRunWasTapped(XKFormatRun& run) override;

    std::weak_ptr<platform::Object> delegate;
    std::shared_ptr<XKAsyncImageView> goldPileImageView;
    std::shared_ptr<XKLabel> goldAmtLabel, usdCostLabel, usdSaleCostLabel, usdSlashedCostLabel, pctGoldLabel, plusLabel, giftLabel;
    std::shared_ptr<XKImageView> saleSlashImage, limitedImageView;
    std::shared_ptr<XKDynamicLabel> pctExtraLabel;
    std::shared_ptr<XKTextRun> productNameTextRun;
    std::shared_ptr<XKLabel> productNameLabel;
    std::shared_ptr<QVButton> buyButton;

private:
    std::shared_ptr<XKCommerceProduct> product_;
};

class QVGoldStoreBundleCell : public QVTableViewCell, public XKFormatRunTarget {
    PLATFORM_CLASS(QVGoldStoreBundleCell)
public:
    static constexpr const char* kIdentifier = "GoldStoreBundleCell";
    static constexpr const char* kHeadingConfiguration = "Bundle Includes Text Run";
    static constexpr const char* kIconConfiguration = "Bundle Item Image View";
    static constexpr float kMaxDescriptionWidth = 920, kMaxDescriptionHeight = 1000;
    static std::shared_ptr<QVGoldStoreBundleCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setCommerceProduct(const std::shared_ptr<XKCommerceProduct>& product);
    const std::shared_ptr<XKCommerceProduct>& commerceProduct() const { return product_; }
    void refreshView();
    void createBundleInfo();
    void resetBundleInfo();
    void didTapBuyButton();
    void formatRunWasTapped(XKFormatRun& run) override;
    // The contents line as plain text, heading first.
    const std::string& bundleDescriptionText() const { return plainText_; }
    const std::vector<std::shared_ptr<XKAsyncImageView>>& icons() const { return icons_; }

    std::shared_ptr<QVCommerceBundle> commerceBundle;
    std::weak_ptr<platform::Object> delegate;
    std::shared_ptr<XKAsyncImageView> goldPileImageView;
    std::shared_ptr<XKLabel> goldAmtLabel, usdCostLabel, usdSaleCostLabel, usdSlashedCostLabel, pctExtraLabel, plusLabel, bundleDescriptionLabel;
    std::shared_ptr<XKImageView> saleSlashImage, limitedImageView, iconPanel;
    std::shared_ptr<XKTextRun> productNameTextRun;
    std::shared_ptr<XKLabel> productNameLabel;
    std::shared_ptr<QVButton> buyButton;
    float bundleIconsSpacing = 0;
    std::string goldConfigurationName, bundleConfigurationName;

private:
    std::shared_ptr<XKCommerceProduct> product_;
    std::string plainText_;
    std::vector<std::shared_ptr<XKAsyncImageView>> icons_;
};

class QVGoldStoreMenu : public XKDialog,
                        public platform::ui::TableViewDataSource,
                        public platform::ui::TableViewDelegate,
                        public RGRustgateManagerDelegate,
                        public QVCommerceProductRequestDelegate,
                        public QVGetAvailableBundlesCommandProtocol,
                        public QVGoldStoreItemCellProtocol,
                        public QVGoldStoreBundleCellProtocol {
    PLATFORM_CLASS(QVGoldStoreMenu)
public:
    static constexpr const char* kReferFriend = "referFriend";
    static constexpr const char* kOfferwall = "offerwall";
    static constexpr const char* kWatchVideo = "watchVideo";
    static std::shared_ptr<QVGoldStoreMenu> create() { return platform::makeObject<QVGoldStoreMenu>(); }
    // Builds the rows, listens, becomes the purchase manager's delegate and asks for the sales
    // (and the bundles when they are on).
    static std::shared_ptr<QVGoldStoreMenu> init();
    static std::shared_ptr<QVGoldStoreMenu> initWithScrollingToFreeGold(bool scroll);
    void setUp();
    std::shared_ptr<QVGoldStoreMenu> debugCloneDialog() const { return initWithScrollingToFreeGold(scrollToFreeGold); }
    ~QVGoldStoreMenu() override;

    // A row: a product, or one of the three offer kinds.
    struct Row {
        std::shared_ptr<XKCommerceProduct> product;
        std::string kind;
    };
    void getCommerceProducts();
    void refreshProducts();
    void updateView();
    void updateResourceLabels();
    static bool isCommerceProductOneGiftBundle(const XKCommerceProduct& product);
    void onPreRender(QVEvent&);
    // The developer's gold: the overlay up, the account edited at the server, then a sync.
    void didTapFreeGoldButton();
    // Posts "update_user" with the gold plus the amount; `done` runs on the main loop once answered.
    static void addFreeGold(std::int32_t amount, std::function<void()> done);

    void willPurchaseCommerceProduct(const std::shared_ptr<XKCommerceProduct>& product) override;
    void willPurchaseCommerceBundle(const std::shared_ptr<QVCommerceBundle>& bundle) override;
    void onCommerceProductsLoadSuccess(const std::vector<std::shared_ptr<XKCommerceProduct>>&) override;
    void onCommerceProductsLoadFailure(const platform::Error&) override;
    void reloadStats() override;
    void rustgateDidFinishRedeemingTransaction(const platform::TransactionPtr& transaction) override;
    void rustgateDidFinishRedeemingTransactionError(const std::string& reason) override;
    void serviceDidFinishGetAvailableBundles(const platform::Value&, const platform::Value&) override;
    void serviceDidFinishGetAvailableBundlesWithError(const std::string&) override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(commerceProducts.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

    std::vector<Row> commerceProducts;
    bool availableBundlesRequested = false;
    std::shared_ptr<XKCommerceProduct> willPurchaseItem;
    std::shared_ptr<QVCommerceBundle> willPurchaseBundle;
    bool scrollToFreeGold = false;

    std::shared_ptr<XKLabel> goldLabel;
    std::shared_ptr<XKDynamicLabel> percentOffLabel;
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<QVButton> freeGoldButton;
    std::shared_ptr<XKImageView> saleBurst;
    float goldRowHeight = 0, bundleRowHeight = 0, referRowHeight = 0;

    // Shown: scrolled so that the last row (the free-gold offers) is at the top when asked.
    void show() override;

protected:
    void viewDidLoad() override;

private:
    bool setUp_ = false;
    std::shared_ptr<int> listenerToken_;
    // The expired bundles (product, unlock time) a refresh has been asked for.
    std::set<std::pair<std::int32_t, double>> refreshedExpiredBundles_;
};

// Announces a running gold sale: its percentage and a countdown to its end.
class QVGoldSalePopup : public QVDialog {
    PLATFORM_CLASS(QVGoldSalePopup)
public:
    static constexpr const char* kPopupName = "gold_sale";
    static std::shared_ptr<QVGoldSalePopup> create() { return platform::makeObject<QVGoldSalePopup>(); }
    // Listens for the frames that count the sale down.
    static std::shared_ptr<QVGoldSalePopup> init();
    std::shared_ptr<QVGoldSalePopup> debugCloneDialog() const { return init(); }
    static bool shouldShowLoginPopup();
    // The sale's start ("%.0f" of its seconds) while one runs, else "none": each sale has its own cooldown.
    static std::string eventId();
    static void showPopupWithData(const platform::Value&) { init()->show(); }
    // The sale's fraction as a whole percentage, rounded half away from zero.
    static std::int32_t salePercent(float fraction);
    std::int32_t salePercentObject() const;
    void update();

    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<XKDynamicLabel> salePercentLabel;

protected:
    void viewDidLoad() override;
};

// The store, its cells and the gold-sale popup, the "gold_store" error action, and the limited-time
// bundle popup.
void qvRegisterGoldStore();
