#include "game/records/QVGuildRecords.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeSummary(platform::ClassInfo& i) {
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
    i.addProperty(xk::property("resourcesAmounts", &QVGuildResources::resourcesAmounts, &QVGuildResources::setResourcesAmounts));
}
void describeDetails(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGuildDetails, guildSummary);
    XK_PROPERTY(i, QVGuildDetails, members);
    XK_PROPERTY(i, QVGuildDetails, ranks);
    XK_PROPERTY(i, QVGuildDetails, joinRequests);
    XK_PROPERTY(i, QVGuildDetails, resources);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGuildSummary, platform::Object, describeSummary)
PLATFORM_CLASS_IMPL_WITH(QVGuildMember, platform::Object, describeMember)
PLATFORM_CLASS_IMPL_WITH(QVGuildJoinRequest, platform::Object, describeJoinRequest)
PLATFORM_CLASS_IMPL_WITH(QVGuildResources, platform::Object, describeResources)
PLATFORM_CLASS_IMPL_WITH(QVGuildDetails, platform::Object, describeDetails)

void QVGuildResources::setResourcesAmounts(platform::Array list) {
    for (double& a : resourceAmounts) a = 0;
    items.clear();
    for (const auto& e : list) {
        if (!e.isDictionary()) continue;
        const auto id = e.get<std::int64_t>("resource_id");
        if (e["resource_type"].stringValue() == "resource") {
            // Types outside the table are dropped rather than written past it.
            if (id && *id >= 0 && *id < 8) resourceAmounts[*id] = e["quantity"].doubleValue();
        } else {
            items.push_back(e);
        }
    }
    resourcesAmounts_ = std::move(list);
}
