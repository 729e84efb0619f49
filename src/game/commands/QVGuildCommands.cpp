/*
 * Turns each guild action into one request to the "guilds.guilds" service, made of a method name
 * and positional parameters. A static factory hands its arguments on for sending, in the order its
 * class's initWithDelegate takes them, and that method binds the success and error callbacks of
 * the command's protocol. The recipe beside each class names the reply keys to read, and its last
 * list has to agree with the parameters of the success callback. Claiming gifts leaves this path:
 * it goes out through sendTo and picks its result out of the reply itself.
 */
#include "game/commands/QVGuildCommands.h"

#include "game/records/QVActiveBuff.h"

#include "platform/ClassInfo.h"

using platform::Value;
using namespace qvreply;

// The second argument is the same base that the header passes to QVCatalogueCommand, so the two
// have to change together. fanOutOnly names no reply key here, which fits a success callback that
// takes no parameters.
PLATFORM_CLASS_IMPL(QVCreateGuildCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVCreateGuildCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVCreateGuildCommand> QVCreateGuildCommand::createGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name, const std::string& tag, const std::string& description) {
    // Name, tag and description are all strings, so swapping two of them would still compile and
    // put the wrong text in each position.
    return initAndSend<QVCreateGuildCommand>(delegate, name, tag, description);
}
void QVCreateGuildCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name, const std::string& tag, const std::string& description) {
    // The callbacks are pointers to virtual members, so a call through them reaches the delegate's
    // override, or the empty default if it has none. The parameters carry no names, which makes
    // their order part of the agreement with the server method.
    initWithDelegateAndCall(delegate, &QVCreateGuildCommandProtocol::serviceDidFinishCreateGuild, &QVCreateGuildCommandProtocol::serviceDidFinishCreateGuildWithError, "guilds.guilds", "create_guild", qvParams(name, tag, description));
}

// The second list supplies the one Value that the success callback takes: the array under
// "lookup_result". The key is singular here but plural in the search by name, so a recipe copied
// between the two would look under the wrong key.
PLATFORM_CLASS_IMPL(QVLoadGuildListCommand, QVCommand)
QV_COMMAND_RECIPE(QVLoadGuildListCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("lookup_result", QVReplyType::Array)}, {need("lookup_result", QVReplyType::Array)}, false})
std::shared_ptr<QVLoadGuildListCommand> QVLoadGuildListCommand::loadGuildListWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVLoadGuildListCommand>(delegate);
}
void QVLoadGuildListCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // Nothing is sent to filter or page the list, so a caller cannot ask for only a part of it.
    initWithDelegateAndCall(delegate, &QVLoadGuildListCommandProtocol::serviceDidFinishLoadGuildList, &QVLoadGuildListCommandProtocol::serviceDidFinishLoadGuildListWithError, "guilds.guilds", "load_guild_list", qvParams());
}

// The single entry matches the single QVGuildDetails pointer of the success callback, and its
// class info says which record type the object under "player_guild" becomes. The entry is written
// out field by field, with its last flag given as false, where the other record replies use
// needRecord.
PLATFORM_CLASS_IMPL(QVLoadPlayerGuildCommand, QVCommand)
QV_COMMAND_RECIPE(QVLoadPlayerGuildCommand, QVReplyRecipe::fanOutThen({QVReplyEntry{"player_guild", QVReplyType::Object, &QVGuildDetails::staticClassInfo(), false}}))
std::shared_ptr<QVLoadPlayerGuildCommand> QVLoadPlayerGuildCommand::loadPlayerGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVLoadPlayerGuildCommand>(delegate);
}
void QVLoadPlayerGuildCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // The request carries no player id, so a caller cannot choose whose guild is loaded. To load a
    // particular guild, use QVLoadGuildByGuildIdCommand.
    initWithDelegateAndCall(delegate, &QVLoadPlayerGuildCommandProtocol::serviceDidFinishLoadPlayerGuild, &QVLoadPlayerGuildCommandProtocol::serviceDidFinishLoadPlayerGuildWithError, "guilds.guilds", "load_player_guild", qvParams());
}

// Reads the plural key "lookup_results". The matches arrive as one array in a single Value, so the
// callback runs once for the whole search and not once per guild.
PLATFORM_CLASS_IMPL(QVFindGuildByNameCommand, QVCommand)
QV_COMMAND_RECIPE(QVFindGuildByNameCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("lookup_results", QVReplyType::Array)}, {need("lookup_results", QVReplyType::Array)}, false})
std::shared_ptr<QVFindGuildByNameCommand> QVFindGuildByNameCommand::findGuildByNameWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name) {
    return initAndSend<QVFindGuildByNameCommand>(delegate, name);
}
void QVFindGuildByNameCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name) {
    // The server's name for this method ends in "guildname", so it cannot be worked out from the
    // class name. The text goes out as the caller gave it: an empty name or one with outer spaces
    // is not changed here.
    initWithDelegateAndCall(delegate, &QVFindGuildByNameCommandProtocol::serviceDidFinishFindGuildByName, &QVFindGuildByNameCommandProtocol::serviceDidFinishFindGuildByNameWithError, "guilds.guilds", "find_guild_by_guildname", qvParams(name));
}

// The reply yields nothing for the callback, so success means only that the request went through;
// the delegate is handed no updated guild data.
PLATFORM_CLASS_IMPL(QVLeaveGuildCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVLeaveGuildCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVLeaveGuildCommand> QVLeaveGuildCommand::leaveGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVLeaveGuildCommand>(delegate);
}
void QVLeaveGuildCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // No guild id is sent, so the caller cannot name the guild to leave.
    initWithDelegateAndCall(delegate, &QVLeaveGuildCommandProtocol::serviceDidFinishLeaveGuild, &QVLeaveGuildCommandProtocol::serviceDidFinishLeaveGuildWithError, "guilds.guilds", "leave_guild", qvParams());
}

// Success brings no new member list to the callback, so a delegate that shows members has to
// update its view by other means.
PLATFORM_CLASS_IMPL(QVRemovePlayerFromGuildCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVRemovePlayerFromGuildCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVRemovePlayerFromGuildCommand> QVRemovePlayerFromGuildCommand::removePlayerFromGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId) {
    return initAndSend<QVRemovePlayerFromGuildCommand>(delegate, playerId);
}
void QVRemovePlayerFromGuildCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId) {
    // The server method speaks of a member where the class speaks of a player; the string is what
    // the request uses, so renaming the class must leave it as it is.
    initWithDelegateAndCall(delegate, &QVRemovePlayerFromGuildCommandProtocol::serviceDidFinishRemovePlayerFromGuild, &QVRemovePlayerFromGuildCommandProtocol::serviceDidFinishRemovePlayerFromGuildWithError, "guilds.guilds", "remove_member", qvParams(playerId));
}

// Asks to join one guild. QVSendJoinRequestsCommand does the same for several guilds in one
// request, under its own method name.
PLATFORM_CLASS_IMPL(QVSendJoinRequestCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendJoinRequestCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVSendJoinRequestCommand> QVSendJoinRequestCommand::sendJoinRequestWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& guildId) {
    return initAndSend<QVSendJoinRequestCommand>(delegate, guildId);
}
void QVSendJoinRequestCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& guildId) {
    // The id is that of a guild, while accepting or rejecting a request takes a player id. Both
    // are plain strings, so the compiler cannot catch a mix-up.
    initWithDelegateAndCall(delegate, &QVSendJoinRequestCommandProtocol::serviceDidFinishSendJoinRequest, &QVSendJoinRequestCommandProtocol::serviceDidFinishSendJoinRequestWithError, "guilds.guilds", "send_join_request", qvParams(guildId));
}

// One request covers the whole batch, so three guild ids lead to one outcome and not three. The
// success callback has no parameter that would tell the guilds apart.
PLATFORM_CLASS_IMPL(QVSendJoinRequestsCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVSendJoinRequestsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVSendJoinRequestsCommand> QVSendJoinRequestsCommand::sendJoinRequestsWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Array& guildIds) {
    return initAndSend<QVSendJoinRequestsCommand>(delegate, guildIds);
}
void QVSendJoinRequestsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Array& guildIds) {
    // The array goes to qvParams as one argument, not as one argument per guild. An empty array is
    // not filtered out here, so a caller with nothing to send should not make the command.
    initWithDelegateAndCall(delegate, &QVSendJoinRequestsCommandProtocol::serviceDidFinishSendJoinRequests, &QVSendJoinRequestsCommandProtocol::serviceDidFinishSendJoinRequestsWithError, "guilds.guilds", "send_join_requests", qvParams(guildIds));
}

PLATFORM_CLASS_IMPL(QVAcceptAllJoinRequestsCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVAcceptAllJoinRequestsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVAcceptAllJoinRequestsCommand> QVAcceptAllJoinRequestsCommand::acceptAllJoinRequestsWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVAcceptAllJoinRequestsCommand>(delegate);
}
void QVAcceptAllJoinRequestsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // No ids are sent, so the caller cannot limit this to the requests it has on screen. To pick
    // single players, use QVAcceptJoinRequestCommand.
    initWithDelegateAndCall(delegate, &QVAcceptAllJoinRequestsCommandProtocol::serviceDidFinishAcceptAllJoinRequests, &QVAcceptAllJoinRequestsCommandProtocol::serviceDidFinishAcceptAllJoinRequestsWithError, "guilds.guilds", "accept_all_join_requests", qvParams());
}

PLATFORM_CLASS_IMPL(QVRejectAllJoinRequestsCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVRejectAllJoinRequestsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVRejectAllJoinRequestsCommand> QVRejectAllJoinRequestsCommand::rejectAllJoinRequestsWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVRejectAllJoinRequestsCommand>(delegate);
}
void QVRejectAllJoinRequestsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // This request has the same shape as the one that accepts all: no parameters and a bare
    // success callback. Only the method string tells them apart on the way out, so a copied string
    // would compile and do the opposite.
    initWithDelegateAndCall(delegate, &QVRejectAllJoinRequestsCommandProtocol::serviceDidFinishRejectAllJoinRequests, &QVRejectAllJoinRequestsCommandProtocol::serviceDidFinishRejectAllJoinRequestsWithError, "guilds.guilds", "reject_all_join_requests", qvParams());
}

// Handles one request, picked by the player who made it. The callback does not repeat that player
// id, so a delegate with several of these under way has to keep track of them itself.
PLATFORM_CLASS_IMPL(QVAcceptJoinRequestCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVAcceptJoinRequestCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVAcceptJoinRequestCommand> QVAcceptJoinRequestCommand::acceptJoinRequestWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId) {
    return initAndSend<QVAcceptJoinRequestCommand>(delegate, playerId);
}
void QVAcceptJoinRequestCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId) {
    // The parameter is the applicant's player id, not an id of the join request.
    initWithDelegateAndCall(delegate, &QVAcceptJoinRequestCommandProtocol::serviceDidFinishAcceptJoinRequest, &QVAcceptJoinRequestCommandProtocol::serviceDidFinishAcceptJoinRequestWithError, "guilds.guilds", "accept_join_request", qvParams(playerId));
}

// The counterpart of accepting, with the same parameter and the same kind of callbacks, so the two
// differ only in their names and in the method string.
PLATFORM_CLASS_IMPL(QVRejectJoinRequestCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVRejectJoinRequestCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVRejectJoinRequestCommand> QVRejectJoinRequestCommand::rejectJoinRequestWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId) {
    return initAndSend<QVRejectJoinRequestCommand>(delegate, playerId);
}
void QVRejectJoinRequestCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId) {
    // As with accepting, the applicant's player id picks the request, since no separate request id
    // is sent.
    initWithDelegateAndCall(delegate, &QVRejectJoinRequestCommandProtocol::serviceDidFinishRejectJoinRequest, &QVRejectJoinRequestCommandProtocol::serviceDidFinishRejectJoinRequestWithError, "guilds.guilds", "reject_join_request", qvParams(playerId));
}

// The new rank is not handed back on success, so a delegate that needs it has to remember what it
// asked for.
PLATFORM_CLASS_IMPL(QVUpdateGuildMemberRankCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVUpdateGuildMemberRankCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVUpdateGuildMemberRankCommand> QVUpdateGuildMemberRankCommand::updateGuildMemberRankWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, std::int32_t rankId) {
    return initAndSend<QVUpdateGuildMemberRankCommand>(delegate, playerId, rankId);
}
void QVUpdateGuildMemberRankCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, std::int32_t rankId) {
    // The player comes first and the rank second: player "p1" and rank 2 go out as "p1", 2. The
    // rank is not checked against any range here.
    initWithDelegateAndCall(delegate, &QVUpdateGuildMemberRankCommandProtocol::serviceDidFinishUpdateGuildMemberRank, &QVUpdateGuildMemberRankCommandProtocol::serviceDidFinishUpdateGuildMemberRankWithError, "guilds.guilds", "update_member_rank", qvParams(playerId, rankId));
}

// needRecord ties the key "guild" to QVGuildSummary, the type the success callback expects.
// Changing one of them means changing the other. Loading the player's own guild gives a
// QVGuildDetails instead, so the two results cannot stand in for each other.
PLATFORM_CLASS_IMPL(QVLoadGuildByGuildIdCommand, QVCommand)
QV_COMMAND_RECIPE(QVLoadGuildByGuildIdCommand, QVReplyRecipe{qvservicetype::kOrdinary, {needRecord<QVGuildSummary>("guild")}, {needRecord<QVGuildSummary>("guild")}, false})
std::shared_ptr<QVLoadGuildByGuildIdCommand> QVLoadGuildByGuildIdCommand::loadGuildByGuildId(const std::shared_ptr<platform::Object>& delegate, const std::string& guildId) {
    return initAndSend<QVLoadGuildByGuildIdCommand>(delegate, guildId);
}
void QVLoadGuildByGuildIdCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& guildId) {
    // The success callback's name ends in WithGuildSummary, but the error callback keeps the plain
    // form, so neither can be derived from the other by adding "WithError".
    initWithDelegateAndCall(delegate, &QVLoadGuildByGuildIdCommandProtocol::serviceDidFinishLoadGuildByGuildIdWithGuildSummary, &QVLoadGuildByGuildIdCommandProtocol::serviceDidFinishLoadGuildByGuildIdWithError, "guilds.guilds", "load_guild_by_guild_id", qvParams(guildId));
}

// Fetching, adding and deleting wall posts all read the array "posts", so a delegate can treat the
// three results alike and replace its list each time.
PLATFORM_CLASS_IMPL(QVGetGuildWallPostsCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetGuildWallPostsCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("posts", QVReplyType::Array)}, {need("posts", QVReplyType::Array)}, false})
std::shared_ptr<QVGetGuildWallPostsCommand> QVGetGuildWallPostsCommand::getGuildWallPosts(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVGetGuildWallPostsCommand>(delegate);
}
void QVGetGuildWallPostsCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // No guild id or page is sent, so the caller cannot ask for another guild's wall or for part
    // of this one.
    initWithDelegateAndCall(delegate, &QVGetGuildWallPostsCommandProtocol::serviceDidFinishGetGuildWallPostsWithPosts, &QVGetGuildWallPostsCommandProtocol::serviceDidFinishGetGuildWallPostsWithError, "guilds.guilds", "get_guild_wall_posts", qvParams());
}

// The reply carries posts under the same key as a fetch, so the callback receives an array and not
// just the new post.
PLATFORM_CLASS_IMPL(QVAddGuildWallPostCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVAddGuildWallPostCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("posts", QVReplyType::Array)}, {need("posts", QVReplyType::Array)}, false})
std::shared_ptr<QVAddGuildWallPostCommand> QVAddGuildWallPostCommand::addGuildWallPost(const std::shared_ptr<platform::Object>& delegate, const std::string& message) {
    return initAndSend<QVAddGuildWallPostCommand>(delegate, message);
}
void QVAddGuildWallPostCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& message) {
    // The message is sent as given: this code sets no length limit and does not turn away an empty
    // text.
    initWithDelegateAndCall(delegate, &QVAddGuildWallPostCommandProtocol::serviceDidFinishAddGuildWallPostWithPosts, &QVAddGuildWallPostCommandProtocol::serviceDidFinishAddGuildWallPostWithError, "guilds.guilds", "add_guild_wall_post", qvParams(message));
}

// Deleting sits on QVCommand while adding sits on QVBlockingCommand, and the header makes the same
// choice. Posts come back here too, so no second fetch is needed to get an array to show.
PLATFORM_CLASS_IMPL(QVDeleteGuildWallPostCommand, QVCommand)
QV_COMMAND_RECIPE(QVDeleteGuildWallPostCommand, QVReplyRecipe{qvservicetype::kOrdinary, {need("posts", QVReplyType::Array)}, {need("posts", QVReplyType::Array)}, false})
std::shared_ptr<QVDeleteGuildWallPostCommand> QVDeleteGuildWallPostCommand::deleteGuildWallPost(const std::shared_ptr<platform::Object>& delegate, const platform::Value& postId) {
    return initAndSend<QVDeleteGuildWallPostCommand>(delegate, postId);
}
void QVDeleteGuildWallPostCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& postId) {
    // The id stays a platform Value and is passed on without being turned into a string or number,
    // so it keeps whatever type the caller gave it.
    initWithDelegateAndCall(delegate, &QVDeleteGuildWallPostCommandProtocol::serviceDidFinishDeleteGuildWallPostWithPosts, &QVDeleteGuildWallPostCommandProtocol::serviceDidFinishDeleteGuildWallPostWithError, "guilds.guilds", "delete_guild_wall_post", qvParams(postId));
}

// The guild's resources come back as a QVGuildResources record, which the success callback
// receives as its only argument.
PLATFORM_CLASS_IMPL(QVDonateToGuildCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVDonateToGuildCommand, QVReplyRecipe{qvservicetype::kOrdinary, {needRecord<QVGuildResources>("guild_resources")}, {needRecord<QVGuildResources>("guild_resources")}, false})
std::shared_ptr<QVDonateToGuildCommand> QVDonateToGuildCommand::donateToGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& donationType, std::int32_t donationTypeId, std::int32_t donationAmount) {
    return initAndSend<QVDonateToGuildCommand>(delegate, donationType, donationTypeId, donationAmount);
}
void QVDonateToGuildCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& donationType, std::int32_t donationTypeId, std::int32_t donationAmount) {
    // The type id comes before the amount, and both are 32-bit integers, so a swap would compile.
    // A call with type id 3 and amount 500 sends the donation type, then 3, then 500. Zero and
    // negative amounts are not turned away here.
    initWithDelegateAndCall(delegate, &QVDonateToGuildCommandProtocol::serviceDidFinishDonateToGuildWithResources, &QVDonateToGuildCommandProtocol::serviceDidFinishDonateToGuildWithError, "guilds.guilds", "donate_to_guild", qvParams(donationType, donationTypeId, donationAmount));
}

// The recipe names no key, although the success callback takes a Value. That Value comes from
// sendSuccessResultWithDictionary below, so changing the recipe alone does not change what the
// delegate gets.
PLATFORM_CLASS_IMPL(QVClaimGuildGiftsCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVClaimGuildGiftsCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVClaimGuildGiftsCommand> QVClaimGuildGiftsCommand::claimGuildGiftsWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // sendTo takes the callbacks, method and parameters directly, so this class needs no
    // initWithDelegate of its own.
    return sendTo<QVClaimGuildGiftsCommand>(delegate, &QVClaimGuildGiftsCommandProtocol::serviceDidFinishClaimGuildGifts, &QVClaimGuildGiftsCommandProtocol::serviceDidFinishClaimGuildGiftsWithError, "guilds.guilds", "claim_guild_gifts", qvParams());
}

// Takes the place of the inherited delivery, so both steps are done by hand: the shared handling
// of the reply, then the callback with the gifts.
void QVClaimGuildGiftsCommand::sendSuccessResultWithDictionary(const Value& reply) {
    // Comes before the callback, so the whole reply has been passed on by the time the delegate
    // hears about the gifts.
    QVServicesCommon::handleResponseWithDictionary(reply);
    // The result is a pointer and is tested before use, so a reply without this key is not read
    // through null.
    const Value* gifts = reply.find("guild_gifts");
    // Only a dictionary is passed on, as a list of one value that fills the callback's one
    // parameter. An empty dictionary still counts and is delivered; an array or a number under the
    // key does not reach communicateSuccess.
    if (gifts && gifts->isDictionary()) communicateSuccess({*gifts});
}
// The buff and the resources are named in the first list only. The second list is empty, so the
// success callback gets no arguments and neither record is handed to the delegate. The outer
// parentheses keep the initialiser together as one macro argument, because braces do not shield
// commas from the preprocessor.
PLATFORM_CLASS_IMPL(QVItemBuyCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVItemBuyCommand, (QVReplyRecipe{qvservicetype::kOrdinary,
                                                   {needRecord<QVActiveBuff>("guild_buff"), needRecord<QVGuildResources>("guild_resources")},
                                                   {},
                                                   false}))
std::shared_ptr<QVItemBuyCommand> QVItemBuyCommand::itemBuyWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId) {
    return initAndSend<QVItemBuyCommand>(delegate, itemId);
}
void QVItemBuyCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId) {
    // The second parameter is fixed at 1 and callers cannot change it, so item 7 goes out as 7, 1.
    // The explicit std::int32_t gives it the same type as the item id.
    initWithDelegateAndCall(delegate, &QVItemBuyCommandProtocol::serviceDidFinishItemBuy, &QVItemBuyCommandProtocol::serviceDidFinishItemBuyWithError, "guilds.guilds", "item_buy", qvParams(itemId, std::int32_t{1}));
}
