#include "game/model/QVGuild.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVGuild, platform::Object)
PLATFORM_CLASS_IMPL(QVBookmark, platform::Object)

std::shared_ptr<QVGuild> QVGuild::initWithDetails(const std::shared_ptr<QVGuildDetails>& details) {
    auto guild = std::make_shared<QVGuild>();
    guild->updateDetails(details);
    return guild;
}

void QVGuild::updateDetails(const std::shared_ptr<QVGuildDetails>& details) {
    details_ = details;
    if (details && details->resources) resources_ = details->resources;
}

std::string QVGuild::guildId() const { return details_ && details_->guildSummary ? details_->guildSummary->guildId : std::string(); }
std::string QVGuild::name() const { return details_ && details_->guildSummary ? details_->guildSummary->guildName : std::string(); }
std::string QVGuild::leaderId() const { return details_ && details_->guildSummary ? details_->guildSummary->leaderId : std::string(); }

std::shared_ptr<QVGuildMember> QVGuild::getMemberById(const std::string& playerId) const {
    if (!details_) return nullptr;
    for (const auto& m : details_->members)
        if (m && m->playerId == playerId) return m;
    return nullptr;
}
