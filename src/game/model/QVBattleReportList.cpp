/*
 * Keeps battle summaries and full reports in maps by report key, and answers requests from those
 * maps or from the server. Downloaded replies enter through notifyDataDownloaded and
 * takeDownloadedData, which file the reports, prune the summaries, recount the unread ones and
 * then tell the delegates. A request for a full report looks in the cache first, then gathers the
 * uncached neighbours and sends one command for them, whose target brings the reply back with a
 * serial. The reply handlers clear the pending request and its delegate before calling anyone, so
 * a callback can start the next request.
 */
#include "game/model/QVBattleReportList.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "game/commands/QVArmyCommands.h"
#include "game/core/QVPopupRequest.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVInvasion.h"
#include "game/session/QVGameCommon.h"
#include "kit/QVLocalData.h"
#include "platform/Log.h"
#include "services/QVCommand.h"

PLATFORM_CLASS_IMPL(QVBattleReportList, platform::Object)

namespace {
using platform::Value;

// The service type whose reply makes takeDownloadedData empty the player's summaries first.
constexpr int kFinishTutorialServiceType = 3;


// Negative limits count as none kept; before the game's properties arrive nothing is dropped.
std::size_t storedLimit(bool allied) {
    auto props = QVSharedGameProperties::current();
    if (!props) return SIZE_MAX;
    const std::int32_t limit = allied ? props->maxStoredGuildBattleReports : props->maxStoredBattleReports;
    // The clamp comes before the cast: -1 cast to size_t would become the largest value and keep
    // everything instead of nothing.
    return static_cast<std::size_t>(std::max(0, limit));
}

void showErrorPopup(const std::string& reason) {
    // With no presenter alive the message is dropped, so callers must still tell their own
    // delegate.
    if (auto presenter = QVCommandHost::presenter().lock()) presenter->showErrorPopup(reason);
}

// The result is a separate list of pointers, so a later prune of the map does not shrink a list
// already handed out.
template <class Map>
QVBattleReportList::Reports sortedValues(const Map& map) {
    QVBattleReportList::Reports reports;
    reports.reserve(map.size());
    for (const auto& [key, report] : map) reports.push_back(report);
    QVBattleReportList::sortNewestFirst(reports);
    return reports;
}

// The map is ordered by key, so a copy sorted by time picks the oldest reports to drop. With 5
// reports and a limit of 3, sorted[3] and sorted[4] are erased; a limit of 0 empties the map. The
// copy also keeps each report alive while its key is used.
void pruneMap(QVBattleReportList::ReportMap& map, std::size_t limit) {
    if (map.size() <= limit) return;
    const auto sorted = sortedValues(map);
    for (std::size_t i = limit; i < sorted.size(); ++i) map.erase(sorted[i]->key());
}

template <class T>
std::shared_ptr<T> objectOf(const Value& v) {
    // A value of another type and a null pointer of the right type both come back as null, so
    // callers need one test.
    auto p = v.as<std::shared_ptr<T>>();
    return p ? *p : nullptr;
}

// The command target of one fetch: forwards the reply to the store with the fetch's serial, so
// a reply answers only the request it belongs to.
class ReportRequestTarget : public platform::Object,
                            public QVRequestBattleReportsCommandProtocol,
                            public QVRequestAlliedBattleReportsCommandProtocol,
                            public QVRequestAlliedBattleReportListCommandProtocol {
public:
    ReportRequestTarget(std::weak_ptr<QVBattleReportList> store, std::uint64_t serial) : store_(std::move(store)), serial_(serial) {}

    void serviceDidFinishRequestBattleReports(const Value& reports) override {
        // The store's handler can drop its hold on this target during the call, so no member may
        // be used after it. The local pointer keeps the store alive until then.
        if (auto s = store_.lock()) s->serviceDidFinishRequestBattleReports(serial_, reports);
    }
    void serviceDidFinishRequestBattleReportsWithError(const std::string&) override {
        if (auto s = store_.lock()) s->serviceDidFinishRequestBattleReportsWithError(serial_);
    }
    void serviceDidFinishRequestAlliedBattleReports(const Value& reports) override {
        if (auto s = store_.lock()) s->serviceDidFinishRequestAlliedBattleReports(serial_, reports);
    }
    void serviceDidFinishRequestAlliedBattleReportsWithError(const std::string&) override {
        if (auto s = store_.lock()) s->serviceDidFinishRequestAlliedBattleReportsWithError(serial_);
    }
    void serviceDidFinishRequestAlliedBattleReportList(const Value& reports) override {
        // List replies pass no serial: one list fetch runs at a time, so there is no older one to
        // tell apart.
        if (auto s = store_.lock()) s->serviceDidFinishRequestAlliedBattleReportList(reports);
    }
    void serviceDidFinishRequestAlliedBattleReportListWithError(const std::string&) override {
        if (auto s = store_.lock()) s->serviceDidFinishRequestAlliedBattleReportListWithError();
    }

private:
    // Weak, because the store owns this target while a request is pending; a strong pointer back
    // would form a cycle. A reply that comes after the store is gone is dropped.
    std::weak_ptr<QVBattleReportList> store_;
    std::uint64_t serial_;
};
}  // namespace

std::shared_ptr<QVBattleReportList> QVBattleReportList::sharedInstance() {
    auto game = QVGameCommon::sharedInstance();
    return game ? game->battleReportList() : nullptr;
}

void QVBattleReportList::notifyDataDownloaded(const Value& dictionary, int serviceType) {
    // Without a game there is no store, and the reply is dropped, not kept for later.
    if (auto store = sharedInstance()) store->takeDownloadedData(dictionary, serviceType);
}

void QVBattleReportList::sortNewestFirst(Reports& reports) {
    // Ending the chain at the key gives std::sort a strict order even for guild mates' reports:
    // with equal times and id 7 twice, keys a_7 and b_7 come out in that order.
    std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) {
        const double ta = a->battleTime(), tb = b->battleTime();
        if (ta != tb) return ta > tb;
        if (a->battleReportId() != b->battleReportId()) return a->battleReportId() > b->battleReportId();
        return a->key() < b->key();
    });
}

void QVBattleReportList::addDelegate(const std::shared_ptr<QVBattleReportListDelegate>& delegate) {
    // Duplicates are not filtered: a delegate added twice is told twice, and one removeDelegate
    // call takes out both entries.
    if (delegate) delegates_.push_back(delegate);
}

void QVBattleReportList::removeDelegate(const std::shared_ptr<QVBattleReportListDelegate>& delegate) {
    std::erase_if(delegates_, [&](const auto& w) {
        auto d = w.lock();
        return !d || d == delegate;
    });
}

// Hands out strong pointers in a separate list, so a delegate can add or remove itself during a
// callback without disturbing the loop. One removed by an earlier callback is still told in that
// round.
std::vector<std::shared_ptr<QVBattleReportListDelegate>> QVBattleReportList::liveDelegates() {
    std::vector<std::shared_ptr<QVBattleReportListDelegate>> live;
    std::erase_if(delegates_, [](const auto& w) { return w.expired(); });
    for (const auto& w : delegates_)
        if (auto d = w.lock()) live.push_back(d);
    return live;
}

bool QVBattleReportList::localPlayerTookPart(const QVMinimalBattleReport& report) const {
    const std::string local = QVPlayerCommon::localPlayerId();
    // Without the empty check, an unknown local player would match a report whose attacker or
    // defender id is empty.
    return !local.empty() && (report.attackerPlayerId() == local || report.defenderPlayerId() == local);
}

// Works in two passes: it gathers candidates under four keys, then files each by type and side.
// Delegates hear only after the whole reply is stored, and once per kind of change however many
// reports came.
void QVBattleReportList::takeDownloadedData(const Value& dictionary, int serviceType) {
    if (!dictionary.isDictionary()) return;
    // Has to come before the reply is read, or the reports delivered with it would be wiped too.
    if (serviceType == kFinishTutorialServiceType) minimalPlayerBattleReportsMap_.clear();

    std::vector<Value> candidates;
    // The flags say which shapes a key may have; a value in another shape is skipped without a
    // log. Array elements are taken unchecked here, and wrong ones are logged in the loop below.
    const auto collect = [&](const char* key, bool arrays, bool single) {
        const Value* v = dictionary.find(key);
        if (!v) return;
        if (arrays && v->isArray()) {
            for (const auto& e : v->array()) candidates.push_back(e);
        } else if (single && objectOf<QVMinimalBattleReport>(*v)) {
            candidates.push_back(*v);
        }
    };
    collect("battle_reports", true, false);
    collect("battle_report", true, true);
    collect("guild_battle_reports", true, false);
    collect("guild_battle_report", false, true);

    bool playerChanged = false, alliedChanged = false;
    for (const auto& candidate : candidates) {
        // A full report is also a summary by inheritance, so the narrower type is tested first.
        if (auto full = objectOf<QVBattleReport>(candidate)) {
            handleDownloadedBattleReport(full, playerChanged, alliedChanged);
        } else if (auto summary = objectOf<QVMinimalBattleReport>(candidate)) {
            if (summary->isAlliedReport()) {
                if (localPlayerTookPart(*summary)) continue;
                // Until the allied list has been fetched the summary is not stored. Creating the
                // map here would make a few reports pass for the whole list, and
                // requestMinimalAlliedBattlesWithDelegate would no longer ask the server.
                if (minimalAlliedBattleReportsMap_) (*minimalAlliedBattleReportsMap_)[summary->key()] = summary;
                pruneExtraBattleReports();
                alliedChanged = true;
            } else {
                minimalPlayerBattleReportsMap_[summary->key()] = summary;
                pruneExtraBattleReports();
                playerChanged = true;
            }
        } else {
            platform::logError("Error: battle_reports includes incorrect objects!");
        }
    }
    if (playerChanged) {
        // Recounting first lets delegates read the new unread number from inside their callback.
        recalculateReports();
        for (const auto& d : liveDelegates()) d->playerBattleReportsChanged();
    }
    if (alliedChanged)
        for (const auto& d : liveDelegates()) d->alliedBattleReportsChanged();
}

// Files a full report twice: in the full map, which serves later requests, and in the summary map,
// where it replaces the summary with the same key. Pruning touches only the summary maps, so a
// full report can stay cached after its summary is dropped.
void QVBattleReportList::handleDownloadedBattleReport(const std::shared_ptr<QVBattleReport>& report, bool& playerChanged,
                                                      bool& alliedChanged) {
    const bool allied = report->isAlliedReport();
    if (allied && localPlayerTookPart(*report)) return;
    if (allied) {
        fullAlliedBattleReportsMap_[report->key()] = report;
        if (minimalAlliedBattleReportsMap_) (*minimalAlliedBattleReportsMap_)[report->key()] = report;
        alliedChanged = true;
    } else {
        fullPlayerBattleReportsMap_[report->key()] = report;
        minimalPlayerBattleReportsMap_[report->key()] = report;
        playerChanged = true;
    }
    pruneExtraBattleReports();
}

void QVBattleReportList::pruneExtraBattleReports() {
    pruneMap(minimalPlayerBattleReportsMap_, storedLimit(false));
    if (minimalAlliedBattleReportsMap_) pruneMap(*minimalAlliedBattleReportsMap_, storedLimit(true));
}

QVBattleReportList::Reports QVBattleReportList::minimalPlayerBattles() const { return sortedValues(minimalPlayerBattleReportsMap_); }

std::optional<QVBattleReportList::Reports> QVBattleReportList::sortedMinimalAlliedBattles() const {
    if (!minimalAlliedBattleReportsMap_) return std::nullopt;
    return sortedValues(*minimalAlliedBattleReportsMap_);
}

std::string QVBattleReportList::reportDataObjectKeyFromId(const std::string& reportKey) {
    // The player id is part of the key, so one player's read marks do not count for another on the
    // same device. Player 42 and report 42_7 give 42_REPORTS_42_7.
    return fmt::format("{}_REPORTS_{}", QVPlayerCommon::localPlayerId(), reportKey);
}

std::string QVBattleReportList::invasionReportDataObjectKeyFromId(const std::string& reportKey) {
    // A key apart from the read mark, so announcing an invasion result leaves the report itself
    // unread.
    return fmt::format("{}_INVASION_REPORTS_{}", QVPlayerCommon::localPlayerId(), reportKey);
}

// Tells whether to announce this report and, when the answer is yes, marks it at once, so the same
// report is not announced again.
bool QVBattleReportList::checkInvasionStatus(const std::shared_ptr<QVMinimalBattleReport>& report) {
    const std::string markKey = invasionReportDataObjectKeyFromId(report->key());
    if (QVLocalData::hasDataBeenRead(markKey)) return false;
    if (!report->isInvasion() || !report->invasion) return false;
    const auto& invasion = *report->invasion;
    if (invasion.status == QVInvasion::kStatusInProgress) return false;
    // A won invasion counts even without ids; other finished ones need both ids above zero. Won
    // with invasionId 0 passes, while not won with invasionId 12 and waveId 0 fails and stays
    // unmarked, so a later record can still pass.
    if (!((invasion.invasionId > 0 && invasion.waveId > 0) || invasion.status == QVInvasion::kStatusWon)) return false;
    QVLocalData::readData(markKey);
    return true;
}

// Counts from scratch using the marks in QVLocalData, and picks at most one invasion result to
// announce.
void QVBattleReportList::recalculateReports() {
    unreadReports_ = 0;
    std::shared_ptr<QVMinimalBattleReport> candidate;
    auto props = QVSharedGameProperties::current();
    const double maxAgeHours = props ? props->invasionsPopupMaxReportAgeHours : 0;
    for (const auto& [key, report] : minimalPlayerBattleReportsMap_) {
        if (QVLocalData::hasDataBeenRead(reportDataObjectKeyFromId(key))) continue;
        ++unreadReports_;
        // A result is marked here even if it then proves too old or loses to a younger one, so
        // several results in one pass give one popup and the rest stay silent.
        if (!checkInvasionStatus(report)) continue;
        const double age = report->timeSinceBattle();
        // Only a strictly younger report replaces the candidate; at equal age the first in key
        // order stays.
        if (candidate && !(age < candidate->timeSinceBattle())) continue;
        // The limit is in hours and the age in seconds: a limit of 24 lets ages below 86400
        // through. Zero, a negative limit or missing properties mean no limit.
        if (maxAgeHours <= 0 || age < maxAgeHours * 3600.0) candidate = report;
    }
    if (candidate) {
        const auto& invasion = *candidate->invasion;
        QVPopupRequest::show(
            "QVInvasionsAttackResultMenu",
            Value(platform::Dictionary{{"invasionId", Value(invasion.invasionId)},
                                       {"waveId", Value(invasion.waveId)},
                                       {"victory", Value(invasion.status == QVInvasion::kStatusWon)}}));
    }
}

// Writes all marks in one call and then recounts from them. No list delegate is told, so the
// caller has to refresh its own view.
void QVBattleReportList::readAllReports() {
    std::vector<std::string> keys;
    for (const auto& [key, report] : minimalPlayerBattleReportsMap_) keys.push_back(reportDataObjectKeyFromId(key));
    QVLocalData::readDataWithKeys(keys);
    recalculateReports();
}

// Position 7 in a long list gives positions 2 to 12, and position 1 in a list of 4 gives 0 to 3,
// so a request covers at most 11 reports. A null report or one not in the list gives an empty
// window, which the request methods treat as not found.
QVBattleReportList::Reports QVBattleReportList::minimalBattleReportsSurroundingMinimalReport(
    const std::shared_ptr<QVMinimalBattleReport>& report) const {
    Reports window;
    if (!report) return window;
    const bool allied = report->isAlliedReport();
    Reports list = allied ? sortedMinimalAlliedBattles().value_or(Reports{}) : minimalPlayerBattles();
    // By key: ids are unique only per player, so two guild mates' reports may share one.
    const std::string key = report->key();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r->key() == key; });
    if (it == list.end()) return window;
    const std::ptrdiff_t at = it - list.begin();
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, at - 5);
    const std::ptrdiff_t to = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(list.size()) - 1, at + 5);
    const FullMap& cache = allied ? fullAlliedBattleReportsMap_ : fullPlayerBattleReportsMap_;
    for (std::ptrdiff_t i = from; i <= to; ++i) {
        const auto& r = list[static_cast<std::size_t>(i)];
        if (cache.contains(r->key())) continue;
        // Only this type has the guildBattleReportId that the allied command asks by.
        if (allied && !std::dynamic_pointer_cast<QVMinimalGuildBattleReport>(r)) continue;
        window.push_back(r);
    }
    return window;
}

// The first argument is ignored, since one target class serves all three fetches. Full-report
// serials start at 1, which leaves 0 for the list fetch.
std::shared_ptr<platform::Object> QVBattleReportList::makeTarget(bool, std::uint64_t serial) {
    return std::make_shared<ReportRequestTarget>(sharedAs<QVBattleReportList>(), serial);
}

// A cached report is delivered inside this call; otherwise the delegate hears from a reply
// handler, or at once when there is nothing to ask for. The delegate is held weakly, so the caller
// must keep it alive.
void QVBattleReportList::requestFullPlayerBattleReportForMinimalReport(const std::shared_ptr<QVMinimalBattleReport>& report,
                                                                       const std::shared_ptr<QVPlayerBattleReportRequestDelegate>& delegate) {
    if (!report) return;
    // Built by hand, this must equal what key() returns for the player's own reports, or the cache
    // would be missed.
    auto cached = fullPlayerBattleReportsMap_.find(fmt::format("{}_{}", QVPlayerCommon::localPlayerId(), report->battleReportId()));
    if (cached != fullPlayerBattleReportsMap_.end()) {
        if (delegate) delegate->playerBattleReportReceived(cached->second);
        return;
    }
    // A caller replaced while its request is in flight hears at once, not never.
    if (playerRequest_) {
        playerRequest_.reset();
        // The old request is already cleared, so its reply will fail the serial test. A delegate
        // that asks again is not told of a failure, because the new request will answer it.
        if (auto previous = playerReportRequestDelegate_.lock(); previous && previous != delegate) previous->playerBattleReportRequestFailed();
    }
    playerReportRequestDelegate_ = delegate;
    const Reports window = minimalBattleReportsSurroundingMinimalReport(report);
    if (window.empty()) {
        showErrorPopup("BATTLE_REPORT_NOT_FOUND");
        playerReportRequestDelegate_.reset();
        if (delegate) delegate->playerBattleReportRequestFailed();
        return;
    }
    std::vector<std::int32_t> ids;
    for (const auto& r : window) ids.push_back(r->battleReportId());
    const std::uint64_t serial = nextSerial_++;
    // Set before the command goes out, because the reply handler compares against it. It also owns
    // the target while the reply is awaited.
    playerRequest_ = PendingRequest{serial, report->battleReportId(), QVPlayerCommon::localPlayerId(), makeTarget(false, serial)};
    QVRequestBattleReportsCommand::requestBattleReportsWithDelegate(playerRequest_->target, ids);
}

void QVBattleReportList::serviceDidFinishRequestBattleReports(std::uint64_t request, const Value& reports) {
    // A stale reply has fed the store through the fan-out already; it answers nobody.
    if (!playerRequest_ || playerRequest_->serial != request) return;
    const std::int32_t wanted = playerRequest_->battleReportId;
    playerRequest_.reset();
    auto delegate = playerReportRequestDelegate_.lock();
    playerReportRequestDelegate_.reset();
    // The reply brings the neighbours as well, so the wanted report is searched for. The id alone
    // is enough, as these are one player's reports.
    std::shared_ptr<QVBattleReport> found;
    if (reports.isArray())
        for (const auto& v : reports.array())
            if (auto full = objectOf<QVBattleReport>(v); full && full->battleReportId() == wanted) found = full;
    if (found) {
        if (delegate) delegate->playerBattleReportReceived(found);
        return;
    }
    showErrorPopup("BATTLE_REPORT_NOT_FOUND");
    if (delegate) delegate->playerBattleReportRequestFailed();
}

// Tells the delegate but shows no popup; BATTLE_REPORT_NOT_FOUND is for replies that arrive
// without the report.
void QVBattleReportList::serviceDidFinishRequestBattleReportsWithError(std::uint64_t request) {
    if (!playerRequest_ || playerRequest_->serial != request) return;
    playerRequest_.reset();
    auto delegate = playerReportRequestDelegate_.lock();
    playerReportRequestDelegate_.reset();
    if (delegate) delegate->playerBattleReportRequestFailed();
}

// Follows the same steps as the player request, but the cache key uses the report's own player,
// since guild mates' ids can coincide.
void QVBattleReportList::requestFullAlliedBattleReportForMinimalReport(const std::shared_ptr<QVMinimalBattleReport>& report,
                                                                       const std::shared_ptr<QVAlliedBattleReportRequestDelegate>& delegate) {
    if (!report) return;
    auto cached = fullAlliedBattleReportsMap_.find(fmt::format("{}_{}", report->playerId(), report->battleReportId()));
    if (cached != fullAlliedBattleReportsMap_.end()) {
        if (delegate) delegate->alliedBattleReportReceived(cached->second);
        return;
    }
    if (alliedRequest_) {
        alliedRequest_.reset();
        if (auto previous = alliedReportRequestDelegate_.lock(); previous && previous != delegate) previous->alliedBattleReportRequestFailed();
    }
    alliedReportRequestDelegate_ = delegate;
    const Reports window = minimalBattleReportsSurroundingMinimalReport(report);
    if (window.empty()) {
        showErrorPopup("ALLIED_BATTLE_REPORT_NOT_FOUND");
        alliedReportRequestDelegate_.reset();
        if (delegate) delegate->alliedBattleReportRequestFailed();
        return;
    }
    // The command asks by guildBattleReportId, while the reply is matched by player id and
    // battleReportId, so the pending request stores those two.
    std::vector<std::int32_t> ids;
    for (const auto& r : window)
        if (auto guild = std::dynamic_pointer_cast<QVMinimalGuildBattleReport>(r)) ids.push_back(guild->guildBattleReportId);
    const std::uint64_t serial = nextSerial_++;
    alliedRequest_ = PendingRequest{serial, report->battleReportId(), report->playerId(), makeTarget(true, serial)};
    QVRequestAlliedBattleReportsCommand::requestAlliedBattleReportsWithDelegate(alliedRequest_->target, ids);
}

void QVBattleReportList::serviceDidFinishRequestAlliedBattleReports(std::uint64_t request, const Value& reports) {
    if (!alliedRequest_ || alliedRequest_->serial != request) return;
    // A copy, because the reset on the next line destroys the original while the search still
    // needs it.
    const PendingRequest wanted = *alliedRequest_;
    alliedRequest_.reset();
    auto delegate = alliedReportRequestDelegate_.lock();
    alliedReportRequestDelegate_.reset();
    std::shared_ptr<QVBattleReport> found;
    if (reports.isArray())
        for (const auto& v : reports.array())
            if (auto full = objectOf<QVBattleReport>(v);
                full && full->playerId() == wanted.playerId && full->battleReportId() == wanted.battleReportId)
                found = full;
    if (found) {
        if (delegate) delegate->alliedBattleReportReceived(found);
        return;
    }
    showErrorPopup("ALLIED_BATTLE_REPORT_NOT_FOUND");
    if (delegate) delegate->alliedBattleReportRequestFailed();
}

void QVBattleReportList::serviceDidFinishRequestAlliedBattleReportsWithError(std::uint64_t request) {
    if (!alliedRequest_ || alliedRequest_->serial != request) return;
    alliedRequest_.reset();
    auto delegate = alliedReportRequestDelegate_.lock();
    alliedReportRequestDelegate_.reset();
    if (delegate) delegate->alliedBattleReportRequestFailed();
}

// Once fetched, the list is answered from memory within the call. While a fetch is out, a further
// call only replaces the waiting delegate, so the single reply goes to the newest one.
void QVBattleReportList::requestMinimalAlliedBattlesWithDelegate(const std::shared_ptr<QVAlliedBattleReportListRequestDelegate>& delegate) {
    alliedReportListRequestDelegate_ = delegate;
    if (minimalAlliedBattleReportsMap_) {
        alliedReportListRequestDelegate_.reset();
        if (delegate) delegate->minimalAlliedReportsReceived(sortedValues(*minimalAlliedBattleReportsMap_));
        return;
    }
    if (alliedBattleRequestOutstanding_) return;
    // The flag and the target are set before sending, so a reply that comes straight back clears
    // them and is not overwritten.
    alliedBattleRequestOutstanding_ = true;
    alliedListTarget_ = makeTarget(true, 0);
    QVRequestAlliedBattleReportListCommand::requestAlliedBattleReportListWithDelegate(alliedListTarget_);
}

void QVBattleReportList::serviceDidFinishRequestAlliedBattleReportList(const Value& reports) {
    alliedBattleRequestOutstanding_ = false;
    alliedListTarget_.reset();
    // The map is created even if the reply holds no array, so an empty list counts as fetched and
    // is not asked for again.
    minimalAlliedBattleReportsMap_.emplace();
    if (reports.isArray()) {
        for (const auto& v : reports.array()) {
            if (auto summary = objectOf<QVMinimalBattleReport>(v)) {
                (*minimalAlliedBattleReportsMap_)[summary->key()] = summary;
                pruneExtraBattleReports();
            }
        }
    }
    auto delegate = alliedReportListRequestDelegate_.lock();
    alliedReportListRequestDelegate_.reset();
    if (delegate) delegate->minimalAlliedReportsReceived(sortedValues(*minimalAlliedBattleReportsMap_));
}

// The map stays unset, so the next request asks the server again.
void QVBattleReportList::serviceDidFinishRequestAlliedBattleReportListWithError() {
    alliedBattleRequestOutstanding_ = false;
    alliedListTarget_.reset();
    auto delegate = alliedReportListRequestDelegate_.lock();
    alliedReportListRequestDelegate_.reset();
    if (delegate) delegate->minimalAlliedReportsRequestFailed();
}
