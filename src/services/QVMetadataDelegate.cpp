/*
 * Applies the metadata of replies to the game's shared state and announces it as an event. The
 * first call of sharedInstance makes the delegate and installs it on the service manager and as a
 * post-login listener. handleMetadata updates player, user and server time, then stores an event
 * in event_, which goes out at once for an ordinary reply and waits for onPostLogin after an
 * authenticate call. Separately, handleResponseWithDictionary passes whole replies to registered
 * receivers. What the game must supply comes through the QVMetadataHost hooks, which are tested
 * before use because they start empty.
 */
#include "services/QVMetadataDelegate.h"

#include <mutex>

#include "scenegraph/QVBroadcaster.h"
#include "kit/QVTimerManager.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "services/RGServerResult.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVMsgGameLoadedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgMetadataDownloadedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMetadataDelegate, platform::Object)

namespace {
// A static inside the function is built on first use, so registration works even during the
// start-up of other static objects.
std::vector<QVServicesCommon::Receiver>& receivers() {
    static std::vector<QVServicesCommon::Receiver> r;
    return r;
}

// The class is looked up by its registered name, which avoids a dependency on its header. An
// unregistered name gives false, so the value is then ignored.
bool isKindOfNamed(const Value& v, const char* className) {
    if (!v.isObject() || !v.object()) return false;
    const platform::ClassInfo* info = platform::ClassRegistry::shared().find(className);
    return info && v.object()->isKindOf(*info);
}
}  // namespace

void QVServicesCommon::setClassesForNotifyDataDownloaded(std::vector<Receiver> list) { receivers() = std::move(list); }

void QVServicesCommon::handleResponseWithDictionary(const Value& dictionary, int serviceType) {
    // A copy: a receiver may register the list again (a restart of the game).
    const auto list = receivers();
    // An empty receiver is skipped, since calling an empty std::function throws.
    for (const auto& r : list)
        if (r) r(dictionary, serviceType);
}

// Returns the hook itself by reference, so the game installs its handler by assignment; the hooks
// below work the same way.
std::function<void(const platform::ObjectPtr&)>& QVMetadataHost::userHandler() {
    static std::function<void(const platform::ObjectPtr&)> f;
    return f;
}
std::function<void(const platform::ObjectPtr&)>& QVMetadataHost::userInfoHandler() {
    static std::function<void(const platform::ObjectPtr&)> f;
    return f;
}
std::function<std::optional<std::string>()>& QVMetadataHost::appStoreUrlSource() {
    static std::function<std::optional<std::string>()> f;
    return f;
}
std::function<std::string()>& QVMetadataHost::loadingDetailsSource() {
    static std::function<std::string()> f;
    return f;
}
std::function<void()>& QVMetadataHost::restartGame() {
    static std::function<void()> f;
    return f;
}
std::function<std::string()>& QVMetadataHost::adTrackingIdSource() {
    static std::function<std::string()> f;
    return f;
}

std::shared_ptr<QVMetadataDelegate> QVMetadataDelegate::sharedInstance() {
    static std::shared_ptr<QVMetadataDelegate> shared = [] {
        // init is a separate step because it hands out shared pointers to the object, which needs
        // make_shared to have finished.
        auto d = std::make_shared<QVMetadataDelegate>();
        d->init();
        return d;
    }();
    return shared;
}

void QVMetadataDelegate::init() {
    auto self = sharedAs<QVMetadataDelegate>();
    auto manager = ServiceManager::sharedInstance();
    manager->metadataDelegate = std::static_pointer_cast<CommandQueueMetadataDelegate>(self);
    manager->delegate = std::static_pointer_cast<XKServicesDelegate>(self);
    QVBroadcaster::sharedInstance().addEventListener(&QVMetadataDelegate::onPostLogin, self, kPostLoginEvent);
}

void QVMetadataDelegate::handleMetadata(const Value& metadata, bool isAuthenticateCall) {
    // Anything but a dictionary leaves the game state and the stored event as they were.
    if (!metadata.isDictionary()) return;
    // The state is updated before the event is dispatched below, so listeners already find the new
    // player, user and time.
    if (const Value* player = metadata.find("player"); player && RGGameInformation::isPlayerRecord(*player))
        RGGameInformation::sharedInstance()->updateUserWithPlayer(player->object());
    if (const Value* user = metadata.find("user"); user && isKindOfNamed(*user, "QVUser") && QVMetadataHost::userHandler())
        QVMetadataHost::userHandler()(user->object());
    if (const Value* info = metadata.find("user_info"); info && isKindOfNamed(*info, "QVUserInfo") && QVMetadataHost::userInfoHandler())
        QVMetadataHost::userInfoHandler()(info->object());
    if (const Value* t = metadata.find("server_time"); t && t->isNumber())
        if (auto timers = QVTimerManager::timerManager()) timers->updateServerTime(t->intValue());
    // Replaces the event of the previous reply; with isAuthenticateCall true it is just stored
    // here, and broadcastMetadata sends it later.
    event_ = std::make_shared<QVMsgMetadataDownloadedEvent>(metadata, isAuthenticateCall);
    if (!isAuthenticateCall) QVBroadcaster::sharedInstance().dispatchEvent(event_);
}

void QVMetadataDelegate::onPostLogin(const std::shared_ptr<QVEvent>&) { broadcastMetadata(); }

void QVMetadataDelegate::broadcastMetadata() {
    // The local pointer keeps the event alive if a listener causes handleMetadata to replace
    // event_ during the dispatch. The event stays stored, so a second call sends it again.
    if (auto e = event_) QVBroadcaster::sharedInstance().dispatchEvent(e);
}

std::string QVMetadataDelegate::gameName() {
    const Value* v = platform::Bundle::main().infoDictionary().find("CFBundleName");
    return v && v->isString() ? v->string() : std::string();
}
std::string QVMetadataDelegate::clientBuild() { return platform::Bundle::main().buildVersion(); }
std::string QVMetadataDelegate::clientVersion() { return platform::Bundle::main().shortVersion(); }
std::string QVMetadataDelegate::loadingDetails() {
    return QVMetadataHost::loadingDetailsSource() ? QVMetadataHost::loadingDetailsSource()() : std::string();
}
std::string QVMetadataDelegate::appStoreURL() {
    // A missing hook, no value and an empty string all fall through to the default address.
    if (QVMetadataHost::appStoreUrlSource())
        if (auto url = QVMetadataHost::appStoreUrlSource()(); url && !url->empty()) return *url;
    return kDefaultStoreURL;
}
void QVMetadataDelegate::restartGameBecauseServerDown() {
    if (QVMetadataHost::restartGame()) QVMetadataHost::restartGame()();
}
void QVMetadataDelegate::gameDidGoDown() {
    // The connection manager is held weakly; once it is gone the call does nothing.
    if (auto m = QVCommandHost::connectionManager().lock()) m->gameDidGoDown();
}
std::string QVMetadataDelegate::adTrackingId() {
    return QVMetadataHost::adTrackingIdSource() ? QVMetadataHost::adTrackingIdSource()() : std::string();
}
