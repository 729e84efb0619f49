/*
 * Loads rows for timed leaderboard events, their leagues and rank rewards, invasion waves,
 * strongholds, fortifications, NPC map units and outpost teleport limits, and answers the
 * questions the game asks of them. Each row class copies its columns into fields in
 * initWithDictionary; the lookups build a where clause and run it against the local tables. An
 * event's phase is not stored but worked out from its start, end and popup hours against the
 * server clock at every call, so two calls in a row may differ. Reward rows hold only the last
 * rank they cover, and a separate pass over the list turns them into rank bands paired with loot.
 */
#include "game/data/QVLeaderboardStaticObjects.h"

#include "game/data/QVLootStaticObject.h"
#include "game/data/QVRowSupport.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "services/XKLocalizer.h"

PLATFORM_CLASS_IMPL(QVEventLeaderboardStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVEventLeagueStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVEventLeaderboardRewardStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVInvasionEventStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVStrongholdStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVFortificationStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVNPCHexUnitStaticObject, XKStaticObject)
PLATFORM_CLASS_IMPL(QVTeleportOutpostRestrictionStaticObject, XKStaticObject)

using qvrow::int32;
using xkrow::boolean;
using xkrow::text;

using qvrow::firstRow;

namespace {
// Hours to seconds multiplied in single precision, as the windows are stored.
double windowSeconds(float hours) { return static_cast<double>(hours * 60.0f * 60.0f); }
}  // namespace

// --- events ----------------------------------------------------------------------------------------

void QVEventLeaderboardStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    leaderboardId = int32(row, "id");
    isActive = boolean(row, "is_active");
    // Both times are Unix seconds: they are compared directly with the server clock and handed to
    // Date::fromUnix for display.
    startTime = xkrow::real(row, "recurrence_start_time");
    endTime = xkrow::real(row, "recurrence_end_time");
    preEventPopupHours = qvrow::real32(row, "preevent_popup_hours");
    postEventPopupHours = qvrow::real32(row, "postevent_popup_hours");
    preDescription = text(row, "pre_description");
    duringDescription = text(row, "during_description");
    leaderboardDescription = text(row, "leaderboard_description");
    winnerDescription = text(row, "winner_description");
    title = text(row, "title");
    metricName = text(row, "metric_name");
    type = text(row, "type");
    // The metric text is kept only as its number, so a name missing from the list in
    // metricFromString loads as 0.
    metric = metricFromString(text(row, "metric"));
    leagueId = int32(row, "league_id");
    warDurationMinutes = int32(row, "war_duration_minutes");
    wdStaminaRefillGoldCost = int32(row, "wd_stamina_refill_gold_cost");
}

// The result is the position in the list plus one, for example 3 for "attack_points", and 0 for
// unknown text. Matching is exact, case included. Add new metrics at the end: inserting or
// reordering entries shifts the numbers of those after them.
std::int32_t QVEventLeaderboardStaticObject::metricFromString(const std::string& text) {
    static const char* const metrics[] = {"player_strength", "guild_strength",   "attack_points",
                                          "unit_value_gained", "resources_looted_from_npc", "token_gained",
                                          "wd_points",       "invasion_points", "koh_points"};
    for (std::size_t i = 0; i < std::size(metrics); ++i)
        if (text == metrics[i]) return static_cast<std::int32_t>(i + 1);
    return 0;
}

// The start itself is excluded because isDuringEvent claims it. With a start of 10000 and 2 popup
// hours, this holds from 2800 up to but not including 10000; with 0 hours it never holds.
bool QVEventLeaderboardStaticObject::isPreEvent() const {
    const double now = qvrow::serverNow();
    return startTime - windowSeconds(preEventPopupHours) <= now && now < startTime;
}

// Both ends count as running, which is why the tests before and after it use strict comparisons at
// those points. With the end no earlier than the start, the three phases leave no gap and do not
// overlap.
bool QVEventLeaderboardStaticObject::isDuringEvent() const {
    const double now = qvrow::serverNow();
    return startTime <= now && now <= endTime;
}

bool QVEventLeaderboardStaticObject::isPostEvent() const {
    const double now = qvrow::serverNow();
    return endTime < now && now <= endTime + windowSeconds(postEventPopupHours);
}

// An end at or before the start gives 0 rather than a negative length.
double QVEventLeaderboardStaticObject::duration() const { return endTime > startTime ? endTime - startTime : 0; }

double QVEventLeaderboardStaticObject::eventTimeLeft() const {
    if (!isDuringEvent()) return 0;
    // The clock is read a second time here, after the phase test, so it may have passed the end in
    // between; the clamp below turns that small negative into 0. For a start of 1000, an end of
    // 4600 and a time of 1600, the result is 3600 - 600 = 3000 seconds.
    const double left = duration() - (qvrow::serverNow() - startTime);
    return left < 0 ? 0 : left;
}

// The tier is looked up within this event's own league, since a tier number alone does not
// identify a league row.
std::shared_ptr<QVEventLeagueStaticObject> QVEventLeaderboardStaticObject::eventleagueForTier(std::int32_t tier) const {
    return firstRow<QVEventLeagueStaticObject>("where league_id = " + std::to_string(leagueId) + " and tier = " + std::to_string(tier));
}

std::string QVEventLeaderboardStaticObject::getDateInfoText(const std::string& format) const {
    auto& localizer = *XKLocalizer::sharedInstance();
    return localizer.stringfromDate(platform::Date::fromUnix(startTime), format) + " - " +
           localizer.stringfromDate(platform::Date::fromUnix(endTime), format);
}

namespace {
using Events = std::vector<std::shared_ptr<QVEventLeaderboardStaticObject>>;
// The query runs again on each call and sets no order, so when several events match, which one
// comes first is up to the table. Rows with an end time of 0 or less are left out before any phase
// test.
Events enabledEvents() {
    return XKStaticObject::getAllObjectsByClassWithWhereClause<QVEventLeaderboardStaticObject>(
        "where is_active = 1 and recurrence_end_time > 0");
}
// Yields the first enabled event that passes the test, or null when none does.
std::shared_ptr<QVEventLeaderboardStaticObject> firstEvent(const std::function<bool(const QVEventLeaderboardStaticObject&)>& test) {
    for (const auto& e : enabledEvents())
        if (test(*e)) return e;
    return nullptr;
}
}  // namespace

std::shared_ptr<QVEventLeaderboardStaticObject> QVEventLeaderboardStaticObject::getActiveEvent() {
    // The phases are tested in time order because each test reads the clock anew. If isDuringEvent
    // ran first, a clock crossing the start between two tests could fail both. The first row in
    // any phase wins, so an event in its popup period can be returned while another is running.
    return firstEvent([](const auto& e) { return e.isPreEvent() || e.isDuringEvent() || e.isPostEvent(); });
}
std::shared_ptr<QVEventLeaderboardStaticObject> QVEventLeaderboardStaticObject::getActivePreEvent() {
    return firstEvent([](const auto& e) { return e.isPreEvent(); });
}
std::shared_ptr<QVEventLeaderboardStaticObject> QVEventLeaderboardStaticObject::getActiveDuringEvent() {
    return firstEvent([](const auto& e) { return e.isDuringEvent(); });
}
std::shared_ptr<QVEventLeaderboardStaticObject> QVEventLeaderboardStaticObject::getActivePostEvent() {
    return firstEvent([](const auto& e) { return e.isPostEvent(); });
}

// --- leagues and rewards ---------------------------------------------------------------------------

void QVEventLeagueStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    isAvailable = boolean(row, "is_available");
    // The name is set only when the row supplies one; otherwise whatever the base class left there
    // stays.
    if (auto n = qvrow::optionalText(row, "name")) setName(*n);
    leagueId = int32(row, "league_id");
    tier = int32(row, "tier");
    size = int32(row, "size");
    baseCacheKey = text(row, "base_cache_key");
}

// Sorting by tier descending makes the default the row with the highest tier number in the league.
std::shared_ptr<QVEventLeagueStaticObject> QVEventLeagueStaticObject::getDefaultEventLeagueStaticObjectWithLeagueId(std::int32_t leagueId) {
    return firstRow<QVEventLeagueStaticObject>("where league_id = " + std::to_string(leagueId) + " order by tier desc");
}

void QVEventLeaderboardRewardStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    eventLeaderboardId = int32(row, "event_leaderboard_id");
    isActive = boolean(row, "isActive");
    maxRanking = int32(row, "max_ranking");
    lootGroupId = int32(row, "loot_group_id");
    eventLeagueId = int32(row, "event_league_id");
}

platform::Dictionary QVEventLeaderboardRewardStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("event_leaderboard_id", platform::Value(eventLeaderboardId));
    d.set("is_active", platform::Value(isActive));
    d.set("max_ranking", platform::Value(maxRanking));
    d.set("loot_group_id", platform::Value(lootGroupId));
    d.set("event_league_id", platform::Value(eventLeagueId));
    return d;
}

// Turns rows that state only their last rank into bands of first rank and number of further ranks.
// Rewards should arrive by rising maxRanking. For 1, 3, 3, 10 the bands are (1,0), (2,1), (2,1)
// and (4,6). The first kept row covers its own rank alone, so a list opening with 10 starts at
// (10,0). loots and rankings run in parallel: entry i of one belongs to entry i of the other.
QVEventLeaderboardRewardStaticObject::LootsAndRanks QVEventLeaderboardRewardStaticObject::generateLootsAndRanksFromRewards(
    const std::vector<std::shared_ptr<QVEventLeaderboardRewardStaticObject>>& rewards,
    const std::function<bool(const QVEventLeaderboardRewardStaticObject&)>& keep) {
    LootsAndRanks out;
    bool hasPrevious = false;
    std::int64_t prevMax = 0, prevStart = 0;
    for (const auto& reward : rewards) {
        // Skipped rows do not move the previous band, so the next kept row takes over their ranks:
        // with 1, 3, 10 and the 3 filtered out, the last band runs from 2 to 10.
        if (!reward || (keep && !keep(*reward))) continue;
        // Widened to 64 bits so that adding 1 to the previous maximum cannot overflow.
        const std::int64_t f = reward->maxRanking;
        const std::int64_t g = hasPrevious ? prevMax : f;
        std::int64_t start = 0;
        if (f > g + 1) start = g + 1;
        else start = f > g || !hasPrevious ? f : prevStart;
        // Happens when a row falls below the whole previous band: after 5 and 10 the band starts
        // at 6, so a following 3 would get a negative length. It becomes (3,0) instead, and the
        // next row continues from 3.
        if (start > f) {
            platform::logWarning("Reward row %d ranks up to %d, below the previous band from %lld: it rewards that rank alone",
                               reward->objectID, reward->maxRanking, static_cast<long long>(start));
            start = f;
        }
        const Band band{static_cast<std::int32_t>(start), static_cast<std::int32_t>(f - start)};
        for (const auto& loot : QVLootStaticObject::getAllWithLootGroupId(reward->lootGroupId)) {
            out.loots.push_back(loot);
            out.rankings.push_back(band);
        }
        // Updated even when the loot group was empty, so a reward without loot still uses up its
        // ranks.
        prevMax = f;
        prevStart = start;
        hasPrevious = true;
    }
    return out;
}

// --- invasions, hills, fortifications, map rules ---------------------------------------------------------

void QVInvasionEventStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    invasionId = int32(row, "invasion_id");
    waveId = int32(row, "wave_id");
    units = text(row, "units");
    commanderWithStatsId = int32(row, "commander_with_stats_id");
    minSecondsToArrive = int32(row, "min_seconds_to_arrive");
    maxSecondsToArrive = int32(row, "max_seconds_to_arrive");
    isAvailable = boolean(row, "is_available");
    pointsAwarded = int32(row, "points_awarded");
}

namespace {
// Loads the matching rows and counts the objects, so its cost grows with the number of rows.
std::int32_t countRows(const std::string& tail) {
    return static_cast<std::int32_t>(XKStaticObject::getAllObjectsByClassWithWhereClause<QVInvasionEventStaticObject>(tail).size());
}
}  // namespace

std::shared_ptr<QVInvasionEventStaticObject> QVInvasionEventStaticObject::lookupObjectByInvasionId(std::int32_t invasionId,
                                                                                                  std::int32_t waveId) {
    return firstRow<QVInvasionEventStaticObject>("where invasion_id = " + std::to_string(invasionId) + " and wave_id = " + std::to_string(waveId));
}

std::int32_t QVInvasionEventStaticObject::numberOfWavesWithInvasionId(std::int32_t invasionId) {
    return countRows("where invasion_id = " + std::to_string(invasionId));
}

// Sums the waves before waveId and leaves that wave out. With 10, 20 and 30 points for waves 1 to
// 3, asking for wave 3 gives 30. The sum is 64-bit and is brought into int range only at the end.
std::int32_t QVInvasionEventStaticObject::pointsAwardedWithInvasionId(std::int32_t invasionId, std::int32_t waveId) {
    std::int64_t sum = 0;
    for (const auto& wave : getAllObjectsByClassWithWhereClause<QVInvasionEventStaticObject>(
             "where invasion_id = " + std::to_string(invasionId) + " and wave_id < " + std::to_string(waveId)))
        sum += wave->pointsAwarded;
    return qvrow::saturatedInt(static_cast<double>(sum));
}

std::int32_t QVInvasionEventStaticObject::totalNumberOfInvasionsWithInvasionId(std::int32_t invasionId) {
    // Grouping leaves one row per invasion, so this counts distinct ids and not waves. With ids 1,
    // 2 and 4, asking for 3 gives 2.
    return countRows("where invasion_id <= " + std::to_string(invasionId) + " group by invasion_id");
}

// Counts all waves of lower-numbered invasions plus this one's up to and including waveId. If
// invasion 1 has 5 waves and numbering starts at 1, invasion 2 at wave 3 gives 8.
std::int32_t QVInvasionEventStaticObject::totalNumberOfWavesWithInvasionId(std::int32_t invasionId, std::int32_t waveId) {
    return countRows("where invasion_id < " + std::to_string(invasionId)) +
           countRows("where invasion_id = " + std::to_string(invasionId) + " and wave_id <= " + std::to_string(waveId));
}

void QVStrongholdStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    // The hill id is the row's own id column, which getStrongholdWithHillId queries as well.
    hillId = int32(row, "id");
    hillCount = int32(row, "hill_count");
    isAvailable = boolean(row, "is_available");
    innerRadius = int32(row, "inner_radius");
    outerRadius = int32(row, "outer_radius");
    leagueId = int32(row, "league_id");
    leagueTier = int32(row, "league_tier");
    techLevel = int32(row, "tech_level");
    pointsPerSecond = int32(row, "points_per_second");
}

std::shared_ptr<QVStrongholdStaticObject> QVStrongholdStaticObject::getStrongholdWithHillId(std::int32_t hillId) {
    return firstRow<QVStrongholdStaticObject>("where id = " + std::to_string(hillId));
}

void QVFortificationStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    fortificationId = int32(row, "fortification_id");
    displayName = text(row, "display_name");
    level = int32(row, "level");
    health = int32(row, "health");
    itemRequirementJson = text(row, "item_requirement_json");
}

std::shared_ptr<QVFortificationStaticObject> QVFortificationStaticObject::getStaticFortificationForLevel(std::int32_t level) {
    return firstRow<QVFortificationStaticObject>("WHERE level = " + std::to_string(level));
}

// Reads the amount of the first entry in the requirement JSON; further entries are ignored. The
// result is -1 when the level has no row, the text does not parse to a dictionary, the dictionary
// is empty, or the amount is neither text nor a number. Callers must tell -1 apart from a real
// amount.
std::int32_t QVFortificationStaticObject::upgradeResourceNeededForLevel(std::int32_t level) {
    auto row = getStaticFortificationForLevel(level);
    auto needs = row ? qvrow::jsonDictionary(row->itemRequirementJson) : std::nullopt;
    if (!needs || needs->empty()) return -1;
    const platform::Value& first = needs->begin()->second;
    // Amounts may be written as text, so {"7": "500"} and {"7": 500} both give 500.
    if (first.isString()) return static_cast<std::int32_t>(xkrow::integer(*needs, needs->begin()->first));
    return first.isNumber() ? qvrow::saturatedInt(first.doubleValue()) : -1;
}

void QVNPCHexUnitStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    outerRadius = int32(row, "outer_radius");
    innerRadius = int32(row, "inner_radius");
    amount = int32(row, "amount");
    unitId = int32(row, "unit_id");
}

// Writes this class's fields under the same column names initWithDictionary reads; rename a key in
// both places or the value is lost on a reload.
platform::Dictionary QVNPCHexUnitStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("outer_radius", platform::Value(outerRadius));
    d.set("inner_radius", platform::Value(innerRadius));
    d.set("amount", platform::Value(amount));
    d.set("unit_id", platform::Value(unitId));
    return d;
}

void QVTeleportOutpostRestrictionStaticObject::initWithDictionary(const platform::Dictionary& row) {
    XKStaticObject::initWithDictionary(row);
    itemId = int32(row, "item_id");
    levelRequirement = int32(row, "level_requirement");
    distanceFromCenter = int32(row, "distance_from_center");
}

// Starts from the base class's dictionary so its entries are kept, then adds the three limits
// under the keys they were loaded from.
platform::Dictionary QVTeleportOutpostRestrictionStaticObject::dictionary() const {
    auto d = XKStaticObject::dictionary();
    d.set("item_id", platform::Value(itemId));
    d.set("level_requirement", platform::Value(levelRequirement));
    d.set("distance_from_center", platform::Value(distanceFromCenter));
    return d;
}
