#pragma once
// The local player's guild, built from the server's guild details and updated in place by later
// ones. Only what the local player reads of it is kept here; the guild menus arrive with the
// social features.
#include <memory>
#include <string>

#include "game/records/QVGuildRecords.h"
#include "platform/Object.h"

class QVGuild : public platform::Object {
    PLATFORM_CLASS(QVGuild)
public:
    static std::shared_ptr<QVGuild> initWithDetails(const std::shared_ptr<QVGuildDetails>& details);
    void updateDetails(const std::shared_ptr<QVGuildDetails>& details);
    // The guild bank of a guild-resources reply.
    void updateResources(const std::shared_ptr<QVGuildResources>& resources) { resources_ = resources; }

    const std::shared_ptr<QVGuildDetails>& details() const { return details_; }
    const std::shared_ptr<QVGuildResources>& resources() const { return resources_; }
    std::string guildId() const;
    std::string name() const;
    std::string leaderId() const;
    std::shared_ptr<QVGuildMember> getMemberById(const std::string& playerId) const;

private:
    std::shared_ptr<QVGuildDetails> details_;
    std::shared_ptr<QVGuildResources> resources_;
};

// A named map position the player can jump to.
class QVBookmark : public platform::Object {
    PLATFORM_CLASS(QVBookmark)
public:
    static std::shared_ptr<QVBookmark> initWithHexX(std::int32_t hexX, std::int32_t hexY, std::string name) {
        auto b = std::make_shared<QVBookmark>();
        b->hexX = hexX;
        b->hexY = hexY;
        b->name = std::move(name);
        return b;
    }
    std::int32_t hexX = 0, hexY = 0;
    std::string name;
};
