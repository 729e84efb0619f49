/*
 * Declares the properties of the guild records and derives what the guild data does not hold
 * directly. Setting the bank's list splits it into amounts per resource type and item entries. A
 * member's rank questions all go through definition(), which finds the rank row once and keeps it;
 * sorting and the search for the leader build on those answers. Donation sums read the member's
 * raw entries anew on each call.
 */
#include "game/records/QVGuildRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "game/data/QVRewardStaticObjects.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeQVGuildSummary(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildSummary, guildId);
    XK_PROPERTY(i, QVGuildSummary, leaderId);
    XK_PROPERTY(i, QVGuildSummary, leaderName);
    XK_PROPERTY(i, QVGuildSummary, guildName);
    XK_PROPERTY(i, QVGuildSummary, guildDescription);
    XK_PROPERTY(i, QVGuildSummary, tag);
    XK_PROPERTY(i, QVGuildSummary, worldId);
    XK_PROPERTY(i, QVGuildSummary, attack);
    XK_PROPERTY(i, QVGuildSummary, defense);
    XK_PROPERTY(i, QVGuildSummary, power);
    XK_PROPERTY(i, QVGuildSummary, memberCount);
    XK_PROPERTY(i, QVGuildSummary, memberLimit);
    XK_PROPERTY(i, QVGuildSummary, warPoints);
    XK_PROPERTY(i, QVGuildSummary, level);
    XK_PROPERTY(i, QVGuildSummary, rank);
    XK_PROPERTY(i, QVGuildSummary, inviteCode);
}
void describeMember(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildMember, playerId);
    XK_PROPERTY(i, QVGuildMember, playerName);
    XK_PROPERTY(i, QVGuildMember, definitionRankId);
    XK_PROPERTY(i, QVGuildMember, level);
    XK_PROPERTY(i, QVGuildMember, numberOfTowns);
    XK_PROPERTY(i, QVGuildMember, strength);
    XK_PROPERTY(i, QVGuildMember, daysOffline);
    XK_PROPERTY(i, QVGuildMember, isDefenseLeader);
    XK_PROPERTY(i, QVGuildMember, donations);
}
void describeJoinRequest(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildJoinRequest, playerId);
    XK_PROPERTY(i, QVGuildJoinRequest, playerName);
    XK_PROPERTY(i, QVGuildJoinRequest, guildId);
    XK_PROPERTY(i, QVGuildJoinRequest, level);
    XK_PROPERTY(i, QVGuildJoinRequest, numberOfTowns);
    XK_PROPERTY(i, QVGuildJoinRequest, strength);
}
void describeResources(platform::ClassInfo& i) {
    // Goes through the setter, so that filling this property also rebuilds the amounts and the
    // items; storing the list alone would leave both out of step with it.
    i.addProperty(xk::property("resourcesAmounts", &QVGuildResources::resourcesAmounts, &QVGuildResources::setResourcesAmounts));
    XK_PROPERTY(i, QVGuildResources, items);
}
void describeQVGuildDetails(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildDetails, guildSummary);
    XK_PROPERTY(i, QVGuildDetails, members);
    XK_PROPERTY(i, QVGuildDetails, ranks);
    XK_PROPERTY(i, QVGuildDetails, joinRequests);
    XK_PROPERTY(i, QVGuildDetails, resources);
}
void describeWallMessage(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildWallMessage, messageId);
    XK_PROPERTY(i, QVGuildWallMessage, guildId);
    XK_PROPERTY(i, QVGuildWallMessage, posterId);
    XK_PROPERTY(i, QVGuildWallMessage, posterUsername);
    XK_PROPERTY(i, QVGuildWallMessage, message);
    XK_PROPERTY(i, QVGuildWallMessage, timeCreated);
}
void describeLeaderboardEntry(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildLeaderboardEntry, guildId);
    XK_PROPERTY(i, QVGuildLeaderboardEntry, guildName);
    XK_PROPERTY(i, QVGuildLeaderboardEntry, guildDescription);
    XK_PROPERTY(i, QVGuildLeaderboardEntry, leaderId);
    XK_PROPERTY(i, QVGuildLeaderboardEntry, worldId);
    XK_PROPERTY(i, QVGuildLeaderboardEntry, score);
    XK_PROPERTY(i, QVGuildLeaderboardEntry, rank);
    XK_PROPERTY(i, QVGuildLeaderboardEntry, memberCount);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGuildWallMessage, platform::Object, describeWallMessage)
PLATFORM_CLASS_IMPL_WITH(QVGuildLeaderboardEntry, platform::Object, describeLeaderboardEntry)
PLATFORM_CLASS_IMPL_WITH(QVGuildSummary, platform::Object, describeQVGuildSummary)
PLATFORM_CLASS_IMPL_WITH(QVGuildMember, platform::Object, describeMember)
PLATFORM_CLASS_IMPL_WITH(QVGuildJoinRequest, platform::Object, describeJoinRequest)
PLATFORM_CLASS_IMPL_WITH(QVGuildResources, platform::Object, describeResources)
PLATFORM_CLASS_IMPL_WITH(QVGuildDetails, platform::Object, describeQVGuildDetails)

void QVGuildResources::setResourcesAmounts(platform::Array list) {
    // A list that leaves a type out keeps that type's amount; the items start afresh.
    items.clear();
    for (const auto& e : list) {
        if (!e.isDictionary()) continue;
        const auto id = e.get<std::int64_t>("resource_id");
        // A repeated type overwrites rather than adds: entries for id 2 with quantities 50 and 70
        // leave resourceAmounts[2] at 70.
        if (e["resource_type"].stringValue() == "resource") {
            // Types outside the table are dropped rather than written past it.
            if (id && *id >= 0 && *id < 8) resourceAmounts[*id] = e["quantity"].doubleValue();
        } else {
            // Whatever has another type text is kept whole as an item entry, without checking its
            // id or quantity.
            items.push_back(e);
        }
    }
    // Moved only after the loop, which still reads the list.
    resourcesAmounts_ = std::move(list);
}

std::shared_ptr<QVGuildLeaderboardEntry> QVGuildSummary::guildLeaderboardEntry() const {
    // Each call makes a separate entry, so later changes to the summary do not reach one already
    // handed out.
    auto e = QVGuildLeaderboardEntry::create();
    e->guildId = guildId;
    e->guildName = guildName;
    e->guildDescription = guildDescription;
    e->leaderId = leaderId;
    e->rank = rank;
    e->score = power;
    e->memberCount = memberCount;
    return e;
}

std::shared_ptr<QVGuildRankStaticObject> QVGuildMember::definition() const {
    if (!definition_) {
        // The rank id must be set before the first call: the row found then, or the lowest rank
        // taken in its place, is kept even if definitionRankId changes. Only when both lookups
        // give nothing does the next call try again.
        definition_ = QVGuildRankStaticObject::lookupObjectById<QVGuildRankStaticObject>(definitionRankId);
        if (!definition_) definition_ = QVGuildRankStaticObject::lowestRank();
    }
    return definition_;
}

std::string QVGuildMember::permissions() const {
    // The row can still be null when no lowest rank exists; this and the accessors below then
    // answer empty text, 0 or false.
    auto d = definition();
    return d ? d->permissions : std::string();
}
std::string QVGuildMember::rankTag() const {
    auto d = definition();
    return d ? d->rankTag : std::string();
}
std::int32_t QVGuildMember::rankId() const {
    auto d = definition();
    return d ? d->rankId : 0;
}
std::int32_t QVGuildMember::rankOrder() const {
    auto d = definition();
    return d ? d->rankOrder : 0;
}
bool QVGuildMember::isLeader() const {
    auto d = definition();
    return d && d->isLeader();
}

namespace {
// The entry's quantity when its type is the given text and its quantity a number.
std::optional<double> donated(const platform::Value& entry, const char* type) {
    // An entry of type "item" with quantity 3 gives 3 when asked for "item" and nothing when asked
    // for "resource"; a quantity sent as the text "3" gives nothing either.
    if (!entry.isDictionary()) return std::nullopt;
    const platform::Value* t = entry.find("type");
    if (!t || !t->isString() || t->string() != type) return std::nullopt;
    const platform::Value* q = entry.find("quantity");
    if (!q || !(q->isInteger() || q->isDouble())) return std::nullopt;
    return q->doubleValue();
}
}  // namespace

double QVGuildMember::numberOfDonatedResources() const {
    double sum = 0;
    // Summed as doubles, so fractions count and there is no 32-bit limit, unlike the item count
    // below.
    for (const auto& e : donations)
        if (auto q = donated(e, "resource")) sum += *q;
    return sum;
}

std::int32_t QVGuildMember::numberOfDonatedItems() const {
    std::int64_t sum = 0;
    for (const auto& e : donations) {
        auto q = donated(e, "item");
        // NaN has to be skipped here: clamp would pass it through, and converting it to an integer
        // is undefined. Infinite quantities are skipped too, not clamped.
        if (!q || !std::isfinite(*q)) continue;
        // Each entry loses its fraction before it is added, so 2.9 and 2.9 make 4, not 5.
        sum += static_cast<std::int64_t>(std::clamp(*q, -2147483648.0, 2147483647.0));
        // Limiting after each entry keeps the final narrowing in range, but makes order matter at
        // the edge: 2147483647, then 10, then -10 ends at 2147483637.
        sum = std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX);
    }
    return static_cast<std::int32_t>(sum);
}

void QVGuildMember::sortByRank(std::vector<std::shared_ptr<QVGuildMember>>& members) {
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        // Null entries go last. Two nulls compare as equal, which the strict ordering that
        // stable_sort requires depends on.
        if (!a || !b) return static_cast<bool>(a) && !b;
        // A member without any rank row counts as order 0 here.
        const auto ra = a->rankOrder(), rb = b->rankOrder();
        if (ra != rb) return ra < rb;
        return a->playerName < b->playerName;
    });
}

std::shared_ptr<QVGuildMember> QVGuildDetails::leader() const {
    // Judged by each member's rank row, not by the summary's leaderId, so the two can disagree;
    // null entries are passed over.
    for (const auto& m : members)
        if (m && m->isLeader()) return m;
    return nullptr;
}
