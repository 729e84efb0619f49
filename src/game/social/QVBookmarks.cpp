/*
 * Mirrors the server's bookmark list in one process-wide store and hands an old local archive's
 * entries over to the server. Saving and removing only send commands; the store is filled when a
 * reply's list is parsed, which replaces it whole, settles the archive and then tells the
 * listeners. The first loadBookmarks reads the archive, sends a command for entries the store
 * lacks and keeps them pending until a parsed list names their hex. The shared state has no lock,
 * so calls must not overlap between threads.
 */
#include "game/social/QVBookmarks.h"

#include <mutex>

#include "game/hud/QVHUDPanels.h"
#include "game/model/QVPlayer.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Paths.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVBookmarks, platform::Object)

namespace {

constexpr const char* kArchiveFile = "Bookmarks.archive";
constexpr const char* kArchiveRootKey = "bookmarks";

struct State {
    QVBookmarks::Store store;
    std::vector<std::weak_ptr<QVBookmarksDelegate>> listeners;
    // Set before the read begins, so a file that failed to read is not tried again in this run.
    bool archiveRead = false;
    // Archived bookmarks uploaded (or to be) and not yet seen in a reply, by key.
    std::map<std::string, std::shared_ptr<QVBookmark>> pending;
};
// A function-local static is built on first use, so callers do not depend on the order in which
// globals are initialised.
State& state() {
    static State s;
    return s;
}

// The archive makes again only registered classes.
void registerClassesOnce() {
    static std::once_flag once;
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(QVBookmark::staticClassInfo()); });
}

// Drops dead listeners, then holds each live one by a strong reference just for its call. A
// listener added during the round is first told in the next one.
template <class F>
void tellListeners(F call) {
    auto& list = state().listeners;
    std::erase_if(list, [](const auto& w) { return w.expired(); });
    // A copy: a listener may register another while it is told.
    const auto copy = list;
    for (const auto& w : copy)
        if (auto l = w.lock()) call(*l);
}

// Wraps the entries as a root dictionary with one key, the shape readArchive expects. An empty map
// still writes a file, which the next run reads as present with nothing to upload. A failure is
// only logged.
void writeArchive(const std::map<std::string, std::shared_ptr<QVBookmark>>& entries) {
    platform::Dictionary all;
    for (const auto& [key, b] : entries) all.set(key, Value(std::static_pointer_cast<platform::Object>(b)));
    platform::Dictionary root;
    root.set(kArchiveRootKey, Value(std::move(all)));
    platform::Error error;
    const auto data = platform::KeyedArchiver::archivedDataWithRootObject(Value(std::move(root)), &error);
    const auto path = QVBookmarks::pathForBookmarksFile();
    if (!data || !platform::writeFileAtomically(path, *data))
        platform::logWarning("QVBookmarks: could not rewrite %s; its bookmarks are offered again next run", path.string().c_str());
}

// The archive's bookmarks by key; none (logged) for a file that is missing, damaged or not what
// the game wrote. `present` tells a file with a "bookmarks" entry.
std::map<std::string, std::shared_ptr<QVBookmark>> readArchive(bool& present) {
    present = false;
    std::map<std::string, std::shared_ptr<QVBookmark>> out;
    const auto path = QVBookmarks::pathForBookmarksFile();
    std::error_code ec;
    // Without a file `present` stays false, so loadBookmarks does not create one.
    if (!std::filesystem::exists(path, ec)) return out;
    // The size is checked before the content is loaded into memory. The limit is 4 << 20, or
    // 4194304 bytes, and a file of exactly that size still passes.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > QVBookmarks::kMaxArchiveBytes) {
        platform::logWarning("QVBookmarks: %s is too large or unreadable; no old bookmarks are uploaded", path.string().c_str());
        return out;
    }
    std::string data;
    if (!platform::readFile(path, data)) {
        platform::logWarning("QVBookmarks: cannot read %s; no old bookmarks are uploaded", path.string().c_str());
        return out;
    }
    platform::Error error;
    const auto root = platform::KeyedUnarchiver::unarchiveObjectWithData(data, &error);
    if (!root || !root->isDictionary()) {
        platform::logWarning("QVBookmarks: %s is no bookmark archive; no old bookmarks are uploaded", path.string().c_str());
        return out;
    }
    const Value* all = root->find(kArchiveRootKey);
    if (!all) return out;
    if (!all->isDictionary()) {
        platform::logWarning("QVBookmarks: the bookmarks of %s are not a dictionary; no old bookmarks are uploaded", path.string().c_str());
        return out;
    }
    // Set only once the entry is known to be a dictionary. The returns above leave it false, and
    // loadBookmarks then leaves the file on disk untouched.
    present = true;
    // Skipped entries never become pending, so the rewrite in loadBookmarks drops them from the
    // file. When two entries share a hex, the later one in the file's dictionary order wins.
    for (const auto& [key, value] : all->dictionary()) {
        auto b = value.isObject() ? std::dynamic_pointer_cast<QVBookmark>(value.object()) : nullptr;
        if (!b || !b->isValidArchiveEntry()) {
            platform::logWarning("QVBookmarks: skipping the damaged archived bookmark \"%s\"", key.c_str());
            continue;
        }
        // The hex is the identity; the key the file gives it is not trusted.
        out[b->key()] = b;
    }
    return out;
}

// Archived bookmarks the store now lists have reached the server: they leave the file.
void settleArchive() {
    // Has to run after the store was replaced, since it compares the pending keys with the store.
    auto& s = state();
    if (s.pending.empty()) return;
    bool changed = false;
    for (auto it = s.pending.begin(); it != s.pending.end();) {
        if (s.store.count(it->first)) {
            // erase returns the next valid iterator; advancing the erased one would be undefined.
            it = s.pending.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // Most replies settle nothing, and the flag spares them a disk write.
    if (changed) writeArchive(s.pending);
}

}  // namespace

const QVBookmarks::Store& QVBookmarks::bookmarks() { return state().store; }

// Touches the store alone: listeners are not told, and the pending entries and the archive stay.
void QVBookmarks::clearBookmarks() { state().store = Store{}; }

void QVBookmarks::addDelegate(const std::shared_ptr<QVBookmarksDelegate>& listener) {
    // Held weakly, so the caller keeps the listener alive. One added twice is told twice.
    if (listener) state().listeners.push_back(listener);
}

std::filesystem::path QVBookmarks::pathForBookmarksFile() { return platform::Paths::documents() / kArchiveFile; }

// The commands need an object as their delegate; this instance serves as that and has no data of
// its own here, as everything lives in state().
std::shared_ptr<QVBookmarks> QVBookmarks::sharedInstance() {
    static std::mutex lock;
    static std::shared_ptr<QVBookmarks> instance;
    std::lock_guard guard(lock);
    if (!instance) instance = std::make_shared<QVBookmarks>();
    return instance;
}

void QVBookmarks::saveLocationAsBookmarkHexX(std::int32_t hexX, std::int32_t hexY, const std::string& name) {
    const auto b = QVBookmark::savedWithHexX(hexX, hexY, name);
    const auto& store = state().store;
    const auto it = store.find(b->key());
    // For a hex stored as "Camp", saving "Camp" again sends nothing, while saving "Fort" sends
    // rename_bookmark. A hex the store lacks gets add_bookmark. The store itself waits for the
    // reply.
    if (it != store.end() && it->second && it->second->name == name) return;
    platform::Dictionary params{{"method_name", Value(it != store.end() ? "rename_bookmark" : "add_bookmark")},
                                {"label", Value(name)},
                                {"hex_x", Value(hexX)},
                                {"hex_y", Value(hexY)}};
    QVBookmarkCommand::bookmarkWithDelegate(sharedInstance(), Value(std::move(params)));
}

void QVBookmarks::removeBookmark(const QVBookmark& bookmark) {
    // The hex alone names the bookmark to delete; its label is not sent.
    platform::Dictionary params{{"method_name", Value("delete_bookmark")}, {"hex_x", Value(bookmark.hexX)}, {"hex_y", Value(bookmark.hexY)}};
    QVBookmarkCommand::bookmarkWithDelegate(sharedInstance(), Value(std::move(params)));
}

bool QVBookmarks::alreadyKnowsAbout(const std::string& key) { return state().store.count(key) > 0; }

void QVBookmarks::loadBookmarks() {
    auto& s = state();
    if (!s.archiveRead) {
        s.archiveRead = true;
        registerClassesOnce();
        bool present = false;
        auto archived = readArchive(present);
        if (present) {
            for (auto& [key, b] : archived) {
                if (alreadyKnowsAbout(key)) continue;
                // Made pending before the command goes out, so that settleArchive finds the entry
                // however soon the reply comes.
                s.pending[key] = b;
                saveLocationAsBookmarkHexX(b->hexX, b->hexY, b->name);
            }
            // Those the server already lists leave the file now; the others once a reply lists them.
            writeArchive(s.pending);
        }
    }
    // Listeners are told on every call, even when the archive was read earlier or the store is
    // empty. They get a copied list, so a store replaced meanwhile does not disturb them.
    const auto values = storeValues();
    tellListeners([&](QVBookmarksDelegate& l) { l.bookmarksLoaded(values); });
}

std::vector<std::shared_ptr<QVBookmark>> QVBookmarks::storeValues() {
    std::vector<std::shared_ptr<QVBookmark>> out;
    for (const auto& [key, b] : state().store) out.push_back(b);
    return out;
}

std::vector<std::shared_ptr<QVBookmark>> QVBookmarks::allBookmarks() {
    std::vector<std::shared_ptr<QVBookmark>> out;
    // Without a local player the list holds the saved bookmarks alone. A town and a saved bookmark
    // on the same hex both appear.
    if (const auto player = QVPlayerCommon::localPlayerCommon()) out = player->playerTownBookmarks();
    for (auto& b : storeValues()) out.push_back(std::move(b));
    return out;
}

void QVBookmarks::parseDownloadedBookmarksArray(const Value& list) {
    if (!list.isArray()) return;
    // The new list is built aside and moved in at the end, so the store is never half filled. A
    // hex listed twice keeps its later record.
    Store next;
    for (const auto& v : list.array()) {
        auto b = v.isObject() ? std::dynamic_pointer_cast<QVBookmark>(v.object()) : nullptr;
        if (!b) {
            platform::logWarning("QVBookmarks: a listed bookmark is no bookmark record; skipped");
            continue;
        }
        // Runs before key() is read, so the map key is taken from the record after its fields were
        // filled.
        b->fillFields();
        next[b->key()] = b;
    }
    state().store = std::move(next);
    settleArchive();
    const auto values = storeValues();
    tellListeners([&](QVBookmarksDelegate& l) { l.bookmarksLoaded(values); });
}

void QVBookmarks::notifyDataDownloaded(const Value& reply, int) {
    // This reply carries the list under "bookmarks", while a command's reply uses
    // "player_bookmarks". Without an array there, nothing changes and no listener is told.
    if (const Value* list = reply.isDictionary() ? reply.find("bookmarks") : nullptr; list && list->isArray()) parseDownloadedBookmarksArray(*list);
}

// A reply with a list causes two calls on each listener, bookmarksLoaded from the parser and then
// bookmarksChanged. Without a list only bookmarksChanged follows, with the store as it was.
void QVBookmarks::serviceDidFinishBookmark(const Value& reply) {
    if (const Value* list = reply.isDictionary() ? reply.find("player_bookmarks") : nullptr; list && list->isArray())
        parseDownloadedBookmarksArray(*list);
    const auto values = storeValues();
    tellListeners([&](QVBookmarksDelegate& l) { l.bookmarksChanged(values); });
}

// The command road has shown the reason; the store and the archive stay as they are.
void QVBookmarks::serviceDidFinishBookmarkWithError(const std::string&) {}

std::size_t QVBookmarks::pendingArchiveCount() { return state().pending.size(); }

void QVBookmarks::resetForTesting() { state() = State{}; }

void qvInstallBookmarksOnRadar() {
    // The provider captures nothing and asks for the full list on each call, so its dots follow
    // the store without being installed again.
    QVRadarView::setBookmarksProvider([] {
        std::vector<QVRadarView::Dot> dots;
        for (const auto& b : QVBookmarks::allBookmarks())
            if (b) dots.push_back({b->userHexX, b->userHexY, b->isTown()});
        return dots;
    });
}
