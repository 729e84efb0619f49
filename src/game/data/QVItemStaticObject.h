#pragma once
// Rows of the item table and of the three price tables around it: timed sales, guild-store prices
// by quantity held, and the gold price of finishing a timed action at once.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/data/QVStaticObject.h"

class QVItemSaleStaticObject;
class QVLockboxLootTable;

class QVItemStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVItemStaticObject)
public:
    static std::shared_ptr<QVItemStaticObject> create() { return platform::makeObject<QVItemStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    enum Category : std::int32_t {
        Unknown = 0, Military = 1, Resource = 2, CommanderCrate = 3, Speedup = 4, ItemCrate = 5, Items = 6,
        CommanderConsumable = 7, BaseConsumable = 8, PlayerConsumable = 9, OutpostTeleport = 10, Lockbox = 11,
    };

    std::int32_t category() const { return categoryFromString(type); }
    const std::string& categoryName() const { return type; }
    bool isMilitary() const { return category() == Military; }
    bool isResource() const { return category() == Resource; }
    bool isCommanderCrate() const { return category() == CommanderCrate; }
    bool isSpeedup() const { return category() == Speedup; }
    bool isItemCrate() const { return category() == ItemCrate; }
    bool isItemsCategory() const { return category() == Items; }
    bool isCommanderConsumable() const { return category() == CommanderConsumable; }
    bool isBaseConsumable() const { return category() == BaseConsumable; }
    bool isPlayerConsumable() const { return category() == PlayerConsumable; }
    bool isOutpostTeleport() const { return category() == OutpostTeleport; }
    bool isLockbox() const { return category() == Lockbox; }
    bool isCrate() const { return isCommanderCrate() || isResource() || isItemCrate() || isPlayerConsumable(); }
    bool isAbsoluteSpeedup() const { return speedupType == 1; }
    bool isPercentageSpeedup() const { return speedupType == 2; }

    // The limited-time window opens at startDate and lasts `duration` hours (both ends outside).
    bool isExpired() const;
    bool isLimitedItemAvailableNow() const;
    double limitedTimeLeft() const;
    double limitedTimeExpireDate() const;

    // The first sale row, in query order, whose window holds the server time now.
    std::shared_ptr<QVItemSaleStaticObject> currentSale() const;
    bool isOnSaleNow() const { return currentSale() != nullptr; }
    double saleTimeLeft() const;
    double saleTimeExpireDate() const;
    std::int32_t goldCost() const;

    std::shared_ptr<QVLockboxLootTable> lockboxLootTable() const;
    bool isPossessedOrInStore() const;

    std::string itemDescription() const;
    // Resolves the placeholders of a description (the game object fills it; unfilled, the text
    // stays as written).
    static std::function<std::string(const std::string& text, std::int32_t itemId)>& descriptionResolver();
    const std::string& nonlocalizedName() const { return name; }
    std::string imagePath() const { return "images/Items/" + baseCacheKey + ".png"; }
    std::string description() const override;
    // Display order, then id: negative, 0 or positive.
    int displayCompare(const QVItemStaticObject& other) const;

    // Item lists for the commander and base menus, in display order.
    static std::vector<std::shared_ptr<QVItemStaticObject>> cmdrXPBoosts();
    static std::vector<std::shared_ptr<QVItemStaticObject>> cmdrEnergyBoosts();
    static std::vector<std::shared_ptr<QVItemStaticObject>> cmdrStarBoosts();
    static std::vector<std::shared_ptr<QVItemStaticObject>> baseConsumableItems();

    using SpeedupMap = std::map<std::string, std::vector<std::string>>;
    // Speed-up item id ("%d") to the action names, and to the building category ids it serves.
    static const SpeedupMap& speedUpActionTypes();
    static const SpeedupMap& speedUpBuildingCategories();
    static std::int32_t speedUpTypeForSpeedupAction(std::int32_t action);
    static std::int32_t speedUpTypeForSpeedupAction(std::int32_t action, std::int32_t buildingCategory);

    static std::int32_t categoryFromString(const std::string& text);
    static std::string stringFromCategory(std::int32_t category);
    static std::int32_t speedupActionFromString(const std::string& text);
    static std::string stringFromSpeedupAction(std::int32_t action);
    static std::int32_t speedupTypeFromString(const std::string& text);
    static std::string stringFromSpeedupType(std::int32_t type);
    static std::vector<std::string> getGuildStoreCategories() { return {"military", "resource"}; }
    static std::vector<std::string> getStoreCategories() { return {"special", "military", "speedup", "resource", "items"}; }
    static std::vector<std::string> getInventoryCategories() { return {"military", "speedup", "resource", "items"}; }
    static std::string getCategoryDisplayName(const std::string& categoryName);

    bool inStore = false, inGuildStore = false, isAvailable = false, isBuyable = false, isConsumable = false;
    bool isLimited = false, isLoot = false, isRequestable = false, isStreamable = false, isSpecial = false;
    bool isGuildDonatable = false, showDescriptionLtqEvent = false;
    const bool isCommanderStar = false;
    float consumeChance = 0, speedupPer = 0;
    std::int32_t itemId = 0, attack = 0, bonus = 0, defense = 0, displayOrder = 0, effectiveLevel = 0;
    std::int32_t fullRepairMoneyCost = 0, baseGoldCost = 0, buffId = 0, maxDurability = 0, minClanSize = 0;
    std::int32_t pvpBonusAttack = 0, pvpBonusDefense = 0, speedupAbs = 0, unlockLevel = 0, duration = 0;
    std::string actionType, armorBottomOutfit, armorHatOutfit, armorMaskOutfit, armorTopOutfit, article;
    std::string baseCacheKey, buildingTypeIds, lootBaseCacheKey;
    std::int32_t speedupType = 0;
    std::string type;
    double expirationDate = 0, startDate = 0;
    float energyPer = 0, expPer = 0, expAbs = 0, bonusPointsAbs = 0, moraleAbs = 0;
    std::string storeCategory, displayName, itemDescriptionUnresolved, plural;
    std::string limitedUITitle, limitedUISubtitle, limitedUITabText, saleUITitle, saleUISubtitle;
};

class QVItemSaleStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVItemSaleStaticObject)
public:
    static std::shared_ptr<QVItemSaleStaticObject> create() { return platform::makeObject<QVItemSaleStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    // Seconds since the sale opened at the server time now; the window in seconds (64-bit).
    double elapsed() const;
    std::int64_t windowSeconds() const { return static_cast<std::int64_t>(saleDurationHours) * 3600; }
    bool isRunningNow() const;

    std::int32_t saleGoldCost = 0;
    double saleStartTime = 0;
    std::int32_t saleDurationHours = 0;
};

class QVItemQuantityPriceStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVItemQuantityPriceStaticObject)
public:
    static std::shared_ptr<QVItemQuantityPriceStaticObject> create() { return platform::makeObject<QVItemQuantityPriceStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    static bool isItemAvailableAtQuantity(std::int32_t itemId, std::int32_t quantity);
    // The required items (item id text to count), or nothing unless the cell holds a JSON object.
    std::optional<platform::Dictionary> itemRequirement() const;

    std::int32_t itemId = 0, currentQuantity = 0;
    double ironCost = 0, oilCost = 0, moneyCost = 0, foodCost = 0, uraniumCost = 0, titaniumCost = 0;
    std::string itemRequirementJson;
};

class QVInstantSpeedupCostStaticObject : public QVStaticObject {
    PLATFORM_CLASS(QVInstantSpeedupCostStaticObject)
public:
    static std::shared_ptr<QVInstantSpeedupCostStaticObject> create() { return platform::makeObject<QVInstantSpeedupCostStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    // The band holding that many whole minutes (both limits inclusive), or null.
    static std::shared_ptr<QVInstantSpeedupCostStaticObject> lookupObjectByTime(std::int32_t minutes);

    std::int32_t goldCost = 0, minMinutes = 0, maxMinutes = 0;
};
