/*
 * Fills and wires the popups of the guild war event, from its promotion and the rival found to the
 * war, battle and event results and the guild prize. The describe functions bind outlets, tap
 * handlers and a few setters by name. A popup's data must be stored before its view loads, because
 * defaultConfiguration picks the layout from it and viewDidLoad reads it once to fill the labels.
 * viewDidLoad runs the base class first, then adopts the outlets and fills those the layout has.
 * The tap handlers lead on to another menu, a scene change or a new attack through the local war.
 */
#include "game/events/QVWDPopups.h"

#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLootStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVWarScenes.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVGuild.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVWorldDominationRecords.h"
#include "game/social/QVGuildIntroMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

// Passes true for the formatter's second argument. The unit loss labels of the battle popup call
// the formatter without it, so the two kinds of number need not look alike.
std::string whole(double amount) { return QVUtilsCommon::formattedStringFromResourceAmount(amount, true); }

// Outlets are handed on in the order given, unbound ones included. Callers that have background or
// panel images list those first.
void adopt(XKDialog& dialog, std::initializer_list<std::shared_ptr<platform::ui::View>> outlets) {
    for (const auto& v : outlets) qvAdoptOutlet(dialog, v);
}

// A text run shown after its label's caption.
void showRunIn(const std::shared_ptr<XKLabel>& label, const std::shared_ptr<XKTextRun>& run) {
    // A missing label is skipped here, while a missing run is passed on. The label gets the run
    // object itself, and the war and battle popups set the run's text only after this call.
    if (label) qveventdialogs::appendRunToTitle(*label, run);
}

// The fallback is used when no configuration carries the name, so a missing layout still gives the
// caller something to show.
XKConfigurationPtr named(const std::string& name, XKConfigurationPtr fallback) {
    if (auto c = XKConfiguration::configurationNamed(name)) return c;
    return fallback;
}

// Reads the first argument of a call made by name. An empty list, a value that is no object and an
// object of another class all give null, which the result popups treat as having no report.
template <class T>
std::shared_ptr<T> objectArg(const std::vector<Value>& args) {
    return !args.empty() && args[0].isObject() ? std::dynamic_pointer_cast<T>(args[0].object()) : nullptr;
}

// The method strings are what callers use at run time: the C++ methods can be renamed freely, but
// a changed string breaks whoever calls it by name. dateFormat is bound too, and has to be set
// before the view loads because the date label is written only then.
void describeQVWDPromoEventPopup(platform::ClassInfo& i) {
    using P = QVWDPromoEventPopup;
    XK_PROPERTY(i, P, backgroundImageView);
    XK_PROPERTY(i, P, gridPanelImageView);
    XK_PROPERTY(i, P, eventDateLabel);
    XK_PROPERTY(i, P, eventDetailsLabel);
    XK_PROPERTY(i, P, confirmButton);
    XK_PROPERTY(i, P, joinAllianceButton);
    XK_PROPERTY(i, P, moreInfoButton);
    XK_PROPERTY(i, P, collectionView);
    XK_PROPERTY(i, P, timeWidget);
    XK_PROPERTY(i, P, dateFormat);
    i.addMethod("didTapConfirmButton:", platform::bindMethod(&P::didTapConfirmButton));
    i.addMethod("didTapJoinAllianceButton:", platform::bindMethod(&P::didTapJoinAllianceButton));
    i.addMethod("didTapMoreInfoButton:", platform::bindMethod(&P::didTapMoreInfoButton));
    qvAddCloneMethod<P>(i);
}

void describeMatched(platform::ClassInfo& i) {
    using P = QVWDMatchedPopup;
    XK_PROPERTY(i, P, rivalGuildNameTextRun);
    XK_PROPERTY(i, P, rivalGuildNameLabel);
    XK_PROPERTY(i, P, enterWarButton);
    i.addMethod("didTapEnterWarButton:", platform::bindMethod(&P::didTapEnterWarButton));
    // The war model names the rival by name before showing it.
    i.addMethod("setGuildName:", [](platform::Object& self, const std::vector<Value>& args) {
        // A missing argument, or one that is no string, sets an empty name instead of keeping the
        // old one.
        if (auto* p = dynamic_cast<P*>(&self)) p->setGuildName(!args.empty() && args[0].isString() ? args[0].string() : std::string());
        return Value();
    });
    qvAddCloneMethod<P>(i);
}

void describeWarResult(platform::ClassInfo& i) {
    using P = QVWDWarResultPopup;
    XK_PROPERTY(i, P, playerPanelImageView);
    XK_PROPERTY(i, P, enemyPanelImageView);
    XK_PROPERTY(i, P, playerAllianceNameLabel);
    XK_PROPERTY(i, P, enemyAllianceNameLabel);
    XK_PROPERTY(i, P, playerAllianceRankLabel);
    XK_PROPERTY(i, P, enemyAllianceRankLabel);
    // Each points figure has both a label and a text run. The label holds the caption and the
    // number goes into the run, so writing a new number leaves the caption alone.
    XK_PROPERTY(i, P, playerNewPointsEarnedTextRun);
    XK_PROPERTY(i, P, playerTotalPointsTextRun);
    XK_PROPERTY(i, P, enemyNewPointsEarnedTextRun);
    XK_PROPERTY(i, P, enemyTotalPointsTextRun);
    XK_PROPERTY(i, P, playerNewPointsEarnedLabel);
    XK_PROPERTY(i, P, playerTotalPointsLabel);
    XK_PROPERTY(i, P, enemyNewPointsEarnedLabel);
    XK_PROPERTY(i, P, enemyTotalPointsLabel);
    XK_PROPERTY(i, P, rankPromotionLabel);
    XK_PROPERTY(i, P, pointsForNextTierLabel);
    XK_PROPERTY(i, P, confirmButton);
    i.addMethod("didTapConfirmButton:", platform::bindMethod(&P::didTapConfirmButton));
    // The war model hands the last war's report over by name.
    i.addMethod("initWithResult:", [](platform::Object& self, const std::vector<Value>& args) {
        // Fills the popup it is called on, unlike the C++ initWithResult, which makes a new one.
        // It has to come before the layout is chosen, since winStatus decides between the win and
        // lose configurations.
        if (auto* p = dynamic_cast<P*>(&self)) p->result = objectArg<QVWorldDominationWarResult>(args);
        return Value();
    });
    qvAddCloneMethod<P>(i);
}

void describeBattleResult(platform::ClassInfo& i) {
    using P = QVWDBattleResultPopup;
    XK_PROPERTY(i, P, normalAttackButton);
    XK_PROPERTY(i, P, powerAttackButton);
    XK_PROPERTY(i, P, battlePointsEarnedTextRun);
    XK_PROPERTY(i, P, fortificationDamageTextRun);
    XK_PROPERTY(i, P, battlePointsEarnedLabel);
    XK_PROPERTY(i, P, fortificationDamageLabel);
    XK_PROPERTY(i, P, playerUnitLostLabel);
    XK_PROPERTY(i, P, playerUnitRebuiltLabel);
    XK_PROPERTY(i, P, enemyUnitLostLabel);
    XK_PROPERTY(i, P, enemyUnitRebuiltLabel);
    XK_PROPERTY(i, P, nonplayerResultLabel);
    i.addMethod("didTapNormalAttackButton:", platform::bindMethod(&P::didTapNormalAttackButton));
    i.addMethod("didTapPowerAttackButton:", platform::bindMethod(&P::didTapPowerAttackButton));
    i.addMethod("initWithBattleReport:", [](platform::Object& self, const std::vector<Value>& args) {
        // An argument of the wrong type clears battleReport, and the popup then behaves as for a
        // Normal battle: default layout and no attack to repeat.
        if (auto* p = dynamic_cast<P*>(&self)) p->battleReport = objectArg<QVWDBattleReport>(args);
        return Value();
    });
    qvAddCloneMethod<P>(i);
}

void describeWarEnd(platform::ClassInfo& i) {
    using P = QVWDWarEndPopup;
    XK_PROPERTY(i, P, exitButton);
    // Exit and close share one handler, so closing this popup also means leaving the war scene.
    i.addMethod("didTapExitButton:", platform::bindMethod(&P::exit));
    i.addMethod("didTapCloseButton:", platform::bindMethod(&P::exit));
    qvAddCloneMethod<P>(i);
}

void describeEventResult(platform::ClassInfo& i) {
    using P = QVWDEventResultPopup;
    XK_PROPERTY(i, P, backgroundImageView);
    XK_PROPERTY(i, P, firstFactionContainer);
    XK_PROPERTY(i, P, secondFactionContainer);
    XK_PROPERTY(i, P, thirdFactionContainer);
    XK_PROPERTY(i, P, confirmButton);
    i.addMethod("didTapConfirmButton:", platform::bindMethod(&P::didTapConfirmButton));
    qvAddCloneMethod<P>(i);
}

void describeGuildPrize(platform::ClassInfo& i) {
    using P = QVWDEventGuildPrizePopup;
    XK_PROPERTY(i, P, backgroundImageView);
    XK_PROPERTY(i, P, gridBackgroundImageView);
    XK_PROPERTY(i, P, infoLabel);
    XK_PROPERTY(i, P, collectionView);
    XK_PROPERTY(i, P, confirmButton);
    i.addMethod("didTapConfirmButton:", platform::bindMethod(&P::didTapConfirmButton));
    qvAddCloneMethod<P>(i);
}

}  // namespace

// Ties each class to XKDialog as its parent and to its describe function. The resulting class
// infos are what qvRegisterWDPopups puts in the registry.
PLATFORM_CLASS_IMPL_WITH(QVWDPromoEventPopup, XKDialog, describeQVWDPromoEventPopup)
PLATFORM_CLASS_IMPL_WITH(QVWDMatchedPopup, XKDialog, describeMatched)
PLATFORM_CLASS_IMPL_WITH(QVWDWarResultPopup, XKDialog, describeWarResult)
PLATFORM_CLASS_IMPL_WITH(QVWDBattleResultPopup, XKDialog, describeBattleResult)
PLATFORM_CLASS_IMPL_WITH(QVWDWarEndPopup, XKDialog, describeWarEnd)
PLATFORM_CLASS_IMPL_WITH(QVWDEventResultPopup, XKDialog, describeEventResult)
PLATFORM_CLASS_IMPL_WITH(QVWDEventGuildPrizePopup, XKDialog, describeGuildPrize)

// --- promotion -------------------------------------------------------------------------------------

bool QVWDPromoEventPopup::shouldShowLoginPopup() {
    // True just before and during a war event. An active event of another kind, or a war event
    // past its running time, gives false.
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    return event && event->isWorldDomination() && (event->isDuringEvent() || event->isPreEvent());
}

// Chooses the layout and loads the prizes before the view exists. Guild membership is tested
// first, so a player without a guild gets the same layout in every phase and no countdown, even
// while the event runs.
std::shared_ptr<QVWDPromoEventPopup> QVWDPromoEventPopup::create() {
    auto popup = std::make_shared<QVWDPromoEventPopup>();
    popup->event = QVEventLeaderboardStaticObject::getActiveEvent();
    const auto& event = popup->event;
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player || !player->hasGuild()) {
        popup->configurationName_ = kNotInGuild;
    } else if (event && event->isPreEvent()) {
        popup->configurationName_ = kInGuild;
    } else if (event && event->isDuringEvent()) {
        popup->configurationName_ = kDuring;
        popup->countdown_ = true;
    } else {
        // No event, or one that is neither ahead nor running, shares the layout of a running event
        // but leaves countdown_ unset, so no timer is started.
        popup->configurationName_ = kDuring;
    }
    if (event) {
        // Reward rows are keyed by the event's leaderboardId, not by the event's own id. The two
        // lists that come back are read side by side by index in cellForItem, so they must not be
        // sorted or filtered separately.
        auto result = QVEventLeaderboardRewardStaticObject::generateLootsAndRanksFromRewards(
            XKStaticObject::getAllObjectsByClassWithWhereClause<QVEventLeaderboardRewardStaticObject>("where event_leaderboard_id = " +
                                                                                                     std::to_string(event->leaderboardId)));
        popup->lootItems = std::move(result.loots);
        popup->rankings = std::move(result.rankings);
    }
    return popup;
}

QVWDPromoEventPopup::~QVWDPromoEventPopup() {
    // The collection view can be held elsewhere and outlive the popup, so it is told to forget its
    // data source and delegate here.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

// The name was fixed by create; a phase change while the popup is open does not switch the layout.
XKConfigurationPtr QVWDPromoEventPopup::defaultConfiguration() const { return named(configurationName_, XKDialog::defaultConfiguration()); }

void QVWDPromoEventPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVWDPromoEventPopup>();
    adopt(*this, {backgroundImageView, gridPanelImageView, collectionView, eventDateLabel, eventDetailsLabel, timeWidget, confirmButton,
                  joinAllianceButton, moreInfoButton});
    // A missing event only costs the texts and the countdown. The collection view below is still
    // connected and simply has an empty prize list.
    if (!event) {
        platform::logWarning("QVWDPromoEventPopup: no active event; the popup stays empty");
    } else {
        // Both checks only log. An event of the wrong kind or phase is still shown, and any phase
        // other than the one before the event takes duringDescription.
        if (!event->isWorldDomination()) platform::logWarning("Event in QVWDPromoEventPopup is not a world dom event!");
        if (!event->isPreEvent() && !event->isDuringEvent()) platform::logWarning("Event in QVWDPromoEventPopup is not a pre/during event!");
        if (eventDetailsLabel) eventDetailsLabel->setTitle(event->isPreEvent() ? event->preDescription : event->duringDescription);
        if (eventDateLabel) eventDateLabel->setTitle(event->getDateInfoText(dateFormat));
    }
    if (countdown_ && event) {
        // The time left is read once, here; from then on the timer counts down by itself and the
        // event is not asked again.
        timer = QVTimer::initWithTimeInterval(event->eventTimeLeft());
        QVBroadcaster::sharedInstance().addEventListener(&QVWDPromoEventPopup::onPreRender, self, QVMsgPreRenderEvent::kType);
        // Called once by hand so that the time is already right when the popup appears, without
        // waiting for the next pre-render event.
        onPreRender(*QVEvent::create(QVMsgPreRenderEvent::kType));
    }
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

// Runs on every pre-render event while the popup listens, and does nothing until both the timer
// and the widget exist.
void QVWDPromoEventPopup::onPreRender(QVEvent&) {
    if (!timer || !timeWidget) return;
    const double left = timer->secondsUntilCompletion();
    // The cap is the largest 32-bit integer, because casting a larger double would be undefined.
    // The cast drops the fraction: 59.9 seconds shows as 59, and 0.4 still counts as time left and
    // shows as 0. The closing text appears only once nothing is left.
    if (left > 0) timeWidget->setSeconds(static_cast<std::int32_t>(std::min(left, 2147483647.0)));
    else if (timeWidget->timeLabel) timeWidget->timeLabel->setTitle(localized("EVENT OVER"));
}

void QVWDPromoEventPopup::didTapJoinAllianceButton() {
    // Holds a reference to this popup until the handler returns, so hide() cannot destroy it
    // midway. The other tap handlers do the same.
    auto self = sharedAs<QVWDPromoEventPopup>();
    QVGuildIntroMenu::create()->show();
    hide();
}

void QVWDPromoEventPopup::didTapMoreInfoButton() {
    auto self = sharedAs<QVWDPromoEventPopup>();
    // The war menu is opened by class name, so its class has to be registered first, which
    // qvRegisterWarMenu does.
    qvShowMenuNamed("QVWDMenu");
    hide();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVWDPromoEventPopup::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    // A cell is returned even for an index outside the list; it is just not filled.
    auto cell = collectionView->dequeueReusableCellWithClass(QVLeaderboardEventCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVLeaderboardEventCell>(cell);
    const auto at = static_cast<std::size_t>(path.item);
    // Prize and rank band are matched by index. If there are more prizes than bands, say five and
    // four, the prize at index 4 is still shown, with an empty band.
    if (c && path.item >= 0 && at < lootItems.size())
        c->setLootStaticObject(lootItems[at], at < rankings.size() ? rankings[at] : QVEventLeaderboardRewardStaticObject::Band{});
    return cell;
}

// --- match found -----------------------------------------------------------------------------------

std::shared_ptr<QVWDMatchedPopup> QVWDMatchedPopup::debugCloneDialog() const {
    // create() alone knows no rival, so the name has to be carried over for the clone to show the
    // same text.
    auto popup = create();
    popup->guildName = guildName;
    return popup;
}

void QVWDMatchedPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    adopt(*this, {rivalGuildNameLabel, enterWarButton});
    if (rivalGuildNameTextRun) rivalGuildNameTextRun->setText(guildName);
    showRunIn(rivalGuildNameLabel, rivalGuildNameTextRun);
}

void QVWDMatchedPopup::didTapEnterWarButton() {
    // The popup hides before the scene changes; the local reference keeps it valid until both
    // calls are done.
    auto self = sharedAs<QVWDMatchedPopup>();
    hide();
    qvShowWorldDominationScene();
}

// --- war result ------------------------------------------------------------------------------------

std::shared_ptr<QVWDWarResultPopup> QVWDWarResultPopup::initWithResult(const std::shared_ptr<QVWorldDominationWarResult>& result) {
    auto popup = create();
    popup->result = result;
    return popup;
}

// Finds the lowest place that still earns a reward. The war result knows only the event id, so the
// event is looked up first for its leaderboardId. Rows with maxRanking 10, 50 and 100 give 100; an
// unknown event or one without reward rows gives 0.
std::int32_t QVWDWarResultPopup::largestMaxRanking(std::int32_t eventId) {
    auto event = XKStaticObject::lookupObjectById<QVEventLeaderboardStaticObject>(eventId);
    if (!event) return 0;
    std::int32_t largest = 0;
    for (const auto& row : XKStaticObject::getAllObjectsByClassWithWhereClause<QVEventLeaderboardRewardStaticObject>(
             "where event_leaderboard_id = " + std::to_string(event->leaderboardId)))
        largest = std::max(largest, row->maxRanking);
    return largest;
}

XKConfigurationPtr QVWDWarResultPopup::defaultConfiguration() const {
    // Only a winStatus of exactly 1 counts as a win. Any other value, and a missing result, takes
    // the lose layout.
    return named(result && result->winStatus == 1 ? kWin : kLose, XKDialog::defaultConfiguration());
}

void QVWDWarResultPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    adopt(*this, {playerPanelImageView, enemyPanelImageView, playerAllianceNameLabel, enemyAllianceNameLabel, playerAllianceRankLabel,
                  enemyAllianceRankLabel, playerNewPointsEarnedLabel, playerTotalPointsLabel, enemyNewPointsEarnedLabel, enemyTotalPointsLabel,
                  rankPromotionLabel, pointsForNextTierLabel, confirmButton});
    // The runs are joined to their captions before the check for a result.
    showRunIn(playerNewPointsEarnedLabel, playerNewPointsEarnedTextRun);
    showRunIn(playerTotalPointsLabel, playerTotalPointsTextRun);
    showRunIn(enemyNewPointsEarnedLabel, enemyNewPointsEarnedTextRun);
    showRunIn(enemyTotalPointsLabel, enemyTotalPointsTextRun);
    if (!result) {
        platform::logWarning("QVWDWarResultPopup: no war result to show");
        return;
    }
    const auto& r = *result;
    if (rankPromotionLabel) rankPromotionLabel->setTitleParameter1(Value(whole(largestMaxRanking(r.eventId))));
    if (enemyAllianceNameLabel) enemyAllianceNameLabel->setTitle(r.wdEnemyOriginGuildName);
    // The rival's name comes from the result, but the own name comes from the guild the player is
    // in now. A player who has none by then gets an empty name.
    auto player = QVPlayerCommon::localPlayerCommon();
    auto guild = player ? player->guild() : nullptr;
    if (playerAllianceNameLabel) playerAllianceNameLabel->setTitle(guild ? guild->name() : std::string());
    if (playerNewPointsEarnedTextRun) playerNewPointsEarnedTextRun->setText(whole(r.wdPointsGained));
    if (playerTotalPointsTextRun) playerTotalPointsTextRun->setText(whole(r.wdPointsCumulative));
    if (enemyNewPointsEarnedTextRun) enemyNewPointsEarnedTextRun->setText(whole(r.wdEnemyPointsGained));
    if (enemyTotalPointsTextRun) enemyTotalPointsTextRun->setText(whole(r.wdEnemyPointsCumulative));
    if (enemyAllianceRankLabel) enemyAllianceRankLabel->setTitle(whole(r.wdEnemyAllianceRank));
    // The own rank can be something other than a number, shown as two dashes. The rival's rank has
    // no such case.
    if (playerAllianceRankLabel) playerAllianceRankLabel->setTitle(r.allianceRank.isNumber() ? whole(r.allianceRank.doubleValue()) : std::string("--"));
    if (pointsForNextTierLabel) {
        // Rank 0 means there is no further breakpoint to reach, so the whole label is hidden.
        // Otherwise the points come first and the rank second, and the caption's placeholders have
        // to follow that order.
        const bool next = r.wdNextBreakpointRank != 0;
        hideView(pointsForNextTierLabel, !next);
        if (next) pointsForNextTierLabel->setTitleParameter1(Value(whole(r.wdPointsRequiredForNextBreakpoint)), Value(whole(r.wdNextBreakpointRank)));
    }
}

// --- battle result ---------------------------------------------------------------------------------

std::shared_ptr<QVWDBattleResultPopup> QVWDBattleResultPopup::initWithBattleReport(const std::shared_ptr<QVWDBattleReport>& report) {
    auto popup = create();
    popup->battleReport = report;
    return popup;
}

std::string QVWDBattleResultPopup::revivePercentText(float rate) {
    // Rounds down, so a rate of 0.375 becomes 37.5 and then "37%". The saturating conversion keeps
    // a rate too large for 32 bits at the limit instead of overflowing.
    return std::to_string(platform::saturatingInt32(std::floor(static_cast<double>(rate) * 100.0))) + "%";
}

XKConfigurationPtr QVWDBattleResultPopup::defaultConfiguration() const {
    // Without a report the type is Normal, which has no layout of its own and takes the dialog's
    // default. viewDidLoad and attackAgain derive the type the same way, so the three agree.
    const auto type = battleReport ? battleReport->wdBattleReportType() : QVBattleType::Normal;
    switch (type) {
        case QVBattleType::Player: return named(kPlayer, XKDialog::defaultConfiguration());
        case QVBattleType::Bunker: return named(kBunker, XKDialog::defaultConfiguration());
        case QVBattleType::Fortification: return named(kFortification, XKDialog::defaultConfiguration());
        default: return XKDialog::defaultConfiguration();
    }
}

void QVWDBattleResultPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    adopt(*this, {normalAttackButton, powerAttackButton, battlePointsEarnedLabel, fortificationDamageLabel, playerUnitLostLabel,
                  playerUnitRebuiltLabel, enemyUnitLostLabel, enemyUnitRebuiltLabel, nonplayerResultLabel});
    showRunIn(battlePointsEarnedLabel, battlePointsEarnedTextRun);
    showRunIn(fortificationDamageLabel, fortificationDamageTextRun);
    const auto report = battleReport;
    const auto type = report ? report->wdBattleReportType() : QVBattleType::Normal;
    // The three typed branches use the report without a null check. That holds because a missing
    // report gives type Normal, which falls through to the last branch; changing that default
    // would break them.
    if (type == QVBattleType::Player) {
        // Only a defeat changes the title; after a win the one from the layout stays.
        if (!report->activePlayerWon()) setTitle(localized("DEFEAT!"));
        if (playerUnitLostLabel) playerUnitLostLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromResourceAmount(report->getPlayerUnitValueLost())));
        if (enemyUnitLostLabel) enemyUnitLostLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromResourceAmount(report->getEnemyUnitValueLost())));
        if (playerUnitRebuiltLabel) playerUnitRebuiltLabel->setTitleParameter1(Value(revivePercentText(report->getPlayerUnitReviveRate())));
        if (enemyUnitRebuiltLabel) enemyUnitRebuiltLabel->setTitleParameter1(Value(revivePercentText(report->getEnemyUnitReviveRate())));
    } else if (type == QVBattleType::Bunker) {
        if (nonplayerResultLabel) nonplayerResultLabel->setTitle(localized("BUNKER"));
    } else if (type == QVBattleType::Fortification) {
        // The report may name no defender. The barrier then counts as still standing and the
        // damage as 0.
        const auto defender = report->defender;
        const bool destroyed = defender && defender->wdFortificationIsDestroyed;
        if (nonplayerResultLabel) nonplayerResultLabel->setTitle(localized(destroyed ? "ENERGY BARRIER DESTROYED!" : "ENERGY BARRIER"));
        if (fortificationDamageTextRun) fortificationDamageTextRun->setText(whole(defender ? defender->wdFortificationAttackDamage : 0));
    } else {
        platform::logWarning("Unknown battle type, which should not happen!");
    }
    // Points and attack costs are filled for every battle type, after the branches. No report
    // gives 0 points, and no game properties give a cost of 0 on both buttons.
    if (battlePointsEarnedTextRun) battlePointsEarnedTextRun->setText(whole(report ? report->getPlayerAttackPointsGained() : 0));
    auto props = QVSharedGameProperties::current();
    if (normalAttackButton) normalAttackButton->setEnergy(props ? static_cast<float>(props->wdAttackTypeNormalStaminaLost) : 0.f);
    if (powerAttackButton) powerAttackButton->setEnergy(props ? static_cast<float>(props->wdAttackTypePowerStaminaLost) : 0.f);
}

// Repeats the attack on the same kind of target the report describes, as a normal or a power
// attack. The popup hides whatever happens, also when there is no war, no opponent or no matching
// type.
void QVWDBattleResultPopup::attackAgain(bool powerAttack) {
    auto self = sharedAs<QVWDBattleResultPopup>();
    const auto report = battleReport;
    auto war = QVWorldDominationWar::localWar();
    const auto type = report ? report->wdBattleReportType() : QVBattleType::Normal;
    if (!war) {
        platform::logWarning("QVWDBattleResultPopup: no war to attack in");
    } else if (type == QVBattleType::Player) {
        // The target is the side the player was not on: if the player or an ally was defending,
        // the next attack goes to the former attacker.
        const auto opponent = report->activePlayerOrAllyIsAttacker() ? report->defender : report->attacker;
        if (opponent) war->attackPlayerWithWDPlayerId(opponent->playerId, powerAttack);
        else platform::logWarning("QVWDBattleResultPopup: the report names no opponent");
    } else if (type == QVBattleType::Fortification) {
        war->attackGuildFortificationWithPowerAttack(powerAttack);
    } else if (type == QVBattleType::Bunker) {
        war->attackGuildBunkerWithPowerAttack(powerAttack);
    }
    hide();
}

// --- war end ---------------------------------------------------------------------------------------

void QVWDWarEndPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    adopt(*this, {exitButton});
}

void QVWDWarEndPopup::exit() {
    // Outside the war scene a tap does nothing, so the player is not sent to the game scene from
    // anywhere else.
    if (!qvInWorldDominationScene()) return;
    auto self = sharedAs<QVWDWarEndPopup>();
    qvShowGameScene();
}

// --- event result and guild prize --------------------------------------------------------------------

void QVWDEventResultPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    adopt(*this, {backgroundImageView, firstFactionContainer, secondFactionContainer, thirdFactionContainer, confirmButton});
}

QVWDEventGuildPrizePopup::~QVWDEventGuildPrizePopup() {
    // Disconnects the collection view for the same reason as the promotion popup does: it may live
    // longer than this object.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVWDEventGuildPrizePopup::fillRewardsList(std::int32_t lootGroupId) {
    // Replaces the whole list, so calling it again with another group leaves nothing of the first.
    lootItems = XKStaticObject::getAllObjectsByClassWithWhereClause<QVLootStaticObject>("where loot_group_id = " + std::to_string(lootGroupId));
}

void QVWDEventGuildPrizePopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVWDEventGuildPrizePopup>();
    adopt(*this, {backgroundImageView, gridBackgroundImageView, infoLabel, collectionView, confirmButton});
    // Has to come before the grid is chosen and the collection view reloads, since both depend on
    // lootItems.
    fillRewardsList(kLootGroup);
    // The small grid is for exactly one prize; an empty list takes the large one like two or more.
    // If no configuration has that name, the panel keeps the one it has.
    if (gridBackgroundImageView)
        if (auto c = XKConfiguration::configurationNamed(lootItems.size() == 1 ? kSmallGrid : kLargeGrid)) xkSetConfiguration(gridBackgroundImageView, c);
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVWDEventGuildPrizePopup::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVLeaderboardEventRewardCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVLeaderboardEventRewardCell>(cell);
    const auto at = static_cast<std::size_t>(path.item);
    if (c && path.item >= 0 && at < lootItems.size()) {
        const auto& loot = lootItems[at];
        // The loot row's lootId is used as an item id. An empty row passes no item and a quantity
        // of 0 to the cell.
        c->setItemStaticObject(loot ? XKStaticObject::lookupObjectById<QVItemStaticObject>(loot->lootId) : nullptr, loot ? loot->quantity : 0);
    }
    return cell;
}

void qvRegisterWDPopups() {
    // Lets the function be called repeatedly while the class registration runs just once, even
    // from several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        // A new popup class has to be added to this list as well before it can be found by name in
        // the registry.
        for (const platform::ClassInfo* info :
             {&QVWDPromoEventPopup::staticClassInfo(), &QVWDMatchedPopup::staticClassInfo(), &QVWDWarResultPopup::staticClassInfo(),
              &QVWDBattleResultPopup::staticClassInfo(), &QVWDWarEndPopup::staticClassInfo(), &QVWDEventResultPopup::staticClassInfo(),
              &QVWDEventGuildPrizePopup::staticClassInfo()})
            r.registerClass(*info);
    });
    // Of these popups only the promotion goes to the popup manager. It gets functions instead of
    // an object: shouldShowLoginPopup looks only at the active event, so it can be asked before
    // any popup has been made.
    QVPopupManager::registerPopupClass({"QVWDPromoEventPopup", QVWDPromoEventPopup::kPopupName, &QVWDPromoEventPopup::showPopupWithData, nullptr,
                                        &QVWDPromoEventPopup::shouldShowLoginPopup});
}
