/*
 * Lists the local player's gear on two tabs, opens a step dialog for the piece tapped and does the
 * price and chance arithmetic for both dialogs. The list keeps the static row matching the level
 * or rank held; a dialog is handed just the gear, looks up the rows at n and n + 1 itself, and
 * prices the items the player lacks. A tap sends a command, whose reply brings a sound and
 * floating text, while the redraw comes separately through commanderGearChanged. The local player
 * is the state they share: it is fetched again at each use, and its absence counts as owning
 * nothing.
 */
#include "game/menus/QVCommanderGearMenus.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVCommanderGear.h"
#include "game/records/QVItem.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

using platform::Value;

constexpr const char* kSuccessSound = "commander_upgrade_success.aifc";
constexpr const char* kFailureSound = "commander_upgrade_fail.aifc";

void describeQVCommanderUpgradesCell(platform::ClassInfo& i) {
    using C = QVCommanderUpgradesCell;
    XK_PROPERTY(i, C, imageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, levelLabel);
    XK_PROPERTY(i, C, stat1Label);
    XK_PROPERTY(i, C, stat2Label);
}

void describeQVCommanderUpgradesMenu(platform::ClassInfo& i) {
    using M = QVCommanderUpgradesMenu;
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, goldWidget);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, normalTabButton);
    XK_PROPERTY(i, M, experimentalTabButton);
    // The name is registered with a trailing colon though the C++ method takes no argument. An
    // action string set on a control has to match this spelling, colon included.
    i.addMethod("didTapNormalTabButton:", platform::bindMethod(&M::didTapNormalTabButton));
    i.addMethod("didTapExperimentalTabButton:", platform::bindMethod(&M::didTapExperimentalTabButton));
    qvAddCloneMethod<M>(i);
}

void describeLevel(platform::ClassInfo& i) {
    using M = QVCommanderUpgradeLevelMenu;
    XK_PROPERTY(i, M, nameLabel);
    XK_PROPERTY(i, M, commanderGearImageView);
    XK_PROPERTY(i, M, useItemImageView);
    XK_PROPERTY(i, M, useItemName);
    XK_PROPERTY(i, M, upgradeButton);
    XK_PROPERTY(i, M, upgradeWithMoneyButton);
    XK_PROPERTY(i, M, upgradeCostLabel);
    XK_PROPERTY(i, M, nextSlotImageView);
    XK_PROPERTY(i, M, goldWidget);
    XK_PROPERTY(i, M, currentLevelLabel);
    XK_PROPERTY(i, M, currentStatsLabel);
    XK_PROPERTY(i, M, nextLevelLabel);
    XK_PROPERTY(i, M, nextStatsLabel);
    XK_PROPERTY(i, M, useItemOwnLabel);
    XK_PROPERTY(i, M, useItemNeedLabel);
    XK_PROPERTY(i, M, currentSlotImageView);
    XK_PROPERTY(i, M, centerOfDialog);
    // viewDidLoad gives this same string to the money button as its action, so the two places must
    // be renamed together.
    i.addMethod("didTapUpgradeButton:", platform::bindMethod(&M::didTapUpgradeButton));
    qvAddCloneMethod<M>(i);
}

void describeQVCommanderUpgradeRankMenu(platform::ClassInfo& i) {
    using M = QVCommanderUpgradeRankMenu;
    XK_PROPERTY(i, M, itemAmountSlider);
    XK_PROPERTY(i, M, nameLabel);
    XK_PROPERTY(i, M, imageView);
    XK_PROPERTY(i, M, useItemImageView);
    XK_PROPERTY(i, M, useItemName);
    XK_PROPERTY(i, M, upgradeButton);
    XK_PROPERTY(i, M, upgradeWithMoneyButton);
    XK_PROPERTY(i, M, purchasingAdditionalLabel);
    XK_PROPERTY(i, M, goldWidget);
    XK_PROPERTY(i, M, currentLevelLabel);
    XK_PROPERTY(i, M, currentStatsLabel);
    XK_PROPERTY(i, M, nextLevelLabel);
    XK_PROPERTY(i, M, nextStatsLabel);
    XK_PROPERTY(i, M, useItemOwnLabel);
    XK_PROPERTY(i, M, amountSelectedLabel);
    XK_PROPERTY(i, M, chanceInfoLabel);
    XK_PROPERTY(i, M, selectedChanceLabel);
    XK_PROPERTY(i, M, centerOfDialog);
    XK_PROPERTY(i, M, failureInfoLabel);
    XK_PROPERTY(i, M, currentLabel);
    XK_PROPERTY(i, M, nextLabel);
    i.addMethod("didTapUpgradeButton:", platform::bindMethod(&M::didTapUpgradeButton));
    // The slider's target in viewDidLoad uses this exact string; a different spelling here would
    // cut the slider off from updateItemAmount.
    i.addMethod("changedItemAmount:", platform::bindMethod(&M::changedItemAmount));
    qvAddCloneMethod<M>(i);
}

// No player and no such item both give 0, so the callers then price the whole need as missing.
std::int32_t owned(std::int32_t itemType) {
    const auto player = QVPlayerCommon::localPlayerCommon();
    const auto item = player ? player->itemForItemType(itemType) : nullptr;
    return item ? item->quantity : 0;
}

// Without a player this is 0, so the callers look up row 0 as the current one and row 1 as the
// next.
std::int32_t ownedLevelOrRank(const QVCommanderGearStaticObject& gear) {
    const auto player = QVPlayerCommon::localPlayerCommon();
    return player ? player->levelOrRankForCommanderGearId(gear.objectID) : 0;
}

// Zero is the level of a piece not yet active: 3 gives "LEVEL 3" and 0 gives "INACTIVE". The
// dialogs also pass 0 when the table has no row for the current number.
std::string levelText(std::int32_t level) {
    return level != 0 ? kit::localizeDynamicString("LEVEL %1$d", {Value(level)}) : kit::translateString("INACTIVE");
}

// The title is blanked when both boosts are 0, which is also what the callers pass for a missing
// row. One zero is still drawn: 5 and 0 show as 5 and 0.
void drawStats(const std::shared_ptr<XKDynamicLabel>& label, std::int32_t damage, std::int32_t health) {
    if (!label) return;
    if (damage != 0 || health != 0)
        label->setTitleParameters({Value(damage), Value(health)});
    else
        label->setTitle(std::string());
}

// Draws what the two step dialogs have in common. The gold title is set here on a redraw, since
// the dialogs register no frame listener as the list does.
void drawGear(const QVCommanderGearStaticObject& gear, const std::shared_ptr<XKLabel>& nameLabel,
              const std::shared_ptr<XKAsyncImageView>& image, const std::shared_ptr<QVGoldWidget>& goldWidget) {
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
    setText(nameLabel, upper(gear.name));
    if (image) image->setImagePath(gear.imagePath());
}

// One line of floating text. A missing colour is passed on as an empty Value under the same key,
// so the entry keeps its three keys either way.
platform::Dictionary floatingEntry(const std::shared_ptr<const platform::Color>& colour, const std::string& text) {
    return {{"format", Value(0)}, {"color", colour ? qvFloatingColorValue(*colour) : Value()}, {"value", Value(text)}};
}

// The underscore is needed because float is a keyword. The entries are taken by value and moved
// into the event, and they float over the target view.
void float_(const std::shared_ptr<XKView>& target, platform::Array entries) {
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(target, std::move(entries)));
}

// Reads a number that may arrive as an integer, a double or text: 3.0 and "3" both give 3, while
// 2.5, "3a", " 3" and the empty string give nothing. An integer too large for 32 bits is clamped,
// so 5000000000 becomes 2147483647.
std::optional<std::int32_t> wholeNumber(const Value& v) {
    if (v.isInteger()) return platform::clampToInt32(v.intValue());
    if (v.isDouble()) {
        const double d = v.doubleValue();
        // The finite test is needed because infinity equals its own floor and would otherwise pass
        // as a whole number.
        if (std::isfinite(d) && d == std::floor(d)) return platform::saturatingInt32(d);
        return std::nullopt;
    }
    if (v.isString()) {
        const std::string& s = v.string();
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // The parse must end exactly at the end of the text, which turns away "12x". Digits too
        // many for 64 bits set an error code and give nothing, whereas a value between the 32-bit
        // and 64-bit limits is clamped.
        if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return platform::clampToInt32(n);
    }
    return std::nullopt;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCommanderUpgradesCell, QVCollectionViewCell, describeQVCommanderUpgradesCell)
PLATFORM_CLASS_IMPL_WITH(QVCommanderUpgradesMenu, XKDialog, describeQVCommanderUpgradesMenu)
PLATFORM_CLASS_IMPL_WITH(QVCommanderUpgradeLevelMenu, XKDialog, describeLevel)
PLATFORM_CLASS_IMPL_WITH(QVCommanderUpgradeRankMenu, XKDialog, describeQVCommanderUpgradeRankMenu)

// --- arithmetic ----------------------------------------------------------------------------------

std::optional<std::pair<std::int32_t, std::int32_t>> qvgear::firstItemRequirement(const QVCommanderGearLevelStaticObject& row) {
    // The keys are item ids held as dictionary keys, so they go through the same reading as the
    // amounts. An entry that fails is skipped and the search goes on: {"abc": 4, "17": 5} gives
    // (17, 5). Further entries after the first good one are not looked at.
    const auto items = row.items();
    if (!items) return std::nullopt;
    for (const auto& [key, value] : *items) {
        const auto id = wholeNumber(Value(key));
        const auto need = wholeNumber(value);
        if (id && need) return std::make_pair(*id, *need);
    }
    return std::nullopt;
}

// With a unit price of 25, a need of 10 and 4 owned, 6 are missing and the result is 150; with 10
// or more owned there is no value. A unit price of 0 with items missing gives 0, which is still a
// value, and the dialogs choose their button by whether there is a value, not by its size.
std::optional<std::int32_t> qvgear::shortfallGold(std::int64_t unitGoldCost, std::int64_t need, std::int64_t own) {
    const std::int64_t missing = need - own;
    if (missing <= 0) return std::nullopt;
    // The product is taken in double, where it cannot overflow as an integer product could:
    // 3000000 × 1000 is above the 32-bit limit and comes out as 2147483647.
    return platform::saturatingInt32(static_cast<double>(unitGoldCost) * static_cast<double>(missing));
}

// A row with 5 and 3 gives (5, 5), so the slider does not receive an upper end below its lower
// one. experimentChance treats the same row as an empty range.
std::pair<std::int32_t, std::int32_t> qvgear::experimentRange(const QVCommanderGearRankStaticObject& row) {
    return {row.minExperimentItems, std::max(row.minExperimentItems, row.maxExperimentItems)};
}

// With 1 to 4 items and chances of 10 to 60, 2 items give a share of 1/3 of a span of 50, floored
// from 16.67 to 16, so the chance is 26. The amount is not clamped here; keeping it within the
// row's range is the slider's part.
std::int32_t qvgear::experimentChance(const QVCommanderGearRankStaticObject& row, std::int32_t items) {
    // This also keeps the division below from having a zero divisor when minimum and maximum are
    // equal.
    if (row.maxExperimentItems <= row.minExperimentItems) return row.minSuccessChance;
    // The operands are widened to 64 bits before the subtraction, so extreme row values cannot
    // overflow a 32-bit difference.
    const float share = static_cast<float>(static_cast<std::int64_t>(items) - row.minExperimentItems) /
                        static_cast<float>(static_cast<std::int64_t>(row.maxExperimentItems) - row.minExperimentItems);
    const float span = static_cast<float>(static_cast<std::int64_t>(row.maxSuccessChance) - row.minSuccessChance);
    const float step = std::floor(share * span);
    return platform::saturatingInt32(static_cast<double>(row.minSuccessChance) + static_cast<double>(step));
}

// --- cell ----------------------------------------------------------------------------------------

void QVCommanderUpgradesCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVCommanderUpgradesCell>(), {imageView, nameLabel, levelLabel, stat1Label, stat2Label});
}

void QVCommanderUpgradesCell::setCommanderGearStaticObject(const std::shared_ptr<QVCommanderGearStaticObject>& gear) {
    // With no gear the name and picture stay as they were; the row setters below still go on to
    // fill in the level and stats.
    if (!gear) return;
    setText(nameLabel, upper(gear->name));
    if (imageView) imageView->setImagePath(gear->imagePath());
}

void QVCommanderUpgradesCell::setCommanderGearLevelStaticObject(const std::shared_ptr<QVCommanderGearLevelStaticObject>& row) {
    if (!row) return;
    setCommanderGearStaticObject(row->commanderGear());
    // This format takes text (%1$s), so the level is turned into a string first. The rank setter's
    // format takes a number (%1$d) and is given one. Change a format and its argument together.
    setText(levelLabel, XKDynamicLabel::localizeDynamicString("LEVEL: %1$s", {Value(std::to_string(row->level))}));
    setParameters(stat1Label, {Value(row->damageBoost)});
    setParameters(stat2Label, {Value(row->healthBoost)});
}

void QVCommanderUpgradesCell::setCommanderGearRankStaticObject(const std::shared_ptr<QVCommanderGearRankStaticObject>& row) {
    if (!row) return;
    setCommanderGearStaticObject(row->commanderGear());
    setText(levelLabel, XKDynamicLabel::localizeDynamicString("LEVEL: %1$d", {Value(row->rank)}));
    setParameters(stat1Label, {Value(row->damageBoost)});
    setParameters(stat2Label, {Value(row->healthBoost)});
}

// --- list ----------------------------------------------------------------------------------------

std::shared_ptr<QVCommanderUpgradesMenu> QVCommanderUpgradesMenu::initWithInitialCategory(std::int32_t category) {
    auto menu = create();
    menu->initialCategory = category;
    // Loads the rows before there is a view. viewDidLoad calls setUp again, and that second call
    // returns at once.
    menu->setUp();
    return menu;
}

QVCommanderUpgradesMenu::~QVCommanderUpgradesMenu() {
    // The collection view is held by a shared pointer and may outlive the menu, so its links back
    // to the menu are cleared here.
    if (collectionView) {
        collectionView->setDelegate(nullptr);
        collectionView->setDataSource(nullptr);
    }
}

void QVCommanderUpgradesMenu::setUp() {
    // frameListener_ doubles as the mark that setup is done. Without this test a menu made through
    // initWithInitialCategory would register its delegate and frame listener twice, once there and
    // once in viewDidLoad.
    if (frameListener_) return;
    auto self = sharedAs<QVCommanderUpgradesMenu>();
    if (const auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(self);
    frameListener_ = std::make_shared<int>(0);
    // The callback holds a weak pointer, so the broadcaster does not keep the menu alive, and a
    // frame event that comes after the menu is gone does nothing.
    std::weak_ptr<QVCommanderUpgradesMenu> weak = self;
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>& e) {
            if (auto s = weak.lock(); s && e) s->onPreRender(*e);
        },
        frameListener_, QVMsgPreRenderEvent::kType);
    loadData();
}

void QVCommanderUpgradesMenu::loadData() {
    // This runs again after a gear change, so both lists are emptied first; otherwise the pieces
    // would be listed twice.
    normalUpgrades.clear();
    experimentalUpgrades.clear();
    for (const auto& gear : XKStaticObject::getAllObjectsByClass<QVCommanderGearStaticObject>()) {
        if (!gear) continue;
        // The number held picks the row: a normal piece at level 3 is listed by its level 3 row. A
        // piece whose table has no row for its number is left out of the list, and that goes for 0
        // as well.
        const std::int32_t n = ownedLevelOrRank(*gear);
        if (gear->isExperimental()) {
            if (auto row = gear->commanderGearRankWithRank(n)) experimentalUpgrades.push_back(std::move(row));
        } else if (auto row = gear->commanderGearLevelWithLevel(n)) {
            normalUpgrades.push_back(std::move(row));
        }
    }
}

void QVCommanderUpgradesMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    setUp();
    auto self = sharedAs<QVCommanderUpgradesMenu>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self, {buttonBar, normalTabButton, experimentalTabButton, goldWidget, collectionView});
    if (buttonBar) {
        // The bar gets the tab buttons only if it has none yet, which avoids doubles. Their order
        // matters: selectTab uses the tab number as the bar's index, so normal must be 0 and
        // experimental 1.
        if (buttonBar->buttons().empty())
            for (const auto& b : {normalTabButton, experimentalTabButton})
                if (b) buttonBar->addButton(b);
        buttonBar->setHasFixedButtonWidth(true);
        buttonBar->setButtonMargin(7.0f);
        buttonBar->setSelectedIndex(initialCategory);
    }
    if (collectionView) {
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
    // This comes last so that the reload inside selectTab finds the data source, delegate and
    // scroll direction in place. It also replaces the raw category given to the bar above with a
    // valid tab.
    selectTab(initialCategory);
}

void QVCommanderUpgradesMenu::selectTab(std::int32_t tab) {
    // Values other than 1 fold to the normal tab, so a category of 7 or -1 opens there. The other
    // methods can therefore treat "not 0" as experimental.
    selectedTab = tab == 1 ? 1 : 0;
    if (buttonBar) buttonBar->setSelectedIndex(selectedTab);
    if (collectionView && isViewLoaded()) collectionView->reloadData();
}

void QVCommanderUpgradesMenu::onPreRender(QVEvent&) {
    if (goldWidget) goldWidget->setTitle(QVUtilsCommon::goldAsString());
}

void QVCommanderUpgradesMenu::commanderGearChanged() {
    // The lists hold rows for one particular level, so a step from 2 to 3 needs a different row,
    // not just a redraw. This runs even before the view is loaded, and the first load then shows
    // current rows. The selected tab is kept.
    loadData();
    if (collectionView && isViewLoaded()) collectionView->reloadData();
}

int QVCommanderUpgradesMenu::numberOfItemsInSection(platform::ui::CollectionView&, int) {
    const std::size_t n = selectedTab == 0 ? normalUpgrades.size() : experimentalUpgrades.size();
    // An empty tab still reports one item, so that cellForItem is asked for index 0 and can answer
    // with the placeholder. The count and that branch must change together.
    return n == 0 ? 1 : static_cast<int>(n);
}

std::shared_ptr<platform::ui::CollectionViewCell> QVCommanderUpgradesMenu::cellForItem(platform::ui::CollectionView&,
                                                                                       platform::ui::IndexPath path) {
    // The sign is tested before the cast, because -1 as an unsigned index would become a huge
    // number and be taken for the placeholder.
    if (!collectionView || path.item < 0) return nullptr;
    const auto index = static_cast<std::size_t>(path.item);
    const std::size_t n = selectedTab == 0 ? normalUpgrades.size() : experimentalUpgrades.size();
    if (index >= n) {
        // The empty tab's placeholder: the shared empty cell when its class is known, else a bare one.
        if (platform::ClassRegistry::shared().find("QVEmptyCollectionViewCell"))
            if (auto cell = collectionView->dequeueReusableCell("QVEmptyCollectionViewCell", path)) return cell;
        return QVCollectionViewCell::create();
    }
    auto cell = std::dynamic_pointer_cast<QVCommanderUpgradesCell>(
        collectionView->dequeueReusableCellWithClass(QVCommanderUpgradesCell::staticClassInfo(), path));
    if (!cell) return nullptr;
    if (selectedTab == 0)
        cell->setCommanderGearLevelStaticObject(normalUpgrades[index]);
    else
        cell->setCommanderGearRankStaticObject(experimentalUpgrades[index]);
    return cell;
}

void QVCommanderUpgradesMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (path.item < 0) return;
    const auto index = static_cast<std::size_t>(path.item);
    if (selectedTab == 0) {
        // The placeholder of an empty tab can be tapped too; its index 0 is not below the size 0,
        // so the tap ends here.
        if (index >= normalUpgrades.size()) return;
        QVCommanderUpgradeLevelMenu::initWithCommanderGear(normalUpgrades[index]->commanderGear())->show();
    } else {
        if (index >= experimentalUpgrades.size()) return;
        QVCommanderUpgradeRankMenu::initWithCommanderGear(experimentalUpgrades[index]->commanderGear())->show();
    }
}

// --- level step ----------------------------------------------------------------------------------

std::shared_ptr<QVCommanderUpgradeLevelMenu> QVCommanderUpgradeLevelMenu::initWithCommanderGear(
    const std::shared_ptr<QVCommanderGearStaticObject>& gear) {
    auto menu = create();
    menu->commanderGear = gear;
    // As a delegate of the player the dialog hears of gear changes. One that comes before the view
    // is loaded is harmless, since updateView returns early and viewDidLoad draws the current
    // state.
    if (const auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(menu);
    return menu;
}

void QVCommanderUpgradeLevelMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVCommanderUpgradeLevelMenu>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self,
                    {currentSlotImageView, nextSlotImageView, nameLabel, commanderGearImageView, useItemImageView, useItemName, upgradeButton,
                     upgradeWithMoneyButton, upgradeCostLabel, goldWidget, currentLevelLabel, currentStatsLabel, useItemOwnLabel,
                     useItemNeedLabel, centerOfDialog});
    // The next level's texts sit in their box, so the box's labels are those texts.
    if (nextSlotImageView) qvAdoptControls(*nextSlotImageView, self, {nextLevelLabel, nextStatsLabel});
    // Both upgrade buttons run the same method. The command carries just the gear's id, so which
    // button is shown changes what the player sees, not what is sent.
    if (upgradeWithMoneyButton) {
        upgradeWithMoneyButton->setTarget(self);
        upgradeWithMoneyButton->setAction("didTapUpgradeButton:");
    }
    updateView();
}

void QVCommanderUpgradeLevelMenu::updateView() {
    if (!commanderGear || !isViewLoaded()) return;
    // The number is read afresh on each redraw, so the dialog moves on by itself after a step: at
    // 4 it compares rows 4 and 5, and once 5 is held, rows 5 and 6. No row at n + 1 means the
    // piece is at its top.
    const std::int32_t n = ownedLevelOrRank(*commanderGear);
    const auto current = commanderGear->commanderGearLevelWithLevel(n);
    const auto next = commanderGear->commanderGearLevelWithLevel(n + 1);
    drawGear(*commanderGear, nameLabel, commanderGearImageView, goldWidget);
    setText(currentLevelLabel, levelText(current ? current->level : 0));
    drawStats(currentStatsLabel, current ? current->damageBoost : 0, current ? current->healthBoost : 0);

    if (!next) {
        // At the top level the labels in the next slot's box are hidden while its other subviews
        // stay visible, so the box remains as an empty frame. The plain button stays in view but
        // disabled.
        if (nextSlotImageView)
            for (const auto& v : nextSlotImageView->subviews()) v->setHidden(std::dynamic_pointer_cast<XKLabel>(v) != nullptr);
        setShown(upgradeButton, true);
        if (upgradeButton) upgradeButton->setEnabled(false);
        setShown(upgradeWithMoneyButton, false);
        return;
    }
    // Undoes the hiding done in the branch above, so the result of a redraw does not depend on
    // what the previous one showed.
    if (nextSlotImageView)
        for (const auto& v : nextSlotImageView->subviews()) v->setHidden(false);
    if (upgradeButton) upgradeButton->setEnabled(true);
    setParameters(nextLevelLabel, {Value(next->level)});
    setParameters(nextStatsLabel, {Value(next->damageBoost), Value(next->healthBoost)});

    // These zeros stand when the row has no readable requirement: nothing is then missing, and the
    // plain button is shown without a price.
    std::int32_t need = 0, own = 0;
    std::shared_ptr<QVItemStaticObject> item;
    if (const auto requirement = qvgear::firstItemRequirement(*next)) {
        need = requirement->second;
        item = QVItemStaticObject::lookupObjectById<QVItemStaticObject>(requirement->first);
        if (item) {
            if (useItemImageView) useItemImageView->setImagePath(item->imagePath());
            setText(useItemName, item->displayName);
        }
        own = owned(requirement->first);
        setParameters(useItemOwnLabel, {Value(own)});
        setParameters(useItemNeedLabel, {Value(need)});
    }
    // Exactly one of the two buttons is shown. Needing 8 and owning 8 shows the plain one; owning
    // 7 swaps in the money button with the price of one item.
    const auto gold = qvgear::shortfallGold(item ? item->goldCost() : 0, need, own);
    setShown(upgradeButton, !gold);
    setShown(upgradeWithMoneyButton, gold.has_value());
    if (gold) setText(upgradeCostLabel, std::to_string(*gold));
}

void QVCommanderUpgradeLevelMenu::didTapUpgradeButton() {
    if (!commanderGear) return;
    QVUpgradeCommanderGearLevelCommand::upgradeCommanderGearLevelWithDelegate(sharedAs<QVCommanderUpgradeLevelMenu>(),
                                                                              commanderGear->objectID);
}

void QVCommanderUpgradeLevelMenu::serviceDidFinishUpgradeCommanderGearLevelWithDict(const platform::Value&) {
    // A finished level step counts as a success, so the reply is not read. The rank dialog has to
    // look into its reply, because an experiment can finish and still fail.
    QVAbstractAudio::playFrameworkFriendlySound(kSuccessSound);
    float_(centerOfDialog, {Value(floatingEntry(QVColor::greenTertiaryColor(), kit::translateString("SUCCESS!")))});
}

// --- rank experiment -----------------------------------------------------------------------------

std::shared_ptr<QVCommanderUpgradeRankMenu> QVCommanderUpgradeRankMenu::initWithCommanderGear(
    const std::shared_ptr<QVCommanderGearStaticObject>& gear) {
    auto menu = create();
    menu->commanderGear = gear;
    if (const auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(menu);
    return menu;
}

void QVCommanderUpgradeRankMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVCommanderUpgradeRankMenu>();
    targetButtons(*view(), self);
    qvAdoptControls(*view(), self,
                    {itemAmountSlider, nameLabel, imageView, useItemImageView, useItemName, upgradeButton, upgradeWithMoneyButton,
                     purchasingAdditionalLabel, goldWidget, currentLevelLabel, currentStatsLabel, nextLevelLabel, nextStatsLabel,
                     useItemOwnLabel, amountSelectedLabel, chanceInfoLabel, selectedChanceLabel, centerOfDialog, failureInfoLabel,
                     currentLabel, nextLabel});
    if (upgradeWithMoneyButton) {
        upgradeWithMoneyButton->setTarget(self);
        upgradeWithMoneyButton->setAction("didTapUpgradeButton:");
    }
    if (itemAmountSlider) itemAmountSlider->addTarget(self, "changedItemAmount:", platform::ui::kControlEventValueChanged);
    updateView();
    // Only the first load opens at the largest amount, the best chance.
    if (itemAmountSlider && nextCommanderGearRank) {
        itemAmountSlider->setValue(itemAmountSlider->maximumValue());
        // updateView has already drawn the amount for the slider's earlier value, so the price,
        // amount and chance must be drawn again for the new one.
        updateItemAmount();
    }
}

std::int32_t QVCommanderUpgradeRankMenu::selectedAmount() const {
    // A slider value of 4.9 counts as 4, and a missing slider as 0. The display and the command
    // both take the amount from here, so the number shown is the number sent.
    return itemAmountSlider ? platform::saturatingInt32(std::floor(static_cast<double>(itemAmountSlider->value()))) : 0;
}

void QVCommanderUpgradeRankMenu::updateView() {
    if (!commanderGear || !isViewLoaded()) return;
    const std::int32_t n = ownedLevelOrRank(*commanderGear);
    // Unlike in the level dialog, the two rows are kept in fields, because the slider's callback,
    // the tap and the reply read them between redraws.
    currentCommanderGearRank = commanderGear->commanderGearRankWithRank(n);
    nextCommanderGearRank = commanderGear->commanderGearRankWithRank(n + 1);
    const auto& current = currentCommanderGearRank;
    const auto& next = nextCommanderGearRank;
    drawGear(*commanderGear, nameLabel, imageView, goldWidget);
    setText(currentLevelLabel, levelText(current ? current->rank : 0));
    drawStats(currentStatsLabel, current ? current->damageBoost : 0, current ? current->healthBoost : 0);

    if (!next) {
        if (upgradeButton) upgradeButton->setEnabled(false);
        // The fields have different widget types, so each is converted to a View pointer to let
        // one list hold them.
        for (const std::shared_ptr<platform::ui::View>& v :
             {std::shared_ptr<platform::ui::View>(upgradeWithMoneyButton), std::shared_ptr<platform::ui::View>(nextLevelLabel),
              std::shared_ptr<platform::ui::View>(nextStatsLabel), std::shared_ptr<platform::ui::View>(itemAmountSlider),
              std::shared_ptr<platform::ui::View>(amountSelectedLabel), std::shared_ptr<platform::ui::View>(nextLabel),
              std::shared_ptr<platform::ui::View>(selectedChanceLabel), std::shared_ptr<platform::ui::View>(purchasingAdditionalLabel)})
            setShown(v, false);
        return;
    }
    if (upgradeButton) upgradeButton->setEnabled(true);
    // Shows again what the top-rank branch hides. The money button and the purchase label are left
    // out on purpose: updateItemAmount decides on them from the items missing.
    for (const std::shared_ptr<platform::ui::View>& v :
         {std::shared_ptr<platform::ui::View>(nextLevelLabel), std::shared_ptr<platform::ui::View>(nextStatsLabel),
          std::shared_ptr<platform::ui::View>(itemAmountSlider), std::shared_ptr<platform::ui::View>(amountSelectedLabel),
          std::shared_ptr<platform::ui::View>(nextLabel), std::shared_ptr<platform::ui::View>(selectedChanceLabel)})
        setShown(v, true);
    setParameters(nextLevelLabel, {Value(next->rank)});
    setParameters(nextStatsLabel, {Value(next->damageBoost), Value(next->healthBoost)});
    if (const auto item = QVItemStaticObject::lookupObjectById<QVItemStaticObject>(next->experimentItemId)) {
        if (useItemImageView) useItemImageView->setImagePath(item->imagePath());
        setText(useItemName, item->displayName);
    }
    setParameters(useItemOwnLabel, {Value(owned(next->experimentItemId))});
    setParameters(chanceInfoLabel, {Value(next->maxSuccessChance), Value(next->maxExperimentItems)});
    if (itemAmountSlider) {
        // The new rank's limits must be set before updateItemAmount, at the end, reads the
        // slider's value.
        const auto [low, high] = qvgear::experimentRange(*next);
        itemAmountSlider->setMinimumValue(static_cast<float>(low));
        itemAmountSlider->setMaximumValue(static_cast<float>(high));
    }
    // The ranks lost on a failure come from the row now held, not from the one being tried; with
    // no current row the loss is 0. The wording below uses "level" for 0 and 1 and "levels" from 2
    // up.
    const std::int32_t lost = current ? current->numRanksLost : 0;
    setParameters(failureInfoLabel, {Value(lost), Value(kit::translateString(lost < 2 ? "level" : "levels"))});
    updateItemAmount();
}

void QVCommanderUpgradeRankMenu::updateItemAmount() {
    const auto& next = nextCommanderGearRank;
    if (!next) return;
    const std::int32_t k = selectedAmount();
    const std::int32_t own = owned(next->experimentItemId);
    const auto item = QVItemStaticObject::lookupObjectById<QVItemStaticObject>(next->experimentItemId);
    // The amount on the slider takes the place of a fixed need, so the price follows the thumb: 6
    // chosen with 4 owned at 30 each costs 60, and sliding back to 4 brings the plain button back.
    const auto gold = qvgear::shortfallGold(item ? item->goldCost() : 0, k, own);
    setShown(upgradeButton, !gold);
    setShown(upgradeWithMoneyButton, gold.has_value());
    setShown(purchasingAdditionalLabel, gold.has_value());
    if (gold && upgradeWithMoneyButton) upgradeWithMoneyButton->setPrice(static_cast<float>(*gold));
    // Writing the whole number back makes the slider snap, from 4.9 to 4. Doing it again changes
    // nothing, as the floor of a whole number is itself.
    if (itemAmountSlider) itemAmountSlider->setValue(static_cast<float>(k));
    setText(amountSelectedLabel, std::to_string(k));
    setParameters(selectedChanceLabel, {Value(qvgear::experimentChance(*next, k))});
}

void QVCommanderUpgradeRankMenu::didTapUpgradeButton() {
    if (!commanderGear) return;
    const std::int32_t k = selectedAmount();
    // Remembered before the command goes out: by the time the reply is handled, the current row
    // may already be the new one, and a comparison with it would show no rise.
    commanderGearRankBeforeUpgrade = currentCommanderGearRank ? currentCommanderGearRank->rank : 0;
    QVUpgradeCommanderGearRankCommand::upgradeCommanderGearRankWithDelegate(sharedAs<QVCommanderUpgradeRankMenu>(), commanderGear->objectID,
                                                                            k);
}

void QVCommanderUpgradeRankMenu::serviceDidFinishUpgradeCommanderGearRankWithDict(const platform::Value& reply) {
    const platform::Value* record = reply.find("player_commander_gear");
    // A reply without the record, or with one of another type, ends the method below with no sound
    // or text, since the outcome cannot be told.
    const auto gear = record && record->isObject() ? std::dynamic_pointer_cast<QVCommanderGear>(record->object()) : nullptr;
    if (!gear) return;
    // The rank must have risen: going from 3 to 4 is a success, while staying at 3 or falling to 1
    // is a failure.
    const bool success = gear->rank > commanderGearRankBeforeUpgrade;
    QVAbstractAudio::playFrameworkFriendlySound(success ? kSuccessSound : kFailureSound);
    const auto colour = success ? QVColor::greenTertiaryColor() : QVColor::redSecondaryColor();
    // The model took the reply first: the rank shown is the one now held.
    const std::int32_t rank = currentCommanderGearRank ? currentCommanderGearRank->rank
                                                       : (commanderGear ? ownedLevelOrRank(*commanderGear) : 0);
    // Outcome and rank float as two lines in the same colour. The rank skips levelText, so a fall
    // to 0 reads "LEVEL 0" and not "INACTIVE".
    float_(centerOfDialog, {Value(floatingEntry(colour, kit::translateString(success ? "SUCCESS!" : "FAIL!"))),
                            Value(floatingEntry(colour, kit::localizeDynamicString("LEVEL %1$d", {Value(rank)})))});
}

void qvRegisterCommanderGearMenus() {
    static std::once_flag once;
    // Repeated calls are harmless: the classes are entered in the registry once, even if several
    // threads call this at the same time.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVCommanderUpgradesCell::staticClassInfo(), &QVCommanderUpgradesMenu::staticClassInfo(),
                                                &QVCommanderUpgradeLevelMenu::staticClassInfo(),
                                                &QVCommanderUpgradeRankMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
