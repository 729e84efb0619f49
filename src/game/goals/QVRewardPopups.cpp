/*
 * Runs three reward dialogs: a ladder of daily rewards, the rewards of a level just reached, and
 * one won random item. Each dialog holds a list of records and feeds it to a collection view,
 * which asks cellForItem for a cell and hands that cell one record. The daily and random cells can
 * start an opening, either through a dialog or a service request, and wait for the answer before
 * they accept another tap. Daily cells keep their progress on the shared QVDailyRewardInfo, so it
 * outlives the reuse of a cell. qvRegisterRewardPopups has to run before these classes can be
 * found by name or queued as popups.
 */
#include "game/goals/QVRewardPopups.h"

#include <charconv>
#include <mutex>

#include "game/data/QVItemStaticObject.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVHeldItemOpening.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVItem.h"
#include "game/records/QVLoot.h"
#include "game/session/QVExternalServices.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"
#include "game/ui/QVViewHelpers.h"
#include "game/ui/QVTextHelpers.h"

using platform::Value;

namespace {

// Nothing of this class is reached by name, but the class macro below still takes a describe
// function.
void describeQVDailyRewardInfo(platform::ClassInfo&) {}

// The strings here are the names by which fields and actions are looked up at run time, so
// renaming a member means changing whatever refers to it by name as well.
void describeDailyCell(platform::ClassInfo& i) {
    using C = QVDailyRewardCell;
    XK_PROPERTY(i, C, dayLabel);
    XK_PROPERTY(i, C, remainingDaysLabel);
    XK_PROPERTY(i, C, completedLabel);
    XK_PROPERTY(i, C, backgroundActive);
    XK_PROPERTY(i, C, backgroundInactive);
    XK_PROPERTY(i, C, leftReward);
    XK_PROPERTY(i, C, rightReward);
    XK_PROPERTY(i, C, itemImageView1);
    XK_PROPERTY(i, C, itemImageView2);
    XK_PROPERTY(i, C, nameLabel1);
    XK_PROPERTY(i, C, nameLabel2);
    XK_PROPERTY(i, C, quantityLabel1);
    XK_PROPERTY(i, C, quantityLabel2);
    XK_PROPERTY(i, C, useButton1);
    XK_PROPERTY(i, C, useButton2);
    XK_PROPERTY(i, C, infoButton1);
    XK_PROPERTY(i, C, infoButton2);
    i.addMethod("didTapUseLeftButton:", platform::bindMethod(&C::didTapUseLeftButton));
    i.addMethod("didTapUseRightButton:", platform::bindMethod(&C::didTapUseRightButton));
    i.addMethod("didTapInfoLeftButton:", platform::bindMethod(&C::didTapInfoLeftButton));
    i.addMethod("didTapInfoRightButton:", platform::bindMethod(&C::didTapInfoRightButton));
    // The crate dialogs tell the cell by name once a crate is open.
    i.addMethod("itemCrateOpened:", platform::bindMethod(&C::itemCrateOpened));
    i.addMethod("commanderCrateOpened:", platform::bindMethod(&C::commanderCrateOpened));
}

void describeDailyMenu(platform::ClassInfo& i) {
    using M = QVDailyRewardMenu;
    XK_PROPERTY(i, M, collectionView);
    // The size used for days with two rewards; days with one take the collection view's own
    // cellSize.
    i.addProperty(xk::wrappedProperty("doubleCellSize", &M::doubleCellSize));
    qvAddCloneMethod<M>(i);
}

void describeLevelCell(platform::ClassInfo& i) {
    using C = QVLevelUpCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, infoButton);
    i.addMethod("didTapInfoButton:", platform::bindMethod(&C::didTapInfoButton));
}

void describeLevelMenu(platform::ClassInfo& i) {
    using M = QVLevelUpMenu;
    XK_PROPERTY(i, M, levelLabel);
    XK_PROPERTY(i, M, okButton);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, rowHeight);
    XK_PROPERTY(i, M, columnWidth);
    i.addMethod("didTapOkButton:", platform::bindMethod(&M::didTapOkButton));
    qvAddCloneMethod<M>(i);
}

void describeRareCell(platform::ClassInfo& i) {
    using C = QVRareRandomTimedRewardCell;
    XK_PROPERTY(i, C, itemImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, itemQuantityLabel);
    XK_PROPERTY(i, C, itemQuantityBackground);
    XK_PROPERTY(i, C, openButton);
    i.addMethod("didTapOpenButton:", platform::bindMethod(&C::didTapOpenButton));
}

void describeRareMenu(platform::ClassInfo& i) {
    using M = QVRareRandomTimedRewardMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, okayButton);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    // Called by name on a dialog that already exists, unlike the static initWithLoot, which makes
    // one. A missing or wrongly typed argument still reaches setLoot as null, which leaves the
    // dialog with an empty list.
    i.addMethod("initWithLoot:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* m = dynamic_cast<M*>(&self);
        if (!m) return {};
        std::shared_ptr<QVLoot> loot;
        if (!a.empty() && a[0].isObject()) loot = std::dynamic_pointer_cast<QVLoot>(a[0].object());
        if (!loot) platform::logWarning("QVRareRandomTimedRewardMenu: initWithLoot: was given no loot record");
        m->setLoot(loot);
        return {};
    });
    qvAddCloneMethod<M>(i);
}

// A null pointer becomes an empty Value, so the receiver sees "no argument" and not an object that
// holds null.
Value objectValue(const std::shared_ptr<platform::Object>& o) { return o ? Value(o) : Value(); }


// The crates' information dialogs, by the item's category.
void showCrateInfo(const std::shared_ptr<QVItem>& item) {
    platform::logInfo("Info!");
    // Null items and items without a definition stop here, so callers may pass whatever reward
    // they have, even none.
    auto definition = item ? item->definition() : nullptr;
    if (!definition) return;
    // The two dialogs take different arguments: category 3 needs the crate itself besides its
    // definition, category 5 the definition alone. Any other category shows nothing.
    if (item->category() == 3)
        qvShowMenuNamed("QVCommanderCrateInfoMenu", "initWithItem:title:crate:openedWithInfoButton:",
                        {objectValue(definition), Value(localized("AVAILABLE COMMANDERS")), objectValue(item), Value(true)});
    else if (item->category() == 5)
        qvShowMenuNamed("QVItemCrateInfoMenu", "initWithItem:", {objectValue(definition)});
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVDailyRewardInfo, platform::Object, describeQVDailyRewardInfo)
PLATFORM_CLASS_IMPL_WITH(QVDailyRewardCell, QVCollectionViewCell, describeDailyCell)
PLATFORM_CLASS_IMPL_WITH(QVDailyRewardMenu, XKDialog, describeDailyMenu)
PLATFORM_CLASS_IMPL_WITH(QVLevelUpCell, QVCollectionViewCell, describeLevelCell)
PLATFORM_CLASS_IMPL_WITH(QVLevelUpMenu, XKDialog, describeLevelMenu)
PLATFORM_CLASS_IMPL_WITH(QVRareRandomTimedRewardCell, QVCollectionViewCell, describeRareCell)
PLATFORM_CLASS_IMPL_WITH(QVRareRandomTimedRewardMenu, XKDialog, describeRareMenu)

// --- calendar --------------------------------------------------------------------------------------

std::shared_ptr<QVDailyRewardInfo> QVDailyRewardInfo::create(std::vector<std::shared_ptr<QVItem>> rewards, std::int32_t currentDay) {
    // All cells of one ladder get the same currentDay, while the row's own day comes from its
    // first reward; the two together place the row in the ladder.
    auto info = std::make_shared<QVDailyRewardInfo>();
    info->rewards = std::move(rewards);
    info->currentDay = currentDay;
    return info;
}
std::shared_ptr<QVItem> QVDailyRewardInfo::reward1() const { return rewards.empty() ? nullptr : rewards[0]; }
std::shared_ptr<QVItem> QVDailyRewardInfo::reward2() const { return rewards.size() < 2 ? nullptr : rewards[1]; }
// The first reward speaks for the whole row; an empty row, or one whose first entry is null,
// counts as day 0.
std::int32_t QVDailyRewardInfo::consecutiveDays() const { return rewards.empty() || !rewards[0] ? 0 : rewards[0]->consecutiveDays; }

bool qvdailyreward::needsOpening(const QVItem& item) {
    // A player consumable is kept to be used later: nothing to open here.
    return item.isCrate() && !item.isPlayerConsumable();
}

// Builds the ladder from the day reached onwards. With claimed items of day 3, the rows for days 1
// and 2 are dropped, day 3 shows the claimed items, and day 4 and later show the rewards from the
// game data. With nothing claimed, reached is 0 and the rows from day 0 up are kept. Rows stay in
// the order the static objects come in; nothing is sorted here.
std::vector<std::shared_ptr<QVDailyRewardInfo>> qvdailyreward::calendar(const std::vector<std::shared_ptr<QVItem>>& claimed) {
    std::vector<std::shared_ptr<QVDailyRewardInfo>> out;
    // The first claimed item must not be null, since its day is read without a check.
    const std::int32_t reached = claimed.empty() ? 0 : claimed.front()->consecutiveDays;
    for (const auto& row : XKStaticObject::getAllObjectsByClass<QVDailyRewardStaticObject>()) {
        auto rewards = QVItem::dailyRewards(*row);
        if (rewards.empty()) {
            platform::logWarning("QVDailyRewardMenu: daily reward %d names no item the game knows; left out", row->objectID);
            continue;
        }
        // Read before the row is built, because the second branch below moves the rewards away.
        const std::int32_t day = rewards.front()->consecutiveDays;
        // The day reached gets the claimed items instead of the row's own, because the cell's use
        // buttons act on the very objects stored here.
        if (!claimed.empty() && day == reached) out.push_back(QVDailyRewardInfo::create(claimed, reached));
        else if (day >= reached) out.push_back(QVDailyRewardInfo::create(std::move(rewards), reached));
    }
    return out;
}

// --- calendar cell ---------------------------------------------------------------------------------

void QVDailyRewardCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVDailyRewardCell>(),
                    {backgroundActive, backgroundInactive, leftReward, rightReward, itemImageView1, itemImageView2, nameLabel1, nameLabel2,
                     quantityLabel1, quantityLabel2, dayLabel, remainingDaysLabel, completedLabel, useButton1, useButton2, infoButton1,
                     infoButton2});
}

// Cells are reused for other days, so each control is set both ways, shown as well as hidden. The
// order matters: the layout first, then the visibility by day, then the slots that need no
// opening, and updateButtonUI last.
void QVDailyRewardCell::setDailyRewardInfo(const std::shared_ptr<QVDailyRewardInfo>& info, const std::shared_ptr<platform::Object>& delegate) {
    // An opening under way belongs to the day shown before, so a new day forgets it. Being given
    // the same info again keeps it, so a redraw does not allow a second opening.
    if (info != info_) {
        packSlot_ = 0;
        crateDialog_.reset();
    }
    info_ = info;
    delegate_ = delegate;
    if (!info) return;
    const bool single = info->isSingle();
    // Applied before the titles and visibility below, which are then set on top of the layout. If
    // no configuration is found, the cell keeps the one it has.
    if (auto c = XKConfiguration::configurationNamed(single ? "Daily Reward Cell Single" : "Daily Reward Cell Double")) xkSetConfiguration(sharedAs<QVDailyRewardCell>(), c);
    // The second slot's controls vanish on a day with one reward and come back when the cell is
    // reused for a day with two.
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::ui::View>>{useButton2, quantityLabel2, infoButton2, nameLabel2, rightReward, itemImageView2})
        hideView(v, single);
    if (dayLabel) dayLabel->setTitle(XKLocalizedDynamicString("DAY %1$d", {Value(info->consecutiveDays())}));
    // One day left has its own singular text. The label is filled in either way and hidden further
    // down when the day is active or complete.
    if (remainingDaysLabel)
        remainingDaysLabel->setTitle(info->daysRemaining() == 1 ? localized("1 DAY TO GO!")
                                                                : XKLocalizedDynamicString("%1$d DAYS TO GO!", {Value(info->daysRemaining())}));
    const auto r1 = info->reward1(), r2 = info->reward2();
    // A quantity of 5 shows "x5"; a quantity of 1 hides the label. The second label is skipped on
    // a single day, so it stays hidden as set above.
    auto quantity = [](const std::shared_ptr<XKLabel>& label, const std::shared_ptr<QVItem>& r) {
        if (!label || !r) return;
        label->setTitle("x" + std::to_string(r->quantity));
        hideView(label, r->quantity < 2);
    };
    quantity(quantityLabel1, r1);
    if (!single) quantity(quantityLabel2, r2);
    hideView(completedLabel, !info->isComplete());
    const bool active = info->isActive();
    // The two backgrounds get opposite conditions, so one of them shows at any time: the active
    // one for a day that is active or complete, the inactive one otherwise.
    hideView(backgroundActive, !(active || info->isComplete()));
    hideView(backgroundInactive, active || info->isComplete());
    hideView(remainingDaysLabel, active || info->isComplete());
    // A first setting by day alone. updateButtonUI decides again whether the buttons are hidden,
    // but the enabled state stays as set here.
    for (const auto& [button, present] : {std::pair{useButton1, true}, std::pair{useButton2, !single}}) {
        if (!button || !present) continue;
        button->setHidden(!active);
        button->setEnabled(active);
    }
    // A future day is not marked done ahead of its time.
    const bool reached = active || info->isComplete();
    // A reward with nothing to open counts as dealt with once its day is reached. On a day with a
    // plain item and a crate, the first flag is set here at once and the day then waits for the
    // crate alone.
    if (r1 && !qvdailyreward::needsOpening(*r1)) {
        hideView(useButton1, true);
        hideView(infoButton1, true);
        if (reached) info->canOpenReward1 = true;
    }
    if (!single && r2 && !qvdailyreward::needsOpening(*r2)) {
        hideView(useButton2, true);
        hideView(infoButton2, true);
        if (reached) info->canOpenReward2 = true;
    }
    // Cleared for a single day, whose completion does not depend on the second slot.
    if (single) info->canOpenReward2 = false;
    if (itemImageView1 && r1) itemImageView1->setImagePath(r1->imagePath());
    if (itemImageView2 && r2) itemImageView2->setImagePath(r2->imagePath());
    if (nameLabel1 && r1) nameLabel1->setTitle(r1->displayName());
    if (nameLabel2 && r2) nameLabel2->setTitle(r2->displayName());
    // Must come after the flags above, which it reads. For a day that needs no opening it reports
    // the rewards to the delegate right away.
    updateButtonUI();
}

// Derives the buttons and the completed mark from the info's flags. Despite their names,
// canOpenReward1 and canOpenReward2 being true means that the slot is done: it hides the button
// here and makes useSlot return.
void QVDailyRewardCell::updateButtonUI() {
    const auto info = info_;
    if (!info) return;
    const auto r1 = info->reward1(), r2 = info->reward2();
    if (useButton1) useButton1->setHidden(!(r1 && qvdailyreward::needsOpening(*r1) && !info->canOpenReward1 && info->isActive()));
    if (useButton2 && info->isDouble())
        useButton2->setHidden(!(r2 && qvdailyreward::needsOpening(*r2) && !info->canOpenReward2 && info->isActive()));
    // With one reward the first flag is enough; with two, both have to be set.
    const bool allDone = info->canOpenReward1 && (info->isSingle() || info->canOpenReward2);
    if (!allDone) return;
    hideView(completedLabel, false);
    if (info->reportedOpened) return;
    // Set before the delegate is called, so a call that leads back here does not report twice. It
    // is kept on the info and not on the cell, so showing the same day again, even in another
    // cell, stays silent.
    info->reportedOpened = true;
    // The delegate is held weakly: one that is gone, or that does not take this protocol, is
    // passed over.
    if (auto d = std::dynamic_pointer_cast<QVDailyRewardCrateOpenedProtocol>(delegate_.lock())) d->cratesOpened(info->rewards);
}

// Starts the opening of slot 1 or 2. Commander and item crates open in a dialog tracked by
// crateDialog_, resources through a service request tracked by packSlot_. An item of another kind
// starts nothing.
void QVDailyRewardCell::useSlot(int slot) {
    platform::logInfo("Use Item!");
    const auto info = info_;
    if (!info || (slot == 2 && !info->isDouble())) return;
    // One opening at a time, and none for what is done.
    if (packSlot_ != 0) return;
    // The weak pointer may still reach a dialog that has been closed, so isOpen is asked as well.
    if (auto open = crateDialog_.lock(); open && open->isOpen()) return;
    if (slot == 1 ? info->canOpenReward1 : info->canOpenReward2) return;
    const auto item = slot == 1 ? info->reward1() : info->reward2();
    if (!item) return;
    // didFinishOpeningCrate is told no slot; it finds the slot by comparing this button with the
    // two use buttons.
    selectedButton = slot == 1 ? useButton1 : useButton2;
    const auto self = sharedAs<QVDailyRewardCell>();
    const std::vector<Value> args{objectValue(item), objectValue(self)};
    if (item->isCommanderCrate()) {
        crateDialog_ = qvShowMenuNamed("QVCommanderCrateInfoMenu", "initAndOpenCrate:delegate:", args);
    } else if (item->isItemCrate()) {
        crateDialog_ = qvShowMenuNamed("QVOpenItemCrateMenu", "initWithCrate:delegate:", args);
    } else if (item->isResource()) {
        // Noted before the request goes out, so an answer that comes back at once finds its slot.
        packSlot_ = slot;
        QVOpenResourcePackCommand::openResourcePackWithDelegate(self, item->itemId);
    }
}

void QVDailyRewardCell::infoSlot(int slot) {
    const auto info = info_;
    if (!info) return;
    showCrateInfo(slot == 1 ? info->reward1() : info->reward2());
}

// Records the slot as done and lets updateButtonUI work out whether that completes the day. Slot 2
// counts on a double day alone, and any other number marks nothing and merely refreshes.
void QVDailyRewardCell::markDone(int slot) {
    const auto info = info_;
    if (!info) return;
    if (slot == 1) {
        info->canOpenReward1 = true;
        hideView(useButton1, true);
    } else if (slot == 2 && info->isDouble()) {
        info->canOpenReward2 = true;
        hideView(useButton2, true);
    }
    updateButtonUI();
}

void QVDailyRewardCell::didFinishOpeningCrate() {
    // Dropped first, so the finished dialog no longer holds back the other slot.
    crateDialog_.reset();
    // The null test matters: without it, an unset selectedButton would equal a use button missing
    // from the layout, and the wrong slot would be marked.
    if (selectedButton && selectedButton == useButton1) markDone(1);
    else if (selectedButton && selectedButton == useButton2) markDone(2);
}

void QVDailyRewardCell::serviceDidFinishOpenResourcePack() {
    // The pack is open as a crate would be: its slot is done.
    const int slot = packSlot_;
    // Cleared before markDone, which may call out to the delegate. If the cell has moved to
    // another day meanwhile, the slot is already 0 and markDone marks neither reward of the new
    // day.
    packSlot_ = 0;
    markDone(slot);
}

// The slot is not marked done, so the reward can be tried again.
void QVDailyRewardCell::serviceDidFinishOpenResourcePackWithError(const std::string&) { packSlot_ = 0; }

// --- calendar dialog -------------------------------------------------------------------------------

// Kept below the model, which reads it before queuing a calendar.
bool QVDailyRewardMenu::dailyRewardMenuShown() { return QVRewardMenuFlags::dailyRewardMenuShown(); }

void QVDailyRewardMenu::showPopupWithData(const Value&) {
    // A request queued while a calendar is up would claim a second time.
    if (dailyRewardMenuShown()) {
        platform::logInfo("QVDailyRewardMenu: a daily reward dialog is open; no second one");
        return;
    }
    // The dialog is shown without waiting for the claim; until the answer comes, its list is
    // empty.
    init()->show();
}

// Making a dialog this way sends the claim, so it must not be used just to look at the ladder;
// initWithDailyItems shows given items without claiming.
std::shared_ptr<QVDailyRewardMenu> QVDailyRewardMenu::init() {
    auto m = std::make_shared<QVDailyRewardMenu>();
    // Marks this dialog as the one that set the shared flag, and so the one whose destructor
    // clears it. A dialog from initWithDailyItems leaves the flag alone when it goes.
    m->ownsFlag_ = true;
    // Raised before the claim is sent, so a popup requested while the claim is pending is already
    // turned away.
    QVRewardMenuFlags::dailyRewardMenuShown() = true;
    QVClaimDailyRewardCommand::claimDailyRewardWithDelegate(m);
    return m;
}

std::shared_ptr<QVDailyRewardMenu> QVDailyRewardMenu::initWithDailyItems(std::vector<std::shared_ptr<QVItem>> items) {
    auto m = std::make_shared<QVDailyRewardMenu>();
    m->dailyItems = std::move(items);
    m->createDailyRewards();
    return m;
}

QVDailyRewardMenu::~QVDailyRewardMenu() {
    // The flag falls when the dialog is destroyed, not when it closes, so a lingering reference
    // keeps further calendars away.
    if (ownsFlag_) QVRewardMenuFlags::dailyRewardMenuShown() = false;
    if (collectionView) {
        // The collection view may outlive the dialog; without this it would keep a source and
        // delegate that are being destroyed.
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVDailyRewardMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVDailyRewardMenu>();
    qvAdoptControls(*view(), self, {collectionView});
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        // Draws what an answer may have brought before the view was loaded. An answer that comes
        // later reloads the list itself.
        collectionView->reloadData();
    }
    QVAbstractAudio::playFrameworkFriendlySound("daily_reward.aifc");
}

void QVDailyRewardMenu::createDailyRewards() {
    consecutiveDays = dailyItems.empty() ? 0 : dailyItems.front()->consecutiveDays;
    // The rows are built anew, with fresh infos, so the progress flags of the earlier rows are not
    // carried over.
    dailyRewards = qvdailyreward::calendar(dailyItems);
}

void QVDailyRewardMenu::serviceDidFinishClaimDailyReward(const Value& items) {
    // Done on any successful answer, even one without items; the error path leaves the player's
    // mark as it was.
    if (auto player = std::dynamic_pointer_cast<QVPlayer>(QVPlayerCommon::localPlayerCommon())) player->setHasDailyRewards(false);
    // Anything other than an array gives an empty list, and elements that are not QVItem records
    // are dropped. What remains holds no null, as calendar needs.
    dailyItems.clear();
    if (items.isArray())
        for (const auto& e : items.array())
            if (auto item = e.isObject() ? std::dynamic_pointer_cast<QVItem>(e.object()) : nullptr) dailyItems.push_back(item);
    // Without an item the day reached is unknown: the whole ladder, none active.
    if (dailyItems.empty()) platform::logWarning("QVDailyRewardMenu: the claim granted no items; the ladder shows no day reached");
    createDailyRewards();
    if (isViewLoaded() && collectionView) collectionView->reloadData();
}

void QVDailyRewardMenu::serviceDidFinishClaimDailyRewardWithError(const std::string& reason) {
    platform::logError("FAIL:  Failed to claim daily rewards!\n%s", reason.c_str());
    // A failed claim still shows the ladder, built as if nothing had been claimed, so the dialog
    // is not left blank.
    dailyItems.clear();
    createDailyRewards();
    if (isViewLoaded() && collectionView) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVDailyRewardMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVDailyRewardCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVDailyRewardCell>(cell);
    // A position outside the list gives back the cell unfilled. Otherwise the dialog passes itself
    // as the delegate that hears when a day's rewards are all opened.
    if (c && path.item >= 0 && path.item < static_cast<int>(dailyRewards.size()))
        c->setDailyRewardInfo(dailyRewards[static_cast<std::size_t>(path.item)], sharedAs<QVDailyRewardMenu>());
    return cell;
}

std::optional<platform::Size> QVDailyRewardMenu::collectionViewLayoutSizeForItem(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                                                                 platform::ui::IndexPath path) {
    // No size is given for a position outside the list, for instance while the claim is
    // unanswered.
    if (!collectionView || path.item < 0 || path.item >= static_cast<int>(dailyRewards.size())) return std::nullopt;
    if (dailyRewards[static_cast<std::size_t>(path.item)]->isSingle()) return platform::Size{collectionView->cellSize.width, collectionView->cellSize.height};
    return platform::Size{doubleCellSize.width, doubleCellSize.height};
}

// --- level-up --------------------------------------------------------------------------------------

void QVLevelUpCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVLevelUpCell>(), {itemImageView, nameLabel, infoButton});
}

void QVLevelUpCell::setItem(const std::shared_ptr<QVItem>& newItem) {
    item = newItem;
    if (!item) return;
    if (itemImageView) {
        // The picture keeps the layout's size.
        const auto frame = itemImageView->frame();
        itemImageView->setImagePath(item->imagePath());
        itemImageView->setFrame(frame);
    }
    if (nameLabel) nameLabel->setTitle(platform::uppercaseStringGetter(item->displayName()));
    // The information button appears for the two crate kinds; for other items it is both hidden
    // and disabled.
    const bool crate = item->isCommanderCrate() || item->isItemCrate();
    if (infoButton) {
        infoButton->setHidden(!crate);
        infoButton->setEnabled(crate);
    }
}

void QVLevelUpCell::didTapInfoButton() { showCrateInfo(item); }

void QVLevelUpMenu::showPopupWithData(const Value&) { create()->show(); }

QVLevelUpMenu::~QVLevelUpMenu() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

// Turns a level's reward list, a JSON object of item id to quantity, into items for display. If
// keys is given, it receives the number of entries, or -1 when there is no readable list. For
// {"12": 3, "x": 1} keys becomes 2, while the result holds at most one item, and that only if item
// 12 exists.
std::vector<std::shared_ptr<QVItem>> QVLevelUpMenu::itemsForLevel(const QVPlayerLevelStaticObject* row, int* keys) {
    std::vector<std::shared_ptr<QVItem>> out;
    if (keys) *keys = -1;
    if (!row || row->itemRewardList.empty()) return out;
    platform::Error error;
    const auto parsed = xkDecodeJsonValue(row->itemRewardList, &error);
    if (!parsed || !parsed->isDictionary()) {
        platform::logWarning("QVLevelUpMenu: level %d's item list is no JSON object; no items", row->level);
        return out;
    }
    if (keys) *keys = static_cast<int>(parsed->dictionary().size());
    for (const auto& [key, value] : parsed->dictionary()) {
        std::int32_t id = 0;
        const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
        // The whole key has to be a number that fits 32 bits: "12a" stops at the letter and is
        // skipped, and so is a number too large.
        if (ec != std::errc() || end != key.data() + key.size()) {
            platform::logWarning("QVLevelUpMenu: level %d's item key \"%s\" is no item id; skipped", row->level, key.c_str());
            continue;
        }
        // An id the game data does not hold is left out without a warning, though it still counts
        // in keys.
        if (!XKStaticObject::lookupObjectById<QVItemStaticObject>(id)) continue;
        auto item = QVItem::create();
        item->playerId = QVPlayerCommon::localPlayerId();
        item->itemId = id;
        // This item is made here for display and is no record the player holds, so both fields
        // carry the static object's id.
        item->itemType = id;
        // A quantity beyond the 32-bit range is held at its limit; a value that is not a number
        // gives 0.
        item->quantity = value.isNumber() ? platform::saturatingInt32(value.doubleValue()) : 0;
        out.push_back(item);
    }
    return out;
}

void QVLevelUpMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVLevelUpMenu>();
    qvAdoptControls(*view(), self, {levelLabel, collectionView, okButton});
    auto player = QVPlayerCommon::localPlayerCommon();
    const std::int32_t current = player ? player->currentLevel() : 0;
    if (levelLabel) levelLabel->setTitle(std::to_string(current));
    QVAbstractAudio::playFrameworkFriendlySound("level_up.aifc");
    // Without a player the level is null, which itemsForLevel accepts: no items, and keys stays
    // -1.
    level = player ? player->level() : nullptr;
    int keys = -1;
    items = itemsForLevel(level.get(), &keys);
    // The inset has to follow the key count and not items.size(): with two keys of which one is
    // unknown, the single item still gets the inset for two. Any count besides 1 and 2 leaves the
    // layout's inset alone.
    if (collectionView) {
        // Centred by the number of keys, whatever became of them.
        if (keys == 2) collectionView->setContentInset({0, 116, 0, 0});
        else if (keys == 1) collectionView->setContentInset({0, 232, 0, 0});
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVLevelUpMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVLevelUpCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVLevelUpCell>(cell);
    if (c && path.item >= 0 && path.item < static_cast<int>(items.size())) c->setItem(items[static_cast<std::size_t>(path.item)]);
    return cell;
}

// --- rare random reward ----------------------------------------------------------------------------

void QVRareRandomTimedRewardCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVRareRandomTimedRewardCell>(),
                    {itemQuantityBackground, itemImageView, nameLabel, itemQuantityLabel, openButton});
}

// As in the daily cell, a different item forgets the opening under way, while the same item given
// again keeps it, so a reload does not reopen the way for a second tap.
void QVRareRandomTimedRewardCell::setItemStaticObject(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t won) {
    if (item != itemStaticObject) {
        requestInFlight_ = false;
        crateDialog_.reset();
    }
    itemStaticObject = item;
    quantity = won;
    refreshView();
}

// An opening takes one of two forms: a service request not yet answered, or a dialog still open.
// Either one blocks a new tap.
bool QVRareRandomTimedRewardCell::isOpening() const {
    if (requestInFlight_) return true;
    const auto open = crateDialog_.lock();
    return open && open->isOpen();
}

void QVRareRandomTimedRewardCell::refreshView() {
    const auto row = itemStaticObject;
    auto player = QVPlayerCommon::localPlayerCommon();
    // Two counts are in play: the label shows what was won, the button follows what the player
    // holds now. After winning 3 and using all of them, with none held besides, the label still
    // reads "x3" but the button is disabled.
    const auto held = player && row ? player->itemForItemType(row->objectID) : nullptr;
    if (nameLabel) nameLabel->setTitle(row ? platform::uppercaseStringGetter(row->displayName) : std::string());
    if (itemImageView) {
        if (row) itemImageView->setImagePath(row->imagePath());
        // Without a row the old picture must go, since a reused cell may still carry the one
        // before.
        hideView(itemImageView, !row);
    }
    if (itemQuantityLabel) itemQuantityLabel->setTitle("x" + std::to_string(quantity));
    if (openButton) {
        // Only what can be opened or used from here; nothing for an item the game data does not hold.
        const bool opens = row && row->isCrate();
        hideView(openButton, !opens);
        if (opens) {
            const std::string title = localized(row->isPlayerConsumable() ? "USE" : "OPEN");
            if (openButton->title() != title) openButton->setTitle(title);
        }
        // The stock has to be read again after each opening for this to stay true, which is why
        // the success answers below all end in refreshView.
        openButton->setEnabled(opens && held && held->quantity >= 1);
    }
}

void QVRareRandomTimedRewardCell::didTapOpenButton() {
    platform::logInfo("Open");
    // One opening at a time: a second tap before the answer sends nothing.
    if (isOpening()) return;
    auto player = QVPlayerCommon::localPlayerCommon();
    const auto row = itemStaticObject;
    // Looked up afresh, because the stock may have changed since the button was last drawn.
    const auto held = player && row ? player->itemForItemType(row->objectID) : nullptr;
    if (!held || held->quantity < 1) return;
    // The returned dialog feeds one half of isOpening and the callback the other. The callback
    // captures the cell without owning it, so it must not be run after the cell is gone.
    crateDialog_ = qvOpenHeldItem(*row, held, sharedAs<QVRareRandomTimedRewardCell>(), [this] { requestInFlight_ = true; });
}

// The common end of the three service requests: taps are let through again and the button follows
// the new stock.
void QVRareRandomTimedRewardCell::finishRequest() {
    requestInFlight_ = false;
    refreshView();
}

// Crates opened in a dialog never raised requestInFlight_ by themselves, so a redraw is enough;
// isOpening follows the dialog's own state.
void QVRareRandomTimedRewardCell::itemCrateOpened(const std::shared_ptr<QVItem>&) { refreshView(); }
void QVRareRandomTimedRewardCell::commanderCrateOpened(const std::shared_ptr<QVItem>&) { refreshView(); }
void QVRareRandomTimedRewardCell::serviceDidFinishOpenResourcePack() { finishRequest(); }
void QVRareRandomTimedRewardCell::serviceDidFinishConsumePlayerItem() { finishRequest(); }
void QVRareRandomTimedRewardCell::serviceDidFinishGrantBuff() { finishRequest(); }
// A refusal leaves the cell as it was; the command road shows it.
void QVRareRandomTimedRewardCell::serviceDidFinishOpenResourcePackWithError(const std::string&) { requestInFlight_ = false; }
// The item was not used, so there is no new stock to draw; taps are let through again.
void QVRareRandomTimedRewardCell::serviceDidFinishConsumePlayerItemWithError(const std::string&) { requestInFlight_ = false; }
void QVRareRandomTimedRewardCell::serviceDidFinishGrantBuffWithError(const std::string&) { requestInFlight_ = false; }

std::shared_ptr<QVRareRandomTimedRewardMenu> QVRareRandomTimedRewardMenu::initWithLoot(const std::shared_ptr<QVLoot>& loot) {
    auto m = create();
    m->setLoot(loot);
    return m;
}

// The copy shares the same loot record. A dialog without loot gives one with an empty list.
std::shared_ptr<QVRareRandomTimedRewardMenu> QVRareRandomTimedRewardMenu::debugCloneDialog() const {
    return initWithLoot(lootItems.empty() ? nullptr : lootItems.front());
}

QVRareRandomTimedRewardMenu::~QVRareRandomTimedRewardMenu() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

// The list holds one record at most, and null empties it. Before the view is loaded there is
// nothing to reload; viewDidLoad then draws what was set here.
void QVRareRandomTimedRewardMenu::setLoot(const std::shared_ptr<QVLoot>& loot) {
    lootItems.clear();
    if (loot) lootItems.push_back(loot);
    if (isViewLoaded() && collectionView) collectionView->reloadData();
}

void QVRareRandomTimedRewardMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVRareRandomTimedRewardMenu>();
    qvAdoptControls(*view(), self, {collectionView, okayButton});
    if (collectionView) {
        // Selection is turned off on the inner view, so the cells respond through their open
        // button and are not selected by a tap.
        if (const auto& inner = collectionView->collectionView()) inner->allowsSelection = false;
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVRareRandomTimedRewardMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVRareRandomTimedRewardCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVRareRandomTimedRewardCell>(cell);
    if (c && path.item >= 0 && path.item < static_cast<int>(lootItems.size())) {
        const auto& loot = lootItems[static_cast<std::size_t>(path.item)];
        auto row = loot->itemStaticObject();
        // The missing row is passed on all the same: the cell then shows the quantity won, with no
        // name or picture and its button hidden.
        if (!row) platform::logWarning("QVRareRandomTimedRewardMenu: the loot names item %d, which the game data does not hold", loot->lootType);
        c->setItemStaticObject(row, loot->quantity);
    }
    return cell;
}

std::optional<platform::Size> QVRareRandomTimedRewardMenu::collectionViewLayoutSizeForItem(platform::ui::CollectionView&,
                                                                                           platform::ui::CollectionViewFlowLayout&,
                                                                                           platform::ui::IndexPath) {
    if (!collectionView) return std::nullopt;
    // The same size for any position, since there is one kind of cell here.
    return platform::Size{collectionView->cellSize.width, collectionView->cellSize.height};
}

void qvRegisterRewardPopups() {
    // The flag guards the class registration alone; the two popup entries below are handed over on
    // each call.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVDailyRewardInfo::staticClassInfo(), &QVDailyRewardCell::staticClassInfo(),
                                                &QVDailyRewardMenu::staticClassInfo(), &QVLevelUpCell::staticClassInfo(),
                                                &QVLevelUpMenu::staticClassInfo(), &QVRareRandomTimedRewardCell::staticClassInfo(),
                                                &QVRareRandomTimedRewardMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    // These two can be queued by popup name, with showPopupWithData ignoring the data given. The
    // random reward dialog has no entry here because it needs a loot record, passed through
    // initWithLoot.
    QVPopupManager::registerPopupClass({"QVDailyRewardMenu", QVDailyRewardMenu::kPopupName, &QVDailyRewardMenu::showPopupWithData, nullptr, nullptr});
    QVPopupManager::registerPopupClass({"QVLevelUpMenu", QVLevelUpMenu::kPopupName, &QVLevelUpMenu::showPopupWithData, nullptr, nullptr});
}
