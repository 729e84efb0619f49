/*
 * Runs the two dialogs around taking an outpost and registers them with the map menu opener. The
 * occupation dialog stays covered while it fetches a capture report, then splits the report into
 * player, enemy and allied lists, and the grid works out each place from those lists on request. A
 * listener on the pre-render event keeps its battle countdown current. The outpost dialog looks up
 * the item needed for the player's next town, offers to buy the shortfall, and goes on to the
 * attack. Both hand over to the town selection with themselves as the dialog to go back to.
 */
#include "game/menus/QVCaptureMenus.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVMapOrders.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVOutpostMenus.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVUnit.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVOverlayView.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

using platform::Value;

// One key each, its two lines joined by a line break.
constexpr const char* kAttackerDescription =
    "You are occupying an outpost! Battles occur every %1$s to reduce morale.\nReinforce to win the battle and conquer the outpost!";
constexpr const char* kDefenderDescription =
    "Your outpost is occupied! Battles occur every %1$s to reduce morale.\nReinforce to win the battle and break the occupation!";

void describeQVCaptureInProgressCommanderCell(platform::ClassInfo& i) {
    using C = QVCaptureInProgressCommanderCell;
    XK_PROPERTY(i, C, frameImageView);
    XK_PROPERTY(i, C, iconImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, levelLabel);
}

void describeArmyCell(platform::ClassInfo& i) {
    using C = QVCaptureInProgressArmyCell;
    XK_PROPERTY(i, C, iconImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, amountLabel);
}

// The method strings are literals apart from the C++ names, so renaming a method leaves its string
// as it was, and anything that refers to the string depends on it staying the same.
void describeInProgress(platform::ClassInfo& i) {
    using M = QVCaptureInProgressMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, reinforceButton);
    XK_PROPERTY(i, M, addMoraleButton);
    XK_PROPERTY(i, M, currentMoraleLabel);
    XK_PROPERTY(i, M, nextBattleTimeLabel);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, outpostFallsLabel);
    // These three values set the cell sizes that collectionViewLayoutSizeForItem returns: one
    // width for both columns, and a height for each kind of line.
    XK_PROPERTY(i, M, commanderRowHeight);
    XK_PROPERTY(i, M, unitRowHeight);
    XK_PROPERTY(i, M, columnWidth);
    i.addMethod("initWithTown:", [](platform::Object& o, const std::vector<Value>& a) {
        // A missing argument, a non-object or an object of another class becomes null, which
        // setTown ignores, so the menu then stays without a town.
        static_cast<M&>(o).setTown(!a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVTown>(a[0].object()) : nullptr);
        return Value();
    });
    i.addMethod("didTapReinforceButton:", platform::bindMethod(&M::didTapReinforceButton));
    i.addMethod("didTapAddMoraleButton:", platform::bindMethod(&M::didTapAddMoraleButton));
    qvAddCloneMethod<M>(i);
}

void describeCaptureBase(platform::ClassInfo& i) {
    using M = QVCaptureBaseMenu;
    XK_PROPERTY(i, M, imageView);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, requirementsLabel);
    XK_PROPERTY(i, M, inventoryLabel);
    XK_PROPERTY(i, M, buyCostLabel);
    XK_PROPERTY(i, M, attackCommandButton);
    XK_PROPERTY(i, M, buyButton);
    i.addMethod("didTapAttackCommandButton:", platform::bindMethod(&M::didTapAttackCommandButton));
    i.addMethod("didTapBuyButton:", platform::bindMethod(&M::didTapBuyButton));
    i.addMethod("didTapCloseButton:", platform::bindMethod(&M::didTapCloseButton));
    qvAddCloneMethod<M>(i);
}

// Rounds down, so a morale of 72.9 is shown as 72 and a value is never shown as higher than it is.
// Values outside the 32-bit range saturate.
std::int32_t floored(double value) { return platform::saturatingInt32(std::floor(value)); }

// Takes seconds, while the formatter takes hours: 5400 seconds go in as 1.5.
std::string hoursText(double seconds) { return QVUtilsCommon::formattedStringFromHours(seconds / 3600); }

// Bounds-checked lookup that gives null outside the list. itemAt relies on this, since it asks for
// lines past the end of the shorter column and can pass a negative index for allies. The sign is
// tested before the cast, because a negative number cast to unsigned would become a huge index.
template <class T>
std::shared_ptr<T> entry(const std::vector<std::shared_ptr<T>>& list, std::int64_t n) {
    return n >= 0 && static_cast<std::uint64_t>(n) < list.size() ? list[static_cast<std::size_t>(n)] : nullptr;
}

// The town selection for an order on the tile, with `back` to return to.
void openTownSelection(const std::shared_ptr<QVTile>& tile, QVAttackType type, const std::shared_ptr<XKDialog>& back) {
    QVMapMenuRequest r;
    r.menuClass = "QVTownSelectMenu";
    r.initializer = "initWithAttackParameters:backDialog:";
    r.tile = tile;
    r.attackParameters = QVKRVAttackParameters::initWithTile(tile, type);
    // The request holds this dialog weakly, as the lock() in the registration at the end shows, so
    // callers keep their own shared pointer to it until the menu has been opened.
    r.backDialog = back;
    QVMapMenuOpener::open(r);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCaptureInProgressCommanderCell, QVCollectionViewCell, describeQVCaptureInProgressCommanderCell)
PLATFORM_CLASS_IMPL_WITH(QVCaptureInProgressArmyCell, QVCollectionViewCell, describeArmyCell)
PLATFORM_CLASS_IMPL_WITH(QVCaptureInProgressMenu, QVDialog, describeInProgress)
PLATFORM_CLASS_IMPL_WITH(QVCaptureBaseMenu, QVDialog, describeCaptureBase)

// --- cells ----------------------------------------------------------------------------------------

void QVCaptureInProgressCommanderCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVCaptureInProgressCommanderCell>(), {frameImageView, iconImageView, nameLabel, levelLabel});
}

void QVCaptureInProgressCommanderCell::setCommanderModel(const std::shared_ptr<QVCommanderModel>& model) {
    model_ = model;
    // All four views are hidden without a model, because a reused cell may still carry the
    // previous commander's picture and texts. The early return below leaves those old contents in
    // place, merely unseen.
    for (const std::shared_ptr<platform::ui::View>& v : {std::shared_ptr<platform::ui::View>(frameImageView),
                                                          std::shared_ptr<platform::ui::View>(iconImageView),
                                                          std::shared_ptr<platform::ui::View>(nameLabel),
                                                          std::shared_ptr<platform::ui::View>(levelLabel)})
        setShown(v, model != nullptr);
    if (!model) return;
    const auto row = model->commander();
    // A commander without a static row clears the picture path, so that a reused cell does not
    // show someone else's portrait.
    if (iconImageView) iconImageView->setImagePath(row ? std::optional<std::string>(row->imagePath()) : std::nullopt);
    if (nameLabel) nameLabel->setTitle(model->name());
    if (levelLabel) levelLabel->setTitleParameter1(Value(model->level));
}

void QVCaptureInProgressArmyCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVCaptureInProgressArmyCell>(), {iconImageView, nameLabel, amountLabel});
}

// Unlike the commander cell, a null unit blanks the texts and the picture path instead of hiding
// the views. An amount of 250 reads "x250".
void QVCaptureInProgressArmyCell::setPlayerUnit(const std::shared_ptr<QVUnit>& unit) {
    unit_ = unit;
    if (nameLabel) nameLabel->setTitle(unit ? unit->displayName() : std::string());
    if (amountLabel) amountLabel->setTitle(unit ? "x" + std::to_string(unit->amount) : std::string());
    if (iconImageView) {
        // The picture keeps its configured size whatever its file's.
        const platform::Rect frame = iconImageView->frame();
        iconImageView->setImagePath(unit ? std::optional<std::string>(unit->imagePath()) : std::nullopt);
        iconImageView->setFrame(frame);
    }
    setNeedsLayout();
}

// --- capture in progress --------------------------------------------------------------------------

std::vector<std::shared_ptr<QVUnit>> qvcapture::mergeUnits(const std::vector<std::shared_ptr<QVUnit>>& units) {
    std::vector<std::shared_ptr<QVUnit>> merged;
    // Maps a unit id to its position in both merged and sums, which grow together and so share
    // their indexes.
    std::map<std::int32_t, std::size_t> at;
    std::vector<std::int64_t> sums;
    for (const auto& u : units) {
        if (!u) continue;
        // The size before insertion is the position a new unit will take. If the id is already
        // known, emplace changes nothing and returns the existing entry, whose position is then
        // used for the sum.
        auto [it, fresh] = at.emplace(u->unitId, merged.size());
        if (fresh) {
            merged.push_back(QVUnit::initWithUnitId(u->unitId, u->amount));
            sums.push_back(u->amount);
        } else {
            sums[it->second] += u->amount;
        }
    }
    // The sums are kept in 64 bits and clamped once at the end, so several large stacks cannot
    // overflow the 32-bit amount on the way.
    for (std::size_t n = 0; n < merged.size(); ++n) merged[n]->amount = qvClampToInt32(sums[n]);
    return merged;
}

std::shared_ptr<QVCaptureInProgressMenu> QVCaptureInProgressMenu::initWithTown(const std::shared_ptr<QVTown>& town) {
    auto menu = create();
    menu->setTown(town);
    return menu;
}

void QVCaptureInProgressMenu::setTown(const std::shared_ptr<QVTown>& town) {
    // The town can be set once. Later calls and null are ignored, which also keeps a second frame
    // listener from being added.
    if (town_ || !town) return;
    town_ = town;
    frameListener_ = std::make_shared<int>(0);
    // The listener holds the menu weakly, so being registered does not keep the menu alive, and an
    // event that comes after its end does nothing. sharedAs needs an object already owned by a
    // shared pointer, so this cannot be called from a constructor.
    std::weak_ptr<QVCaptureInProgressMenu> weak = sharedAs<QVCaptureInProgressMenu>();
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>&) {
            if (auto s = weak.lock()) s->update();
        },
        frameListener_, QVMsgPreRenderEvent::kType);
}

void QVCaptureInProgressMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    auto self = sharedAs<QVCaptureInProgressMenu>();
    qvAdoptControls(*view(), self,
                    {collectionView, reinforceButton, addMoraleButton, currentMoraleLabel, nextBattleTimeLabel, descriptionLabel, outpostFallsLabel});
    if (collectionView) {
        collectionView->registerClass(QVCaptureInProgressCommanderCell::staticClassInfo(), QVCaptureInProgressCommanderCell::staticClassInfo().name());
        collectionView->registerClass(QVCaptureInProgressArmyCell::staticClassInfo(), QVCaptureInProgressArmyCell::staticClassInfo().name());
        // The plain cell is registered too, because cellForItem uses it for places with neither a
        // commander nor a unit.
        collectionView->registerClass(QVCollectionViewCell::staticClassInfo(), QVCollectionViewCell::staticClassInfo().name());
        // Lines run down the grid, two items to a line.
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    // The cover stays over the menu until the details come.
    blockingView = QVBlockingView::create(view()->bounds());
    view()->addSubview(blockingView);
    setShown(addMoraleButton, false);
    setShown(reinforceButton, false);
    // Requested last, so that the cover and the hidden buttons are already in place when the
    // answer changes them.
    if (town_) QVGetCaptureReportCommand::getCaptureReportWithDelegate(self, town_->playerId(), town_->townId());
}

// The answer arrives as an untyped value. Anything other than a QVCaptureReport takes the same
// path as a failed request.
void QVCaptureInProgressMenu::serviceDidFinishGetCaptureReport(const Value& report) {
    auto details = report.isObject() ? std::dynamic_pointer_cast<QVCaptureReport>(report.object()) : nullptr;
    if (!details) {
        serviceDidFinishGetCaptureReportWithError("no capture report");
        return;
    }
    showCaptureReport(details);
}

// A failure still uncovers the menu and offers reinforcing, which needs only the town. If no
// report has come before, captureDetails is unset, so the grid has no items and update() leaves
// the countdown label alone.
void QVCaptureInProgressMenu::serviceDidFinishGetCaptureReportWithError(const std::string&) {
    setShown(blockingView, false);
    setShown(reinforceButton, true);
    platform::logError("Failed to retreive capture report");
}

// Turns the report from attacker and defender into player and enemy, then fills the labels and the
// grid. The line counts, the lists and captureDetails must all be set before reloadData, since
// numberOfItems and itemAt read them.
void QVCaptureInProgressMenu::showCaptureReport(const std::shared_ptr<QVCaptureReport>& report) {
    if (!report) {
        serviceDidFinishGetCaptureReportWithError("no capture report");
        return;
    }
    captureDetails = report;
    const auto& d = *report;
    const auto count = [](std::size_t n) { return static_cast<std::int64_t>(n); };
    // The grid needs as many lines as its longer column, and allies stand below the defenders in
    // the same column. With 3 attackers against 2 defenders and 2 allies that is max(3, 2 + 2) = 4
    // lines.
    maxCommandersCount = qvClampToInt32(std::max(count(d.attackerCommanders().size()),
                                                 count(d.defenderCommanders().size()) + count(d.alliedCommanders().size())));
    // Counted from the unmerged lists, so this is an upper bound: merging can shorten a column but
    // not lengthen it, and lines left over show as empty places.
    unitLines_ = qvClampToInt32(std::max(count(d.attackerUnits().size()), count(d.defenderUnits().size()) + count(d.alliedUnits().size())));
    const double morale = town_ ? town_->morale() : 0;
    const bool attacker = d.activePlayerIsAttacker();
    if (attacker) {
        playerUnits = qvcapture::mergeUnits(d.attackerUnits());
        playerCommanders = d.attackerCommanders();
        enemyUnits = qvcapture::mergeUnits(d.defenderUnits());
        enemyCommanders = d.defenderCommanders();
        // The attacker sees the current morale alone, while the defender below also sees the
        // maximum.
        if (currentMoraleLabel) currentMoraleLabel->setTitle(XKLocalizedDynamicString("CURRENT MORALE: %1$d", {Value(floored(morale))}));
    } else {
        playerUnits = qvcapture::mergeUnits(d.defenderUnits());
        playerCommanders = d.defenderCommanders();
        enemyUnits = qvcapture::mergeUnits(d.attackerUnits());
        enemyCommanders = d.attackerCommanders();
        if (currentMoraleLabel)
            currentMoraleLabel->setTitle(XKLocalizedDynamicString(
                "CURRENT MORALE: %1$d/%2$d", {Value(floored(morale)), Value(floored(town_ ? town_->maxMoraleAmount() : 0))}));
    }
    // Only the defending side can add morale to the town.
    setShown(addMoraleButton, !attacker);
    alliedUnits = qvcapture::mergeUnits(d.alliedUnits());
    alliedCommanders = d.alliedCommanders();

    // Without game properties the interval falls back to 0 seconds.
    const auto props = QVSharedGameProperties::current();
    const std::string interval = hoursText(props ? props->occupyNextBattle : 0);
    if (descriptionLabel)
        descriptionLabel->setTitle(XKLocalizedDynamicString(attacker ? kAttackerDescription : kDefenderDescription, {Value(interval)}));
    // This is the first value, taken from the report. From then on update() may replace it with
    // the town's own remaining time.
    if (nextBattleTimeLabel)
        nextBattleTimeLabel->setTitle(XKLocalizedDynamicString("NEXT BATTLE: %1$s", {Value(hoursText(d.timeToNextOccupyBattle))}));
    if (collectionView) collectionView->reloadData();
    setShown(blockingView, false);
    setShown(reinforceButton, true);
}

// Runs on each pre-render event and does nothing until a report has come. The text is rewritten
// only while the player occupies this town or has it occupied by another; otherwise the report's
// time stays on the label.
void QVCaptureInProgressMenu::update() {
    if (!town_ || !nextBattleTimeLabel || !captureDetails) return;
    if (town_->isOccupiedByActivePlayer() || town_->isActivePlayerTownOccupied())
        nextBattleTimeLabel->setTitle(XKLocalizedDynamicString("NEXT BATTLE: %1$s", {Value(hoursText(town_->occupyTimeLeft()))}));
}

std::int32_t QVCaptureInProgressMenu::numberOfItems() const {
    if (!captureDetails) return 0;
    // Two items to a line, one per column. With 4 commander lines and 3 unit lines that is 2 * (4
    // + 3) = 14 items. The sum is made in 64 bits and clamped afterwards.
    return qvClampToInt32(2 * (static_cast<std::int64_t>(maxCommandersCount) + unitLines_));
}

qvcapture::Item QVCaptureInProgressMenu::itemAt(std::int32_t item) const {
    qvcapture::Item out;
    if (!captureDetails || item < 0 || item >= numberOfItems()) return out;
    const bool attacker = captureDetails->activePlayerIsAttacker();
    const std::int64_t line = item / 2;
    out.playerColumn = item % 2 == 0;
    out.commanderLine = line < maxCommandersCount;
    // The allies stand under the defender: the player's column when the player defends.
    const bool alliesHere = out.playerColumn != attacker;
    if (out.commanderLine) {
        const auto& own = out.playerColumn ? playerCommanders : enemyCommanders;
        out.commander = entry(own, line);
        if (!out.commander && alliesHere) out.commander = entry(alliedCommanders, line - static_cast<std::int64_t>(own.size()));
    } else {
        const std::int64_t n = line - maxCommandersCount;
        const auto& own = out.playerColumn ? playerUnits : enemyUnits;
        out.unit = entry(own, n);
        if (!out.unit && alliesHere) out.unit = entry(alliedUnits, n - static_cast<std::int64_t>(own.size()));
    }
    return out;
}

std::shared_ptr<platform::ui::CollectionViewCell> QVCaptureInProgressMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    const auto item = itemAt(path.item);
    const char* side = item.playerColumn ? "Your" : "Enemy";
    if (item.commander) {
        auto cell = std::dynamic_pointer_cast<QVCaptureInProgressCommanderCell>(
            collectionView->dequeueReusableCellWithClass(QVCaptureInProgressCommanderCell::staticClassInfo(), path));
        if (!cell) return nullptr;
        // The configuration name depends on the column, for example "Capture In Progress Enemy
        // Commander Cell", so changing the words of side also changes which configuration is
        // looked up.
        xkApplyString(cell, std::string("Capture In Progress ") + side + " Commander Cell");
        cell->setCommanderModel(item.commander);
        return cell;
    }
    if (item.unit) {
        auto cell = std::dynamic_pointer_cast<QVCaptureInProgressArmyCell>(
            collectionView->dequeueReusableCellWithClass(QVCaptureInProgressArmyCell::staticClassInfo(), path));
        if (!cell) return nullptr;
        // The configuration has to come before setPlayerUnit, which reads the icon's current frame
        // and restores it after changing the picture. In the other order it would preserve a frame
        // that had not been configured yet.
        xkApplyString(cell, std::string("Capture In Progress ") + side + " Army Cell");
        cell->setPlayerUnit(item.unit);
        return cell;
    }
    // An empty place shows nothing, not the plain cell's plate.
    auto empty = collectionView->dequeueReusableCellWithClass(QVCollectionViewCell::staticClassInfo(), path);
    if (empty) empty->setHidden(true);
    return empty;
}

std::optional<platform::Size> QVCaptureInProgressMenu::collectionViewLayoutSizeForItem(platform::ui::CollectionView&,
                                                                                       platform::ui::CollectionViewFlowLayout&,
                                                                                       platform::ui::IndexPath path) {
    // Both items of a line get the same height, even where one of them is empty, which keeps the
    // two columns level. The test matches the one for commander lines in itemAt and must change
    // along with it.
    return platform::Size{columnWidth, path.item / 2 < maxCommandersCount ? commanderRowHeight : unitRowHeight};
}

void QVCaptureInProgressMenu::didTapReinforceButton() {
    platform::logInfo("Reinforce!");
    // Taken before hide(), so the menu outlives being hidden and can still be passed on as the
    // dialog to return to.
    const auto self = sharedAs<QVCaptureInProgressMenu>();
    const auto game = QVGameCommon::sharedInstance();
    const auto source = game ? game->mapTileSource() : nullptr;
    const auto tile = source && town_ ? std::dynamic_pointer_cast<QVTile>(source->getTileAtHexX(town_->hexX(), town_->hexY())) : nullptr;
    // The menu closes even when no tile is found; in that case only the log tells why no town
    // selection follows.
    hide();
    if (!tile) {
        platform::logError("Capture: no map tile at the town's hex");
        return;
    }
    // A tile was looked up only if there was a town, so town_ is not null here. Sending troops to
    // the player's own town is a move, and to anyone else's a reinforcement.
    openTownSelection(tile, town_->isActivePlayer() ? QVAttackType::Move : QVAttackType::Reinforce, self);
}

// Opens the morale menu by name and, unlike reinforcing, does not hide this one.
void QVCaptureInProgressMenu::didTapAddMoraleButton() {
    platform::logInfo("Add Morale!");
    QVMapMenuRequest r;
    r.menuClass = "QVAddMoraleMenu";
    r.initializer = "initWithTown:";
    r.town = town_;
    QVMapMenuOpener::open(r);
}

// --- capture base ---------------------------------------------------------------------------------

std::shared_ptr<QVCaptureBaseMenu> QVCaptureBaseMenu::initWithTile(const std::shared_ptr<QVTile>& tile, const std::shared_ptr<XKDialog>& backDialog) {
    auto menu = create();
    menu->tile_ = tile;
    menu->backDialog = backDialog;
    return menu;
}

void QVCaptureBaseMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVCaptureBaseMenu>(),
                    {imageView, descriptionLabel, requirementsLabel, inventoryLabel, buyCostLabel, attackCommandButton, buyButton});
    updateView();
}

// Finds what the next town costs in items and shows how much of it the player has. The row is
// chosen by the number of towns after founding: a player with 3 towns needs the row with num_towns
// = 4.
void QVCaptureBaseMenu::updateView() {
    const auto player = QVPlayerCommon::localPlayerCommon();
    const auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVTownExpansionStaticObject>(
        "where num_towns = " + std::to_string(static_cast<std::int64_t>(player ? player->numberOfTowns() : 0) + 1));
    // No row for that number means that the limit is reached, so the menu gives way to an error
    // popup and none of the requirement is filled in.
    if (rows.empty() || !rows.front()) {
        hide();
        QVErrorPopup::createWithErrorString("CAN_T_ESTABLISH_MORE_OUTPOSTS")->show();
        return;
    }
    const auto& row = *rows.front();
    std::int32_t owned = 0;
    std::string name;
    itemStaticObject.reset();
    // The first item of the required type supplies the amount, the definition and the name. A
    // player who holds none leaves owned at 0.
    if (player)
        for (const auto& item : player->items())
            if (item && item->itemType == row.requiredItemID) {
                owned = item->quantity;
                itemStaticObject = item->definition();
                name = item->displayName();
                break;
            }
    // Reached when the player does not hold the item, or when the held item has no definition. The
    // static data then supplies the definition and the name, while any amount already found is
    // kept.
    if (!itemStaticObject) {
        itemStaticObject = XKStaticObject::lookupObjectById<QVItemStaticObject>(row.requiredItemID);
        name = itemStaticObject ? itemStaticObject->displayName : std::string();
    }
    if (const auto missing = qvoutpost::showRequirement(owned, row.quantityOfRequiredItem, name, itemStaticObject.get(),
                                                        requirementsLabel.get(), inventoryLabel.get(), imageView.get())) {
        // Kept for didTapBuyButton, so the purchase asks for just the shortfall whose price is
        // shown here.
        quantity = missing->quantity;
        if (buyCostLabel) buyCostLabel->setTitle(std::to_string(missing->gold));
        // Shown once short; the layout starts it hidden.
        setShown(buyButton, true);
    }
}

// Does nothing unless updateView has found an item and a shortfall of at least one. The answer
// comes back to this menu as the delegate: success goes on to the attack, failure only closes the
// menu.
void QVCaptureBaseMenu::didTapBuyButton() {
    if (!itemStaticObject || quantity < 1) return;
    QVPurchaseItemCommand::purchaseItemWithDelegate(sharedAs<QVCaptureBaseMenu>(), itemStaticObject->objectID, quantity);
}

void QVCaptureBaseMenu::didTapAttackCommandButton() { attackAndHide(); }

void QVCaptureBaseMenu::didTapCloseButton() {
    // Holds the menu until the method ends, even if hide() drops the last other reference. The
    // previous dialog is shown before this one goes.
    const auto self = sharedAs<QVCaptureBaseMenu>();
    if (backDialog) backDialog->show();
    hide();
}

// A finished purchase continues just as if the attack button had been tapped, without working out
// the requirement again.
void QVCaptureBaseMenu::serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>&) { attackAndHide(); }
void QVCaptureBaseMenu::serviceDidFinishPurchaseItemWithError(const std::string&) { hide(); }

// Shared end of the attack button and a successful purchase. The menu is held across hide()
// because it is also the way back from the town selection; without a tile it simply closes.
void QVCaptureBaseMenu::attackAndHide() {
    const auto self = sharedAs<QVCaptureBaseMenu>();
    hide();
    if (tile_) openTownSelection(tile_, QVAttackType::Capture, self);
}

// The classes are registered once however often this is called, and from whichever thread. The two
// menu entries below lie outside that guard and are registered again on each call.
void qvRegisterCaptureMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const platform::ClassInfo* info : {&QVCaptureInProgressCommanderCell::staticClassInfo(), &QVCaptureInProgressArmyCell::staticClassInfo(),
                                                &QVCaptureInProgressMenu::staticClassInfo(), &QVCaptureBaseMenu::staticClassInfo()})
            platform::ClassRegistry::shared().registerClass(*info);
    });
    QVMapMenuOpener::registerMenu("QVCaptureInProgressMenu", [](const QVMapMenuRequest& r) {
        QVCaptureInProgressMenu::initWithTown(r.town)->show();
    });
    // The request's back dialog may be gone by now. lock() then gives null, and the close button
    // only hides the menu.
    QVMapMenuOpener::registerMenu("QVCaptureBaseMenu", [](const QVMapMenuRequest& r) {
        QVCaptureBaseMenu::initWithTile(r.tile, r.backDialog.lock())->show();
    });
}
