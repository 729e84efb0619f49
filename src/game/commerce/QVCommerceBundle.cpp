/*
 * Keeps one class-wide list of bundles, rebuilt whole from a server reply, and answers questions
 * about it. A reply passes from notifyDataDownloaded to updateAvailableBundles, which parses the
 * entries, picks the limited-time bundle with the shortest unlock duration, reschedules the
 * reminder and dispatches the event; the plain broadcast comes last. A bundle looks up its product
 * row, definition row and contents on first use and keeps the result, so most getters go through
 * commerceProduct() or definition(). Time left is measured on the server clock.
 */
#include "game/commerce/QVCommerceBundle.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "game/commerce/QVCommerceProductManager.h"
#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVRowSupport.h"
#include "game/data/XKCommerceProduct.h"
#include "game/ui/QVFloatingDialog.h"
#include "kit/XKGameObject.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/LocalNotifications.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "scenegraph/QVBroadcaster.h"

PLATFORM_CLASS_IMPL(QVCommerceBundleItem, platform::Object)
PLATFORM_CLASS_IMPL(QVCommerceBundle, platform::Object)

using platform::Value;

namespace {

// An empty optional means no list has arrived yet, which differs from a list with no bundles. Each
// id in order appears once and has an entry in bundles.
struct Available {
    std::optional<std::map<std::int32_t, std::shared_ptr<QVCommerceBundle>>> bundles;
    std::vector<std::int32_t> order;  // product ids as the list named them first
    std::shared_ptr<QVCommerceBundle> firstExpiring;
};
Available& available() {
    // Created on first use and never deleted, so it outlives static objects that may still ask for
    // it at exit.
    static Available* a = new Available;
    return *a;
}

std::int32_t int32Of(const platform::Dictionary& d, std::string_view key) {
    // Clamped before narrowing: 3000000000 becomes 2147483647 instead of wrapping to a negative
    // number.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(xkrow::integer(d, key), INT32_MIN, INT32_MAX));
}

// A leading integer as the text reads, blanks first skipped; nothing for a piece without digits.
std::optional<std::int32_t> leadingInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Remembers where the sign would stand, because i has moved past it by the time the value is
    // negated.
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Checked after the sign, so a lone "-" yields nothing, while " 12abc" yields 12.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    // A long run of digits grows a floating value rather than overflowing an integer; narrowing to
    // 32 bits is left to the last step.
    long double v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) v = v * 10 + (text[i] - '0');
    if (text[start] == '-') v = -v;
    return platform::saturatingInt32(static_cast<double>(v));
}

}  // namespace

// --- items ----------------------------------------------------------------------------------------

std::shared_ptr<QVCommerceBundleItem> QVCommerceBundleItem::initWithItemStaticObject(std::shared_ptr<QVItemStaticObject> item, std::int32_t amount) {
    auto i = std::make_shared<QVCommerceBundleItem>();
    i->item_ = std::move(item);
    i->amount_ = amount;
    return i;
}

std::string QVCommerceBundleItem::debugDescription() const {
    // A missing item is written as id 0.
    return std::to_string(item_ ? item_->objectID : 0) + ":" + std::to_string(amount_);
}

std::vector<std::shared_ptr<QVCommerceBundleItem>> QVCommerceBundle::parseBundleJson(const std::string& text) {
    // Dropping braces and quotes turns {"12": 3, "40":1} into 12: 3, 40:1, which then splits on
    // commas and colons; leadingInt skips the blanks that remain. Nested objects are flattened by
    // this.
    std::string rest;
    for (char c : text)
        if (c != '{' && c != '}' && c != '"') rest += c;
    std::vector<std::shared_ptr<QVCommerceBundleItem>> items;
    // "{}" ends here with no items and no warning; without this check the loop would log one empty
    // piece.
    if (rest.empty()) return items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = rest.find(',', from);
        const std::string piece = rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::size_t colon = piece.find(':');
        // Without a colon the whole piece is read as the id; the test below still rejects it,
        // since the amount is missing.
        const auto id = leadingInt(piece.substr(0, colon));
        auto item = id ? XKStaticObject::lookupObjectById<QVItemStaticObject>(*id) : nullptr;
        if (colon == std::string::npos || !item) {
            platform::logWarning("[commerce] bundle contents: left out \"%s\" (%s)", piece.c_str(),
                                 colon == std::string::npos ? "no amount" : "no such item");
        } else {
            // An amount that does not start with a number counts as 0 and the item stays in the
            // list.
            items.push_back(QVCommerceBundleItem::initWithItemStaticObject(std::move(item), leadingInt(piece.substr(colon + 1)).value_or(0)));
        }
        // Tested only after the piece is handled, so the text behind the last comma is read too.
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return items;
}

// --- one bundle -----------------------------------------------------------------------------------

std::shared_ptr<QVCommerceBundle> QVCommerceBundle::initWithDictionary(const Value& entry) {
    if (!entry.isDictionary()) return nullptr;
    const platform::Dictionary& d = entry.dictionary();
    auto b = std::make_shared<QVCommerceBundle>();
    b->commerceProductId = int32Of(d, "commerce_product_id");
    // A null id counts as none: the bundle is offered for good.
    const Value* bundle = d.find("commerce_bundle_id");
    b->isAlwaysAvailable = !bundle || bundle->isNull();
    // Stays 0 without a bundle row, and definition() then skips its lookup.
    b->bundleId = b->isAlwaysAvailable ? 0 : int32Of(d, "commerce_bundle_id");
    b->lastUnlocked = xkrow::real(d, "last_unlocked");
    // Zero puts the unlock at the start of Unix time, so a limited bundle of ordinary duration
    // reads as run out rather than carrying a NaN or infinity into the time sums.
    if (!std::isfinite(b->lastUnlocked)) b->lastUnlocked = 0;
    if (const Value* p = d.find("player_id"); p && !p->isNull()) b->playerId = p->isString() ? p->string() : xkrow::text(d, "player_id");
    b->purchaseCount = int32Of(d, "purchase_count");
    return b;
}

std::shared_ptr<XKCommerceProduct> QVCommerceBundle::commerceProduct() {
    if (!productLooked_) {
        // Set before the lookup so that a failed one is remembered as well: a product row that
        // appears later is not picked up by this bundle object.
        productLooked_ = true;
        product_ = XKStaticObject::lookupObjectById<XKCommerceProduct>(commerceProductId);
    }
    return product_;
}

std::shared_ptr<QVCommerceBundleStaticObject> QVCommerceBundle::definition() {
    if (!definitionLooked_) {
        definitionLooked_ = true;
        // An always available bundle has no row to find. Its definition stays null, which makes
        // its unlock duration 0.
        if (!isAlwaysAvailable) definition_ = XKStaticObject::lookupObjectById<QVCommerceBundleStaticObject>(bundleId);
    }
    return definition_;
}

const std::vector<std::shared_ptr<QVCommerceBundleItem>>& QVCommerceBundle::items() {
    if (!items_) {
        // Filled with an empty list first, so a bundle without a product is not parsed again. The
        // product's own items come before the guild gift items, and the returned reference lives
        // only as long as the bundle.
        items_.emplace();
        if (const auto p = commerceProduct()) {
            *items_ = parseBundleJson(p->itemBundleJson);
            for (auto& i : parseBundleJson(p->guildGiftBundleJson)) items_->push_back(std::move(i));
        }
    }
    return *items_;
}

// The call to commerceProduct() also fills product_, so it must come before product_ is read; the
// getters below rely on the same order.
std::int32_t QVCommerceBundle::usdCost() { return commerceProduct() ? product_->usdCost : 0; }
std::int32_t QVCommerceBundle::goldCost() { return commerceProduct() ? product_->goldCost : 0; }
std::string QVCommerceBundle::appStoreKey() { return commerceProduct() ? product_->appStoreKey() : std::string(); }
std::int32_t QVCommerceBundle::actualAmount() { return commerceProduct() ? product_->actualAmount() : 0; }
bool QVCommerceBundle::cantBeOnSale() { return commerceProduct() && product_->cantBeOnSale; }
std::int32_t QVCommerceBundle::groupId() { return commerceProduct() ? product_->groupId : 0; }
std::int32_t QVCommerceBundle::groupDisplayOrder() { return commerceProduct() ? product_->groupDisplayOrder : 0; }
std::string QVCommerceBundle::popupTitle() { return commerceProduct() ? product_->popupTitle : std::string(); }
std::string QVCommerceBundle::popupSubtitle() { return commerceProduct() ? product_->popupSubtitle : std::string(); }
std::string QVCommerceBundle::popupDescription() { return commerceProduct() ? product_->popupDescription : std::string(); }
std::string QVCommerceBundle::popupTabText() { return commerceProduct() ? product_->popupTabText : std::string(); }

double QVCommerceBundle::unlockDurationHours() { return definition() ? definition_->unlockDurationHours : 0; }

bool QVCommerceBundle::isLimitedTime() { return unlockDurationHours() > 0 && !isAlwaysAvailable; }

double QVCommerceBundle::limitedSecondsLeft() {
    // With 24 hours, unlocked 3600 seconds ago, 86400 - 3600 leaves 82800. A duration of 0 gives 0
    // for a past unlock too, so ask isLimitedTime() before taking 0 as run out.
    const double left = unlockDurationHours() * 3600.0 - (qvrow::serverNow() - lastUnlocked);
    return std::isfinite(left) && left > 0 ? left : 0;
}

float QVCommerceBundle::saleUsdCost() {
    const auto manager = QVCommerceProductManager::sharedInstance();
    // A usdCost of 20 with a bonus of 25 gives 20 * 0.75 - 0.01 = 14.99.
    return static_cast<float>(static_cast<double>(usdCost()) * (1.0 + static_cast<double>(manager->saleBonus()) * -0.01) - 0.01);
}

float QVCommerceBundle::currentUsdCost() {
    const auto manager = QVCommerceProductManager::sharedInstance();
    if (manager->saleIsActive() && !cantBeOnSale()) return saleUsdCost();
    return static_cast<float>(static_cast<double>(usdCost()) - 0.01);
}

double QVCommerceBundle::expireNotificationSecondsFromNow() {
    const double hours = definition() ? definition_->expireNotificationRemainingHours : 0;
    // With 5 hours left and a reminder due 2 hours before the end, this gives 10800 seconds. It
    // turns negative once that moment has passed; a non-finite setting counts as 0 hours, which
    // puts the reminder at the end itself.
    return limitedSecondsLeft() - (std::isfinite(hours) ? hours : 0) * 3600.0;
}

std::string QVCommerceBundle::imagePath() { return "images/Items/" + (commerceProduct() ? product_->baseCacheKey : std::string()) + ".png"; }

std::string QVCommerceBundle::description() const {
    // Being const, this cannot fill the lazy product_, so it uses a product already found or looks
    // one up without keeping it.
    const auto p = product_ ? product_ : XKStaticObject::lookupObjectById<XKCommerceProduct>(commerceProductId);
    return "[" + std::to_string(bundleId) + "] " + std::to_string(p ? p->groupId : 0) + "," + std::to_string(p ? p->groupDisplayOrder : 0);
}

// --- the list -------------------------------------------------------------------------------------

void QVCommerceBundle::notifyDataDownloaded(const Value& reply, int) {
    if (!reply.isDictionary()) return;
    const Value* list = reply.find("available_bundles");
    // A reply without the array leaves the current list alone, whereas an empty array replaces it
    // with an empty list.
    if (!list || !list->isArray()) return;
    // Runs before the broadcast so that listeners asking for the bundles get the new list.
    updateAvailableBundles(list->array());
    QVUtilsCommon::quickBroadcast("qvMsgAvailableBundlesChanged");
}

void QVCommerceBundle::updateAvailableBundles(const platform::Array& entries) {
    auto& a = available();
    // From here on a list exists, even if no entry proves usable.
    a.bundles.emplace();
    a.order.clear();
    a.firstExpiring.reset();
    for (const auto& entry : entries) {
        auto bundle = initWithDictionary(entry);
        if (!bundle) {
            platform::logWarning("[commerce] available bundles: an entry that is not a dictionary is left out");
            continue;
        }
        // The earlier of two equal durations stays first.
        if (bundle->isLimitedTime() && (!a.firstExpiring || bundle->unlockDurationHours() < a.firstExpiring->unlockDurationHours()))
            a.firstExpiring = bundle;
        // For products 7, 9, 7 the order is 7, 9, while the map keeps the third entry for 7. The
        // id must be tested before the assignment below adds it.
        if (!a.bundles->count(bundle->commerceProductId)) a.order.push_back(bundle->commerceProductId);
        (*a.bundles)[bundle->commerceProductId] = bundle;
    }
    // Needs the finished map and order, because it reads the bundles back through
    // getAvailableCommerceBundles().
    updateBundleLocalNotifications();
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgAvailableBundlesUpdatedEvent::initWithAvailableBundles(*getAvailableCommerceBundles()));
}

void QVCommerceBundle::updateBundleLocalNotifications() {
    auto notifications = platform::LocalNotifications::shared();
    // Only the reminder of this list is replaced; other features' notifications stay.
    for (const auto& n : notifications->scheduledLocalNotifications())
        if (const Value* kind = n.userInfo.find(kNotificationKindKey); kind && kind->isString() && kind->string() == kNotificationKind)
            notifications->cancelLocalNotification(n);
    std::shared_ptr<QVCommerceBundle> next;
    double delay = 0;
    for (const auto& bundle : getAvailableCommerceBundles().value_or(std::vector<std::shared_ptr<QVCommerceBundle>>{})) {
        const auto def = bundle->definition();
        // This also passes over always available bundles, which have no definition.
        if (!def || !def->expireNotificationEnabled) continue;
        const double d = bundle->expireNotificationSecondsFromNow();
        // A reminder whose time has passed is none.
        if (!(d > 0)) continue;
        // Only one reminder is scheduled, for the smallest delay; on a tie the bundle listed first
        // keeps it.
        if (!next || d < delay) {
            next = bundle;
            delay = d;
        }
    }
    // With nothing due, the earlier reminder stays cancelled.
    if (!next) return;
    platform::LocalNotification n;
    // The delay came from the server clock but is added to the device's wall time, so a difference
    // between the two clocks does not change the wait.
    n.fireDate = platform::Date::fromUnix(platform::Clock::shared()->wallTime() + delay);
    n.alertBody = next->definition()->expireNotificationText;
    // The mark by which the next call finds and cancels this reminder.
    n.userInfo.set(kNotificationKindKey, Value(kNotificationKind));
    notifications->scheduleLocalNotification(n);
}

std::optional<std::vector<std::shared_ptr<QVCommerceBundle>>> QVCommerceBundle::getAvailableCommerceBundles() {
    const auto& a = available();
    if (!a.bundles) return std::nullopt;
    std::vector<std::shared_ptr<QVCommerceBundle>> out;
    out.reserve(a.order.size());
    // at() finds each id, since updateAvailableBundles fills the map and the order in the same
    // pass. The vector is a new one, but the bundles in it are shared.
    for (std::int32_t id : a.order) out.push_back(a.bundles->at(id));
    return out;
}

std::vector<std::shared_ptr<QVCommerceBundle>> QVCommerceBundle::getAvailableCommerceBundlesWithGroupId(std::int32_t groupId) {
    std::vector<std::shared_ptr<QVCommerceBundle>> out;
    // Before the first list this gives an empty result. A bundle without a product has group 0 and
    // is found under that id.
    for (const auto& b : getAvailableCommerceBundles().value_or(std::vector<std::shared_ptr<QVCommerceBundle>>{}))
        if (b->groupId() == groupId) out.push_back(b);
    return out;
}

std::shared_ptr<QVCommerceBundle> QVCommerceBundle::commerceBundleWithCommerceProductId(std::int32_t productId) {
    const auto& a = available();
    if (!a.bundles) return nullptr;
    const auto it = a.bundles->find(productId);
    return it == a.bundles->end() ? nullptr : it->second;
}

bool QVCommerceBundle::isCommerceProductAvailable(const XKCommerceProduct& product) {
    if (product.type == "gold") return true;
    if (product.type != "bundle") return false;
    const auto bundle = commerceBundleWithCommerceProductId(product.objectID);
    if (!bundle) return false;
    // Worked out on each call, so a bundle that runs out is refused even while it is still in the
    // list.
    const bool expired = bundle->isLimitedTime() && bundle->limitedSecondsLeft() <= 0;
    return !expired || bundle->isAlwaysAvailable;
}

// Changes only with a new list; null when that list held no limited-time bundle.
std::shared_ptr<QVCommerceBundle> QVCommerceBundle::getFirstExpiringCommerceBundle() { return available().firstExpiring; }

void QVCommerceBundle::resetForTesting() {
    auto& a = available();
    // Back to no list at all, not to an empty one. A reminder already scheduled is left in place.
    a.bundles.reset();
    a.order.clear();
    a.firstExpiring.reset();
}

// The floating texts' bundle entry lives here: their folder cannot see the bundles.
void QVFloatingDialog::showCommerceBundle(QVCommerceBundle& bundle) {
    std::vector<std::pair<std::shared_ptr<QVItemStaticObject>, std::int32_t>> items;
    for (const auto& item : bundle.items())
        if (item) items.emplace_back(item->itemStaticObject(), item->amount());
    showPurchase(static_cast<double>(bundle.actualAmount()), items);
}
