#pragma once
// Schedules the popups the game opens by itself so they never pile up: a start-up list built
// once per world (ranked, filtered and capped by the "login_popup_config" table), popups asked
// for at run time, one shown per frame and only while no dialog is open, each held back for its
// cooldown after it was last shown. Popup classes belong to the features: they register a
// descriptor under their class name.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class QVEvent;
class QVLoginPopupConfigStaticObject;

// What a popup class answers.
struct QVPopupDescriptor {
    std::string className;
    // The key of its row in the configuration table.
    std::string popupName;
    // Makes the popup's dialog and shows it.
    std::function<void(const platform::Value& data)> showPopupWithData;
    // Optional: the event or offer instance, so a new one starts a fresh cooldown.
    std::function<std::string()> eventId;
    // Optional: whether it wants to join the start-up list now (required of start-up classes).
    std::function<bool()> shouldShowLoginPopup;
};

struct QVQueuedPopup {
    std::string popupClass;
    platform::Value data;  // null: no data
    bool operator==(const QVQueuedPopup& other) const { return popupClass == other.popupClass && data == other.data; }
};

class QVPopupManager : public platform::Object {
    PLATFORM_CLASS(QVPopupManager)
public:
    static constexpr const char* kLastSeenKeyFormat = "%s_popup_last_seen_time_with_event_id_%s";
    static std::shared_ptr<QVPopupManager> sharedInstance();
    QVPopupManager() = default;

    // Registering a class name again replaces its descriptor.
    static void registerPopupClass(QVPopupDescriptor descriptor);
    static void unregisterPopupClass(const std::string& className);
    static const QVPopupDescriptor* popupClassNamed(const std::string& className);

    // Builds the start-up list once per world; unregistered names are skipped and logged.
    void showPopupsOnStartup(const std::vector<std::string>& popupClasses);
    // Queues a runtime popup unless an equal one waits already.
    void showPopup(const std::string& popupClass, const platform::Value& data = {});
    // As showPopup, but only while no popup is shown.
    void showPopupAllowingToQueueWhilePopupsShown(const std::string& popupClass, const platform::Value& data = {});
    void onPreRender(const std::shared_ptr<QVEvent>& event);

    bool cooldownInEffectForPopupClass(const std::string& popupClass) const;
    bool displayedLoginPopupsForCurrentWorld() const;
    void setDisplayedLoginPopupsForCurrentWorld();

    static std::shared_ptr<QVLoginPopupConfigStaticObject> popupConfigForClass(const std::string& popupClass);
    static std::int32_t popupPriorityForClass(const std::string& popupClass);
    static std::int32_t popupDisplayOrderForClass(const std::string& popupClass);
    static std::int32_t minLevelToShowPopupForClass(const std::string& popupClass);
    static float popupCooldownHoursForClass(const std::string& popupClass);
    static bool contributesToPopupLimitForClass(const std::string& popupClass);
    static std::string lastSeenKeyForClass(const std::string& popupClass);
    static void clearAllCooldowns();

    const std::vector<QVQueuedPopup>& pendingPopupsToShow() const { return pending_; }
    const std::vector<QVQueuedPopup>& runtimePopupsQueued() const { return runtime_; }
    bool popupShown() const { return popupShown_; }

    // Where the local player's level and world come from (the local player unless replaced).
    std::function<std::int32_t()> currentLevel;
    std::function<std::int32_t()> currentWorldId;
    // The start-up cap (the shared game property unless replaced).
    std::function<std::int32_t()> loginPopupLimit;

    // Tests: empties the lists and the worlds built, restores the sources.
    void reset();

private:
    std::int32_t level() const;
    std::int32_t world() const;
    std::vector<QVQueuedPopup> pending_;
    std::vector<QVQueuedPopup> runtime_;
    bool popupShown_ = false;
    std::set<std::int32_t> worldsBuilt_;
};
