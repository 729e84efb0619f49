#pragma once
// Guild records as the server sends them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class QVGuildSummary : public platform::Object {
    PLATFORM_CLASS(QVGuildSummary)
public:
    static std::shared_ptr<QVGuildSummary> create() { return std::make_shared<QVGuildSummary>(); }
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
};

class QVGuildMember : public platform::Object {
    PLATFORM_CLASS(QVGuildMember)
public:
    static std::shared_ptr<QVGuildMember> create() { return std::make_shared<QVGuildMember>(); }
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
};

class QVGuildJoinRequest : public platform::Object {
    PLATFORM_CLASS(QVGuildJoinRequest)
public:
    static std::shared_ptr<QVGuildJoinRequest> create() { return std::make_shared<QVGuildJoinRequest>(); }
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
    static std::shared_ptr<QVGuildResources> create() { return std::make_shared<QVGuildResources>(); }
public:
    const platform::Array& resourcesAmounts() const { return resourcesAmounts_; }
    void setResourcesAmounts(platform::Array list);

    double resourceAmounts[8] = {};
    platform::Array items;

private:
    platform::Array resourcesAmounts_;
};

class QVGuildDetails : public platform::Object {
    PLATFORM_CLASS(QVGuildDetails)
public:
    static std::shared_ptr<QVGuildDetails> create() { return std::make_shared<QVGuildDetails>(); }
public:
    std::shared_ptr<QVGuildSummary> guildSummary;
    std::vector<std::shared_ptr<QVGuildMember>> members;
    platform::Array ranks;
    std::vector<std::shared_ptr<QVGuildJoinRequest>> joinRequests;
    std::shared_ptr<QVGuildResources> resources;
};
