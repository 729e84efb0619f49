/*
 * Answers questions about the local player from one shared slot that setLocal fills. The guild id
 * and both names go through local(), which locks the slot for the length of the call, and come
 * back empty when no player is there. The player id takes another path, through the game
 * information's record, so it does not depend on setLocal.
 */
#include "game/data/QVLocalPlayerFacts.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "services/RGPlayer.h"
#include "services/RGServerResult.h"

namespace {
// The slot holds no ownership: once the last owner releases the player, local() returns null
// without a setLocal call.
std::weak_ptr<QVLocalPlayerFacts>& localSlot() {
    static std::weak_ptr<QVLocalPlayerFacts> player;
    return player;
}
}  // namespace

std::shared_ptr<QVLocalPlayerFacts> QVLocalPlayerFacts::local() { return localSlot().lock(); }
void QVLocalPlayerFacts::setLocal(const std::weak_ptr<QVLocalPlayerFacts>& player) { localSlot() = player; }

std::string QVLocalPlayerFacts::localGuildId() {
    const auto player = local();
    return player ? player->guildId() : std::string();
}

std::string QVLocalPlayerFacts::localPlayerName() {
    const auto player = local();
    return player ? player->localPlayerNameFact() : std::string();
}

std::string QVLocalPlayerFacts::localGuildName() {
    const auto player = local();
    return player ? player->localGuildNameFact() : std::string();
}

std::string QVLocalPlayerFacts::localPlayerId() {
    auto record = RGGameInformation::sharedInstance()->player();
    if (!record) return {};
    if (auto player = std::dynamic_pointer_cast<RGPlayer>(record)) return player->playerID();
    // Any other record that declares the id.
    auto* property = dynamic_cast<const XKPropertyDescriptor*>(record->classInfo().findProperty("playerID"));
    return property ? property->stringValueForOwner(*record) : std::string();
}
