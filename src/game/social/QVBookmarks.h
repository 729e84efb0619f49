#pragma once
// The player's map bookmarks: a class-wide mirror of the server's list, changed only by replies,
// the player's towns added in front whenever the full list is asked for, and the upload of what an
// old local archive ("Bookmarks.archive" in Documents) still holds. An archived bookmark leaves
// the file only once a reply lists its hex; the rest waits for the next run. Main thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVMapCommands.h"
#include "game/records/QVBookmark.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVBookmarksDelegate {
public:
    virtual ~QVBookmarksDelegate() = default;
    // After a bookmark command succeeded (towns not included).
    virtual void bookmarksChanged(const std::vector<std::shared_ptr<QVBookmark>>&) {}
    // After the store was replaced from a reply, and after every `loadBookmarks`.
    virtual void bookmarksLoaded(const std::vector<std::shared_ptr<QVBookmark>>&) {}
};

class QVBookmarks : public platform::Object, public QVBookmarkCommandProtocol {
    PLATFORM_CLASS(QVBookmarks)
public:
    using Store = std::map<std::string, std::shared_ptr<QVBookmark>>;
    // An archive larger than this is taken for damaged.
    static constexpr std::uintmax_t kMaxArchiveBytes = 4u << 20;

    static const Store& bookmarks();
    static void clearBookmarks();
    static void addDelegate(const std::shared_ptr<QVBookmarksDelegate>& listener);
    static std::filesystem::path pathForBookmarksFile();
    static void saveLocationAsBookmarkHexX(std::int32_t hexX, std::int32_t hexY, const std::string& name);
    static void removeBookmark(const QVBookmark& bookmark);
    static bool alreadyKnowsAbout(const std::string& key);
    static void loadBookmarks();
    // The player's towns first, then the saved ones.
    static std::vector<std::shared_ptr<QVBookmark>> allBookmarks();
    static std::vector<std::shared_ptr<QVBookmark>> storeValues();
    // A missing list does nothing; a present one, even empty, replaces the store.
    static void parseDownloadedBookmarksArray(const platform::Value& list);
    static void notifyDataDownloaded(const platform::Value& reply, int serviceType);
    static std::shared_ptr<QVBookmarks> sharedInstance();

    void serviceDidFinishBookmark(const platform::Value& reply) override;
    void serviceDidFinishBookmarkWithError(const std::string& reason) override;

    // The archived bookmarks still waiting for a reply that lists them.
    static std::size_t pendingArchiveCount();
    // A new process as far as the bookmarks go: empty store, no listeners, archive not yet read.
    static void resetForTesting();
};

// Hands the radar the full list of bookmarks.
void qvInstallBookmarksOnRadar();
