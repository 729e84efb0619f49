/*
 * Declares requests to the game server as command classes, each paired with a protocol struct
 * whose callbacks report success or failure to a delegate. Most sit on QVCatalogueCommand and
 * supply a QVReplyRecipe through recipe(); the last three derive from QVCommand or
 * QVBlockingCommand directly and override sendSuccessResultWithDictionary to deal with the reply
 * themselves. A command comes from its static factory, or is filled by initWithDelegate and then
 * sent with send(). Commands that override dispatch() take their route from ServiceManager, and
 * the others keep the one they inherit.
 */
#pragma once
// Live-event, world-domination, leaderboard and lockbox commands. World-domination battles go
// through the world-domination dispatcher.
#include <cstdint>
#include <memory>
#include <string>

#include "game/commands/QVCatalogueCommand.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVLockboxResult.h"
#include "game/records/QVWorldDominationRecords.h"

// The callbacks have empty bodies instead of being pure virtual, so a delegate overrides just the
// outcomes it cares about. The price is that an override with a slightly different name or
// signature compiles as a new function and is not reached through the protocol, so mark overrides
// with the override keyword. The other protocol structs here follow the same pattern.
struct QVGetInvasionCommandProtocol {
    // Virtual so that deleting a delegate through a pointer to the protocol still runs the derived
    // destructor.
    virtual ~QVGetInvasionCommandProtocol() = default;
    // The value arrives by const reference, so a delegate that needs it after the callback returns
    // should keep a copy, not the reference.
    virtual void serviceDidFinishGetInvasion(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishGetInvasionWithError(const std::string& /*reason*/) {}
};

// The template argument picks the command base. QVCommand is used here; other classes below pass
// QVBlockingCommand, so check this argument when copying a declaration.
class QVGetInvasionCommand : public QVCatalogueCommand<QVCommand> {
    // The macro is given the enclosing class's own name, so a class made by copying another must
    // change this argument as well.
    PLATFORM_CLASS(QVGetInvasionCommand)
public:
    // The delegate is typed as platform::Object, not as the protocol, so the compiler accepts an
    // object that implements none of the callbacks. Make sure the delegate also derives from the
    // matching protocol struct.
    static std::shared_ptr<QVGetInvasionCommand> getInvasionWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Returns a reference, so the recipe must outlive the call: an implementation can return a
    // static or a member, but not a local object.
    const QVReplyRecipe& recipe() const override;
};

struct QVStartInvasionCommandProtocol {
    virtual ~QVStartInvasionCommandProtocol() = default;
    virtual void serviceDidFinishStartInvasion(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishStartInvasionWithError(const std::string& /*reason*/) {}
};

class QVStartInvasionCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVStartInvasionCommand)
public:
    // townId is handed over when the command is made and the class declares no setter for it, so
    // starting an invasion for another town means making another command.
    static std::shared_ptr<QVStartInvasionCommand> startInvasionWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t townId);
    const QVReplyRecipe& recipe() const override;
};

struct QVWorldDominationStartWarCommandProtocol {
    virtual ~QVWorldDominationStartWarCommandProtocol() = default;
    virtual void serviceDidFinishWorldDominationStartWar(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishWorldDominationStartWarWithError(const std::string& /*reason*/) {}
};

// Uses the blocking base, unlike the invasion commands above. It does not override dispatch(), so
// despite its name it goes out through the inherited dispatcher and not the one the battle
// commands ask for.
class QVWorldDominationStartWarCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationStartWarCommand)
public:
    static std::shared_ptr<QVWorldDominationStartWarCommand> worldDominationStartWarWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVWorldDominationGetWarInfoCommandProtocol {
    virtual ~QVWorldDominationGetWarInfoCommandProtocol() = default;
    // Success delivers a typed QVWorldDominationInfo record, not a raw platform::Value, so a
    // delegate needs no parsing of its own. The shared pointer lets it keep the record after the
    // callback returns.
    virtual void serviceDidFinishWorldDominationGetWarInfo(const std::shared_ptr<QVWorldDominationInfo>& /*info*/) {}
    virtual void serviceDidFinishWorldDominationGetWarInfoWithError(const std::string& /*reason*/) {}
};

class QVWorldDominationGetWarInfoCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationGetWarInfoCommand)
public:
    static std::shared_ptr<QVWorldDominationGetWarInfoCommand> worldDominationGetWarInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    // Asks ServiceManager for the dispatcher at each call and stores nothing in the command. This
    // override is what puts the command on the world-domination route; without it the inherited
    // dispatch() would be used.
    std::shared_ptr<XKServerCommandDispatch> dispatch() override { return ServiceManager::worldDominationDispatch(); }
};

// The callbacks have the same names and signatures as those of
// QVWorldDominationGetWarInfoCommandProtocol. A class that derives from both structs can serve
// both with one pair of overrides, but cannot tell from the callback alone which command replied.
struct QVWorldDominationGetWarInfoCommandNonBlockingProtocol {
    virtual ~QVWorldDominationGetWarInfoCommandNonBlockingProtocol() = default;
    virtual void serviceDidFinishWorldDominationGetWarInfo(const std::shared_ptr<QVWorldDominationInfo>& /*info*/) {}
    virtual void serviceDidFinishWorldDominationGetWarInfoWithError(const std::string& /*reason*/) {}
};

// Takes the same input and the same dispatcher as QVWorldDominationGetWarInfoCommand and differs
// in its base, QVCommand in place of QVBlockingCommand. Neither class derives from the other, so a
// change to how war info is requested or read has to be checked in both.
class QVWorldDominationGetWarInfoCommandNonBlocking : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVWorldDominationGetWarInfoCommandNonBlocking)
public:
    static std::shared_ptr<QVWorldDominationGetWarInfoCommandNonBlocking> worldDominationGetWarInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    // Repeated from the blocking variant because the two share no base that sets this route.
    // Changing one alone would send the two forms of the request through different dispatchers.
    std::shared_ptr<XKServerCommandDispatch> dispatch() override { return ServiceManager::worldDominationDispatch(); }
};

struct QVWorldDominationGetWarStateCommandProtocol {
    virtual ~QVWorldDominationGetWarStateCommandProtocol() = default;
    // Carries no data: the delegate learns that the request finished and has to read the war state
    // from elsewhere.
    virtual void serviceDidFinishWorldDominationGetWarState() {}
    virtual void serviceDidFinishWorldDominationGetWarStateWithError(const std::string& /*reason*/) {}
};

// Keeps the inherited dispatcher, whereas the war info commands override it. Do not assume that
// the two kinds of query travel the same route.
class QVWorldDominationGetWarStateCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationGetWarStateCommand)
public:
    static std::shared_ptr<QVWorldDominationGetWarStateCommand> worldDominationGetWarStateWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVWorldDominationBattlePlayerCommandProtocol {
    virtual ~QVWorldDominationBattlePlayerCommandProtocol() = default;
    // Announces completion without the battle's outcome, so a delegate that shows a result must
    // get it from another source.
    virtual void serviceDidFinishWorldDominationBattlePlayer() {}
    virtual void serviceDidFinishWorldDominationBattlePlayerWithError(const std::string& /*reason*/) {}
};

// One of three battle commands, with those for fortifications and bunkers, that are separate
// classes without a battle base of their own. A rule meant for all battles must be applied in each
// of them.
class QVWorldDominationBattlePlayerCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationBattlePlayerCommand)
public:
    // The opponent's id is a platform::Value, unlike the int32 ids used by the town, leaderboard
    // and lockbox commands, so the compiler does not check what kind of value it holds.
    static std::shared_ptr<QVWorldDominationBattlePlayerCommand> worldDominationBattlePlayerWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& worldDominationPlayerId, bool powerAttack);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& worldDominationPlayerId, bool powerAttack);
    const QVReplyRecipe& recipe() const override;
    std::shared_ptr<XKServerCommandDispatch> dispatch() override { return ServiceManager::worldDominationDispatch(); }
};

struct QVWorldDominationGetBattleReportsCommandProtocol {
    virtual ~QVWorldDominationGetBattleReportsCommandProtocol() = default;
    // The reports come as one platform::Value with no record type of their own, so the delegate
    // has to take them apart itself.
    virtual void serviceDidFinishWorldDominationGetBattleReports(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishWorldDominationGetBattleReportsWithError(const std::string& /*reason*/) {}
};

class QVWorldDominationGetBattleReportsCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationGetBattleReportsCommand)
public:
    static std::shared_ptr<QVWorldDominationGetBattleReportsCommand> worldDominationGetBattleReportsWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    std::shared_ptr<XKServerCommandDispatch> dispatch() override { return ServiceManager::worldDominationDispatch(); }
};

struct QVWorldDominationBattleFortificationCommandProtocol {
    virtual ~QVWorldDominationBattleFortificationCommandProtocol() = default;
    virtual void serviceDidFinishWorldDominationBattleFortification() {}
    virtual void serviceDidFinishWorldDominationBattleFortificationWithError(const std::string& /*reason*/) {}
};

// Takes no id for its target, in contrast to the player battle: the caller chooses just whether it
// is a power attack.
class QVWorldDominationBattleFortificationCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationBattleFortificationCommand)
public:
    // powerAttack is a plain bool, and C++ converts integers and pointers to bool silently, so a
    // misplaced argument such as a level of 3 would compile and mean true.
    static std::shared_ptr<QVWorldDominationBattleFortificationCommand> worldDominationBattleFortificationWithDelegate(const std::shared_ptr<platform::Object>& delegate, bool powerAttack);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, bool powerAttack);
    const QVReplyRecipe& recipe() const override;
    std::shared_ptr<XKServerCommandDispatch> dispatch() override { return ServiceManager::worldDominationDispatch(); }
};

struct QVWorldDominationBattleBunkerCommandProtocol {
    virtual ~QVWorldDominationBattleBunkerCommandProtocol() = default;
    virtual void serviceDidFinishWorldDominationBattleBunker() {}
    virtual void serviceDidFinishWorldDominationBattleBunkerWithError(const std::string& /*reason*/) {}
};

// Has the same parameters as the fortification battle, so swapping the two classes at a call site
// would still compile if the result is held with auto. The class chosen is what decides the
// target.
class QVWorldDominationBattleBunkerCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationBattleBunkerCommand)
public:
    static std::shared_ptr<QVWorldDominationBattleBunkerCommand> worldDominationBattleBunkerWithDelegate(const std::shared_ptr<platform::Object>& delegate, bool powerAttack);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, bool powerAttack);
    const QVReplyRecipe& recipe() const override;
    std::shared_ptr<XKServerCommandDispatch> dispatch() override { return ServiceManager::worldDominationDispatch(); }
};

struct QVWorldDominationRefreshStaminaCommandProtocol {
    virtual ~QVWorldDominationRefreshStaminaCommandProtocol() = default;
    // Has no payload, in contrast to the refill callback further down, which passes a value. A
    // delegate must look up the new stamina itself.
    virtual void serviceDidFinishWorldDominationRefreshStamina() {}
    virtual void serviceDidFinishWorldDominationRefreshStaminaWithError(const std::string& /*reason*/) {}
};

class QVWorldDominationRefreshStaminaCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationRefreshStaminaCommand)
public:
    static std::shared_ptr<QVWorldDominationRefreshStaminaCommand> worldDominationRefreshStaminaWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    std::shared_ptr<XKServerCommandDispatch> dispatch() override { return ServiceManager::worldDominationDispatch(); }
};

struct QVWorldDominationGetWarResultCommandProtocol {
    virtual ~QVWorldDominationGetWarResultCommandProtocol() = default;
    // Delivers a typed QVWorldDominationWarResult through a shared pointer, so the delegate may
    // hold on to it after the callback.
    virtual void serviceDidFinishWorldDominationGetWarResult(const std::shared_ptr<QVWorldDominationWarResult>& /*result*/) {}
    virtual void serviceDidFinishWorldDominationGetWarResultWithError(const std::string& /*reason*/) {}
};

// Does not override dispatch(), so it uses the inherited dispatcher, as the start-war and
// war-state commands do.
class QVWorldDominationGetWarResultCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationGetWarResultCommand)
public:
    // eventId is a platform::Value here, while the lockbox and stronghold commands take theirs as
    // int32, so an id kept for those has to be wrapped before it is passed.
    static std::shared_ptr<QVWorldDominationGetWarResultCommand> worldDominationGetWarResultWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& eventId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Value& eventId);
    const QVReplyRecipe& recipe() const override;
};

// These callback names leave out the WorldDomination part that the struct and class names carry. A
// delegate modelled on the refresh protocol would therefore declare functions that do not override
// these.
struct QVWorldDominationRefillStaminaCommandProtocol {
    virtual ~QVWorldDominationRefillStaminaCommandProtocol() = default;
    virtual void serviceDidFinishRefillStamina(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishRefillStaminaWithError(const std::string& /*reason*/) {}
};

class QVWorldDominationRefillStaminaCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVWorldDominationRefillStaminaCommand)
public:
    static std::shared_ptr<QVWorldDominationRefillStaminaCommand> refillStamina(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
    // Refill and refresh both ask for this dispatcher, so the two stamina requests share a route;
    // keep them in step when changing either.
    std::shared_ptr<XKServerCommandDispatch> dispatch() override { return ServiceManager::worldDominationDispatch(); }
};

struct QVGetGuildFortificationsCommandProtocol {
    virtual ~QVGetGuildFortificationsCommandProtocol() = default;
    virtual void serviceDidFinishGetGuildFortificationsWithFortifications(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishGetGuildFortificationsWithError(const std::string& /*reason*/) {}
};

// The guild fortification commands use QVCommand and the inherited dispatcher, although the battle
// against a fortification uses the blocking base and the world-domination dispatcher.
class QVGetGuildFortificationsCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetGuildFortificationsCommand)
public:
    static std::shared_ptr<QVGetGuildFortificationsCommand> getGuildForitifications(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVBuyGuildFortificationsCommandProtocol {
    virtual ~QVBuyGuildFortificationsCommandProtocol() = default;
    // The callback names use the singular Fortification while the struct and class names are
    // plural, so copy them exactly when overriding.
    virtual void serviceDidFinishBuyGuildFortificationWithFortification(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishBuyGuildFortificationWithError(const std::string& /*reason*/) {}
};

class QVBuyGuildFortificationsCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVBuyGuildFortificationsCommand)
public:
    // The delegate is the sole argument, so a caller cannot state which fortification or what
    // level to buy.
    static std::shared_ptr<QVBuyGuildFortificationsCommand> buyGuildForitification(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVUpgradeGuildFortificationCommandProtocol {
    virtual ~QVUpgradeGuildFortificationCommandProtocol() = default;
    virtual void serviceDidFinishUpgradeGuildFortificationWithFortification(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishUpgradeGuildFortificationWithError(const std::string& /*reason*/) {}
};

class QVUpgradeGuildFortificationCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVUpgradeGuildFortificationCommand)
public:
    // level is the one input besides the delegate; no fortification id goes with it.
    static std::shared_ptr<QVUpgradeGuildFortificationCommand> upgradeGuildForitification(const std::shared_ptr<platform::Object>& delegate, std::int32_t level);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t level);
    const QVReplyRecipe& recipe() const override;
};

struct QVGetLeaderboardInfosCommandProtocol {
    virtual ~QVGetLeaderboardInfosCommandProtocol() = default;
    // Delivers the list as a platform::Value, whereas the single-leaderboard protocol below
    // delivers a typed QVLeaderboardInfo. The names differ by one letter, Infos against Info, so
    // check which one a delegate implements.
    virtual void serviceDidFinishGetLeaderboardInfosWithInfos(const platform::Value& /*v*/) {}
    virtual void serviceDidFinishGetLeaderboardInfosWithError(const std::string& /*reason*/) {}
};

class QVGetLeaderboardInfosCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetLeaderboardInfosCommand)
public:
    static std::shared_ptr<QVGetLeaderboardInfosCommand> getLeaderboardInfosWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVGetLeaderboardInfoCommandProtocol {
    virtual ~QVGetLeaderboardInfoCommandProtocol() = default;
    virtual void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& /*info*/) {}
    virtual void serviceDidFinishGetLeaderboardInfoWithError(const std::string& /*reason*/) {}
};

class QVGetLeaderboardInfoCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetLeaderboardInfoCommand)
public:
    // leaderboardId and startRank are neighbouring int32 values, so swapping them compiles without
    // complaint: passing 1, 50 asks for board 1 from rank 50, and 50, 1 for board 50 from rank 1.
    // endTime is a double, and an integer given there converts silently.
    static std::shared_ptr<QVGetLeaderboardInfoCommand> getLeaderboardInfoWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t leaderboardId, std::int32_t startRank, double endTime);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t leaderboardId, std::int32_t startRank, double endTime);
    const QVReplyRecipe& recipe() const override;
};

struct QVGetPlayerLockboxEventCommandProtocol {
    virtual ~QVGetPlayerLockboxEventCommandProtocol() = default;
    // Signals completion without passing the event, so a delegate must fetch the lockbox data from
    // wherever it is kept.
    virtual void serviceDidFinishGetPlayerLockboxEvent() {}
    virtual void serviceDidFinishGetPlayerLockboxEventWithError(const std::string& /*reason*/) {}
};

class QVGetPlayerLockboxEventCommand : public QVCatalogueCommand<QVCommand> {
    PLATFORM_CLASS(QVGetPlayerLockboxEventCommand)
public:
    static std::shared_ptr<QVGetPlayerLockboxEventCommand> getPlayerLockboxEventWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    const QVReplyRecipe& recipe() const override;
};

struct QVOpenLockboxCommandProtocol {
    virtual ~QVOpenLockboxCommandProtocol() = default;
    virtual void serviceDidFinishOpenLockboxWithResult(const std::shared_ptr<QVLockboxResult>& /*result*/) {}
    virtual void serviceDidFinishOpenLockboxWithError(const std::string& /*reason*/) {}
};

// Opening a lockbox and resetting its cooldown use the blocking base, while fetching the player's
// event above uses QVCommand.
class QVOpenLockboxCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVOpenLockboxCommand)
public:
    // Both numbers are int32 and the compiler cannot tell them apart, so keep eventId first and
    // lockpickLevel second.
    static std::shared_ptr<QVOpenLockboxCommand> openLockboxWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId, std::int32_t lockpickLevel);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId, std::int32_t lockpickLevel);
    const QVReplyRecipe& recipe() const override;
};

struct QVResetLockboxCooldownCommandProtocol {
    virtual ~QVResetLockboxCooldownCommandProtocol() = default;
    virtual void serviceDidFinishResetLockboxCooldown() {}
    virtual void serviceDidFinishResetLockboxCooldownWithError(const std::string& /*reason*/) {}
};

class QVResetLockboxCooldownCommand : public QVCatalogueCommand<QVBlockingCommand> {
    PLATFORM_CLASS(QVResetLockboxCooldownCommand)
public:
    // Needs the eventId alone; unlike opening, it takes no lockpick level.
    static std::shared_ptr<QVResetLockboxCooldownCommand> resetLockboxCooldownWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId);
    const QVReplyRecipe& recipe() const override;
};
struct QVGetStrongholdsCommandProtocol {
    virtual ~QVGetStrongholdsCommandProtocol() = default;
    virtual void serviceDidFinishGetStrongholds(const platform::Value& /*strongholds*/) {}
    virtual void serviceDidFinishGetStrongholdsWithError(const std::string& /*reason*/) {}
};

// Replies name the list "hills", or "strongholds" when that is absent.
class QVGetStrongholdsCommand : public QVCommand {
    PLATFORM_CLASS(QVGetStrongholdsCommand)
public:
    // eventId comes before worldId and both are int32, so a swapped pair compiles and asks about
    // the wrong event and world.
    static std::shared_ptr<QVGetStrongholdsCommand> getStrongholdsWithDelegate(const std::shared_ptr<platform::Object>& delegate,
                                                                               std::int32_t eventId, std::int32_t worldId);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t eventId, std::int32_t worldId);
    // Replaces the recipe used by the catalogue commands, as the list can stand under either of
    // two keys. The order matters: a reply holding both "hills" and "strongholds" yields the
    // "hills" list, and the second key counts just when the first is absent.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};

struct QVGuildAssignDefenseLeadersCommandProtocol {
    virtual ~QVGuildAssignDefenseLeadersCommandProtocol() = default;
    virtual void serviceDidFinishAssignDefenseLeaders() {}
    virtual void serviceDidFinishAssignDefenseLeadersWithError(const std::string& /*reason*/) {}
};

// Success is announced to the listeners of "ASSIGN_DEFENSE_LEADERS", not to the delegate.
class QVGuildAssignDefenseLeadersCommand : public QVBlockingCommand {
    PLATFORM_CLASS(QVGuildAssignDefenseLeadersCommand)
public:
    // Listeners should register with this constant, not with their own copy of the text, so that a
    // rename reaches both sides. It is a plain character pointer: compare it by content, as == on
    // two such pointers compares addresses.
    static constexpr const char* kAssignedEvent = "ASSIGN_DEFENSE_LEADERS";
    // Promotions come first and demotions second. Both lists have the same type, so exchanging
    // them compiles and would reverse the meaning of the request.
    static std::shared_ptr<QVGuildAssignDefenseLeadersCommand> assignDefenseLeadersWithDelegate(
        const std::shared_ptr<platform::Object>& delegate, const platform::Array& promoteIds, const platform::Array& demoteIds);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate, const platform::Array& promoteIds, const platform::Array& demoteIds);
    // Handles the success reply in the class itself, without a recipe. Announcing by event lets
    // objects that never held this command react, but they must be registered before the reply
    // comes in.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};

struct QVGetOwnedStrongholdsCommandProtocol {
    virtual ~QVGetOwnedStrongholdsCommandProtocol() = default;
    virtual void serviceDidFinishGetOwnedStrongholds(const platform::Value& /*strongholds*/) {}
    virtual void serviceDidFinishGetOwnedStrongholdsWithError(const std::string& /*reason*/) {}
};

// The guild's own strongholds; replies name the list "owned_hills", or "owned_strongholds".
class QVGetOwnedStrongholdsCommand : public QVCommand {
    PLATFORM_CLASS(QVGetOwnedStrongholdsCommand)
public:
    // Takes no event or world id, unlike getStrongholdsWithDelegate, so the caller cannot narrow
    // the request.
    static std::shared_ptr<QVGetOwnedStrongholdsCommand> getOwnedStrongholdsWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Makes the command without sending it; send() sends it later.
    void initWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // The reply keys differ from those of QVGetStrongholdsCommand, so the two overrides are not
    // interchangeable even though both deliver a list of strongholds.
    void sendSuccessResultWithDictionary(const platform::Value& reply) override;
};
