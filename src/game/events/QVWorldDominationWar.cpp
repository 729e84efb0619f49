/*
 * Keeps the local player's guild war in step with the server's replies and follows an attack from
 * request to outcome. Replies enter at notifyDataDownloaded through the hooks set on QVPlayer;
 * their parts are stored in the war or its info, and delegates hear of the changes. An attack
 * records the battle type it waits for before its command goes out, and the wait ends with a
 * matching report, a refusal or the pending timer. Point totals are stored but not announced while
 * freezePoints_ is set, so whoever replays a battle must call battleSimulationOver afterwards. The
 * war end, pending battle and info sync timers all complete in timerEventDidComplete.
 */
#include "game/events/QVWorldDominationWar.h"

#include <algorithm>
#include <fmt/format.h>

#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVGameCommon.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/UserDefaults.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVWorldDominationAttackInfo, platform::Object)
PLATFORM_CLASS_IMPL(QVWorldDominationWar, platform::Object)

namespace {

// The local player makes its war through this hook, filled whenever the war is linked in.
const bool gWarHooked = [] {
    QVPlayer::worldDominationWarHooks() = {
        [] { return QVWorldDominationWar::create(); },
        [](QVWorldDominationWar& war, const Value& reply, int serviceType) { war.notifyDataDownloaded(reply, serviceType); }};
    return true;
}();

// A typed reply entry; a value of another type counts as absent.
template <class T>
std::shared_ptr<T> recordAt(const Value& reply, const char* key) {
    const Value* v = reply.find(key);
    return v && v->isObject() ? std::dynamic_pointer_cast<T>(v->object()) : nullptr;
}
// The pointer leads into the reply, so it may be used only while the reply lives.
const Value* dictionaryAt(const Value& reply, const char* key) {
    const Value* v = reply.find(key);
    return v && v->isDictionary() ? v : nullptr;
}
// A number of a dictionary as a whole number, held at the 32-bit edges; 0 when absent.
std::int32_t intAt(const Value& dictionary, const char* key) {
    // Text is not converted: an entry holding "12" as a string gives 0.
    const Value* v = dictionary.find(key);
    return v && v->isNumber() ? platform::saturatingInt32(v->doubleValue()) : 0;
}

// Makes a dialog of another area by class name, sends it its initializer and shows it; a class
// not built yet is logged by name.
void showDialogNamed(const char* className, const char* initializer, const std::vector<Value>& args) {
    auto dialog = qvMakeMenuNamed(className);
    if (!dialog) return;
    // Checked before the call, so a dialog that cannot take its data is not shown half set up.
    if (!dialog->classInfo().findMethod(initializer)) {
        platform::logWarning("%s has no %s", className, initializer);
        return;
    }
    const auto made = platform::callMethod(*dialog, initializer, args);
    // An initializer may answer a dialog of its own in place of the one it was sent to.
    if (made && made->isObject())
        if (auto other = std::dynamic_pointer_cast<XKDialog>(made->object())) dialog = other;
    dialog->show();
}

}  // namespace

std::shared_ptr<QVWorldDominationWar> QVWorldDominationWar::localWar() {
    auto player = QVPlayer::localPlayer();
    return player ? player->worldDominationWar() : nullptr;
}

// --- replies --------------------------------------------------------------------------------------

void QVWorldDominationWar::notifyDataDownloaded(const Value& reply, int serviceType) {
    // The order of the steps matters. The info comes first so that the details are written into
    // the new info and not into the one it replaces. The battle report comes before the details
    // because a failed report lifts the points freeze, and totals in the same reply are then
    // announced at once.
    if (!reply.isDictionary()) return;
    takeWarInfo(reply, serviceType);
    takeState(reply);
    takeLastWarId(reply);
    takeBattleReport(reply);
    takeWarDetails(reply);
}

void QVWorldDominationWar::takeWarInfo(const Value& reply, int serviceType) {
    if (auto info = recordAt<QVWorldDominationInfo>(reply, "wd_war_info")) {
        // Read before info_ is replaced, since the chat check below compares the two ids; it is
        // empty when no war was held, so a first war with an id counts as a change.
        const std::string previousWarId = info_ ? info_->warId : std::string();
        info_ = info;
        // The old timer counts to the previous info's end time, and a new one starts only if the
        // new end can be read and lies ahead.
        cancel(warEndTimer_);
        // Counted on the server's clock, as every event time is.
        if (const auto end = info->endTimeSeconds()) {
            auto timers = QVTimerManager::timerManager();
            // An end at 1000 with the server at 940 gives a timer of 60 seconds. An end already
            // passed, or no timer manager, gives no timer, and warTimeleft then answers 0.
            const double delay = timers ? *end - timers->serverNow() : 0;
            if (delay > 0) warEndTimer_ = startTimer(delay);
        } else {
            platform::logWarning("World domination: the war's end time \"%s\" is not a number; no end timer", info->endTime.c_str());
        }
        // Info of the same war arrives again with each sync, so the channels are updated only when
        // the id differs, and only for these two service types.
        if ((serviceType == qvservicetype::kOrdinary || serviceType == qvservicetype::kPlayerSync) && info->warId != previousWarId)
            updateChatChannels();
        tellDelegates(&QVWorldDominationWarDelegate::worldDominationWarChanged);
        return;
    }
    // Most replies need not carry war info, so its absence alone does not drop the war; the local
    // player must also have lost the war player id.
    if (localWDPlayerId().empty() && info_) {
        info_.reset();
        cancel(warEndTimer_);
        updateChatChannels();
        tellDelegates(&QVWorldDominationWarDelegate::worldDominationWarChanged);
    }
}

void QVWorldDominationWar::takeState(const Value& reply) {
    const Value* v = reply.find("wd_war_state");
    // A repeated state is ignored. Without this, the reply to the refresh below could carry the
    // ready state again and start another refresh, and so on.
    if (!v || !v->isString() || (state_ && *state_ == v->string())) return;
    state_ = v->string();
    // A copy, because a delegate may call endWar while it is being told and so change state_.
    const std::string state = *state_;
    tellDelegates(&QVWorldDominationWarDelegate::worldDominationStateChanged, state);
    if (state == kStateReady) refreshInfo();
}

void QVWorldDominationWar::takeLastWarId(const Value& reply) {
    const Value* v = reply.find("last_war_id");
    // An id of -1 counts as no last war.
    if (!v || !v->isNumber() || platform::saturatingInt32(v->doubleValue()) == -1) return;
    // Once per war and player on this device.
    const std::string key = "last_war_ids:" + QVPlayerCommon::localPlayerId();
    auto& defaults = platform::UserDefaults::standard();
    const auto held = defaults.objectForKey(key);
    if (held && held->isNumber() && held->doubleValue() == v->doubleValue()) return;
    // Stored before the result is asked for, so a further reply with the same id does not ask
    // again.
    defaults.setObject(key, *v);
    showPopupForLastWar();
}

void QVWorldDominationWar::takeBattleReport(const Value& reply) {
    // With no battle awaited a report is ignored, which covers one that comes after the pending
    // timer has run out.
    if (!battleType_) return;
    auto report = recordAt<QVWDBattleReport>(reply, "wd_battle_report");
    // The report must be of the awaited type and have the active player or an ally as attacker;
    // while a bunker battle is awaited, a report of a player battle changes nothing.
    if (!report || report->wdBattleReportType() != *battleType_ || !report->activePlayerOrAllyIsAttacker()) return;
    // Another defender's report leaves this battle pending until its timer ends.
    if (*battleType_ == QVBattleType::Player && report->defenderPlayerId() != pendingBattlePlayerId_) return;
    // The wait ends before the delegates hear of it. When the report came inside the attack's own
    // reply, the completion call that follows finds nothing pending and starts no timer.
    endPendingBattle();
    if (report->hasFailed()) {
        const std::string code = report->wdFailureCode;
        tellDelegates(&QVWorldDominationWarDelegate::worldDominationPendingBattleError, code);
        freezePoints_ = false;
    } else {
        // The points stay frozen until the replay ends.
        tellDelegates(&QVWorldDominationWarDelegate::worldDominationBattleOccurred, report);
    }
}

void QVWorldDominationWar::takeWarDetails(const Value& reply) {
    // All the parts below are stored in the info, so without one they are dropped.
    if (!info_) return;
    if (const Value* points = dictionaryAt(reply, "wd_points")) {
        // Totals, not increments.
        if (info_->playerGuild) info_->playerGuild->wdGuildBattlePoints = intAt(*points, "wd_points_gained");
        if (info_->enemyGuild) info_->enemyGuild->wdGuildBattlePoints = intAt(*points, "enemy_wd_points_gained");
        // While frozen the new totals are already in the guilds, and battleSimulationOver
        // announces them later.
        if (!freezePoints_) tellDelegates(&QVWorldDominationWarDelegate::worldDominationPointsChanged);
    }
    if (const Value* leaders = dictionaryAt(reply, "wd_guild_defense_leaders")) {
        if (info_->enemyGuild) info_->enemyGuild->standingDefenseLeaders = leaders->dictionary();
        tellDelegates(&QVWorldDominationWarDelegate::worldDominationEnemyStandingDefenseLeaderChanged);
    }
    if (auto enemy = recordAt<QVWDEnemyInfo>(reply, "wd_enemy_info")) info_->updateEnemy(enemy);
    if (auto player = recordAt<QVWorldDominationPlayer>(reply, "wd_player")) info_->player = player;
    if (const Value* units = dictionaryAt(reply, "wd_player_units")) {
        std::vector<std::shared_ptr<QVUnit>> list;
        // The array sits in a dictionary under the same key as the dictionary itself. If it is
        // missing, the unit list becomes empty, because the list is replaced as a whole.
        if (const Value* inner = units->find("wd_player_units"); inner && inner->isArray()) {
            for (const auto& e : inner->array()) {
                auto unit = e.isObject() ? std::dynamic_pointer_cast<QVUnit>(e.object()) : nullptr;
                if (unit) list.push_back(std::move(unit));
                else platform::logWarning("World domination: a war unit that is not a unit record was left out");
            }
        }
        info_->playerUnits = std::move(list);
    }
    // Nested like the units. It needs a player record, which may have been set just above from
    // this same reply. A missing update time is stored as 0.
    if (const Value* stamina = dictionaryAt(reply, "wd_player_stamina"); stamina && info_->player) {
        info_->player->baseStamina = intAt(*stamina, "wd_player_stamina");
        const Value* updated = stamina->find("wd_player_stamina_updated");
        info_->player->timeStaminaLastUpdated = updated && updated->isNumber() ? updated->doubleValue() : 0;
    }
    if (auto fortification = recordAt<QVWorldDominationGuildFortification>(reply, "wd_guild_fortification"))
        info_->enemyFortification = fortification;
}

// --- requests --------------------------------------------------------------------------------------

void QVWorldDominationWar::refreshInfo() {
    // An empty war player id means the local player is in no war, so there is nothing to ask for.
    if (localWDPlayerId().empty()) return;
    QVWorldDominationGetWarInfoCommand::worldDominationGetWarInfoWithDelegate(sharedAs<QVWorldDominationWar>());
}

void QVWorldDominationWar::refreshState() {
    QVWorldDominationGetWarStateCommand::worldDominationGetWarStateWithDelegate(sharedAs<QVWorldDominationWar>());
}

// No delegate is passed, so the war gets no completion call; it learns of the start from the state
// or info in a reply.
void QVWorldDominationWar::startWar() { QVWorldDominationStartWarCommand::worldDominationStartWarWithDelegate(nullptr); }

void QVWorldDominationWar::endWar() {
    // Set here without asking the server. A later reply with this same state is then no change,
    // and takeState tells the delegates nothing.
    state_ = kStatePostWar;
    tellDelegates(&QVWorldDominationWarDelegate::worldDominationWarEnded);
}

void QVWorldDominationWar::closeWar() {
    // Only asks for the state: state_ changes when the reply arrives, while the delegates hear of
    // the closing at once.
    refreshState();
    tellDelegates(&QVWorldDominationWarDelegate::worldDominationWarClosed);
}

void QVWorldDominationWar::showPopupForLastWar() {
    // The result is requested by the id of the active event, not by the last war's id, so nothing
    // is asked unless a world domination event is active.
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    if (!event || !event->isWorldDomination()) return;
    QVWorldDominationGetWarResultCommand::worldDominationGetWarResultWithDelegate(sharedAs<QVWorldDominationWar>(),
                                                                                 Value(fmt::format("{}", event->objectID)));
}

void QVWorldDominationWar::serviceDidFinishWorldDominationGetWarResult(const std::shared_ptr<QVWorldDominationWarResult>& result) {
    // A missing result still opens the popup, with an empty value in its place.
    showDialogNamed("QVWDWarResultPopup", "initWithResult:", {result ? Value(result) : Value()});
}

// --- attacks -------------------------------------------------------------------------------------

void QVWorldDominationWar::attackPlayerWithWDPlayerId(const std::string& wdPlayerId, bool powerAttack) {
    // Must come before the command, since a report in the command's reply is matched against the
    // type and player id set here.
    beginAttack(QVBattleType::Player, wdPlayerId, powerAttack);
    QVWorldDominationBattlePlayerCommand::worldDominationBattlePlayerWithDelegate(sharedAs<QVWorldDominationWar>(), Value(wdPlayerId),
                                                                                 powerAttack);
    freezePoints_ = true;
}

void QVWorldDominationWar::attackGuildFortificationWithPowerAttack(bool powerAttack) {
    // There is no player id for this kind of battle, so takeBattleReport matches the report by
    // type and attacker alone. The bunker attack does the same.
    beginAttack(QVBattleType::Fortification, {}, powerAttack);
    QVWorldDominationBattleFortificationCommand::worldDominationBattleFortificationWithDelegate(sharedAs<QVWorldDominationWar>(), powerAttack);
    freezePoints_ = true;
}

void QVWorldDominationWar::attackGuildBunkerWithPowerAttack(bool powerAttack) {
    beginAttack(QVBattleType::Bunker, {}, powerAttack);
    QVWorldDominationBattleBunkerCommand::worldDominationBattleBunkerWithDelegate(sharedAs<QVWorldDominationWar>(), powerAttack);
    freezePoints_ = true;
}

void QVWorldDominationWar::beginAttack(QVBattleType battleType, const std::string& playerId, bool powerAttack) {
    battleType_ = battleType;
    pendingBattlePlayerId_ = playerId;
    // A new object for each attack, so the one didRefillStamina is reading keeps its values when
    // it attacks again.
    auto info = QVWorldDominationAttackInfo::create();
    info->battleType = battleType;
    info->playerId = playerId;
    info->powerAttack = powerAttack;
    attackInfo_ = std::move(info);
}

// A report inside the attack's own reply has been matched already: then nothing is pending.
void QVWorldDominationWar::serviceDidFinishWorldDominationBattlePlayer() {
    // The id stands for the pending battle here; endPendingBattle and the timeout clear it
    // together with battleType_.
    if (!pendingBattlePlayerId_.empty()) attackAccepted();
}
void QVWorldDominationWar::serviceDidFinishWorldDominationBattleFortification() {
    if (battleType_) attackAccepted();
}
void QVWorldDominationWar::serviceDidFinishWorldDominationBattleBunker() {
    if (battleType_) attackAccepted();
}

void QVWorldDominationWar::attackAccepted() {
    tellDelegates(&QVWorldDominationWarDelegate::worldDominationBattlePending);
    // The wait is counted from the server's acceptance, not from the sending. A timer left from an
    // earlier attack is cancelled so that it cannot end this wait too soon.
    cancel(pendingBattleTimer_);
    pendingBattleTimer_ = startTimer(kPendingBattleSeconds);
}

void QVWorldDominationWar::serviceDidFinishWorldDominationBattlePlayerWithError(const std::string& reason) { attackRefused(reason); }
void QVWorldDominationWar::serviceDidFinishWorldDominationBattleFortificationWithError(const std::string& reason) { attackRefused(reason); }
void QVWorldDominationWar::serviceDidFinishWorldDominationBattleBunkerWithError(const std::string& reason) { attackRefused(reason); }

// Whatever the kind of attack, a refused request leaves no battle to wait for and no frozen
// points; attackInfo stays for the refill to send it again.
void QVWorldDominationWar::attackRefused(const std::string& reason) {
    // Clears the type, the player id and the timer, so a report that still arrives for this attack
    // is ignored.
    endPendingBattle();
    freezePoints_ = false;
    checkErrorStringForOutOfStamina(reason);
}

void QVWorldDominationWar::endPendingBattle() {
    battleType_.reset();
    pendingBattlePlayerId_.clear();
    cancel(pendingBattleTimer_);
}

void QVWorldDominationWar::battleSimulationOver() {
    // Lifted before the delegates are told. If the guild's total went from 120 to 150 during the
    // replay, 150 was stored without notice, and the delegates read it now.
    freezePoints_ = false;
    tellDelegates(&QVWorldDominationWarDelegate::worldDominationPointsChanged);
}

void QVWorldDominationWar::checkErrorStringForOutOfStamina(const std::string& reason) {
    // Only this exact reason opens the energy store; a refusal for another reason shows no dialog
    // from here.
    if (reason != kOutOfStamina) return;
    // The war passes itself as the store's delegate, which is how didRefillStamina can be called
    // to repeat the attack.
    showDialogNamed("QVWDEnergyStoreMenu", "initWithNoEnergy:delegate:", {Value(true), Value(sharedAs<QVWorldDominationWar>())});
}

void QVWorldDominationWar::didRefillStamina() {
    // A refill without an earlier attack has nothing to repeat.
    if (!attackInfo_) return;
    // Held: the attack replaces attackInfo.
    const auto attack = attackInfo_;
    switch (attack->battleType) {
        case QVBattleType::Player: attackPlayerWithWDPlayerId(attack->playerId, attack->powerAttack); break;
        case QVBattleType::Fortification: attackGuildFortificationWithPowerAttack(attack->powerAttack); break;
        case QVBattleType::Bunker: attackGuildBunkerWithPowerAttack(attack->powerAttack); break;
        default: break;
    }
}

void QVWorldDominationWar::hackWhileServerReturnsBattleTooEarly(const std::shared_ptr<QVWDBattleReport>& report) {
    // Goes straight to the delegates, past the matching in takeBattleReport, and leaves the
    // pending battle and its timer as they are.
    if (report) tellDelegates(&QVWorldDominationWarDelegate::worldDominationBattleOccurred, report);
}

// --- timers and the info sync ------------------------------------------------------------------

double QVWorldDominationWar::warTimeleft() const { return warEndTimer_ ? warEndTimer_->secondsUntilCompletion() : 0; }

// The end timer is kept after it fires, and this answer depends on that. Without a timer the
// answer is false.
bool QVWorldDominationWar::isWarOver() const { return warEndTimer_ && warEndTimer_->isComplete(); }

void QVWorldDominationWar::setSyncEnabled(bool enabled) {
    // Acts only when the setting changes, so enabling twice does not restart a running countdown.
    if (enabled && !syncEnabled_) startInfoSyncTimer();
    else if (!enabled && syncEnabled_) cancel(syncTimer_);
    syncEnabled_ = enabled;
}

void QVWorldDominationWar::startInfoSyncTimer() {
    // Keeps a single sync timer, as this is called again after each answer, including answers to
    // refreshInfo.
    cancel(syncTimer_);
    auto props = QVSharedGameProperties::sharedInstance();
    const double interval = props ? static_cast<float>(props->wdInfoSyncInterval.doubleValue()) : 0;
    // A missing or zero interval leaves the periodic sync off.
    if (interval > 0) syncTimer_ = startTimer(interval);
}

void QVWorldDominationWar::serviceDidFinishWorldDominationGetWarInfo(const std::shared_ptr<QVWorldDominationInfo>& info) {
    if (uplinkMatched_) {
        // When the answer brings no info, the enemy's name is taken from the info already held;
        // with neither, the popup gets an empty name.
        const auto& shown = info ? info : info_;
        const std::string enemyName = shown && shown->enemyGuild ? shown->enemyGuild->name : std::string();
        // Cleared before the popup is made, so one match shows it once.
        uplinkMatched_ = false;
        showDialogNamed("QVWDMatchedPopup", "setGuildName:", {Value(enemyName)});
    }
    // The next countdown begins only after an answer, so a slow server delays the next sync
    // request and requests do not pile up.
    if (syncEnabled_) startInfoSyncTimer();
}

void QVWorldDominationWar::serviceDidFinishWorldDominationGetWarInfoWithError(const std::string&) {
    // A failed request must restart the countdown as well, or a single error would stop the sync.
    if (syncEnabled_) startInfoSyncTimer();
}

void QVWorldDominationWar::timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) {
    if (!timer) return;
    // Timers are told apart by pointer. One that was cancelled matches none of the three, because
    // cancel also empties the member that held it.
    if (timer == pendingBattleTimer_) {
        // The same clearing as endPendingBattle, except that the timer has already completed and
        // needs no cancelling. It is done before the delegates are told, so they find no battle
        // pending.
        battleType_.reset();
        pendingBattleTimer_.reset();
        pendingBattlePlayerId_.clear();
        tellDelegates(&QVWorldDominationWarDelegate::worldDominationPendingBattleTimedout);
        freezePoints_ = false;
    } else if (timer == warEndTimer_) {
        // The timer is not reset here, so that isWarOver can still see it as complete.
        tellDelegates(&QVWorldDominationWarDelegate::worldDominationWarTimerEnded);
    } else if (timer == syncTimer_) {
        // Not restarted here; the answer to the request does that. With no war player id no
        // request is sent, and the sync rests until another info answer comes or it is switched
        // off and on again.
        syncTimer_.reset();
        if (!localWDPlayerId().empty())
            QVWorldDominationGetWarInfoCommandNonBlocking::worldDominationGetWarInfoWithDelegate(sharedAs<QVWorldDominationWar>());
    }
}

std::weak_ptr<QVTimerManagerProtocol> QVWorldDominationWar::timerDelegate() {
    // A weak pointer, so a running timer is not given ownership of the war.
    return std::weak_ptr<QVTimerManagerProtocol>(sharedAs<QVWorldDominationWar>());
}

std::shared_ptr<QVTimer> QVWorldDominationWar::startTimer(double seconds) {
    auto timers = QVTimerManager::timerManager();
    // Null when there is no timer manager; cancel and the end timer's readers accept that.
    return timers ? timers->addEventByTimeInterval(seconds, timerDelegate()) : nullptr;
}

// Takes the member by reference and empties it, even when no manager is left to cancel the timer.
// A late completion of the old timer then finds no match.
void QVWorldDominationWar::cancel(std::shared_ptr<QVTimer>& timer) {
    if (!timer) return;
    if (auto timers = QVTimerManager::timerManager()) timers->cancelTimerEvent(timer);
    timer.reset();
}

std::string QVWorldDominationWar::localWDPlayerId() {
    auto player = QVPlayerCommon::localPlayerCommon();
    // Empty both without a local player and outside a war; refreshInfo, takeWarInfo and the sync
    // timer treat the two alike.
    return player ? player->wdPlayerId() : std::string();
}

void QVWorldDominationWar::updateChatChannels() {
    auto game = QVGameCommon::sharedInstance();
    // Without a game or a connection manager the update is skipped and not repeated later from
    // here.
    if (game && game->connectionManager()) game->connectionManager()->updateChatChannels();
}
