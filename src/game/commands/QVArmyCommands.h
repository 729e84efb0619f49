/*
 * Declares the command classes, each paired with a protocol struct whose two callbacks carry the
 * success and the failure to the delegate. A caller passes a delegate and ids to a static method;
 * the reply then goes through the class's recipe or its own sendSuccessResultWithDictionary and
 * ends in one of the callbacks. Orders, recalls and speed-ups build on QVBlockingCommand, while
 * report requests build on QVCommand. The callbacks have empty default bodies, so a delegate
 * overrides just the ones it needs.
 */
#pragma once
// Army orders, battle reports and speed-ups. Army orders name their departure town and target by
// id; the live town and army objects pass those in.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/commands/QVCatalogueCommand.h"
#include "game/records/QVArmyModel.h"

// The building an army attacks, by its identity.
struct QVArmyTarget {
    // The player id is a string while the other two are numbers. The attack commands send the
    // three in this order, so they identify the building only together.
    std::string playerId;
    std::int32_t townId = 0;
    std::int32_t buildingId = 0;
};

// The wire strings of speed-up kinds and actions.
std::string qvStringFromSpeedupType(std::int32_t type);
// Actions run from 1 to 7; a number outside that range gives "none".
std::string qvStringFromSpeedupAction(std::int32_t action);

// A list of report ids as one parameter element.
platform::Array qvReportIdList(const std::vector<std::int32_t>& ids);
#include <vector>

// The callbacks are passed to the command as pointers to members of this struct, so a change to a
// name or an argument here has to be matched in the source file, and an argument also in the
// recipe.
struct QVSendArmyToAttackCommandProtocol {
    virtual ~QVSendArmyToAttackCommandProtocol() = default;
    // The army is the reply's "player_army" record, as the recipe names it.
    virtual void serviceDidFinishSendArmyToAttackWithResult(const std::shared_ptr<QVArmyModel>& /*army*/) {}
    virtual void serviceDidFinishSendArmyToAttackWithError(const std::string& /*reason*/) {}
};

// One of the two orders aimed at a QVArmyTarget; the stronghold attack is the other and lacks the
// command center flag.
class QVSendArmyToAttackCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendArmyToAttackCommand)
public:
    // The armies array is built by the caller and goes out as the second parameter. An absent
    // commander still has its place in the call, ahead of the flag.
    static std::shared_ptr<QVSendArmyToAttackCommand> sendArmyToAttackWithDelegate(const std::shared_ptr<platform::Object>& delegate, const QVArmyTarget& building, std::int32_t fromTownId, const platform::Array& armies, std::optional<std::int32_t> commanderId, bool isCommandCenterAttack);
    // The body belongs to the QV_COMMAND_RECIPE line in the source file, so a class that declares
    // recipe() needs such a line as well.
    const QVReplyRecipe& recipe() const override;
};

// Kept apart from the ordinary attack's protocol, so a delegate that implements both can tell
// which attack an answer belongs to.
struct QVSendArmyToAttackStrongholdCommandProtocol {
    virtual ~QVSendArmyToAttackStrongholdCommandProtocol() = default;
    virtual void serviceDidFinishSendArmyToAttackStrongholdWithResult(const std::shared_ptr<QVArmyModel>& /*army*/) {}
    virtual void serviceDidFinishSendArmyToAttackStrongholdWithError(const std::string& /*reason*/) {}
};

class QVSendArmyToAttackStrongholdCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendArmyToAttackStrongholdCommand)
public:
    // The commander is the last parameter here, yet it is passed as an optional and not appended
    // as in the outpost, reinforce and town orders.
    static std::shared_ptr<QVSendArmyToAttackStrongholdCommand> sendArmyToAttackStrongholdWithDelegate(const std::shared_ptr<platform::Object>& delegate, const QVArmyTarget& building, std::int32_t fromTownId, const platform::Array& armies, std::optional<std::int32_t> commanderId);
    const QVReplyRecipe& recipe() const override;
};

struct QVSendArmyBuildOutpostCommandProtocol {
    virtual ~QVSendArmyBuildOutpostCommandProtocol() = default;
    virtual void serviceDidFinishSendArmyBuildOutpost() {}
    // The reason is "BAD_RESPONSE" when a reply came but held no usable army record.
    virtual void serviceDidFinishSendArmyBuildOutpostWithError(const std::string& /*reason*/) {}
};

// Overrides the success step because the army record must be present in the reply while the
// callback takes no arguments.
class QVSendArmyBuildOutpostCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendArmyBuildOutpostCommand)
public:
    // The hex coordinates stand where other orders name a town. Both they and the departure town
    // are plain integers, so their order has to be watched by the caller.
    static std::shared_ptr<QVSendArmyBuildOutpostCommand> sendArmyBuildOutpostWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t fromTownId, const platform::Array& armies, std::int32_t hexX, std::int32_t hexY, std::optional<std::int32_t> commanderId);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    const QVReplyRecipe& recipe() const override;
};

struct QVSendArmyToReinforceCommandProtocol {
    virtual ~QVSendArmyToReinforceCommandProtocol() = default;
    // Called only after the reply's army record has been found; the record itself is not passed
    // on.
    virtual void serviceDidFinishSendArmyToReinforce() {}
    virtual void serviceDidFinishSendArmyToReinforceWithError(const std::string& /*reason*/) {}
};

class QVSendArmyToReinforceCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendArmyToReinforceCommand)
public:
    // The receiving player and town come before the departure town here, the reverse of the order
    // in which they are sent.
    static std::shared_ptr<QVSendArmyToReinforceCommand> sendArmyToReinforceWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& toPlayerId, std::int32_t toTownId, std::int32_t fromTownId, const platform::Array& armies, std::optional<std::int32_t> commanderId);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    const QVReplyRecipe& recipe() const override;
};

struct QVSendArmyToTownCommandProtocol {
    virtual ~QVSendArmyToTownCommandProtocol() = default;
    // The name ends in "ArmyTown", without the "To" of the class; an override spelled after the
    // class would not replace it, and the delegate would hear nothing.
    virtual void serviceDidFinishSendArmyTown() {}
    virtual void serviceDidFinishSendArmyTownWithError(const std::string& /*reason*/) {}
};

class QVSendArmyToTownCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendArmyToTownCommand)
public:
    // The destination comes before the departure town, and both are plain integers: moving an army
    // from town 12 to town 40 is a call with 40 first.
    static std::shared_ptr<QVSendArmyToTownCommand> sendArmyToTownWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t toTownId, std::int32_t fromTownId, const platform::Array& armies, std::optional<std::int32_t> commanderId);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    const QVReplyRecipe& recipe() const override;
};

struct QVSendArmyHomeCommandProtocol {
    virtual ~QVSendArmyHomeCommandProtocol() = default;
    virtual void serviceDidFinishSendArmyHome() {}
    virtual void serviceDidFinishSendArmyHomeWithError(const std::string& /*reason*/) {}
};

class QVSendArmyHomeCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendArmyHomeCommand)
public:
    // Takes the id of the deployed army and no town.
    static std::shared_ptr<QVSendArmyHomeCommand> sendArmyHomeWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t deployedArmyId);
    const QVReplyRecipe& recipe() const override;
};

struct QVSendAlliedArmyHomeCommandProtocol {
    virtual ~QVSendAlliedArmyHomeCommandProtocol() = default;
    virtual void serviceDidFinishSendAlliedArmyHome() {}
    virtual void serviceDidFinishSendAlliedArmyHomeWithError(const std::string& /*reason*/) {}
};

class QVSendAlliedArmyHomeCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendAlliedArmyHomeCommand)
public:
    // The player id has to come with the army id, as both are sent to name the army.
    static std::shared_ptr<QVSendAlliedArmyHomeCommand> sendAlliedArmyHomeWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, std::int32_t armyId);
    const QVReplyRecipe& recipe() const override;
};

struct QVSendAlliedStrongholdArmyHomeCommandProtocol {
    virtual ~QVSendAlliedStrongholdArmyHomeCommandProtocol() = default;
    virtual void serviceDidFinishSendAlliedStrongholdArmyHome() {}
    virtual void serviceDidFinishSendAlliedStrongholdArmyHomeWithError(const std::string& /*reason*/) {}
};

// Differs from the allied recall above in the remote method it calls; the arguments are the same,
// so a mix-up of the two classes still compiles.
class QVSendAlliedStrongholdArmyHomeCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendAlliedStrongholdArmyHomeCommand)
public:
    static std::shared_ptr<QVSendAlliedStrongholdArmyHomeCommand> sendAlliedStrongholdArmyHomeWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, std::int32_t armyId);
    const QVReplyRecipe& recipe() const override;
};

struct QVSpeedUpArmyCommandProtocol {
    virtual ~QVSpeedUpArmyCommandProtocol() = default;
    virtual void serviceDidFinishSpeedUpArmy() {}
    virtual void serviceDidFinishSpeedUpArmyWithError(const std::string& /*reason*/) {}
};

class QVSpeedUpArmyCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSpeedUpArmyCommand)
public:
    // There is no action argument because the command always sends "armytravel". The type is 1 for
    // "absolute" or 2 for "percentage".
    static std::shared_ptr<QVSpeedUpArmyCommand> speedUpWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t speedupType, std::int32_t armyId, std::int32_t itemId);
    const QVReplyRecipe& recipe() const override;
};

struct QVSpeedUpBuildingCommandProtocol {
    virtual ~QVSpeedUpBuildingCommandProtocol() = default;
    virtual void serviceDidFinishSpeedUpBuilding() {}
    virtual void serviceDidFinishSpeedUpBuildingWithError(const std::string& /*reason*/) {}
};

class QVSpeedUpBuildingCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSpeedUpBuildingCommand)
public:
    // Four integers in a row, which the compiler cannot tell apart: type, action, entity, item.
    // The type and the action are turned into strings before sending, the last two go as numbers.
    static std::shared_ptr<QVSpeedUpBuildingCommand> speedUpWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t speedupType, std::int32_t speedupAction, std::int32_t entityId, std::int32_t itemId);
    const QVReplyRecipe& recipe() const override;
};

struct QVRequestAlliedSpeedupCommandProtocol {
    virtual ~QVRequestAlliedSpeedupCommandProtocol() = default;
    // Gets the whole reply, so the delegate picks out the entries it needs.
    virtual void serviceDidFinishRequestAlliedSpeedup(const platform::Value& /*reply*/) {}
    virtual void serviceDidFinishRequestAlliedSpeedupWithError(const std::string& /*reason*/) {}
};

class QVRequestAlliedSpeedupCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVRequestAlliedSpeedupCommand)
public:
    // The action is unsigned and is sent as a number, unlike the action of the building speed-up.
    static std::shared_ptr<QVRequestAlliedSpeedupCommand> requestAlliedSpeedupWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::uint32_t speedupAction, std::int32_t entityId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::uint32_t speedupAction, std::int32_t entityId);
    const QVReplyRecipe& recipe() const override;
};

struct QVHelpAlliedSpeedupCommandProtocol {
    virtual ~QVHelpAlliedSpeedupCommandProtocol() = default;
    // Gets the "reward" dictionary alone, not the reply around it.
    virtual void serviceDidFinishHelpAlliedSpeedup(const platform::Value& /*reward*/) {}
    virtual void serviceDidFinishHelpAlliedSpeedupWithError(const std::string& /*reason*/) {}
};

class QVHelpAlliedSpeedupCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVHelpAlliedSpeedupCommand)
public:
    static std::shared_ptr<QVHelpAlliedSpeedupCommand> helpAlliedSpeedupWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& alliedSpeedupId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& alliedSpeedupId);
    const QVReplyRecipe& recipe() const override;
};

struct QVRequestBattleReportsCommandProtocol {
    virtual ~QVRequestBattleReportsCommandProtocol() = default;
    // The value is an array in every case; a reply without reports arrives here as an empty array
    // and not as an error.
    virtual void serviceDidFinishRequestBattleReports(const platform::Value& /*reports*/) {}
    virtual void serviceDidFinishRequestBattleReportsWithError(const std::string& /*reason*/) {}
};

class QVRequestBattleReportsCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVRequestBattleReportsCommand)
public:
    // Asks for chosen reports by id; the ids keep the order and the duplicates of the vector.
    static std::shared_ptr<QVRequestBattleReportsCommand> requestBattleReportsWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::vector<std::int32_t>& battleReportIds);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    const QVReplyRecipe& recipe() const override;
};

struct QVRequestAlliedBattleReportsCommandProtocol {
    virtual ~QVRequestAlliedBattleReportsCommandProtocol() = default;
    // An array here too, empty when the reply has no "guild_battle_reports" list.
    virtual void serviceDidFinishRequestAlliedBattleReports(const platform::Value& /*reports*/) {}
    virtual void serviceDidFinishRequestAlliedBattleReportsWithError(const std::string& /*reason*/) {}
};

class QVRequestAlliedBattleReportsCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVRequestAlliedBattleReportsCommand)
public:
    // Takes guild report ids, which go to another remote method than the ids of the player's own
    // reports.
    static std::shared_ptr<QVRequestAlliedBattleReportsCommand> requestAlliedBattleReportsWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::vector<std::int32_t>& guildBattleReportIds);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    const QVReplyRecipe& recipe() const override;
};

struct QVRequestAlliedBattleReportListCommandProtocol {
    virtual ~QVRequestAlliedBattleReportListCommandProtocol() = default;
    // Has the same form as the answer to a request by id, an array that may be empty.
    virtual void serviceDidFinishRequestAlliedBattleReportList(const platform::Value& /*reports*/) {}
    virtual void serviceDidFinishRequestAlliedBattleReportListWithError(const std::string& /*reason*/) {}
};

class QVRequestAlliedBattleReportListCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVRequestAlliedBattleReportListCommand)
public:
    static std::shared_ptr<QVRequestAlliedBattleReportListCommand> requestAlliedBattleReportListWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    const QVReplyRecipe& recipe() const override;
};
struct QVSendArmyToGiveMoneyCommandProtocol {
    virtual ~QVSendArmyToGiveMoneyCommandProtocol() = default;
    virtual void serviceDidFinishSendArmyToGiveMoney() {}
    virtual void serviceDidFinishSendArmyToGiveMoneyWithError(const std::string& /*reason*/) {}
};

// Kept for its reply handling: its constructor builds and sends nothing.
class QVSendArmyToGiveMoneyCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendArmyToGiveMoneyCommand)
public:
    static std::shared_ptr<QVSendArmyToGiveMoneyCommand> sendArmyToGiveMoneyWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVGetCaptureReportCommandProtocol {
    virtual ~QVGetCaptureReportCommandProtocol() = default;
    // Called with the report itself, and only when none of its fields was found malformed.
    virtual void serviceDidFinishGetCaptureReport(const platform::Value& /*report*/) {}
    virtual void serviceDidFinishGetCaptureReportWithError(const std::string& /*reason*/) {}
};

// Stands on QVCommand without the catalogue template and declares no recipe, so its override of
// the success step alone decides what counts as a good reply.
class QVGetCaptureReportCommand : public QVCommand {
    PLATFORM_CLASS(QVGetCaptureReportCommand)
public:
    static std::shared_ptr<QVGetCaptureReportCommand> getCaptureReportWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                   const std::string& defenderId, std::int32_t townId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& defenderId, std::int32_t townId);
    // Refuses the report whole when a field is malformed; the delegate then gets "BAD_RESPONSE"
    // and no partial data.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};
