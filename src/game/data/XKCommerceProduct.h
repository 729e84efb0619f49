#pragma once
// A product bought with real money (gold packs, item bundles, guild gift bundles): a row of
// "commerce_product", plus what the platform store says of it (prices, names) once the purchase
// manager has asked. The purchase road keys products by their store key.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"
#include "services/XKStaticObject.h"

class XKCommerceProduct : public XKStaticObject {
    PLATFORM_CLASS(XKCommerceProduct)
public:
    static std::shared_ptr<XKCommerceProduct> create() { return platform::makeObject<XKCommerceProduct>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // The store's identifier of the product.
    const std::string& appStoreKey() const { return rawAppStoreKey; }

    // With a bonus: base + base × bonus / 100 (single precision, toward zero); else as stored.
    std::int32_t actualAmount() const;
    void setActualAmount(std::int32_t amount) { actualAmount_ = amount; }
    std::optional<std::int32_t> bonusPercent() const { return bonusPercent_; }
    void setBonusPercent(std::int32_t percent) { bonusPercent_ = percent; }
    // The extra a pack gives, in percent: the bonus, else actual × 100 / base rounded, minus 100
    // (0 for a base of 0).
    std::int32_t pctExtra() const;
    // How much cheaper the sale price is than the raw one, in whole percent down to a multiple of 5.
    std::int32_t getSaleAmount() const;
    bool isOnSale() const { return false; }
    // Seconds until the sales end (device clock), 0 once passed, -1 without an end.
    double timeLeft() const;
    // By display order: -1, 0 or 1.
    int compare(const XKCommerceProduct& other) const;

    std::string productDescription, type, itemBundleJson, guildGiftBundleJson, rawAppStoreKey, baseCacheKey;
    std::int32_t baseAmount = 0, goldCost = 0, usdCost = 0;
    bool inStore = false, isAvailable = false;
    std::int32_t displayOrder = 0;
    bool bestValue = false, cantBeOnSale = false;
    std::int32_t groupId = 0, groupDisplayOrder = 0;
    std::string popupTitle, popupSubtitle, popupDescription, popupTabText;
    std::optional<platform::Date> salesEndDate;
    // Not read from the table: the gold store's own copies set them.
    std::optional<platform::Date> startDate;
    std::int32_t duration = 0, durationFromTutorialCompletion = 0;
    bool durationFromTutorialCompletionIsBounded = false;
    // From the platform store.
    std::string localizedCostString, localizedRawCostString;
    double salePrice = 0, rawPrice = 0;
    std::string commerceName, commerceDescription, locale;

private:
    std::int32_t actualAmount_ = 0;
    std::optional<std::int32_t> bonusPercent_;
};
