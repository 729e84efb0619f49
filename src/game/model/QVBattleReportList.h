#pragma once
// The store of battle reports: the player's own battle list, the guild mates' (allied) list and
// the full reports fetched on demand. It takes reports in from every server reply, counts the
// unread ones, announces an invasion result once, and fetches the full report behind a summary.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class QVBattleReport;
class QVMinimalBattleReport;

struct QVBattleReportListDelegate {
    virtual ~QVBattleReportListDelegate() = default;
    virtual void playerBattleReportsChanged() = 0;
    virtual void alliedBattleReportsChanged() = 0;
};

struct QVPlayerBattleReportRequestDelegate {
    virtual ~QVPlayerBattleReportRequestDelegate() = default;
    virtual void playerBattleReportReceived(const std::shared_ptr<QVBattleReport>& report) = 0;
    virtual void playerBattleReportRequestFailed() = 0;
};

struct QVAlliedBattleReportRequestDelegate {
    virtual ~QVAlliedBattleReportRequestDelegate() = default;
    virtual void alliedBattleReportReceived(const std::shared_ptr<QVBattleReport>& report) = 0;
    virtual void alliedBattleReportRequestFailed() = 0;
};

struct QVAlliedBattleReportListRequestDelegate {
    virtual ~QVAlliedBattleReportListRequestDelegate() = default;
    virtual void minimalAlliedReportsReceived(const std::vector<std::shared_ptr<QVMinimalBattleReport>>& reports) = 0;
    virtual void minimalAlliedReportsRequestFailed() = 0;
};

class QVBattleReportList : public platform::Object {
    PLATFORM_CLASS(QVBattleReportList)
public:
    using Reports = std::vector<std::shared_ptr<QVMinimalBattleReport>>;
    using ReportMap = std::map<std::string, std::shared_ptr<QVMinimalBattleReport>>;
    using FullMap = std::map<std::string, std::shared_ptr<QVBattleReport>>;

    static std::shared_ptr<QVBattleReportList> create() { return platform::makeObject<QVBattleReportList>(); }
    // The game object's store, or null without a game.
    static std::shared_ptr<QVBattleReportList> sharedInstance();
    // The reply fan-out's receiver: hands the reply to the shared store.
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);
    // Newest battle first; equal times by id, highest first, then by key, so the order is the
    // same every run.
    static void sortNewestFirst(Reports& reports);

    void addDelegate(const std::shared_ptr<QVBattleReportListDelegate>& delegate);
    void removeDelegate(const std::shared_ptr<QVBattleReportListDelegate>& delegate);

    void takeDownloadedData(const platform::Value& dictionary, int serviceType);

    Reports minimalPlayerBattles() const;
    // Null while the allied list was never fetched.
    std::optional<Reports> sortedMinimalAlliedBattles() const;
    std::int32_t unreadReports() const { return unreadReports_; }
    void readAllReports();

    void requestMinimalAlliedBattlesWithDelegate(const std::shared_ptr<QVAlliedBattleReportListRequestDelegate>& delegate);
    void requestFullPlayerBattleReportForMinimalReport(const std::shared_ptr<QVMinimalBattleReport>& report,
                                                       const std::shared_ptr<QVPlayerBattleReportRequestDelegate>& delegate);
    void requestFullAlliedBattleReportForMinimalReport(const std::shared_ptr<QVMinimalBattleReport>& report,
                                                       const std::shared_ptr<QVAlliedBattleReportRequestDelegate>& delegate);
    // The summaries around one (five either side) whose full reports are not cached yet.
    Reports minimalBattleReportsSurroundingMinimalReport(const std::shared_ptr<QVMinimalBattleReport>& report) const;

    static std::string reportDataObjectKeyFromId(const std::string& reportKey);
    static std::string invasionReportDataObjectKeyFromId(const std::string& reportKey);

    const FullMap& fullPlayerBattleReportsMap() const { return fullPlayerBattleReportsMap_; }
    const FullMap& fullAlliedBattleReportsMap() const { return fullAlliedBattleReportsMap_; }
    const ReportMap& minimalPlayerBattleReportsMap() const { return minimalPlayerBattleReportsMap_; }
    const std::optional<ReportMap>& minimalAlliedBattleReportsMap() const { return minimalAlliedBattleReportsMap_; }
    bool alliedBattleRequestOutstanding() const { return alliedBattleRequestOutstanding_; }

    // Replies of the three fetches; `request` tells which fetch a reply answers.
    void serviceDidFinishRequestBattleReports(std::uint64_t request, const platform::Value& reports);
    void serviceDidFinishRequestBattleReportsWithError(std::uint64_t request);
    void serviceDidFinishRequestAlliedBattleReports(std::uint64_t request, const platform::Value& reports);
    void serviceDidFinishRequestAlliedBattleReportsWithError(std::uint64_t request);
    void serviceDidFinishRequestAlliedBattleReportList(const platform::Value& reports);
    void serviceDidFinishRequestAlliedBattleReportListWithError();

private:
    struct PendingRequest {
        std::uint64_t serial = 0;
        std::int32_t battleReportId = 0;
        std::string playerId;
        std::shared_ptr<platform::Object> target;  // the command's target, forwarding here
    };

    void handleDownloadedBattleReport(const std::shared_ptr<QVBattleReport>& report, bool& playerChanged, bool& alliedChanged);
    void pruneExtraBattleReports();
    void recalculateReports();
    bool checkInvasionStatus(const std::shared_ptr<QVMinimalBattleReport>& report);
    bool localPlayerTookPart(const QVMinimalBattleReport& report) const;
    std::vector<std::shared_ptr<QVBattleReportListDelegate>> liveDelegates();
    std::shared_ptr<platform::Object> makeTarget(bool allied, std::uint64_t serial);

    FullMap fullPlayerBattleReportsMap_;
    FullMap fullAlliedBattleReportsMap_;
    ReportMap minimalPlayerBattleReportsMap_;
    std::optional<ReportMap> minimalAlliedBattleReportsMap_;
    bool alliedBattleRequestOutstanding_ = false;
    std::int32_t unreadReports_ = 0;
    std::weak_ptr<QVPlayerBattleReportRequestDelegate> playerReportRequestDelegate_;
    std::weak_ptr<QVAlliedBattleReportRequestDelegate> alliedReportRequestDelegate_;
    std::weak_ptr<QVAlliedBattleReportListRequestDelegate> alliedReportListRequestDelegate_;
    std::optional<PendingRequest> playerRequest_, alliedRequest_;
    std::shared_ptr<platform::Object> alliedListTarget_;
    std::uint64_t nextSerial_ = 1;
    std::vector<std::weak_ptr<QVBattleReportListDelegate>> delegates_;
};
