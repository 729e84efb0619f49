/*
 * Builds and sends chat, Facebook, account, notification-token, invite and ignore-list requests.
 * Each factory ties a delegate to the success and error callbacks of that command's protocol,
 * names a service and method, and packs its arguments as a positional list. Some factories use
 * sendTo directly; those whose class has an initWithDelegate go through initAndSend, so a command
 * sent at once and one prepared for later share the same setup. Reply handling is described by the
 * recipe beside each class instead of by a method written out here.
 */
#include "game/commands/QVSocialCommands.h"

#include "platform/ClassInfo.h"

using platform::Value;
using namespace qvreply;

// The parent registered here is the class that the header passes to QVCatalogueCommand as its
// template argument, not the template itself. Change both places together; further down, some
// commands use QVBlockingCommand in both.
PLATFORM_CLASS_IMPL(QVSendChatMessageCommand, QVCommand)
QV_COMMAND_RECIPE(QVSendChatMessageCommand, QVReplyRecipe::noFanOut({nil()}))
std::shared_ptr<QVSendChatMessageCommand> QVSendChatMessageCommand::sendChatMessageWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& channel, const std::string& message) {
    // Parameters are matched by position, channel first and message second. Both are strings, so
    // swapping them would still compile: channel "global" with message "hi" must go out in that
    // order.
    return sendTo<QVSendChatMessageCommand>(delegate, &QVSendChatMessageCommandProtocol::serviceDidFinishSendChatMessage, &QVSendChatMessageCommandProtocol::serviceDidFinishSendChatMessageWithError, "chatservice.chatservice", "channels", qvParams(channel, message));
}

// This recipe goes with a success callback that takes a platform::Value, whereas the nil() recipe
// above goes with one that takes nothing.
PLATFORM_CLASS_IMPL(QVGetChatHistoryCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetChatHistoryCommand, QVReplyRecipe::baseHandling())
std::shared_ptr<QVGetChatHistoryCommand> QVGetChatHistoryCommand::getChatHistoryWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::uint32_t length) {
    // The length is the only parameter. No channel is sent, so a caller cannot limit the request
    // to one channel here.
    return sendTo<QVGetChatHistoryCommand>(delegate, &QVGetChatHistoryCommandProtocol::serviceDidFinishGetChatHistory, &QVGetChatHistoryCommandProtocol::serviceDidFinishGetChatHistoryWithError, "chatservice.chatservice", "channels_history", qvParams(length));
}

PLATFORM_CLASS_IMPL(QVGetWhispersHistoryCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetWhispersHistoryCommand, QVReplyRecipe::baseHandling())
std::shared_ptr<QVGetWhispersHistoryCommand> QVGetWhispersHistoryCommand::getWhispersHistoryWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::uint32_t /*length*/) {
    // The length is accepted but not sent, so calls with 10 and with 100 make the same request.
    // Anyone who needs a shorter list has to cut it down after the reply arrives.
    return sendTo<QVGetWhispersHistoryCommand>(delegate, &QVGetWhispersHistoryCommandProtocol::serviceDidFinishGetWhispersHistory, &QVGetWhispersHistoryCommandProtocol::serviceDidFinishGetWhispersHistoryWithError, "chatservice.chatservice", "whispers_history", qvNoParams());
}

PLATFORM_CLASS_IMPL(QVWhisperChatMessageCommand, QVCommand)
QV_COMMAND_RECIPE(QVWhisperChatMessageCommand, QVReplyRecipe::noFanOut({nil()}))
std::shared_ptr<QVWhisperChatMessageCommand> QVWhisperChatMessageCommand::whisperChatMessageWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, const std::string& message) {
    // The first parameter must be a player id. A name has the same C++ type and would compile, but
    // names belong to the whispers_by_name call below.
    return sendTo<QVWhisperChatMessageCommand>(delegate, &QVWhisperChatMessageCommandProtocol::serviceDidFinishWhisperChatMessage, &QVWhisperChatMessageCommandProtocol::serviceDidFinishWhisperChatMessageWithError, "chatservice.chatservice", "whispers", qvParams(playerId, message));
}

// Unlike the whisper by id, this one has a recipe and a success callback that deliver a value to
// the delegate.
PLATFORM_CLASS_IMPL(QVWhisperChatMessageByNameCommand, QVCommand)
QV_COMMAND_RECIPE(QVWhisperChatMessageByNameCommand, QVReplyRecipe::baseHandling())
std::shared_ptr<QVWhisperChatMessageByNameCommand> QVWhisperChatMessageByNameCommand::whisperChatMessageByNameWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerName, const std::string& message) {
    // The arguments after the delegate are those of initWithDelegate below, in the same order, so
    // a change to that signature has to be made here as well.
    return initAndSend<QVWhisperChatMessageByNameCommand>(delegate, playerName, message);
}
void QVWhisperChatMessageByNameCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerName, const std::string& message) {
    // The callbacks, service, method and parameters are all fixed here. Sending later needs
    // nothing more from the caller than send().
    initWithDelegateAndCall(delegate, &QVWhisperChatMessageByNameCommandProtocol::serviceDidFinishWhisperChatMessageByName, &QVWhisperChatMessageByNameCommandProtocol::serviceDidFinishWhisperChatMessageByNameWithError, "chatservice.chatservice", "whispers_by_name", qvParams(playerName, message));
}

PLATFORM_CLASS_IMPL(QVGetChatInfoCommand, QVCommand)
QV_COMMAND_RECIPE(QVGetChatInfoCommand, QVReplyRecipe::baseHandling())
std::shared_ptr<QVGetChatInfoCommand> QVGetChatInfoCommand::getChatInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& params) {
    // Only the player_id entry is taken out of params, and it is sent by position without its key.
    // With {player_id: 7, x: 1} the request carries just 7; other entries are dropped.
    return sendTo<QVGetChatInfoCommand>(delegate, &QVGetChatInfoCommandProtocol::serviceDidFinishGetChatInfo, &QVGetChatInfoCommandProtocol::serviceDidFinishGetChatInfoWithError, "chatservice.chatservice", "get_player_info", qvParams(params["player_id"]));
}

PLATFORM_CLASS_IMPL(QVFacebookExchangeTokenCommand, QVCommand)
QV_COMMAND_RECIPE(QVFacebookExchangeTokenCommand, QVReplyRecipe::successThenFanOut({nil()}))
std::shared_ptr<QVFacebookExchangeTokenCommand> QVFacebookExchangeTokenCommand::facebookExchangeTokenWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& facebookToken, bool getUserData) {
    // Setup is left to initWithDelegate, which also sets the secure flag, so this path cannot skip
    // it.
    return initAndSend<QVFacebookExchangeTokenCommand>(delegate, facebookToken, getUserData);
}
void QVFacebookExchangeTokenCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& facebookToken, bool getUserData) {
    // The token comes first and the flag second. The flag travels as a parameter, so the choice
    // about user data is made by the server's reading of it, not by any branch here.
    initWithDelegateAndCall(delegate, &QVFacebookExchangeTokenCommandProtocol::serviceDidFinishFacebookExchangeToken, &QVFacebookExchangeTokenCommandProtocol::serviceDidFinishFacebookExchangeTokenWithError, "facebook.facebook", "get_long_term_token", qvParams(facebookToken, getUserData));
    // Set during preparation and not in the factory, so that a command prepared now and sent later
    // carries the flag too. It has to be in place before send().
    isSecureCommand = true;
}

PLATFORM_CLASS_IMPL(QVFacebookClaimLoginRewardCommand, QVCommand)
QV_COMMAND_RECIPE(QVFacebookClaimLoginRewardCommand, QVReplyRecipe::successThenFanOut({nil()}))
std::shared_ptr<QVFacebookClaimLoginRewardCommand> QVFacebookClaimLoginRewardCommand::facebookClaimLoginRewardWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& facebookToken) {
    return initAndSend<QVFacebookClaimLoginRewardCommand>(delegate, facebookToken);
}
void QVFacebookClaimLoginRewardCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& facebookToken) {
    initWithDelegateAndCall(delegate, &QVFacebookClaimLoginRewardCommandProtocol::serviceDidFinishFacebookClaimLoginReward, &QVFacebookClaimLoginRewardCommandProtocol::serviceDidFinishFacebookClaimLoginRewardWithError, "facebook.facebook", "claim_login_reward", qvParams(facebookToken));
    // Like the token exchange, this request has the Facebook token among its parameters and sets
    // the flag. The logout and account requests below send no token and leave the flag as it was.
    isSecureCommand = true;
}

PLATFORM_CLASS_IMPL(QVFacebookLogoutCommand, QVCommand)
QV_COMMAND_RECIPE(QVFacebookLogoutCommand, QVReplyRecipe::noFanOut({nil()}))
std::shared_ptr<QVFacebookLogoutCommand> QVFacebookLogoutCommand::facebookLogoutWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVFacebookLogoutCommand>(delegate);
}
void QVFacebookLogoutCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // Nothing in the parameters says which Facebook account to log out; the list is built with no
    // arguments.
    initWithDelegateAndCall(delegate, &QVFacebookLogoutCommandProtocol::serviceDidFinishFacebookLogout, &QVFacebookLogoutCommandProtocol::serviceDidFinishFacebookLogoutWithError, "facebook.facebook", "logout", qvParams());
}

// The recipe is the same as for the token exchange and the login reward, and the success callback
// likewise takes no value.
PLATFORM_CLASS_IMPL(QVFacebookAccountCommand, QVCommand)
QV_COMMAND_RECIPE(QVFacebookAccountCommand, QVReplyRecipe::successThenFanOut({nil()}))
std::shared_ptr<QVFacebookAccountCommand> QVFacebookAccountCommand::facebookAccountWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVFacebookAccountCommand>(delegate);
}
void QVFacebookAccountCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    initWithDelegateAndCall(delegate, &QVFacebookAccountCommandProtocol::serviceDidFinishFacebookAccount, &QVFacebookAccountCommandProtocol::serviceDidFinishFacebookAccountWithError, "facebook.facebook", "get_facebook_account", qvParams());
}

// The recipe is built in a lambda that is called on the spot, because refusal is assigned after
// the braces have filled the other fields and the macro needs a single expression. Commas inside
// braces still split macro arguments, so QV_COMMAND_RECIPE has to accept a variable number of them
// for this to expand. No other recipe here sets its own refusal text.
PLATFORM_CLASS_IMPL(QVCheckLinkDeviceToAccountCommand, QVCommand)
QV_COMMAND_RECIPE(QVCheckLinkDeviceToAccountCommand, [] { QVReplyRecipe r{qvservicetype::kOrdinary, {QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}, {whole()}, false}; r.refusal = "NO_RESULT"; return r; }())
std::shared_ptr<QVCheckLinkDeviceToAccountCommand> QVCheckLinkDeviceToAccountCommand::checkLinkDeviceToAccountWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& uuid, const std::string& accountService, const std::string& serviceId) {
    // The three strings go out in the order uuid, account service, service id, the same as in the
    // link request below. Keep the two in step, so that a check and a link made with the same
    // arguments describe the same pairing.
    return sendTo<QVCheckLinkDeviceToAccountCommand>(delegate, &QVCheckLinkDeviceToAccountCommandProtocol::serviceDidFinishCheckLinkDeviceToAccount, &QVCheckLinkDeviceToAccountCommandProtocol::serviceDidFinishCheckLinkDeviceToAccountWithError, "players.players", "check_link_device_to_account", qvParams(uuid, accountService, serviceId));
}

// Linking is registered under QVBlockingCommand, while the check above is a plain QVCommand.
PLATFORM_CLASS_IMPL(QVLinkDeviceToAccountCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVLinkDeviceToAccountCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVLinkDeviceToAccountCommand> QVLinkDeviceToAccountCommand::linkDeviceAccountWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& uuid, const std::string& accountService, const std::string& serviceId) {
    // The check request is not made from here. A caller that wants its answer first must send that
    // command itself and wait for its callback.
    return sendTo<QVLinkDeviceToAccountCommand>(delegate, &QVLinkDeviceToAccountCommandProtocol::serviceDidFinishLinkDeviceToAccount, &QVLinkDeviceToAccountCommandProtocol::serviceDidFinishLinkDeviceToAccountWithError, "players.players", "link_device_to_account", qvParams(uuid, accountService, serviceId));
}

PLATFORM_CLASS_IMPL(QVUpdatePlayerNameCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVUpdatePlayerNameCommand, QVReplyRecipe::fanOutOnly())
std::shared_ptr<QVUpdatePlayerNameCommand> QVUpdatePlayerNameCommand::updatePlayerNameWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name) {
    // The name is passed on as given, with no trimming or length test in this method, so a caller
    // that needs either must do it first.
    return sendTo<QVUpdatePlayerNameCommand>(delegate, &QVUpdatePlayerNameCommandProtocol::serviceDidFinishUpdatePlayerName, &QVUpdatePlayerNameCommandProtocol::serviceDidFinishUpdatePlayerNameWithError, "players.players", "update_name", qvParams(name));
}

// Here baseHandling() is paired with a success callback that takes no value, unlike the history
// and chat info commands that use the same recipe.
PLATFORM_CLASS_IMPL(QVSetRemoteNotificationTokenCommand, QVCommand)
QV_COMMAND_RECIPE(QVSetRemoteNotificationTokenCommand, QVReplyRecipe::baseHandling())
std::shared_ptr<QVSetRemoteNotificationTokenCommand> QVSetRemoteNotificationTokenCommand::setRemoteNotificationTokenWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& token) {
    // The token is already a platform::Value and becomes the single element of the parameter list,
    // without being converted to a string here.
    return sendTo<QVSetRemoteNotificationTokenCommand>(delegate, &QVSetRemoteNotificationTokenCommandProtocol::serviceDidFinishSetRemoteNotificationToken, &QVSetRemoteNotificationTokenCommandProtocol::serviceDidFinishSetRemoteNotificationTokenWithError, "players.players", "register_device_token", qvParams(token));
}

// The recipe has one Dictionary entry instead of nil(), in keeping with a success callback that
// receives a value.
PLATFORM_CLASS_IMPL(QVClaimInviteInstallerCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVClaimInviteInstallerCommand, QVReplyRecipe::noFanOut({QVReplyEntry{"", QVReplyType::Dictionary, nullptr, true}}))
std::shared_ptr<QVClaimInviteInstallerCommand> QVClaimInviteInstallerCommand::claimInstallerRewardsWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    return initAndSend<QVClaimInviteInstallerCommand>(delegate);
}
void QVClaimInviteInstallerCommand::initWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // This request goes to the invite service, not to players.players, and carries no arguments
    // that say which invite or reward is meant.
    initWithDelegateAndCall(delegate, &QVClaimInviteInstallerCommandProtocol::serviceDidFinishClaimInviteInstaller, &QVClaimInviteInstallerCommandProtocol::serviceDidFinishClaimInviteInstallerWithError, "kinvite.kinviteservice", "claim_installer_rewards", qvParams());
}
// One recipe serves both factories below, so a change to it affects adding and removing alike.
PLATFORM_CLASS_IMPL(QVIgnoreCommand, QVBlockingCommand)
QV_COMMAND_RECIPE(QVIgnoreCommand, QVReplyRecipe::fanOutThen({whole()}))
std::shared_ptr<QVIgnoreCommand> QVIgnoreCommand::addWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId) {
    return sendTo<QVIgnoreCommand>(delegate, &QVIgnoreCommandProtocol::serviceDidFinishIgnore, &QVIgnoreCommandProtocol::serviceDidFinishIgnoreWithError,
                                   "chatservice.chatservice", "add_to_chat_ignore_list", qvParams(playerId));
}
std::shared_ptr<QVIgnoreCommand> QVIgnoreCommand::removeWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId) {
    // Only the method name differs from addWithDelegate. The callbacks are the same, so the
    // callback that fires does not by itself say whether a player was added or removed.
    return sendTo<QVIgnoreCommand>(delegate, &QVIgnoreCommandProtocol::serviceDidFinishIgnore, &QVIgnoreCommandProtocol::serviceDidFinishIgnoreWithError,
                                   "chatservice.chatservice", "remove_from_chat_ignore_list", qvParams(playerId));
}
