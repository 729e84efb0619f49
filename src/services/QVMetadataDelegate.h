/*
 * Declares two routes for a server reply. QVServicesCommon hands the whole dictionary to a list of
 * callbacks, while QVMetadataDelegate takes the metadata part, updates the game and turns it into
 * a QVMsgMetadataDownloadedEvent. The delegate reaches game code through the assignable hooks of
 * QVMetadataHost, so hooks should be set before the first reply arrives: a value that comes while
 * its hook is empty is not delivered later.
 */
#pragma once
// Reply fan-out to the model classes, and the metadata handler that applies every reply's
// "metadata" and answers the service manager's questions about the game.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"
#include "scenegraph/QVEvent.h"
#include "services/QVCommand.h"

namespace qvservicetype {
// Handed through to the receivers unchanged; handleResponseWithDictionary uses this one when the
// caller names no type.
inline constexpr int kOrdinary = 0;
inline constexpr int kLoadGame = 1;
inline constexpr int kPlayerSync = 2;
inline constexpr int kFinishTutorial = 3;
inline constexpr int kGetMapData = 4;
}  // namespace qvservicetype

class QVServicesCommon {
public:
    // A model class's class-side notifyDataDownloaded(dictionary, serviceType).
    using Receiver = std::function<void(const platform::Value& dictionary, int serviceType)>;
    // Replaces the whole list rather than adding to it. A call made from inside a receiver takes
    // effect with the next reply.
    static void setClassesForNotifyDataDownloaded(std::vector<Receiver> receivers);
    static void handleResponseWithDictionary(const platform::Value& dictionary, int serviceType = qvservicetype::kOrdinary);
};

class QVMsgGameLoadedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgGameLoadedEvent)
public:
    // The event type is the caller's choice here, unlike the metadata event, whose type is fixed.
    QVMsgGameLoadedEvent(std::string type, platform::Value r) : QVEvent(std::move(type)), results(std::move(r)) {}
    platform::Value results;
};

class QVMsgMetadataDownloadedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgMetadataDownloadedEvent)
public:
    static constexpr const char* kType = "qvMsgMetadataDownloaded";
    QVMsgMetadataDownloadedEvent(platform::Value d, bool authenticate) : QVEvent(kType), dict(std::move(d)), isAuthenticateCall(authenticate) {}
    platform::Value dict;
    // Lets a listener tell the login reply, delivered after the post-login event, from an ordinary
    // one.
    bool isAuthenticateCall = false;
};

// What the metadata handler reaches of the game until those classes exist.
struct QVMetadataHost {
    static std::function<void(const platform::ObjectPtr& user)>& userHandler();          // "user" (a QVUser)
    static std::function<void(const platform::ObjectPtr& info)>& userInfoHandler();      // "user_info" (a QVUserInfo)
    static std::function<std::optional<std::string>()>& appStoreUrlSource();            // the shared game properties
    static std::function<std::string()>& loadingDetailsSource();
    static std::function<void()>& restartGame();
    static std::function<std::string()>& adTrackingIdSource();
};

class QVMetadataDelegate : public platform::Object, public CommandQueueMetadataDelegate, public XKServicesDelegate {
    PLATFORM_CLASS(QVMetadataDelegate)
public:
    static constexpr const char* kPostLoginEvent = "qvMsgPostLogin";
    static constexpr const char* kDefaultStoreURL = "https://store.qv.invalid/app/qv";

    // Created on the first call and kept for the life of the process.
    static std::shared_ptr<QVMetadataDelegate> sharedInstance();

    void handleMetadata(const platform::Value& metadata, bool isAuthenticateCall) override;
    void onPostLogin(const std::shared_ptr<QVEvent>& event);
    void broadcastMetadata();
    // Null until the first metadata dictionary has arrived. The reference is to the member itself,
    // which the next reply replaces, so copy the pointer to keep an event.
    const std::shared_ptr<QVMsgMetadataDownloadedEvent>& event() const { return event_; }

    std::string gameName() override;
    std::string clientBuild() override;
    std::string clientVersion() override;
    std::string loadingDetails() override;
    std::string appStoreURL() override;
    void restartGameBecauseServerDown() override;
    bool gameSupportsRestartOnGameDown() override { return true; }
    void gameDidGoDown() override;
    std::string adTrackingId();

private:
    // Runs once, from sharedInstance; a second run would add the post-login listener again.
    void init();
    std::shared_ptr<QVMsgMetadataDownloadedEvent> event_;
};
