#pragma once
// A live commander of any player. One object per commander and player, found through a
// class-wide index that holds them weakly: a commander lives as long as whoever keeps it.
#include <cstdint>
#include <memory>
#include <string>

#include "game/model/QVCommanderModel.h"
#include "platform/Object.h"

class QVCommander : public platform::Object {
    PLATFORM_CLASS(QVCommander)
public:
    // The live commander of that key, or null.
    static std::shared_ptr<QVCommander> commanderWithId(std::int32_t commanderId, const std::string& playerId);
    // Updates the live commander of the record's key with the record, or creates and indexes one.
    static std::shared_ptr<QVCommander> updateCommanderFromModel(const std::shared_ptr<QVCommanderModel>& model);
    // Forgets every live commander (the game is being released).
    static void cleanup();

    const std::shared_ptr<QVCommanderModel>& model() const { return model_; }
    std::int32_t commanderId() const { return model_ ? model_->commanderId : 0; }
    std::string playerId() const { return model_ ? model_->playerId : std::string(); }

    const std::string& rarity() const { return rarity_; }
    void setRarity(std::string rarity) { rarity_ = std::move(rarity); }

private:
    std::shared_ptr<QVCommanderModel> model_;
    std::string rarity_;
};
