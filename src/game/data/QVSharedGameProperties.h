/*
 * Declares the tuning values as plain public members, with static functions that store, fetch and
 * forget the one shared object. After log-in the received object is stored, and readers take the
 * fields from current() or sharedInstance(). Both can lead to the same object, but only current()
 * gives it as const. No lock guards the fields, so they are to be filled before the object is
 * shared and only read from then on.
 */
#pragma once
// The server's tuning of the client, sent with every log-in reply. One instance, the last one
// received, is shared; before the first log-in there is none and every value reads 0, false or
// empty. Number objects keep whatever number the server sent (null when it sent none).
#include <cstdint>
#include <memory>
#include <string>

#include "kit/XKGameObject.h"
#include "platform/Value.h"

class QVSharedGameProperties : public XKGameObject {
    PLATFORM_CLASS(QVSharedGameProperties)
public:
    static std::shared_ptr<QVSharedGameProperties> create() { return platform::makeObject<QVSharedGameProperties>(); }
    // Out of line: the class has some hundred members, and their set-up and clean-up would be
    // compiled again in every source that makes one.
    QVSharedGameProperties();
    ~QVSharedGameProperties() override;

    // Makes the given object the shared instance (null leaves the previous one in place).
    static void sharedGamePropertiesDownloaded(std::shared_ptr<QVSharedGameProperties> properties);
    static std::shared_ptr<QVSharedGameProperties> sharedInstance();
    // The shared instance, or a default object whose values are all 0, false or empty.
    static std::shared_ptr<const QVSharedGameProperties> current();
    // Registers the class for the object coding (once).
    static void registerClass();
    // Forgets the shared instance (tests).
    static void resetSharedInstance();

    // Being number objects, these can tell a number that was not sent, null, from a sent 0, so a
    // caller tests for null before it uses one as an interval or a size.
    platform::Value playerSyncInterval;
    platform::Value mapSyncInterval;
    platform::Value wdInfoSyncInterval;
    platform::Value clientMapCacheSegmentSize;
    platform::Value clientMapCachedSegments;
    // The initialisers of the plain numbers and bools are needed: the constructor is defaulted
    // outside the class, which counts as user-provided, so even a value-initialised object is not
    // zeroed first. Without them the default object of current() would hold indeterminate values.
    // Unlike in a number object, a 0 that the server sent looks the same here as a number it left
    // out.
    double clientUplinkHeartbeatTime = 0;
    double clientUplinkReconnectionTime = 0;
    std::int32_t clientUplinkReconnectionAttempts = 0;
    std::int32_t chatHistoryLength = 0;
    bool clientUplinkUseExponentialBackoff = false;
    bool enableCerod = false;
    platform::Value floatingTextRiseRate;
    platform::Value floatingTextFadeStartTime;
    platform::Value floatingTextFadeTime;
    platform::Value floatingTextScaleTime;
    platform::Value floatingTextStartScale;
    platform::Value resourceHarvestFloatingTextRiseRate;
    platform::Value resourceHarvestFloatingTextFadeStartTime;
    platform::Value resourceHarvestFloatingTextFadeTime;
    platform::Value resourceHarvestFloatingTextScaleTime;
    platform::Value resourceHarvestFloatingTextStartScale;
    platform::Value resourceHarvestInterval;
    double battleAnimTurnTime = 0;
    double postBattleTime = 0;
    double showMeGoalGrowlTextSeconds = 0;
    // Held as float, so a decimal is rounded to about seven significant digits: 0.1 stored here is
    // not equal to the double 0.1. Compare with a float constant or a tolerance.
    float peakHeightFactor = 0;
    float tapZoomLevel = 0;
    float interactableZoomLevel = 0;
    float longDistanceBattle = 0;
    float shortDistanceBattle = 0;
    float occupyNextBattle = 0;
    float flusteredPenaltyCoefficient = 0;
    double shortBattleOffenderDeathPercent = 0;
    double shortBattleDefenderDeathPercent = 0;
    double invasionsPopupMaxReportAgeHours = 0;
    std::int32_t shortBattleRounds = 0;
    std::int32_t maxStoredBattleReports = 0;
    std::int32_t maxStoredGuildBattleReports = 0;
    std::int32_t newPlayerImmunityMaxTowns = 0;
    std::int32_t sensorTowerLevelDestroyedDeduction = 0;
    float unitTravelSpeedScalar = 0;
    float goldToValueRatio = 0;
    float moneyToValueRatio = 0;
    float oilToValueRatio = 0;
    float ironToValueRatio = 0;
    float titaniumToValueRatio = 0;
    float uraniumToValueRatio = 0;
    float powerToValueRatio = 0;
    float destroyedBuildingResearchTimeScale = 0;
    float destroyedBuildingTrainingTimeScale = 0;
    float notFullResourcePatchOutputScale = 0;
    float reservoirRefillTime = 0;
    std::int32_t maxTrainingQueueUnitCount = 0;
    // Before the first log-in the divisors of this group are 0. A float division by 0 gives
    // infinity, or NaN for 0 / 0, and converting that to an integer with a cast is undefined, so
    // code that can run that early tests for 0 or converts with qvrow::saturatedInt.
    float commanderBonusPointsDivisor = 0;
    float commanderDamageDivisor = 0;
    // An exponent of 0 makes std::pow give 1 for every base, so the default yields 1 and not 0
    // where it is used as a power.
    float commanderDamageExponent = 0;
    float commanderDamageHealthScalar = 0;
    float commanderHealthDivisor = 0;
    float commanderHealthExponent = 0;
    float commanderLeadershipDivisor = 0;
    float commanderLeadershipExponent = 0;
    float commanderLeadershipSecondDivisor = 0;
    float commanderGearDivisor = 0;
    float commanderEnhanceBonusPointsScalar = 0;
    float commanderFusionBonusPointBoostScalar = 0;
    std::int32_t commanderEnhanceBonusPointsCurrentLevel = 0;
    std::int32_t commanderEnhanceBonusPointsMaxLevel = 0;
    std::int32_t wdAttackTypeNormalStaminaLost = 0;
    std::int32_t wdAttackTypePowerStaminaLost = 0;
    std::int32_t wdInitialStamina = 0;
    std::int32_t wdStaminaRegenPerHour = 0;
    std::int32_t wdMaxDefenseLeaders = 0;
    std::int32_t wdMinStandingDefenseLeaders = 0;
    bool enableWorldDomination = false;
    bool enableIapBundles = false;
    bool enableGnrGoldSales = false;
    bool enableOfferwall = false;
    bool enableFreeGoldHudButton = false;
    bool onlyShowFreeGoldHudButtonToNonspenders = false;
    bool onlyShowReferFriendToNonspenders = false;
    bool showBadgeBundle = false;
    bool showBadgeSale = false;
    bool deactivateProductValidation = false;
    bool iapRemoveFailedTransactions = false;
    // The only unsigned member of the class. Counting down below 0 wraps, as 0 - 1 gives
    // 4294967295, so a loop has to test for 0 before it subtracts.
    std::uint32_t iapNetworkFailureRetries = 0;
    std::int32_t offerwallUnlockLevel = 0;
    // Strings and number objects start out empty by themselves and need no initialiser.
    std::string userSaleSuffix;
    std::int32_t facebookConnectGoldReward = 0;
    std::int32_t facebookTokenRefreshDays = 0;
    std::int32_t kInviteGoldReward = 0;
    std::int32_t nameChangeCooldownDays = 0;
    // With both limits still 0, a test of the form min <= level <= max holds for level 0 alone, so
    // the pair selects no player of level 1 or above.
    std::int32_t joinGuildHudButtonMinLevel = 0;
    std::int32_t joinGuildHudButtonMaxLevel = 0;
    std::int32_t loginPopupLimit = 0;
    std::int32_t maxLeaderboardEntries = 0;
    std::int32_t maxRandomTimedRewardPushNotificationPerPeriod = 0;
    std::int32_t appiraterUsesUntilPrompt = 0;
    double appiraterDaysUntilPrompt = 0;
    double appiraterTimeBeforeReminding = 0;
    double randomTimedRewardPushNotificationPeriodHours = 0;
    bool enableAlliedSpeedup = false;
    bool enableInProgressSpeedup = false;
    bool enableBroadcastBattleReports = false;
    bool enableShareBattleReports = false;
    bool enableGuildBattleReports = false;
    bool enableCCHQAttack = false;
    bool enableOutpostTeleport = false;
    bool enableChatHistory = false;
    bool enableChatInfo = false;
    bool enableChatWhisper = false;
    bool enableChatWhisperHistory = false;
    bool encryptChatHyperlinks = false;
    bool enableGuildBoosts = false;
    bool enableGuildShowLastOnline = false;
    bool enableRequestJoinAllGuilds = false;
    bool enableForceNameChange = false;
    bool enableGoalDisplayName = false;
    bool enableGoalShowMe = false;
    bool enableGoalTicker = false;
    bool enableLeaderboardEvent = false;
    bool enableGnrLeaderboard = false;
    bool enablePlayerBuffs = false;
    bool enableGameCenter = false;
    bool useWorldTag = false;
    bool enableRandomTimedReward = false;
    bool enableRareRandomTimedReward = false;
    bool showDataDownloadError = false;
    bool enableFacebookConnect = false;
    bool enableKInvite = false;
    bool enableAppirater = false;
    std::string appStoreUrl;
    std::string helpUrl;
    std::string loginPopupUrl;
    std::string tosUrl;
};
