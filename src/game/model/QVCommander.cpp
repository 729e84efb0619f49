/*
 * Keeps the live commanders in step with the server's replies and derives their stats from the
 * current record and the static tables. A reply first deletes what a full list no longer names,
 * then updates or creates commanders from its records, then applies explicit deletions and
 * broadcasts the results. Each new record may move the commander to another town or army before
 * its delegates are told. The shared index holds commanders weakly, so one stays alive only while
 * an owner or another holder keeps it. Derived answers fall back to zero, null or empty values
 * when the record or table row they need is absent.
 */
#include "game/model/QVCommander.h"

#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

#include "game/core/QVShellEvents.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVArmy.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVReplyRecords.h"
#include "game/session/QVGameCommon.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVCommander, platform::Object)
PLATFORM_CLASS_IMPL(QVIncomingCommander, platform::Object)

std::shared_ptr<QVIncomingCommander> QVIncomingCommander::unknownCommander() {
    auto c = std::make_shared<QVIncomingCommander>();
    c->commanderUnknownValue = true;
    return c;
}

namespace {
// Touched on the main thread only, as every live game object.
std::unique_ptr<XKWeakDictionary<std::string, QVCommander>>& commanderIndex() {
    static std::unique_ptr<XKWeakDictionary<std::string, QVCommander>> index;
    return index;
}

// Builds the index on first use and again after cleanup has dropped it, so a reference taken
// before cleanup must not be used afterwards.
XKWeakDictionary<std::string, QVCommander>& index() {
    auto& idx = commanderIndex();
    if (!idx) idx = std::make_unique<XKWeakDictionary<std::string, QVCommander>>();
    return *idx;
}

// Gives null both for a null object and for one that is not an owner, so callers need a single
// test.
QVCommanderOwnerDelegate* asOwner(const std::shared_ptr<platform::Object>& object) {
    return dynamic_cast<QVCommanderOwnerDelegate*>(object.get());
}

// The commander id a "deleted_commanders" entry names: a record's, or a plain number.
std::optional<std::int32_t> deletedCommanderId(const Value& entry) {
    // An object that is not a commander record falls through to the number conversion; an empty
    // result makes the caller skip the entry.
    if (entry.isObject())
        if (auto record = std::dynamic_pointer_cast<QVCommanderModel>(entry.object())) return record->commanderId;
    return entry.as<std::int32_t>();
}
}  // namespace

// --- index and replies ----------------------------------------------------------------------------

std::shared_ptr<QVCommander> QVCommander::commanderWithId(std::int32_t commanderId, const std::string& playerId) {
    return index().objectForKey(QVCommanderModel::keyFromPlayerId(playerId, commanderId));
}

std::shared_ptr<QVCommander> QVCommander::updateCommanderFromModel(const std::shared_ptr<QVCommanderModel>& model) {
    if (!model) return nullptr;
    const std::string key = model->key();
    if (key == QVCommanderModel::kBadKey) {
        platform::logWarning("QVCommander: commander %d refused: its record has no usable player id", model->commanderId);
        return nullptr;
    }
    auto& idx = index();
    if (auto live = idx.objectForKey(key)) {
        // The live object stays and only its record is replaced, so owners and delegates keep
        // valid pointers.
        live->updateModel(model);
        return live;
    }
    auto created = std::make_shared<QVCommander>();
    // The owner may take the commander here, before the index knows it, so a lookup by id during
    // that handover does not find it. If no owner takes it, the caller's returned pointer is what
    // keeps it alive.
    created->updateModel(model);
    idx.setObject(created, key);
    return created;
}

// Drops the index, not the commanders: those still held elsewhere live on but can no longer be
// found by id.
void QVCommander::cleanup() { commanderIndex().reset(); }

std::shared_ptr<platform::Object> QVCommander::ownerForTownId(std::int32_t townId) {
    return QVTown::townForTownId(townId, QVPlayerCommon::localPlayerId());
}

std::shared_ptr<platform::Object> QVCommander::ownerForArmyId(std::int32_t armyId) { return QVArmyCommon::armyFromId(armyId); }

void QVCommander::notifyDataDownloaded(const Value& reply, int serviceType) {
    if (!reply.isDictionary()) return;
    std::vector<std::shared_ptr<QVCommanderModel>> records;
    // The single commander and the list are gathered into one vector, so the steps below treat
    // both alike.
    qvreply::takeOne<QVCommanderModel>(reply, "player_commander", records);
    const bool listReadable = qvreply::takeList(reply, "player_commanders", records, "QVCommander");

    // Absence means deletion only for a full list. A list that failed to read would leave records
    // missing, and their commanders would be deleted by mistake. With A, B and C live and A and C
    // listed, only B goes.
    if (qvreply::isFullList(serviceType)) {
        if (!listReadable) {
            platform::logWarning("QVCommander: a full commander list that cannot be read deletes nothing");
        } else {
            std::unordered_set<std::string> listed;
            for (const auto& r : records) listed.insert(r->key());
            // onDeleted takes entries out of the index while this loop runs, so the loop needs a
            // list of values separate from the index.
            for (const auto& live : index().allValues())
                if (!listed.contains(live->key())) live->onDeleted();
        }
    }

    // These strong references carry new commanders to the downloaded event. Without them, one that
    // has no owner yet would die at the end of its loop step, as the index does not keep it alive.
    std::vector<std::shared_ptr<QVCommander>> collected;
    for (const auto& r : records)
        if (auto live = updateCommanderFromModel(r)) collected.push_back(live);

    auto& broadcaster = QVBroadcaster::sharedInstance();
    bool deletions = false;
    if (const Value* gone = reply.find("deleted_commanders"); gone && gone->isArray() && !gone->array().empty()) {
        deletions = true;
        // Even an entry that is a full record is reduced to its commander id; the local player's
        // id supplies the other half of the key.
        const std::string playerId = QVPlayerCommon::localPlayerId();
        for (const auto& entry : gone->array()) {
            auto id = deletedCommanderId(entry);
            if (!id) {
                platform::logWarning("QVCommander: a \"deleted_commanders\" entry names no commander; skipped");
                continue;
            }
            if (auto live = commanderWithId(*id, playerId)) live->onDeleted();
        }
        // Carries the reply's raw entries, including any that were skipped or matched no live
        // commander.
        broadcaster.dispatchEvent(QVMsgCommandersDeletedEvent::initWithCommanders(gone->array()));
    }
    // A reply with deletions alone still sends this event, then with an empty list.
    if (!collected.empty() || deletions) {
        broadcaster.dispatchEvent(QVMsgCommandersDownloadedEvent::initWithCommanders(std::move(collected)));
        // Swept last, because late owners claim their commanders during the event above.
        index().cleanupDeletedEntries();
    }
}

// --- life cycle -----------------------------------------------------------------------------------

void QVCommander::updateModel(const std::shared_ptr<QVCommanderModel>& model) {
    // Compares pointers, not contents: a record changed in place and passed again is not
    // announced.
    if (!model || model == model_) return;
    model_ = model;
    // Settled before the delegates are called, so a delegate asking for the owner sees the new
    // one.
    settleOwner();
    delegates_.makeObjectsPerformSelector(&QVCommanderDelegate::commanderChanged, sharedAs<QVCommander>());
}

void QVCommander::settleOwner() {
    // A town comes before an army; with neither, the owner stays. An owner that is not live yet
    // claims the commander later from the downloaded event.
    auto game = QVGameCommon::sharedInstance();
    // With town 12 and army 7 both set, town 12 wins. An id without a live owner, or no game at
    // all, passes null, which also releases the commander from its previous owner.
    if (model_->townId > 0) {
        setOwner(game ? game->townCommanderOwnerForTownId(model_->townId) : nullptr);
    } else if (model_->armyId > 0) {
        setOwner(game ? game->armyCommanderOwnerForArmyId(model_->armyId) : nullptr);
    }
}

void QVCommander::setOwner(const std::shared_ptr<platform::Object>& owner) {
    auto current = owner_.lock();
    if (current == owner) return;
    // The old owner may hold the last strong reference, so self keeps the commander alive through
    // the handover.
    auto self = sharedAs<QVCommander>();
    if (auto* old = asOwner(current)) old->releaseOwnershipOfCommander(self);
    // The old owner releases while owner_ still names it, and the new one takes it with owner_
    // already set. The reference is weak, so an owner and its commander do not keep each other
    // alive.
    owner_ = owner;
    if (auto* taker = asOwner(owner)) taker->takeOwnershipOfCommander(self);
}

void QVCommander::onDeleted() {
    // Keeps the object alive to the end of the method, after the owner has let go of it.
    auto self = sharedAs<QVCommander>();
    setOwner(nullptr);
    delegates_.makeObjectsPerformSelector(&QVCommanderDelegate::commanderDeleted, self);
    auto& idx = index();
    // The key may belong to another object by now, for instance one created after cleanup; that
    // entry must stay.
    if (idx.objectForKey(key()) == self) idx.removeObjectForKey(key());
}

// --- derived answers --------------------------------------------------------------------------------

std::shared_ptr<QVCommanderLevelStaticObject> QVCommander::level() const {
    auto row = definition();
    if (!row) return nullptr;
    // Level 0 is looked up as rank 1, while currentLevel still reports 0.
    return row->commanderLevelAtRank(currentLevel() == 0 ? 1 : currentLevel());
}

std::shared_ptr<QVCommanderTierStatStaticObject> QVCommander::tier() const {
    if (!model_) return nullptr;
    return QVCommanderTierStatStaticObject::lookupObjectByCommanderType(model_->commanderType, model_->tier);
}

std::int32_t QVCommander::maxEnergy() const {
    auto t = tier();
    return t ? t->maxEnergy : 0;
}

std::int32_t QVCommander::maxLevel() const {
    auto t = tier();
    return t ? t->maxLevel : 0;
}

std::int32_t QVCommander::xpSinceLastLevelUp() const {
    auto l = level();
    const std::int64_t xp = model_ ? model_->xp : 0;
    // With xp 1250 and an expTotal of 1000 the result is 250; without a level row it is the whole
    // xp. The subtraction runs in 64 bits and is narrowed only at the end.
    return qvClampToInt32(xp - (l ? l->expTotal : 0));
}

std::int32_t QVCommander::xpForThisLevel() const {
    auto l = level();
    return l ? l->expIncrement : 0;
}

// The points come from the caller while tier and level come from the record, so other point totals
// can be tried without changing the commander. The health and leadership versions work the same
// way.
std::int32_t QVCommander::damageForBonusPoints(std::int32_t bp) const {
    auto t = tier();
    return t ? t->damageForBonusPoints(bp, currentLevel()) : 0;
}

std::int32_t QVCommander::healthForBonusPoints(std::int32_t bp) const {
    auto t = tier();
    return t ? t->healthForBonusPoints(bp, currentLevel()) : 0;
}

std::int32_t QVCommander::leadershipForBonusPoints(std::int32_t bp) const {
    auto t = tier();
    return t ? t->leadershipForBonusPoints(bp, currentLevel()) : 0;
}

std::vector<std::shared_ptr<QVCommanderTrait>> QVCommander::traits() const {
    return model_ ? model_->traits() : std::vector<std::shared_ptr<QVCommanderTrait>>{};
}

std::vector<std::shared_ptr<QVCommanderTrait>> QVCommander::traitsForBonusPoints(std::int32_t bp) const {
    return model_ ? model_->traitsForBonusPoints(bp) : std::vector<std::shared_ptr<QVCommanderTrait>>{};
}

std::vector<std::string> QVCommander::traitDescriptions() const {
    std::vector<std::string> out;
    for (const auto& t : traits()) out.push_back(t->descriptionString);
    return out;
}

std::string QVCommander::imagePath() const {
    auto row = definition();
    return "images/Commanders/" + (row ? row->baseCacheKey : std::string()) + ".png";
}

bool QVCommander::isMaxTier() const {
    auto t = tier();
    // The top tier is the one with no row after it: at tier 3, a missing row for tier 4 means
    // true. Without a tier row the search is for tier 1. The sum is 64 bits wide so that adding
    // one cannot overflow.
    const std::int64_t next = static_cast<std::int64_t>(t ? t->tier : 0) + 1;
    if (next > INT32_MAX) return true;
    return !QVCommanderTierStatStaticObject::lookupObjectByCommanderType(commanderType(), static_cast<std::int32_t>(next));
}

std::string QVCommander::originTownName() const {
    auto* o = asOwner(owner());
    return o ? o->commanderOwnerOriginTownName() : std::string();
}

std::int32_t QVCommander::roundUpBonusPointsToTen(std::int32_t n) {
    // Rounds upwards, so 41 becomes 50, 40 stays 40 and -15 becomes -10.
    return qvSaturatingInt32(std::ceil(static_cast<float>(n) / 10.0f) * 10.0f);
}

std::int32_t QVCommander::bonusPointsWhenSacrificed() const {
    auto props = QVSharedGameProperties::current();
    // For example, factors 2 and 5 with max level 20 and level 7 give 40 + 35 = 75. A scalar of
    // 0.5 on 31 bonus points gives 15.5, raised to 16, and the sum 91 is rounded up to 100. The
    // products are 64 bits wide to avoid overflow.
    const std::int64_t a = static_cast<std::int64_t>(props->commanderEnhanceBonusPointsMaxLevel) * maxLevel() +
                           static_cast<std::int64_t>(props->commanderEnhanceBonusPointsCurrentLevel) * currentLevel();
    const float b = std::ceil(props->commanderEnhanceBonusPointsScalar * static_cast<float>(bonusPoints()));
    return roundUpBonusPointsToTen(qvSaturatingInt32(static_cast<double>(a) + static_cast<double>(b)));
}

std::vector<std::shared_ptr<QVCommander>> QVCommander::findCommandersForFusion(const std::vector<std::shared_ptr<QVCommander>>& candidates,
                                                                              const std::shared_ptr<QVCommander>& target) {
    std::vector<std::shared_ptr<QVCommander>> out;
    // Top-tier commanders leave before the counting below, so they cannot make up a pair: of two
    // of one type with one at the top tier, neither is returned.
    for (const auto& c : candidates)
        if (c && !c->isMaxTier()) out.push_back(c);
    if (target) {
        std::erase_if(out, [&](const auto& c) {
            return c->commanderId() == target->commanderId() || c->commanderType() != target->commanderType();
        });
    } else {
        std::map<std::int32_t, int> perType;
        for (const auto& c : out) ++perType[c->commanderType()];
        // The counts are finished before erasing and do not drop during it, so both members of a
        // pair stay. Types 3, 3 and 5 leave the two of type 3.
        std::erase_if(out, [&](const auto& c) { return perType[c->commanderType()] < 2; });
    }
    return out;
}

// A three-way result for non-null commanders, not a less-than test, so a sort must check for a
// negative value. Each step decides only when the ones before it tie: at equal levels, 40 against
// 90 experience since the last level-up gives 1, putting the second first.
int QVCommander::commanderCompare(const std::shared_ptr<QVCommander>& first, const std::shared_ptr<QVCommander>& second) {
    auto byHigher = [](std::int32_t a, std::int32_t b) { return a > b ? -1 : (a < b ? 1 : 0); };
    if (int r = byHigher(first->currentLevel(), second->currentLevel())) return r;
    if (int r = byHigher(first->xpSinceLastLevelUp(), second->xpSinceLastLevelUp())) return r;
    if (int r = byHigher(first->maxLevel(), second->maxLevel())) return r;
    // Unlike the numbers, names sort ascending; the sign is reduced to -1, 0 or 1 because compare
    // may return other magnitudes.
    const int names = first->name().compare(second->name());
    return names < 0 ? -1 : (names > 0 ? 1 : 0);
}
