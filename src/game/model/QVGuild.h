#pragma once
// The local player's guild, built from the server's guild details and updated in place by later
// ones; everything it answers comes from the details it holds.
#include <memory>
#include <string>
#include <vector>

#include "game/records/QVGuildRecords.h"
#include "platform/Object.h"

class QVGuild : public platform::Object {
    PLATFORM_CLASS(QVGuild)
public:
    static std::shared_ptr<QVGuild> initWithDetails(const std::shared_ptr<QVGuildDetails>& details);
    void updateDetails(const std::shared_ptr<QVGuildDetails>& details);
    // The guild bank of a guild-resources reply replaces the details' own.
    void updateResources(const std::shared_ptr<QVGuildResources>& resources);

    const std::shared_ptr<QVGuildDetails>& details() const { return details_; }
    std::shared_ptr<QVGuildResources> resources() const { return details_ ? details_->resources : nullptr; }
    std::string guildId() const;
    std::string name() const;
    std::string leaderId() const;
    std::int32_t memberCount() const;
    std::int32_t rank() const;
    double power() const;
    std::string guildDescription() const;
    std::shared_ptr<QVGuildMember> leader() const { return details_ ? details_->leader() : nullptr; }
    std::vector<std::shared_ptr<QVGuildMember>> members() const;
    std::vector<std::shared_ptr<QVGuildJoinRequest>> joinRequests() const;
    std::shared_ptr<QVGuildMember> getMemberById(const std::string& playerId) const;

private:
    std::shared_ptr<QVGuildDetails> details_;
};
