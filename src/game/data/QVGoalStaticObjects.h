/*
 * Declares goal and goal requirement rows as plain data objects with static lookups. create()
 * gives an object holding the defaults, initWithDictionary() fills it from a table row, and the
 * lookups return shared pointers to such objects. A requirement points to its goal by goalId, and
 * its three type fields hold vocabulary numbers that the paired conversion functions turn back
 * into text.
 */
#pragma once
// Rows of the goal tables: what each goal asks, pays and where it sits in its chain, and the
// requirement of each goal with its three vocabularies (kind, target, show-me pointer).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/XKStaticObject.h"

class QVGoalStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVGoalStaticObject)
public:
    static std::shared_ptr<QVGoalStaticObject> create() { return platform::makeObject<QVGoalStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // The goals of a chain, last step first.
    static std::vector<std::shared_ptr<QVGoalStaticObject>> getAllGoalsForChainId(std::int32_t chainId);
    // Null when the chain has no goals; otherwise the goal with the highest chain_step.
    static std::shared_ptr<QVGoalStaticObject> getLastGoalForChainId(std::int32_t chainId);

    std::int32_t chainId = 0, chainStep = 0, xpReward = 0, oilReward = 0, ironReward = 0, uraniumReward = 0;
    std::int32_t titaniumReward = 0, moneyReward = 0, powerReward = 0;
    double unlockDate = 0;
    std::string itemRewardJson;
    bool isAvailable = false;
    // type is the row's own integer, not a number from the requirement vocabularies.
    std::int32_t unlockLevel = 0, type = 0;
    bool suppressLimitedLoginPopup = false;
    std::int32_t recommendedPriority = 0;
    std::string fbstreamAction, fbstreamObjectId, fbstreamObjectType, displayName, bodyText, displayCategory;
    std::string tickerText, limitedText, limitedTitleText;
};

class QVGoalRequirementStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVGoalRequirementStaticObject)
public:
    static std::shared_ptr<QVGoalRequirementStaticObject> create() { return platform::makeObject<QVGoalRequirementStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // Returns a single row, or null when the goal has none.
    static std::shared_ptr<QVGoalRequirementStaticObject> lookupGoalRequirementByGoalId(std::int32_t goalId);
    // Whole, case-sensitive texts; 0 (and "unknown" back) outside each vocabulary.
    static std::uint32_t goalTypeFromString(const std::string& text);
    static std::uint32_t goalTargetTypeFromString(const std::string& text);
    static std::uint32_t goalShowMeTypeFromString(const std::string& text);
    static std::string stringFromGoalType(std::uint32_t type);
    static std::string stringFromGoalTargetType(std::uint32_t type);
    static std::string stringFromGoalShowMeType(std::uint32_t type);

    std::int32_t goalId = 0;
    // Vocabulary numbers; 0 stands both for a text outside the vocabulary and for an object not
    // yet filled.
    std::uint32_t type = 0, targetType = 0;
    std::int32_t targetId = 0;
    // Kept as raw text; nothing in this class parses it.
    std::string targetJson;
    std::int32_t targetArrowId = 0, areaId = 0, numRequired = 0, requiredValue = 0;
    std::string descriptionString;
    std::int32_t fbCreditCost = 0, goldCost = 0;
    bool isConsumed = false;
    std::string icon;
    // Comes from goalShowMeTypeFromString(); do not compare it with type or targetType, which
    // count in other lists.
    std::uint32_t showMeType = 0;
    std::int32_t showMeTargetId = 0, showMeLevel = 0, showMeDistanceFromCenter = 0;
    bool showMeIsNpc = false, showMeIsExperimental = false;
    float showMeZoom = 0;
    std::string showMeText;
};
