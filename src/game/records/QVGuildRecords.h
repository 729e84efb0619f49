#pragma once
// Guild records as the server sends them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class QVGuildRankStaticObject;
class QVGuildLeaderboardEntry;

class QVGuildSummary : public platform::Object {
    PLATFORM_CLASS(QVGuildSummary)
public:
    static std::shared_ptr<QVGuildSummary> create() { return platform::makeObject<QVGuildSummary>(); }
public:
    const std::string& key() const { return guildId; }

    std::string guildId;
    std::string leaderId;
    std::string leaderName;
    std::string guildName;
    std::string guildDescription;
    std::string tag;
    std::string worldId;
    std::int32_t attack = 0;
    std::int32_t defense = 0;
    double power = 0;
    std::int32_t memberCount = 0;
    std::int32_t memberLimit = 0;
    std::int32_t warPoints = 0;
    std::int32_t level = 0;
    std::int32_t rank = 0;
    std::string inviteCode;

    // A leaderboard row of this guild: the score is the guild's power; the world is not copied.
    std::shared_ptr<QVGuildLeaderboardEntry> guildLeaderboardEntry() const;
};

class QVGuildMember : public platform::Object {
    PLATFORM_CLASS(QVGuildMember)
public:
    static std::shared_ptr<QVGuildMember> create() { return platform::makeObject<QVGuildMember>(); }
public:
    std::string playerId;
    std::string playerName;
    std::int32_t definitionRankId = 0;
    std::int32_t level = 0;
    std::int32_t numberOfTowns = 0;
    double strength = 0;
    std::int32_t daysOffline = 0;
    bool isDefenseLeader = false;
    platform::Array donations;

    // The member's rank row, else the lowest rank; kept once found.
    std::shared_ptr<QVGuildRankStaticObject> definition() const;
    std::string permissions() const;
    std::string rankTag() const;
    std::int32_t rankId() const;
    std::int32_t rankOrder() const;
    bool isLeader() const;
    // Sums of the donation entries of that type; entries of another shape count as not matching.
    double numberOfDonatedResources() const;
    std::int32_t numberOfDonatedItems() const;

    // Rank order ascending, then name (case-sensitive); stable, so the guild screens agree.
    static void sortByRank(std::vector<std::shared_ptr<QVGuildMember>>& members);

private:
    mutable std::shared_ptr<QVGuildRankStaticObject> definition_;
};

class QVGuildJoinRequest : public platform::Object {
    PLATFORM_CLASS(QVGuildJoinRequest)
public:
    static std::shared_ptr<QVGuildJoinRequest> create() { return platform::makeObject<QVGuildJoinRequest>(); }
public:
    std::string playerId;
    std::string playerName;
    std::string guildId;
    std::int32_t level = 0;
    std::int32_t numberOfTowns = 0;
    double strength = 0;
};

// The guild bank. The per-type amounts and the item entries are derived from the server's list
// when it is set.
class QVGuildResources : public platform::Object {
    PLATFORM_CLASS(QVGuildResources)
public:
    static std::shared_ptr<QVGuildResources> create() { return platform::makeObject<QVGuildResources>(); }
public:
    const platform::Array& resourcesAmounts() const { return resourcesAmounts_; }
    void setResourcesAmounts(platform::Array list);
    // The amount of one resource type; 0 for a type outside 0 to 7.
    double resourceAmount(std::int32_t type) const { return type >= 0 && type < 8 ? resourceAmounts[type] : 0; }

    double resourceAmounts[8] = {};
    platform::Array items;

private:
    platform::Array resourcesAmounts_;
};

class QVGuildDetails : public platform::Object {
    PLATFORM_CLASS(QVGuildDetails)
public:
    static std::shared_ptr<QVGuildDetails> create() { return platform::makeObject<QVGuildDetails>(); }
public:
    std::shared_ptr<QVGuildSummary> guildSummary;
    std::vector<std::shared_ptr<QVGuildMember>> members;
    platform::Array ranks;
    std::vector<std::shared_ptr<QVGuildJoinRequest>> joinRequests;
    std::shared_ptr<QVGuildResources> resources;

    // The first member, in list order, of the leader rank; none without one.
    std::shared_ptr<QVGuildMember> leader() const;
};

// One post of the guild wall.
class QVGuildWallMessage : public platform::Object {
    PLATFORM_CLASS(QVGuildWallMessage)
public:
    static std::shared_ptr<QVGuildWallMessage> create() { return platform::makeObject<QVGuildWallMessage>(); }
    platform::Value messageId;  // sent back unchanged when deleting
    std::string guildId;
    std::string posterId;
    std::string posterUsername;
    std::string message;
    double timeCreated = 0;
    // Seconds from the post to the given server time.
    double deltaSinceMessageCreated(double serverTime) const { return serverTime - timeCreated; }
};

// A guild's row of a guild leaderboard.
class QVGuildLeaderboardEntry : public platform::Object {
    PLATFORM_CLASS(QVGuildLeaderboardEntry)
public:
    static std::shared_ptr<QVGuildLeaderboardEntry> create() { return platform::makeObject<QVGuildLeaderboardEntry>(); }
    std::string guildId, guildName, guildDescription, leaderId, worldId;
    double score = 0;
    std::int32_t rank = 0;
    std::int32_t memberCount = 0;
};
