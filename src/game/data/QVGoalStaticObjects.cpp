/*
 * Turns goal and goal requirement rows into objects and translates the requirement's three text
 * vocabularies to numbers and back. The loaders copy columns into fields, and the requirement
 * loader sends its three type texts through the conversion functions, so code using a loaded
 * requirement compares numbers. Both directions share one array per vocabulary, which makes the
 * position in the array the meaning of a number. The lookups build a where clause from an integer
 * id and give null or an empty list when nothing matches.
 */
#include "game/data/QVGoalStaticObjects.h"

#include <array>

#include "game/data/QVRowSupport.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVGoalStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVGoalRequirementStaticObject, XKStaticObject)

using qvrow::int32;
using xkrow::boolean;
using xkrow::text;

namespace {
// A text's number is its position plus one, so "building" is 1 and "tech" is 8. Add new texts at
// the end, since inserting one shifts the numbers behind it. Keep the size equal to the number of
// texts: a larger size leaves null pointers that numberOf() would compare as strings.
constexpr std::array<const char*, 24> kGoalTypes = {
    "building",          "buildinglevel",   "resourcerate",       "startunitproduction",  "attackbuilding",
    "capturetown",       "attackpoints",    "tech",               "maketown",             "ownitem",
    "opencrate",         "buycommander",    "commanderfusion",    "commanderlevel",       "commandergearlevel",
    "commandergearrank", "joinguild",       "scout",              "finishunitproduction", "unitvaluegained",
    "raidresourceamount", "finishbuildinglevel", "npcattackpoints", "buildingresourcesspent"};
constexpr std::array<const char*, 10> kTargetTypes = {"npc",          "player",     "max_level", "jeep", "tank",
                                                      "helicopter",   "rocket_truck", "hammerhead", "hawk", "artillery"};
// Case matters: "openjoinguildUI" gives 8, while "openjoinguildui" matches nothing and gives 0.
constexpr std::array<const char*, 12> kShowMeTypes = {
    "showemptytownhex",         "showbuilding",    "showidlebuilding",          "shownpc",
    "movecamera",               "storeitem",       "inventoryitem",             "openjoinguildUI",
    "opencommanderfusionUI",    "opencommandergearnormalUI", "opencommandergearexpUI", "movecameratohometown"};

// Numbers start at 1; 0 is a text outside the vocabulary.
template <std::size_t N>
std::uint32_t numberOf(const std::array<const char*, N>& texts, const std::string& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == texts[i]) return static_cast<std::uint32_t>(i + 1);
    return 0;
}
template <std::size_t N>
std::string textOf(const std::array<const char*, N>& texts, std::uint32_t number) {
    // The lower bound keeps 0 from wrapping around in number - 1. For kTargetTypes, 5 gives
    // "tank", while 0 and 11 give "unknown".
    return number >= 1 && number <= N ? texts[number - 1] : "unknown";
}
}  // namespace

void QVGoalStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    chainId = int32(row, "chain_id");
    chainStep = int32(row, "chain_step");
    xpReward = int32(row, "xp_reward");
    oilReward = int32(row, "oil_reward");
    ironReward = int32(row, "iron_reward");
    uraniumReward = int32(row, "uranium_reward");
    titaniumReward = int32(row, "titanium_reward");
    moneyReward = int32(row, "money_reward");
    // The column is food_reward although the field is powerReward, so a search for one name does
    // not find the other.
    powerReward = int32(row, "food_reward");
    unlockDate = xkrow::real(row, "unlock_date");
    itemRewardJson = text(row, "item_reward_json");
    isAvailable = boolean(row, "is_available");
    unlockLevel = int32(row, "unlock_level");
    // Read as a plain integer, unlike the requirement's type, which is converted from text.
    type = int32(row, "type");
    suppressLimitedLoginPopup = boolean(row, "suppress_limited_login_popup");
    recommendedPriority = int32(row, "recommended_priority");
    fbstreamAction = text(row, "fbstream_action");
    fbstreamObjectId = text(row, "fbstream_object_id");
    fbstreamObjectType = text(row, "fbstream_object_type");
    displayName = text(row, "display_name");
    bodyText = text(row, "body_text");
    displayCategory = text(row, "display_category");
    tickerText = text(row, "ticker_text");
    limitedText = text(row, "limited_text");
    limitedTitleText = text(row, "limited_title_text");
}

std::vector<std::shared_ptr<QVGoalStaticObject>> QVGoalStaticObject::getAllGoalsForChainId(std::int32_t chainId) {
    // getLastGoalForChainId() relies on the descending order and takes the front: steps 1, 2 and 3
    // come back as 3, 2, 1, and step 3 is the last goal.
    return getAllObjectsByClassWithWhereClause<QVGoalStaticObject>("where chain_id = " + std::to_string(chainId) +
                                                                   " order by chain_step desc");
}

std::shared_ptr<QVGoalStaticObject> QVGoalStaticObject::getLastGoalForChainId(std::int32_t chainId) {
    auto goals = getAllGoalsForChainId(chainId);
    return goals.empty() ? nullptr : goals.front();
}

void QVGoalRequirementStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    goalId = int32(row, "goal_id");
    // The type fields keep the number and not the text, so a word outside the vocabulary becomes 0
    // and reads back as "unknown".
    type = goalTypeFromString(text(row, "type"));
    targetType = goalTargetTypeFromString(text(row, "target_type"));
    targetId = int32(row, "target_id");
    targetJson = text(row, "target_json");
    targetArrowId = int32(row, "target_arrow_id");
    areaId = int32(row, "area_id");
    numRequired = int32(row, "num_required");
    requiredValue = int32(row, "required_value");
    descriptionString = text(row, "description");
    fbCreditCost = int32(row, "fb_credit_cost");
    goldCost = int32(row, "gold_cost");
    isConsumed = boolean(row, "is_consumed");
    icon = text(row, "icon");
    showMeType = goalShowMeTypeFromString(text(row, "showme_type"));
    showMeTargetId = int32(row, "showme_target_id");
    showMeLevel = int32(row, "showme_level");
    showMeDistanceFromCenter = int32(row, "showme_distance_from_center");
    showMeIsNpc = boolean(row, "showme_is_npc");
    showMeIsExperimental = boolean(row, "showme_is_experimental");
    showMeZoom = qvrow::real32(row, "showme_zoom");
    showMeText = text(row, "showme_text");
}

std::shared_ptr<QVGoalRequirementStaticObject> QVGoalRequirementStaticObject::lookupGoalRequirementByGoalId(std::int32_t goalId) {
    // If several rows carry the same goal_id, the first one returned is used; the query sets no
    // order.
    auto rows = getAllObjectsByClassWithWhereClause<QVGoalRequirementStaticObject>("where goal_id = " + std::to_string(goalId));
    return rows.empty() ? nullptr : rows.front();
}

// These six wrappers pair a direction with a vocabulary. The same number differs in meaning
// between them: 1 is "building" as a goal type, "npc" as a target type and "showemptytownhex" as a
// show-me type.
std::uint32_t QVGoalRequirementStaticObject::goalTypeFromString(const std::string& t) { return numberOf(kGoalTypes, t); }
std::uint32_t QVGoalRequirementStaticObject::goalTargetTypeFromString(const std::string& t) { return numberOf(kTargetTypes, t); }
std::uint32_t QVGoalRequirementStaticObject::goalShowMeTypeFromString(const std::string& t) { return numberOf(kShowMeTypes, t); }
std::string QVGoalRequirementStaticObject::stringFromGoalType(std::uint32_t n) { return textOf(kGoalTypes, n); }
std::string QVGoalRequirementStaticObject::stringFromGoalTargetType(std::uint32_t n) { return textOf(kTargetTypes, n); }
std::string QVGoalRequirementStaticObject::stringFromGoalShowMeType(std::uint32_t n) { return textOf(kShowMeTypes, n); }
