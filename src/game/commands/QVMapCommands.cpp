/*
 * Sends the map, world, town and profile commands and shapes their replies for the delegate. Each
 * static factory pairs a service and method name with a parameter list and the two callbacks for
 * success and failure. Some commands describe their reply with a recipe and leave the handling to
 * QVCatalogueCommand; others override sendSuccessResultWithDictionary to convert, check or amend
 * it themselves. Where such an override hands the reply to QVServicesCommon, it does so before
 * telling the caller, so a callback that reads the model finds the reply already applied. The
 * teleport also calls the two sync functions that QVSyncHost shares across the program.
 */
#include "game/commands/QVMapCommands.h"

#include "game/records/QVWorldHex.h"
#include "platform/ClassInfo.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;
using namespace qvreply;

// The second name is QVCommand or QVBlockingCommand even for classes that derive from
// QVCatalogueCommand: the template in between is not named here.
PLATFORM_CLASS_IMPL(QVGetMapDataCommand, QVCommand)
PLATFORM_CLASS_IMPL(QVGetAllMapDataCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVGetWorldsCommand, QVCommand)
PLATFORM_CLASS_IMPL(QVJoinWorldCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVSwitchWorldCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVConstructTownCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVAbandonTownCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVTeleportOutpostCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVFindNpcTownCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVBookmarkCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVBlockingPlayerSyncCommand, QVBlockingCommand)
PLATFORM_CLASS_IMPL(QVFinishTutorialCommand, QVBlockingCommand)

namespace {
// The server call takes the rectangle two arrays deeper than a flat list: x 10, y 20, w 5, h 5 go
// out as [[[10, 20, 5, 5]]]. QVGetAllMapDataCommand strips these layers again when its reply
// arrives.
Value rectangle(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return Value(Array{Value(Array{qvParams(x, y, w, h)})});
}
}  // namespace

// --- map data -----------------------------------------------------------------------------------

std::shared_ptr<QVGetMapDataCommand> QVGetMapDataCommand::getMapDataWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                 std::int32_t x, std::int32_t y, std::int32_t w,
                                                                                 std::int32_t h) {
    using P = QVGetMapDataCommandProtocol;
    return sendCommandWithTarget<QVGetMapDataCommand>(delegate, qvSelector(&P::serviceDidFinishGetMapDataWithResult),
                                                      qvSelector(&P::serviceDidFinishGetMapDataWithError), "world.world", "get_map_data",
                                                      rectangle(x, y, w, h));
}

namespace {
// The refusal must be explicit: "success" has to be present as false or as the number 0, and the
// reason has to match exactly. {success: 0, reason: "WORLD_OUT_OF_BOUNDS"} gives true; the same
// reason without "success", or with "success" as a string, gives false. Values that are not
// dictionaries are never searched.
bool isOutOfWorld(const Value& v) {
    const Value* success = v.isDictionary() ? v.find("success") : nullptr;
    const Value* reason = v.isDictionary() ? v.find("reason") : nullptr;
    const bool refused = success && (success->isBool() ? !success->boolValue() : success->isNumber() && success->doubleValue() == 0);
    return refused && reason && reason->isString() && reason->string() == "WORLD_OUT_OF_BOUNDS";
}
}  // namespace

// Beyond the world's edge there is nothing to show: an empty reply, not a failure.
void QVGetMapDataCommand::commandDidFinishLoading(const std::shared_ptr<XKCommand>& command, const std::shared_ptr<RGServerResult>& result) {
    // This path goes around the base class handler, so it calls commandDidSucceed itself before
    // telling the target. The empty dictionary is sent directly, without passing through the hex
    // conversion or the model.
    if (isOutOfWorld(result ? result->resultValue : Value())) {
        commandDidSucceed();
        communicateSuccess({Value(Dictionary{})});
        return;
    }
    QVCommand::commandDidFinishLoading(command, result);
}

void QVGetMapDataCommand::commandDidFinishLoading(const std::shared_ptr<XKCommand>& command, const platform::Error& error) {
    // Only errors of the server-command domain are searched for a reply. Connection failures and
    // other errors, and refusals for another reason, go on to the base class unchanged.
    const Value* result = error.domain == kXKServerCommandErrorDomain ? error.userInfo.find("result") : nullptr;
    if (result && isOutOfWorld(*result)) {
        commandDidSucceed();
        communicateSuccess({Value(Dictionary{})});
        return;
    }
    QVCommand::commandDidFinishLoading(command, error);
}

void QVGetMapDataCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // Converted once, and the same value goes to the model and to the caller, so both work on
    // identical hex records.
    Value converted = QVWorldHex::convert(reply);
    QVServicesCommon::handleResponseWithDictionary(converted, qvservicetype::kGetMapData);
    communicateSuccess({converted});
}

std::shared_ptr<QVGetAllMapDataCommand> QVGetAllMapDataCommand::getAllMapDataWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                         std::int32_t x, std::int32_t y, std::int32_t w,
                                                                                         std::int32_t h) {
    using P = QVGetAllMapDataCommandProtocol;
    return sendCommandWithTarget<QVGetAllMapDataCommand>(delegate, qvSelector(&P::serviceDidFinishGetAllMapDataWithDict),
                                                         qvSelector(&P::serviceDidFinishGetAllMapDataWithError), "world.world",
                                                         "get_all_world_data", rectangle(x, y, w, h));
}

// The reply goes to the caller as it came, neither converted nor applied to the model. The
// rectangle is recovered from the command's own parameters, so the caller can tell which request
// is being answered.
void QVGetAllMapDataCommand::sendSuccessResultWithDictionary(const Value& reply) {
    Value rect = parameters;
    while (rect.isArray() && rect.size() > 0 && rect[0].isArray()) rect = Value(rect[0]);
    communicateSuccess({reply, rect});
}

// --- worlds -------------------------------------------------------------------------------------

QV_COMMAND_RECIPE(QVGetWorldsCommand, QVReplyRecipe::noFanOut({plain("worlds")}))
std::shared_ptr<QVGetWorldsCommand> QVGetWorldsCommand::getWorldsWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    using P = QVGetWorldsCommandProtocol;
    // The success callback has one parameter, to match the single "worlds" entry in the recipe
    // above.
    return sendTo<QVGetWorldsCommand>(delegate, &P::serviceDidFinishGetWorldsWithResult, &P::serviceDidFinishGetWorldsWithError, "world.world",
                                      "get_worlds", qvParams());
}

// The argument list is empty because serviceDidFinishJoinWorld takes no parameters; the two have
// to change together.
QV_COMMAND_RECIPE(QVJoinWorldCommand, QVReplyRecipe::noFanOut({}))
std::shared_ptr<QVJoinWorldCommand> QVJoinWorldCommand::joinWorldWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                              std::int32_t worldId) {
    using P = QVJoinWorldCommandProtocol;
    return sendTo<QVJoinWorldCommand>(delegate, &P::serviceDidFinishJoinWorld, &P::serviceDidFinishJoinWorldWithError, "world.world",
                                      "join_world", qvParams(worldId));
}

// Empty for the same reason as in the join: the callback reports only that the switch succeeded.
QV_COMMAND_RECIPE(QVSwitchWorldCommand, QVReplyRecipe::noFanOut({}))
std::shared_ptr<QVSwitchWorldCommand> QVSwitchWorldCommand::switchWorldWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                    std::int32_t worldId) {
    using P = QVSwitchWorldCommandProtocol;
    return sendTo<QVSwitchWorldCommand>(delegate, &P::serviceDidFinishSwitchWorld, &P::serviceDidFinishSwitchWorldWithError, "world.world",
                                        "switch_world", qvParams(worldId));
}

// --- towns --------------------------------------------------------------------------------------

QV_COMMAND_RECIPE(QVConstructTownCommand,
                  QVReplyRecipe::fanOutThen({needRecord<QVPlayerTownModel>("player_town"), need("player_buildings", QVReplyType::Array)}))
std::shared_ptr<QVConstructTownCommand> QVConstructTownCommand::constructTownWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                         std::int32_t hexX, std::int32_t hexY) {
    using P = QVConstructTownCommandProtocol;
    // The recipe's entries and the callback's parameters correspond in order: first the town
    // record, then the array of buildings. Reordering one means reordering the other.
    return sendTo<QVConstructTownCommand>(delegate, &P::serviceDidFinishConstructTownWithResult, &P::serviceDidFinishConstructTownWithError,
                                          "towns.towns", "construct_town", qvParams(hexX, hexY));
}

std::shared_ptr<QVAbandonTownCommand> QVAbandonTownCommand::abandonTownWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                    const std::shared_ptr<QVAbandonableTown>& town) {
    // Built step by step because the town has to be on the command before it is sent; the reply
    // handler needs it.
    auto c = std::make_shared<QVAbandonTownCommand>();
    c->initWithTarget(delegate, town);
    c->send();
    return c;
}

void QVAbandonTownCommand::initWithTarget(const std::shared_ptr<platform::Object>& target, const std::shared_ptr<QVAbandonableTown>& t) {
    using P = QVAbandonTownCommandProtocol;
    // The base class name is spelled out because this overload hides the inherited initWithTarget.
    // A null town is sent as id 0.
    QVBlockingCommand::initWithTarget(target, qvSelector(&P::serviceDidFinishAbandonTown), qvSelector(&P::serviceDidFinishAbandonTownWithError),
                                      "towns.towns", "abandon_town", qvParams(t ? t->townId() : 0));
    town = t;
}

// The caller's town is added to the reply before it is spread over the model, so the handling
// there learns which town went. For town 12 of player "p7" it adds abandoned_town {player_id:
// "p7", town_id: 12}. A reply that is not a dictionary is replaced by one holding this entry
// alone.
void QVAbandonTownCommand::sendSuccessResultWithDictionary(const Value& reply) {
    Dictionary amended = reply.isDictionary() ? reply.dictionary() : Dictionary{};
    Dictionary abandoned;
    // Both ids are read from the live town now, not saved when the command was sent. Without a
    // town the player id is null and the town id 0, the same id that was sent.
    abandoned.set("player_id", town ? Value(town->playerId()) : Value());
    abandoned.set("town_id", Value(town ? town->townId() : 0));
    amended.set("abandoned_town", Value(std::move(abandoned)));
    QVServicesCommon::handleResponseWithDictionary(Value(std::move(amended)));
    communicateSuccess({});
}

// Returns the slot itself, so the same call serves to install the function and to run it. The slot
// starts empty, and calling an empty std::function throws, so callers test it first.
std::function<void()>& QVSyncHost::syncPlayerNow() {
    static std::function<void()> f;
    return f;
}
std::function<void()>& QVSyncHost::syncMapNow() {
    static std::function<void()> f;
    return f;
}

std::shared_ptr<QVTeleportOutpostCommand> QVTeleportOutpostCommand::teleportOutpostWithDelegate(
    const std::shared_ptr<platform::Object>& delegate, std::int32_t townId, std::int32_t hexX, std::int32_t hexY, std::int32_t itemId) {
    using P = QVTeleportOutpostCommandProtocol;
    // The parameters are positional: the town, the two hex coordinates, then the item.
    return sendCommandWithTarget<QVTeleportOutpostCommand>(delegate, qvSelector(&P::serviceDidFinishTeleportOutpost),
                                                           qvSelector(&P::serviceDidFinishTeleportOutpostWithError), "towns.towns",
                                                           "teleport_outpost", qvParams(townId, hexX, hexY, itemId));
}

void QVTeleportOutpostCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // The recipe serves here only as a list of entries to look for, since this class is not a
    // catalogue command. Being static, it is built on the first reply and reused.
    static const QVReplyRecipe checks =
        QVReplyRecipe::fanOutThen({needRecord<QVTownModel>("player_town"), need("player_buildings", QVReplyType::Array)});
    // The reply is applied before it is checked. A missing entry therefore holds back the two
    // syncs and the success callback, but not the update of the model.
    QVServicesCommon::handleResponseWithDictionary(reply);
    for (const auto& e : checks.arguments) {
        if (!qvReplyEntry(reply, e)) {
            sendErrorResultWithReason("BAD_RESPONSE");
            return;
        }
    }
    // The town moved: the player and the map are brought up to date at once.
    if (auto& f = QVSyncHost::syncPlayerNow()) f();
    if (auto& f = QVSyncHost::syncMapNow()) f();
    communicateSuccess({});
}

std::shared_ptr<QVFindNpcTownCommand> QVFindNpcTownCommand::findNpcTownWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                                    std::int32_t level, std::int32_t type) {
    return qvInitAndSend<QVFindNpcTownCommand>(delegate, level, type);
}

void QVFindNpcTownCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t level, std::int32_t type) {
    using P = QVFindNpcTownCommandProtocol;
    // Unlike the positional lists of the other town commands, this one sends a single dictionary
    // as its only parameter.
    Dictionary query;
    query.set("npc_town_level", Value(level));
    query.set("npc_building_id", Value(type));
    initWithTarget(delegate, qvSelector(&P::serviceDidFinishFindNpcTownWithResult), qvSelector(&P::serviceDidFinishFindNpcTownWithError),
                   "towns.towns", "find_npc_town", qvParams(Value(std::move(query))));
    // Remembered for the reply: it decides whether the building list or the town entry is read.
    buildingType = type;
}

namespace {
// The hex of a record: typed (a town or building record) or a plain dictionary.
std::optional<std::pair<std::int32_t, std::int32_t>> hexOf(const Value& v) {
    // Typed records are tried first, each with a test for a null pointer inside the value. The
    // plain dictionary comes last.
    if (auto town = v.as<std::shared_ptr<QVTownModel>>(); town && *town) return std::make_pair((*town)->hexX, (*town)->hexY);
    if (auto b = v.as<std::shared_ptr<QVBuildingModel>>(); b && *b) return std::make_pair((*b)->hexX, (*b)->hexY);
    auto x = v.get<std::int32_t>("hex_x");
    auto y = v.get<std::int32_t>("hex_y");
    // Tests that both coordinates are present, not that they are non-zero: hex (0, 0) is a valid
    // place, while {hex_x: 3} alone gives nothing.
    if (x && y) return std::make_pair(*x, *y);
    return std::nullopt;
}
// A record without a readable type counts as 0. That can never match in the search below, which
// runs only for a non-zero type.
std::int32_t buildingTypeOf(const Value& v) {
    if (auto b = v.as<std::shared_ptr<QVBuildingModelCommon>>(); b && *b) return (*b)->buildingType;
    return v.get<std::int32_t>("building_type").value_or(0);
}
}  // namespace

void QVFindNpcTownCommand::sendSuccessResultWithDictionary(const Value& reply) {
    QVServicesCommon::handleResponseWithDictionary(reply);
    std::optional<std::pair<std::int32_t, std::int32_t>> hex;
    // With a type, the first building of that type supplies the hex: looking for 4 among types 2,
    // 4, 4 takes the second entry. With type 0 the hex comes from "npc_town".
    if (buildingType != 0) {
        const Value* list = reply.find("npc_buildings");
        if (list && list->isArray()) {
            for (const auto& b : list->array()) {
                if (buildingTypeOf(b) != buildingType) continue;
                hex = hexOf(b);
                // The search ends at the first match even if that record has no hex. Later
                // buildings of the same type are not tried, and the refusal below follows.
                break;
            }
        }
    } else if (const Value* town = reply.find("npc_town")) {
        hex = hexOf(*town);
    }
    // Without a place to show, the caller hears a refusal rather than made-up coordinates.
    if (!hex) {
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    // The caller gets the same two keys whether the hex came from a typed record or a dictionary,
    // and need not know which.
    Dictionary answer;
    answer.set("hex_x", Value(hex->first));
    answer.set("hex_y", Value(hex->second));
    communicateSuccess({Value(std::move(answer))});
}

std::shared_ptr<QVBookmarkCommand> QVBookmarkCommand::bookmarkWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                           const Value& params) {
    using P = QVBookmarkCommandProtocol;
    const std::string method = params["method_name"].stringValue();
    // The method name decides which fields are sent, by position. Adding and renaming send label,
    // x and y; deleting drops the label, so a deletion with hex_x 4 and hex_y 9 sends [4, 9]. With
    // another method name the list stays null and the command is still sent.
    Value list;
    if (method == "add_bookmark" || method == "rename_bookmark") list = qvParams(params["label"], params["hex_x"], params["hex_y"]);
    else if (method == "delete_bookmark") list = qvParams(params["hex_x"], params["hex_y"]);
    return sendCommandWithTarget<QVBookmarkCommand>(delegate, qvSelector(&P::serviceDidFinishBookmark),
                                                    qvSelector(&P::serviceDidFinishBookmarkWithError), "profile.profile", method, list);
}

// --- sync and tutorial --------------------------------------------------------------------------

QV_COMMAND_RECIPE(QVBlockingPlayerSyncCommand, QVReplyRecipe{qvservicetype::kPlayerSync, {}, {}, false})
std::shared_ptr<QVBlockingPlayerSyncCommand> QVBlockingPlayerSyncCommand::playerSyncWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    using P = QVBlockingPlayerSyncCommandProtocol;
    // The sync sends no parameters. Its recipe carries the kPlayerSync service type and no
    // arguments, in line with a success callback that takes none.
    return sendTo<QVBlockingPlayerSyncCommand>(delegate, &P::serviceDidFinishPlayerSync, &P::serviceDidFinishPlayerSyncWithError,
                                               "players.players", "sync", qvParams());
}

// Same form as the recipe of the player sync, with its own service type; the lists are empty
// because serviceDidFinishTutorial has no parameters.
QV_COMMAND_RECIPE(QVFinishTutorialCommand, QVReplyRecipe{qvservicetype::kFinishTutorial, {}, {}, false})
std::shared_ptr<QVFinishTutorialCommand> QVFinishTutorialCommand::finishTutorialWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    using P = QVFinishTutorialCommandProtocol;
    return sendTo<QVFinishTutorialCommand>(delegate, &P::serviceDidFinishTutorial, &P::serviceDidFinishFinishTutorialWithError,
                                           "profile.profile", "finish_tutorial", qvParams());
}
