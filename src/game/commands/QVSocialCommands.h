/*
 * Pairs each request with a protocol of callbacks and a command class. A caller implements the
 * protocol on its delegate and hands that delegate to a static factory, which binds the callbacks
 * and sends the request. The class sits on QVCatalogueCommand over either QVCommand or
 * QVBlockingCommand and supplies recipe(), which describes how the reply is handled, so no class
 * here declares its own reply method. Where a public initWithDelegate is also declared, preparing
 * and sending can be done as separate steps.
 */
#pragma once
// Chat, social-network and account commands.
#include <cstdint>
#include <memory>
#include <string>

#include "game/commands/QVCatalogueCommand.h"

// The callbacks have empty bodies, so a delegate overrides just the ones it needs and the rest do
// nothing. Factories take the delegate as a platform::Object, so the compiler does not check that
// it implements this protocol. Both points hold for the other protocols below.
struct QVSendChatMessageCommandProtocol {
    // Virtual so that a delegate can be destroyed correctly through a pointer to its protocol.
    virtual ~QVSendChatMessageCommandProtocol() = default;
    // Carries neither the channel nor the message, so a delegate that has to know which message
    // was sent must remember it.
    virtual void serviceDidFinishSendChatMessage() {}
    virtual void serviceDidFinishSendChatMessageWithError(const std::string& /*reason*/) {}
};

// The template argument picks the command base, and it must agree with the parent named in
// PLATFORM_CLASS_IMPL.
class QVSendChatMessageCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVSendChatMessageCommand)
public:
    static std::shared_ptr<QVSendChatMessageCommand> sendChatMessageWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& channel, const std::string& message);
    // Returns a reference, so the recipe has to outlive the call; an implementation must not
    // return a local or temporary object.
    const QVReplyRecipe& recipe() const override;
};

struct QVGetChatHistoryCommandProtocol {
    virtual ~QVGetChatHistoryCommandProtocol() = default;
    // The value has no fixed C++ type, so a delegate should test its shape, for instance with
    // isDictionary(), before reading from it.
    virtual void serviceDidFinishGetChatHistory(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishGetChatHistoryWithError(const std::string& /*reason*/) {}
};

class QVGetChatHistoryCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetChatHistoryCommand)
public:
    // The length is unsigned, so a negative int converts to a huge number: -1 becomes 4294967295.
    static std::shared_ptr<QVGetChatHistoryCommand> getChatHistoryWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::uint32_t length);
    const QVReplyRecipe& recipe() const override;
};

// Kept apart from the chat history protocol, with its own callback names, so one delegate can
// request both and tell the replies apart.
struct QVGetWhispersHistoryCommandProtocol {
    virtual ~QVGetWhispersHistoryCommandProtocol() = default;
    virtual void serviceDidFinishGetWhispersHistory(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishGetWhispersHistoryWithError(const std::string& /*reason*/) {}
};

class QVGetWhispersHistoryCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetWhispersHistoryCommand)
public:
    // The length's name is commented out because the definition does not use it. Callers still
    // have to pass a number, as they do for getChatHistoryWithDelegate.
    static std::shared_ptr<QVGetWhispersHistoryCommand> getWhispersHistoryWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::uint32_t /*length*/);
    const QVReplyRecipe& recipe() const override;
};

struct QVWhisperChatMessageCommandProtocol {
    virtual ~QVWhisperChatMessageCommandProtocol() = default;
    // With several whispers in flight, this callback does not say which one finished, since
    // neither player id nor message is passed.
    virtual void serviceDidFinishWhisperChatMessage() {}
    virtual void serviceDidFinishWhisperChatMessageWithError(const std::string& /*reason*/) {}
};

class QVWhisperChatMessageCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVWhisperChatMessageCommand)
public:
    static std::shared_ptr<QVWhisperChatMessageCommand> whisperChatMessageWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, const std::string& message);
    const QVReplyRecipe& recipe() const override;
};

struct QVWhisperChatMessageByNameCommandProtocol {
    virtual ~QVWhisperChatMessageByNameCommandProtocol() = default;
    // Hands over a value, unlike the callback of the whisper by id, so a delegate moving from one
    // command to the other needs a different signature as well as a different name.
    virtual void serviceDidFinishWhisperChatMessageByName(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishWhisperChatMessageByNameWithError(const std::string& /*reason*/) {}
};

class QVWhisperChatMessageByNameCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVWhisperChatMessageByNameCommand)
public:
    // Takes a player name where whisperChatMessageWithDelegate takes an id. Both are plain
    // strings, so the compiler cannot catch a mix-up.
    static std::shared_ptr<QVWhisperChatMessageByNameCommand> whisperChatMessageByNameWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerName, const std::string& message);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerName, const std::string& message);
    const QVReplyRecipe& recipe() const override;
};

struct QVGetChatInfoCommandProtocol {
    virtual ~QVGetChatInfoCommandProtocol() = default;
    virtual void serviceDidFinishGetChatInfo(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishGetChatInfoWithError(const std::string& /*reason*/) {}
};

class QVGetChatInfoCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetChatInfoCommand)
public:
    // Expects params to hold the player under player_id; that entry alone reaches the request.
    static std::shared_ptr<QVGetChatInfoCommand> getChatInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& params);
    const QVReplyRecipe& recipe() const override;
};

struct QVFacebookExchangeTokenCommandProtocol {
    virtual ~QVFacebookExchangeTokenCommandProtocol() = default;
    // The exchanged token is not handed over here, so a delegate cannot take it from this
    // callback.
    virtual void serviceDidFinishFacebookExchangeToken() {}
    virtual void serviceDidFinishFacebookExchangeTokenWithError(const std::string& /*reason*/) {}
};

class QVFacebookExchangeTokenCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVFacebookExchangeTokenCommand)
public:
    // Sends at once. Use initWithDelegate on a command object instead when sending has to wait.
    static std::shared_ptr<QVFacebookExchangeTokenCommand> facebookExchangeTokenWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& facebookToken, bool getUserData);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& facebookToken, bool getUserData);
    const QVReplyRecipe& recipe() const override;
};

struct QVFacebookClaimLoginRewardCommandProtocol {
    virtual ~QVFacebookClaimLoginRewardCommandProtocol() = default;
    // Says only that the claim succeeded; the reward is not described in the arguments.
    virtual void serviceDidFinishFacebookClaimLoginReward() {}
    virtual void serviceDidFinishFacebookClaimLoginRewardWithError(const std::string& /*reason*/) {}
};

class QVFacebookClaimLoginRewardCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVFacebookClaimLoginRewardCommand)
public:
    // Takes a Facebook token of its own, so the caller must supply it again even after a token
    // exchange.
    static std::shared_ptr<QVFacebookClaimLoginRewardCommand> facebookClaimLoginRewardWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& facebookToken);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& facebookToken);
    const QVReplyRecipe& recipe() const override;
};

struct QVFacebookLogoutCommandProtocol {
    virtual ~QVFacebookLogoutCommandProtocol() = default;
    // Reports that the logout request succeeded and passes nothing else, so the delegate needs no
    // reply parsing.
    virtual void serviceDidFinishFacebookLogout() {}
    virtual void serviceDidFinishFacebookLogoutWithError(const std::string& /*reason*/) {}
};

class QVFacebookLogoutCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVFacebookLogoutCommand)
public:
    static std::shared_ptr<QVFacebookLogoutCommand> facebookLogoutWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVFacebookAccountCommandProtocol {
    virtual ~QVFacebookAccountCommandProtocol() = default;
    // Despite the request being a fetch, no account data is passed, so the delegate learns from
    // this callback only that the fetch succeeded.
    virtual void serviceDidFinishFacebookAccount() {}
    virtual void serviceDidFinishFacebookAccountWithError(const std::string& /*reason*/) {}
};

class QVFacebookAccountCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVFacebookAccountCommand)
public:
    static std::shared_ptr<QVFacebookAccountCommand> facebookAccountWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVCheckLinkDeviceToAccountCommandProtocol {
    virtual ~QVCheckLinkDeviceToAccountCommandProtocol() = default;
    // The answer to the check is in the value. Reaching this callback does not by itself say what
    // the answer is, so the delegate has to read it.
    virtual void serviceDidFinishCheckLinkDeviceToAccount(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishCheckLinkDeviceToAccountWithError(const std::string& /*reason*/) {}
};

class QVCheckLinkDeviceToAccountCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVCheckLinkDeviceToAccountCommand)
public:
    // All three identifiers are strings and are told apart by position only. Pass them in the same
    // order here and to linkDeviceAccountWithDelegate.
    static std::shared_ptr<QVCheckLinkDeviceToAccountCommand> checkLinkDeviceToAccountWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& uuid, const std::string& accountService, const std::string& serviceId);
    const QVReplyRecipe& recipe() const override;
};

struct QVLinkDeviceToAccountCommandProtocol {
    virtual ~QVLinkDeviceToAccountCommandProtocol() = default;
    virtual void serviceDidFinishLinkDeviceToAccount() {}
    virtual void serviceDidFinishLinkDeviceToAccountWithError(const std::string& /*reason*/) {}
};

// Built on QVBlockingCommand, unlike the check, so the two commands are not interchangeable even
// though their factories take the same arguments.
class QVLinkDeviceToAccountCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVLinkDeviceToAccountCommand)
public:
    static std::shared_ptr<QVLinkDeviceToAccountCommand> linkDeviceAccountWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& uuid, const std::string& accountService, const std::string& serviceId);
    const QVReplyRecipe& recipe() const override;
};

struct QVUpdatePlayerNameCommandProtocol {
    virtual ~QVUpdatePlayerNameCommandProtocol() = default;
    // The new name is not passed back, so a delegate that wants to show it must keep the one it
    // asked for or read it from elsewhere.
    virtual void serviceDidFinishUpdatePlayerName() {}
    virtual void serviceDidFinishUpdatePlayerNameWithError(const std::string& /*reason*/) {}
};

class QVUpdatePlayerNameCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVUpdatePlayerNameCommand)
public:
    static std::shared_ptr<QVUpdatePlayerNameCommand> updatePlayerNameWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name);
    const QVReplyRecipe& recipe() const override;
};

struct QVSetRemoteNotificationTokenCommandProtocol {
    virtual ~QVSetRemoteNotificationTokenCommandProtocol() = default;
    // No value is passed even though the command uses the same recipe as the chat queries.
    virtual void serviceDidFinishSetRemoteNotificationToken() {}
    virtual void serviceDidFinishSetRemoteNotificationTokenWithError(const std::string& /*reason*/) {}
};

class QVSetRemoteNotificationTokenCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVSetRemoteNotificationTokenCommand)
public:
    // The token is a platform::Value, so the caller chooses its form before the call and this
    // class does not convert it.
    static std::shared_ptr<QVSetRemoteNotificationTokenCommand> setRemoteNotificationTokenWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& token);
    const QVReplyRecipe& recipe() const override;
};

struct QVClaimInviteInstallerCommandProtocol {
    virtual ~QVClaimInviteInstallerCommandProtocol() = default;
    // Unlike the Facebook reward callback, this one passes a value, which the delegate has to
    // inspect to learn what the claim returned.
    virtual void serviceDidFinishClaimInviteInstaller(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishClaimInviteInstallerWithError(const std::string& /*reason*/) {}
};

class QVClaimInviteInstallerCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVClaimInviteInstallerCommand)
public:
    static std::shared_ptr<QVClaimInviteInstallerCommand> claimInstallerRewardsWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};
struct QVIgnoreCommandProtocol {
    virtual ~QVIgnoreCommandProtocol() = default;
    // Shared by adding and removing. A delegate that does both should keep track of which request
    // it made.
    virtual void serviceDidFinishIgnore(const platform::Value& /*reply*/) {}
    virtual void serviceDidFinishIgnoreWithError(const std::string& /*reason*/) {}
};

// Adds a player to the chat ignore list, or removes one from it.
class QVIgnoreCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVIgnoreCommand)
public:
    // Sends the player id, not a name, as the only parameter, and removal expects the same id.
    static std::shared_ptr<QVIgnoreCommand> addWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId);
    static std::shared_ptr<QVIgnoreCommand> removeWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId);
    const QVReplyRecipe& recipe() const override;
};
