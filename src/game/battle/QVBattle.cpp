/*
 * Plays a battle report out as a list of turns, each with its actions and a snapshot of the stacks
 * after it. A setup is resolved from the report and the game first; a run then claims the battle,
 * builds the stacks and either plays one building turn or repeats ordinary turns until a side is
 * gone, the rounds run out or the cap is met. The steps share units_, buildings_, turns_ and the
 * scratch list rankings_ without a lock, so after an asynchronous start the results are to be read
 * from the delegate's call on.
 */
#include "game/battle/QVBattle.h"

#include <algorithm>
#include <thread>

#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVUnit.h"
#include "game/session/QVGameCommon.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"

PLATFORM_CLASS_IMPL(QVBattle, platform::Object)

// --- setup -----------------------------------------------------------------------------------

QVBattleSetup QVBattleSetup::resolve(const QVBattleReport& report, const std::string& localPlayerId, bool tutorialComplete,
                                     const RowLookup& lookup) {
    // Collects what the battle needs from the game, so that the turns can run on another thread
    // without asking for it. The row lookup can be replaced by the caller; without one the unit's
    // own definition is used.
    QVBattleSetup s;
    s.type = QVBattle::getBattleType(report);
    s.isWorldDomination = dynamic_cast<const QVWDBattleReport*>(&report) != nullptr;
    s.distance = report.distance();
    s.fleeFactor[0] = report.fleeDamageModifierForSide(0, tutorialComplete);
    s.fleeFactor[1] = report.fleeDamageModifierForSide(1, tutorialComplete);
    s.isLongBattle = report.isLongBattle;
    s.shortBattleRounds = report.battleLength();
    s.flusteredPenaltyCoefficient = QVSharedGameProperties::current()->flusteredPenaltyCoefficient;
    s.localPlayerId = localPlayerId;
    for (const auto& participant : {report.attacker, report.defender}) {
        if (!participant) continue;
        for (const auto& unit : participant->units) {
            // One row per unit id, shared by both sides. When attacker and defender both hold a
            // unit, the attacker's entry is looked up and the defender's is passed over.
            if (!unit || s.rows.count(unit->unitId)) continue;
            auto row = lookup ? lookup(*unit) : unit->definition();
            s.rows[unit->unitId] = QVBattleUnitRow::fromStatic(row.get());
        }
    }
    return s;
}

QVBattleSetup QVBattleSetup::fromGame(const QVBattleReport& report) {
    auto game = QVGameCommon::sharedInstance();
    // Without a game the tutorial counts as not complete, which feeds into the flee factors.
    return resolve(report, QVPlayerCommon::localPlayerId(), game && game->isTutorialComplete());
}

// --- battle ----------------------------------------------------------------------------------

std::shared_ptr<QVBattle> QVBattle::create(std::shared_ptr<QVBattleReport> report) {
    // The setup has to be read before the report is moved into the battle. A null report gets a
    // default setup.
    auto setup = report ? QVBattleSetup::fromGame(*report) : QVBattleSetup{};
    return create(std::move(report), std::move(setup));
}

std::shared_ptr<QVBattle> QVBattle::create(std::shared_ptr<QVBattleReport> report, QVBattleSetup setup) {
    auto battle = std::make_shared<QVBattle>();
    // A null report is replaced by an empty one, so the other methods use report_ without checking
    // it.
    battle->report_ = report ? std::move(report) : QVBattleReport::create();
    battle->setup_ = std::move(setup);
    return battle;
}

// Only a world domination report can give another type than Normal. One that gives Normal itself
// is logged as an error and played as an ordinary battle.
QVBattleType QVBattle::getBattleType(const QVBattleReport& report) {
    auto wd = dynamic_cast<const QVWDBattleReport*>(&report);
    if (!wd) return QVBattleType::Normal;
    const QVBattleType t = wd->wdBattleReportType();
    if (t != QVBattleType::Normal) return t;
    platform::logError("ERROR: cannot determine battle type!");
    return QVBattleType::Normal;
}

// The attacker's stacks come first, then the defender's, in report order. That order settles ties
// in the stable sorts of each turn. Entries that are null or have no amount get no stack.
std::vector<std::shared_ptr<QVBattleUnitModel>> QVBattle::createUnits() {
    std::vector<std::shared_ptr<QVBattleUnitModel>> out;
    const std::shared_ptr<QVBattleParticipant> sides[2] = {report_->attacker, report_->defender};
    for (std::int32_t side = 0; side < 2; ++side) {
        const auto& participant = sides[side];
        if (!participant) continue;
        // A participant without an id is never the local one, even if the local id is empty too.
        const bool local = !participant->playerId.empty() && participant->playerId == setup_.localPlayerId;
        for (const auto& entry : participant->units) {
            if (!entry || entry->amount <= 0) continue;
            auto stack = QVBattleUnitModel::create();
            auto row = setup_.rows.find(entry->unitId);
            if (row != setup_.rows.end()) stack->row = row->second;
            stack->flusteredPenaltyCoefficient = setup_.flusteredPenaltyCoefficient;
            stack->faction = local ? 0 : 2;
            stack->setUnit(entry);
            stack->uniqueId = getNextUniqueId();
            stack->side = side;
            // The sides start at opposite ends and walk towards each other, the attacker up from 0
            // and the defender down from the distance.
            stack->position = side == 0 ? 0.0 : static_cast<double>(setup_.distance);
            // Reads the stack's row and side, so both have to be set before this.
            stack->attackRange = rangeForUnit(*stack);
            auto overrides = participant->unitStatsForUnitId(entry->unitId);
            stack->applyOverrides(overrides ? &*overrides : nullptr);
            out.push_back(std::move(stack));
        }
    }
    return out;
}

// Only the fortification takes its health and destroyed flag from the report; without a defender
// it starts at 0 and not destroyed.
std::vector<QVBattleBuildingModel> QVBattle::createBuildings() const {
    const auto& defender = report_->defender;
    if (setup_.type == QVBattleType::Fortification)
        return {QVBattleBuildingModel(QVBattleBuildingModel::kFortification, 1, defender ? defender->wdFortificationInitialHealth : 0,
                                      defender && defender->wdFortificationIsDestroyed)};
    if (setup_.type == QVBattleType::Bunker) return {QVBattleBuildingModel(QVBattleBuildingModel::kBunker, 1, 0, false)};
    return {};
}

double QVBattle::rangeForUnit(const QVBattleUnitModel& unit) const {
    std::int64_t range = unit.row.attackRange;
    if (unit.side == 1 && report_->defender && report_->defender->hasRangeIncreasingBuilding) range += unit.row.rangeIncreasedAmount;
    // The sum is made in 64 bits so that one beyond 32 bits is noticed: 2,147,483,000 plus 1,000
    // throws. This happens while the stacks are built, so the battle then ends as undefined with
    // no stacks and no first snapshot.
    if (range < INT32_MIN || range > INT32_MAX) throw QVBattleUndefinedError("rangeForUnit");
    return static_cast<double>(range);
}

// Every valid enemy stack is ranked (its conversions checked) before those out of range go.
void QVBattle::rankEnemies(const QVBattleUnitModel& unit) {
    // The list is reused by each call, so a ranking holds only until the next one is made.
    rankings_.clear();
    for (const auto& other : units_) {
        if (!other->isValidTarget() || other->side == unit.side) continue;
        QVBattleAttackPriorityParameters ranking(unit, *other);
        if (ranking.inRange) rankings_.push_back(ranking);
    }
}

// Enemies in range, best target first; those that compare equal keep the order of units_. The
// pointers belong to units_.
std::vector<QVBattleUnitModel*> QVBattle::victimListForUnit(const QVBattleUnitModel& unit) {
    rankEnemies(unit);
    std::stable_sort(rankings_.begin(), rankings_.end(), [](const auto& a, const auto& b) { return a.compare(b) < 0; });
    std::vector<QVBattleUnitModel*> out;
    out.reserve(rankings_.size());
    for (const auto& r : rankings_) out.push_back(r.unit);
    return out;
}

bool QVBattle::hasEnemyInRange(const QVBattleUnitModel& unit) {
    rankEnemies(unit);
    return !rankings_.empty();
}

double QVBattle::damageOutputForUnit(const QVBattleUnitModel& unit) const {
    return (static_cast<double>(unit.ceilNumUnits()) * unit.damagePerUnit) * unit.flusterFactor();
}

// Pours the stack's damage down its victim list until none is left. With 100 to give, a first
// victim that takes 60 at an overflow scalar of 1 leaves 40 for the next; at 0.5 it would leave
// 70. Nothing is changed on the victims here.
std::vector<QVBattleAttackTarget> QVBattle::attackTargetsForUnit(const QVBattleUnitModel& unit) {
    double out = damageOutputForUnit(unit);
    std::vector<QVBattleAttackTarget> targets;
    for (QVBattleUnitModel* victim : victimListForUnit(unit)) {
        if (out <= 0) break;
        const double d = victim->damageThisUnitWillReceive(out);
        auto target = QVBattleAttackTarget::unitTarget(victim->unitId(), victim->side, d);
        // Only the recorded target is adjusted for the victim's side. What is left for the next
        // victim is worked out from the unadjusted d.
        target.updateDamageAfterFleeDeathPercent(setup_.fleeFactor[victim->side == 1 ? 1 : 0]);
        targets.push_back(target);
        out = out - (d * victim->overflowScalar());
    }
    return targets;
}

// Measured from the stack's own end, so both sides can be compared: at distance 100 an attacker at
// 30 and a defender at 70 have both gone 30.
double QVBattle::distanceTraveledForUnit(const QVBattleUnitModel& unit) const {
    return unit.side == 0 ? unit.position : static_cast<double>(setup_.distance) - unit.position;
}

// The position of the living enemy that has come farthest, the first one on a tie. With defenders
// at 80 and 65 on a field of 100 it is 65. Without a living enemy it is 0.
double QVBattle::getBlockingPosition(const QVBattleUnitModel& unit) const {
    const QVBattleUnitModel* held = nullptr;
    double heldTraveled = 0;
    for (const auto& other : units_) {
        if (!other->isAlive() || other->side == unit.side) continue;
        const double traveled = distanceTraveledForUnit(*other);
        if (!held || heldTraveled < traveled) {
            held = other.get();
            heldTraveled = traveled;
        }
    }
    return held ? held->position : 0.0;
}

// One step towards the enemy, cut short at the blocking position so that stacks do not pass
// through each other. With the block at 65, an attacker at 50 with speed 20 stops at 65 and not
// 70, and a defender at 70 stops there too.
double QVBattle::getNextPositionForUnit(const QVBattleUnitModel& unit) const {
    const double block = getBlockingPosition(unit);
    const double speed = static_cast<double>(unit.row.battleMoveSpeed);
    if (unit.side == 0) {
        const double candidate = unit.position + speed;
        return block < candidate ? block : candidate;
    }
    const double candidate = unit.position - speed;
    return block < candidate ? candidate : block;
}

std::vector<QVBattleUnitModel*> QVBattle::livingUnits() const {
    std::vector<QVBattleUnitModel*> out;
    for (const auto& u : units_)
        if (u->isAlive()) out.push_back(u.get());
    return out;
}

// Gives the first match, or null. Attack targets carry only id and side, so this leads from a
// target back to its stack.
QVBattleUnitModel* QVBattle::modelMatchingUnitId(std::int32_t unitId, std::int32_t side) const {
    for (const auto& u : units_)
        if (u->matchesUnitId(unitId, side)) return u.get();
    return nullptr;
}

std::int32_t QVBattle::numberOfLivingSides() const {
    bool seen[2] = {false, false};
    for (const auto& u : units_)
        if (u->isAlive()) seen[u->side == 0 ? 0 : 1] = true;
    return static_cast<std::int32_t>(seen[0]) + static_cast<std::int32_t>(seen[1]);
}

// One turn in three phases: movement, attacks, then the losses. The list of living stacks is taken
// once at the start, so a stack that falls during the attacks still has its damage settled at the
// end.
void QVBattle::incrementTurn() {
    const std::vector<QVBattleUnitModel*> living = livingUnits();
    for (auto* u : living) u->flustered = false;
    QVBattleTurn turn;

    // Stacks move one after another, and each sees the new positions of those before it, so the
    // order affects who comes into range. A stack with an enemy in range stays where it is.
    std::vector<QVBattleUnitModel*> order = living;
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->movesBefore(*b); });
    for (auto* u : order)
        if (!hasEnemyInRange(*u)) u->position = getNextPositionForUnit(*u);

    // Starts again from the living list, so that ties in the attack order fall back to the order
    // of units_ and not to the order of movement.
    order = living;
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->attacksBefore(*b); });
    for (auto* u : order) {
        if (!u->isAlive()) continue;
        auto targets = attackTargetsForUnit(*u);
        if (targets.empty()) continue;
        for (const auto& t : targets)
            if (auto* victim = modelMatchingUnitId(t.unitId, t.side)) victim->receiveDamage(t.damage);
        turn.battleActions.push_back(QVBattleAction{u->unitId(), u->side, std::move(targets)});
    }

    // Settled only after the last attack, for each stack that was alive at the start, with the
    // flee factor of its own side.
    for (auto* u : living) {
        u->applyAccumulatedDamage();
        u->updateHealthAfterFleeDeathPercent(setup_.fleeFactor[u->side == 1 ? 1 : 0]);
    }
    // Taken after the losses, so the snapshot shows the state in which the next turn begins.
    turn.battleSnapshotAfter = std::make_shared<QVBattleSnapshot>(units_, buildings_);
    turns_.push_back(std::move(turn));
}

// With three rounds, turns 1 to 3 are fought and turn 4 is expired, as 3 < 4. A long battle never
// expires.
bool QVBattle::isExpiredAtTurn(std::int32_t turn) const {
    return !setup_.isLongBattle && setup_.shortBattleRounds < turn;
}

// Whichever way it ends, turn_ is left one past the last turn fought. The living sides are counted
// after a turn, so a battle with one side empty still plays its first turn if the rounds and the
// cap allow it.
void QVBattle::runTurns() {
    if (!setup_.isLongBattle && setup_.shortBattleRounds < 0)
        platform::logWarning("Battle: short battle rounds %d is negative; no turn runs", setup_.shortBattleRounds);
    bool allSidesLive = true;
    do {
        turn_ = turn_ + 1;
        if (isExpiredAtTurn(turn_)) {
            // turn_ has already stepped past the last fought turn here; true keeps it from being
            // stepped again after the loop.
            allSidesLive = true;
            break;
        }
        // Stops a battle that would not end by itself, such as a long one in which neither side
        // can wipe out the other.
        if (static_cast<std::int64_t>(turns_.size()) >= setup_.turnCap) {
            endReason_ = EndReason::Capped;
            platform::logWarning("Battle: stopped after %d turns without an end", setup_.turnCap);
            return;
        }
        incrementTurn();
        allSidesLive = numberOfLivingSides() == 2;
    } while (allSidesLive);
    if (!allSidesLive) turn_ = turn_ + 1;
    endReason_ = EndReason::Complete;
}

// The whole of a fortification or bunker battle: a single turn whose damage comes from the report
// and not from the stacks' strength.
void QVBattle::runBuildingTurn() {
    turn_ = turn_ + 1;
    if (static_cast<std::int64_t>(turns_.size()) >= setup_.turnCap) {
        endReason_ = EndReason::Capped;
        platform::logWarning("Battle: stopped after %d turns without an end", setup_.turnCap);
        return;
    }
    QVBattleTurn turn;
    double x = 0;
    const auto& defender = report_->defender;
    for (auto& b : buildings_) {
        if (b.type != QVBattleBuildingModel::kFortification) continue;
        x = defender ? defender->wdFortificationAttackDamage : 0;
        b.receiveDamage(x);
        // The report decides whether the building falls, whatever health the damage leaves.
        if (defender && defender->wdFortificationIsDestroyed) b.destroy();
    }
    const std::int32_t buildingType = setup_.type == QVBattleType::Bunker ? QVBattleBuildingModel::kBunker : QVBattleBuildingModel::kFortification;
    for (const auto& u : units_) {
        QVBattleAction action{u->unitId(), u->side, {}};
        // The damage is shared out evenly over all stacks: 900 over 3 stacks records 300 for each.
        // In a bunker battle x stays 0, so the actions carry no damage. Without stacks the loop
        // does not run and nothing is divided.
        action.attackTargets.push_back(QVBattleAttackTarget::buildingTarget(buildingType, 1, x / static_cast<double>(units_.size())));
        turn.battleActions.push_back(std::move(action));
        u->position = 0;
    }
    turn.battleSnapshotAfter = std::make_shared<QVBattleSnapshot>(units_, buildings_);
    turns_.push_back(std::move(turn));
    // The second step leaves turn_ one past the turn fought, as runTurns() does.
    turn_ = turn_ + 1;
    endReason_ = EndReason::Complete;
}

// The exchange sets the flag and returns its old value in one step, so only one caller gets true
// even if two threads start at once. The flag is not set back here, so a battle can't be run
// again.
bool QVBattle::claimRun() {
    if (!started_.exchange(true)) return true;
    platform::logWarning("Battle: a battle runs once");
    return false;
}

// False means that the battle was already claimed. True says only that it ran; endReason_ tells
// whether it was completed, capped or cut short.
bool QVBattle::run() {
    if (!claimRun()) return false;
    runClaimed();
    return true;
}

void QVBattle::runClaimed() {
    try {
        units_ = createUnits();
        buildings_ = createBuildings();
        // Taken before the first turn, which changes the stacks in place.
        initialSnapshot_ = std::make_shared<QVBattleSnapshot>(units_, buildings_);
        if (setup_.type == QVBattleType::Fortification || setup_.type == QVBattleType::Bunker) runBuildingTurn();
        else runTurns();
    } catch (const QVBattleUndefinedError& e) {
        // A turn cut short is not recorded; the turns before it are.
        endReason_ = EndReason::Undefined;
        undefinedWhat_ = e.what();
        platform::logWarning("Battle: stopped after %zu turns: %s has no value", turns_.size(), e.what());
    }
}

// Returns at once, and the delegate hears on the main loop when the battle is over. If the battle
// was claimed before, the delegate is not kept and gets no call.
bool QVBattle::runAsyncWithDelegate(std::shared_ptr<QVBattleProtocol> delegate) {
    if (!claimRun()) return false;
    delegate_ = std::move(delegate);
    // The thread and the posted call each hold the battle, so it lives on until the delegate has
    // been told, even if the caller lets go of it.
    auto self = sharedAs<QVBattle>();
    auto loop = platform::MainLoop::mainShared();
    std::thread([self, loop] {
        self->runClaimed();
        loop->post([self] { self->didRunAsync(); });
    }).detach();
    return true;
}

void QVBattle::didRunAsync() {
    // Taken out of the battle before the call, so the battle no longer holds its delegate once it
    // has reported. A null delegate is allowed.
    auto delegate = std::move(delegate_);
    delegate_.reset();
    if (delegate) delegate->battleDidRun();
}
