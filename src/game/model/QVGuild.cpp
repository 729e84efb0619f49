/*
 * Answers questions about the local player's guild from one shared QVGuildDetails record, falling
 * back to zero, empty or null while the record or its summary is absent.
 */
#include "game/model/QVGuild.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVGuild, platform::Object)

std::shared_ptr<QVGuild> QVGuild::initWithDetails(const std::shared_ptr<QVGuildDetails>& details) {
    auto guild = std::make_shared<QVGuild>();
    guild->updateDetails(details);
    return guild;
}

// Replaces the whole record, so a bank put in earlier by updateResources goes with the old one;
// null details leave the guild answering with its empty defaults.
void QVGuild::updateDetails(const std::shared_ptr<QVGuildDetails>& details) { details_ = details; }

// A bank may arrive before any details, so an empty record is made to hold it. Otherwise the bank
// is written into the shared record, where other holders of that record see it too.
void QVGuild::updateResources(const std::shared_ptr<QVGuildResources>& resources) {
    if (!details_) details_ = QVGuildDetails::create();
    details_->resources = resources;
}

std::int32_t QVGuild::memberCount() const { return details_ && details_->guildSummary ? details_->guildSummary->memberCount : 0; }
std::int32_t QVGuild::rank() const { return details_ && details_->guildSummary ? details_->guildSummary->rank : 0; }
double QVGuild::power() const { return details_ && details_->guildSummary ? details_->guildSummary->power : 0; }
std::string QVGuild::guildDescription() const {
    return details_ && details_->guildSummary ? details_->guildSummary->guildDescription : std::string();
}
// The decltype operand is not evaluated, so a null details_ is not dereferenced when the empty
// list is built.
std::vector<std::shared_ptr<QVGuildMember>> QVGuild::members() const { return details_ ? details_->members : decltype(details_->members){}; }
std::vector<std::shared_ptr<QVGuildJoinRequest>> QVGuild::joinRequests() const {
    return details_ ? details_->joinRequests : decltype(details_->joinRequests){};
}

std::string QVGuild::guildId() const { return details_ && details_->guildSummary ? details_->guildSummary->guildId : std::string(); }
std::string QVGuild::name() const { return details_ && details_->guildSummary ? details_->guildSummary->guildName : std::string(); }
std::string QVGuild::leaderId() const { return details_ && details_->guildSummary ? details_->guildSummary->leaderId : std::string(); }

std::shared_ptr<QVGuildMember> QVGuild::getMemberById(const std::string& playerId) const {
    if (!details_) return nullptr;
    // Null entries are skipped and the first match wins.
    for (const auto& m : details_->members)
        if (m && m->playerId == playerId) return m;
    return nullptr;
}
