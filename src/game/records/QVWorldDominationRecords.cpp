/*
 * Describes the war records' fields to the class system and derives the values that are not sent
 * ready-made. Stamina is computed anew on each call from a base, its time stamp and the shared
 * game properties, so no timer has to update the record. The end time is parsed from text on
 * demand, and the count of standing leaders comes from the loosely typed values in the guild's
 * dictionary. updateEnemy is the one method here that changes a record.
 */
#include "game/records/QVWorldDominationRecords.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "game/data/QVSharedGameProperties.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Numeric.h"

namespace {
void describeQVWorldDominationGuild(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldDominationGuild, name);
    XK_PROPERTY(i, QVWorldDominationGuild, originWorldName);
    XK_PROPERTY(i, QVWorldDominationGuild, wdGuildBattlePoints);
    XK_PROPERTY(i, QVWorldDominationGuild, standingDefenseLeaders);
}
// Lists only the fields this class adds; its registration below names QVPlayerModel as the parent
// class.
void describeWarPlayer(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldDominationPlayer, baseStamina);
    XK_PROPERTY(i, QVWorldDominationPlayer, timeStaminaLastUpdated);
    XK_PROPERTY(i, QVWorldDominationPlayer, wdWorldId);
}
void describeEnemy(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWDEnemyInfo, wdPlayerId);
    XK_PROPERTY(i, QVWDEnemyInfo, wdPlayerName);
    XK_PROPERTY(i, QVWDEnemyInfo, wdTotalUnitValue);
}
void describeQVWorldDominationGuildFortification(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldDominationGuildFortification, level);
    XK_PROPERTY(i, QVWorldDominationGuildFortification, currentHealth);
    XK_PROPERTY(i, QVWorldDominationGuildFortification, maxHealth);
    XK_PROPERTY(i, QVWorldDominationGuildFortification, fortificationId);
    XK_PROPERTY(i, QVWorldDominationGuildFortification, guildId);
}
void describeQVWorldDominationInfo(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldDominationInfo, enemies);
    XK_PROPERTY(i, QVWorldDominationInfo, attacked);
    XK_PROPERTY(i, QVWorldDominationInfo, playerGuild);
    XK_PROPERTY(i, QVWorldDominationInfo, enemyGuild);
    XK_PROPERTY(i, QVWorldDominationInfo, wall);
    XK_PROPERTY(i, QVWorldDominationInfo, endTime);
    XK_PROPERTY(i, QVWorldDominationInfo, warId);
    XK_PROPERTY(i, QVWorldDominationInfo, playerUnits);
    XK_PROPERTY(i, QVWorldDominationInfo, player);
    XK_PROPERTY(i, QVWorldDominationInfo, fortification);
    XK_PROPERTY(i, QVWorldDominationInfo, enemyFortification);
}
void describeQVWorldDominationWarResult(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWorldDominationWarResult, eventId);
    XK_PROPERTY(i, QVWorldDominationWarResult, winStatus);
    XK_PROPERTY(i, QVWorldDominationWarResult, winStreak);
    XK_PROPERTY(i, QVWorldDominationWarResult, winCount);
    XK_PROPERTY(i, QVWorldDominationWarResult, warCount);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdPointsCumulative);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdPointsGained);
    XK_PROPERTY(i, QVWorldDominationWarResult, allianceRank);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdEnemyOriginGuildName);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdEnemyPointsCumulative);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdEnemyPointsGained);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdEnemyAllianceRank);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdPointsRequiredForNextBreakpoint);
    XK_PROPERTY(i, QVWorldDominationWarResult, wdNextBreakpointRank);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVWorldDominationGuild, platform::Object, describeQVWorldDominationGuild)
PLATFORM_CLASS_IMPL_WITH(QVWorldDominationPlayer, QVPlayerModel, describeWarPlayer)
PLATFORM_CLASS_IMPL_WITH(QVWDEnemyInfo, platform::Object, describeEnemy)
PLATFORM_CLASS_IMPL_WITH(QVWorldDominationGuildFortification, platform::Object, describeQVWorldDominationGuildFortification)
PLATFORM_CLASS_IMPL_WITH(QVWorldDominationInfo, platform::Object, describeQVWorldDominationInfo)
PLATFORM_CLASS_IMPL_WITH(QVWorldDominationWarResult, platform::Object, describeQVWorldDominationWarResult)

namespace {
// A boolean as the server may send it: true, or a number other than 0.
bool readsTrue(const platform::Value& v) {
    // Text and null read as false, even the text "true".
    if (v.isBool()) return v.boolValue();
    if (v.isNumber()) return v.doubleValue() != 0;
    return false;
}
}  // namespace

std::string QVWorldDominationGuild::displayName() const { return name + " (" + originWorldName + ")"; }

// Counts every entry, standing or fallen; the size is held to the 32-bit range.
std::int32_t QVWorldDominationGuild::numDefenseLeaders() const { return platform::clampToInt32(static_cast<std::int64_t>(standingDefenseLeaders.size())); }

// For the values true, 0, 1 and null this gives 2, while numDefenseLeaders gives 4.
std::int32_t QVWorldDominationGuild::numDefenseLeadersStanding() const {
    std::int32_t standing = 0;
    for (const auto& [id, value] : standingDefenseLeaders)
        if (readsTrue(value)) ++standing;
    return standing;
}

// Computes the current stamina without storing it, so repeated calls never add the same
// regeneration twice.
std::int32_t QVWorldDominationPlayer::stamina() const {
    auto timers = QVTimerManager::timerManager();
    // The time stamp is in server time, so the timer manager's server clock is preferred; the
    // device's wall clock stands in when there is no manager.
    const double now = timers ? timers->serverNow() : platform::Clock::shared()->wallTime();
    auto props = QVSharedGameProperties::sharedInstance();
    // Without the shared properties both the rate and the ceiling are 0, so a positive base reads
    // as 0 until they are there.
    const double regenPerHour = props ? props->wdStaminaRegenPerHour : 0;
    const std::int32_t full = props ? props->wdInitialStamina : 0;
    const double elapsed = now - timeStaminaLastUpdated;
    // The rate is per hour and the elapsed time in seconds, hence the 3600. A base of 10 at 4 per
    // hour after 5000 seconds is 15.56, which floors to 15. The conversion saturates, so a very
    // long gap cannot overflow the integer.
    const std::int32_t value = platform::saturatingInt32(std::floor(baseStamina + elapsed * regenPerHour / 3600.0));
    // The ceiling applies to the base as well: a base above the full stamina reads as full.
    return std::min(value, full);
}

std::optional<double> QVWorldDominationInfo::endTimeSeconds() const {
    // A view into endTime, so trimming moves only its ends and leaves the stored text alone.
    std::string_view text = endTime;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    double seconds = 0;
    // from_chars ignores the locale, so the decimal separator is a point on any device. It does
    // not skip leading blanks, which is why they are trimmed first.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The end test rejects trailing characters and the finite test rejects "inf" and "nan", which
    // from_chars accepts. " 1500.5 " gives 1500.5, while "1500s" and blank text give none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

// The listed records are changed in place, so other holders of the same record see the new value.
// A null value in the argument is copied too and replaces a known one.
void QVWorldDominationInfo::updateEnemy(const std::shared_ptr<QVWDEnemyInfo>& enemy) {
    if (!enemy) return;
    // The loop does not stop at the first match, so duplicates of an id stay in step.
    for (const auto& entry : enemies)
        if (entry && entry->wdPlayerId == enemy->wdPlayerId) entry->wdTotalUnitValue = enemy->wdTotalUnitValue;
}
