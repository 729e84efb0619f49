/*
 * Declares one command class per request, each paired with a protocol struct that holds its
 * success and error callbacks. A caller uses the static ...WithDelegate method, which takes the
 * delegate and the ids and returns the command as a shared_ptr; the outcome comes back later
 * through the protocol. Apart from the last class, the commands derive from QVCatalogueCommand and
 * describe their reply through recipe(). QVCancelConstructBuildingCommand overrides the reply
 * handlers instead and works with a QVCancellableBuilding, so that it can produce a deletion
 * record locally.
 */
#pragma once
// Commands that change the player's buildings and their work queues; all raise the blocking
// overlay while in flight.
#include <cstdint>
#include <memory>
#include <string>

#include "game/commands/QVCatalogueCommand.h"
#include "game/records/QVTownModel.h"

// The callbacks have empty bodies, not pure virtual ones, so a delegate overrides just the
// outcomes it cares about. The other protocols in this header follow the same pattern.
struct QVConstructBuildingCommandProtocol {
    virtual ~QVConstructBuildingCommandProtocol() = default;
    // Receives the new building, unlike the upgrade callbacks further down, which carry no data.
    virtual void serviceDidFinishConstructBuildingWithResult(const std::shared_ptr<QVPlayerBuildingModel>& /*building*/) {}
    virtual void serviceDidFinishConstructBuildingWithError(const std::string& /*reason*/) {}
};

// The template argument QVBlockingCommand is the base that the catalogue layer builds on; it is
// what ties the command to the blocking overlay.
class QVConstructBuildingCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVConstructBuildingCommand)
public:
    // The delegate is typed as platform::Object, so the compiler does not check that it implements
    // QVConstructBuildingCommandProtocol. The caller must pass an object that does.
    static std::shared_ptr<QVConstructBuildingCommand> constructBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingType, std::int32_t hexX, std::int32_t hexY);
    // Describes how the reply is processed. It is paired with the class by the QV_COMMAND_RECIPE
    // line in the source file, so a new command needs that line as well as this declaration.
    const QVReplyRecipe& recipe() const override;
};

// A separate type from the plain construct protocol, with Instant in the method names, so one
// delegate can implement both and tell the replies apart.
struct QVConstructBuildingInstantCommandProtocol {
    virtual ~QVConstructBuildingInstantCommandProtocol() = default;
    virtual void serviceDidFinishConstructBuildingInstantWithResult(const std::shared_ptr<QVPlayerBuildingModel>& /*building*/) {}
    virtual void serviceDidFinishConstructBuildingInstantWithError(const std::string& /*reason*/) {}
};

class QVConstructBuildingInstantCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVConstructBuildingInstantCommand)
public:
    // Same parameters in the same order as constructBuildingWithDelegate, so a caller can switch
    // between the two with the same values.
    static std::shared_ptr<QVConstructBuildingInstantCommand> constructBuildingInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingType, std::int32_t hexX, std::int32_t hexY);
    const QVReplyRecipe& recipe() const override;
};

struct QVUpgradeBuildingCommandProtocol {
    virtual ~QVUpgradeBuildingCommandProtocol() = default;
    // Takes no building: the updated record is dealt with by the recipe and is not passed to the
    // delegate.
    virtual void serviceDidFinishUpgradeBuilding() {}
    virtual void serviceDidFinishUpgradeBuildingWithError(const std::string& /*reason*/) {}
};

class QVUpgradeBuildingCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVUpgradeBuildingCommand)
public:
    // buildingId names an existing building, whereas the construct commands take a building type
    // and a hex position.
    static std::shared_ptr<QVUpgradeBuildingCommand> upgradeBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId);
    const QVReplyRecipe& recipe() const override;
};

struct QVUpgradeBuildingInstantCommandProtocol {
    virtual ~QVUpgradeBuildingInstantCommandProtocol() = default;
    virtual void serviceDidFinishUpgradeBuildingInstant() {}
    virtual void serviceDidFinishUpgradeBuildingInstantWithError(const std::string& /*reason*/) {}
};

// Shares its parameter and reply record with QVUpgradeBuildingCommand, but reports through its own
// protocol.
class QVUpgradeBuildingInstantCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVUpgradeBuildingInstantCommand)
public:
    static std::shared_ptr<QVUpgradeBuildingInstantCommand> upgradeBuildingInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId);
    const QVReplyRecipe& recipe() const override;
};

struct QVCancelUpgradeBuildingCommandProtocol {
    virtual ~QVCancelUpgradeBuildingCommandProtocol() = default;
    virtual void serviceDidFinishCancelUpgradeBuilding() {}
    virtual void serviceDidFinishCancelUpgradeBuildingWithError(const std::string& /*reason*/) {}
};

// Cancels by building id, so the caller needs no handle to the original upgrade command.
class QVCancelUpgradeBuildingCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVCancelUpgradeBuildingCommand)
public:
    static std::shared_ptr<QVCancelUpgradeBuildingCommand> cancelUpgradeBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId);
    const QVReplyRecipe& recipe() const override;
};

// Success and failure are separate callbacks; the error one carries the reason as text, and there
// is no error code to branch on.
struct QVRepairBuildingCommandProtocol {
    virtual ~QVRepairBuildingCommandProtocol() = default;
    virtual void serviceDidFinishRepairBuilding() {}
    virtual void serviceDidFinishRepairBuildingWithError(const std::string& /*reason*/) {}
};

class QVRepairBuildingCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVRepairBuildingCommand)
public:
    static std::shared_ptr<QVRepairBuildingCommand> repairBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId);
    const QVReplyRecipe& recipe() const override;
};

struct QVCancelRepairBuildingCommandProtocol {
    virtual ~QVCancelRepairBuildingCommandProtocol() = default;
    virtual void serviceDidFinishCancelRepairBuilding() {}
    virtual void serviceDidFinishCancelRepairBuildingWithError(const std::string& /*reason*/) {}
};

// Independent of the QVRepairBuildingCommand object that started the repair; the building id is
// the link between them.
class QVCancelRepairBuildingCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVCancelRepairBuildingCommand)
public:
    static std::shared_ptr<QVCancelRepairBuildingCommand> cancelRepairBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId);
    const QVReplyRecipe& recipe() const override;
};

struct QVDemolishBuildingCommandProtocol {
    virtual ~QVDemolishBuildingCommandProtocol() = default;
    virtual void serviceDidFinishDemolishBuilding() {}
    virtual void serviceDidFinishDemolishBuildingWithError(const std::string& /*reason*/) {}
};

// For an existing building. Withdrawing one whose construction is still to be cancelled is the job
// of QVCancelConstructBuildingCommand.
class QVDemolishBuildingCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVDemolishBuildingCommand)
public:
    static std::shared_ptr<QVDemolishBuildingCommand> demolishBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId);
    const QVReplyRecipe& recipe() const override;
};

struct QVCancelDemolishBuildingCommandProtocol {
    virtual ~QVCancelDemolishBuildingCommandProtocol() = default;
    virtual void serviceDidFinishCancelDemolishBuilding() {}
    virtual void serviceDidFinishCancelDemolishBuildingWithError(const std::string& /*reason*/) {}
};

// Stops a demolition by building id. It reports through its own protocol, so a delegate for the
// demolition itself is not notified by this command.
class QVCancelDemolishBuildingCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVCancelDemolishBuildingCommand)
public:
    static std::shared_ptr<QVCancelDemolishBuildingCommand> cancelDemolishBuildingWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId);
    const QVReplyRecipe& recipe() const override;
};

struct QVTrainUnitsCommandProtocol {
    virtual ~QVTrainUnitsCommandProtocol() = default;
    virtual void serviceDidFinishTrainUnits() {}
    virtual void serviceDidFinishTrainUnitsWithError(const std::string& /*reason*/) {}
};

class QVTrainUnitsCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVTrainUnitsCommand)
public:
    // Three int32_t values in a row: building, unit, amount. Check the order at the call site,
    // because the compiler accepts any arrangement.
    static std::shared_ptr<QVTrainUnitsCommand> trainUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId, std::int32_t unitId, std::int32_t amount);
    const QVReplyRecipe& recipe() const override;
};

struct QVTrainUnitsInstantCommandProtocol {
    virtual ~QVTrainUnitsInstantCommandProtocol() = default;
    virtual void serviceDidFinishTrainUnitsInstant() {}
    virtual void serviceDidFinishTrainUnitsInstantWithError(const std::string& /*reason*/) {}
};

// Reports through the Instant protocol, so a delegate serving both training variants implements
// two pairs of callbacks.
class QVTrainUnitsInstantCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVTrainUnitsInstantCommand)
public:
    static std::shared_ptr<QVTrainUnitsInstantCommand> trainUnitsInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId, std::int32_t unitId, std::int32_t amount);
    const QVReplyRecipe& recipe() const override;
};

struct QVCancelTrainUnitsCommandProtocol {
    virtual ~QVCancelTrainUnitsCommandProtocol() = default;
    virtual void serviceDidFinishCancelTrainUnits() {}
    virtual void serviceDidFinishCancelTrainUnitsWithError(const std::string& /*reason*/) {}
};

class QVCancelTrainUnitsCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVCancelTrainUnitsCommand)
public:
    // queueId separates several training orders in the same building; the other cancel commands
    // that take a building id need no such second value.
    static std::shared_ptr<QVCancelTrainUnitsCommand> cancelTrainUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId, std::int32_t queueId);
    const QVReplyRecipe& recipe() const override;
};

struct QVStartResearchCommandProtocol {
    virtual ~QVStartResearchCommandProtocol() = default;
    virtual void serviceDidFinishStartResearch() {}
    virtual void serviceDidFinishStartResearchWithError(const std::string& /*reason*/) {}
};

class QVStartResearchCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVStartResearchCommand)
public:
    // The tech comes first and the building second, the reverse of trainUnitsWithDelegate, where
    // the building leads.
    static std::shared_ptr<QVStartResearchCommand> startResearchWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t techId, std::int32_t buildingId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t techId, std::int32_t buildingId);
    const QVReplyRecipe& recipe() const override;
};

struct QVCancelResearchCommandProtocol {
    virtual ~QVCancelResearchCommandProtocol() = default;
    virtual void serviceDidFinishCancelResearch() {}
    virtual void serviceDidFinishCancelResearchWithError(const std::string& /*reason*/) {}
};

class QVCancelResearchCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVCancelResearchCommand)
public:
    // Needs only the building, although starting research takes a tech id too.
    static std::shared_ptr<QVCancelResearchCommand> cancelResearchWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId);
    const QVReplyRecipe& recipe() const override;
};

struct QVDismissUnitsCommandProtocol {
    virtual ~QVDismissUnitsCommandProtocol() = default;
    virtual void serviceDidFinishDismissUnits() {}
    virtual void serviceDidFinishDismissUnitsWithError(const std::string& /*reason*/) {}
};

class QVDismissUnitsCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVDismissUnitsCommand)
public:
    // The first id is a town, unlike the training commands, which start with a building id.
    // Dismissing 5 of unit 3 from town 9 is called with (9, 3, 5) after the delegate.
    static std::shared_ptr<QVDismissUnitsCommand> dismissUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId, std::int32_t unitId, std::int32_t amount);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId, std::int32_t unitId, std::int32_t amount);
    const QVReplyRecipe& recipe() const override;
};
// What a cancelled construction needs of the live building (the live building class answers it).
struct QVCancellableBuilding {
    // Virtual because the command holds the building through a shared_ptr to this interface.
    virtual ~QVCancellableBuilding() = default;
    // Read when the command is initialised, so the request keeps the id the building had at that
    // moment.
    virtual std::int32_t buildingId() const = 0;
    // A record that marks the building as removed.
    virtual std::shared_ptr<QVDeletedBuildingModel> deletedBuildingModel() const = 0;
};

struct QVCancelConstructBuildingCommandProtocol {
    virtual ~QVCancelConstructBuildingCommandProtocol() = default;
    virtual void serviceDidFinishCancelConstructBuilding() {}
    virtual void serviceDidFinishCancelConstructBuildingWithError(const std::string& /*reason*/) {}
};

// The building leaves the model whether the server accepts the cancellation or not.
class QVCancelConstructBuildingCommand : public QVBlockingCommand {
    // Derives from QVBlockingCommand directly, so there is no recipe() here; the two reply
    // overrides below take its place.
    PLATFORM_CLASS(QVCancelConstructBuildingCommand)
public:
    // Takes the building object where the other cancel commands take an id, because the reply
    // handlers later ask it for its deletion record.
    static std::shared_ptr<QVCancelConstructBuildingCommand> cancelConstructBuildingWithDelegate(
        const std::shared_ptr<platform::Object>& delegate, const std::shared_ptr<QVCancellableBuilding>& building);
    // Sets up the request and stores the building without sending. Call it before send(); the
    // static factory does both in that order.
    void initWithTarget(const std::shared_ptr<platform::Object>& target, const std::shared_ptr<QVCancellableBuilding>& building);

    // Adds the deletion record to the reply, then reports success without data.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    // Passes on the deletion record first, then defers to the base class for the error itself.
    void sendErrorResultWithReason(const std::string& reason) override;
    // The other commands in this header leave this setting as inherited.
    bool shouldRetryOnError() const override { return true; }

    // Shared ownership keeps the building alive until the command is released, even if its other
    // owners let go while the request is in flight. It may be null, in which case the request
    // carries id 0 and the deletion record is empty.
    std::shared_ptr<QVCancellableBuilding> building;

private:
    // Shared by the success and error handlers, so both put the same kind of value under
    // "deleted_building".
    platform::Value deletedBuilding() const;
};
