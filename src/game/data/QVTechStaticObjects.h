#pragma once
// Rows of the research and boost tables: techs and their prerequisites, buffs and the unit, unit
// type or resource a buff is limited to, and the player levels.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "services/XKStaticObject.h"

class QVTechStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVTechStaticObject)
public:
    static std::shared_ptr<QVTechStaticObject> create() { return platform::makeObject<QVTechStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    platform::Value key() const { return platform::Value(objectID); }
    std::string imagePath() const { return "images/Techs/" + baseCacheKey + ".png"; }

    bool isAvailable = false;
    std::int32_t techCategory = 0;  // 1 damage, 2 health, 3 building damage, 4 capacity
    std::int32_t moneyCost = 0;
    float buffPercent = 0;
    std::string type;
    float hoursToResearch = 0;
    std::int32_t minBuildingLevel = 0;
    std::string completionText, displayName, descriptionText;
    std::int32_t displayOrder = 0;
    std::string baseCacheKey;
    std::int32_t typeId = 0;  // unit type; 0 for every unit type
    std::string unlockText;
};

class QVTechTreeStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVTechTreeStaticObject)
public:
    static std::shared_ptr<QVTechTreeStaticObject> create() { return platform::makeObject<QVTechTreeStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    platform::Value key() const { return platform::Value(objectID); }

    std::int32_t techId = 0;
    std::int32_t dependentTechId = 0;  // must be researched first
};

class QVBuffStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVBuffStaticObject)
public:
    static std::shared_ptr<QVBuffStaticObject> create() { return platform::makeObject<QVBuffStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // The effect numbers of "effect_type"; any other text is 0.
    static std::int32_t effectTypeFromString(const std::string& text);

    // The value, negated unless it is a percent increase.
    double ratioIncrease() const { return valueType == 0 ? value : -value; }
    // True when every requirement of the buff holds (a buff without requirements applies to all).
    bool appliesToUnitId(std::int32_t unitId) const;
    bool appliesToResource(std::int32_t resourceType) const;
    std::string imagePath() const { return "images/Items/" + baseCacheKey + ".png"; }

    std::int32_t maxStackCount = 0;
    double value = 0;
    bool isGuildBuff = false;
    std::string baseCacheKey;
    std::int32_t displayOrder = 0;
    bool isPermanentBuff = false;
    std::int32_t effectType = 0;
    std::int32_t valueType = 1;  // 0 for "PercentIncrease"
    std::string displayName, effectTypeName;
};

class QVBuffReqStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVBuffReqStaticObject)
public:
    static std::shared_ptr<QVBuffReqStaticObject> create() { return platform::makeObject<QVBuffReqStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    bool appliesToUnitId(std::int32_t unitId) const;
    bool appliesToResource(std::int32_t resourceType) const;

    std::int32_t value = 0;
    std::int32_t type = 0;  // 1 unit id, 2 unit type id, 3 resource type id
};

class QVPlayerLevelStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVPlayerLevelStaticObject)
public:
    static std::shared_ptr<QVPlayerLevelStaticObject> create() { return platform::makeObject<QVPlayerLevelStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    // The highest level over all rows; 0 for none.
    static std::int32_t maxLevel();

    std::int32_t expIncrement = 0;
    std::int32_t expTotal = 0;
    std::int32_t level = 0;
    std::string itemRewardList;  // JSON object: item id to quantity
};
