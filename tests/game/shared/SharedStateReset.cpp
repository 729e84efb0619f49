// Every case of this program starts from the same process, whatever ran before it: after each
// case the shared objects a case may have replaced or filled are put back as a fresh process has
// them, so that the cases pass alone, in their CTest batches, whole and shuffled.
#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <optional>
#include <vector>

#include "game/commands/QVLoadGameCommand.h"
#include "game/commerce/QVAdsManager.h"
#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/core/QVPopupRequest.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/devtools/QVTestScene.h"
#include "game/goals/QVGoalShowMe.h"
#include "game/hud/QVHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/map/QVCamera.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVHexLayers.h"
#include "game/mapview/QVIsoOverlays.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapLayerContext.h"
#include "game/mapview/QVMapMenus.h"
#include "game/model/QVArmyTemplates.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVChatLinks.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVExternalServices.h"
#include "game/session/QVGameCommon.h"
#include "game/session/QVSocialNetworkAccount.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameScene.h"
#include "game/social/QVBookmarks.h"
#include "game/social/QVSocialNetworkClient.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVKeyboardObserver.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTextField.h"
#include "kit/QVLocalData.h"
#include "kit/QVTimerManager.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/XKGlobalStorageManager.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/XKSession.h"
#include "kit/XKUUID.h"
#include "kit/XKVelmoroKitSettings.h"
#include "kit/assets/XKImageLookup.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDialog.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/GameCenter.h"
#include "platform/LaunchOptions.h"
#include "platform/Locale.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Store.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVEmitterManager.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPAudioEngine.h"
#include "services/QVCommand.h"
#include "services/QVMetadataDelegate.h"
#include "services/RGServerResult.h"
#include "services/XKServerCommandSettings.h"
#include "services/XKStaticObject.h"

namespace {

// Puts back, after each case, the slots a case may fill (hooks, hosts, handlers, settings) as the
// process held them before the first case.
class Slots {
public:
    // For accessors that return a reference to the slot itself. The closure holds that reference
    // and a copy of the present value, so the slot must live as long as the program. An accessor
    // returning by value doesn't bind here and needs the overload with a setter.
    template <class T>
    void keep(T& slot) {
        restores_.push_back([&slot, saved = slot] { slot = saved; });
    }
    // For values reached through a getter and a setter. The value is taken by copy when keep is
    // called, so later changes behind the getter don't reach what is saved.
    template <class T, class Set>
    void keep(T saved, Set set) {
        restores_.push_back([saved = std::move(saved), set] { set(saved); });
    }
    // Runs the closures in the order they were kept and leaves the list as it is, so the same
    // saved values can be put back after one case after another.
    void restore() const {
        for (const auto& r : restores_) r();
    }

private:
    std::vector<std::function<void()>> restores_;
};

class SharedStateReset : public ::testing::EmptyTestEventListener {
public:
    // GoogleTest calls this once, before the first case, when no case has yet replaced anything. A
    // new slot that cases may fill belongs here if it has no reset of its own in OnTestEnd.
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        slots_.keep(platform::Device::current(), &platform::Device::setCurrent);
        slots_.keep(platform::LaunchOptions::current(), &platform::LaunchOptions::setCurrent);
        slots_.keep(platform::Paths::dataDir(), &platform::Paths::setDataDir);
        slots_.keep(platform::Paths::userStateDir(), &platform::Paths::setUserStateDir);
        // A default-constructed std::locale is a copy of the global locale at that moment, so this
        // saves the one the process started with.
        slots_.keep(std::locale(), [](const std::locale& l) { std::locale::global(l); });
        // From here on the accessors hand out the slots themselves, so no setter is needed.
        slots_.keep(QVPopupRequest::handler());
        slots_.keep(QVLoadGameClientInfo::shared());
        slots_.keep(QVHUDProviders::shared());
        slots_.keep(QVGoalShowMeHost::current());
        slots_.keep(QVRewardMenuFlags::dailyRewardMenuShown());
        slots_.keep(QVRewardMenuFlags::guildGiftMenuShown());
        slots_.keep(QVChatManager::errorPresenter());
        slots_.keep(QVCommandHost::connectionManager());
        slots_.keep(QVCommandHost::blockingOverlay());
        slots_.keep(QVCommandHost::presenter());
        slots_.keep(QVConnectionManagerHost::gameProperties());
        slots_.keep(QVConnectionManagerHost::game());
        slots_.keep(QVConnectionManagerHost::alertPresenter());
        slots_.keep(QVMetadataHost::userHandler());
        slots_.keep(QVMetadataHost::userInfoHandler());
        slots_.keep(QVMetadataHost::appStoreUrlSource());
        slots_.keep(QVMetadataHost::loadingDetailsSource());
        slots_.keep(QVMetadataHost::restartGame());
        slots_.keep(QVMetadataHost::adTrackingIdSource());
    }

    // GoogleTest calls this after the fixture has been torn down and destroyed, so a fixture's own
    // clean-up has already run. The order of the groups matters: what holds on to other objects is
    // released before those objects are.
    void OnTestEnd(const ::testing::TestInfo&) override {
        // The screens first: open dialogs and queued popups hold on to the model and the game.
        auto dialogs = XKDialogManager::sharedDialogManager();
        // Dismissed without animation, because nothing runs frames between two cases to bring one
        // to its end.
        dialogs->dismissAllDialogsWithAnimations(false);
        // The manager is shared and outlives the case, so it must not keep the case's view as its
        // parent.
        dialogs->setParentView(nullptr);
        QVPopupManager::sharedInstance()->reset();
        QVHUDStack::resetSharedInstanceForTesting();
        QVKeyboardObserver::sharedInstance()->reset();
        platform::ui::Keyboard::shared().reset();
        platform::ui::Animator::shared().reset();
        // These switches act on whole classes, not on single controls. One left on would make the
        // controls of the next case ignore input, far from the case that set it.
        QVButton::setAllDisabled(false, {});
        QVCollectionViewCell::setAllDisabled(false, std::nullopt);
        QVCollectionView::setScrollDisabledForAll(false);
        QVSlider::setAllDisabled(false, {});
        QVTextField::setAllDisabled(false);
        QVEmitterManager::sharedInstance().removeAllEmittersForTesting();
        // The map's menu makers and layers.
        QVMapMenuOpener::reset();
        QVMapLayerContext::reset();
        QVIsoWorldHost::reset();
        QVIsoOverlayFactory::reset();
        QVTile::resetDirtyRectangle();
        QVCamera::setActiveCamera(nullptr);

        // The game and the player, and the requests a case queued and never sent.
        for (const auto& dispatch : {ServiceManager::mainDispatch(), ServiceManager::worldDominationDispatch()})
            for (const auto& batch : dispatch->operations()) batch->cancel();
        // By now the queued batches are cancelled, so none of them is left waiting to be sent on
        // behalf of a game and player that are about to go.
        QVGame::setSharedInstanceForTesting({});
        QVGameCommon::setSharedInstance(nullptr);
        QVChatManager::setSharedInstance({});
        QVSocialNetworkAccount::setShared(nullptr);
        QVLocalSocialNetworkClient::local().resetForTesting();
        QVPlayerCommon::setLocalPlayerCommon({});
        QVUserInfo::setSharedInstance(nullptr);
        // The player is held in two places: the local player of QVPlayerCommon, cleared above, and
        // the record in RGGameInformation. Clearing just one would leave the next case with half a
        // log-in.
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
        QVSharedGameProperties::resetSharedInstance();
        QVServicesCommon::setClassesForNotifyDataDownloaded({});
        QVUtilsCommon::setHooks({});
        QVCommerceReceipt::resetForTesting();
        RGRustgateManager::sharedInstance()->resetForTesting();
        // The sender is taken away as well as the manager's state, so that a sender given by one
        // case doesn't receive the commands of the next.
        RGRustgateManager::sharedInstance()->setSenderForTesting(nullptr);
        QVCommerceProductManager::resetForTesting();
        QVAdsManager::sharedInstance()->resetForTesting();
        QVArmyTemplates::resetForTesting();
        QVBookmarks::resetForTesting();
        qvlinks::resetGuildLinkFormForTesting();
        QVAbstractAudio::setAudioClass(nullptr);
        QVMedia::resetForTesting();
        SPAudioEngine::resetForTesting();
        QVTimerManager::setTimerManager({});
        // What a process does once: the cross-promotion's request, the ambience, the reports.
        QVPlayer::resetXPromoRequestedForTesting();
        QVGameScene::resetAmbienceStartedForTesting();
        QVPropRenderer::resetWorldInfoMissingReportForTesting();
        QVTestScene::resetLoadTimeReportedForTesting();
        // Static objects and query results are cached for the whole process. Without this a case
        // could be answered from data that an earlier case loaded.
        XKStaticObject::clearObjectAndQueryCache();

        // The kit's settings, stores, configurations and log.
        XKConfigurationIndex::setSharedIndex(nullptr);
        XKImageLookup::setSharedImageLookup(nullptr);
        XKDeviceUIAdjustment::setFileProbe(nullptr);
        XKDeviceUIAdjustment::clearImageCache();
        XKGlobalStorageManager::resetShared();
        XKSession::resetShared();
        XKServerConfig::resetShared();
        XKVelmoroKitSettings::resetShared();
        XKServerCommandSettings::setShared(nullptr);
        XKUUID::resetProcessState();
        QVLocalData::setUserDefaults(nullptr);

        // The platform: log, clock, loop, files, and the slots above.
        // The log stays, as in the client from its start: made later, it would take over the log
        // sink a case has set.
        XKLog::sharedLog();
        // Comes after the log is made, because making the log takes over the sink. The other way
        // round, the first case's end would leave the log's own sink in place.
        platform::setLogSink(nullptr);
        platform::setPreferredLanguagesForTesting(std::nullopt);
        // A loop or clock that a case installed must not drive or time the next one.
        platform::MainLoop::setMain(nullptr);
        platform::Clock::setShared(nullptr);
        platform::UserDefaults::resetStandard();
        platform::LocalStore::setShared(nullptr);
        platform::Pasteboard::resetProcessState();
        // Set to a definite value instead of being reset: a case starts online, even if the one
        // before it went offline.
        platform::Reachability::shared()->setReachable(true);
        platform::PaymentQueue::defaultQueue().reset();
        platform::GameCenter::shared().reset();
        platform::Bundle::resetMain();
        // Last on purpose: if one of the resets above touches a kept slot, the value saved at
        // program start still wins.
        slots_.restore();
    }

private:
    // Filled once at program start and read after each case. GoogleTest owns the listener, so this
    // lives until the program ends.
    Slots slots_;
};

// The constant exists for its initialiser, which adds the listener before main runs, so linking
// this file in is enough. GoogleTest takes ownership of an appended listener, hence the new
// without a delete.
[[maybe_unused]] const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SharedStateReset);
    return true;
}();

}  // namespace
