#pragma once
// The bundles the server offers this player now: store products of type "bundle" joined with their
// bundle rows. The list is kept class-wide and replaced whole by each reply that carries one; it
// names the limited-time bundle the HUD and the start-up offer show, schedules the reminder before
// a bundle expires, and answers the stores: a group's bundles, whether a product may be listed,
// what a bundle holds and what it costs now.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class QVCommerceBundleStaticObject;
class QVItemStaticObject;
class XKCommerceProduct;

class QVCommerceBundleItem : public platform::Object {
    PLATFORM_CLASS(QVCommerceBundleItem)
public:
    static std::shared_ptr<QVCommerceBundleItem> initWithItemStaticObject(std::shared_ptr<QVItemStaticObject> item, std::int32_t amount);
    const std::shared_ptr<QVItemStaticObject>& itemStaticObject() const { return item_; }
    std::int32_t amount() const { return amount_; }
    // "<item id>:<amount>"
    std::string debugDescription() const;

private:
    std::shared_ptr<QVItemStaticObject> item_;
    std::int32_t amount_ = 0;
};

class QVCommerceBundle : public platform::Object {
    PLATFORM_CLASS(QVCommerceBundle)
public:
    // The user info that marks the bundle reminder among the scheduled notifications.
    static constexpr const char* kNotificationKindKey = "kind";
    static constexpr const char* kNotificationKind = "commerce_bundle_expiry";

    // A reply's "available_bundles" array replaces the list, then "qvMsgAvailableBundlesChanged".
    static void notifyDataDownloaded(const platform::Value& reply, int serviceType);
    // Replaces the list (a later entry of a product wins), picks the first expiring bundle,
    // reschedules the reminder and sends "qvMsgAvailableBundlesUpdated" with every bundle.
    static void updateAvailableBundles(const platform::Array& entries);
    static void updateBundleLocalNotifications();
    // Null before the first list.
    static std::optional<std::vector<std::shared_ptr<QVCommerceBundle>>> getAvailableCommerceBundles();
    static std::vector<std::shared_ptr<QVCommerceBundle>> getAvailableCommerceBundlesWithGroupId(std::int32_t groupId);
    static std::shared_ptr<QVCommerceBundle> commerceBundleWithCommerceProductId(std::int32_t productId);
    // Gold always; a bundle while the server offers it and it has not run out.
    static bool isCommerceProductAvailable(const XKCommerceProduct& product);
    static std::shared_ptr<QVCommerceBundle> getFirstExpiringCommerceBundle();
    static bool hasLimitedTimeBundleAvailable() { return getFirstExpiringCommerceBundle() != nullptr; }
    // Tests: no list again.
    static void resetForTesting();

    // Null for an entry that is not a dictionary.
    static std::shared_ptr<QVCommerceBundle> initWithDictionary(const platform::Value& entry);
    // "{"12": 3, "40":1}" → (12, 3), (40, 1), read by a fixed rule; a piece without ":" or naming no
    // item row is left out (logged).
    static std::vector<std::shared_ptr<QVCommerceBundleItem>> parseBundleJson(const std::string& text);

    std::int32_t commerceProductId = 0;
    std::int32_t bundleId = 0;
    bool isAlwaysAvailable = false;  // no bundle row: offered for good
    double lastUnlocked = 0;         // Unix seconds
    std::string playerId;
    std::int32_t purchaseCount = 0;

    // Looked up on first use and kept.
    std::shared_ptr<XKCommerceProduct> commerceProduct();
    std::shared_ptr<QVCommerceBundleStaticObject> definition();
    const std::vector<std::shared_ptr<QVCommerceBundleItem>>& items();

    // The product's values (0 or empty without a product).
    std::int32_t usdCost();
    std::int32_t goldCost();
    std::string appStoreKey();
    std::int32_t actualAmount();
    bool cantBeOnSale();
    std::int32_t groupId();
    std::int32_t groupDisplayOrder();
    std::string popupTitle();
    std::string popupSubtitle();
    std::string popupDescription();
    std::string popupTabText();

    double unlockDurationHours();
    bool isLimitedTime();
    // Seconds until it runs out on the server clock; 0 once run out.
    double limitedSecondsLeft();
    // usdCost less the sale's bonus percent, less a cent.
    float saleUsdCost();
    // The sale price while the sale runs and the product may be on sale, else usdCost less a cent.
    float currentUsdCost();
    // The reminder goes the bundle row's hours before it runs out.
    double expireNotificationSecondsFromNow();
    std::string imagePath();
    // "[bundle id] group id,group display order"
    std::string description() const override;

private:
    bool productLooked_ = false, definitionLooked_ = false;
    std::shared_ptr<XKCommerceProduct> product_;
    std::shared_ptr<QVCommerceBundleStaticObject> definition_;
    std::optional<std::vector<std::shared_ptr<QVCommerceBundleItem>>> items_;
};
