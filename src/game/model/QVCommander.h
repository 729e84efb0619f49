#pragma once
// A live commander of the local player: one object per commander key wrapping the commander's
// current server record, found through a class-wide index that holds it weakly. Its owner (the
// town it is stationed in or the deployed army it leads) holds it strongly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/model/QVCommanderDisplay.h"
#include "game/records/QVCommanderModel.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/XKWeakCollections.h"

class QVCommander;
class QVCommanderLevelStaticObject;
class QVCommanderStaticObject;
class QVCommanderTierStatStaticObject;
class QVCommanderTrait;

struct QVCommanderDelegate {
    virtual ~QVCommanderDelegate() = default;
    virtual void commanderChanged(const std::shared_ptr<QVCommander>& commander) = 0;
    virtual void commanderDeleted(const std::shared_ptr<QVCommander>& commander) = 0;
};

// A town or a deployed army that a commander belongs to.
struct QVCommanderOwnerDelegate {
    virtual ~QVCommanderOwnerDelegate() = default;
    virtual void takeOwnershipOfCommander(const std::shared_ptr<QVCommander>& commander) = 0;
    virtual void releaseOwnershipOfCommander(const std::shared_ptr<QVCommander>& commander) = 0;
    virtual std::string commanderOwnerOriginTownName() const = 0;
};

class QVCommander : public platform::Object, public QVCommanderDisplayInterface {
    PLATFORM_CLASS(QVCommander)
public:
    // The live commander of that commander id and player, or null.
    static std::shared_ptr<QVCommander> commanderWithId(std::int32_t commanderId, const std::string& playerId);
    // Updates the live commander of the record's key with the record, or creates and indexes one.
    // A record without a usable player id is refused (null): all such records would share a key.
    static std::shared_ptr<QVCommander> updateCommanderFromModel(const std::shared_ptr<QVCommanderModel>& model);
    // Applies a reply's commanders and commander deletions.
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);
    // Forgets every live commander (the game is being released).
    static void cleanup();
    // The owners the game answers for a town id and an army id: the local player's live town, the
    // live deployed army.
    static std::shared_ptr<platform::Object> ownerForTownId(std::int32_t townId);
    static std::shared_ptr<platform::Object> ownerForArmyId(std::int32_t armyId);

    // Of the candidates, those not at their top tier that can be fused: with a target, the others
    // of its type; without, those whose type occurs more than once. Order kept.
    static std::vector<std::shared_ptr<QVCommander>> findCommandersForFusion(const std::vector<std::shared_ptr<QVCommander>>& candidates,
                                                                            const std::shared_ptr<QVCommander>& target);
    static std::int32_t roundUpBonusPointsToTen(std::int32_t bonusPoints);
    // -1 when the first sorts first: higher level, then more experience, then higher max level,
    // then by name.
    static int commanderCompare(const std::shared_ptr<QVCommander>& first, const std::shared_ptr<QVCommander>& second);

    const std::shared_ptr<QVCommanderModel>& model() const { return model_; }
    // Stores a new record, settles the owner and tells the delegates.
    void updateModel(const std::shared_ptr<QVCommanderModel>& model);
    // The old owner releases the commander and the new one (if any) takes it.
    void setOwner(const std::shared_ptr<platform::Object>& owner);
    std::shared_ptr<platform::Object> owner() const { return owner_.lock(); }
    // Leaves the owner, tells the delegates and leaves the index.
    void onDeleted();
    void addDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.addObject(delegate); }
    void removeDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.removeObject(delegate); }

    std::int32_t commanderId() const { return model_ ? model_->commanderId : 0; }
    std::int32_t commanderType() const { return model_ ? model_->commanderType : 0; }
    std::string playerId() const { return model_ ? model_->playerId : std::string(); }
    std::int32_t bonusPoints() const { return model_ ? model_->bonusPoints : 0; }
    std::int32_t maxBonusPoints() const { return model_ ? model_->maxBonusPoints : 0; }
    std::int32_t townId() const { return model_ ? model_->townId : 0; }
    std::int32_t armyId() const { return model_ ? model_->armyId : 0; }
    std::int32_t energy() const { return model_ ? model_->lastUpdateEnergyValue : 0; }
    std::string key() const { return model_ ? model_->key() : std::string(QVCommanderModel::kBadKey); }

    std::shared_ptr<QVCommanderStaticObject> definition() const { return model_ ? model_->commander() : nullptr; }
    std::shared_ptr<QVCommanderLevelStaticObject> level() const;
    std::shared_ptr<QVCommanderTierStatStaticObject> tier() const;
    std::int32_t maxEnergy() const;
    std::int32_t xpSinceLastLevelUp() const;
    std::int32_t xpForThisLevel() const;
    std::int32_t damageForBonusPoints(std::int32_t bonusPoints) const;
    std::int32_t healthForBonusPoints(std::int32_t bonusPoints) const;
    std::int32_t leadershipForBonusPoints(std::int32_t bonusPoints) const;
    std::vector<std::shared_ptr<QVCommanderTrait>> traits() const;
    std::vector<std::shared_ptr<QVCommanderTrait>> traitsForBonusPoints(std::int32_t bonusPoints) const;
    bool isMaxTier() const;
    // The owner's origin town name; empty without an owner.
    std::string originTownName() const;
    std::int32_t bonusPointsWhenSacrificed() const;

    // What the commander panels show.
    std::string name() const override { return model_ ? model_->name() : std::string(); }
    std::string imagePath() const override;
    std::int32_t currentLevel() const override { return model_ ? model_->level : 0; }
    std::int32_t maxLevel() const override;
    std::int32_t damage() const override { return damageForBonusPoints(bonusPoints()); }
    std::int32_t health() const override { return healthForBonusPoints(bonusPoints()); }
    std::int32_t leadership() const override { return leadershipForBonusPoints(bonusPoints()); }
    std::vector<std::string> traitDescriptions() const override;
    bool levelKnown() const override { return true; }
    bool statsKnown() const override { return true; }
    bool commanderUnknown() const override { return false; }

    const std::string& rarity() const { return rarity_; }
    void setRarity(std::string rarity) { rarity_ = std::move(rarity); }

private:
    void settleOwner();

    std::shared_ptr<QVCommanderModel> model_;
    std::weak_ptr<platform::Object> owner_;
    XKWeakArray<platform::Object> delegates_;
    std::string rarity_;
};
