/*
 * Sells gold packs and bundles in a table and shows the sale popup. getCommerceProducts builds the
 * row list, swaps in sale twins while a sale runs and appends rows without a product for referral,
 * offer wall and video; the table callbacks index that same list. A buy tap goes from the cell to
 * the menu, which records what to float, and then to qvgoldstore::purchase, which validates before
 * it buys. The redeem callbacks use up that record. Broadcast events, expired bundles and the
 * bundle answer rebuild the list and reload the table.
 */
#include "game/commerce/QVGoldStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "game/commerce/QVAdsCells.h"
#include "game/commerce/QVAdsManager.h"
#include "game/commerce/QVCommerceBundle.h"
#include "game/commerce/QVLimitedTimeBundleMenu.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/XKCommerceProduct.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVChatLinks.h"
#include "game/social/QVFriendInvite.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/ui/QVButton.h"
#include "game/hud/QVHUDPanels.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVPopupManager.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKLocalizer.h"
#include "game/ui/QVViewHelpers.h"

using platform::Value;

namespace {

std::shared_ptr<QVCommerceProductManager> manager() { return QVCommerceProductManager::sharedInstance(); }
// Without a manager there is no sale and, in saleBonus, no discount, so callers can use both
// results without a null check of their own.
bool saleActive() {
    auto m = manager();
    return m && m->saleIsActive();
}
// A whole percentage: 20 means a fifth off the price. It is also written into the store key of a
// sale twin.
std::int32_t saleBonus() {
    auto m = manager();
    return m ? m->saleBonus() : 0;
}

// Prices of both cells: the sale's pair shown, or the plain price.
template <class Cell>
void showPrices(Cell& cell, const XKCommerceProduct& product) {
    const bool sale = qvgoldstore::onSale(saleActive(), product.cantBeOnSale);
    // All three price texts are set whatever the sale state and only their visibility differs, so
    // a reused cell cannot show an earlier product's price. With a usdCost of 10 and a bonus of 20
    // the slashed label reads $9.99 and the sale label $7.99.
    if (cell.usdCostLabel) cell.usdCostLabel->setTitle(qvgoldstore::usdText(product.usdCost));
    if (cell.usdSlashedCostLabel) cell.usdSlashedCostLabel->setTitle(qvgoldstore::usdText(product.usdCost));
    if (cell.usdSaleCostLabel) cell.usdSaleCostLabel->setTitle(qvgoldstore::saleUsdText(product.usdCost, saleBonus()));
    setShown(cell.usdCostLabel, !sale);
    setShown(cell.usdSaleCostLabel, sale);
    setShown(cell.usdSlashedCostLabel, sale);
    setShown(cell.saleSlashImage, sale);
    if (cell.goldAmtLabel) cell.goldAmtLabel->setTitle(std::to_string(product.actualAmount()));
    if (cell.productNameTextRun) cell.productNameTextRun->setText(product.name + " ");
    if (cell.productNameLabel) cell.productNameLabel->setTitle(product.name + " ");
    if (cell.goldPileImageView) cell.goldPileImageView->setImagePath("images/Items/" + product.baseCacheKey + ".png");
}

void runCrateLink(XKFormatRun& run) {
    // Runs without a link object, and links with some other action, are ignored; only a crate link
    // reacts to a tap.
    if (!run.linkInfo.isObject()) return;
    if (auto action = std::dynamic_pointer_cast<QVShowCrateInfoLinkAction>(run.linkInfo.object())) action->execute();
}

void describeItemCell(platform::ClassInfo& i) {
    using C = QVGoldStoreItemCell;
    XK_PROPERTY(i, C, goldPileImageView);
    XK_PROPERTY(i, C, goldAmtLabel);
    XK_PROPERTY(i, C, usdCostLabel);
    XK_PROPERTY(i, C, usdSaleCostLabel);
    XK_PROPERTY(i, C, usdSlashedCostLabel);
    XK_PROPERTY(i, C, pctGoldLabel);
    XK_PROPERTY(i, C, plusLabel);
    XK_PROPERTY(i, C, giftLabel);
    XK_PROPERTY(i, C, saleSlashImage);
    XK_PROPERTY(i, C, limitedImageView);
    XK_PROPERTY(i, C, pctExtraLabel);
    XK_PROPERTY(i, C, productNameTextRun);
    XK_PROPERTY(i, C, productNameLabel);
    XK_PROPERTY(i, C, buyButton);
    // The method is registered under this string, so callers by name depend on the string and not
    // on the C++ identifier.
    i.addMethod("didTapBuyButton:", platform::bindMethod(&C::didTapBuyButton));
}

void describeBundleCell(platform::ClassInfo& i) {
    using C = QVGoldStoreBundleCell;
    XK_PROPERTY(i, C, goldPileImageView);
    XK_PROPERTY(i, C, goldAmtLabel);
    XK_PROPERTY(i, C, usdCostLabel);
    XK_PROPERTY(i, C, usdSaleCostLabel);
    XK_PROPERTY(i, C, usdSlashedCostLabel);
    XK_PROPERTY(i, C, pctExtraLabel);
    XK_PROPERTY(i, C, plusLabel);
    XK_PROPERTY(i, C, bundleDescriptionLabel);
    XK_PROPERTY(i, C, saleSlashImage);
    XK_PROPERTY(i, C, limitedImageView);
    XK_PROPERTY(i, C, iconPanel);
    XK_PROPERTY(i, C, productNameTextRun);
    XK_PROPERTY(i, C, productNameLabel);
    XK_PROPERTY(i, C, buyButton);
    XK_PROPERTY(i, C, bundleIconsSpacing);
    XK_PROPERTY(i, C, goldConfigurationName);
    XK_PROPERTY(i, C, bundleConfigurationName);
    i.addMethod("didTapBuyButton:", platform::bindMethod(&C::didTapBuyButton));
}

void describeQVGoldStoreMenu(platform::ClassInfo& i) {
    using M = QVGoldStoreMenu;
    XK_PROPERTY(i, M, goldLabel);
    XK_PROPERTY(i, M, percentOffLabel);
    XK_PROPERTY(i, M, tableView);
    XK_PROPERTY(i, M, freeGoldButton);
    XK_PROPERTY(i, M, saleBurst);
    XK_PROPERTY(i, M, goldRowHeight);
    XK_PROPERTY(i, M, bundleRowHeight);
    XK_PROPERTY(i, M, referRowHeight);
    // Made by name (the HUD, the news, the gifts): set up as "init" does.
    i.addMethod("init", [](platform::Object& self, const std::vector<Value>&) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->setUp();
        return {};
    });
    i.addMethod("initWithScrollingToFreeGold:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) {
            // Setting the flag after setUp is early enough, because only show reads it. A call
            // without arguments leaves the scrolling off.
            m->setUp();
            m->scrollToFreeGold = !a.empty() && a[0].boolValue();
        }
        return {};
    });
    i.addMethod("didTapFreeGoldButton:", platform::bindMethod(&M::didTapFreeGoldButton));
    qvAddCloneMethod<M>(i);
}

void describeSalePopup(platform::ClassInfo& i) {
    using P = QVGoldSalePopup;
    XK_PROPERTY(i, P, timeWidget);
    XK_PROPERTY(i, P, salePercentLabel);
    qvAddCloneMethod<P>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGoldSalePopup, QVDialog, describeSalePopup)
PLATFORM_CLASS_IMPL_WITH(QVGoldStoreItemCell, QVTableViewCell, describeItemCell)
PLATFORM_CLASS_IMPL_WITH(QVGoldStoreBundleCell, QVTableViewCell, describeBundleCell)
PLATFORM_CLASS_IMPL_WITH(QVGoldStoreMenu, XKDialog, describeQVGoldStoreMenu)

// --- arithmetic ----------------------------------------------------------------------------------

std::string qvgoldstore::usdText(double usdCost) {
    char text[64];
    // One cent comes off before formatting, so a usdCost of 5 reads $4.99.
    std::snprintf(text, sizeof text, "$%.2f", usdCost - 0.01);
    return text;
}

// The discount applies to the full cost and usdText then removes one whole cent: 20 at a bonus of
// 25 becomes 15 and reads $14.99.
std::string qvgoldstore::saleUsdText(double usdCost, std::int32_t bonus) { return usdText(usdCost * (1.0 - 0.01 * bonus)); }

bool qvgoldstore::onSale(bool active, bool cantBeOnSale) { return active && !cantBeOnSale; }

namespace {
// Data from the tables: text that is not JSON reads as nothing.
Value decodeOrNothing(const std::string& text) {
    // Empty text returns before the decoder is reached, so a product without gifts or items leaves
    // no warning in the log.
    if (text.empty()) return {};
    try {
        platform::Error error;
        // Decoding can fail in two ways: a missing result becomes a null Value here, and an
        // exception is caught below. Either way a bad table row loses only its own data and the
        // rest of the store still loads.
        return xkDecodeJsonValue(text, &error).value_or(Value());
    } catch (const std::exception& e) {
        platform::logWarning("QVGoldStore: unreadable JSON \"%s\": %s", text.c_str(), e.what());
        return {};
    }
}
}  // namespace

std::size_t qvgoldstore::jsonObjectEntries(const std::string& text) {
    const Value v = decodeOrNothing(text);
    // Only top-level keys count. An array, a number or unreadable text gives 0, the same as an
    // empty object.
    return v.isDictionary() ? v.dictionary().size() : 0;
}

std::int32_t qvgoldstore::firstGiftItemId(const std::string& text) {
    const Value v = decodeOrNothing(text);
    if (!v.isDictionary() || v.dictionary().empty()) return 0;
    // This is whichever key the dictionary iterates first. The order makes no difference for the
    // bundles the menu puts in a gold pack cell, since those have exactly one gift.
    const std::string& key = v.dictionary().begin()->first;
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
    // An end pointer that did not move means the key had no digits. The range is tested on the
    // long, before the cast, so a large id cannot wrap into another item's. "1204" gives 1204,
    // while "abc" and "-3" give 0.
    return end == key.c_str() || id <= 0 || id > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(id);
}

// Builds a copy of the product that is bought under the sale's store key and leaves the original
// untouched. Fields are copied one by one, so a new product field has to be added here too or it
// is lost while a sale runs.
std::shared_ptr<XKCommerceProduct> qvgoldstore::saleTwin(const XKCommerceProduct& p, const std::string& suffix, std::int32_t bonus) {
    auto twin = XKCommerceProduct::create();
    twin->objectID = p.objectID;
    twin->name = p.name;
    twin->productDescription = p.productDescription;
    twin->type = p.type;
    twin->itemBundleJson = p.itemBundleJson;
    twin->guildGiftBundleJson = p.guildGiftBundleJson;
    twin->popupTitle = p.popupTitle;
    twin->popupSubtitle = p.popupSubtitle;
    twin->popupDescription = p.popupDescription;
    twin->popupTabText = p.popupTabText;
    twin->baseCacheKey = p.baseCacheKey;
    twin->baseAmount = p.baseAmount;
    twin->setActualAmount(p.actualAmount());
    twin->goldCost = p.goldCost;
    // The full price is copied on purpose of the display: showPrices applies the bonus itself, and
    // a price already reduced here would be discounted twice.
    twin->usdCost = p.usdCost;
    twin->inStore = p.inStore;
    twin->isAvailable = p.isAvailable;
    twin->displayOrder = p.displayOrder;
    twin->bestValue = p.bestValue;
    twin->cantBeOnSale = p.cantBeOnSale;
    // The bonus is part of the key, so each percentage names a different store product. A raw key
    // "pack", a suffix ".sale" and a bonus of 20 give "pack.sale.20".
    twin->rawAppStoreKey = p.rawAppStoreKey + suffix + "." + std::to_string(bonus);
    return twin;
}

namespace {
// The store's check out at the purchase manager. The manager keeps one pair of answers, so a
// second check would replace the first's and buy twice; the check counts as out until it is
// answered or the manager drops its answers for another caller's.
struct PurchaseCheck {
    bool answered = false;
};
// Only a weak reference is kept here; the two answer closures own the check. If the manager drops
// both without calling either, the check expires and buying becomes possible again without any
// reset.
std::weak_ptr<PurchaseCheck>& outstandingCheck() {
    static std::weak_ptr<PurchaseCheck> check;
    return check;
}
}  // namespace

bool qvgoldstore::purchaseCheckOutstanding() {
    const auto check = outstandingCheck().lock();
    // The flag covers a manager that still holds the closures after calling one of them, and the
    // failed lock covers closures that were dropped uncalled.
    return check && !check->answered;
}

bool qvgoldstore::purchase(const std::string& key, std::int32_t amount) {
    auto m = manager();
    if (!m || purchaseCheckOutstanding()) return false;
    auto check = std::make_shared<PurchaseCheck>();
    // Published before the manager is called, so a purchase attempted from inside
    // validatePurchases already finds this check out and is refused.
    outstandingCheck() = check;
    // The manager stores the closures, so a strong pointer to it inside one of them would form a
    // cycle and keep the manager alive.
    std::weak_ptr<QVCommerceProductManager> weak = m;
    m->validatePurchases(
        key,
        [weak, key, amount, check] {
            // The guard covers the validation only and is lifted before the purchase begins. If
            // the manager is gone by now, nothing is bought.
            check->answered = true;
            if (auto m = weak.lock()) m->purchaseCommerceProduct(key, amount);
        },
        [check] {
            check->answered = true;
            QVUtilsCommon::showAlert("In-App Purchase Unavailable",
                                     "Please check that you're connected to a network and enable In-App Purchases under\n Settings > General > Restrictions.",
                                     "OK");
        });
    // True means that a check was started, not that anything was bought. False means that there is
    // no manager or that another check is still out.
    return true;
}

// --- gold pack cell ------------------------------------------------------------------------------

std::shared_ptr<QVGoldStoreItemCell> QVGoldStoreItemCell::create() {
    auto cell = make<QVGoldStoreItemCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // The configuration comes first because the outlets listed below are read when qvAdoptControls
    // is called; any outlet it sets would still be null if the order were reversed.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->goldPileImageView, cell->goldAmtLabel, cell->usdCostLabel, cell->usdSaleCostLabel, cell->usdSlashedCostLabel,
                     cell->saleSlashImage, cell->pctExtraLabel, cell->pctGoldLabel, cell->plusLabel, cell->giftLabel, cell->productNameLabel,
                     cell->limitedImageView, cell->buyButton});
    targetButtons(*cell->contentView(), cell);
    return cell;
}

void QVGoldStoreItemCell::setCommerceProduct(const std::shared_ptr<XKCommerceProduct>& product) {
    // Null is accepted: refreshView then returns early and the cell keeps its last look, but a buy
    // tap does nothing because it reads product_ as well.
    product_ = product;
    refreshView();
}

void QVGoldStoreItemCell::refreshView() {
    if (!product_) return;
    showPrices(*this, *product_);
    // The gift line: the first key of the gift object names an item row.
    const auto gift = product_->type == "bundle"
                          ? QVItemStaticObject::lookupObjectById<QVItemStaticObject>(qvgoldstore::firstGiftItemId(product_->guildGiftBundleJson))
                          : nullptr;
    // Both are set at every refresh because cells are reused: a gold pack shown in a cell that
    // last held a gift bundle has to hide the gift line again.
    setShown(plusLabel, gift != nullptr);
    setShown(giftLabel, gift != nullptr);
    if (gift && giftLabel) {
        // Runs are appended, so without this the gifts of earlier products would pile up in a
        // reused cell.
        giftLabel->removeFormatRuns();
        // A crate goes in as link text, "@opencrate:1204" for itemId 1204, with this cell passed
        // as the target of its runs; formatRunWasTapped then handles the tap. Other gifts show
        // their plain name.
        const std::string text = gift->isCommanderCrate() || gift->isItemCrate() ? "@opencrate:" + std::to_string(gift->itemId) : gift->displayName;
        for (const auto& run : QVTextRun::createTextRunsFromString(text, std::dynamic_pointer_cast<XKFormatRunTarget>(shared_from_this())))
            giftLabel->addFormatRun(run);
    }
    refreshExtra();
    // The limited badge depends on a bundle's unlock duration, which this cell does not load, so
    // it stays hidden here even for a bundle with one gift.
    setShown(limitedImageView, false);
}

void QVGoldStoreItemCell::refreshExtra() {
    const std::int32_t extra = product_ ? product_->pctExtra() : 0;
    setShown(pctExtraLabel, extra > 0);
    setShown(pctGoldLabel, extra > 0);
    // The number is set only when it will be seen. A hidden label may keep an older percentage,
    // which is harmless because the next positive extra overwrites it.
    if (extra > 0 && pctExtraLabel) pctExtraLabel->setTitleParameter1(Value(extra));
}

void QVGoldStoreItemCell::didTapBuyButton() {
    // The product shown at the tap is the one bought, whatever the cell shows once the check returns.
    const auto product = product_;
    // Taps while a check is out do nothing, not even change what the store will float.
    if (!product || qvgoldstore::purchaseCheckOutstanding()) return;
    // The menu is told before the check starts, so its record is in place by the time the purchase
    // is redeemed. The delegate is held weakly: if the store is gone, the record is skipped and
    // the purchase still goes ahead.
    if (auto d = std::dynamic_pointer_cast<QVGoldStoreItemCellProtocol>(delegate.lock())) d->willPurchaseCommerceProduct(product);
    qvgoldstore::purchase(product->appStoreKey(), product->actualAmount());
}

void QVGoldStoreItemCell::formatRunWasTapped(XKFormatRun& run) { runCrateLink(run); }

// --- bundle cell ---------------------------------------------------------------------------------

std::shared_ptr<QVGoldStoreBundleCell> QVGoldStoreBundleCell::create() {
    auto cell = make<QVGoldStoreBundleCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->goldPileImageView, cell->goldAmtLabel, cell->usdCostLabel, cell->usdSaleCostLabel, cell->usdSlashedCostLabel,
                     cell->saleSlashImage, cell->pctExtraLabel, cell->plusLabel, cell->bundleDescriptionLabel, cell->iconPanel,
                     cell->productNameLabel, cell->limitedImageView, cell->buyButton});
    targetButtons(*cell->contentView(), cell);
    return cell;
}

void QVGoldStoreBundleCell::setCommerceProduct(const std::shared_ptr<XKCommerceProduct>& product) {
    product_ = product;
    // A product of another type keeps the last bundle.
    if (product_ && product_->type == "bundle") commerceBundle = QVCommerceBundle::commerceBundleWithCommerceProductId(static_cast<std::int32_t>(product_->objectID));
    // This comes last because the description, the icons and the limited badge are all drawn from
    // the commerceBundle chosen just above.
    refreshView();
}

void QVGoldStoreBundleCell::refreshView() {
    if (!product_) return;
    showPrices(*this, *product_);
    setShown(pctExtraLabel, false);
    setShown(plusLabel, true);
    createBundleInfo();
    // No bundle, or one with an unlock duration of 0, shows no limited badge.
    setShown(limitedImageView, commerceBundle && commerceBundle->unlockDurationHours() > 0);
}

void QVGoldStoreBundleCell::resetBundleInfo() {
    if (bundleDescriptionLabel) bundleDescriptionLabel->removeFormatRuns();
    // The child list is copied before the loop, because removeFromSuperview changes the list that
    // is being walked.
    if (iconPanel)
        for (const auto& v : std::vector<std::shared_ptr<platform::ui::View>>(iconPanel->subviews())) v->removeFromSuperview();
    icons_.clear();
    plainText_.clear();
}

void QVGoldStoreBundleCell::createBundleInfo() {
    // The reset runs even when there is no bundle to draw, so a reused cell does not keep the
    // previous bundle's text and icons.
    resetBundleInfo();
    if (!commerceBundle) return;
    const auto localizer = XKLocalizer::sharedInstance();
    const std::string heading = localizer ? localizer->localizeString("BUNDLE INCLUDES:") : std::string("BUNDLE INCLUDES:");
    // The heading is a run of its own so that it can have its own look. The items follow as
    // further runs in the same label.
    auto headingRun = XKTextRun::create();
    if (auto c = XKConfiguration::configurationNamed(kHeadingConfiguration)) xkSetConfiguration(headingRun, c);
    headingRun->setText(heading);
    if (bundleDescriptionLabel) bundleDescriptionLabel->addFormatRun(headingRun);
    // plainText_ follows the label as the player reads it and is used for measuring, while marked
    // holds the same items with their link text and is used for the runs.
    plainText_ = heading;
    std::string marked;
    const auto& items = commerceBundle->items();
    const auto iconLook = XKConfiguration::configurationNamed(kIconConfiguration);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& entry = items[i];
        const auto row = entry ? entry->itemStaticObject() : nullptr;
        if (!row) continue;
        // An amount of 0 or 1 shows no count; 3 shows "x3".
        const std::string quantity = entry->amount() < 2 ? std::string() : "x" + std::to_string(entry->amount());
        const char* mark = i + 1 == items.size() ? "." : ",";
        // For two of a crate named Chest with itemId 7 in last place, plainText_ gains " x2
        // Chest." and marked gains " x2 @opencrate:7.". A change to the wording has to be made in
        // both strings, or the measured size no longer fits the text shown.
        plainText_ += " " + quantity + " " + row->displayName + mark;
        marked += " " + quantity + " " + (row->isCommanderCrate() || row->isItemCrate() ? "@opencrate:" + std::to_string(row->itemId) : row->displayName) + mark;
        auto icon = XKAsyncImageView::create();
        if (iconLook) xkSetConfiguration(icon, iconLook);
        const platform::Rect f = icon->frame();
        // The configured frame is the first slot and each later icon moves right by its index.
        // With a spacing of 40 the third icon, index 2, sits 80 to the right of the first.
        icon->setFrameDirect({f.x + bundleIconsSpacing * static_cast<double>(i), f.y, f.width, f.height});
        icon->setImagePath(row->imagePath());
        if (iconPanel) iconPanel->addSubview(icon);
        icons_.push_back(icon);
    }
    // The icons are already in the panel at this point, so a look without a description label
    // still shows them.
    if (!bundleDescriptionLabel) return;
    for (const auto& run : QVTextRun::createTextRunsFromString(marked, std::dynamic_pointer_cast<XKFormatRunTarget>(shared_from_this())))
        bundleDescriptionLabel->addFormatRun(run);
    if (const auto& font = bundleDescriptionLabel->font()) {
        // Measuring the marked text would count the link codes, which are not what the player
        // reads. The size is limited by the two maximum constants and only width and height
        // change; without a font the configured frame stays as it is.
        const platform::Size size = XKLabel::constrainedSizeForMessage(plainText_, {kMaxDescriptionWidth, kMaxDescriptionHeight}, *font);
        const platform::Rect f = bundleDescriptionLabel->frame();
        bundleDescriptionLabel->setFrameDirect({f.x, f.y, size.width, size.height});
    }
}

void QVGoldStoreBundleCell::didTapBuyButton() {
    // The product shown at the tap is the one bought, whatever the cell shows once the check returns.
    const auto product = product_;
    if (!product || qvgoldstore::purchaseCheckOutstanding()) return;
    // The bundle is passed rather than the product, because the floating text is made from it. It
    // may be null, in which case nothing floats after the purchase.
    if (auto d = std::dynamic_pointer_cast<QVGoldStoreBundleCellProtocol>(delegate.lock())) d->willPurchaseCommerceBundle(commerceBundle);
    qvgoldstore::purchase(product->appStoreKey(), product->actualAmount());
}

void QVGoldStoreBundleCell::formatRunWasTapped(XKFormatRun& run) { runCrateLink(run); }

// --- the store -----------------------------------------------------------------------------------

std::shared_ptr<QVGoldStoreMenu> QVGoldStoreMenu::init() {
    auto m = create();
    m->setUp();
    return m;
}

std::shared_ptr<QVGoldStoreMenu> QVGoldStoreMenu::initWithScrollingToFreeGold(bool scroll) {
    auto m = init();
    m->scrollToFreeGold = scroll;
    return m;
}

void QVGoldStoreMenu::setUp() {
    // init, the two initialisers called by name and viewDidLoad all lead here, and a store often
    // passes through more than one of them. Without the flag the listeners would be added twice
    // and the server asked again.
    if (setUp_) return;
    setUp_ = true;
    getCommerceProducts();
    const auto self = sharedAs<QVGoldStoreMenu>();
    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.addEventListener(&QVGoldStoreMenu::onPreRender, self, QVMsgPreRenderEvent::kType);
    // The closures' token lives with the store, so they end with it.
    listenerToken_ = std::make_shared<int>(0);
    // Each of these events can change which rows exist or what they cost, so all three rebuild the
    // whole list instead of patching single rows.
    for (const char* type : {"qvMsgGoldSaleChanged", "qvMsgAvailableBundlesChanged", "qvMsgAdsCampaignInfoChanged"}) {
        // A strong pointer in the closure would keep the store alive, and with it the token that
        // is meant to end the listener, so neither would be released.
        std::weak_ptr<QVGoldStoreMenu> weak = self;
        broadcaster.addEventListener(
            [weak](const std::shared_ptr<QVEvent>&) {
                if (auto m = weak.lock()) m->refreshProducts();
            },
            listenerToken_, type);
    }
    // This replaces the delegate set before, so the store that was set up last is the one told
    // about redeemed transactions.
    if (auto m = manager()) m->delegate = self;
    // No delegate is passed; a changed sale reaches the store through the qvMsgGoldSaleChanged
    // listener. The listeners are added before the request goes out, so an early answer is not
    // missed.
    QVGetSalesInfoCommand::getSalesInfoWithDelegate(nullptr);
    const auto props = QVSharedGameProperties::sharedInstance();
    if (props && props->enableIapBundles) QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(self);
}

QVGoldStoreMenu::~QVGoldStoreMenu() {
    // The table is shared and can outlive the store, so it is detached here to stop it from
    // calling back into a destroyed object.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

bool QVGoldStoreMenu::isCommerceProductOneGiftBundle(const XKCommerceProduct& product) {
    // An item object of {} with a gift object of {"1204": 1} qualifies; a second gift or a single
    // item does not. Such a bundle gets the gold pack's row, which has space for one gift line.
    return qvgoldstore::jsonObjectEntries(product.itemBundleJson) == 0 && qvgoldstore::jsonObjectEntries(product.guildGiftBundleJson) == 1;
}

void QVGoldStoreMenu::getCommerceProducts() {
    commerceProducts.clear();
    // The display order of the table becomes the row order, and products that are not available
    // are left out before a sale twin is made of them.
    for (const auto& p : XKStaticObject::getAllObjectsByClassWithWhereClause<XKCommerceProduct>("order by display_order asc"))
        if (p && QVCommerceBundle::isCommerceProductAvailable(*p)) commerceProducts.push_back({p, {}});
    const auto props = QVSharedGameProperties::sharedInstance();
    if (saleActive()) {
        const std::string suffix = props ? props->userSaleSuffix : std::string();
        // The swap has to come before the extra rows are appended: it dereferences each row's
        // product, which is null in those rows.
        for (auto& row : commerceProducts) row.product = qvgoldstore::saleTwin(*row.product, suffix, saleBonus());
    }
    const auto player = QVPlayerCommon::localPlayerCommon();
    // A null product marks an extra row and kind tells which one it is. These rows go after all
    // products, which show relies on when it scrolls to the free gold.
    if (player && player->shouldShowReferFriend()) commerceProducts.push_back({nullptr, kReferFriend});
    if (props && props->enableOfferwall && player && player->currentLevel() >= props->offerwallUnlockLevel) {
        commerceProducts.push_back({nullptr, kOfferwall});
        const auto& campaign = QVAdsManager::sharedInstance()->campaignInfo();
        // The video row is nested inside the offer wall's conditions, so it needs the feature
        // switch and the player's level as well as an available campaign.
        if (campaign && campaign->campaignAvailable()) commerceProducts.push_back({nullptr, kWatchVideo});
    }
}

void QVGoldStoreMenu::refreshProducts() {
    // The list is rebuilt before the reload because the table callbacks read commerceProducts
    // directly, with the row number as the index.
    getCommerceProducts();
    updateView();
}

void QVGoldStoreMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    // Made by name and shown at once (the HUD, the news): set up as "init" would.
    setUp();
    const auto self = sharedAs<QVGoldStoreMenu>();
    // A configuration without a table gets a plain one here, so the calls below can use the
    // pointer without a check.
    if (!tableView) tableView = QVTableView::create();
    qvAdoptControls(*view(), self, {saleBurst, percentOffLabel, goldLabel, tableView, freeGoldButton});
    targetButtons(*view(), self);
    setShown(freeGoldButton, false);
    // The pointer shares ownership with self but points at the base interface that the table
    // expects; the delegate is passed in the same way.
    tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
    tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    updateResourceLabels();
    updateView();
}

void QVGoldStoreMenu::show() {
    XKDialog::show();
    // An empty list has to stop here, since the last row would otherwise be -1.
    if (!scrollToFreeGold || commerceProducts.empty() || !tableView) return;
    // The extra rows are appended last, so the last row is the target: row 7 of 8. If no extra row
    // was added, this scrolls to the last product.
    tableView->scrollToRow({0, static_cast<int>(commerceProducts.size()) - 1}, platform::ui::ScrollPosition::Top, true);
}

void QVGoldStoreMenu::updateView() {
    // Events can arrive before the view is loaded. The rebuilt list is not lost then, since
    // viewDidLoad calls updateView again.
    if (!isViewLoaded()) return;
    setShown(saleBurst, saleActive());
    // The percentage is the banner's text: no "+0%" without a sale.
    setShown(percentOffLabel, saleActive());
    if (percentOffLabel) percentOffLabel->setTitleParameter1(Value(saleBonus()));
    if (tableView) tableView->reloadData();
}

void QVGoldStoreMenu::updateResourceLabels() {
    if (goldLabel) goldLabel->setTitle(QVUtilsCommon::goldAsString());
}

void QVGoldStoreMenu::onPreRender(QVEvent&) {
    const auto props = QVSharedGameProperties::sharedInstance();
    // This runs before every render, so the cheap tests come first and the bundles are not
    // examined while an answer is still awaited.
    if (!availableBundlesRequested && props && props->enableIapBundles) {
        // The seconds are truncated, so 0.4 left already counts as expired. The insert is tested
        // last, so only expired bundles are remembered. The key includes lastUnlocked, so
        // unlocking the same product again later allows one more request.
        const auto expiring = QVCommerceBundle::getFirstExpiringCommerceBundle();
        // Once per expired bundle: a server that still lists it is not asked again every round trip.
        if (expiring && static_cast<std::int64_t>(expiring->limitedSecondsLeft()) <= 0 &&
            refreshedExpiredBundles_.insert({expiring->commerceProductId, expiring->lastUnlocked}).second) {
            refreshProducts();
            // Set before the request goes out, so that an answer arriving within the call can
            // clear it. Set afterwards it would stay true and block later requests.
            availableBundlesRequested = true;
            QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(shared_from_this());
        }
    }
    // The balance is read again before every render, so the label follows purchases and spending
    // without an event of its own.
    updateResourceLabels();
}

void QVGoldStoreMenu::serviceDidFinishGetAvailableBundles(const Value&, const Value&) {
    // Both answer values are ignored; the rows are rebuilt from the product table and the bundle
    // checks as they now stand.
    getCommerceProducts();
    availableBundlesRequested = false;
    updateView();
}

// An error takes the same path as a success, because the request flag has to be cleared in either
// case or no later expiry would be asked about.
void QVGoldStoreMenu::serviceDidFinishGetAvailableBundlesWithError(const std::string&) { serviceDidFinishGetAvailableBundles({}, {}); }

std::optional<double> QVGoldStoreMenu::heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    if (path.row() < 0 || static_cast<std::size_t>(path.row()) >= commerceProducts.size()) return std::nullopt;
    const auto& row = commerceProducts[static_cast<std::size_t>(path.row())];
    // Extra rows are handled first, since the lines below dereference the product.
    if (!row.product) return referRowHeight;
    // This test has to match the one in cellForRow, or a cell would be laid out at the height
    // meant for the other kind.
    if (row.product->type == "gold" || isCommerceProductOneGiftBundle(*row.product)) return goldRowHeight;
    return bundleRowHeight;
}

std::shared_ptr<platform::ui::TableViewCell> QVGoldStoreMenu::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    if (path.row() < 0 || static_cast<std::size_t>(path.row()) >= commerceProducts.size()) return nullptr;
    const auto& row = commerceProducts[static_cast<std::size_t>(path.row())];
    const auto self = sharedAs<QVGoldStoreMenu>();
    if (!row.product) {
        if (row.kind == kReferFriend) {
            auto cell = table.dequeueReusableCell(QVReferFriendCell::kIdentifier);
            return cell ? cell : QVReferFriendCell::create();
        }
        if (row.kind == kOfferwall) {
            auto cell = table.dequeueReusableCell(QVOfferWallCell::kIdentifier);
            return cell ? cell : QVOfferWallCell::create();
        }
        // A row without a product that is neither of the two kinds above is the video row.
        auto cell = table.dequeueReusableCell(QVWatchVideoCell::kIdentifier);
        return cell ? cell : QVWatchVideoCell::create();
    }
    if (row.product->type == "gold" || isCommerceProductOneGiftBundle(*row.product)) {
        auto cell = std::dynamic_pointer_cast<QVGoldStoreItemCell>(table.dequeueReusableCell(QVGoldStoreItemCell::kIdentifier));
        if (!cell) cell = QVGoldStoreItemCell::create();
        // The delegate is set on reused cells as well as new ones. It is read only at a buy tap,
        // through a cast to the cell's own protocol.
        cell->delegate = self;
        cell->setCommerceProduct(row.product);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<QVGoldStoreBundleCell>(table.dequeueReusableCell(QVGoldStoreBundleCell::kIdentifier));
    if (!cell) cell = QVGoldStoreBundleCell::create();
    cell->delegate = self;
    cell->setCommerceProduct(row.product);
    return cell;
}

void QVGoldStoreMenu::didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    if (path.row() < 0 || static_cast<std::size_t>(path.row()) >= commerceProducts.size()) return;
    // The row is copied, not referenced, so a rebuild of commerceProducts set off by the tap
    // cannot pull it away while it is in use.
    const auto row = commerceProducts[static_cast<std::size_t>(path.row())];
    if (!row.product) {
        // The action of an extra row belongs to its cell. If the table has no cell for that path,
        // the cast gives null and the tap does nothing.
        const auto cell = table.cellForRow(path);
        if (row.kind == kReferFriend) {
            if (auto refer = std::dynamic_pointer_cast<QVReferFriendCell>(cell)) refer->didTapReferButton();
        } else if (row.kind == kOfferwall) {
            if (auto wall = std::dynamic_pointer_cast<QVOfferWallCell>(cell)) wall->didTapFreeGoldButton();
        } else if (auto video = std::dynamic_pointer_cast<QVWatchVideoCell>(cell)) {
            video->didTapFreeGoldButton();
        }
        return;
    }
    // A row tap buys without a record to float.
    qvgoldstore::purchase(row.product->appStoreKey(), row.product->actualAmount());
}

void QVGoldStoreMenu::willPurchaseCommerceProduct(const std::shared_ptr<XKCommerceProduct>& product) {
    // Setting one record clears the other, so at most one is kept and it belongs to the latest buy
    // tap.
    willPurchaseItem = product;
    willPurchaseBundle.reset();
}

void QVGoldStoreMenu::willPurchaseCommerceBundle(const std::shared_ptr<QVCommerceBundle>& bundle) {
    willPurchaseBundle = bundle;
    willPurchaseItem.reset();
}

void QVGoldStoreMenu::onCommerceProductsLoadSuccess(const std::vector<std::shared_ptr<XKCommerceProduct>>&) {
    // Nothing is reloaded here, because the rows come from the product table and not from the
    // products passed in.
    platform::logInfo("onCommerceProductsLoadSuccess");
}
void QVGoldStoreMenu::onCommerceProductsLoadFailure(const platform::Error&) { platform::logInfo("onCommerceProductsLoadFailure"); }
void QVGoldStoreMenu::reloadStats() { platform::logInfo("reloadStats"); }

void QVGoldStoreMenu::rustgateDidFinishRedeemingTransaction(const platform::TransactionPtr& transaction) {
    XKLogger::logMessage("Successful response from server for redeem transaction", "commerce");
    // The transaction may be null. The purchase event is then skipped, but the floating text and
    // the clearing below still happen.
    if (auto m = manager(); m && transaction) m->sendAdTrackerPurchaseEventForProductId(transaction->productIdentifier);
    if (willPurchaseItem) QVFloatingDialog::showCommerceProduct(*willPurchaseItem);
    else if (willPurchaseBundle) QVFloatingDialog::showCommerceBundle(*willPurchaseBundle);
    // The records are used once, so a further redemption without a new buy tap floats nothing.
    willPurchaseItem.reset();
    willPurchaseBundle.reset();
}

void QVGoldStoreMenu::rustgateDidFinishRedeemingTransactionError(const std::string& reason) {
    XKLogger::logMessage("Error trying to redeem a transaction. " + reason, "commerce");
    // The records are dropped on failure too, or the next successful redemption would float the
    // item that was not received.
    willPurchaseItem.reset();
    willPurchaseBundle.reset();
}

void QVGoldStoreMenu::didTapFreeGoldButton() {
    // The developer's gold: its button is hidden at load and nothing shows it.
    const auto overlay = QVBlockingViewController::blockingViewController();
    if (overlay) overlay->block();
    // The closure holds the overlay and not the store, so the overlay is released even if the
    // store has closed by then. addFreeGold also calls it when there is no server.
    addFreeGold(1000000, [overlay] {
        if (auto game = QVGameCommon::sharedInstance(); game && game->connectionManager()) game->connectionManager()->syncNowWithDelegate(nullptr);
        if (overlay) overlay->unblock();
    });
}

// The body carries the new total and not the increase: 500 held and an amount of 1000000 send
// hard_currency=1000500. The addition is done in 64 bits, so it cannot overflow before it is
// clamped.
std::string qvgoldstore::updateUserBody(std::int64_t gold, std::int64_t amount, const std::string& userId) {
    // Saturated: the server's field is 32 bits.
    const std::int64_t sum = std::clamp<std::int64_t>(gold + amount, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    return "hard_currency=" + std::to_string(sum) + "&is_tutorial_complete=1&user_id=" + userId + "&is_tutorial_complete=1&update_user_reason=";
}

void QVGoldStoreMenu::addFreeGold(std::int32_t amount, std::function<void()> done) {
    const auto base = XKServerConfig::sharedInstance().baseServerURL();
    if (!base) {
        platform::logWarning("QVGoldStoreMenu: no server to send the free gold to");
        // The callback runs on this path as well, because the caller is waiting for it to lift the
        // blocking overlay.
        if (done) done();
        return;
    }
    const std::string action = "update_user";
    platform::HttpRequest request;
    request.method = "POST";
    request.url = *base + "index.php/admin/" + action;
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = qvgoldstore::updateUserBody(QVUtilsCommon::gold(), amount, QVUserInfo::userId());
    platform::logInfo("Sending : (%s) %s", action.c_str(), request.body.c_str());
    // Answered on the main loop, so the sync and the overlay follow on the main thread.
    platform::HttpClient::shared().send(std::move(request), [done = std::move(done)](platform::HttpResult result) {
        // A request that fails without a response logs an empty text, and the callback still runs.
        platform::logInfo("Response : %s", result.response ? result.response->body.c_str() : "");
        if (done) done();
    });
}

// --- the sale popup ------------------------------------------------------------------------------

std::shared_ptr<QVGoldSalePopup> QVGoldSalePopup::init() {
    auto popup = create();
    // The closure holds the popup weakly, so the broadcaster's copy of it does not keep a closed
    // popup alive.
    QVBroadcaster::sharedInstance().addEventListener([weak = std::weak_ptr<QVGoldSalePopup>(popup)](const std::shared_ptr<QVEvent>&) {
        if (auto p = weak.lock()) p->update();
    }, popup, "qvMsgPrePreRender");
    return popup;
}

bool QVGoldSalePopup::shouldShowLoginPopup() { return saleActive(); }

std::string QVGoldSalePopup::eventId() {
    auto m = manager();
    if (!m || !m->saleIsActive()) return "none";
    char text[64];
    // The sale's start time serves as the event's identity, so a sale with another start time
    // counts as another event. The format drops the fraction and avoids an exponent: 1500.0 gives
    // "1500".
    std::snprintf(text, sizeof text, "%.0f", m->saleStartTimestamp());
    return text;
}

std::int32_t QVGoldSalePopup::salePercent(float fraction) {
    // Rounds to the nearest whole percent instead of cutting off: 0.25 gives 25 and 0.256 gives
    // 26.
    const double percent = std::round(static_cast<double>(fraction * 100.0f));
    // NaN and infinities become 0 here. Finite values are limited to the 32-bit range below,
    // because converting a double outside it is undefined.
    if (!std::isfinite(percent)) return 0;
    return percent >= 2147483647.0 ? std::numeric_limits<std::int32_t>::max()
           : percent <= -2147483648.0 ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(percent);
}

std::int32_t QVGoldSalePopup::salePercentObject() const {
    auto m = manager();
    return m ? salePercent(m->salePercentage()) : 0;
}

void QVGoldSalePopup::viewDidLoad() {
    QVDialog::viewDidLoad();
    qvAdoptControls(*view(), shared_from_this(), {timeWidget, salePercentLabel});
    // The percentage is set once at load; update refreshes only the time left.
    if (salePercentLabel) salePercentLabel->setTitleParameter1(Value(salePercentObject()));
    update();
}

void QVGoldSalePopup::update() {
    auto m = manager();
    // The seconds are limited as a double, before the cast, so a very distant end cannot overflow.
    // Without a manager the widget shows 0, and events that arrive before the view is loaded are
    // skipped.
    if (timeWidget && isViewLoaded()) timeWidget->setSeconds(static_cast<std::int32_t>(std::min(m ? m->saleSecondsLeft() : 0.0, 2147483647.0)));
}

void qvRegisterGoldStore() {
    static std::once_flag once;
    // The class entries and the "gold_store" action are registered on the first call only, even if
    // several threads call at once. The action builds its store through init, so the product list
    // is filled before it is shown.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVGoldStoreItemCell::staticClassInfo(), &QVGoldStoreBundleCell::staticClassInfo(),
                                                &QVGoldStoreMenu::staticClassInfo(), &QVGoldSalePopup::staticClassInfo()})
            r.registerClass(*info);
        QVErrorPopup::registerPopupActionHandler([](const std::string&) { QVGoldStoreMenu::init()->show(); }, "gold_store");
        qvRegisterAdsCells();
    });
    QVPopupManager::registerPopupClass({"QVGoldSalePopup", QVGoldSalePopup::kPopupName, &QVGoldSalePopup::showPopupWithData,
                                        &QVGoldSalePopup::eventId, &QVGoldSalePopup::shouldShowLoginPopup});
    qvRegisterLimitedTimeBundleMenu();
}
