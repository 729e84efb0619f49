/*
 * Keeps one live object per army id and feeds it the records that replies bring, so other code can
 * hold the object while its data changes. notifyDataDownloaded is the way in: it gathers records,
 * deletes armies a full list no longer names, passes each record through armyFromModel, announces
 * newcomers and handles a deletion notice last. armyFromModel finds or creates the object, and
 * updateModel swaps its record, restarts the arrival timer and tells the delegates. The index is
 * weak, so a new army survives only if someone takes a strong reference when it is announced. The
 * queries further down are worked out from the current record, the timer or the towns.
 */
#include "game/model/QVArmy.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <unordered_set>

#include "game/core/QVShellEvents.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVReplyRecords.h"
#include "game/records/QVUnit.h"
#include "game/session/QVGameCommon.h"
#include "kit/DynamicStrings.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVMsgNewArmiesDownloadedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVArmyCommon, platform::Object)
PLATFORM_CLASS_IMPL(QVArmy, QVArmyCommon)

namespace {
// Constant-initialised, so registration from a static initialiser is safe.
QVArmyCommon::Factory registeredFactory = nullptr;

// QVArmy is the army class from the start, before any reply arrives.
const bool kArmyClassRegistered = (QVArmy::registerAsArmyClass(), true);

using ArmyIndex = XKWeakDictionary<std::int32_t, QVArmyCommon>;
// Never destroyed: an army's destructor leaves the index, whenever at exit the army goes.
std::unique_ptr<ArmyIndex>& armyIndex() {
    static auto* index = new std::unique_ptr<ArmyIndex>();
    return *index;
}

// Creates the dictionary on first use and again after cleanup() has dropped it, so callers need no
// start-up step.
ArmyIndex& index() {
    auto& idx = armyIndex();
    if (!idx) idx = std::make_unique<ArmyIndex>();
    return *idx;
}

void tellTutorial(const char* name) {
    // Without a game instance the event is dropped silently.
    if (auto game = QVGameCommon::sharedInstance()) game->dispatchTutorialEvent(name);
}

// The army id of a "deleted_army" value: a number, a text holding only a number, or a notice.
std::optional<std::int32_t> deletedArmyId(const Value& v) {
    if (v.isObject()) {
        if (auto notice = std::dynamic_pointer_cast<QVDeletedDeployedArmyModel>(v.object())) return notice->armyId;
        return std::nullopt;
    }
    if (v.isString()) {
        const std::string& text = v.string();
        // strtoll would read an empty text as 0 with nothing left over, and that would pass the
        // checks below as army 0.
        if (text.empty()) return std::nullopt;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so a value left from
        // earlier must be removed first.
        errno = 0;
        const long long n = std::strtoll(text.c_str(), &end, 10);
        // "42" gives 42; "42x" stops at the x and names no army. "3000000000" fits a long long but
        // not 32 bits, so it is refused instead of being cut to another army's id.
        if (*end != '\0' || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
        return static_cast<std::int32_t>(n);
    }
    return v.as<std::int32_t>();
}

// A single record kept only when it is the local player's and no invasion.
void takeOwn(const Value& reply, const char* key, const std::string& localId, std::vector<std::shared_ptr<QVArmyModel>>& out) {
    std::vector<std::shared_ptr<QVArmyModel>> one;
    qvreply::takeOne<QVArmyModel>(reply, key, one);
    for (const auto& r : one)
        if (r->playerId == localId && !r->isInvasion()) out.push_back(r);
}
}  // namespace

void QVArmy::registerAsArmyClass() { QVArmyCommon::registerArmyClass(&QVArmy::make); }

// --- index and replies ----------------------------------------------------------------------------

void QVArmyCommon::registerArmyClass(Factory factory) { registeredFactory = factory; }

std::shared_ptr<QVArmyCommon> QVArmyCommon::armyFromModel(const std::shared_ptr<QVArmyModel>& model) {
    if (!model) return nullptr;
    auto& idx = index();
    // Only an army that something still holds is found. If the last strong reference is gone, the
    // same id gets a new object.
    if (auto army = idx.objectForKey(model->armyId)) {
        army->updateModel(model);
        return army;
    }
    // Falls back to the base class, whose origin and occupation answers are empty or 0, when no
    // factory is registered.
    auto army = registeredFactory ? registeredFactory() : std::make_shared<QVArmyCommon>();
    // The army enters the index after its first update, so whatever that update sets off cannot
    // find it by id yet.
    army->initWithModel(model);
    idx.setObject(army, model->armyId);
    return army;
}

std::shared_ptr<QVArmyCommon> QVArmyCommon::armyFromId(std::int32_t armyId) { return index().objectForKey(armyId); }

// Drops only the index. Armies held elsewhere live on but can no longer be found by id, and
// onDeleted copes with that.
void QVArmyCommon::cleanup() { armyIndex().reset(); }

void QVArmyCommon::notifyDataDownloaded(const Value& reply, int serviceType) {
    if (!reply.isDictionary()) return;
    const std::string localId = QVPlayerCommon::localPlayerId();
    std::vector<std::shared_ptr<QVArmyModel>> records;
    takeOwn(reply, "deployed_army", localId, records);
    takeOwn(reply, "player_army", localId, records);
    takeOwn(reply, "player_deployed_army", localId, records);
    std::vector<std::shared_ptr<QVArmyModel>> listed;
    const bool listReadable = qvreply::takeList(reply, "player_deployed_armies", listed, "QVArmy");
    // Listed records are tested for invasion only; the player id check in takeOwn applies to the
    // single records.
    for (const auto& r : listed)
        if (!r->isInvasion()) records.push_back(r);

    if (qvreply::isFullList(serviceType)) {
        auto player = QVPlayerCommon::localPlayerCommon();
        // An unreadable list would look like an empty one, and every army not named by a single
        // record would be deleted.
        if (!listReadable) {
            platform::logWarning("QVArmy: a full army list that cannot be read deletes nothing");
        } else if (player) {
            // Single records count as kept too. If the player has armies 1, 2 and 3 and the reply
            // names 2 and 3, only 1 is deleted.
            std::unordered_set<std::int32_t> kept;
            for (const auto& r : records) kept.insert(r->armyId);
            for (const auto& army : player->deployedArmies())
                if (!kept.contains(army->armyId())) army->onDeleted();
        }
    }

    std::vector<std::shared_ptr<QVArmyCommon>> newcomers;
    for (const auto& r : records) {
        // Has to be asked before armyFromModel, which puts the army in the index. The newcomers
        // list holds each new army strongly, so a second record with the same id finds it known
        // and it is announced once.
        const bool known = index().objectForKey(r->armyId) != nullptr;
        auto army = armyFromModel(r);
        if (!known && army) newcomers.push_back(army);
    }
    if (!newcomers.empty()) {
        // This is the moment for listeners to take a strong reference. The sweep of dead entries
        // comes after it, because armies nobody took can go with the event.
        QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgNewArmiesDownloadedEvent>(std::move(newcomers)));
        index().cleanupDeletedEntries();
    }

    // Comes after the records, so an army that one reply both updates and deletes ends up deleted.
    if (const Value* gone = reply.find("deleted_army")) {
        if (auto id = deletedArmyId(*gone)) {
            if (auto army = armyFromId(*id)) army->onDeleted();
        } else {
            platform::logWarning("QVArmy: reply's \"deleted_army\" names no army; ignored");
        }
    }
}

std::string QVArmyCommon::getBehaviorStringFromBehavior(QVAttackType behavior) {
    // Indexed by the wire number of QVAttackType.
    static const char* const kWords[] = {"NONE",    "MOVE",  "BUILD OUTPOST", "REINFORCE",  "CAPTURE",  "ATTACK",
                                         "ATTACK",  "TRANSFER", "SCOUT",      "OCCUPATION", "INVASION", "ATTACK STRONGHOLD"};
    // Ties the table to the enum: 12 words for the numbers 0 to 11. Raising the last number
    // without adding a word stops the build.
    static_assert(std::size(kWords) == qvWire(QVAttackType::AttackStronghold) + 1);
    // Keeps a number outside the table from being used as an index.
    if (!qvIsKnown(behavior)) return {};
    return kit::translateString(kWords[qvWire(behavior)]);
}

// --- life cycle -----------------------------------------------------------------------------------

QVArmyCommon::~QVArmyCommon() { cancelTimers(); }

void QVArmyCommon::initWithModel(const std::shared_ptr<QVArmyModel>& model) {
    // The record must be stored first, because isActivePlayer compares its player id. Armies of
    // other players do not listen for commanders.
    updateModel(model);
    if (isActivePlayer())
        QVBroadcaster::sharedInstance().addEventListener(&QVArmyCommon::onCommandersDownloaded, sharedAs<QVArmyCommon>(),
                                                         QVMsgCommandersDownloadedEvent::kType);
}

void QVArmyCommon::updateModel(const std::shared_ptr<QVArmyModel>& model) {
    // Compares pointers, so a new record object with the same contents still counts as an update
    // and restarts the timer.
    if (!model || model == model_) return;
    // Only a warning: the record is taken all the same, and hasTargetHex tells callers there is no
    // march to draw.
    if (!model->hasTargetHex())
        platform::logWarning("QVArmy: army %d's record names no target hex; its march is not drawn", model->armyId);
    // Set before the timer and the delegates, since both read the army through its current record.
    model_ = model;
    updateTimers();
    delegates_.makeObjectsPerformSelector(&QVArmyDelegate::armyChanged, sharedAs<QVArmyCommon>());
    tellTutorial("ARMY_UPDATED");
}

void QVArmyCommon::onDeleted() {
    // Keeps the army alive to the end, even if a delegate lets go of the last other reference
    // while being told.
    auto self = sharedAs<QVArmyCommon>();
    tellTutorial("ARMY_DELETED");
    cancelTimers();
    // Delegates are told before the index entry goes, so they can still find the army by its id.
    delegates_.makeObjectsPerformSelector(&QVArmyDelegate::armyDeleted, self);
    auto& idx = index();
    // Another object may hold this id by now, for instance after cleanup() and a fresh reply; its
    // entry must stay.
    if (idx.objectForKey(armyId()) == self) idx.removeObjectForKey(armyId());
}

void QVArmyCommon::cancelTimers() {
    if (!timer_) return;
    // The manager may already be gone; the handle is dropped either way. This also runs from the
    // destructor, so it must not ask for a shared pointer to the army.
    if (auto manager = QVTimerManager::timerManager()) manager->cancelTimerEvent(timer_);
    timer_.reset();
}

void QVArmyCommon::updateTimers() {
    // Cancelling first leaves an army with at most one timer. One that has arrived, or has no
    // record, ends up with none.
    cancelTimers();
    if (!model_ || model_->hasReachedDestination) return;
    auto manager = QVTimerManager::timerManager();
    if (!manager) return;
    // The timer gets a weak reference, so a running march does not keep a dropped army alive.
    std::weak_ptr<QVTimerManagerProtocol> delegate = std::static_pointer_cast<QVTimerManagerProtocol>(sharedAs<QVArmyCommon>());
    timer_ = manager->addEventByTimeIntervalMinimumDuration(model_->deltaTimeToDestination, delegate, kMinimumTimerDuration);
}

void QVArmyCommon::timerEventDidComplete(const std::shared_ptr<QVTimer>&) {
    tellTutorial("ARMY_UPDATING");
    // Only the timer goes. hasReachedDestination still answers from the record until a new one
    // arrives, while secondsUntilArrival gives 0 and arrivalDate none.
    timer_.reset();
}

// --- answers --------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVUnit>> QVArmyCommon::units() const {
    // Built anew on each call, and the counts, totals and primary unit each call it, so a caller
    // needing several answers may prefer to keep the list.
    std::vector<std::shared_ptr<QVUnit>> out;
    if (!model_) return out;
    for (const auto& v : model_->units)
        if (v.isObject())
            if (auto u = std::dynamic_pointer_cast<QVUnit>(v.object())) out.push_back(u);
    return out;
}

std::string QVArmyCommon::targetTownName() const {
    const std::string name = model_ ? model_->targetTownName : std::string();
    // A name in the record wins; the general word only fills in when a stronghold attack has none.
    if (name.empty() && isAttackingStronghold()) return kit::translateString("Stronghold");
    return name;
}

bool QVArmyCommon::isActivePlayer() const {
    // Before the player record arrives no army is the local player's.
    const std::string local = QVPlayerCommon::localPlayerId();
    // Without the empty check, a record lacking a player id would match a local id that is not
    // known yet.
    return model_ && !local.empty() && model_->playerId == local;
}

QVPointF QVArmyCommon::closestNaturalHexPosition() const {
    // Turns slanted hex axes into flat coordinates: each step in Y moves half a hex sideways and
    // half the square root of 3 along. Hex (2, 2) lands at about (3, 1.73).
    return {static_cast<float>(currentHexX + 0.5 * currentHexY), static_cast<float>(0.8660254037844386 * currentHexY)};
}

std::string QVArmyCommon::getTargetFriendlyHexString() const {
    return std::to_string(targetFriendlyX()) + "," + std::to_string(targetFriendlyY());
}

// Held at 0 for a timer past its end; an army without a timer also gives 0.
double QVArmyCommon::secondsUntilArrival() const { return timer_ ? std::max(0.0, timer_->secondsUntilCompletion()) : 0.0; }

std::optional<platform::Date> QVArmyCommon::arrivalDate() const {
    if (!timer_) return std::nullopt;
    return timer_->completionDate();
}

std::map<std::string, std::int32_t> QVArmyCommon::unitCounts() const { return qvUnitCounts(units()); }
std::int32_t QVArmyCommon::unitTotalCount() const { return qvUnitTotalCount(units()); }
std::int32_t QVArmyCommon::unitTotalValue() const { return qvUnitTotalValue(units()); }
std::shared_ptr<QVUnit> QVArmyCommon::primaryUnit() const { return qvPrimaryUnit(units()); }

std::string QVArmyCommon::getBehaviorString() const {
    // The order decides the word. An army on its way back keeps its attack type, so a returning
    // reinforcement must be caught here before it can read as STATIONED. Likewise the arrived
    // stronghold case has to come before the travelling one.
    if (isReturningHome()) return kit::translateString("RETURNING");
    if (isRedirectedToHomebase()) return kit::translateString("REDIRECTED");
    if (attackType() == QVAttackType::Reinforce && hasReachedDestination()) return kit::translateString("STATIONED");
    if (isAttackingStronghold() && hasReachedDestination()) return kit::translateString("STATIONED");
    if (isAttackingStronghold()) return kit::translateString("TRAVELING TO STRONGHOLD");
    return getBehaviorStringFromBehavior(attackType());
}

std::string QVArmyCommon::getDeployedArrivalStatusString() const {
    // Tests in the same order as getBehaviorString, so the two texts agree on returning and
    // redirected armies.
    if (isReturningHome()) return kit::translateString("RETURNING:");
    if (isRedirectedToHomebase()) return kit::translateString("REDIRECTED:");
    return kit::translateString("ARRIVING");
}

void QVArmyCommon::speedUpWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t speedupType, std::int32_t itemId) {
    QVSpeedUpArmyCommand::speedUpWithDelegate(delegate, speedupType, armyId(), itemId);
}

void QVArmyCommon::sendHomeWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    QVSendArmyHomeCommand::sendArmyHomeWithDelegate(delegate, armyId());
}

void QVArmyCommon::onCommandersDownloaded(const std::shared_ptr<QVMsgCommandersDownloadedEvent>& event) {
    if (!event || !isActivePlayer()) return;
    auto self = sharedAs<QVArmyCommon>();
    // The loop goes on after a match, so a later commander of this army takes the place of an
    // earlier one.
    for (const auto& c : event->commanders()) {
        // A commander that names a town belongs to the town, as its record settles it.
        if (!c || c->armyId() != armyId() || c->townId() > 0) continue;
        commander_ = c;
        c->setOwner(self);
    }
}

// --- QVArmy ---------------------------------------------------------------------------------------

std::shared_ptr<QVTown> QVArmy::originTown() const { return QVTown::townForTownId(townId(), playerId()); }

// Looked up on each call, not stored, so the answer follows the towns known at that moment;
// callers must expect null.
std::shared_ptr<QVTown> QVArmy::targetTown() const { return QVTown::townForTownId(targetTownId(), targetPlayerId()); }

std::int32_t QVArmy::originHexX() const {
    // The town's own position wins over the one in the record, which serves while the town is not
    // known. With neither, the answer is 0.
    if (auto town = originTown()) return town->hexX();
    return model() ? model()->originHexX : 0;
}

std::int32_t QVArmy::originHexY() const {
    if (auto town = originTown()) return town->hexY();
    return model() ? model()->originHexY : 0;
}

std::string QVArmy::originTownName() const {
    auto town = originTown();
    // Unlike the origin hex there is no fallback to the record: an unknown town gives an empty
    // name.
    return town ? town->displayName() : std::string();
}

double QVArmy::occupiedTownOccupyTimeLeft() const {
    auto town = targetTown();
    // 0 can mean an unknown town as well as no time left; callers that care must check targetTown.
    return town ? town->occupyTimeLeft() : 0;
}

double QVArmy::occupiedTownDeltaOccupiedTotalNextBattleTime() const {
    auto town = targetTown();
    return town ? town->deltaOccupiedTotalNextBattleTime() : 0;
}
