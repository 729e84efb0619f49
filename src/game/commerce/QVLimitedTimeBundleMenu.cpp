/*
 * Runs the bundle dialog and fills the cells that list a bundle's contents. A bundle enters
 * through setCommerceBundle, which has to come before the view loads, because the group it
 * collects decides both the configuration and the tabs. From then on selectedCommerceBundle is the
 * shared state: texts, cells, countdown and purchase all read it, and selectTab replaces it and
 * redraws. A buy tap first has the manager check the product, then hides the dialog and starts the
 * purchase; the redeem callback later shows what was bought.
 */
#include "game/commerce/QVLimitedTimeBundleMenu.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>

#include "game/commerce/QVCommerceBundle.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVMenuSupport.h"
#include "game/session/QVChatLinks.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/XKLog.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKLocalizer.h"

using platform::Value;

namespace {

// Looks a configuration up and logs a missing one by name; the result can still be null, so
// callers test it before use.
XKConfigurationPtr named(const char* name) {
    auto c = XKConfiguration::configurationNamed(name);
    if (!c) platform::logError("QVLimitedTimeBundleMenu: no configuration \"%s\"", name);
    return c;
}

// Whole seconds for the time widget, with the fraction dropped: 59.9 gives 59, and an offer that
// has run out gives 0 instead of a negative time.
std::int32_t secondsLeft(double seconds) {
    // The negated test also catches NaN, which compares false with everything and must not reach
    // the cast below.
    if (!(seconds > 0)) return 0;
    // The limit is tested before the cast, since converting a double outside the int32 range is
    // undefined. 3000000000 seconds gives 2147483647.
    return seconds >= 2147483647.0 ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(seconds);
}

void describeQVLimitedTimeBundleCell(platform::ClassInfo& i) {
    using C = QVLimitedTimeBundleCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, amountLabel);
    XK_PROPERTY(i, C, amountBackground);
    XK_PROPERTY(i, C, itemInfoButton);
    i.addProperty(xk::wrappedProperty("nameLocation", &C::nameLocation));
    i.addProperty(xk::wrappedProperty("nameLocationOffset", &C::nameLocationOffset));
    i.addMethod("didTapItemInfoButton:", platform::bindMethod(&C::didTapItemInfoButton));
}

void describeQVLimitedTimeBundleMenu(platform::ClassInfo& i) {
    using M = QVLimitedTimeBundleMenu;
    XK_PROPERTY(i, M, subtitleLabel);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, tabTextLabel);
    XK_PROPERTY(i, M, noThanksButton);
    XK_PROPERTY(i, M, buyButton);
    XK_PROPERTY(i, M, timeWidget);
    XK_PROPERTY(i, M, bundleImageView);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, multiTabPanelImageView);
    XK_PROPERTY(i, M, multiTabFirstButton);
    XK_PROPERTY(i, M, multiTabMiddleButton);
    XK_PROPERTY(i, M, multiTabLastButton);
    XK_PROPERTY(i, M, multiTabFirstLabel);
    XK_PROPERTY(i, M, multiTabMiddleLabel);
    XK_PROPERTY(i, M, multiTabLastLabel);
    i.addMethod("initWithCommerceBundle:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        // A missing argument, a plain value or an object of another class becomes null.
        // setCommerceBundle ignores null without using up its single set-up, so a later call can
        // still supply the bundle.
        if (auto* m = dynamic_cast<M*>(&self))
            m->setCommerceBundle(!a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVCommerceBundle>(a[0].object()) : nullptr);
        return {};
    });
    i.addMethod("didTapBuyButton:", platform::bindMethod(&M::didTapBuyButton));
    i.addMethod("didTapNoThanksButton:", platform::bindMethod(&M::didTapNoThanksButton));
    i.addMethod("didTapFirstTabButton:", platform::bindMethod(&M::didTapFirstTabButton));
    i.addMethod("didTapMiddleTabButton:", platform::bindMethod(&M::didTapMiddleTabButton));
    i.addMethod("didTapLastTabButton:", platform::bindMethod(&M::didTapLastTabButton));
    qvAddCloneMethod<M>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVLimitedTimeBundleCell, QVCollectionViewCell, describeQVLimitedTimeBundleCell)
PLATFORM_CLASS_IMPL_WITH(QVLimitedTimeBundleMenu, XKDialog, describeQVLimitedTimeBundleMenu)

// --- a bundle item -------------------------------------------------------------------------------

void QVLimitedTimeBundleCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    const auto self = sharedAs<QVLimitedTimeBundleCell>();
    qvAdoptControls(*contentView(), self, {amountBackground, itemImageView, nameLabel, amountLabel, itemInfoButton});
    targetButtons(*contentView(), self);
}

void QVLimitedTimeBundleCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t count) {
    // Cells are reused, so each view below is set for both outcomes; a view left alone would keep
    // the look of the previous item.
    itemStaticObject = item;
    amount = count;
    // Without an item the image gets no path at all, and the name below becomes empty.
    if (itemImageView) itemImageView->setImagePath(item ? std::optional<std::string>(item->imagePath()) : std::nullopt);
    if (nameLabel) nameLabel->setTitle(item ? upper(item->displayName) : std::string());
    // The label and its background follow the same test: an amount of 3 shows both with "x3", an
    // amount of 0 hides both.
    setShown(amountLabel, amount >= 1);
    setShown(amountBackground, amount >= 1);
    if (amountLabel && amount >= 1) amountLabel->setTitle("x" + std::to_string(amount));
    // Only crates have contents to open, so only they get the info button.
    const bool info = item && (item->isItemCrate() || item->type == "commandercrate");
    setShown(itemInfoButton, info);
    // The name moves aside when the info button is shown and goes back when it is not, because a
    // reused cell may come from the other case.
    if (nameLabel) nameLabel->setLocation(info ? nameLocationOffset : nameLocation);
}

void QVLimitedTimeBundleCell::didTapItemInfoButton() {
    platform::logInfo("didTapItemInfoButton");
    if (!itemStaticObject) return;
    if (itemStaticObject->type == "commandercrate") {
        const auto localizer = XKLocalizer::sharedInstance();
        // Without a localizer the key itself is the title, as it is readable English.
        const std::string title = localizer ? localizer->localizeString("AVAILABLE COMMANDERS") : std::string("AVAILABLE COMMANDERS");
        QVCommanderCrateInfoMenu::initWithItem(itemStaticObject, title, nullptr, true)->show();
    } else {
        QVItemCrateInfoMenu::initWithItem(itemStaticObject)->show();
    }
}

// --- the offer -----------------------------------------------------------------------------------

bool& QVLimitedTimeBundleMenu::limitedTimeBundleMenuShown() {
    // A static inside the function lives for the whole run and is created on first use. Returning
    // a reference lets callers both read and set the one flag.
    static bool shown = false;
    return shown;
}

bool& QVLimitedTimeBundleMenu::offeredByTheGame() {
    static bool offered = false;
    return offered;
}

bool QVLimitedTimeBundleMenu::shouldShowLoginPopup() { return QVCommerceBundle::hasLimitedTimeBundleAvailable(); }

void QVLimitedTimeBundleMenu::showPopupWithData(const Value& data) {
    // The payload is untyped, so it is checked twice: it must hold an object, and that object must
    // be a bundle. Anything else leaves the pointer null and no dialog opens.
    const auto bundle = data.isObject() ? std::dynamic_pointer_cast<QVCommerceBundle>(data.object()) : nullptr;
    if (bundle) initWithCommerceBundle(bundle)->show();
}

std::shared_ptr<QVLimitedTimeBundleMenu> QVLimitedTimeBundleMenu::initWithCommerceBundle(const std::shared_ptr<QVCommerceBundle>& bundle) {
    // The dialog must already be owned by a shared pointer when the bundle is set, because
    // setCommerceBundle hands out shared references to it. That is why this work is not done in a
    // constructor.
    auto m = create();
    m->setCommerceBundle(bundle);
    return m;
}

std::shared_ptr<QVLimitedTimeBundleMenu> QVLimitedTimeBundleMenu::debugCloneDialog() const {
    // A clone repeats the whole set-up for the bundle now selected, so it opens on the current
    // tab's bundle and becomes the manager's delegate in place of this dialog.
    return selectedCommerceBundle ? initWithCommerceBundle(selectedCommerceBundle) : create();
}

void QVLimitedTimeBundleMenu::setCommerceBundle(const std::shared_ptr<QVCommerceBundle>& bundle) {
    // Only the first real bundle is taken. A second pass would register the frame listener again
    // and swap the group under tabs already built; later changes go through selectTab.
    if (setUp_ || !bundle) return;
    setUp_ = true;
    if (const auto all = QVCommerceBundle::getAvailableCommerceBundles())
        for (const auto& b : *all)
            if (b) platform::logInfo("%s", b->description().c_str());
    const auto self = sharedAs<QVLimitedTimeBundleMenu>();
    QVBroadcaster::sharedInstance().addEventListener(&QVLimitedTimeBundleMenu::onPreRender, self, QVMsgPreRenderEvent::kType);
    // The manager has one delegate, so the newest dialog replaces the former one and receives the
    // purchase results from here on.
    if (auto m = QVCommerceProductManager::sharedInstance()) m->delegate = self;
    selectedCommerceBundle = bundle;
    // A group id of 0 or less means a bundle on its own. commerceBundles then stays empty, which
    // the rest of the class reads as the single layout without tabs.
    if (bundle->groupId() > 0) {
        commerceBundles = QVCommerceBundle::getAvailableCommerceBundlesWithGroupId(bundle->groupId());
        // A stable sort keeps bundles of equal display order in the order the list gave them, so
        // tabs do not change places between openings. Orders 2, 1, 1 become 1, 1, 2 with the two
        // 1s as they were.
        std::stable_sort(commerceBundles.begin(), commerceBundles.end(),
                         [](const auto& a, const auto& b) { return a->groupDisplayOrder() < b->groupDisplayOrder(); });
        // The given bundle's own tab is the one marked active.
        const auto at = std::find(commerceBundles.begin(), commerceBundles.end(), bundle);
        // The search compares pointers, not contents. A bundle found at position 1 makes the
        // middle tab active.
        if (at != commerceBundles.end()) selectedIndex = static_cast<std::int32_t>(std::min<std::ptrdiff_t>(at - commerceBundles.begin(), 2));
    }
    limitedTimeBundleMenuShown() = true;
}

QVLimitedTimeBundleMenu::~QVLimitedTimeBundleMenu() {
    // The collection view is shared and may outlive the dialog, so it is told to forget its data
    // source and delegate here.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

XKConfigurationPtr QVLimitedTimeBundleMenu::defaultConfiguration() const {
    // Reads the group to choose the layout, so the bundle must be set before the configuration is
    // asked for. If the named configuration does not exist, the base dialog's default is used.
    if (auto c = XKConfiguration::configurationNamed(commerceBundles.empty() ? kSingleConfiguration : kMultiConfiguration)) return c;
    return XKDialog::defaultConfiguration();
}

void QVLimitedTimeBundleMenu::adoptOutlets() {
    qvAdoptControls(*view(), shared_from_this(),
                    {bundleImageView, multiTabPanelImageView, multiTabFirstButton, multiTabMiddleButton, multiTabLastButton, multiTabFirstLabel,
                     multiTabMiddleLabel, multiTabLastLabel, subtitleLabel, descriptionLabel, tabTextLabel, collectionView, timeWidget,
                     noThanksButton, buyButton});
    targetButtons(*view(), shared_from_this());
}

void QVLimitedTimeBundleMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVLimitedTimeBundleMenu>();
    adoptOutlets();
    const std::size_t n = commerceBundles.size();
    // Both arrays run in tab order, so index i means the same tab here, in commerceBundles and in
    // selectedIndex.
    const std::shared_ptr<QVButton> buttons[] = {multiTabFirstButton, multiTabMiddleButton, multiTabLastButton};
    const std::shared_ptr<XKLabel> labels[] = {multiTabFirstLabel, multiTabMiddleLabel, multiTabLastLabel};
    for (std::size_t i = 0; i < 3; ++i) {
        // With two bundles the first and middle tabs are shown and the last is hidden. With none
        // all three are hidden, and this loop is the only place that does it, since refreshView
        // skips updateTabs then.
        const bool shown = i < n;
        setShown(buttons[i], shown);
        setShown(labels[i], shown);
        if (!shown) continue;
        // Reached only for i below n, which keeps the index inside the vector. Label and button
        // get the same text, as one stands in for the other when the active tab changes.
        const std::string text = parseTabText(*commerceBundles[i]);
        if (labels[i]) labels[i]->setTitle(text);
        if (buttons[i]) buttons[i]->setTitle(text);
    }
    setShown(multiTabPanelImageView, n > 0);
    if (collectionView) {
        // The source and delegate are set before the reload, which asks them for the counts and
        // cells.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    // Comes after the loop above, which shows label and button of a tab together; updateTabs then
    // leaves just one of the two visible.
    refreshView();
    // Called by hand once so that the countdown is right from the start, without waiting for the
    // next frame event.
    onPreRender(*QVEvent::create(QVMsgPreRenderEvent::kType));
}

std::string QVLimitedTimeBundleMenu::usdCostString(QVCommerceBundle& bundle) {
    char text[64];
    // Two decimals at all times, so a price of 5 reads "$5.00"; snprintf cuts the text at the
    // buffer's size instead of running past it.
    std::snprintf(text, sizeof text, "$%.02f", static_cast<double>(bundle.currentUsdCost()));
    return text;
}

std::string QVLimitedTimeBundleMenu::parseTabText(QVCommerceBundle& bundle) const {
    const std::string price = usdCostString(bundle);
    const std::string tab = bundle.popupTabText();
    // A tab without its own text shows the bare price. Otherwise each "{price}" is filled in:
    // "ONLY {price}" at 4.99 becomes "ONLY $4.99".
    return tab.empty() ? price : platform::replaceAll(tab, "{price}", price);
}

void QVLimitedTimeBundleMenu::refreshView() {
    // Safe to call early, as nothing happens until the view is loaded; viewDidLoad calls it again
    // at that point.
    if (!isViewLoaded() || !selectedCommerceBundle) return;
    auto& bundle = *selectedCommerceBundle;
    setTitle(upper(bundle.popupTitle()));
    updateSubtitleLabel();
    if (!commerceBundles.empty()) updateTabs();
    if (descriptionLabel) descriptionLabel->setTitle(upper(bundle.popupDescription()));
    if (tabTextLabel) tabTextLabel->setTitle(upper(bundle.popupTabText()));
    if (buyButton) buyButton->setPrice(bundle.currentUsdCost());
    if (bundleImageView) bundleImageView->setImagePath(bundle.imagePath());
}

void QVLimitedTimeBundleMenu::updateSubtitleLabel() {
    if (!subtitleLabel || !selectedCommerceBundle) return;
    // The replacements work on the raw subtitle, where the placeholders are still in lower case.
    const std::map<std::string, std::string> replacements = {{"{price}", usdCostString(*selectedCommerceBundle)}, {"{!}", "!"}};
    // Runs are added one by one below, so the old ones go first; otherwise each tab change would
    // append another subtitle to the last.
    subtitleLabel->removeFormatRuns();
    for (const auto& run : QVTextRun::createTextRunsFromStringWithFormat(selectedCommerceBundle->popupSubtitle(), qvlinks::bracedMatches,
                                                                           replacements, XKConfiguration::configurationNamed(kSubtitleRunConfiguration))) {
        // Upper case is applied only after the placeholders are replaced, because "{PRICE}" would
        // no longer match the key "{price}".
        run->setText(upper(run->text()));
        subtitleLabel->addFormatRun(run);
    }
}

void QVLimitedTimeBundleMenu::updateTabs() {
    const std::size_t n = commerceBundles.size();
    // The clamp keeps the index inside the three panel names below, whatever value the public
    // field holds.
    const std::size_t selected = static_cast<std::size_t>(std::clamp(selectedIndex, 0, 2));
    static const char* const kPanels[] = {kFirstTabActive, kMiddleTabActive, kLastTabActive};
    if (multiTabPanelImageView)
        if (auto c = named(kPanels[selected])) xkSetConfiguration(multiTabPanelImageView, c);
    const std::shared_ptr<QVButton> buttons[] = {multiTabFirstButton, multiTabMiddleButton, multiTabLastButton};
    const std::shared_ptr<XKLabel> labels[] = {multiTabFirstLabel, multiTabMiddleLabel, multiTabLastLabel};
    // The active tab shows its label; the others their buttons.
    for (std::size_t i = 0; i < 3; ++i) {
        // With three bundles and the middle one selected, the first and last buttons and the
        // middle label are visible. The active tab has no button, so it cannot be tapped again.
        setShown(buttons[i], i < n && i != selected);
        setShown(labels[i], i < n && i == selected);
    }
}

void QVLimitedTimeBundleMenu::selectTab(std::int32_t index) {
    // Anything above 2 counts as the last tab, and the test below then rejects tabs the group does
    // not fill: in a group of two, index 5 becomes 2 and is ignored.
    index = std::min(index, 2);
    if (index < 0 || static_cast<std::size_t>(index) >= commerceBundles.size()) return;
    selectedIndex = index;
    // Must change before the reload, because the item count and the cells are read from the
    // selected bundle.
    selectedCommerceBundle = commerceBundles[static_cast<std::size_t>(index)];
    if (collectionView) {
        collectionView->reloadData();
        // A shorter or longer list starts at its top again. An empty bundle has no item at {0, 0}
        // to scroll to, hence the test.
        if (!selectedCommerceBundle->items().empty()) collectionView->scrollToItemAtIndexPath({0, 0}, platform::ui::ScrollPosition::Top, false);
    }
    refreshView();
}

void QVLimitedTimeBundleMenu::onPreRender(QVEvent&) {
    // Runs on each pre-render event and recomputes the time from the bundle, so the display needs
    // no counter of its own and follows a tab change at once.
    if (timeWidget && isViewLoaded() && selectedCommerceBundle) timeWidget->setSeconds(secondsLeft(selectedCommerceBundle->limitedSecondsLeft()));
}

int QVLimitedTimeBundleMenu::numberOfItemsInSection(platform::ui::CollectionView&, int) {
    return selectedCommerceBundle ? static_cast<int>(selectedCommerceBundle->items().size()) : 0;
}

std::shared_ptr<platform::ui::CollectionViewCell> QVLimitedTimeBundleMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView || !selectedCommerceBundle) return nullptr;
    const auto& items = selectedCommerceBundle->items();
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    if (path.item < 0 || static_cast<std::size_t>(path.item) >= items.size()) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVLimitedTimeBundleCell::staticClassInfo(), path);
    const auto& entry = items[static_cast<std::size_t>(path.item)];
    if (auto c = std::dynamic_pointer_cast<QVLimitedTimeBundleCell>(cell); c && entry) c->setItemStaticObject(entry->itemStaticObject(), entry->amount());
    return cell;
}

void QVLimitedTimeBundleMenu::didTapBuyButton() {
    auto manager = QVCommerceProductManager::sharedInstance();
    // One check at a time: a second tap before the answer sends nothing.
    if (!manager || !selectedCommerceBundle || checking_) return;
    checking_ = true;
    // The bundle shown at the tap is the one bought, whichever tab shows when the check returns.
    const auto bundle = selectedCommerceBundle;
    // Key and amount are copied at the tap and travel with the callback, so the product checked is
    // also the product bought.
    const std::string key = bundle->appStoreKey();
    const std::int32_t amount = bundle->actualAmount();
    // The callbacks hold the dialog and the manager weakly, so a check that is still out does not
    // keep either of them alive.
    std::weak_ptr<QVLimitedTimeBundleMenu> weak = sharedAs<QVLimitedTimeBundleMenu>();
    std::weak_ptr<QVCommerceProductManager> weakManager = manager;
    manager->validatePurchases(
        key,
        [weak, weakManager, bundle, key, amount] {
            auto self = weak.lock();
            // If the dialog is gone by the time the check succeeds, nothing is purchased.
            if (!self) return;
            self->checking_ = false;
            // Kept for the redeem callback, which arrives later, when another tab may be selected.
            self->purchasedCommerceBundle_ = bundle;
            self->hide();
            // The purchase starts after the dialog is hidden; the local shared pointer keeps the
            // dialog alive until this block ends.
            if (auto m = weakManager.lock()) m->purchaseCommerceProduct(key, amount);
        },
        [weak] {
            // The flag is cleared so the button works again. The alert does not depend on the
            // dialog and appears even if it is gone.
            if (auto self = weak.lock()) self->checking_ = false;
            QVUtilsCommon::showAlert("In-App Purchase Unavailable",
                                     "Please check that you're connected to a network and enable In-App Purchases under\n Settings > General > Restrictions.",
                                     "OK");
        });
}

void QVLimitedTimeBundleMenu::onCommerceProductsLoadSuccess(const std::vector<std::shared_ptr<XKCommerceProduct>>&) {
    platform::logInfo("onCommerceProductsLoadSuccess");
}
void QVLimitedTimeBundleMenu::onCommerceProductsLoadFailure(const platform::Error&) { platform::logInfo("onCommerceProductsLoadFailure"); }
void QVLimitedTimeBundleMenu::reloadStats() { platform::logInfo("reloadStats"); }

void QVLimitedTimeBundleMenu::rustgateDidFinishRedeemingTransaction(const platform::TransactionPtr& transaction) {
    XKLogger::logMessage("Successful response from server for redeem transaction", "commerce");
    if (auto m = QVCommerceProductManager::sharedInstance(); m && transaction) m->sendAdTrackerPurchaseEventForProductId(transaction->productIdentifier);
    // Prefers the bundle recorded by the checked tap. A transaction redeemed without such a tap
    // falls back to the bundle on show.
    if (const auto& bought = purchasedCommerceBundle_ ? purchasedCommerceBundle_ : selectedCommerceBundle) QVFloatingDialog::showCommerceBundle(*bought);
}

void QVLimitedTimeBundleMenu::rustgateDidFinishRedeemingTransactionError(const std::string& reason) {
    XKLogger::logMessage("Error trying to redeem a transaction. " + reason, "commerce");
}

void qvRegisterLimitedTimeBundleMenu() {
    static std::once_flag once;
    // The classes are registered once however often this function is called; the popup entry below
    // is handed over on each call.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVLimitedTimeBundleCell::staticClassInfo());
        r.registerClass(QVLimitedTimeBundleMenu::staticClassInfo());
    });
    QVPopupManager::registerPopupClass({"QVLimitedTimeBundleMenu", QVLimitedTimeBundleMenu::kPopupName, &QVLimitedTimeBundleMenu::showPopupWithData,
                                        nullptr, &QVLimitedTimeBundleMenu::shouldShowLoginPopup});
}
