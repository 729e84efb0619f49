/*
 * Lists past battles in two tabs, the player's own and the guild mates', and opens the full report
 * of a tapped row. Each tab joins the battle report store as a delegate when created, keeps its
 * own list of short reports and reloads its grid from that. A tap covers the grid with a blocking
 * view and asks the store for the full report; the answer opens a details menu by class name, and
 * answer and failure alike lift the block. Cells are reused, so filling one also clears what the
 * last report left, and loot appears as a row of small slots.
 */
#include "game/reports/QVReportsBattleHistory.h"

#include <charconv>

#include <fmt/format.h>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVArmy.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVWorldBounds.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVOverlayView.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "services/XKStaticObject.h"

namespace {

using platform::Value;
using Reports = std::vector<std::shared_ptr<QVMinimalBattleReport>>;

void describeQVReportsBattleHistoryLootSlot(platform::ClassInfo& i) {
    using S = QVReportsBattleHistoryLootSlot;
    XK_PROPERTY(i, S, iconImageView);
    XK_PROPERTY(i, S, lootImageView);
    XK_PROPERTY(i, S, amountLabel);
}

void describeCellBase(platform::ClassInfo& i) {
    using C = QVReportsBattleHistoryCellBase;
    XK_PROPERTY(i, C, timeAgoLabel);
    XK_PROPERTY(i, C, thumbsUpImageView);
    XK_PROPERTY(i, C, thumbsDownImageView);
}

void describeQVReportsPlayerBattleHistoryCell(platform::ClassInfo& i) {
    using C = QVReportsPlayerBattleHistoryCell;
    XK_PROPERTY(i, C, infoLabel);
    XK_PROPERTY(i, C, resourceContainer);
    XK_PROPERTY(i, C, lootSlotsSpacing);
}

void describeAlliedCell(platform::ClassInfo& i) {
    using C = QVReportsAlliedBattleHistoryCell;
    XK_PROPERTY(i, C, missionTypeLabel);
    XK_PROPERTY(i, C, targetBuildingTypeLabel);
    XK_PROPERTY(i, C, attackerPlayerNameLabel);
    XK_PROPERTY(i, C, attackerTownNameLabel);
    XK_PROPERTY(i, C, defenderPlayerNameLabel);
    XK_PROPERTY(i, C, defenderTownNameLabel);
    XK_PROPERTY(i, C, goToAttackerLocationButton);
    XK_PROPERTY(i, C, goToDefenderLocationButton);
    // The action is found by this exact name, colon included, so a configuration or caller that
    // uses the name depends on it staying the same.
    i.addMethod("didTapGoToAttackerLocationButton:", platform::bindMethod(&C::didTapGoToAttackerLocationButton));
    i.addMethod("didTapGoToDefenderLocationButton:", platform::bindMethod(&C::didTapGoToDefenderLocationButton));
}

// The grid is a member of the list part both tabs share.
template <class T>
void describeList(platform::ClassInfo& i) {
    // The getter and setter take the tab type T, so one template gives both tab classes the same
    // property although the member belongs to their shared list part.
    i.addProperty(xk::makeProperty<T, std::shared_ptr<QVCollectionView>>(
        "collectionView", [](const T& t) { return t.collectionView; }, [](T& t, std::shared_ptr<QVCollectionView> v) { t.collectionView = std::move(v); }));
}
void describeQVReportsPlayerBattleHistoryTab(platform::ClassInfo& i) { describeList<QVReportsPlayerBattleHistoryTab>(i); }
void describeAlliedTab(platform::ClassInfo& i) { describeList<QVReportsAlliedBattleHistoryTab>(i); }

void setViewHidden(const std::shared_ptr<platform::ui::View>& view, bool hidden) {
    if (view) view->setHidden(hidden);
}

void setTitle(const std::shared_ptr<XKLabel>& label, const std::string& text) {
    if (label) label->setTitle(text);
}

// Opens a details menu made by class name on a full report.
void openDetailsMenu(const char* className, const std::shared_ptr<QVBattleReport>& report) {
    auto menu = qvMakeMenuNamed(className);
    if (!menu) return;
    // The initializer is checked before it is called: a class that cannot take a report is logged
    // and never shown, rather than opened blank.
    if (!menu->classInfo().findMethod("initWithBattleReport:")) {
        platform::logWarning("%s cannot show a battle report", className);
        return;
    }
    const auto made = platform::callMethod(*menu, "initWithBattleReport:", {Value(std::static_pointer_cast<platform::Object>(report))});
    // An initializer may answer a menu of its own in place of the one it was sent to.
    if (made && made->isObject())
        if (auto other = std::dynamic_pointer_cast<XKDialog>(made->object())) menu = other;
    menu->show();
}

std::shared_ptr<QVBattleReportList> store() { return QVBattleReportList::sharedInstance(); }

bool localPlayerHasGuild() {
    const auto player = QVPlayerCommon::localPlayerCommon();
    return player && player->hasGuild();
}

// compareReports dereferences its entries, so a list passes through here before it is stored in
// minimalReports_.
Reports withoutNulls(Reports list) {
    std::erase(list, nullptr);
    return list;
}

void moveCameraToHex(std::int32_t hexX, std::int32_t hexY) {
    qvJumpCameraToHex(hexX, hexY);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVReportsBattleHistoryLootSlot, XKImageView, describeQVReportsBattleHistoryLootSlot)
PLATFORM_CLASS_IMPL_WITH(QVReportsBattleHistoryCellBase, QVCollectionViewCell, describeCellBase)
PLATFORM_CLASS_IMPL_WITH(QVReportsPlayerBattleHistoryCell, QVReportsBattleHistoryCellBase, describeQVReportsPlayerBattleHistoryCell)
PLATFORM_CLASS_IMPL_WITH(QVReportsAlliedBattleHistoryCell, QVReportsBattleHistoryCellBase, describeAlliedCell)
PLATFORM_CLASS_IMPL_WITH(QVReportsPlayerBattleHistoryTab, XKViewController, describeQVReportsPlayerBattleHistoryTab)
PLATFORM_CLASS_IMPL_WITH(QVReportsAlliedBattleHistoryTab, QVReportsTab, describeAlliedTab)

// --- loot slot ------------------------------------------------------------------------------------

void QVReportsBattleHistoryLootSlot::adoptParts() { qvAdoptControls(*this, shared_from_this(), {iconImageView, lootImageView, amountLabel}); }

// A slot expects to be set as a resource or as an item, not as one after the other: each setter
// hides the parts the other uses, and neither shows its own again.
void QVReportsBattleHistoryLootSlot::setResource(std::int32_t resourceType, double amount) {
    adoptParts();
    setViewHidden(lootImageView, true);
    if (iconImageView) {
        // The icon takes the place the configuration gave it, whatever the picture's own size.
        auto frame = iconImageView->frame();
        // The size is read before the picture goes in and put back after, while the origin is the
        // one in force afterwards. A 20 by 20 icon given a 64 by 64 picture still measures 20 by
        // 20.
        iconImageView->setImage(QVResourceTypes::resourceIconImage(qvResourceTypeFromWire(resourceType)));
        const auto now = iconImageView->frame();
        iconImageView->setFrame({now.x, now.y, frame.width, frame.height});
    }
    // The amount is rounded to a whole number without grouping: 1234.6 reads "x1235".
    setTitle(amountLabel, fmt::format("x{:.0f}", amount));
}

void QVReportsBattleHistoryLootSlot::setLootId(std::int32_t itemId) {
    adoptParts();
    setViewHidden(amountLabel, true);
    setViewHidden(iconImageView, true);
    const auto item = XKStaticObject::lookupObjectById<QVItemStaticObject>(itemId);
    // An unknown id is not fatal: it is logged, and the picture view is handed no path.
    if (!item) platform::logWarning("Battle report loot: no item %d", itemId);
    if (lootImageView) lootImageView->setImagePath(item ? std::optional<std::string>(item->imagePath()) : std::nullopt);
}

// --- cells ----------------------------------------------------------------------------------------

void QVReportsBattleHistoryCellBase::setMinimalBattleReport(const std::shared_ptr<QVMinimalBattleReport>& report) {
    // Stored even when null, so a reused cell forgets its former report; the location buttons test
    // this member before they act.
    minimalBattleReport_ = report;
    qvAdoptControls(*contentView(), shared_from_this(), {timeAgoLabel, thumbsUpImageView, thumbsDownImageView});
    if (!report) return;
    // The time since the battle is divided by 3600 to get hours, so 7200 is formatted as 2.
    if (timeAgoLabel) timeAgoLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromHours(report->timeSinceBattle() / 3600)));
    // Both thumbs are set each time, because a reused cell still shows the last report's; exactly
    // one ends up visible.
    const bool won = report->activePlayerWon();
    setViewHidden(thumbsUpImageView, !won);
    setViewHidden(thumbsDownImageView, won);
}

void QVReportsPlayerBattleHistoryCell::setMinimalBattleReport(const std::shared_ptr<QVMinimalBattleReport>& report) {
    qvAdoptControls(*contentView(), shared_from_this(), {infoLabel, resourceContainer});
    QVReportsBattleHistoryCellBase::setMinimalBattleReport(report);
    if (resourceContainer) {
        // A reused cell still holds the last report's slots. They are removed from a copy of the
        // list, since removing a view changes the container's own, and before the null check, so a
        // cell without a report shows none.
        const auto old = resourceContainer->subviews();
        for (const auto& v : old) v->removeFromSuperview();
    }
    if (!report) return;
    setTitle(infoLabel, report->getBattleDescription());
    // Gains are listed only when the player or an ally attacked; for a defence the row stops at
    // its description and the container stays empty.
    if (!report->activePlayerOrAllyIsAttacker()) return;
    int added = 0;
    for (const auto& [key, value] : report->attackerResourcesGained()) {
        const double amount = value.doubleValue();
        // The negated test skips zero, negative and not-a-number amounts alike, so none of them
        // takes a place in the row.
        if (!(amount > 0)) continue;
        std::int32_t type = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), type);
        // The number must use up the whole key. from_chars stops at the first character that does
        // not fit, so "3x" would otherwise pass as type 3; an empty key fails with an error.
        if (error != std::errc() || end != key.data() + key.size()) {
            platform::logWarning("Battle report %d: resource \"%s\" is not a resource type", report->battleReportId(), key.c_str());
            continue;
        }
        auto slot = QVReportsBattleHistoryLootSlot::create();
        // The configuration comes first because setResource keeps the icon size it finds, which
        // has to be the configured one.
        slot->setConfiguration(XKConfiguration::configurationNamed(kLootSlotConfiguration));
        slot->setResource(type, amount);
        // The index advances only for slots really added, so a skipped resource leaves no gap.
        addLootSlot(slot, added++);
    }
    // Items carry on from the same count: after two resources the first item gets index 2.
    for (const std::int32_t itemId : report->lootIds()) {
        auto slot = QVReportsBattleHistoryLootSlot::create();
        slot->setConfiguration(XKConfiguration::configurationNamed(kLootSlotConfiguration));
        slot->setLootId(itemId);
        addLootSlot(slot, added++);
    }
}

void QVReportsPlayerBattleHistoryCell::addLootSlot(const std::shared_ptr<QVReportsBattleHistoryLootSlot>& slot, int index) {
    // The row shows pictures only, so the amount that setResource wrote is hidden here.
    setViewHidden(slot->amountLabel, true);
    auto location = slot->location();
    // Only the offset is replaced; the rest of the configured location stays. With a spacing of
    // 30, index 0 sits at 0 and index 2 at 60.
    location.offset = {static_cast<float>(index) * lootSlotsSpacing, 0};
    slot->setLocation(location);
    if (resourceContainer) resourceContainer->addSubview(slot);
}

// Read back from the container rather than from a second list, so the answer matches what is on
// show; subviews of other types are passed over.
std::vector<std::shared_ptr<QVReportsBattleHistoryLootSlot>> QVReportsPlayerBattleHistoryCell::lootSlots() const {
    std::vector<std::shared_ptr<QVReportsBattleHistoryLootSlot>> slots;
    if (resourceContainer)
        for (const auto& v : resourceContainer->subviews())
            if (auto s = std::dynamic_pointer_cast<QVReportsBattleHistoryLootSlot>(v)) slots.push_back(s);
    return slots;
}

void QVReportsAlliedBattleHistoryCell::setMinimalBattleReport(const std::shared_ptr<QVMinimalBattleReport>& report) {
    qvAdoptControls(*contentView(), shared_from_this(),
                    {missionTypeLabel, targetBuildingTypeLabel, attackerPlayerNameLabel, attackerTownNameLabel, defenderPlayerNameLabel,
                     defenderTownNameLabel, goToAttackerLocationButton, goToDefenderLocationButton});
    QVReportsBattleHistoryCellBase::setMinimalBattleReport(report);
    if (!report) return;
    setTitle(missionTypeLabel, QVArmyCommon::getBehaviorStringFromBehavior(report->battleKind()));
    const auto building = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(report->buildingType);
    // An unknown building gives an empty text, which also clears the name a reused cell had from
    // its last report.
    setTitle(targetBuildingTypeLabel, building ? platform::uppercaseStringGetter(building->displayName) : std::string());
    setTitle(attackerPlayerNameLabel, report->attackerPlayerName());
    setTitle(attackerTownNameLabel, report->attackerTownName());
    setTitle(defenderPlayerNameLabel, report->defenderPlayerName());
    setTitle(defenderTownNameLabel, report->defenderTownName());
    // One flag colours both names, so the two sides get opposite colours: when the attacker is not
    // an ally, the defender is drawn as one.
    const bool allyAttacked = report->attackerIsAlly();
    const auto ally = *QVColor::allyColor(), enemy = *QVColor::enemyColor();
    if (attackerPlayerNameLabel) attackerPlayerNameLabel->setFontColor(allyAttacked ? ally : enemy);
    if (defenderPlayerNameLabel) defenderPlayerNameLabel->setFontColor(allyAttacked ? enemy : ally);
}

void QVReportsAlliedBattleHistoryCell::didTapGoToAttackerLocationButton() {
    if (!minimalBattleReport_) return;
    // The report is read and the camera moved before the dialogs close, since closing them may
    // take down the tab this cell belongs to.
    moveCameraToHex(minimalBattleReport_->attackerTownHexX, minimalBattleReport_->attackerTownHexY);
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
}

void QVReportsAlliedBattleHistoryCell::didTapGoToDefenderLocationButton() {
    if (!minimalBattleReport_) return;
    // The defender's place is the report's own hex, while the attacker's comes from the town
    // fields.
    moveCameraToHex(minimalBattleReport_->hexX, minimalBattleReport_->hexY);
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
}

// --- the list both tabs share ----------------------------------------------------------------------

void QVReportsBattleHistoryList::setUpList(XKViewController& tab, const std::shared_ptr<platform::Object>& self) {
    auto& view = *tab.view();
    // A grid set beforehand is kept and otherwise one is made to fill the view, so collectionView
    // is not null afterwards. Both viewDidLoad methods rely on this when they set the data source
    // and delegate.
    if (!collectionView) {
        collectionView = QVCollectionView::create();
        collectionView->setFrame(view.bounds());
    }
    // The kit's grids flow sideways; the history reads down, newest on top.
    collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
    // Taps on the list stay blocked while a full report is on its way.
    blockingView = QVBlockingView::create(collectionView->frame());
    qvAdoptControls(view, self, {collectionView, collectionView->emptyText, blockingView});
    // Starts hidden, because a visible blocking view is itself what counts as a request under way.
    blockingView->setHidden(true);
}

// There is no separate flag: the view's visibility is the state. Before setUpList has run this
// answers false and setBlocking does nothing.
bool QVReportsBattleHistoryList::isBlocking() const { return blockingView && !blockingView->isHidden(); }

void QVReportsBattleHistoryList::setBlocking(bool on) { setViewHidden(blockingView, !on); }

void QVReportsBattleHistoryList::refreshList() {
    if (!collectionView) return;
    // The empty text stays away while a request is under way, so the list is not declared empty
    // before the answer is in.
    const bool emptyHidden = !minimalReports_.empty() || isBlocking();
    setViewHidden(collectionView->emptyText, emptyHidden);
    collectionView->setAlwaysBounceVertical(!minimalReports_.empty());
}

std::shared_ptr<QVMinimalBattleReport> QVReportsBattleHistoryList::reportAt(platform::ui::IndexPath path) const {
    // The sign is tested before the cast, as a negative item would turn into a huge index. A path
    // outside the list gives null, which cells take as no report and taps ignore.
    return path.item >= 0 && static_cast<std::size_t>(path.item) < minimalReports_.size() ? minimalReports_[path.item] : nullptr;
}

// --- the player's battles --------------------------------------------------------------------------

std::shared_ptr<QVReportsPlayerBattleHistoryTab> QVReportsPlayerBattleHistoryTab::create() {
    // The tab joins the store here and not in a constructor, since a shared pointer to it exists
    // only once make_shared has returned. Without a store it is still made, just not registered.
    auto tab = std::make_shared<QVReportsPlayerBattleHistoryTab>();
    if (auto s = store()) s->addDelegate(tab);
    return tab;
}

void QVReportsPlayerBattleHistoryTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVReportsPlayerBattleHistoryTab>();
    setUpList(*this, self);
    // The pointer shares ownership with self but points at the data source part of this tab, so no
    // second owner is created for the same object.
    collectionView->setDataSource(std::shared_ptr<XKCollectionViewDataSource>(self, this));
    collectionView->setDelegate(std::shared_ptr<XKCollectionViewDelegate>(self, this));
    // Comes last, because it reloads the grid and the data source must be in place by then.
    getReports();
}

void QVReportsPlayerBattleHistoryTab::getReports() {
    auto s = store();
    minimalReports_ = s ? withoutNulls(s->minimalPlayerBattles()) : Reports{};
    refreshCollectionView();
}

void QVReportsPlayerBattleHistoryTab::refreshCollectionView() {
    refreshList();
    if (collectionView) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVReportsPlayerBattleHistoryTab::cellForItem(platform::ui::CollectionView&,
                                                                                             platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = std::dynamic_pointer_cast<QVReportsPlayerBattleHistoryCell>(
        collectionView->dequeueReusableCellWithClass(QVReportsPlayerBattleHistoryCell::staticClassInfo(), path));
    if (cell) cell->setMinimalBattleReport(reportAt(path));
    return cell;
}

void QVReportsPlayerBattleHistoryTab::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    const auto report = reportAt(path);
    auto s = store();
    // Leaves before the block goes up: with no request sent, no answer would come to lift it.
    if (!report || !s) return;
    // Blocked before asking, so that an answer arriving within the call still leaves the list
    // unblocked; the other way round it would stay blocked.
    setBlocking(true);
    s->requestFullPlayerBattleReportForMinimalReport(report, sharedAs<QVReportsPlayerBattleHistoryTab>());
}

const char* QVReportsPlayerBattleHistoryTab::detailsMenuClassFor(const QVBattleReport& report) {
    // The order decides when both flags hold: a scouting report opens the scouting menu even if it
    // is also marked as starvation.
    if (report.isScouting()) return "QVScoutingReportDetailsMenu";
    if (report.isStarvation) return "QVStarvationReportDetailsMenu";
    return "QVBattleReportDetailsMenu";
}

void QVReportsPlayerBattleHistoryTab::playerBattleReportReceived(const std::shared_ptr<QVBattleReport>& report) {
    auto self = sharedAs<QVReportsPlayerBattleHistoryTab>();  // the menu opened may close ours
    if (report) openDetailsMenu(detailsMenuClassFor(*report), report);
    // Lifted for a null report too, so the list takes taps again even when no menu opened.
    setBlocking(false);
}

void QVReportsPlayerBattleHistoryTab::playerBattleReportRequestFailed() { setBlocking(false); }

// --- the guild mates' battles ---------------------------------------------------------------------

std::shared_ptr<QVReportsAlliedBattleHistoryTab> QVReportsAlliedBattleHistoryTab::create() {
    auto tab = std::make_shared<QVReportsAlliedBattleHistoryTab>();
    if (auto s = store()) s->addDelegate(tab);
    return tab;
}

void QVReportsAlliedBattleHistoryTab::viewDidLoad() {
    QVReportsTab::viewDidLoad();
    auto self = sharedAs<QVReportsAlliedBattleHistoryTab>();
    setUpList(*this, self);
    collectionView->setDataSource(std::shared_ptr<XKCollectionViewDataSource>(self, this));
    collectionView->setDelegate(std::shared_ptr<XKCollectionViewDelegate>(self, this));
    getReports();
}

void QVReportsAlliedBattleHistoryTab::getReports() {
    auto s = store();
    if (localPlayerHasGuild() && s) {
        // The block goes up first because the answer may come inside the request below, and its
        // handler takes the block down again.
        setBlocking(true);
        // A list already fetched answers at once.
        s->requestMinimalAlliedBattlesWithDelegate(sharedAs<QVReportsAlliedBattleHistoryTab>());
    } else if (collectionView && collectionView->emptyText) {
        collectionView->emptyText->setTitle(kit::translateString(kNoGuildText));
    }
    // Runs whether or not an answer has come: while one is awaited it shows the reports already
    // held, with the empty text hidden by the block.
    refreshCollectionView();
}

void QVReportsAlliedBattleHistoryTab::refreshCollectionView() {
    // Membership is tested on each refresh, since the player may have left the guild after the tab
    // loaded.
    if (!localPlayerHasGuild() && collectionView && collectionView->emptyText)
        collectionView->emptyText->setTitle(kit::translateString(kNoGuildText));
    refreshList();
    // Sorted before the reload, because the cells look up their reports by position in this list.
    sortReports();
    if (collectionView) collectionView->reloadData();
}

int QVReportsAlliedBattleHistoryTab::compareReports(const QVMinimalBattleReport& a, const QVMinimalBattleReport& b,
                                                    std::int32_t field) {
    const auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    // Newer first; equal times are equal.
    const int byTime = compareNumbers(a.timeSinceBattle(), b.timeSinceBattle());
    int primary = 0;
    switch (field) {
    case kSortByAction:
        // Compares the action's text rather than its number, so rows follow the words shown in the
        // cell.
        primary = sign(QVArmyCommon::getBehaviorStringFromBehavior(a.battleKind()).compare(QVArmyCommon::getBehaviorStringFromBehavior(b.battleKind())));
        break;
    case kSortByFrom:
        // Name and town are joined into one key, so the town orders battles of the same player:
        // "Ann" with "Bay" and "Cove" compares ANNBAY with ANNCOVE.
        primary = sign(platform::uppercaseStringGetter(a.attackerPlayerName() + a.attackerTownName())
                           .compare(platform::uppercaseStringGetter(b.attackerPlayerName() + b.attackerTownName())));
        break;
    case kSortByTo:
        primary = sign(platform::uppercaseStringGetter(a.defenderPlayerName() + a.defenderTownName())
                           .compare(platform::uppercaseStringGetter(b.defenderPlayerName() + b.defenderTownName())));
        break;
    case kSortByTime: return byTime;
    // An unknown field makes all reports equal, and the stable sort then leaves the list in the
    // order it had.
    default: return 0;
    }
    // Rows equal in the chosen column fall back to time, so several attacks by one town on the
    // same target still have a definite order.
    return primary != 0 ? primary : byTime;
}

void QVReportsAlliedBattleHistoryTab::sortReports() {
    const std::int32_t field = sortingField();
    // The direction is applied to the finished comparison, tie-break by time included. Entries are
    // dereferenced without a test, which relies on nulls having been removed.
    sortStably(minimalReports_, [&](const auto& a, const auto& b) { return directed(compareReports(*a, *b, field)); });
}

void QVReportsAlliedBattleHistoryTab::minimalAlliedReportsReceived(const Reports& reports) {
    minimalReports_ = withoutNulls(reports);
    // The block is lifted before the refresh, because refreshList hides the empty text while
    // blocking; in the other order an empty answer would leave a blank tab.
    setBlocking(false);
    refreshCollectionView();
}

void QVReportsAlliedBattleHistoryTab::minimalAlliedReportsRequestFailed() {
    // A failure keeps the reports already held; the refresh then brings the empty text back if
    // there are none.
    setBlocking(false);
    refreshCollectionView();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVReportsAlliedBattleHistoryTab::cellForItem(platform::ui::CollectionView&,
                                                                                             platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = std::dynamic_pointer_cast<QVReportsAlliedBattleHistoryCell>(
        collectionView->dequeueReusableCellWithClass(QVReportsAlliedBattleHistoryCell::staticClassInfo(), path));
    if (cell) cell->setMinimalBattleReport(reportAt(path));
    return cell;
}

void QVReportsAlliedBattleHistoryTab::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    const auto report = reportAt(path);
    auto s = store();
    if (!report || !s) return;
    // Set before the request for the same reason as in the player's tab: either answer below takes
    // it down, even one given at once.
    setBlocking(true);
    s->requestFullAlliedBattleReportForMinimalReport(report, sharedAs<QVReportsAlliedBattleHistoryTab>());
}

void QVReportsAlliedBattleHistoryTab::alliedBattleReportReceived(const std::shared_ptr<QVBattleReport>& report) {
    // Keeps this tab alive to the end of the method, should showing the menu release it.
    auto self = sharedAs<QVReportsAlliedBattleHistoryTab>();
    if (report) openDetailsMenu("QVBattleReportDetailsMenu", report);
    setBlocking(false);
}

// The list itself is untouched, so the same row can be tapped again.
void QVReportsAlliedBattleHistoryTab::alliedBattleReportRequestFailed() { setBlocking(false); }
