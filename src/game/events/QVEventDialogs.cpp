/*
 * Runs the leaderboard event dialogs: one for the time before and during an event, one for the
 * winners and one for the prizes a player won, with the cells that list the prizes. Dialogs take
 * their event from the static data and ask the server for the board where they need it; since the
 * reply can come before or after the view loads, they keep it until both are there. A blocking
 * view covers the first two dialogs until then. Cells are reused, so filling one sets or clears
 * each thing it shows. qvRegisterEventDialogs makes the classes and popups known by name.
 */
#include "game/events/QVEventDialogs.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "game/data/QVItemStaticObject.h"
#include "game/events/QVGuildAssignDefenseLeaderPopup.h"
#include "game/events/QVWDPopups.h"
#include "game/events/QVWDReportsMenu.h"
#include "game/data/QVLootStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVHeldItemOpening.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVItem.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVPopupManager.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"
#include "game/ui/QVViewHelpers.h"
#include "game/ui/QVTextHelpers.h"

using platform::Value;

namespace {

// Turns a null pointer into an empty Value instead of a Value that holds a null object.
Value objectValue(const std::shared_ptr<platform::Object>& o) { return o ? Value(o) : Value(); }


// Publishes the cell's fields and its tap handler by name in the class info. A new outlet needs a
// line here as well as its C++ member to be reachable by name.
void describeEventCell(platform::ClassInfo& i) {
    using C = QVLeaderboardEventCell;
    XK_PROPERTY(i, C, placeLabel);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, itemQuantityLabel);
    XK_PROPERTY(i, C, itemDescriptionLabel);
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, itemQuantityBackground);
    XK_PROPERTY(i, C, infoButton);
    i.addMethod("didTapInfoButton:", platform::bindMethod(&C::didTapInfoButton));
}

// The names given here are the members' own names, so renaming a member also changes the name by
// which it is looked up.
void describeEventMenu(platform::ClassInfo& i) {
    using M = QVLeaderboardEventMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, dateLabel);
    XK_PROPERTY(i, M, infoLabel);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, currentLeaderLabel);
    XK_PROPERTY(i, M, tierCalculatingLabel);
    XK_PROPERTY(i, M, timeWidget);
    XK_PROPERTY(i, M, leaderInfoTextRun);
    XK_PROPERTY(i, M, titleRun);
    XK_PROPERTY(i, M, imageRun);
    XK_PROPERTY(i, M, gridPanelImageView);
    XK_PROPERTY(i, M, backgroundImageView);
    XK_PROPERTY(i, M, blockingView);
    XK_PROPERTY(i, M, dateFormat);
    XK_PROPERTY(i, M, leagueInfoLabel);
    XK_PROPERTY(i, M, leagueShield);
    XK_PROPERTY(i, M, okayButton);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    qvAddCloneMethod<M>(i);
}

void describeResultsMenu(platform::ClassInfo& i) {
    using M = QVLeaderboardEventResultsMenu;
    XK_PROPERTY(i, M, infoLabel);
    XK_PROPERTY(i, M, firstFactionContainer);
    XK_PROPERTY(i, M, secondFactionContainer);
    XK_PROPERTY(i, M, thirdFactionContainer);
    XK_PROPERTY(i, M, imageRun);
    XK_PROPERTY(i, M, titleRun);
    XK_PROPERTY(i, M, leagueInfoLabel);
    XK_PROPERTY(i, M, blockingView);
    XK_PROPERTY(i, M, leagueShield);
    XK_PROPERTY(i, M, okayButton);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    qvAddCloneMethod<M>(i);
}

void describeQVLeaderboardEventRewardCell(platform::ClassInfo& i) {
    using C = QVLeaderboardEventRewardCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, itemQuantityLabel);
    XK_PROPERTY(i, C, openButton);
    XK_PROPERTY(i, C, itemQuantityBackground);
    i.addMethod("didTapOpenButton:", platform::bindMethod(&C::didTapOpenButton));
    // The crate dialogs tell the cell by name once a crate is open.
    i.addMethod("itemCrateOpened:", platform::bindMethod(&C::itemCrateOpened));
    i.addMethod("commanderCrateOpened:", platform::bindMethod(&C::commanderCrateOpened));
}

void describeQVLeaderboardEventRewardMenu(platform::ClassInfo& i) {
    using M = QVLeaderboardEventRewardMenu;
    XK_PROPERTY(i, M, gridBackgroundImageView);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, infoLabel);
    XK_PROPERTY(i, M, titleRun);
    XK_PROPERTY(i, M, imageRun);
    XK_PROPERTY(i, M, leagueShield);
    XK_PROPERTY(i, M, okayButton);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    qvAddCloneMethod<M>(i);
}

}  // namespace

// Each describe function above is attached to its class here. The variants without one name their
// parent class and add no fields of their own.
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardEventCell, QVCollectionViewCell, describeEventCell)
PLATFORM_CLASS_IMPL(QVInvasionsPromoCell, QVLeaderboardEventCell)
PLATFORM_CLASS_IMPL(QVInvasionsRewardsCell, QVLeaderboardEventCell)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardEventMenu, XKDialog, describeEventMenu)
PLATFORM_CLASS_IMPL(QVLeaderboardPreEventMenu, QVLeaderboardEventMenu)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardEventResultsMenu, XKDialog, describeResultsMenu)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardEventRewardCell, QVCollectionViewCell, describeQVLeaderboardEventRewardCell)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardEventRewardMenu, XKDialog, describeQVLeaderboardEventRewardMenu)

// --- shared helpers --------------------------------------------------------------------------------

std::string qveventdialogs::placeText(const Band& band) {
    // Location 0 means there is no place to show; setLootStaticObject hides the label in the same
    // case.
    if (band.location == 0) return {};
    auto localizer = XKLocalizer::sharedInstance();
    auto ordinal = [&](std::int64_t n) {
        // Places are added in 64 bits and clamped here, so a large location plus length cannot
        // overflow the 32-bit number the localizer takes.
        const auto clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
        return localizer ? localizer->ordinalNumberFormat(clamped) : std::to_string(clamped);
    };
    // The length counts the places after the first, not the size of the band: location 1 with
    // length 0 is first place alone, while location 4 with length 6 runs from 4th to 10th, both
    // included.
    if (band.length == 0) return XKLocalizedDynamicString("%1$s PLACE", {Value(ordinal(band.location))});
    return XKLocalizedDynamicString("%1$s TO %2$s PLACE",
                                    {Value(ordinal(band.location)), Value(ordinal(std::int64_t{band.location} + band.length))});
}

// A board lists either guilds or players, so both record types are tried; anything else has no
// name, which callers can tell from the empty optional.
std::optional<std::string> qveventdialogs::entryName(const Value& entry) {
    if (!entry.isObject()) return std::nullopt;
    if (auto guild = std::dynamic_pointer_cast<QVGuildLeaderboardEntry>(entry.object())) return guild->guildName;
    if (auto player = std::dynamic_pointer_cast<QVPlayerLeaderboardEntry>(entry.object())) return player->playerName;
    return std::nullopt;
}

// The first entry of the page is taken as the leader. An empty page and an entry of an unknown
// type both read "-".
std::string qveventdialogs::leaderName(const platform::Array& page) {
    if (page.empty()) return "-";
    return entryName(page.front()).value_or("-");
}

// For "Win <LEAGUE>!" and "GOLD" the marker is found at 4, the search goes on at 12, and the
// result is "Win GOLD!". It moves on through the source text, not the output, so a name that
// itself contains the marker is not replaced again.
std::string qveventdialogs::replaceLeague(const std::string& text, const std::string& leagueName) {
    static constexpr std::string_view kMarker = "<LEAGUE>";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(kMarker, from)) != std::string::npos; from = at + kMarker.size()) {
        out.append(text, from, at - from);
        out += leagueName;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::vector<std::shared_ptr<QVEventLeaderboardRewardStaticObject>> qveventdialogs::rewardRows(const QVEventLeaderboardStaticObject& event) {
    return XKStaticObject::getAllObjectsByClassWithWhereClause<QVEventLeaderboardRewardStaticObject>(
        "where event_leaderboard_id = " + std::to_string(event.leaderboardId));
}

// Without a league, all of the event's reward rows count and no filter is passed. With one, the
// player's tier picks the league row, and only rewards that carry its id remain.
QVEventLeaderboardRewardStaticObject::LootsAndRanks qveventdialogs::eventPrizes(const QVEventLeaderboardStaticObject& event,
                                                                                const std::shared_ptr<QVLeaderboardInfo>& info) {
    if (event.leagueId == 0) return QVEventLeaderboardRewardStaticObject::generateLootsAndRanksFromRewards(rewardRows(event), nullptr);
    // A league's prizes are known once the server has told the league.
    if (!info) return {};
    const auto league = event.eventleagueForTier(info->leagueTier);
    // If no league row fits the tier, the id is 0 and only reward rows with league id 0 pass the
    // filter.
    const std::int32_t leagueRowId = league ? league->objectID : 0;
    return QVEventLeaderboardRewardStaticObject::generateLootsAndRanksFromRewards(
        rewardRows(event), [&](const QVEventLeaderboardRewardStaticObject& row) { return row.eventLeagueId == leagueRowId; });
}

// The key "gold" gives "images/Event/shield_gold.png".
std::string qveventdialogs::shieldPath(const std::string& baseCacheKey) { return "images/Event/shield_" + baseCacheKey + ".png"; }

void qveventdialogs::showShield(XKAsyncImageView* view, const std::string& baseCacheKey) {
    if (!view) return;
    // An empty key hides the view and also clears its image, so no earlier shield can show through
    // later.
    view->setHidden(baseCacheKey.empty());
    view->setImagePath(baseCacheKey.empty() ? std::nullopt : std::optional<std::string>(shieldPath(baseCacheKey)));
}

// A label is left untouched when the layout supplied neither run. Otherwise its old runs go and
// the image is put before the title text. The dialogs here call this first and set the text of
// titleRun afterwards.
void qveventdialogs::attachTitleRuns(XKDialog& dialog, const std::shared_ptr<XKImageRun>& imageRun, const std::shared_ptr<XKTextRun>& titleRun) {
    auto label = dialog.titleLabel();
    if (!label || (!imageRun && !titleRun)) return;
    // A label without formatted text yet ignores a whole list of runs: add them one by one.
    label->removeFormatRuns();
    if (imageRun) label->addFormatRun(imageRun);
    if (titleRun) label->addFormatRun(titleRun);
}

// A label captioned "Leader: " becomes two runs, the caption and then the given one. A label that
// already has runs keeps them, so the caption is not added a second time.
void qveventdialogs::appendRunToTitle(XKLabel& label, const std::shared_ptr<XKTextRun>& run) {
    if (!run) return;
    // Formatted text replaces the title: the layout's caption goes first as a run of its own, in
    // the label's font and colour.
    if (label.formatRuns().empty() && label.hasTitle() && !label.title().empty()) label.addFormatRun(XKTextRun::create(label.title()));
    label.addFormatRun(run);
}

// --- prize cells -----------------------------------------------------------------------------------

void QVLeaderboardEventCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVLeaderboardEventCell>(),
                    {itemQuantityBackground, itemImageView, nameLabel, placeLabel, itemQuantityLabel, itemDescriptionLabel, infoButton});
}

void QVLeaderboardEventCell::setLootStaticObject(const std::shared_ptr<QVLootStaticObject>& loot, const qveventdialogs::Band& ranking) {
    // The loot's id is read as an item id. A null loot or an unknown item is not an early exit:
    // the rest of the method then blanks the cell, which may still show the prize it held before.
    item_ = loot ? XKStaticObject::lookupObjectById<QVItemStaticObject>(loot->lootId) : nullptr;
    if (!item_) platform::logWarning("%s: loot %d names no item the game knows", classInfo().name().c_str(), loot ? loot->lootId : 0);
    // The variant's layout first: the texts below go into its labels.
    const char* with = withDescriptionConfiguration();
    const char* without = withoutDescriptionConfiguration();
    // The description needs an item that asks for it and a cell class that has a layout for it; if
    // either is missing, the plain layout is used.
    const bool describe = item_ && item_->showDescriptionLtqEvent && with;
    if (const char* name = describe ? with : without)
        if (auto c = XKConfiguration::configurationNamed(name)) xkSetConfiguration(sharedAs<QVLeaderboardEventCell>(), c);
    if (itemDescriptionLabel) {
        itemDescriptionLabel->setTitle(describe ? item_->itemDescription() : std::string());
        // A cell class without a description layout leaves the label's visibility as its own
        // layout set it.
        if (with) hideView(itemDescriptionLabel, !describe);
    }
    if (itemImageView) itemImageView->setImagePath(item_ ? std::optional(item_->imagePath()) : std::nullopt);
    if (nameLabel) nameLabel->setTitle(item_ ? upper(item_->displayName) : std::string());
    // Only crates have contents to look into, so the info button is set both ways here: a reused
    // cell that showed a crate must lose it for a plain item.
    const bool crate = item_ && (item_->isItemCrate() || item_->isCommanderCrate());
    if (infoButton) {
        infoButton->setHidden(!crate);
        infoButton->setEnabled(crate);
    }
    if (placeLabel) {
        // A default Band, which cellForItem passes when there is no ranking for a prize, ends up
        // here with the label hidden.
        hideView(placeLabel, ranking.location == 0);
        placeLabel->setTitle(qveventdialogs::placeText(ranking));
    }
    if (itemQuantityLabel) itemQuantityLabel->setTitle("x" + std::to_string(loot ? loot->quantity : 0));
}

void QVLeaderboardEventCell::didTapInfoButton() {
    // The local copy holds the item through the call, even if opening the menu leads to this cell
    // being filled anew.
    const auto item = item_;
    if (!item) return;
    // Commander crates are tested first, and everything else goes to the item crate menu. The four
    // values match the four parts of the method name: item, title, an empty crate, and true for
    // having come from the info button.
    if (item->isCommanderCrate())
        qvShowMenuNamed("QVCommanderCrateInfoMenu", "initWithItem:title:crate:openedWithInfoButton:",
                        {objectValue(item), Value(localized("AVAILABLE COMMANDERS")), Value(), Value(true)});
    else
        qvShowMenuNamed("QVItemCrateInfoMenu", "initWithItem:", {objectValue(item)});
}

// --- event dialog ----------------------------------------------------------------------------------

namespace {
// Holdouts and contests have this dialog; the war and invasions have their own.
std::shared_ptr<QVEventLeaderboardStaticObject> boardEvent() {
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    if (!event || event->isWorldDomination() || event->isInvasion()) return nullptr;
    return event;
}
}  // namespace

// This and the pre-event check below split the same event by phase, so they ask for the popup at
// different times. The phase after the event belongs to the results dialog.
bool QVLeaderboardEventMenu::shouldShowLoginPopup() {
    auto event = boardEvent();
    return event && event->isDuringEvent();
}

bool QVLeaderboardPreEventMenu::shouldShowLoginPopup() {
    auto event = boardEvent();
    return event && event->isPreEvent();
}

void QVLeaderboardEventMenu::showPopupWithData(const Value&) {
    // The phase is asked again at the moment of showing, so a popup that was due earlier shows
    // nothing once its event has ended.
    if (shouldShowLoginPopup()) create()->show();
}

// Runs before the view loads, and in this order: the event is needed for the prizes, and menuStyle
// decides which layout defaultConfiguration returns.
void QVLeaderboardEventMenu::setUp() {
    event = QVEventLeaderboardStaticObject::getActiveEvent();
    if (!event) {
        platform::logWarning("%s: no active event; the dialog stays empty", classInfo().name().c_str());
        return;
    }
    // For a league event this first pass leaves the list empty, since the tier is not known yet;
    // the server's reply fills it.
    fillRewardsList();
    // Any phase that is not before the event gets the During layout, an event that has just ended
    // included.
    menuStyle = event->isPreEvent() ? PreEvent : During;
    // A pre-event dialog without leagues needs neither the tier nor the leader, so it sends no
    // request, and viewDidLoad lifts the blocking view itself.
    if (event->leagueId != 0 || menuStyle == During) {
        requested = true;
        QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(sharedAs<QVLeaderboardEventMenu>(), event->leaderboardId, 0, event->endTime);
    }
}

QVLeaderboardEventMenu::~QVLeaderboardEventMenu() {
    // The collection view is shared and can outlive the dialog, so both links back to it are cut
    // here.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

XKConfigurationPtr QVLeaderboardEventMenu::defaultConfiguration() const {
    // If the named layout is missing, the dialog falls back to the one every XKDialog has.
    if (auto c = XKConfiguration::configurationNamed(menuStyle == During ? kDuringConfiguration : kPreConfiguration)) return c;
    return XKDialog::defaultConfiguration();
}

// lootItems and rankings belong together by index. Both are cleared before anything else, so a
// missing event leaves no old prizes behind. It runs in setUp and again when the reply has told
// the league.
void QVLeaderboardEventMenu::fillRewardsList() {
    lootItems.clear();
    rankings.clear();
    if (!event) return;
    auto result = qveventdialogs::eventPrizes(*event, leaderboardInfo);
    lootItems = std::move(result.loots);
    rankings = std::move(result.rankings);
}

void QVLeaderboardEventMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVLeaderboardEventMenu>();
    for (const std::shared_ptr<platform::ui::View>& v :
         std::initializer_list<std::shared_ptr<platform::ui::View>>{backgroundImageView, gridPanelImageView, collectionView, dateLabel, infoLabel,
                                                                    descriptionLabel, currentLeaderLabel, leagueShield, leagueInfoLabel,
                                                                    tierCalculatingLabel, timeWidget, okayButton, blockingView})
        qvAdoptOutlet(*this, v);
    qveventdialogs::attachTitleRuns(*this, imageRun, titleRun);
    // The layout's caption stays in front, and the leader's name follows as a run whose text can
    // change on its own.
    if (currentLeaderLabel) qveventdialogs::appendRunToTitle(*currentLeaderLabel, leaderInfoTextRun);
    if (collectionView) {
        // The list was filled in setUp, so the first reload can already show the prizes of an
        // event without leagues.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    // With no event no request was sent, so no reply will come to lift the blocking view; it has
    // to be lifted here.
    if (!event) {
        hideView(blockingView, true);
        if (titleRun) titleRun->setText("");
        return;
    }
    if (dateLabel) dateLabel->setTitle(event->getDateInfoText(dateFormat));
    if (menuStyle == During) {
        if (infoLabel) infoLabel->setTitle(event->duringDescription);
        // Empties the layout's sample text until the reply names a leader.
        if (leaderInfoTextRun) leaderInfoTextRun->setText("");
        timer = QVTimer::initWithTimeInterval(event->eventTimeLeft());
        QVBroadcaster::sharedInstance().addEventListener(&QVLeaderboardEventMenu::onPreRender, self, QVMsgPreRenderEvent::kType);
        // Calls the handler once by hand, so the time is right as soon as the view appears and not
        // only from the next frame on.
        onPreRender(*QVEvent::create(QVMsgPreRenderEvent::kType));
    } else {
        if (infoLabel) infoLabel->setTitle(event->preDescription);
        if (descriptionLabel) descriptionLabel->setTitle(event->title);
        // Nothing was asked for: nothing to wait on.
        if (event->leagueId == 0) hideView(blockingView, true);
    }
    // In a league event the label for a single leader has no use; the shield and league name take
    // its place.
    if (event->leagueId != 0) hideView(currentLeaderLabel, true);
    if (titleRun) titleRun->setText(upper(event->title));
    // A reply that came before the view.
    if (leaderboardInfo) serviceDidFinishGetLeaderboardInfoWithInfo(leaderboardInfo);
}

void QVLeaderboardEventMenu::onPreRender(QVEvent&) {
    // The timer exists only in the During style, and a layout may have no time widget; in both
    // cases there is nothing to count down.
    if (!timer || !timeWidget) return;
    const double left = timer->secondsUntilCompletion();
    // The cast drops the fraction, so 90.7 seconds show as 90. The cap comes before the cast
    // because converting a double beyond the 32-bit range is undefined.
    if (left > 0) timeWidget->setSeconds(static_cast<std::int32_t>(std::min(left, 2147483647.0)));
    else if (timeWidget->timeLabel) timeWidget->timeLabel->setTitle(localized("EVENT OVER"));
}

void QVLeaderboardEventMenu::serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) {
    // Stored before the view is checked: a reply that comes early waits here, and viewDidLoad
    // passes it to this method again as its last step.
    leaderboardInfo = info;
    if (!isViewLoaded() || !info) return;
    hideView(blockingView, true);
    if (event && event->leagueId != 0) {
        hideView(currentLeaderLabel, true);
        // Tier 0 means the player has not been placed yet. The dialog then says the tier is being
        // calculated and hides the panel behind the prizes instead of filling the list.
        if (info->leagueTier != 0) {
            if (auto league = event->eventleagueForTier(info->leagueTier)) {
                if (leagueShield) leagueShield->setImagePath(qveventdialogs::shieldPath(league->baseCacheKey));
                if (leagueInfoLabel) leagueInfoLabel->setTitleParameter1(Value(upper(league->name)));
            } else {
                // The missing row costs only the shield and the name; the prizes are still worked
                // out below.
                platform::logWarning("QVLeaderboardEventMenu: no league row for tier %d of league %d", info->leagueTier, event->leagueId);
            }
            // eventPrizes reads the tier from leaderboardInfo, which was set above. The reload has
            // to follow the fill, because cellForItem reads the new lists by index.
            fillRewardsList();
            if (collectionView) collectionView->reloadData();
        } else {
            hideView(tierCalculatingLabel, false);
            hideView(gridPanelImageView, true);
        }
    } else if (leaderInfoTextRun) {
        leaderInfoTextRun->setText(qveventdialogs::leaderName(info->leaderboard));
    }
}

void QVLeaderboardEventMenu::serviceDidFinishGetLeaderboardInfoWithError(const std::string& reason) {
    platform::logWarning("QVLeaderboardEventMenu: the board did not come (%s)", reason.c_str());
    hideView(blockingView, true);
    // Question marks stand for a board that could not be fetched, unlike the "-" of one that came
    // back empty.
    if (leaderInfoTextRun) leaderInfoTextRun->setText("???");
}

// A cell is returned even if its index has no prize, in which case it is not filled.
std::shared_ptr<platform::ui::CollectionViewCell> QVLeaderboardEventMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVLeaderboardEventCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVLeaderboardEventCell>(cell);
    const auto at = static_cast<std::size_t>(path.item);
    // The sign is tested as well because a negative index cast to size_t turns into a huge number.
    // If rankings is shorter than lootItems, the prize shows without a place.
    if (c && path.item >= 0 && at < lootItems.size()) c->setLootStaticObject(lootItems[at], at < rankings.size() ? rankings[at] : qveventdialogs::Band{});
    return cell;
}

// --- results dialog --------------------------------------------------------------------------------

bool QVLeaderboardEventResultsMenu::shouldShowLoginPopup() {
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    return event && !event->isWorldDomination() && event->isPostEvent();
}

// Sends the request before the view exists, so the reply may find no labels to fill; pendingInfo_
// covers that case.
std::shared_ptr<QVLeaderboardEventResultsMenu> QVLeaderboardEventResultsMenu::create() {
    auto menu = std::make_shared<QVLeaderboardEventResultsMenu>();
    menu->event = QVEventLeaderboardStaticObject::getActiveEvent();
    if (!menu->event) platform::logWarning("QVLeaderboardEventResultsMenu: no active event; the dialog stays empty");
    else QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(menu, menu->event->leaderboardId, 0, menu->event->endTime);
    return menu;
}

void QVLeaderboardEventResultsMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    for (const std::shared_ptr<platform::ui::View>& v :
         std::initializer_list<std::shared_ptr<platform::ui::View>>{infoLabel, firstFactionContainer, secondFactionContainer, thirdFactionContainer,
                                                                    leagueShield, leagueInfoLabel, okayButton, blockingView})
        qvAdoptOutlet(*this, v);
    qveventdialogs::attachTitleRuns(*this, imageRun, titleRun);
    if (titleRun) titleRun->setText(event ? upper(event->title) : std::string());
    if (!event) hideView(blockingView, true);
    // The outlets have been adopted by now, so an early reply can be shown. The exchange empties
    // pendingInfo_ before the call, so the reply is used once and not kept.
    if (pendingInfo_) updateWinnersWithLeaderboard(std::exchange(pendingInfo_, nullptr));
}

// On a board with two entries, index 2 returns early and the third container keeps what its layout
// shows. An entry without a known name leaves its label alone in the same way.
void QVLeaderboardEventResultsMenu::fillFactionContainer(const std::shared_ptr<QVFactionContainer>& container,
                                                         const std::shared_ptr<QVLeaderboardInfo>& info, std::size_t index) {
    if (!container || !info || index >= info->leaderboard.size()) return;
    if (auto name = qveventdialogs::entryName(info->leaderboard[index]); name && container->nameLabel()) container->nameLabel()->setTitle(*name);
}

// Takes the first three entries of the board as the winners, in order, and lifts the blocking view
// last, once the names are in place.
void QVLeaderboardEventResultsMenu::updateWinnersWithLeaderboard(const std::shared_ptr<QVLeaderboardInfo>& info) {
    if (!info) return;
    fillFactionContainer(firstFactionContainer, info, 0);
    fillFactionContainer(secondFactionContainer, info, 1);
    fillFactionContainer(thirdFactionContainer, info, 2);
    // Without an event or a matching league row, the shield and the league text stay as the layout
    // has them.
    if (auto league = event ? event->eventleagueForTier(info->leagueTier) : nullptr) {
        if (leagueShield) leagueShield->setImagePath(qveventdialogs::shieldPath(league->baseCacheKey));
        if (leagueInfoLabel) leagueInfoLabel->setTitleParameter1(Value(upper(league->name)));
    }
    hideView(blockingView, true);
}

void QVLeaderboardEventResultsMenu::serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) {
    // Fills the view at once if it is there; otherwise viewDidLoad picks the reply up.
    if (isViewLoaded()) updateWinnersWithLeaderboard(info);
    else pendingInfo_ = info;
}

void QVLeaderboardEventResultsMenu::serviceDidFinishGetLeaderboardInfoWithError(const std::string& reason) {
    platform::logWarning("QVLeaderboardEventResultsMenu: the board did not come (%s)", reason.c_str());
    hideView(blockingView, true);
}

// --- reward cell -----------------------------------------------------------------------------------

void QVLeaderboardEventRewardCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVLeaderboardEventRewardCell>(),
                    {itemQuantityBackground, itemImageView, nameLabel, itemQuantityLabel, openButton});
}

// Looks the item up in the player's stock each time and keeps no copy, so refreshView and
// didTapOpenButton see the current count. The result is null without a local player, without an
// item, or when the stock lookup finds nothing.
std::shared_ptr<QVItem> QVLeaderboardEventRewardCell::heldItem() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player && item_ ? player->itemForItemType(item_->objectID) : nullptr;
}

// There are two reasons to wait: a request without an answer yet, or a crate dialog still on
// screen. The dialog is held weakly, so one that has been freed no longer counts.
bool QVLeaderboardEventRewardCell::busy() const {
    if (requestInFlight_) return true;
    auto dialog = crateDialog_.lock();
    return dialog && dialog->isOpen();
}

void QVLeaderboardEventRewardCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t quantity) {
    // A cell reused for another item must not stay blocked by the old item's request or dialog.
    // Filling it again with the same object keeps both, so a reload during a request does not open
    // the way for a second use.
    if (item != item_) {
        requestInFlight_ = false;
        crateDialog_.reset();
    }
    item_ = item;
    quantity_ = quantity;
    refreshView();
}

void QVLeaderboardEventRewardCell::refreshView() {
    const auto item = item_;
    if (nameLabel) nameLabel->setTitle(item ? upper(item->displayName) : std::string());
    if (itemImageView) itemImageView->setImagePath(item ? std::optional(item->imagePath()) : std::nullopt);
    // Shows how many were won, not how many are left: a prize of 3 still reads "x3" after one has
    // been opened.
    if (itemQuantityLabel) itemQuantityLabel->setTitle("x" + std::to_string(quantity_));
    if (!openButton) return;
    const bool opens = item && item->isCrate();
    openButton->setHidden(!opens);
    openButton->setTitle(localized(item && item->isPlayerConsumable() ? "USE" : "OPEN"));
    const auto held = heldItem();
    // After the last one is used the button stays visible but takes no more taps. Hiding depends
    // on the kind of item, enabling on the player's stock.
    openButton->setEnabled(opens && held && held->quantity >= 1);
}

void QVLeaderboardEventRewardCell::didTapOpenButton() {
    const auto item = item_;
    // One use per tap: a second tap while the first is on its way is dropped.
    if (!item || busy()) return;
    // The stock may have changed since the button was last drawn, so it is read again before
    // anything is spent.
    const auto held = heldItem();
    if (!held || held->quantity < 1) return;
    // The block raises the flag that busy() reads, and a returned dialog is remembered for the
    // same check. The cell passes itself along to hear of the outcome, which comes back through
    // the callbacks below.
    crateDialog_ = qvOpenHeldItem(*item, held, sharedAs<QVLeaderboardEventRewardCell>(), [this] { requestInFlight_ = true; });
}

// The flag is dropped before the redraw, and the redraw reads the stock again, so the button goes
// dead if that was the last one.
void QVLeaderboardEventRewardCell::requestFinished() {
    requestInFlight_ = false;
    refreshView();
}

// The counterpart of requestFinished for crates: forgetting the dialog ends busy() even if the
// dialog object is still alive.
void QVLeaderboardEventRewardCell::crateFinished() {
    crateDialog_.reset();
    refreshView();
}

// The three kinds of use end alike, so one helper serves them all; a new kind needs its success
// and its error callback, or the cell stays busy.
void QVLeaderboardEventRewardCell::serviceDidFinishOpenResourcePack() { requestFinished(); }
void QVLeaderboardEventRewardCell::serviceDidFinishConsumePlayerItem() { requestFinished(); }
void QVLeaderboardEventRewardCell::serviceDidFinishGrantBuff() { requestFinished(); }
// The command road shows the reason; the cell only takes taps again.
void QVLeaderboardEventRewardCell::serviceDidFinishOpenResourcePackWithError(const std::string&) { requestInFlight_ = false; }
void QVLeaderboardEventRewardCell::serviceDidFinishConsumePlayerItemWithError(const std::string&) { requestInFlight_ = false; }
void QVLeaderboardEventRewardCell::serviceDidFinishGrantBuffWithError(const std::string&) { requestInFlight_ = false; }

// --- reward dialog ---------------------------------------------------------------------------------

std::shared_ptr<QVLeaderboardEventRewardMenu> QVLeaderboardEventRewardMenu::initWithLeaderboardInfo(const std::shared_ptr<QVLeaderboardInfo>& info) {
    auto menu = create();
    menu->leaderboardInfo = info;
    // A null info still gives a menu, only an empty one; showPopupWithData refuses such data
    // before it gets here.
    if (!info) return menu;
    // Looks up the event by the board's own id and not through getActiveEvent, so prizes can still
    // be shown when that event is no longer the active one.
    menu->event = XKStaticObject::lookupObjectById<QVEventLeaderboardStaticObject>(info->leaderboardId);
    if (!menu->event) platform::logWarning("QVLeaderboardEventRewardMenu: no event row for board %d", info->leaderboardId);
    // A board without rewards leaves lootItems empty, and the dialog then shows no prize cells.
    if (info->rewards) menu->fillRewardsList(info->rewards->rewardLootGroupId);
    return menu;
}

void QVLeaderboardEventRewardMenu::showPopupWithData(const Value& data) {
    // The popup's data has to carry a QVLeaderboardInfo object; an empty value or any other object
    // is logged and no dialog opens.
    auto info = data.isObject() ? std::dynamic_pointer_cast<QVLeaderboardInfo>(data.object()) : nullptr;
    if (!info) {
        platform::logWarning("QVLeaderboardEventRewardMenu: no leaderboard info in %s", data.debugDescription().c_str());
        return;
    }
    initWithLeaderboardInfo(info)->show();
}

QVLeaderboardEventRewardMenu::~QVLeaderboardEventRewardMenu() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVLeaderboardEventRewardMenu::fillRewardsList(std::int32_t lootGroupId) {
    // Loads all loot rows of the group; cellForItem turns each one into an item when its cell is
    // needed.
    lootItems = XKStaticObject::getAllObjectsByClassWithWhereClause<QVLootStaticObject>("where loot_group_id = " + std::to_string(lootGroupId));
}

void QVLeaderboardEventRewardMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVLeaderboardEventRewardMenu>();
    for (const std::shared_ptr<platform::ui::View>& v :
         std::initializer_list<std::shared_ptr<platform::ui::View>>{gridBackgroundImageView, collectionView, infoLabel, leagueShield, okayButton})
        qvAdoptOutlet(*this, v);
    qveventdialogs::attachTitleRuns(*this, imageRun, titleRun);
    if (titleRun) titleRun->setText(event ? upper(event->title) : std::string());
    // The small background is for exactly one prize; an empty list gets the large one, as do two
    // prizes or more.
    if (gridBackgroundImageView)
        if (auto c = XKConfiguration::configurationNamed(lootItems.size() == 1 ? kSmallGrid : kLargeGrid)) xkSetConfiguration(gridBackgroundImageView, c);
    // Stays empty when no league is found, and replaceLeague then just takes the marker out of the
    // text.
    std::string leagueName;
    if (auto league = event && leaderboardInfo ? event->eventleagueForTier(leaderboardInfo->leagueTier) : nullptr) {
        if (leagueShield) leagueShield->setImagePath(qveventdialogs::shieldPath(league->baseCacheKey));
        leagueName = upper(league->name);
    }
    if (infoLabel) infoLabel->setTitle(qveventdialogs::replaceLeague(event ? event->winnerDescription : std::string(), leagueName));
    if (collectionView) {
        // The list was filled when the menu was made, so the reload can read it right away.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVLeaderboardEventRewardMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVLeaderboardEventRewardCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVLeaderboardEventRewardCell>(cell);
    const auto at = static_cast<std::size_t>(path.item);
    if (c && path.item >= 0 && at < lootItems.size()) {
        const auto& loot = lootItems[at];
        // A null loot row is passed on as no item with quantity 0, so a reused cell is blanked and
        // its open button hidden.
        c->setItemStaticObject(loot ? XKStaticObject::lookupObjectById<QVItemStaticObject>(loot->lootId) : nullptr, loot ? loot->quantity : 0);
    }
    return cell;
}

// --- registration ----------------------------------------------------------------------------------

void qvRegisterEventDialogs() {
    static std::once_flag once;
    // Guards only the class registry; the popup registrations below run with every call of this
    // function.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVLeaderboardEventCell::staticClassInfo(), &QVInvasionsPromoCell::staticClassInfo(), &QVInvasionsRewardsCell::staticClassInfo(),
              &QVLeaderboardEventMenu::staticClassInfo(), &QVLeaderboardPreEventMenu::staticClassInfo(),
              &QVLeaderboardEventResultsMenu::staticClassInfo(), &QVLeaderboardEventRewardCell::staticClassInfo(),
              &QVLeaderboardEventRewardMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    // The last entry is the check that decides whether the popup is due at login, and the function
    // before it in the list shows the dialog.
    QVPopupManager::registerPopupClass({"QVLeaderboardEventMenu", QVLeaderboardEventMenu::kPopupName, &QVLeaderboardEventMenu::showPopupWithData,
                                        nullptr, &QVLeaderboardEventMenu::shouldShowLoginPopup});
    // Either phase shows the one dialog, laid out for the event's phase.
    QVPopupManager::registerPopupClass({"QVLeaderboardPreEventMenu", QVLeaderboardPreEventMenu::kPopupName,
                                        [](const Value&) {
                                            // Creates the base dialog and not the pre-event class.
                                            // setUp sees that the event has not begun and picks
                                            // the PreEvent layout.
                                            if (QVLeaderboardPreEventMenu::shouldShowLoginPopup()) QVLeaderboardEventMenu::create()->show();
                                        },
                                        nullptr, &QVLeaderboardPreEventMenu::shouldShowLoginPopup});
    QVPopupManager::registerPopupClass({"QVLeaderboardEventResultsMenu", QVLeaderboardEventResultsMenu::kPopupName,
                                        &QVLeaderboardEventResultsMenu::showPopupWithData, nullptr,
                                        &QVLeaderboardEventResultsMenu::shouldShowLoginPopup});
    // Has no login check, because this dialog depends on the board handed over as its data and not
    // on the phase of the active event.
    QVPopupManager::registerPopupClass({"QVLeaderboardEventRewardMenu", QVLeaderboardEventRewardMenu::kPopupName,
                                        &QVLeaderboardEventRewardMenu::showPopupWithData, nullptr, nullptr});
    // These register the related war and guild popups, so a caller needs just this one function
    // for the whole group.
    qvRegisterWDPopups();
    qvRegisterWarReportMenus();
    qvRegisterDefenseLeaderPopup();
}
