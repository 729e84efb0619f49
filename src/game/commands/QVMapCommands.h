/*
 * Pairs each command with a callback interface that its delegate may implement. The callbacks have
 * empty default bodies, so a delegate overrides just those it cares about, and a misspelled
 * override without the `override` keyword silently leaves the default in force. A static factory
 * creates and sends the command; the reply then comes back through a recipe() for classes built on
 * QVCatalogueCommand, or through overridden handlers for most of the others. QVAbandonableTown and
 * QVSyncHost are the points where these commands touch live game objects without knowing their
 * classes.
 */
#pragma once
// Commands of the world map and the worlds: map data, world lists, founding, moving and giving up
// towns, the blocking player sync and the end of the tutorial.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/commands/QVCatalogueCommand.h"
#include "game/records/QVTownModel.h"

struct QVGetMapDataCommandProtocol {
    virtual ~QVGetMapDataCommandProtocol() = default;
    // Receives the hexes already converted, or an empty dictionary for a rectangle outside the
    // world, so an empty answer has to be handled as a normal one.
    virtual void serviceDidFinishGetMapDataWithResult(const platform::Value& /*converted*/) {}
    virtual void serviceDidFinishGetMapDataWithResultTowns(const platform::Value& /*towns*/, const platform::Value& /*buildings*/,
                                                           const platform::Value& /*limitedResources*/) {}
    virtual void serviceDidFinishGetMapDataWithError(const std::string& /*reason*/) {}
};

// The hexes of a rectangle. A rectangle outside the world is answered as empty, and a connection
// failure cancels the request at once (the segment asks again later).
class QVGetMapDataCommand : public QVCommand {
    PLATFORM_CLASS(QVGetMapDataCommand)
public:
    static std::shared_ptr<QVGetMapDataCommand> getMapDataWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t hexX,
                                                                       std::int32_t hexY, std::int32_t width, std::int32_t height);
    // Both overloads are overridden because a refusal can arrive as a result or as an error;
    // either way, the out-of-world case ends in the same empty success.
    void commandDidFinishLoading(const std::shared_ptr<XKCommand>& command, const std::shared_ptr<RGServerResult>& result) override;
    // A refusal reaches the command as a server-command error carrying the reply.
    void commandDidFinishLoading(const std::shared_ptr<XKCommand>& command, const platform::Error& error) override;
    // Reached only for replies the base class accepts; the empty out-of-world answer does not pass
    // through here.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    bool shouldSuppressErrors() const override { return true; }
    bool shouldRetryOnError() const override { return false; }
};

struct QVGetAllMapDataCommandProtocol {
    virtual ~QVGetAllMapDataCommandProtocol() = default;
    // `rectangle` is the flat list [x, y, width, height] that was asked for. It comes from the
    // request, not from the reply.
    virtual void serviceDidFinishGetAllMapDataWithDict(const platform::Value& /*reply*/, const platform::Value& /*rectangle*/) {}
    virtual void serviceDidFinishGetAllMapDataWithError(const std::string& /*reason*/) {}
};

// Differs from QVGetMapDataCommand in more than the method name: it is a blocking command, passes
// the reply on unconverted, and has no special case for a rectangle outside the world.
class QVGetAllMapDataCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVGetAllMapDataCommand)
public:
    static std::shared_ptr<QVGetAllMapDataCommand> getAllMapDataWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                             std::int32_t hexX, std::int32_t hexY, std::int32_t width,
                                                                             std::int32_t height);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};

struct QVGetWorldsCommandProtocol {
    virtual ~QVGetWorldsCommandProtocol() = default;
    virtual void serviceDidFinishGetWorldsWithResult(const platform::Value& /*worlds*/) {}
    virtual void serviceDidFinishGetWorldsWithError(const std::string& /*reason*/) {}
};

// Based on QVCommand, unlike the other catalogue commands here, which are blocking ones.
class QVGetWorldsCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetWorldsCommand)
public:
    static std::shared_ptr<QVGetWorldsCommand> getWorldsWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Defined by the QV_COMMAND_RECIPE macro in the source file. The arguments it lists must agree
    // with the parameters of the success callback.
    const QVReplyRecipe& recipe() const override;
};

struct QVJoinWorldCommandProtocol {
    virtual ~QVJoinWorldCommandProtocol() = default;
    virtual void serviceDidFinishJoinWorld() {}
    virtual void serviceDidFinishJoinWorldWithError(const std::string& /*reason*/) {}
};

// Success brings no data with it: the delegate learns only that the world was joined.
class QVJoinWorldCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVJoinWorldCommand)
public:
    static std::shared_ptr<QVJoinWorldCommand> joinWorldWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t worldId);
    const QVReplyRecipe& recipe() const override;
};

struct QVSwitchWorldCommandProtocol {
    virtual ~QVSwitchWorldCommandProtocol() = default;
    virtual void serviceDidFinishSwitchWorld() {}
    virtual void serviceDidFinishSwitchWorldWithError(const std::string& /*reason*/) {}
};

// Takes the same single parameter as the join and differs in the method it sends and the callbacks
// it uses.
class QVSwitchWorldCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSwitchWorldCommand)
public:
    static std::shared_ptr<QVSwitchWorldCommand> switchWorldWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t worldId);
    const QVReplyRecipe& recipe() const override;
};

struct QVConstructTownCommandProtocol {
    virtual ~QVConstructTownCommandProtocol() = default;
    // The town arrives as a typed record, while the buildings stay a generic value that the recipe
    // requires to be an array.
    virtual void serviceDidFinishConstructTownWithResult(const std::shared_ptr<QVPlayerTownModel>& /*town*/,
                                                         const platform::Value& /*playerBuildings*/) {}
    virtual void serviceDidFinishConstructTownWithError(const std::string& /*reason*/) {}
};

// Both the town and its buildings are required entries of the reply, not optional extras.
class QVConstructTownCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVConstructTownCommand)
public:
    static std::shared_ptr<QVConstructTownCommand> constructTownWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                             std::int32_t hexX, std::int32_t hexY);
    const QVReplyRecipe& recipe() const override;
};

// What giving up a town needs of the live town.
struct QVAbandonableTown {
    // The command asks for these ids at different times: the town id when it is sent, and both ids
    // again when the reply arrives. An implementation has to give the same answers throughout, or
    // the town removed from the model would not be the one named to the server.
    virtual ~QVAbandonableTown() = default;
    virtual std::string playerId() const = 0;
    virtual std::int32_t townId() const = 0;
};

struct QVAbandonTownCommandProtocol {
    virtual ~QVAbandonTownCommandProtocol() = default;
    virtual void serviceDidFinishAbandonTown() {}
    virtual void serviceDidFinishAbandonTownWithError(const std::string& /*reason*/) {}
};

// Not a catalogue command, because its reply needs an entry added from the held town before it is
// applied.
class QVAbandonTownCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVAbandonTownCommand)
public:
    static std::shared_ptr<QVAbandonTownCommand> abandonTownWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                         const std::shared_ptr<QVAbandonableTown>& town);
    // Has to run before send(): it sets the callbacks, the parameters and the town. It also hides
    // the base class method of the same name, so callers reach this two-argument form.
    void initWithTarget(const std::shared_ptr<platform::Object>& target, const std::shared_ptr<QVAbandonableTown>& town);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    // Shared ownership keeps the town alive until the reply has been handled, even if the rest of
    // the game has let go of it. May be null.
    std::shared_ptr<QVAbandonableTown> town;
};

// The immediate syncs a teleport asks for: the connection manager's player sync (set by the
// manager when it is made) and the map data source's refresh.
struct QVSyncHost {
    // The slot lives until the program ends, so whatever an installed function captures must live
    // as long, or the slot has to be emptied first. An empty slot means this sync is skipped.
    static std::function<void()>& syncPlayerNow();
    // Independent of the player slot: either one can be set without the other.
    static std::function<void()>& syncMapNow();
};

struct QVTeleportOutpostCommandProtocol {
    virtual ~QVTeleportOutpostCommandProtocol() = default;
    // Takes no arguments, although the reply must contain the town and its buildings; by the time
    // it is called, the installed syncs have been started.
    virtual void serviceDidFinishTeleportOutpost() {}
    virtual void serviceDidFinishTeleportOutpostWithError(const std::string& /*reason*/) {}
};

// Success depends on the entries in the reply, not on the syncs: an empty sync slot does not turn
// the teleport into a failure.
class QVTeleportOutpostCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVTeleportOutpostCommand)
public:
    static std::shared_ptr<QVTeleportOutpostCommand> teleportOutpostWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                 std::int32_t townId, std::int32_t hexX, std::int32_t hexY,
                                                                                 std::int32_t itemId);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};

struct QVFindNpcTownCommandProtocol {
    virtual ~QVFindNpcTownCommandProtocol() = default;
    // `hex` is a dictionary with the integers "hex_x" and "hex_y". It is never empty, since a
    // reply without a place goes to the error callback.
    virtual void serviceDidFinishFindNpcTownWithResult(const platform::Value& /*hex*/) {}
    virtual void serviceDidFinishFindNpcTownWithError(const std::string& /*reason*/) {}
};

class QVFindNpcTownCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVFindNpcTownCommand)
public:
    // A `buildingType` of 0 asks for the town itself; another value asks for the first listed
    // building of that type.
    static std::shared_ptr<QVFindNpcTownCommand> findNpcTownWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                         std::int32_t level, std::int32_t buildingType);
    // Fills in the target and the query and stores the building type, so it has to come before
    // sending.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t level, std::int32_t buildingType);
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
    // Written by initWithDelegate and read when the reply arrives. Changing it in between would
    // make the reply be searched for something other than what was asked.
    std::int32_t buildingType = 0;
};

struct QVBookmarkCommandProtocol {
    virtual ~QVBookmarkCommandProtocol() = default;
    virtual void serviceDidFinishBookmark(const platform::Value& /*reply*/) {}
    virtual void serviceDidFinishBookmarkWithError(const std::string& /*reason*/) {}
};

// One class serves adding, renaming and deleting, with the method picked at run time. The
// callbacks are the same for all three, so a delegate that has to tell them apart must remember
// what it asked for.
class QVBookmarkCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVBookmarkCommand)
public:
    // `params` holds "method_name" and the bookmark's "label", "hex_x" and "hex_y".
    static std::shared_ptr<QVBookmarkCommand> bookmarkWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                   const platform::Value& params);
};

struct QVBlockingPlayerSyncCommandProtocol {
    virtual ~QVBlockingPlayerSyncCommandProtocol() = default;
    virtual void serviceDidFinishPlayerSync() {}
    virtual void serviceDidFinishPlayerSyncWithError(const std::string& /*reason*/) {}
};

// A full command with its own delegate and callbacks. It is separate from
// QVSyncHost::syncPlayerNow, the bare function the teleport calls.
class QVBlockingPlayerSyncCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVBlockingPlayerSyncCommand)
public:
    static std::shared_ptr<QVBlockingPlayerSyncCommand> playerSyncWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVFinishTutorialCommandProtocol {
    virtual ~QVFinishTutorialCommandProtocol() = default;
    virtual void serviceDidFinishTutorial() {}
    // "Finish" stands twice in this name but once in the success callback. A delegate has to match
    // the spelling exactly.
    virtual void serviceDidFinishFinishTutorialWithError(const std::string& /*reason*/) {}
};

class QVFinishTutorialCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVFinishTutorialCommand)
public:
    static std::shared_ptr<QVFinishTutorialCommand> finishTutorialWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};
