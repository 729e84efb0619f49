/*
 * Connects the map's menus to the army and building commands through two small interfaces, so a
 * menu needs to know neither the command classes nor their callbacks. QVAttackParameters describes
 * and sends an army order; QVBuildingStoreMenuParams filters and places buildings. Each has one
 * implementation here, which holds the target tile and is also the delegate of the commands it
 * leads to. Answers come back through those protocols and are reduced to success or failure, for a
 * weakly held menu in the first case and for stored closures in the second.
 */
#pragma once
// The orders made on the map: an army order from a picked hex until the server answered it, and
// the placement of a building on a hex of the player's territory for the building store.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVBuildingCommands.h"
#include "game/map/QVTile.h"
#include "platform/Value.h"

class QVBuildingStaticObject;
class QVCommander;
class QVTown;

// The menu that sent an order hears how it went.
class QVSendArmiesDelegate {
public:
    // Virtual so that an implementer can be destroyed through a pointer to this interface.
    virtual ~QVSendArmiesDelegate() = default;
    virtual void armiesSentSuccess() = 0;
    // The reason is the text the command reported, passed on unchanged.
    virtual void armiesSentError(const std::string& reason) = 0;
};

// What the army menus ask of an order; they hold it through this interface only.
class QVAttackParameters {
public:
    virtual ~QVAttackParameters() = default;
    // `armies` is passed to the command as the sending menu built it.
    virtual void sendArmies(const platform::Array& armies, const std::shared_ptr<QVTown>& fromTown,
                            const std::shared_ptr<QVCommander>& commander, const std::shared_ptr<QVSendArmiesDelegate>& delegate) = 0;
    // Judged by the town on the target hex; a hex without a town is not an ally's.
    virtual bool targetIsAlly() const = 0;
    virtual std::int32_t targetHexX() const = 0;
    virtual std::int32_t targetHexY() const = 0;
    // A factor on travel speed, not a percentage: 1 changes nothing and 1.5 means half as fast
    // again.
    virtual float moveSpeedBuffs() const = 0;
    virtual bool commanerIsOptional() const = 0;
    virtual QVAttackType attackType() const = 0;
};

// Implements five command protocols because the command is not known when the order is made: the
// sending town picks it from the hex's state at the time of sending. A new kind of army command
// needs its protocol added here and its two answers routed to succeeded and failed, or the menu
// would not hear of the outcome.
class QVKRVAttackParameters : public platform::Object,
                              public QVAttackParameters,
                              public QVSendArmyToAttackCommandProtocol,
                              public QVSendArmyToAttackStrongholdCommandProtocol,
                              public QVSendArmyToReinforceCommandProtocol,
                              public QVSendArmyBuildOutpostCommandProtocol,
                              public QVSendArmyToTownCommandProtocol {
    PLATFORM_CLASS(QVKRVAttackParameters)
public:
    // Create orders through this function: it sets the tile and attack type, which nothing else
    // here changes, and gives the shared ownership that sendArmies relies on.
    static std::shared_ptr<QVKRVAttackParameters> initWithTile(const std::shared_ptr<QVTile>& tile, QVAttackType attackType);

    const std::shared_ptr<QVTile>& tile() const { return tile_; }
    // Null before sendArmies has been called and again once the menu is gone.
    std::shared_ptr<QVSendArmiesDelegate> sendArmiesDelegate() const { return delegate_.lock(); }

    void sendArmies(const platform::Array& armies, const std::shared_ptr<QVTown>& fromTown, const std::shared_ptr<QVCommander>& commander,
                    const std::shared_ptr<QVSendArmiesDelegate>& delegate) override;
    bool targetIsAlly() const override;
    // 0 also stands for a missing tile, so the coordinates alone cannot tell that case from hex
    // (0, 0); tile() can.
    std::int32_t targetHexX() const override { return tile_ ? tile_->hexX() : 0; }
    std::int32_t targetHexY() const override { return tile_ ? tile_->hexY() : 0; }
    float moveSpeedBuffs() const override;
    bool commanerIsOptional() const override;
    QVAttackType attackType() const override { return attackType_; }

    // Every command answers alike: the menu learns success or failure.
    void serviceDidFinishSendArmyToAttackWithResult(const std::shared_ptr<QVArmyModel>&) override { succeeded(); }
    // The two attack commands also return an army model on success, which is dropped because the
    // menu's interface has no place for it.
    void serviceDidFinishSendArmyToAttackWithError(const std::string& reason) override { failed(reason); }
    void serviceDidFinishSendArmyToAttackStrongholdWithResult(const std::shared_ptr<QVArmyModel>&) override { succeeded(); }
    void serviceDidFinishSendArmyToAttackStrongholdWithError(const std::string& reason) override { failed(reason); }
    void serviceDidFinishSendArmyToReinforce() override { succeeded(); }
    void serviceDidFinishSendArmyToReinforceWithError(const std::string& reason) override { failed(reason); }
    void serviceDidFinishSendArmyBuildOutpost() override { succeeded(); }
    void serviceDidFinishSendArmyBuildOutpostWithError(const std::string& reason) override { failed(reason); }
    void serviceDidFinishSendArmyTown() override { succeeded(); }
    void serviceDidFinishSendArmyTownWithError(const std::string& reason) override { failed(reason); }

private:
    void succeeded();
    void failed(const std::string& reason);
    // Shared with the map, not a snapshot: town and building are read from it at each call, so
    // targetIsAlly may change its answer between opening the menu and sending.
    std::shared_ptr<QVTile> tile_;
    QVAttackType attackType_ = QVAttackType::None;
    // Weak, so a waiting order does not keep a closed menu alive. Each sendArmies call replaces
    // it.
    std::weak_ptr<QVSendArmiesDelegate> delegate_;
};

// What the building store asks of a placement.
class QVBuildingStoreMenuParams {
public:
    virtual ~QVBuildingStoreMenuParams() = default;
    // Meant to be asked per building before a purchase; the construct calls below do not repeat
    // the test.
    virtual bool buildingStoreShouldAllowBuilding(const QVBuildingStaticObject& building) const = 0;
    // Returns the empty record, of type None, when there is no tile.
    virtual QVTileResource resource() const = 0;
    virtual void buildingPurchaseMenuConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                                       std::function<void()> failure) = 0;
    // Takes the same arguments as the call above and reports the same way, but goes through the
    // instant command.
    virtual void buildingPurchaseMenuInstantConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                                              std::function<void()> failure) = 0;
};

// Serves the normal and the instant command with one pair of closures, so both kinds of purchase
// end in runSuccess or runFailure.
class QV1BuildingStoreMenuParams : public platform::Object,
                                   public QVBuildingStoreMenuParams,
                                   public QVConstructBuildingCommandProtocol,
                                   public QVConstructBuildingInstantCommandProtocol {
    PLATFORM_CLASS(QV1BuildingStoreMenuParams)
public:
    // As with army orders, the shared ownership made here is what lets the object pass itself to a
    // command.
    static std::shared_ptr<QV1BuildingStoreMenuParams> initWithTile(const std::shared_ptr<QVTile>& tile);

    const std::shared_ptr<QVTile>& tile() const { return tile_; }
    bool buildingStoreShouldAllowBuilding(const QVBuildingStaticObject& building) const override;
    QVTileResource resource() const override { return tile_ ? tile_->resource() : QVTileResource{}; }
    void buildingPurchaseMenuConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                               std::function<void()> failure) override;
    void buildingPurchaseMenuInstantConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                                      std::function<void()> failure) override;

    // The new building's model is not handed on; a success closure that needs it has to get it
    // elsewhere.
    void serviceDidFinishConstructBuildingWithResult(const std::shared_ptr<QVPlayerBuildingModel>&) override { runSuccess(); }
    // The error text stops here: the failure closure takes no argument and learns only that the
    // request failed.
    void serviceDidFinishConstructBuildingWithError(const std::string&) override { runFailure(); }
    void serviceDidFinishConstructBuildingInstantWithResult(const std::shared_ptr<QVPlayerBuildingModel>&) override { runSuccess(); }
    void serviceDidFinishConstructBuildingInstantWithError(const std::string&) override { runFailure(); }

private:
    // Either closure may be empty, in which case that outcome is ignored. Running one does not
    // clear it, so what it captures lives until the next request or the end of this object.
    void runSuccess();
    void runFailure();
    std::shared_ptr<QVTile> tile_;
    // The closures of the request in flight; the next request replaces them.
    std::function<void()> successBlock_, failureBlock_;
};

// The town-expansion row for one base more than the player holds, or null.
class QVTownExpansionStaticObject;
// Looks the row up again at each call, so the result follows the player's current number of towns.
std::shared_ptr<QVTownExpansionStaticObject> qvNextTownExpansion();
