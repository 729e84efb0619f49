/*
 * Moves popup requests through two queues to the screen. showPopup appends to runtime_;
 * showPopupsOnStartup builds pending_ and takes in whatever already waits in runtime_; onPreRender
 * then takes one entry at a time, pending_ first. It shows nothing until the list for the current
 * world has been built, so early requests wait. Descriptors are found by class name, configuration
 * rows by the descriptor's popupName, and last-seen times live in the user defaults, so cooldowns
 * outlast a run.
 */
#include "game/ui/QVPopupManager.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "game/core/QVPopupRequest.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVWorld.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKDatabase.h"

PLATFORM_CLASS_IMPL(QVPopupManager, platform::Object)

namespace {
// The folders below the views ask for popups through the request; this manager shows them.
const bool gPopupRequestsHandled = [] {
    QVPopupRequest::handler() = [](const std::string& popupClass, const platform::Value& data) {
        QVPopupManager::sharedInstance()->showPopup(popupClass, data);
    };
    return true;
}();
}  // namespace

namespace {
constexpr const char* kLastSeenMarker = "_popup_last_seen_time_with_event_id_";

std::map<std::string, QVPopupDescriptor>& descriptors() {
    // Being local, the map is built on first use, so static initializers elsewhere can register
    // classes in whatever order they run.
    static std::map<std::string, QVPopupDescriptor> registry;
    return registry;
}

std::string popupNameOf(const std::string& popupClass) {
    const QVPopupDescriptor* d = QVPopupManager::popupClassNamed(popupClass);
    // An unregistered class is looked up in the configuration under its own class name.
    return d ? d->popupName : popupClass;
}
}  // namespace

std::shared_ptr<QVPopupManager> QVPopupManager::sharedInstance() {
    static const auto manager = [] {
        auto m = std::make_shared<QVPopupManager>();
        // Creating the manager also subscribes it to the frame event, so no popup is shown until
        // something first asks for the instance.
        QVBroadcaster::sharedInstance().addEventListener(&QVPopupManager::onPreRender, m, QVMsgPreRenderEvent::kType);
        return m;
    }();
    return manager;
}

void QVPopupManager::registerPopupClass(QVPopupDescriptor descriptor) {
    const std::string name = descriptor.className;
    descriptors()[name] = std::move(descriptor);
}

void QVPopupManager::unregisterPopupClass(const std::string& className) { descriptors().erase(className); }

// The pointer leads into the map: registering other classes leaves it valid, unregistering this
// one does not.
const QVPopupDescriptor* QVPopupManager::popupClassNamed(const std::string& className) {
    auto it = descriptors().find(className);
    return it == descriptors().end() ? nullptr : &it->second;
}

std::int32_t QVPopupManager::level() const {
    if (currentLevel) return currentLevel();
    auto p = QVPlayerCommon::localPlayerCommon();
    // With no local player the level is 0, which holds back popups whose row asks for a higher
    // one.
    return p ? p->currentLevel() : 0;
}

std::int32_t QVPopupManager::world() const {
    if (currentWorldId) return currentWorldId();
    auto p = QVPlayerCommon::localPlayerCommon();
    return p && p->worldCommon() ? p->worldCommon()->worldId : 0;
}

// --- configuration rows --------------------------------------------------------------------------

std::shared_ptr<QVLoginPopupConfigStaticObject> QVPopupManager::popupConfigForClass(const std::string& popupClass) {
    const auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVLoginPopupConfigStaticObject>(
        "WHERE type=" + xkSqlQuoted(popupNameOf(popupClass)));
    return rows.empty() ? nullptr : rows.front();
}

std::int32_t QVPopupManager::popupPriorityForClass(const std::string& c) {
    auto row = popupConfigForClass(c);
    // Here and in the getters below, a missing row reads as zero or false: no minimum level, no
    // cooldown hours and no place used under the cap.
    return row ? row->priority : 0;
}
std::int32_t QVPopupManager::popupDisplayOrderForClass(const std::string& c) {
    auto row = popupConfigForClass(c);
    return row ? row->displayOrder : 0;
}
std::int32_t QVPopupManager::minLevelToShowPopupForClass(const std::string& c) {
    auto row = popupConfigForClass(c);
    return row ? row->minLevel : 0;
}
float QVPopupManager::popupCooldownHoursForClass(const std::string& c) {
    auto row = popupConfigForClass(c);
    return row ? static_cast<float>(row->cooldownHours) : 0.0f;
}
bool QVPopupManager::contributesToPopupLimitForClass(const std::string& c) {
    auto row = popupConfigForClass(c);
    return row && row->contributesToLimit;
}

// --- cooldowns -----------------------------------------------------------------------------------

std::string QVPopupManager::lastSeenKeyForClass(const std::string& popupClass) {
    const QVPopupDescriptor* d = popupClassNamed(popupClass);
    const std::string eventId = d && d->eventId ? d->eventId() : std::string("none");
    // Class "Sale" with event "42" gives "Sale_popup_last_seen_time_with_event_id_42"; without an
    // eventId function the ending is "none".
    return popupClass + kLastSeenMarker + eventId;
}

bool QVPopupManager::cooldownInEffectForPopupClass(const std::string& popupClass) const {
    // Stands for never seen: a billion seconds outlasts any cooldown below about 277,000 hours.
    double elapsed = 1e9;
    if (auto stored = platform::UserDefaults::standard().objectForKey(lastSeenKeyForClass(popupClass)); stored && stored->isDate())
        elapsed = platform::Clock::shared()->wallTime() - stored->as<platform::Date>()->unixTime();
    // The last second of the cooldown still holds the popup back.
    return elapsed <= static_cast<double>(popupCooldownHoursForClass(popupClass)) * 60 * 60;
}

void QVPopupManager::clearAllCooldowns() {
    auto& defaults = platform::UserDefaults::standard();
    std::vector<std::string> keys;
    // Matches the marker anywhere in the key, so times of past events and unregistered classes go
    // too. Keys are gathered first to keep removals out of the walk.
    for (const auto& [key, value] : defaults.dictionaryRepresentation())
        if (key.find(kLastSeenMarker) != std::string::npos) keys.push_back(key);
    for (const auto& key : keys) defaults.removeObject(key);
    defaults.synchronize();
}

// --- the start-up list ---------------------------------------------------------------------------

bool QVPopupManager::displayedLoginPopupsForCurrentWorld() const { return worldsBuilt_.count(world()) != 0; }
void QVPopupManager::setDisplayedLoginPopupsForCurrentWorld() { worldsBuilt_.insert(world()); }

void QVPopupManager::showPopupsOnStartup(const std::vector<std::string>& popupClasses) {
    if (displayedLoginPopupsForCurrentWorld()) return;
    // Marked before the list is built, so even an empty result counts and coming back to this
    // world does not build it again.
    setDisplayedLoginPopupsForCurrentWorld();
    std::vector<QVQueuedPopup> list;
    for (const auto& name : popupClasses) {
        const QVPopupDescriptor* d = popupClassNamed(name);
        if (!d) {
            platform::logInfo("QVPopupManager: start-up popup %s is not registered, skipped", name.c_str());
            continue;
        }
        if (d->shouldShowLoginPopup && d->shouldShowLoginPopup()) list.push_back({name, {}});
    }
    // Requests made before the list was built join it here and face the same ranking, filter and
    // cap.
    list.insert(list.end(), runtime_.begin(), runtime_.end());
    runtime_.clear();

    auto byPriority = [](const QVQueuedPopup& a, const QVQueuedPopup& b) {
        return popupPriorityForClass(a.popupClass) < popupPriorityForClass(b.popupClass);
    };
    // Lower numbers come first and so survive the cap; equal ones keep their order, start-up
    // classes ahead of runtime requests.
    std::stable_sort(list.begin(), list.end(), byPriority);
    const std::int32_t lvl = level();
    // Filtering comes before the cap, so a popup held back by level or cooldown uses up no place.
    std::erase_if(list, [&](const QVQueuedPopup& p) {
        return minLevelToShowPopupForClass(p.popupClass) > lvl || cooldownInEffectForPopupClass(p.popupClass);
    });

    std::int32_t limit = loginPopupLimit ? loginPopupLimit() : [] {
        auto props = QVSharedGameProperties::current();
        return props ? props->loginPopupLimit : 0;
    }();
    // A missing or zero limit still lets one counting popup through.
    limit = std::max(limit, 1);
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!contributesToPopupLimitForClass(it->popupClass)) continue;
        // The cut falls at the first counting popup past the limit and takes everything behind it.
        // With limit 2 and counting A, B, C, the list A, x, B, y, C, z keeps A, x, B, y.
        if (limit == 0) {
            list.erase(it, list.end());
            break;
        }
        --limit;
    }
    // Priority chose which popups stay; display order now decides when each is shown, with ties
    // left in priority order.
    std::stable_sort(list.begin(), list.end(), [](const QVQueuedPopup& a, const QVQueuedPopup& b) {
        return popupDisplayOrderForClass(a.popupClass) < popupDisplayOrderForClass(b.popupClass);
    });
    // Replaces the queue, so entries left over from another world's list are dropped.
    pending_ = std::move(list);
    platform::logInfo("QVPopupManager: %zu start-up popups to show", pending_.size());
}

// --- run time ------------------------------------------------------------------------------------

void QVPopupManager::showPopup(const std::string& popupClass, const platform::Value& data) {
    const QVQueuedPopup popup{popupClass, data};
    // Equal means same class and same data, so one class can wait twice with different data.
    if (std::find(runtime_.begin(), runtime_.end(), popup) != runtime_.end()) return;
    if (std::find(pending_.begin(), pending_.end(), popup) != pending_.end()) return;
    platform::logInfo("QVPopupManager: %s queued", popupClass.c_str());
    runtime_.push_back(popup);
}

void QVPopupManager::showPopupAllowingToQueueWhilePopupsShown(const std::string& popupClass, const platform::Value& data) {
    // While the flag is set the request is dropped, not kept for later.
    if (!popupShown_) showPopup(popupClass, data);
}

void QVPopupManager::onPreRender(const std::shared_ptr<QVEvent>&) {
    // Returning before the flag is touched keeps popupShown_ true for as long as the popup's
    // dialog stays open.
    if (XKDialogManager::sharedDialogManager()->areDialogsOpen()) return;
    if (!displayedLoginPopupsForCurrentWorld()) {
        popupShown_ = false;
        return;
    }
    std::optional<QVQueuedPopup> taken;
    if (!pending_.empty()) {
        taken = pending_.front();
        pending_.erase(pending_.begin());
    } else if (!runtime_.empty()) {
        taken = runtime_.front();
        runtime_.erase(runtime_.begin());
        // Start-up entries passed these checks when their list was built; runtime ones are checked
        // when their turn comes. One that fails is discarded, and the next entry waits for another
        // frame.
        if (cooldownInEffectForPopupClass(taken->popupClass) || level() < minLevelToShowPopupForClass(taken->popupClass))
            taken.reset();
    }
    // Looked up only now, so a class unregistered while its popup waited is dropped below.
    const QVPopupDescriptor* d = taken ? popupClassNamed(taken->popupClass) : nullptr;
    if (taken && (!d || !d->showPopupWithData)) {
        platform::logInfo("QVPopupManager: popup %s is not registered, dropped", taken->popupClass.c_str());
        taken.reset();
    }
    if (!taken) {
        popupShown_ = false;
        return;
    }
    // Copied: showing may register or replace descriptors.
    const auto show = d->showPopupWithData;
    show(taken->data);
    auto& defaults = platform::UserDefaults::standard();
    // Wall time is stored because the cooldown must keep counting between runs. The key is built
    // after showing, with the event id as it is then.
    defaults.setObject(lastSeenKeyForClass(taken->popupClass), platform::Value(platform::Date::fromUnix(platform::Clock::shared()->wallTime())));
    defaults.synchronize();
    popupShown_ = true;
}

// Registered descriptors and stored last-seen times stay; clearAllCooldowns removes the latter.
void QVPopupManager::reset() {
    pending_.clear();
    runtime_.clear();
    worldsBuilt_.clear();
    popupShown_ = false;
    currentLevel = nullptr;
    currentWorldId = nullptr;
    loginPopupLimit = nullptr;
}
