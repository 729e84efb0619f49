/*
 * Works out what an invasion record means by joining it with static rows: the event row of its
 * invasion and wave, the active leaderboard event, and the commander stats the event row points
 * to. Each answer is fetched on first use and then kept, so invasionId and waveId must be set
 * before any of these methods is called. The enemy units come from JSON text in the event row and
 * are parsed once.
 */
#include "game/records/QVInvasion.h"

#include <charconv>

#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/records/QVUnit.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "services/XKStaticObject.h"

namespace {
void describeInvasion(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVInvasion, invasionId);
    XK_PROPERTY(i, QVInvasion, incrementingInvasionId);
    XK_PROPERTY(i, QVInvasion, waveId);
    XK_PROPERTY(i, QVInvasion, totalWavesCount);
    XK_PROPERTY(i, QVInvasion, townId);
    XK_PROPERTY(i, QVInvasion, status);
    XK_PROPERTY(i, QVInvasion, totalPointsEarned);
}

void describeRankingInfo(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVInvasionRankingInfo, rank);
    XK_PROPERTY(i, QVInvasionRankingInfo, playerName);
    XK_PROPERTY(i, QVInvasionRankingInfo, survivalPoints);
}

std::optional<std::int32_t> unitIdOfKey(const std::string& key) {
    std::int32_t id = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    // The whole key must be a number: "12" gives 12, while "12a", "+12", an empty key and a number
    // beyond 32 bits give none.
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return id;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVInvasion, platform::Object, describeInvasion)
PLATFORM_CLASS_IMPL_WITH(QVInvasionRankingInfo, platform::Object, describeRankingInfo)

std::shared_ptr<QVInvasionEventStaticObject> QVInvasion::invasionEventStaticObject() const {
    // A null row is remembered as well, so a wave without a row is not searched for again.
    if (!row_) row_ = QVInvasionEventStaticObject::lookupObjectByInvasionId(invasionId, waveId);
    return *row_;
}

std::shared_ptr<QVEventLeaderboardStaticObject> QVInvasion::eventLeaderboardStaticObject() const {
    // The event is fixed at the first call, even when there is none; inProgress and timeLeft keep
    // using that answer for this record's lifetime.
    if (!event_) event_ = QVEventLeaderboardStaticObject::getActiveEvent();
    return *event_;
}

bool QVInvasion::inProgress() const {
    const auto event = eventLeaderboardStaticObject();
    return event && event->leaderboardId >= 1 && status == kStatusInProgress;
}

double QVInvasion::timeLeft() const {
    const auto event = eventLeaderboardStaticObject();
    return event ? event->eventTimeLeft() : 0;
}

std::int32_t QVInvasion::numberOfWaves() const {
    // A negative value marks the count as not yet asked for, so an answer of 0 is kept;
    // pointsAwarded works the same way.
    if (numberOfWaves_ < 0) numberOfWaves_ = QVInvasionEventStaticObject::numberOfWavesWithInvasionId(invasionId);
    return numberOfWaves_;
}

std::int32_t QVInvasion::pointsAwarded() const {
    if (pointsAwarded_ < 0) pointsAwarded_ = QVInvasionEventStaticObject::pointsAwardedWithInvasionId(invasionId, waveId);
    return pointsAwarded_;
}

const std::vector<std::shared_ptr<QVUnit>>& QVInvasion::units() const {
    if (units_) return *units_;
    // Filled before the checks below, so each early return leaves an empty list behind and a bad
    // text is parsed and logged once, not on every call.
    units_.emplace();
    const auto row = invasionEventStaticObject();
    if (!row || row->units.empty()) return *units_;
    const auto parsed = xkDecodeJsonValue(row->units, nullptr);
    if (!parsed || !parsed->isDictionary()) {
        platform::logWarning("QVInvasion: the units of invasion %d wave %d are not a JSON object", invasionId, waveId);
        return *units_;
    }
    for (const auto& [key, amount] : parsed->dictionary()) {
        const auto unitId = unitIdOfKey(key);
        // One bad entry is dropped by itself; the remaining units are still added.
        if (!unitId || !amount.isNumber()) {
            platform::logWarning("QVInvasion: unit entry \"%s\" of invasion %d wave %d left out", key.c_str(), invasionId, waveId);
            continue;
        }
        units_->push_back(QVUnit::initWithUnitId(*unitId, qvSaturatingInt32(amount.doubleValue())));
    }
    return *units_;
}

std::shared_ptr<QVCommanderTierStatStaticObject> QVInvasion::commanderTierStat() const {
    if (commanderTierStat_) return *commanderTierStat_;
    // Stores "none" first, so that a missing event row or missing stats row is remembered instead
    // of being looked up on every call.
    commanderTierStat_ = std::shared_ptr<QVCommanderTierStatStaticObject>();
    if (const auto row = invasionEventStaticObject())
        if (const auto stats = XKStaticObject::lookupObjectById<QVCommanderWithStatsStaticObject>(row->commanderWithStatsId))
            commanderTierStat_ = stats->commanderTierStatStaticObject();
    return *commanderTierStat_;
}
