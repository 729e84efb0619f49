/*
 * Carries out two kinds of map order: sending armies to a hex and placing a building on one. Both
 * parameter objects are made from a tile, pass themselves to a command as its delegate, and get
 * the answer back through the callbacks in the header. An army order chooses one of three calls on
 * the sending town and reports to the menu it was given in sendArmies. A placement first tells the
 * store which buildings fit the hex, then keeps the caller's two closures until the answer runs
 * one of them.
 */
#include "game/mapview/QVMapOrders.h"

#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVCommander.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVKRVAttackParameters, platform::Object)
PLATFORM_CLASS_IMPL(QV1BuildingStoreMenuParams, platform::Object)

std::shared_ptr<QVTownExpansionStaticObject> qvNextTownExpansion() {
    // Without a local player the count is 0, so the row for one town is looked up; a player with 3
    // towns gets the row where num_towns is 4.
    const auto player = QVPlayerCommon::localPlayerCommon();
    const auto towns = static_cast<std::int32_t>(player ? player->towns().size() : 0);
    // The count is formatted as a number, never spliced in as text.
    const auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVTownExpansionStaticObject>(
        std::string("where num_towns = ") + std::to_string(towns + 1));
    return rows.empty() ? nullptr : rows.front();
}

// --- army orders ---------------------------------------------------------------------------------

std::shared_ptr<QVKRVAttackParameters> QVKRVAttackParameters::initWithTile(const std::shared_ptr<QVTile>& tile, QVAttackType attackType) {
    // A null tile is accepted here; sendArmies then logs an error and sends nothing.
    auto p = std::make_shared<QVKRVAttackParameters>();
    p->tile_ = tile;
    p->attackType_ = attackType;
    return p;
}

bool QVKRVAttackParameters::targetIsAlly() const {
    const auto town = tile_ ? tile_->town() : nullptr;
    return town && town->isAllyPlayer();
}

// The factors multiply: a travel multiplier of 1.2 and an ally multiplier of 1.5 give 1.8 for
// reinforcing an ally, while other orders stay at 1.2. Without a local player the speed is
// unchanged.
float QVKRVAttackParameters::moveSpeedBuffs() const {
    const auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return 1;
    float m = player->buffedTravelSpeedMultiplier();
    if (attackType_ == QVAttackType::Reinforce && targetIsAlly()) m *= player->buffedAllyReinforceTravelSpeedMultiplier();
    return m;
}

// Moving never needs a commander. Reinforcing goes without one only when the target town is an
// ally's.
bool QVKRVAttackParameters::commanerIsOptional() const {
    return attackType_ == QVAttackType::Move || (attackType_ == QVAttackType::Reinforce && targetIsAlly());
}

void QVKRVAttackParameters::sendArmies(const platform::Array& armies, const std::shared_ptr<QVTown>& fromTown,
                                       const std::shared_ptr<QVCommander>& commander, const std::shared_ptr<QVSendArmiesDelegate>& delegate) {
    delegate_ = delegate;
    if (!fromTown || !tile_) {
        platform::logError("army order: no %s to send from or to", fromTown ? "hex" : "town");
        return;
    }
    // An empty optional says that no commander goes along, which keeps that case apart from any
    // real id, 0 included.
    const std::optional<std::int32_t> commanderId = commander ? std::optional<std::int32_t>(commander->commanderId()) : std::nullopt;
    // Needs this object to be owned by a shared_ptr, as initWithTile makes it.
    const auto self = sharedAs<QVKRVAttackParameters>();
    const auto building = tile_->building();
    const auto town = tile_->town();
    // The order names what the player chose; Attack on a command centre is the attack that does
    // not capture (the menu's ATTACK beside CAPTURE).
    if (attackType_ == QVAttackType::Attack && building && building->isCommandCenter()) {
        // Capture of a command centre does not match this test; unless the town is a stronghold,
        // it goes to the general sendArmies below.
        fromTown->attackCommandCenter(building, armies, commanderId, self);
    } else if ((attackType_ == QVAttackType::Reinforce || attackType_ == QVAttackType::Capture) && town && town->isStronghold()) {
        fromTown->attackStronghold(building, armies, commanderId, self);
    } else {
        // The town classifies the hex again: it may have changed since the menu was made.
        fromTown->sendArmies(armies, commanderId, tile_, self);
    }
}

// The menu may have closed before the server answered; the lock then gives null and the result is
// dropped.
void QVKRVAttackParameters::succeeded() {
    if (const auto d = delegate_.lock()) d->armiesSentSuccess();
}

void QVKRVAttackParameters::failed(const std::string& reason) {
    if (const auto d = delegate_.lock()) d->armiesSentError(reason);
}

// --- building placement --------------------------------------------------------------------------

std::shared_ptr<QV1BuildingStoreMenuParams> QV1BuildingStoreMenuParams::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto p = std::make_shared<QV1BuildingStoreMenuParams>();
    p->tile_ = tile;
    return p;
}

// Applies the ownership limit first, then the match between building and resource patch. With
// maxOwnable 2, a player who has 1 passes the limit and a player who has 2 is refused. The limit
// is skipped when there is no local player.
bool QV1BuildingStoreMenuParams::buildingStoreShouldAllowBuilding(const QVBuildingStaticObject& building) const {
    const auto player = QVPlayer::localPlayer();
    if (player && player->buildingCountForBuildingType(building.buildingType) >= building.maxOwnable) return false;
    const QVTileResource patch = resource();
    if (patch.type != QVResourceType::None) {
        // The building type is read from the rank 1 level. If that row or its type is missing, the
        // building is refused on a patch.
        const auto level = building.buildingLevelAtRank(1);
        const auto type = level ? level->buildingTypeStaticObject() : nullptr;
        // Both parts must hold: a harvester for another resource is refused, and so is a building
        // of the matching resource that does not harvest.
        return type && type->isHarvesting() && qvResourceTypeFromWire(building.resourceTypeId) == patch.type;
    }
    // Uranium and titanium are mined only on their patches.
    return !qvIsLimitedResource(qvResourceTypeFromWire(building.resourceTypeId));
}

void QV1BuildingStoreMenuParams::buildingPurchaseMenuConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                                                       std::function<void()> failure) {
    // The closures are stored before the command starts, so an answer that came during the call
    // would already find the right ones.
    successBlock_ = std::move(success);
    failureBlock_ = std::move(failure);
    QVConstructBuildingCommand::constructBuildingWithDelegate(sharedAs<QV1BuildingStoreMenuParams>(), building.buildingType,
                                                              tile_ ? tile_->hexX() : 0, tile_ ? tile_->hexY() : 0);
}

void QV1BuildingStoreMenuParams::buildingPurchaseMenuInstantConstructBuilding(const QVBuildingStaticObject& building,
                                                                              std::function<void()> success, std::function<void()> failure) {
    successBlock_ = std::move(success);
    failureBlock_ = std::move(failure);
    QVConstructBuildingInstantCommand::constructBuildingInstantWithDelegate(sharedAs<QV1BuildingStoreMenuParams>(), building.buildingType,
                                                                            tile_ ? tile_->hexX() : 0, tile_ ? tile_->hexY() : 0);
}

void QV1BuildingStoreMenuParams::runSuccess() {
    // A copy: the closure may start the next request, which replaces the kept ones.
    if (auto run = successBlock_) run();
}

// Copied for the same reason as in runSuccess: a retry started from the closure would overwrite
// the stored function while it runs.
void QV1BuildingStoreMenuParams::runFailure() {
    if (auto run = failureBlock_) run();
}
