/*
 * Pairs each guild request with a protocol struct, which the receiver of the answer implements,
 * and a command class that sends it. A static factory takes the delegate and the request's
 * arguments and sends at once. The answer comes back through one of two protocol methods, one for
 * success and one for an error with its reason. Both have empty bodies, so a receiver overrides
 * just what it needs. The delegate is passed as a plain platform::Object, so the compiler does not
 * check that it implements the matching protocol.
 */
#pragma once
// Guild commands: creating, finding and leaving guilds, members and join requests, the wall, the
// bank and the gifts.
#include <cstdint>
#include <memory>
#include <string>

#include "game/commands/QVCatalogueCommand.h"
#include "game/records/QVGuildRecords.h"

// A delegate for this command has to derive from this struct as well as from platform::Object,
// because the callbacks are members of the struct and not of the object type.
struct QVCreateGuildCommandProtocol {
    // Virtual, so that deleting a delegate through a pointer to its protocol runs the full
    // destructor.
    virtual ~QVCreateGuildCommandProtocol() = default;
    // Takes no arguments, in step with a recipe that names no reply key. A parameter added here
    // needs an entry in the recipe to fill it.
    virtual void serviceDidFinishCreateGuild() {}
    virtual void serviceDidFinishCreateGuildWithError(const std::string& /*reason*/) {}
};

// The template argument picks the base behaviour, and the source file repeats it in
// PLATFORM_CLASS_IMPL.
class QVCreateGuildCommand : public QVCatalogueCommand<QVBlockingCommand> {
    // Needs a PLATFORM_CLASS_IMPL for the same class name in the source file.
    PLATFORM_CLASS(QVCreateGuildCommand)
public:
    // Sends at once, so set the command up with initWithDelegate instead when it has to wait.
    static std::shared_ptr<QVCreateGuildCommand> createGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name, const std::string& tag, const std::string& description);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name, const std::string& tag, const std::string& description);
    // The body comes from QV_COMMAND_RECIPE in the source file, so a new command class needs that
    // line as well as this declaration.
    const QVReplyRecipe& recipe() const override;
};

struct QVLoadGuildListCommandProtocol {
    virtual ~QVLoadGuildListCommandProtocol() = default;
    // The value holds the whole array of guilds, still as raw platform data and not as guild
    // records, so the delegate has to read each element itself.
    virtual void serviceDidFinishLoadGuildList(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishLoadGuildListWithError(const std::string& /*reason*/) {}
};

// Built on QVCommand and not on QVBlockingCommand, as are the other commands here that only load
// or search.
class QVLoadGuildListCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVLoadGuildListCommand)
public:
    static std::shared_ptr<QVLoadGuildListCommand> loadGuildListWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    // Overrides the inherited answer so that a failed load counts as fit to be sent again. Loading
    // the player's guild and searching by name do the same; the other commands here keep the
    // inherited answer.
    bool shouldRetryOnError() const override { return true; }
};

struct QVLoadPlayerGuildCommandProtocol {
    virtual ~QVLoadPlayerGuildCommandProtocol() = default;
    // Receives a typed record, unlike the list and search callbacks, which receive raw values. The
    // parameter type has to stay the class named in the recipe.
    virtual void serviceDidFinishLoadPlayerGuild(const std::shared_ptr<QVGuildDetails>& /*guild*/) {}
    virtual void serviceDidFinishLoadPlayerGuildWithError(const std::string& /*reason*/) {}
};

class QVLoadPlayerGuildCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVLoadPlayerGuildCommand)
public:
    // Takes only the delegate, since the request has no parameters to choose a guild or a player
    // by.
    static std::shared_ptr<QVLoadPlayerGuildCommand> loadPlayerGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    // Loading changes nothing that a second attempt would repeat, so asking for a retry is
    // reasonable here, as it would not be for a donation.
    bool shouldRetryOnError() const override { return true; }
};

struct QVFindGuildByNameCommandProtocol {
    virtual ~QVFindGuildByNameCommandProtocol() = default;
    // Gets the matches as one array value. A search may match several guilds or none, so the
    // delegate should be ready for an empty array.
    virtual void serviceDidFinishFindGuildByName(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishFindGuildByNameWithError(const std::string& /*reason*/) {}
};

class QVFindGuildByNameCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVFindGuildByNameCommand)
public:
    // The name is not repeated in the callback, so a delegate that starts a second search before
    // the first is answered has to tell the results apart itself.
    static std::shared_ptr<QVFindGuildByNameCommand> findGuildByNameWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& name);
    const QVReplyRecipe& recipe() const override;
    // A repeated search sends the same name again, so a retry asks the same question.
    bool shouldRetryOnError() const override { return true; }
};

struct QVLeaveGuildCommandProtocol {
    virtual ~QVLeaveGuildCommandProtocol() = default;
    // Runs without data, so a delegate that keeps guild details has to clear them itself.
    virtual void serviceDidFinishLeaveGuild() {}
    virtual void serviceDidFinishLeaveGuildWithError(const std::string& /*reason*/) {}
};

class QVLeaveGuildCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVLeaveGuildCommand)
public:
    // Sends at once with no question to the player, so any confirmation has to come before this
    // call.
    static std::shared_ptr<QVLeaveGuildCommand> leaveGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVRemovePlayerFromGuildCommandProtocol {
    virtual ~QVRemovePlayerFromGuildCommandProtocol() = default;
    // Does not say which player was removed, so the delegate has to remember the id it passed.
    virtual void serviceDidFinishRemovePlayerFromGuild() {}
    virtual void serviceDidFinishRemovePlayerFromGuildWithError(const std::string& /*reason*/) {}
};

class QVRemovePlayerFromGuildCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVRemovePlayerFromGuildCommand)
public:
    // Needs the id of the player to remove; leaving a guild oneself goes through
    // QVLeaveGuildCommand, which takes no id.
    static std::shared_ptr<QVRemovePlayerFromGuildCommand> removePlayerFromGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId);
    const QVReplyRecipe& recipe() const override;
};

struct QVSendJoinRequestCommandProtocol {
    virtual ~QVSendJoinRequestCommandProtocol() = default;
    // Reports that the request to join was sent, not that the guild has accepted it.
    virtual void serviceDidFinishSendJoinRequest() {}
    virtual void serviceDidFinishSendJoinRequestWithError(const std::string& /*reason*/) {}
};

class QVSendJoinRequestCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendJoinRequestCommand)
public:
    // Takes one guild id. For several guilds, QVSendJoinRequestsCommand needs a single request
    // where this would need one each.
    static std::shared_ptr<QVSendJoinRequestCommand> sendJoinRequestWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& guildId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& guildId);
    const QVReplyRecipe& recipe() const override;
};

struct QVSendJoinRequestsCommandProtocol {
    virtual ~QVSendJoinRequestsCommandProtocol() = default;
    // Answers for the whole batch at once and does not list the guilds it covers.
    virtual void serviceDidFinishSendJoinRequests() {}
    virtual void serviceDidFinishSendJoinRequestsWithError(const std::string& /*reason*/) {}
};

class QVSendJoinRequestsCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVSendJoinRequestsCommand)
public:
    // Takes the ids as a platform::Array, whose elements the compiler does not check, so the
    // caller has to make sure that they are guild ids.
    static std::shared_ptr<QVSendJoinRequestsCommand> sendJoinRequestsWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Array& guildIds);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Array& guildIds);
    const QVReplyRecipe& recipe() const override;
};

struct QVAcceptAllJoinRequestsCommandProtocol {
    virtual ~QVAcceptAllJoinRequestsCommandProtocol() = default;
    // Carries no list of the players who were let in, so a delegate that shows members has to load
    // them anew.
    virtual void serviceDidFinishAcceptAllJoinRequests() {}
    virtual void serviceDidFinishAcceptAllJoinRequestsWithError(const std::string& /*reason*/) {}
};

class QVAcceptAllJoinRequestsCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVAcceptAllJoinRequestsCommand)
public:
    // Takes no ids and so cannot leave anyone out; accept players one at a time when some should
    // be kept waiting.
    static std::shared_ptr<QVAcceptAllJoinRequestsCommand> acceptAllJoinRequestsWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVRejectAllJoinRequestsCommandProtocol {
    virtual ~QVRejectAllJoinRequestsCommandProtocol() = default;
    // Has the same signature as the callback for accepting all, but sits in its own protocol, so
    // one delegate can implement both without a clash of names.
    virtual void serviceDidFinishRejectAllJoinRequests() {}
    virtual void serviceDidFinishRejectAllJoinRequestsWithError(const std::string& /*reason*/) {}
};

class QVRejectAllJoinRequestsCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVRejectAllJoinRequestsCommand)
public:
    // Covers the join requests as a whole; QVRejectJoinRequestCommand turns down a single player.
    static std::shared_ptr<QVRejectAllJoinRequestsCommand> rejectAllJoinRequestsWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVAcceptJoinRequestCommandProtocol {
    virtual ~QVAcceptJoinRequestCommandProtocol() = default;
    // Gives no player id, so the delegate has to know which request it was waiting for.
    virtual void serviceDidFinishAcceptJoinRequest() {}
    virtual void serviceDidFinishAcceptJoinRequestWithError(const std::string& /*reason*/) {}
};

class QVAcceptJoinRequestCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVAcceptJoinRequestCommand)
public:
    // Expects the id of the player who asked to join, not the id of the guild.
    static std::shared_ptr<QVAcceptJoinRequestCommand> acceptJoinRequestWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId);
    const QVReplyRecipe& recipe() const override;
};

struct QVRejectJoinRequestCommandProtocol {
    virtual ~QVRejectJoinRequestCommandProtocol() = default;
    // Kept apart from the accept callback, so a delegate that implements both can tell which
    // decision was carried out.
    virtual void serviceDidFinishRejectJoinRequest() {}
    virtual void serviceDidFinishRejectJoinRequestWithError(const std::string& /*reason*/) {}
};

class QVRejectJoinRequestCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVRejectJoinRequestCommand)
public:
    // Takes the same arguments as the accept factory, so a wrong call between the two would not be
    // caught by the compiler.
    static std::shared_ptr<QVRejectJoinRequestCommand> rejectJoinRequestWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId);
    const QVReplyRecipe& recipe() const override;
};

struct QVUpdateGuildMemberRankCommandProtocol {
    virtual ~QVUpdateGuildMemberRankCommandProtocol() = default;
    // Neither the player nor the rank comes back, so the delegate updates its view from the values
    // it sent.
    virtual void serviceDidFinishUpdateGuildMemberRank() {}
    virtual void serviceDidFinishUpdateGuildMemberRankWithError(const std::string& /*reason*/) {}
};

class QVUpdateGuildMemberRankCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVUpdateGuildMemberRankCommand)
public:
    // The id is a string and the rank an integer, so swapping them does not compile, unlike the
    // two integers of a donation.
    static std::shared_ptr<QVUpdateGuildMemberRankCommand> updateGuildMemberRankWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, std::int32_t rankId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& playerId, std::int32_t rankId);
    const QVReplyRecipe& recipe() const override;
};

struct QVLoadGuildByGuildIdCommandProtocol {
    virtual ~QVLoadGuildByGuildIdCommandProtocol() = default;
    // Receives a QVGuildSummary, a different type from the QVGuildDetails that loading the
    // player's own guild gives.
    virtual void serviceDidFinishLoadGuildByGuildIdWithGuildSummary(const std::shared_ptr<QVGuildSummary>& /*guild*/) {}
    virtual void serviceDidFinishLoadGuildByGuildIdWithError(const std::string& /*reason*/) {}
};

// Does not override shouldRetryOnError, so the inherited answer holds here, unlike in the other
// two guild loads.
class QVLoadGuildByGuildIdCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVLoadGuildByGuildIdCommand)
public:
    static std::shared_ptr<QVLoadGuildByGuildIdCommand> loadGuildByGuildId(const std::shared_ptr<platform::Object>& delegate, const std::string& guildId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& guildId);
    const QVReplyRecipe& recipe() const override;
};

struct QVGetGuildWallPostsCommandProtocol {
    virtual ~QVGetGuildWallPostsCommandProtocol() = default;
    // The value is the array of posts. Adding and deleting a post report in the same form, so one
    // routine in the delegate can serve all three.
    virtual void serviceDidFinishGetGuildWallPostsWithPosts(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishGetGuildWallPostsWithError(const std::string& /*reason*/) {}
};

// Keeps the inherited retry answer, like the two commands that change the wall.
class QVGetGuildWallPostsCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetGuildWallPostsCommand)
public:
    static std::shared_ptr<QVGetGuildWallPostsCommand> getGuildWallPosts(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVAddGuildWallPostCommandProtocol {
    virtual ~QVAddGuildWallPostCommandProtocol() = default;
    // Gets an array of posts and not only the new one, so treat it as a list and do not append it
    // as a single post.
    virtual void serviceDidFinishAddGuildWallPostWithPosts(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishAddGuildWallPostWithError(const std::string& /*reason*/) {}
};

class QVAddGuildWallPostCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVAddGuildWallPostCommand)
public:
    // Only the text is passed; no author or guild is given, so the caller cannot post in another
    // player's name.
    static std::shared_ptr<QVAddGuildWallPostCommand> addGuildWallPost(const std::shared_ptr<platform::Object>& delegate, const std::string& message);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& message);
    const QVReplyRecipe& recipe() const override;
};

struct QVDeleteGuildWallPostCommandProtocol {
    virtual ~QVDeleteGuildWallPostCommandProtocol() = default;
    // Hands over an array of posts in place of the deleted post's id.
    virtual void serviceDidFinishDeleteGuildWallPostWithPosts(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishDeleteGuildWallPostWithError(const std::string& /*reason*/) {}
};

// Uses QVCommand as its base where adding a post uses QVBlockingCommand, so the two do not share
// the same base behaviour.
class QVDeleteGuildWallPostCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVDeleteGuildWallPostCommand)
public:
    // The post id is a platform::Value, so pass on the id as it came with the post instead of
    // converting it first.
    static std::shared_ptr<QVDeleteGuildWallPostCommand> deleteGuildWallPost(const std::shared_ptr<platform::Object>& delegate, const platform::Value& postId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& postId);
    const QVReplyRecipe& recipe() const override;
};

struct QVDonateToGuildCommandProtocol {
    virtual ~QVDonateToGuildCommandProtocol() = default;
    // Gives the guild's resources as a record, so the delegate can show the new state without
    // another request.
    virtual void serviceDidFinishDonateToGuildWithResources(const std::shared_ptr<QVGuildResources>& /*resources*/) {}
    virtual void serviceDidFinishDonateToGuildWithError(const std::string& /*reason*/) {}
};

class QVDonateToGuildCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVDonateToGuildCommand)
public:
    // The last two arguments are both integers, first the type id and then the amount; the
    // compiler will not notice if they are swapped.
    static std::shared_ptr<QVDonateToGuildCommand> donateToGuildWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& donationType, std::int32_t donationTypeId, std::int32_t donationAmount);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& donationType, std::int32_t donationTypeId, std::int32_t donationAmount);
    const QVReplyRecipe& recipe() const override;
};

struct QVClaimGuildGiftsCommandProtocol {
    virtual ~QVClaimGuildGiftsCommandProtocol() = default;
    // Takes the "guild_gifts" dictionary alone and not the whole reply.
    virtual void serviceDidFinishClaimGuildGifts(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishClaimGuildGiftsWithError(const std::string& /*reason*/) {}
};

// Has no initWithDelegate of its own, so the factory, which sends at once, is the way this class
// offers to start a claim.
class QVClaimGuildGiftsCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVClaimGuildGiftsCommand)
public:
    static std::shared_ptr<QVClaimGuildGiftsCommand> claimGuildGiftsWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    // Picks the gifts out of the reply, a step that other commands here leave to their recipe. A
    // change to what the delegate receives belongs in this method.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};
struct QVItemBuyCommandProtocol {
    virtual ~QVItemBuyCommandProtocol() = default;
    // Gets neither the buff nor the remaining resources, although the recipe names both, so the
    // delegate has to read the new state elsewhere.
    virtual void serviceDidFinishItemBuy() {}
    virtual void serviceDidFinishItemBuyWithError(const std::string& /*reason*/) {}
};

// Buys a guild buff from the guild bank.
class QVItemBuyCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVItemBuyCommand)
public:
    // Takes no count: the request always sends 1 after the item id.
    static std::shared_ptr<QVItemBuyCommand> itemBuyWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t itemId);
    // Names two record types, one of which, QVActiveBuff, is included by the source file and not
    // by this header.
    const QVReplyRecipe& recipe() const override;
};
