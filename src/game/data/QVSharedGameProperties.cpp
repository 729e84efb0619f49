/*
 * Holds the one set of server-sent tuning values that the client shares, and lists its members for
 * the object coding. A received object is handed to sharedGamePropertiesDownloaded, which puts it
 * in a file-local slot; sharedInstance and current read it back from there. The functions that
 * touch the slot take the same mutex first, and they hand out shared pointers, so a reader keeps
 * its object even when a later log-in replaces it. registerClass stands apart from the slot and
 * makes the class known to the class registry.
 */
#include "game/data/QVSharedGameProperties.h"

#include <mutex>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
// Names every data member of the class, one line each and in the order the header declares them,
// so the two lists can be compared side by side. A member added to the header needs a line here
// too, or the class description won't know it. The differing types are stated in the header alone.
void describeQVSharedGameProperties(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVSharedGameProperties, playerSyncInterval);
    XK_PROPERTY(i, QVSharedGameProperties, mapSyncInterval);
    XK_PROPERTY(i, QVSharedGameProperties, wdInfoSyncInterval);
    XK_PROPERTY(i, QVSharedGameProperties, clientMapCacheSegmentSize);
    XK_PROPERTY(i, QVSharedGameProperties, clientMapCachedSegments);
    XK_PROPERTY(i, QVSharedGameProperties, clientUplinkHeartbeatTime);
    XK_PROPERTY(i, QVSharedGameProperties, clientUplinkReconnectionTime);
    XK_PROPERTY(i, QVSharedGameProperties, clientUplinkReconnectionAttempts);
    XK_PROPERTY(i, QVSharedGameProperties, chatHistoryLength);
    XK_PROPERTY(i, QVSharedGameProperties, clientUplinkUseExponentialBackoff);
    XK_PROPERTY(i, QVSharedGameProperties, enableCerod);
    XK_PROPERTY(i, QVSharedGameProperties, floatingTextRiseRate);
    XK_PROPERTY(i, QVSharedGameProperties, floatingTextFadeStartTime);
    XK_PROPERTY(i, QVSharedGameProperties, floatingTextFadeTime);
    XK_PROPERTY(i, QVSharedGameProperties, floatingTextScaleTime);
    XK_PROPERTY(i, QVSharedGameProperties, floatingTextStartScale);
    XK_PROPERTY(i, QVSharedGameProperties, resourceHarvestFloatingTextRiseRate);
    XK_PROPERTY(i, QVSharedGameProperties, resourceHarvestFloatingTextFadeStartTime);
    XK_PROPERTY(i, QVSharedGameProperties, resourceHarvestFloatingTextFadeTime);
    XK_PROPERTY(i, QVSharedGameProperties, resourceHarvestFloatingTextScaleTime);
    XK_PROPERTY(i, QVSharedGameProperties, resourceHarvestFloatingTextStartScale);
    XK_PROPERTY(i, QVSharedGameProperties, resourceHarvestInterval);
    XK_PROPERTY(i, QVSharedGameProperties, battleAnimTurnTime);
    XK_PROPERTY(i, QVSharedGameProperties, postBattleTime);
    XK_PROPERTY(i, QVSharedGameProperties, showMeGoalGrowlTextSeconds);
    XK_PROPERTY(i, QVSharedGameProperties, peakHeightFactor);
    XK_PROPERTY(i, QVSharedGameProperties, tapZoomLevel);
    XK_PROPERTY(i, QVSharedGameProperties, interactableZoomLevel);
    XK_PROPERTY(i, QVSharedGameProperties, longDistanceBattle);
    XK_PROPERTY(i, QVSharedGameProperties, shortDistanceBattle);
    XK_PROPERTY(i, QVSharedGameProperties, occupyNextBattle);
    XK_PROPERTY(i, QVSharedGameProperties, flusteredPenaltyCoefficient);
    XK_PROPERTY(i, QVSharedGameProperties, shortBattleOffenderDeathPercent);
    XK_PROPERTY(i, QVSharedGameProperties, shortBattleDefenderDeathPercent);
    XK_PROPERTY(i, QVSharedGameProperties, invasionsPopupMaxReportAgeHours);
    XK_PROPERTY(i, QVSharedGameProperties, shortBattleRounds);
    XK_PROPERTY(i, QVSharedGameProperties, maxStoredBattleReports);
    XK_PROPERTY(i, QVSharedGameProperties, maxStoredGuildBattleReports);
    XK_PROPERTY(i, QVSharedGameProperties, newPlayerImmunityMaxTowns);
    XK_PROPERTY(i, QVSharedGameProperties, sensorTowerLevelDestroyedDeduction);
    XK_PROPERTY(i, QVSharedGameProperties, unitTravelSpeedScalar);
    XK_PROPERTY(i, QVSharedGameProperties, goldToValueRatio);
    XK_PROPERTY(i, QVSharedGameProperties, moneyToValueRatio);
    XK_PROPERTY(i, QVSharedGameProperties, oilToValueRatio);
    XK_PROPERTY(i, QVSharedGameProperties, ironToValueRatio);
    XK_PROPERTY(i, QVSharedGameProperties, titaniumToValueRatio);
    XK_PROPERTY(i, QVSharedGameProperties, uraniumToValueRatio);
    XK_PROPERTY(i, QVSharedGameProperties, powerToValueRatio);
    XK_PROPERTY(i, QVSharedGameProperties, destroyedBuildingResearchTimeScale);
    XK_PROPERTY(i, QVSharedGameProperties, destroyedBuildingTrainingTimeScale);
    XK_PROPERTY(i, QVSharedGameProperties, notFullResourcePatchOutputScale);
    XK_PROPERTY(i, QVSharedGameProperties, reservoirRefillTime);
    XK_PROPERTY(i, QVSharedGameProperties, maxTrainingQueueUnitCount);
    XK_PROPERTY(i, QVSharedGameProperties, commanderBonusPointsDivisor);
    XK_PROPERTY(i, QVSharedGameProperties, commanderDamageDivisor);
    XK_PROPERTY(i, QVSharedGameProperties, commanderDamageExponent);
    XK_PROPERTY(i, QVSharedGameProperties, commanderDamageHealthScalar);
    XK_PROPERTY(i, QVSharedGameProperties, commanderHealthDivisor);
    XK_PROPERTY(i, QVSharedGameProperties, commanderHealthExponent);
    XK_PROPERTY(i, QVSharedGameProperties, commanderLeadershipDivisor);
    XK_PROPERTY(i, QVSharedGameProperties, commanderLeadershipExponent);
    XK_PROPERTY(i, QVSharedGameProperties, commanderLeadershipSecondDivisor);
    XK_PROPERTY(i, QVSharedGameProperties, commanderGearDivisor);
    XK_PROPERTY(i, QVSharedGameProperties, commanderEnhanceBonusPointsScalar);
    XK_PROPERTY(i, QVSharedGameProperties, commanderFusionBonusPointBoostScalar);
    XK_PROPERTY(i, QVSharedGameProperties, commanderEnhanceBonusPointsCurrentLevel);
    XK_PROPERTY(i, QVSharedGameProperties, commanderEnhanceBonusPointsMaxLevel);
    XK_PROPERTY(i, QVSharedGameProperties, wdAttackTypeNormalStaminaLost);
    XK_PROPERTY(i, QVSharedGameProperties, wdAttackTypePowerStaminaLost);
    XK_PROPERTY(i, QVSharedGameProperties, wdInitialStamina);
    XK_PROPERTY(i, QVSharedGameProperties, wdStaminaRegenPerHour);
    XK_PROPERTY(i, QVSharedGameProperties, wdMaxDefenseLeaders);
    XK_PROPERTY(i, QVSharedGameProperties, wdMinStandingDefenseLeaders);
    XK_PROPERTY(i, QVSharedGameProperties, enableWorldDomination);
    XK_PROPERTY(i, QVSharedGameProperties, enableIapBundles);
    XK_PROPERTY(i, QVSharedGameProperties, enableGnrGoldSales);
    XK_PROPERTY(i, QVSharedGameProperties, enableOfferwall);
    XK_PROPERTY(i, QVSharedGameProperties, enableFreeGoldHudButton);
    XK_PROPERTY(i, QVSharedGameProperties, onlyShowFreeGoldHudButtonToNonspenders);
    XK_PROPERTY(i, QVSharedGameProperties, onlyShowReferFriendToNonspenders);
    XK_PROPERTY(i, QVSharedGameProperties, showBadgeBundle);
    XK_PROPERTY(i, QVSharedGameProperties, showBadgeSale);
    XK_PROPERTY(i, QVSharedGameProperties, deactivateProductValidation);
    XK_PROPERTY(i, QVSharedGameProperties, iapRemoveFailedTransactions);
    XK_PROPERTY(i, QVSharedGameProperties, iapNetworkFailureRetries);
    XK_PROPERTY(i, QVSharedGameProperties, offerwallUnlockLevel);
    XK_PROPERTY(i, QVSharedGameProperties, userSaleSuffix);
    XK_PROPERTY(i, QVSharedGameProperties, facebookConnectGoldReward);
    XK_PROPERTY(i, QVSharedGameProperties, facebookTokenRefreshDays);
    XK_PROPERTY(i, QVSharedGameProperties, kInviteGoldReward);
    XK_PROPERTY(i, QVSharedGameProperties, nameChangeCooldownDays);
    XK_PROPERTY(i, QVSharedGameProperties, joinGuildHudButtonMinLevel);
    XK_PROPERTY(i, QVSharedGameProperties, joinGuildHudButtonMaxLevel);
    XK_PROPERTY(i, QVSharedGameProperties, loginPopupLimit);
    XK_PROPERTY(i, QVSharedGameProperties, maxLeaderboardEntries);
    XK_PROPERTY(i, QVSharedGameProperties, maxRandomTimedRewardPushNotificationPerPeriod);
    XK_PROPERTY(i, QVSharedGameProperties, appiraterUsesUntilPrompt);
    XK_PROPERTY(i, QVSharedGameProperties, appiraterDaysUntilPrompt);
    XK_PROPERTY(i, QVSharedGameProperties, appiraterTimeBeforeReminding);
    XK_PROPERTY(i, QVSharedGameProperties, randomTimedRewardPushNotificationPeriodHours);
    XK_PROPERTY(i, QVSharedGameProperties, enableAlliedSpeedup);
    XK_PROPERTY(i, QVSharedGameProperties, enableInProgressSpeedup);
    XK_PROPERTY(i, QVSharedGameProperties, enableBroadcastBattleReports);
    XK_PROPERTY(i, QVSharedGameProperties, enableShareBattleReports);
    XK_PROPERTY(i, QVSharedGameProperties, enableGuildBattleReports);
    XK_PROPERTY(i, QVSharedGameProperties, enableCCHQAttack);
    XK_PROPERTY(i, QVSharedGameProperties, enableOutpostTeleport);
    XK_PROPERTY(i, QVSharedGameProperties, enableChatHistory);
    XK_PROPERTY(i, QVSharedGameProperties, enableChatInfo);
    XK_PROPERTY(i, QVSharedGameProperties, enableChatWhisper);
    XK_PROPERTY(i, QVSharedGameProperties, enableChatWhisperHistory);
    XK_PROPERTY(i, QVSharedGameProperties, encryptChatHyperlinks);
    XK_PROPERTY(i, QVSharedGameProperties, enableGuildBoosts);
    XK_PROPERTY(i, QVSharedGameProperties, enableGuildShowLastOnline);
    XK_PROPERTY(i, QVSharedGameProperties, enableRequestJoinAllGuilds);
    XK_PROPERTY(i, QVSharedGameProperties, enableForceNameChange);
    XK_PROPERTY(i, QVSharedGameProperties, enableGoalDisplayName);
    XK_PROPERTY(i, QVSharedGameProperties, enableGoalShowMe);
    XK_PROPERTY(i, QVSharedGameProperties, enableGoalTicker);
    XK_PROPERTY(i, QVSharedGameProperties, enableLeaderboardEvent);
    XK_PROPERTY(i, QVSharedGameProperties, enableGnrLeaderboard);
    XK_PROPERTY(i, QVSharedGameProperties, enablePlayerBuffs);
    XK_PROPERTY(i, QVSharedGameProperties, enableGameCenter);
    XK_PROPERTY(i, QVSharedGameProperties, useWorldTag);
    XK_PROPERTY(i, QVSharedGameProperties, enableRandomTimedReward);
    XK_PROPERTY(i, QVSharedGameProperties, enableRareRandomTimedReward);
    XK_PROPERTY(i, QVSharedGameProperties, showDataDownloadError);
    XK_PROPERTY(i, QVSharedGameProperties, enableFacebookConnect);
    XK_PROPERTY(i, QVSharedGameProperties, enableKInvite);
    XK_PROPERTY(i, QVSharedGameProperties, enableAppirater);
    XK_PROPERTY(i, QVSharedGameProperties, appStoreUrl);
    XK_PROPERTY(i, QVSharedGameProperties, helpUrl);
    XK_PROPERTY(i, QVSharedGameProperties, loginPopupUrl);
    XK_PROPERTY(i, QVSharedGameProperties, tosUrl);
}

// Guards the slot below: the pointer only, not the fields of the object it points to. A
// function-local static is built on the first call, so it is ready even while other sources still
// set up their globals. The mutex is not recursive, so code that holds it must not call
// sharedInstance or current.
std::mutex& gamePropertiesMutex() {
    static std::mutex m;
    return m;
}
// Returns a reference to the slot itself, so the caller must hold gamePropertiesMutex for as long
// as it uses the reference. Since the callers lock first, the mutex is built before the slot and,
// statics being destroyed in reverse order, outlives it at exit.
std::shared_ptr<QVSharedGameProperties>& gamePropertiesSlot() {
    static std::shared_ptr<QVSharedGameProperties> p;
    return p;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVSharedGameProperties, XKGameObject, describeQVSharedGameProperties)

QVSharedGameProperties::QVSharedGameProperties() = default;
QVSharedGameProperties::~QVSharedGameProperties() = default;

// Takes the pointer over without copying the object: a caller that keeps its own pointer still
// shares it, and changes it makes later reach the readers without a lock. The object should
// therefore be complete before it is passed in.
void QVSharedGameProperties::sharedGamePropertiesDownloaded(std::shared_ptr<QVSharedGameProperties> properties) {
    // Tested before the lock, so that null never reaches the slot this way; only
    // resetSharedInstance empties it.
    if (!properties) return;
    std::lock_guard<std::mutex> lock(gamePropertiesMutex());
    // The previous object is released inside this statement, while the mutex is held. If nobody
    // else holds it, its destructor runs here and so must not ask for the shared instance, which
    // would wait on the same mutex.
    gamePropertiesSlot() = std::move(properties);
}

// Copies the pointer under the lock, and the copy keeps the object alive after the lock is gone.
// The result is null until a first object has been handed over and again after
// resetSharedInstance, so callers test it or use current.
std::shared_ptr<QVSharedGameProperties> QVSharedGameProperties::sharedInstance() {
    std::lock_guard<std::mutex> lock(gamePropertiesMutex());
    return gamePropertiesSlot();
}

// Two calls may return different objects when a log-in reply arrives between them, so code that
// needs several values to fit together should call once and read them all from that pointer.
// Taking joinGuildHudButtonMinLevel and joinGuildHudButtonMaxLevel from two calls could pair an
// old minimum with a new maximum.
std::shared_ptr<const QVSharedGameProperties> QVSharedGameProperties::current() {
    // Built once, on the first call, and shared by all callers that find the slot empty, which is
    // why the result is const. It stays outside the slot, so sharedInstance still gives null then
    // and a caller can tell default values from received ones.
    static const auto empty = create();
    auto p = sharedInstance();
    return p ? std::shared_ptr<const QVSharedGameProperties>(p) : empty;
}

void QVSharedGameProperties::registerClass() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished, so the registration is
    // done when any call returns. If it throws, the flag stays unset and the next call tries
    // again.
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(staticClassInfo()); });
}

void QVSharedGameProperties::resetSharedInstance() {
    std::lock_guard<std::mutex> lock(gamePropertiesMutex());
    // Objects already handed out live on with their holders; only the slot gives up its share.
    // From here on sharedInstance gives null and current its default object, as before the first
    // log-in.
    gamePropertiesSlot().reset();
}
