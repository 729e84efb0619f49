/*
 * Turns battle records from the server into what the player sees: who fought, who won, titles,
 * descriptions, unit estimates and commander boosts. The describe functions bind wire names to
 * members or setters, and decoding fills the records through them. A summary report stores its
 * names and ids itself, while the full report takes them from its attacker and defender
 * participants. Most questions first settle which side is the local player's, then read that side
 * or the other. The guild-war report answers the side question with a different player id and has
 * its own titles, descriptions and timing. Some costly answers are computed once and cached, so
 * fill the report before asking for them.
 */
#include "game/model/QVBattleReport.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVInvasion.h"
#include "game/records/QVLoot.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVUnit.h"
#include "game/session/QVGameCommon.h"
#include "kit/DynamicStrings.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/Paths.h"

namespace {
using platform::Value;
using Units = std::vector<std::shared_ptr<QVUnit>>;


// Adds in 64 bits and clamps at the end, so large armies cannot overflow the 32-bit result. Null
// entries are skipped; an empty list gives 0.
std::int32_t sumAmounts(const Units& units) {
    std::int64_t total = 0;
    for (const auto& u : units)
        if (u) total += u->amount;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(total, INT32_MIN, INT32_MAX));
}

std::shared_ptr<const QVSharedGameProperties> properties() { return QVSharedGameProperties::current(); }

void describeMinimal(platform::ClassInfo& i) {
    using M = QVMinimalBattleReport;
    // Bound through the setter rather than the member, because setting the id also stamps the
    // record's time, which battleTime builds on.
    i.addProperty(xk::property("battleReportId", &M::battleReportId, &M::setBattleReportId));
    XK_PROPERTY(i, M, deltaTimeBattleComplete);
    XK_PROPERTY(i, M, townMorale);
    XK_PROPERTY(i, M, isStarvation);
    XK_PROPERTY(i, M, attackType);
    XK_PROPERTY(i, M, winner);
    // The names with a trailing underscore are the summary's stored values. They are bound
    // directly because the full report answers the getters of the same names from its
    // participants.
    i.addProperty(xk::property("attackerPlayerName", &M::attackerPlayerName_));
    i.addProperty(xk::property("attackerTownName", &M::attackerTownName_));
    i.addProperty(xk::property("defenderPlayerName", &M::defenderPlayerName_));
    i.addProperty(xk::property("defenderTownName", &M::defenderTownName_));
    i.addProperty(xk::property("attackerGuildId", &M::attackerGuildId_));
    i.addProperty(xk::property("defenderGuildId", &M::defenderGuildId_));
    i.addProperty(xk::property("attackerResourcesGained", &M::attackerResourcesGained_));
    i.addProperty(xk::property("lootIds", &M::lootIds_));
    XK_PROPERTY(i, M, resourcePatchType);
    i.addProperty(xk::property("attackerPlayerId", &M::attackerPlayerId_));
    XK_PROPERTY(i, M, buildingDestroyed);
    XK_PROPERTY(i, M, buildingType);
    XK_PROPERTY(i, M, attackerTownHexX);
    XK_PROPERTY(i, M, attackerTownHexY);
    XK_PROPERTY(i, M, hexX);
    XK_PROPERTY(i, M, hexY);
    XK_PROPERTY(i, M, uniqueId);
    XK_PROPERTY(i, M, invasion);
}

void describeQVMinimalGuildBattleReport(platform::ClassInfo& i) {
    using G = QVMinimalGuildBattleReport;
    // The guild summary carries real ids for both the defender and the owning player, whereas the
    // plain summary answers both questions with the local player's id.
    i.addProperty(xk::property("defenderPlayerId", &G::defenderPlayerIdValue));
    XK_PROPERTY(i, G, guildBattleReportId);
    i.addProperty(xk::property("playerId", &G::playerIdValue));
}

void describeParticipant(platform::ClassInfo& i) {
    using P = QVBattleParticipant;
    XK_PROPERTY(i, P, townHexX);
    XK_PROPERTY(i, P, townHexY);
    XK_PROPERTY(i, P, townId);
    XK_PROPERTY(i, P, townName);
    XK_PROPERTY(i, P, playerId);
    XK_PROPERTY(i, P, playerName);
    XK_PROPERTY(i, P, units);
    XK_PROPERTY(i, P, unitsRemaining);
    XK_PROPERTY(i, P, unitsRevived);
    XK_PROPERTY(i, P, unitsReviveRate);
    XK_PROPERTY(i, P, scoutUnits);
    XK_PROPERTY(i, P, loot);
    XK_PROPERTY(i, P, commanders);
    XK_PROPERTY(i, P, xpGained);
    XK_PROPERTY(i, P, gearDamage);
    XK_PROPERTY(i, P, gearHealth);
    XK_PROPERTY(i, P, unitValueLost);
    XK_PROPERTY(i, P, resourcesGained);
    XK_PROPERTY(i, P, resourcesGainedValue);
    XK_PROPERTY(i, P, alliedList);
    XK_PROPERTY(i, P, stolenResourcesValue);
    XK_PROPERTY(i, P, reservoirValueLost);
    XK_PROPERTY(i, P, hasRangeIncreasingBuilding);
    XK_PROPERTY(i, P, unitStats);
    XK_PROPERTY(i, P, guildId);
    XK_PROPERTY(i, P, guildName);
    XK_PROPERTY(i, P, attackPointsGained);
    XK_PROPERTY(i, P, attackPointsDelta);
    XK_PROPERTY(i, P, wdPlayerBattlePointsGained);
    XK_PROPERTY(i, P, wdFortificationInitialHealth);
    XK_PROPERTY(i, P, wdFortificationAttackDamage);
    XK_PROPERTY(i, P, wdFortificationIsDestroyed);
}

void describeWDParticipant(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWDBattleParticipant, wdPlayerBattlePointsGained);
}

void describeStarvation(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVBattleStarvation, units);
    XK_PROPERTY(i, QVBattleStarvation, unitsLost);
}

void describeFull(platform::ClassInfo& i) {
    using B = QVBattleReport;
    XK_PROPERTY(i, B, reportLevel);
    XK_PROPERTY(i, B, deltaTimeBattleStart);
    XK_PROPERTY(i, B, isOccupied);
    XK_PROPERTY(i, B, isOccupationBattle);
    XK_PROPERTY(i, B, failureCode);
    XK_PROPERTY(i, B, resourcePatchLevel);
    XK_PROPERTY(i, B, resourcePercent);
    XK_PROPERTY(i, B, buildingLevel);
    XK_PROPERTY(i, B, buildingCurrentHealth);
    XK_PROPERTY(i, B, stealableAmount);
    XK_PROPERTY(i, B, attacker);
    XK_PROPERTY(i, B, defender);
    XK_PROPERTY(i, B, starvation);
    XK_PROPERTY(i, B, xpEarned);
    XK_PROPERTY(i, B, capacity);
    XK_PROPERTY(i, B, depletableResourceLeft);
    i.addProperty(xk::property("playerId", &B::playerIdValue));
    XK_PROPERTY(i, B, isLongBattle);
}

void describeWD(platform::ClassInfo& i) {
    using W = QVWDBattleReport;
    XK_PROPERTY(i, W, wdFailureCode);
    // The setter also derives the enum that getBattleDescription switches on; writing the text
    // member directly would leave the two out of step.
    i.addProperty(xk::property("wdBattleReportTypeString", &W::wdBattleReportTypeString, &W::setWdBattleReportTypeString));
    XK_PROPERTY(i, W, wdAttackType);
    XK_PROPERTY(i, W, timeBattleStart);
    // Both defender and fortification go through setters, so the fortification values reach the
    // defender whichever of the two is decoded first.
    i.addProperty(xk::property("defender", &W::defenderValue, &W::setDefender));
    i.addProperty(xk::property("fortification", &W::fortificationValue, &W::setFortification));
    XK_PROPERTY(i, W, bunker);
}

// Position matters: failure code n uses entry n - 1, so code 1 is the first entry and code 10 the
// last. Adding an entry also means widening the range check in getFailureDescription.
const char* const kFailureKeys[] = {
    "BATTLE_FAILURE_INSUFFICIENT_ITEMS",       "BATTLE_FAILURE_HEX_AREA_OVERLAPS",
    "BATTLE_FAILURE_TARGET_NOT_FOUND",         "BATTLE_FAILURE_MAX_TOWNS",
    "BATTLE_FAILURE_ALREADY_OWN_TARGET",       "BATTLE_FAILURE_INVALID_TARGET",
    "BATTLE_FAILURE_TARGET_IS_ALLY",           "BATTLE_FAILURE_ATTACKING_PLAYER_IS_IMMUNE",
    "BATTLE_FAILURE_TARGET_PLAYER_IS_IMMUNE",  "BATTLE_FAILURE_ATTACKING_CC_UNDER_OCCUPATION",
};
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVMinimalBattleReport, platform::Object, describeMinimal)
PLATFORM_CLASS_IMPL_WITH(QVMinimalGuildBattleReport, QVMinimalBattleReport, describeQVMinimalGuildBattleReport)
PLATFORM_CLASS_IMPL_WITH(QVBattleParticipant, platform::Object, describeParticipant)
PLATFORM_CLASS_IMPL_WITH(QVWDBattleParticipant, QVBattleParticipant, describeWDParticipant)
PLATFORM_CLASS_IMPL_WITH(QVBattleStarvation, platform::Object, describeStarvation)
PLATFORM_CLASS_IMPL_WITH(QVBattleReport, QVMinimalBattleReport, describeFull)
PLATFORM_CLASS_IMPL_WITH(QVWDBattleReport, QVBattleReport, describeWD)

// --- summary ---------------------------------------------------------------------------------

// A record whose id never arrives still dates from its creation, not from 1970.
QVMinimalBattleReport::QVMinimalBattleReport() : instantiationTimestamp_(QVTimerManager::serverNowFromAnyThread()) {}

// Restamps the record with the current server time. The battle's time is relative to this moment,
// so setting the id again later would shift it.
void QVMinimalBattleReport::setBattleReportId(std::int32_t id) {
    battleReportId_ = id;
    instantiationTimestamp_ = QVTimerManager::serverNowFromAnyThread();
}

// The delta is added to the stamp: a stamp of 1000 and a delta of -60 put the battle at 940. With
// the server clock at 1100, timeSinceBattle then gives 160.
double QVMinimalBattleReport::battleTime() const { return instantiationTimestamp_ + deltaTimeBattleComplete; }

double QVMinimalBattleReport::timeSinceBattle() const { return QVTimerManager::serverNowFromAnyThread() - battleTime(); }

// Combines player and report id, so the same report id held for two players gives two different
// keys.
std::string QVMinimalBattleReport::key() const { return fmt::format("{}_{}", playerId(), battleReportId_); }

std::string QVMinimalBattleReport::playerId() const { return QVPlayerCommon::localPlayerId(); }

// A plain summary has no defender id of its own and reports the local player.
std::string QVMinimalBattleReport::defenderPlayerId() const { return QVPlayerCommon::localPlayerId(); }

// Converts the stored hex column into the one shown to players by adding half the row: hexX 3 and
// hexY 5 give 3 + 2 = 5. Integer division drops the fraction toward zero, so hexY -5 gives 3 - 2 =
// 1.
std::int32_t QVMinimalBattleReport::friendlyX() const { return hexX + hexY / 2; }

std::int32_t QVMinimalBattleReport::friendlyY() const { return hexY; }

// An attack without an attacking player, aimed at the local player. The check for an empty local
// id keeps two empty ids from matching when no player is known.
bool QVMinimalBattleReport::isInvasion() const {
    const std::string local = QVPlayerCommon::localPlayerId();
    return attackerPlayerId().empty() && !local.empty() && local == defenderPlayerId();
}

// When neither side is the local player, guild membership decides which side counts as friendly;
// otherwise the player id does. An empty guild or player id never matches, so the answer is then
// false and the defender is taken as the friendly side.
bool QVMinimalBattleReport::activePlayerOrAllyIsAttacker() const {
    if (isAlliedReport()) {
        const std::string guild = QVLocalPlayerFacts::localGuildId();
        return !guild.empty() && attackerGuildId() == guild;
    }
    const std::string local = QVPlayerCommon::localPlayerId();
    return !local.empty() && attackerPlayerId() == local;
}

// Unlike activePlayerOrAllyIsAttacker, this compares guilds in every report, including the
// player's own.
bool QVMinimalBattleReport::attackerIsAlly() const {
    const std::string guild = QVLocalPlayerFacts::localGuildId();
    return !guild.empty() && attackerGuildId() == guild;
}

// Compares the winner with the friendly side. If winningSide() names neither attacker nor
// defender, the battle does not count as won.
bool QVMinimalBattleReport::activePlayerWon() const {
    return winningSide() == (activePlayerOrAllyIsAttacker() ? QVBattleSide::Attacker : QVBattleSide::Defender);
}

// Classifies the battle in order of priority: starvation first, then invasion, and only then the
// attack type. Titles and descriptions both build on this result, so changing the order changes
// the texts too.
QVBattleResult QVMinimalBattleReport::getBattleResult() const {
    using R = QVBattleResult;
    if (isStarvation) return R::Starvation;
    if (isInvasion()) return R::Invasion;
    switch (battleKind()) {
        // Only a clear attacker win counts as conquered here, and as won for an outpost below; an
        // undecided winner falls to the losing result.
        case QVAttackType::AttackStronghold: return winningSide() == QVBattleSide::Attacker ? R::StrongholdConquered : R::StrongholdFailed;
        case QVAttackType::BuildOutpost: return winningSide() != QVBattleSide::Attacker ? R::OutpostLost : R::OutpostWon;
        case QVAttackType::Attack: {
            // Destruction outranks the kind of building, so a destroyed capital is reported as
            // destroyed and not as an attack on a capital.
            if (buildingDestroyed) return R::BuildingDestroyed;
            auto building = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(buildingType);
            auto type = building ? building->buildingTypeStaticObject() : nullptr;
            if (type && (type->isSensorTower() || type->isBattleDistance())) return R::AttackSensorOrRange;
            if (type && type->isCapital()) return R::AttackCapital;
            // Also the result for a building type that has no static data, since the lookups above
            // then give null.
            return R::AttackBuilding;
        }
        case QVAttackType::AttackPatch: return R::PatchRaid;
        case QVAttackType::Capture:
            // Unlike strongholds and outposts, a capture attempt without a clear winner is
            // Unknown.
            return winningSide() == QVBattleSide::Defender ? R::OccupationFailed
                   : winningSide() == QVBattleSide::Attacker ? R::OccupationBegun
                                                              : R::Unknown;
        case QVAttackType::Occupation:
            if (winningSide() == QVBattleSide::Defender) return R::CaptureBattle;
            // An attacker win captures the town only once morale has dropped below 1. With morale
            // 20 the same win is just one more battle in the occupation.
            if (winningSide() == QVBattleSide::Attacker) return townMorale < 1 ? R::Captured : R::CaptureBattle;
            return R::Unknown;
        case QVAttackType::Scout: return R::Scouting;
        default: return R::Unknown;
    }
}

std::string QVMinimalBattleReport::buildingName() const {
    auto building = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(buildingType);
    // Falls back to a fixed word, so descriptions still have something to insert when the building
    // type is not in the static data.
    return building ? building->displayName : std::string("unknown");
}

std::string QVMinimalBattleReport::resourceName() const {
    return QVResourceTypes::playerFacingResourceNameForType(qvResourceTypeFromWire(resourcePatchType)).value_or(std::string());
}

// Picks a sentence by result, with separate wordings for the attacking and the defending side. The
// placeholders are numbered, so a translation may reorder them, but the values must stay in the
// order given. Results without a sentence for that side give an empty text.
std::string QVMinimalBattleReport::getBattleDescription() const {
    using R = QVBattleResult;
    const QVBattleResult code = getBattleResult();
    // Answered before the sides are looked at, since the sentence names neither attacker nor
    // defender.
    if (code == R::Starvation) return kit::translateString("Your units have run out of fuel");
    const auto loc = [](const char* format, std::vector<Value> values) { return kit::localizeDynamicString(format, values); };
    const Value fx(friendlyX()), fy(friendlyY());
    const Value building(buildingName()), resource(resourceName()), town(defenderTownName());
    if (activePlayerOrAllyIsAttacker()) {
        const Value defender(defenderPlayerName());
        switch (code) {
            case R::OutpostWon:
            case R::OutpostLost: return loc("Battle to establish outpost at %1$d,%2$d", {fx, fy});
            case R::AttackSensorOrRange:
            case R::AttackCapital: return loc("Attack on %1$s's %2$s in %3$s", {defender, building, town});
            case R::AttackBuilding: return loc("Raid on %1$s's %2$s in %3$s", {defender, building, town});
            case R::BuildingDestroyed: return loc("Destroyed %1$s's %2$s in %3$s", {defender, building, town});
            case R::Scouting: return loc("Scout on %1$s's %2$s in %3$s", {defender, building, town});
            case R::PatchRaid: return loc("Raid on %1$s's %2$s patch in %3$s", {defender, resource, town});
            case R::OccupationFailed: return loc("Occupation attempt failed in %1$s's %2$s", {defender, town});
            case R::OccupationBegun: return loc("Occupation begun in %1$s's %2$s", {defender, town});
            case R::CaptureBattle: return loc("Occupation battle in %1$s's %2$s", {defender, town});
            case R::Captured: return loc("%1$s's %2$s has been captured!", {defender, town});
            case R::StrongholdFailed: return loc("Attack on stronghold at %1$d,%2$d failed!", {fx, fy});
            case R::StrongholdConquered: return loc("Stronghold at %1$d,%2$d conquered!", {fx, fy});
            default: return {};
        }
    }
    // From here on the friendly side is the defender. Outposts and strongholds have no sentence on
    // this side, while invasions have one only here.
    const Value attacker(attackerPlayerName());
    switch (code) {
        case R::AttackSensorOrRange:
        case R::AttackCapital: return loc("%1$s's attack on your %2$s in %3$s", {attacker, building, town});
        case R::AttackBuilding: return loc("%1$s's raid on your %2$s in %3$s", {attacker, building, town});
        case R::BuildingDestroyed: return loc("%1$s destroyed your %2$s in %3$s", {attacker, building, town});
        case R::Scouting: return loc("%1$s's scout on your %2$s in %3$s", {attacker, building, town});
        case R::PatchRaid: return loc("%1$s's raid on your %2$s patch in %3$s", {attacker, resource, town});
        case R::OccupationFailed: return loc("%1$s's occupation attempt failed in %2$s", {attacker, town});
        case R::OccupationBegun: return loc("%1$s's occupation begun in %2$s", {attacker, town});
        case R::CaptureBattle: return loc("%1$s's capture battle in your %2$s", {attacker, town});
        case R::Captured: return loc("%1$s captured your %2$s", {attacker, town});
        case R::Invasion: return loc("Invasion attack in %1$s", {town});
        default: return {};
    }
}

std::string QVMinimalBattleReport::description() const {
    return fmt::format("Minimal Battle Report : {{ id={}, key={}, attacker={}, defender={}, attackType={} }}", battleReportId_,
                       key(), attackerPlayerName(), defenderPlayerName(), attackType);
}

// --- participant -----------------------------------------------------------------------------

std::optional<Value> QVBattleParticipant::unitStatsForUnitId(std::int32_t unitId) const {
    // The statistics are keyed by the unit id as decimal text, so unit 42 is looked up as "42". No
    // entry gives an empty optional rather than a null value.
    const Value* entry = unitStats.find(std::to_string(unitId));
    if (!entry) return std::nullopt;
    return *entry;
}

// --- full report -----------------------------------------------------------------------------

#define QV_FROM_SIDE(Type, name, side, field) \
    Type QVBattleReport::name() const { return side ? side->field : Type(); }
// Each line defines a getter that reads one field of a participant. Participants may be null, for
// instance before decoding, and the getter then gives an empty value.
QV_FROM_SIDE(std::string, attackerPlayerName, attacker, playerName)
QV_FROM_SIDE(std::string, attackerTownName, attacker, townName)
QV_FROM_SIDE(std::string, attackerGuildId, attacker, guildId)
QV_FROM_SIDE(platform::Dictionary, attackerResourcesGained, attacker, resourcesGained)
QV_FROM_SIDE(std::string, attackerPlayerId, attacker, playerId)
QV_FROM_SIDE(std::string, defenderPlayerName, defender, playerName)
QV_FROM_SIDE(std::string, defenderTownName, defender, townName)
QV_FROM_SIDE(std::string, defenderGuildId, defender, guildId)
QV_FROM_SIDE(std::string, defenderPlayerId, defender, playerId)
#undef QV_FROM_SIDE

std::vector<std::int32_t> QVBattleReport::lootIds() const {
    std::vector<std::int32_t> ids;
    // Loot is taken from the attacker alone. Each entry gives its type, in order, so two pieces of
    // the same type appear twice.
    if (!attacker) return ids;
    for (const auto& loot : attacker->loot)
        if (loot) ids.push_back(loot->lootType);
    return ids;
}

bool QVBattleReport::isAlliedReport() const {
    // A starvation report names no opposing player, so the id comparison below would take it for
    // an ally's battle.
    if (starvation && !starvation->units.empty()) return false;
    const std::string local = QVPlayerCommon::localPlayerId();
    // Allied means that the local player is on neither side, which sends the side question to the
    // guild comparison.
    return attackerPlayerId() != local && defenderPlayerId() != local;
}

std::string QVBattleReport::description() const {
    return fmt::format("Battle Report : {{ id={}, key={}, attacker={}, defender={}, attackType={} }}", battleReportId(), key(),
                       attackerPlayerName(), defenderPlayerName(), attackType);
}

std::string QVBattleReport::getBattleTitle() const {
    const auto t = [](const char* text) { return kit::translateString(text); };
    // A failure outranks the battle result: a battle that could not take place has no meaningful
    // winner.
    if (hasFailed()) return t("FAILURE!");
    using R = QVBattleResult;
    const QVBattleResult code = getBattleResult();
    const bool won = activePlayerWon();
    // Relies on the order of the enumerators: a new result must be placed between these two to get
    // a title.
    if (code < R::OutpostWon || code > R::StrongholdConquered) return "UNKNOWN RESULT!";
    if (code == R::Scouting) {
        // Scouting has four titles, because success for the scouting side is bad news for the
        // scouted one.
        if (activePlayerOrAllyIsAttacker()) return t(won ? "SCOUTING SUCCESSFUL!" : "SCOUTING FAILED!");
        return t(won ? "ENEMY SCOUT DENIED!" : "YOU'VE BEEN SCOUTED!");
    }
    // The same title for both sides, so it is chosen before winning or losing matters.
    if (code == R::Captured) return t("BASE CAPTURED!");
    if (code == R::StrongholdFailed) return t("DEFEAT!");
    if (code == R::StrongholdConquered) return t("SUCCESS!");
    return t(won ? "SUCCESS!" : "DEFEAT!");
}

std::string QVBattleReport::getFailureDescription() const {
    if (failureCode == 0) return {};
    // Code 3, for example, reads entry 2, BATTLE_FAILURE_TARGET_NOT_FOUND. The range check guards
    // the array access; other non-zero codes share one generic key, and 0 means no failure and
    // gives an empty text.
    const char* key = failureCode >= 1 && failureCode <= 10 ? kFailureKeys[failureCode - 1] : "BATTLE_FAILURE_CODE_UNKNOWN";
    return QVErrorStaticObject::getTitleForErrorString(key);
}

// May return null when that side was not decoded. This and getEnemyBattleParticipant use the same
// test, so together they always cover both sides.
std::shared_ptr<QVBattleParticipant> QVBattleReport::getPlayerBattleParticipant() const {
    return activePlayerOrAllyIsAttacker() ? attacker : defender;
}

std::shared_ptr<QVBattleParticipant> QVBattleReport::getEnemyBattleParticipant() const {
    return activePlayerOrAllyIsAttacker() ? defender : attacker;
}

std::string QVBattleReport::getEnemyName() const {
    return activePlayerOrAllyIsAttacker() ? defenderPlayerName() : attackerPlayerName();
}

// Builds a getter that picks the side when called, then reads one field from it. A missing
// participant gives a zero or empty value. Lists are returned by value, so changing the result
// does not change the report.
#define QV_SIDE_QUERY(Type, name, side, field) \
    Type QVBattleReport::name() const {        \
        auto p = side();                       \
        return p ? p->field : Type();          \
    }
QV_SIDE_QUERY(std::string, getEnemyGuildName, getEnemyBattleParticipant, guildName)
QV_SIDE_QUERY(std::string, getEnemyPlayerId, getEnemyBattleParticipant, playerId)
QV_SIDE_QUERY(float, getPlayerUnitReviveRate, getPlayerBattleParticipant, unitsReviveRate)
QV_SIDE_QUERY(float, getEnemyUnitReviveRate, getEnemyBattleParticipant, unitsReviveRate)
QV_SIDE_QUERY(float, getPlayerUnitValueLost, getPlayerBattleParticipant, unitValueLost)
QV_SIDE_QUERY(float, getEnemyUnitValueLost, getEnemyBattleParticipant, unitValueLost)
QV_SIDE_QUERY(std::int32_t, getPlayerAttackPointsGained, getPlayerBattleParticipant, attackPointsGained)
QV_SIDE_QUERY(std::int32_t, getEnemyAttackPointsGained, getEnemyBattleParticipant, attackPointsGained)
QV_SIDE_QUERY(std::int32_t, getPlayerAttackPointsDelta, getPlayerBattleParticipant, attackPointsDelta)
QV_SIDE_QUERY(std::int32_t, getEnemyAttackPointsDelta, getEnemyBattleParticipant, attackPointsDelta)
QV_SIDE_QUERY(std::vector<std::shared_ptr<QVCommanderModel>>, getPlayerCommanders, getPlayerBattleParticipant, commanders)
QV_SIDE_QUERY(std::vector<std::shared_ptr<QVCommanderModel>>, getEnemyCommanders, getEnemyBattleParticipant, commanders)
QV_SIDE_QUERY(Units, getPlayerUnits, getPlayerBattleParticipant, units)
QV_SIDE_QUERY(Units, getEnemyUnits, getEnemyBattleParticipant, units)
QV_SIDE_QUERY(Units, getPlayerUnitsRemaining, getPlayerBattleParticipant, unitsRemaining)
QV_SIDE_QUERY(Units, getEnemyUnitsRemaining, getEnemyBattleParticipant, unitsRemaining)
QV_SIDE_QUERY(Units, getEnemyScoutedUnits, getEnemyBattleParticipant, scoutUnits)
#undef QV_SIDE_QUERY

bool QVBattleReport::hasAttackPointsDelta() const {
    // True if either side has a change other than 0; gains and losses count alike.
    return (attacker && attacker->attackPointsDelta != 0) || (defender && defender->attackPointsDelta != 0);
}

namespace {
Units scoutsOf(const Units& units) {
    Units scouts;
    for (const auto& u : units)
        if (u && u->isScout()) scouts.push_back(u);
    return scouts;
}
}  // namespace

Units QVBattleReport::getPlayerScouts() const { return scoutsOf(getPlayerUnits()); }
Units QVBattleReport::getEnemyScouts() const { return scoutsOf(getEnemyUnits()); }
std::int32_t QVBattleReport::getPlayerUnitsAmount() const { return sumAmounts(getPlayerUnits()); }
std::int32_t QVBattleReport::getEnemyUnitsAmount() const { return sumAmounts(getEnemyUnits()); }

// Gives a fraction from 0 to 1 by amount, not by number of entries: 30 units of the type among 100
// give 0.3. A missing side or a total of 0 gives 0, which also avoids dividing by zero.
float QVBattleReport::unitShareOfType(const std::shared_ptr<QVBattleParticipant>& side, std::int32_t unitTypeId) {
    if (!side) return 0;
    const std::int32_t total = sumAmounts(side->units);
    if (total == 0) return 0;
    std::int64_t ofType = 0;
    for (const auto& u : side->units) {
        if (!u) continue;
        auto row = u->definition();
        // Units without static data still count in the total, so they lower the share of each
        // known type.
        if (row && row->unitTypeId == unitTypeId) ofType += u->amount;
    }
    return static_cast<float>(ofType) / static_cast<float>(total);
}

float QVBattleReport::getPlayerUnitPercentageOfType(std::int32_t unitTypeId) const {
    return unitShareOfType(getPlayerBattleParticipant(), unitTypeId);
}

float QVBattleReport::getEnemyUnitPercentageOfType(std::int32_t unitTypeId) const {
    return unitShareOfType(getEnemyBattleParticipant(), unitTypeId);
}

// Estimates what the enemy has left once part of its losses is revived. With 10 units at first, 4
// remaining and a rate of 0.5, floor(0.5 * 6) = 3 come back and the estimate is 7. The result is
// cached and returned by reference, so both participants must be complete before the first call.
const Units& QVBattleReport::getEstimatedEnemyUnitsAfterRevive() const {
    if (estimatedEnemyUnits_) return *estimatedEnemyUnits_;
    const float rate = getEnemyUnitReviveRate();
    std::map<std::int32_t, std::int32_t> remaining;
    for (const auto& u : getEnemyUnitsRemaining())
        if (u) remaining[u->unitId] = u->amount;
    Units estimate;
    for (const auto& u : getEnemyUnits()) {
        if (!u) continue;
        auto it = remaining.find(u->unitId);
        // A unit type missing from the remaining list was lost entirely, so only its revived part
        // can survive.
        const std::int32_t r = it == remaining.end() ? 0 : it->second;
        // The subtraction is done in 64 bits so that it cannot overflow, and the floor means that
        // a unit revived by a fraction does not count.
        const float revived = std::floor(rate * static_cast<float>(static_cast<std::int64_t>(u->amount) - r));
        const std::int64_t amount = static_cast<std::int64_t>(r) + platform::saturatingInt32(revived);
        // Types with nobody left are dropped rather than listed with amount 0.
        if (amount >= 1) estimate.push_back(QVUnit::initWithUnitId(u->unitId, static_cast<std::int32_t>(std::min<std::int64_t>(amount, INT32_MAX))));
    }
    estimatedEnemyUnits_ = std::move(estimate);
    return *estimatedEnemyUnits_;
}

float QVBattleReport::getPlayerResourcesGainedAmount() const {
    // Only an attack brings resources, so a defending player gets 0.
    if (!activePlayerOrAllyIsAttacker() || !attacker) return 0;
    float total = 0;
    for (const auto& [type, amount] : attacker->resourcesGained) total += static_cast<float>(amount.doubleValue());
    return total;
}

float QVBattleReport::getEnemyResourcesLostValue() const {
    return activePlayerOrAllyIsAttacker() && defender ? defender->stolenResourcesValue : 0;
}

// Computes the damage and health percent that each of the player's commanders adds, keyed by
// commander. First, units are shared out by leadership and give each commander a base boost. Then
// the strongest trait of each key is kept and credited to its owner. Last, the traits are scaled
// by the combined base boosts of all commanders and added. The passes cannot be merged, since the
// last one needs the finished totals.
platform::Dictionary QVBattleReport::getPlayerCommanderBoosts() const {
    const auto commanders = getPlayerCommanders();
    // Turns a fraction into a whole percent, rounded up: 0.121 becomes 13.
    const auto boostsOf = [](float damage, float health) {
        // Saturating, so a huge or NaN boost never wraps into a wrong percent.
        return Value(platform::Dictionary{{"damage", Value(platform::saturatingInt32(std::ceil(damage * 100.0f)))},
                                          {"health", Value(platform::saturatingInt32(std::ceil(health * 100.0f)))}});
    };
    platform::Dictionary result;
    const std::int32_t total = getPlayerUnitsAmount();
    // Without units there is nothing to lead, so each commander is listed with zeros. It also
    // keeps the shares below from dividing by zero.
    if (total < 1) {
        for (const auto& c : commanders)
            if (c) result.set(c->key(), boostsOf(0, 0));
        return result;
    }
    auto player = getPlayerBattleParticipant();
    // Gear is a percent and becomes a factor: 25 gives 1.25. A missing participant gives 1.0,
    // which changes nothing.
    const float gd = static_cast<float>(static_cast<double>(static_cast<float>(player ? player->gearDamage : 0)) / 100.0 + 1.0);
    const float gh = static_cast<float>(static_cast<double>(static_cast<float>(player ? player->gearHealth : 0)) / 100.0 + 1.0);
    auto props = properties();
    // Without game properties the scalar is 0, which zeroes the base boosts and leaves only the
    // trait part.
    const float scalar = props ? props->commanderDamageHealthScalar : 0.0f;

    struct Boost {
        float damage = 0, health = 0, traitDamage = 0, traitHealth = 0;
    };
    std::map<std::string, Boost> boosts;
    std::int64_t remaining = total;
    float totalDamage = 0, totalHealth = 0;
    for (const auto& c : commanders) {
        if (!c) continue;
        auto stat = QVCommanderTierStatStaticObject::lookupObjectByCommanderType(c->commanderType, c->tier);
        const std::int32_t d = stat ? stat->damageForBonusPoints(c->bonusPoints, c->level, gd) : 0;
        const std::int32_t h = stat ? stat->healthForBonusPoints(c->bonusPoints, c->level, gh) : 0;
        // A negative leadership leads nobody and frees no units for the next commander.
        const std::int64_t l = stat ? std::max(0, stat->leadershipForBonusPoints(c->bonusPoints, c->level)) : 0;
        // Commanders take units in list order until none remain. With 100 units and leaderships of
        // 60 and 70, the first leads 60 and the second only 40, for shares of 0.6 and 0.4.
        // Reordering the list therefore changes the boosts.
        const std::int64_t led = std::min(remaining, l);
        remaining = std::max<std::int64_t>(0, remaining - l);
        Boost b;
        // A commander who finds no units left keeps a zero base boost but can still contribute a
        // trait.
        if (led >= 1) {
            const float share = static_cast<float>(led) / static_cast<float>(total);
            b.damage = (static_cast<float>(d) * scalar) * share;
            b.health = (static_cast<float>(h) * scalar) * share;
            totalDamage += b.damage;
            totalHealth += b.health;
        }
        boosts[c->key()] = b;
    }

    struct Kept {
        std::shared_ptr<QVCommanderTrait> trait;
        std::string commander;
    };
    // Holds one trait per key, so the same trait on two commanders does not stack.
    std::map<std::string, Kept> best;
    for (const auto& c : commanders) {
        if (!c) continue;
        for (const auto& trait : c->traits()) {
            if (!trait || trait->unitTypeId == 0) continue;
            auto it = best.find(trait->key);
            // Only a strictly larger boost replaces the kept one; on a tie the earlier commander
            // keeps the credit.
            if (it == best.end() || trait->percentBoost > it->second.trait->percentBoost) best[trait->key] = {trait, c->key()};
        }
    }
    for (const auto& [traitKey, kept] : best) {
        const auto& trait = kept.trait;
        // The boost type decides two things separately: whose army the unit share is measured in,
        // and whether damage or health is raised. "from" is damage by the player's share, "to" is
        // damage by the enemy's, "healthfrom" is health by the player's, and other types are
        // health by the enemy's.
        const bool fromPlayer = trait->boostType == "from" || trait->boostType == "healthfrom";
        const bool toDamage = trait->boostType == "from" || trait->boostType == "to";
        const float share = fromPlayer ? getPlayerUnitPercentageOfType(trait->unitTypeId) : getEnemyUnitPercentageOfType(trait->unitTypeId);
        // A 20 percent trait with a unit share of 0.5 adds 0.2 * 0.5 = 0.1 to the commander who
        // owns it.
        Boost& b = boosts[kept.commander];
        (toDamage ? b.traitDamage : b.traitHealth) += (trait->percentBoost / 100.0f) * share;
    }
    for (const auto& c : commanders) {
        if (!c) continue;
        const Boost& b = boosts[c->key()];
        // Traits multiply the army's whole base boost, not just the owner's: a total of 0.5 and a
        // trait of 0.1 give 1.5 * 0.1 = 0.15, which is added to the commander's own base boost.
        const float traitDamage = static_cast<float>((static_cast<double>(totalDamage) + 1.0) * static_cast<double>(b.traitDamage));
        const float traitHealth = static_cast<float>((static_cast<double>(totalHealth) + 1.0) * static_cast<double>(b.traitHealth));
        result.set(c->key(), boostsOf(b.damage + traitDamage, b.health + traitHealth));
    }
    return result;
}

// Builds one line of text with the enemy's name, position, morale, commanders and units. It is
// built once and returned by reference, so the report must be complete before the first call.
const std::string& QVBattleReport::shortDefenderEnemyDescription() const {
    if (shortDefenderEnemyDescription_) return *shortDefenderEnemyDescription_;
    std::string text = fmt::format("{} at {},{} has: ", getEnemyName(), friendlyX(), friendlyY());
    text += fmt::format("{} morale", townMorale);
    for (const auto& c : getEnemyCommanders())
        if (c) text += fmt::format(", Lvl{} {}", c->level, c->name());
    // A scouting report lists the units that were seen; after a real battle the estimate with
    // revived units is used instead.
    const Units units = isScouting() ? getEnemyScoutedUnits() : getEstimatedEnemyUnitsAfterRevive();
    for (const auto& u : units)
        if (u) text += fmt::format(", {} {}", u->amount, u->shortPlural());
    text += ".";
    shortDefenderEnemyDescription_ = std::move(text);
    return *shortDefenderEnemyDescription_;
}

bool QVBattleReport::unitsWillNotFlee() const {
    auto game = QVGameCommon::sharedInstance();
    return unitsWillNotFleeWithTutorialComplete(game && game->isTutorialComplete());
}

// The tutorial state is passed in, so callers can ask about either state. The building types and
// battle kinds tested first give true in any case; other battles have no fleeing until the
// tutorial is complete.
bool QVBattleReport::unitsWillNotFleeWithTutorialComplete(bool tutorialComplete) const {
    if (buildingType == 11000 || buildingType == 12015) return true;
    if (battleKind() == QVAttackType::BuildOutpost || battleKind() == QVAttackType::Invasion || isScouting()) return true;
    return !tutorialComplete;
}

bool QVBattleReport::winningUnitsWillFlee() const {
    if (unitsWillNotFlee()) return false;
    auto game = QVGameCommon::sharedInstance();
    return game && game->isTutorialComplete();
}

const std::vector<std::int32_t>& QVBattleReport::attackerShouldGetTheseFloatingResourceIcons() const {
    if (floatingResourceIcons_) return *floatingResourceIcons_;
    std::vector<std::int32_t> icons;
    if (attacker && !attacker->resourcesGained.empty() && !unitsWillNotFlee()) {
        // Checks resource keys "0" to "7" and keeps those with a positive amount, so the icons
        // come out in ascending order whatever the order in the dictionary. Battles in which units
        // do not flee show none.
        for (std::int32_t i = 0; i <= 7; ++i) {
            const platform::Value* v = attacker->resourcesGained.find(std::to_string(i));
            if (v && v->intValue() > 0) icons.push_back(i);
        }
    }
    floatingResourceIcons_ = std::move(icons);
    return *floatingResourceIcons_;
}

double QVBattleReport::fleeDamageModifierForSide(std::int32_t side) const {
    auto game = QVGameCommon::sharedInstance();
    return fleeDamageModifierForSide(side, game && game->isTutorialComplete());
}

// Side 1 gets the defender's factor and any other value the attacker's. Without fleeing, or
// without game properties, the factor is 1.0 and leaves damage unchanged.
double QVBattleReport::fleeDamageModifierForSide(std::int32_t side, bool tutorialComplete) const {
    if (unitsWillNotFleeWithTutorialComplete(tutorialComplete)) return 1.0;
    auto props = properties();
    if (!props) return 1.0;
    return side == 1 ? props->shortBattleDefenderDeathPercent : props->shortBattleOffenderDeathPercent;
}

// Either the report's own flag or a range building of the defender is enough; the attacker's
// buildings are not considered.
bool QVBattleReport::isLongDistanceBattle() const { return isLongBattle || (defender && defender->hasRangeIncreasingBuilding); }

float QVBattleReport::distance() const {
    auto props = properties();
    if (!props) return 0;
    return isLongDistanceBattle() ? props->longDistanceBattle : props->shortDistanceBattle;
}

float QVBattleReport::maxDistance() const {
    auto props = properties();
    return props ? props->longDistanceBattle : 0;
}

std::int32_t QVBattleReport::battleLength() const {
    auto props = properties();
    return props ? props->shortBattleRounds : 0;
}

// The last round itself still counts: with a length of 5, turn 5 is not expired and turn 6 is. A
// battle flagged as long never expires, while one that is long-distance only through the
// defender's building does.
bool QVBattleReport::isBattleExpiredAtTurn(std::int32_t turn) const { return !isLongBattle && battleLength() < turn; }

// --- guild-war report ------------------------------------------------------------------------

void QVWDBattleReport::setWdBattleReportTypeString(std::string text) {
    // Keeps the original text beside the derived enum, since the error log in getBattleDescription
    // prints it. Text that matches none of the three names gives Normal.
    wdBattleReportTypeString_ = std::move(text);
    if (wdBattleReportTypeString_ == "wd_battle_report_type_player") wdBattleReportType_ = QVBattleType::Player;
    else if (wdBattleReportTypeString_ == "wd_battle_report_type_fortification") wdBattleReportType_ = QVBattleType::Fortification;
    else if (wdBattleReportTypeString_ == "wd_battle_report_type_bunker") wdBattleReportType_ = QVBattleType::Bunker;
    else wdBattleReportType_ = QVBattleType::Normal;
}

void QVWDBattleReport::setDefender(std::shared_ptr<QVBattleParticipant> participant) {
    defender = std::move(participant);
    copyFortificationIntoDefender();
}

void QVWDBattleReport::setFortification(std::shared_ptr<QVBattleParticipant> participant) {
    fortification = std::move(participant);
    copyFortificationIntoDefender();
}

void QVWDBattleReport::copyFortificationIntoDefender() {
    // Runs after either setter and waits until both participants are there. A defender that
    // already has fortification values keeps them, so calling this again does no harm.
    if (!defender || !fortification || defender->hasFortificationValues()) return;
    defender->wdFortificationInitialHealth = fortification->wdFortificationInitialHealth;
    defender->wdFortificationAttackDamage = fortification->wdFortificationAttackDamage;
    defender->wdFortificationIsDestroyed = fortification->wdFortificationIsDestroyed;
}

// Guild-war reports identify players by a separate id, so the ordinary player id would not match
// here. Without a local player or such an id the answer is false, and the player is treated as the
// defender.
bool QVWDBattleReport::activePlayerOrAllyIsAttacker() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    const std::string wdId = player ? player->wdPlayerId() : std::string();
    return !wdId.empty() && attackerPlayerId() == wdId;
}

std::int32_t QVWDBattleReport::getPlayerAttackPointsGained() const {
    // Reads the guild-war battle points instead of the ordinary attack points that the other
    // reports use.
    auto side = activePlayerOrAllyIsAttacker() ? attacker : defender;
    return side ? side->wdPlayerBattlePointsGained : 0;
}

std::int32_t QVWDBattleReport::getEnemyAttackPointsGained() const {
    auto side = activePlayerOrAllyIsAttacker() ? defender : attacker;
    return side ? side->wdPlayerBattlePointsGained : 0;
}

// Both an empty code and the explicit "failure_wd_none" mean that nothing failed.
bool QVWDBattleReport::hasFailed() const { return !wdFailureCode.empty() && wdFailureCode != "failure_wd_none"; }

std::string QVWDBattleReport::getBattleTitle() const {
    // Only winning or losing matters here; the result categories of the ordinary title are not
    // used.
    return kit::translateString(activePlayerWon() ? "SUCCESS!" : "FAILURE!");
}

std::string QVWDBattleReport::getBattleDescription() const {
    // Chooses by what was attacked rather than by side, so attacker and defender read the same
    // sentence. Normal has no sentence: it is logged with the received text and gives an empty
    // description.
    switch (wdBattleReportType_) {
        case QVBattleType::Player: return kit::localizeDynamicString("Attack on %1$s's units", {Value(defenderPlayerName())});
        case QVBattleType::Fortification: return kit::localizeDynamicString("Attack on Alliance %1$s's Energy Barrier", {Value(getEnemyGuildName())});
        case QVBattleType::Bunker: return kit::localizeDynamicString("Attack on Alliance %1$s's Bunker", {Value(getEnemyGuildName())});
        default:
            platform::logError("SHOULD NEVER HAPPEN THAT wdBattleReportType is %s", wdBattleReportTypeString_.c_str());
            return {};
    }
}

double QVWDBattleReport::timeSinceBattle() const {
    // Counts from the start of the battle, given as text, where the other reports count from its
    // end. If the text cannot be parsed, the inherited calculation takes over, so the caller still
    // gets a usable age.
    auto start = QVTimerManager::ConvertDatetimeToDateFromString(timeBattleStart);
    if (!start) {
        platform::logWarning("QVWDBattleReport: unreadable time_battle_start \"%s\"; using the battle's end instead",
                             timeBattleStart.c_str());
        return QVBattleReport::timeSinceBattle();
    }
    return QVTimerManager::serverNowFromAnyThread() - start->unixTime();
}

// --- built-in samples ------------------------------------------------------------------------

namespace {
// Loads a bundled JSON file and decodes it as the given type. A missing file, text without a brace
// or a decoded object of another class gives null, so callers must check the result.
template <class T>
std::shared_ptr<T> decodeSample(const char* resource, const char* type) {
    std::string text;
    const auto path = platform::Bundle::main().pathForResource(resource, "json");
    if (!path || !platform::readFile(*path, text)) {
        platform::logError("Battle report sample %s is missing", resource);
        return nullptr;
    }
    // The samples are written without their type; it goes right after the opening brace.
    const auto brace = text.find('{');
    if (brace == std::string::npos) return nullptr;
    // Turns {"a": 1} into {"_explicitType": "T", "a": 1}. The inserted text ends in a comma, so
    // the sample needs at least one field of its own.
    text.insert(brace + 1, fmt::format("\"_explicitType\": \"{}\", ", type));
    return xkDecodeJsonValue(text).as<std::shared_ptr<T>>().value_or(nullptr);
}
}  // namespace

std::shared_ptr<QVBattleReport> QVBattleReport::jsonTestResult() {
    // The type name passed here tells the decoder which class to build, and it must agree with the
    // template argument or the result is null.
    return decodeSample<QVBattleReport>("BattleReportSample", "battles.PlayerBattle");
}

std::shared_ptr<QVWDBattleReport> QVWDBattleReport::jsonTestResultWorldDominationPlayer() {
    return decodeSample<QVWDBattleReport>("WDBattleReportSample", "worlddom.battles.WDPlayerBattleReport");
}
