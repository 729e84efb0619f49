#pragma once
// What the static rows and the records ask of the local player: its boosts' multipliers, its
// commanders' gear, the items it holds and its guild. The model's local player answers, and
// installs itself when it becomes the local player; local() is null before (every multiplier
// then reads 1 and nothing is held).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the commander stats read of one gear the player owns.
struct QVCommanderGearBoosts {
    virtual ~QVCommanderGearBoosts() = default;
    virtual std::int32_t damageBoost() const = 0;
    virtual std::int32_t healthBoost() const = 0;
    virtual std::int32_t leadershipBoost() const = 0;
};

class QVLocalPlayerFacts {
public:
    virtual ~QVLocalPlayerFacts() = default;

    virtual float buffedTrainingCostReductionMultiplier() const = 0;
    virtual float buffedBuildingCostReductionMultiplier() const = 0;
    virtual float buffedBuildingUpgradeTimeMultiplier() const = 0;
    virtual float buffedFuelConsumptionReductionMultiplier() const = 0;
    virtual float buffedResourceProductionMultiplierForResourceType(std::int32_t resourceType) const = 0;
    virtual std::vector<std::shared_ptr<QVCommanderGearBoosts>> commandersGears() const = 0;
    // The quantity of the first held item of that type; none when no held item has it.
    virtual std::optional<std::int32_t> heldItemQuantity(std::int32_t itemType) const = 0;
    virtual std::string guildId() const = 0;
    // The names the chat writes and reads; empty where a player has none.
    virtual std::string localPlayerNameFact() const { return {}; }
    virtual std::string localGuildNameFact() const { return {}; }

    static std::shared_ptr<QVLocalPlayerFacts> local();
    static void setLocal(const std::weak_ptr<QVLocalPlayerFacts>& player);
    // The player id of the record the game information keeps; empty before the first one.
    static std::string localPlayerId();
    // The local player's guild id; empty without a local player or a guild.
    static std::string localGuildId();
    static std::string localPlayerName();
    static std::string localGuildName();
};
