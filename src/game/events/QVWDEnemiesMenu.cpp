/*
 * Builds the guild war's enemy list and turns a tap on one of its attack buttons into a call on
 * the local war. On load the menu copies the enemies and the fortification out of the war's info,
 * puts defense leaders first, works out whether the other players are locked, and only then lets
 * the table ask for rows. Rows read that lock and the guild's leaders back through the menu, which
 * they hold weakly. When the war reports a change among the leaders, order and lock are worked out
 * again before the table reloads, because the rows depend on both.
 */
#include "game/events/QVWDEnemiesMenu.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"

using platform::Value;

namespace {

// The wall and bunker cells declare these members separately, with no shared base for them, so the
// template relies on both using the same names. Renaming one in either class breaks the build
// here.
template <class C>
void describeAttackCell(platform::ClassInfo& i) {
    XK_PROPERTY(i, C, itemInfoButton);
    XK_PROPERTY(i, C, titleLabel);
    XK_PROPERTY(i, C, progressBar);
    XK_PROPERTY(i, C, normalAttackButton);
    XK_PROPERTY(i, C, powerAttackButton);
    i.addMethod("didTapItemInfoButton:", platform::bindMethod(&C::didTapItemInfoButton));
    i.addMethod("didTapNormalAttackButton:", platform::bindMethod(&C::didTapNormalAttackButton));
    i.addMethod("didTapPowerAttackButton:", platform::bindMethod(&C::didTapPowerAttackButton));
}
void describeWallCell(platform::ClassInfo& i) { describeAttackCell<QVWDEnemyListWallCell>(i); }
void describeBunkerCell(platform::ClassInfo& i) { describeAttackCell<QVWDEnemyListBunkerCell>(i); }

void describeQVWDEnemyListPlayerCell(platform::ClassInfo& i) {
    using C = QVWDEnemyListPlayerCell;
    XK_PROPERTY(i, C, titleLabel);
    XK_PROPERTY(i, C, unitValueTextRun);
    XK_PROPERTY(i, C, unitValueLabel);
    XK_PROPERTY(i, C, decriptionLabel);
    XK_PROPERTY(i, C, normalAttackButton);
    XK_PROPERTY(i, C, powerAttackButton);
    XK_PROPERTY(i, C, modalView);
    i.addMethod("didTapNormalAttackButton:", platform::bindMethod(&C::didTapNormalAttackButton));
    i.addMethod("didTapPowerAttackButton:", platform::bindMethod(&C::didTapPowerAttackButton));
}

void describeQVWDEnemiesMenu(platform::ClassInfo& i) {
    using M = QVWDEnemiesMenu;
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, tableView);
    XK_PROPERTY(i, M, battleStaminaBar);
    qvAddCloneMethod<M>(i);
}

// Decides whether a leader's entry counts as standing: a bool as it is, a number when it is not 0.
// Other kinds, a string such as "1" included, read as false.
bool readsTrue(const Value& v) {
    if (v.isBool()) return v.boolValue();
    if (v.isNumber()) return v.doubleValue() != 0;
    return false;
}

// Both attack buttons show what each attack costs.
void showCosts(const std::shared_ptr<QVAttackButton>& normal, const std::shared_ptr<QVAttackButton>& power) {
    // Without loaded game properties both buttons show a cost of 0.
    const auto props = QVSharedGameProperties::current();
    if (normal) normal->setEnergy(props ? static_cast<float>(props->wdAttackTypeNormalStaminaLost) : 0.f);
    if (power) power->setEnergy(props ? static_cast<float>(props->wdAttackTypePowerStaminaLost) : 0.f);
}

// The named configuration (the class's own when none) applied to a new cell.
template <class C>
std::shared_ptr<C> configured(std::shared_ptr<C> cell, const char* configuration) {
    // A configuration that is not found leaves the cell as it was made. Callers read the cell's
    // outlets right after this, so it has to run before they are handed to adopt.
    auto c = configuration ? XKConfiguration::configurationNamed(configuration) : cell->defaultConfiguration();
    if (c) xkSetConfiguration(cell, c);
    return cell;
}

// Uses shared_from_this, so the cell must already be owned by a shared_ptr. That is why the create
// functions call it and no constructor does.
void adopt(QVTableViewCell& cell, std::initializer_list<std::shared_ptr<platform::ui::View>> views) {
    qvAdoptControls(*cell.contentView(), cell.shared_from_this(), views);
}

// A total unit value as the server sent it; "---" when it is left out.
std::string unitValueText(const Value& v) {
    if (v.isNumber()) {
        const double d = v.doubleValue();
        // Whole numbers are printed as integers, so 12500.0 becomes "12500". The finite test and
        // the 1e15 bound keep the cast in range, and doubles below that bound hold whole numbers
        // exactly. Anything else, such as 2.5, takes the general format.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return fmt::format("{}", static_cast<long long>(d));
        return fmt::format("{}", d);
    }
    if (v.isString()) return v.string();
    return "---";
}

// Null when there is no local war or it has no info yet, so callers test the result before using
// it.
std::shared_ptr<QVWorldDominationInfo> warInfo() {
    const auto war = QVWorldDominationWar::localWar();
    return war ? war->worldDominationInfo() : nullptr;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVWDEnemyListWallCell, QVTableViewCell, describeWallCell)
PLATFORM_CLASS_IMPL_WITH(QVWDEnemyListBunkerCell, QVTableViewCell, describeBunkerCell)
PLATFORM_CLASS_IMPL_WITH(QVWDEnemyListPlayerCell, QVTableViewCell, describeQVWDEnemyListPlayerCell)
PLATFORM_CLASS_IMPL_WITH(QVWDEnemiesMenu, XKDialog, describeQVWDEnemiesMenu)

// --- pure parts ------------------------------------------------------------------------------------

bool qvwdenemies::isDefenseLeader(const QVWDEnemyInfo& enemy, const QVWorldDominationGuild* guild) {
    // Only the presence of the player's id counts here, not its value, so a fallen leader is still
    // a leader. Without a guild nobody is.
    return guild && guild->standingDefenseLeaders.find(enemy.wdPlayerId) != nullptr;
}

// False for a fallen leader and also for a player who is not listed at all. Ask isDefenseLeader
// first when the difference matters, as the player row does.
bool qvwdenemies::leaderStands(const QVWDEnemyInfo& enemy, const QVWorldDominationGuild* guild) {
    const Value* v = guild ? guild->standingDefenseLeaders.find(enemy.wdPlayerId) : nullptr;
    return v && readsTrue(*v);
}

std::vector<std::shared_ptr<QVWDEnemyInfo>> qvwdenemies::leadersFirst(std::vector<std::shared_ptr<QVWDEnemyInfo>> enemies,
                                                                       const QVWorldDominationGuild* guild) {
    // Null entries go first because the predicate below dereferences each one. The menu's
    // heightForRow relies on this too.
    std::erase(enemies, nullptr);
    // A partition, not a sort: a comparator calling two leaders each other's first is no order.
    std::stable_partition(enemies.begin(), enemies.end(), [guild](const auto& e) { return isDefenseLeader(*e, guild); });
    return enemies;
}

// With 5 leaders and a minimum of 3, required is 3 and the lock holds while more than 2 stand: 3
// standing is locked, 2 is open. With 2 leaders and the same minimum, required drops to 2 and both
// must fall. With no leaders, 0 > 0 is false and nobody is locked out.
qvwdenemies::DefenseLock qvwdenemies::defenseLock(std::int32_t standing, std::int32_t total, std::int32_t minStandingDefenseLeaders) {
    DefenseLock lock;
    lock.total = total;
    lock.required = std::min(minStandingDefenseLeaders, total);
    // Widened to 64 bits so that the subtraction cannot overflow on extreme values, such as a
    // large total with a negative minimum.
    lock.locked = static_cast<std::int64_t>(standing) > static_cast<std::int64_t>(total) - lock.required;
    return lock;
}

float qvwdenemies::wallFraction(std::int32_t currentHealth, std::int32_t maxHealth) {
    if (maxHealth == 0) return 0.f;
    // Both sides are cast because integer division would turn 750 of 1000 into 0 instead of 0.75.
    // The result is not clamped, so a current value above the maximum gives more than 1.
    return static_cast<float>(currentHealth) / static_cast<float>(maxHealth);
}

// --- wall ------------------------------------------------------------------------------------------

std::shared_ptr<QVWDEnemyListWallCell> QVWDEnemyListWallCell::create(const std::string& reuseIdentifier) {
    auto cell = configured(make<QVWDEnemyListWallCell>(platform::ui::TableViewCellStyle::Default, reuseIdentifier), nullptr);
    adopt(*cell, {cell->itemInfoButton, cell->titleLabel, cell->progressBar, cell->normalAttackButton, cell->powerAttackButton});
    return cell;
}

// Runs for new and reused rows alike. A missing fortification is treated as 0 of 0: it gets the
// destroyed look, an empty bar and the text "0/0".
void QVWDEnemyListWallCell::setupWithFortificationInfo(const std::shared_ptr<QVWorldDominationGuildFortification>& fortification,
                                                       const std::shared_ptr<QVWDEnemiesMenu>& list) {
    parent = list;
    const std::int32_t current = fortification ? fortification->currentHealth : 0;
    const std::int32_t max = fortification ? fortification->maxHealth : 0;
    // The destroyed look restyles the row's own views.
    if (current <= 0)
        if (auto c = XKConfiguration::configurationNamed(kDestroyedConfiguration)) xkSetConfiguration(shared_from_this(), c);
    if (progressBar) {
        progressBar->setPercent(qvwdenemies::wallFraction(current, max));
        progressBar->setText(fmt::format("{}/{}", current, max));
    }
    showCosts(normalAttackButton, powerAttackButton);
}

void QVWDEnemyListWallCell::didTapItemInfoButton() { QVGenericMenu::createWithConfigurationName("WD Enemy Wall Info")->show(); }

// Hiding the list may release this row, so nothing after it touches the row's members: the flag is
// a parameter and the war comes from localWar. If the list is already gone, the attack is still
// sent.
void QVWDEnemyListWallCell::attack(bool powerAttack) {
    if (auto list = parent.lock()) list->hide();
    if (auto war = QVWorldDominationWar::localWar()) war->attackGuildFortificationWithPowerAttack(powerAttack);
}

// --- bunker ----------------------------------------------------------------------------------------

std::shared_ptr<QVWDEnemyListBunkerCell> QVWDEnemyListBunkerCell::create(const std::string& reuseIdentifier) {
    auto cell = configured(make<QVWDEnemyListBunkerCell>(platform::ui::TableViewCellStyle::Default, reuseIdentifier), nullptr);
    adopt(*cell, {cell->itemInfoButton, cell->titleLabel, cell->progressBar, cell->normalAttackButton, cell->powerAttackButton});
    return cell;
}

// Sets the costs and enables the normal attack. The progress bar is not touched, so it keeps
// whatever the cell's configuration gave it.
void QVWDEnemyListBunkerCell::setupWithParent(const std::shared_ptr<QVWDEnemiesMenu>& list) {
    parent = list;
    showCosts(normalAttackButton, powerAttackButton);
    if (normalAttackButton) normalAttackButton->setEnabled(true);
}

void QVWDEnemyListBunkerCell::didTapItemInfoButton() { QVGenericMenu::createWithConfigurationName("WD Enemy Bunker Info")->show(); }

void QVWDEnemyListBunkerCell::attack(bool powerAttack) {
    if (auto list = parent.lock()) list->hide();
    if (auto war = QVWorldDominationWar::localWar()) war->attackGuildBunkerWithPowerAttack(powerAttack);
}

// --- player ----------------------------------------------------------------------------------------

std::shared_ptr<QVWDEnemyListPlayerCell> QVWDEnemyListPlayerCell::create(const std::string& reuseIdentifier, const char* configuration) {
    auto cell = configured(make<QVWDEnemyListPlayerCell>(platform::ui::TableViewCellStyle::Default, reuseIdentifier), configuration);
    // The modal view is left out of this list because it is added separately afterwards, on top of
    // these.
    adopt(*cell, {cell->titleLabel, cell->unitValueLabel, cell->decriptionLabel, cell->normalAttackButton, cell->powerAttackButton});
    // The cover lies over everything else of the row.
    if (cell->modalView) {
        cell->modalView->removeFromSuperview();
        cell->contentView()->addSubview(cell->modalView);
    }
    // The run joins the label once, at creation. Each later setup only changes the run's text, so
    // reusing a row does not append a second value.
    if (cell->unitValueLabel && cell->unitValueTextRun) qveventdialogs::appendRunToTitle(*cell->unitValueLabel, cell->unitValueTextRun);
    return cell;
}

// Fills a new or reused row, so every value is set again even when the enemy is null: the name
// becomes empty, the unit value "---" and the player id empty. Without a list there is no guild to
// ask, so the row counts as neither leader nor locked.
void QVWDEnemyListPlayerCell::setupCellWithEnemyInfo(const std::shared_ptr<QVWDEnemyInfo>& enemy, const std::shared_ptr<QVWDEnemiesMenu>& list) {
    parent = list;
    enemyPlayerInfo = enemy;
    if (unitValueTextRun) unitValueTextRun->setText(enemy ? unitValueText(enemy->wdTotalUnitValue) : std::string("---"));
    // Names are shown as they are, never read as a format.
    if (titleLabel) titleLabel->setTitle(enemy ? enemy->wdPlayerName : std::string());
    playerId = enemy ? enemy->wdPlayerId : std::string();
    const auto guild = list ? list->enemyGuild() : nullptr;
    // Cleared first because a reused row may still carry the flag from an earlier setup, and the
    // leader branch does not set it.
    covered_ = false;
    if (enemy && qvwdenemies::isDefenseLeader(*enemy, guild.get())) {
        // A leader's modal view is shown as well, but covered_ stays false, so layoutSubviews does
        // not stretch it over the row and it keeps the frame it has.
        hideView(modalView, false);
        if (decriptionLabel)
            decriptionLabel->setTitle(XKLocalizedDynamicString(
                qvwdenemies::leaderStands(*enemy, guild.get()) ? "DEFENSE LEADER" : "DEFENSE LEADER - DEFEATED", {}));
    } else {
        // Whether a normal player is covered comes from the menu's lock, so prepareEnemies must
        // have run before rows are set up.
        covered_ = list && list->othersLocked();
        // Sized to the row as it is now; layoutSubviews repeats this when the row is laid out at
        // another size.
        if (modalView && covered_) modalView->setFrame(contentView()->bounds());
        hideView(modalView, !covered_);
    }
    showCosts(normalAttackButton, powerAttackButton);
}

void QVWDEnemyListPlayerCell::layoutSubviews() {
    // The base layout goes first, so that the cover takes the content view's bounds as that layout
    // leaves them.
    QVTableViewCell::layoutSubviews();
    if (covered_ && modalView) modalView->setFrame(contentView()->bounds());
}

void QVWDEnemyListPlayerCell::attack(bool powerAttack) {
    // Held: hiding the list may release the row.
    const std::string target = playerId;
    // Locked before the attack so that the list, if it still exists, stays alive until it is
    // hidden. Unlike the wall and bunker rows, the attack is sent before the list is hidden.
    auto list = parent.lock();
    if (auto war = QVWorldDominationWar::localWar()) war->attackPlayerWithWDPlayerId(target, powerAttack);
    if (list) list->hide();
}

// --- list ------------------------------------------------------------------------------------------

QVWDEnemiesMenu::~QVWDEnemiesMenu() {
    // The table may outlive the menu if something else still holds it, so it is detached here and
    // cannot call back into a destroyed object.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

// Looked up on each call instead of being stored, so a reload sees the leaders' current state.
// Null without a war, its info or an enemy guild.
std::shared_ptr<QVWorldDominationGuild> QVWDEnemiesMenu::enemyGuild() const {
    const auto info = warInfo();
    return info ? info->enemyGuild : nullptr;
}

bool QVWDEnemiesMenu::isDefenseLeader(const QVWDEnemyInfo& enemy) const {
    const auto guild = enemyGuild();
    return qvwdenemies::isDefenseLeader(enemy, guild.get());
}

void QVWDEnemiesMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVWDEnemiesMenu>();
    for (const std::shared_ptr<platform::ui::View>& v :
         std::initializer_list<std::shared_ptr<platform::ui::View>>{descriptionLabel, wrapperView, tableView, battleStaminaBar})
        qvAdoptOutlet(*this, v);
    const auto war = QVWorldDominationWar::localWar();
    // Registers the menu for worldDominationEnemyStandingDefenseLeaderChanged, which refreshes the
    // list while it is open.
    if (war) war->addDelegate(self);
    const auto info = war ? war->worldDominationInfo() : nullptr;
    // This copies the vector, so reordering or erasing entries here leaves the war's own list
    // alone. The enemy records themselves are shared.
    enemies = info ? info->enemies : std::vector<std::shared_ptr<QVWDEnemyInfo>>{};
    fortification = info ? info->enemyFortification : nullptr;
    // Has to come before the table is given its data source and reloaded, since row order, row
    // heights and covers all depend on it.
    prepareEnemies();
    if (battleStaminaBar) {
        const std::int32_t stamina = info && info->player ? info->player->stamina() : 0;
        const auto props = QVSharedGameProperties::current();
        const std::int32_t full = props ? props->wdInitialStamina : 0;
        battleStaminaBar->setText(fmt::format("{}", stamina));
        // The fill is stamina over the initial stamina: 30 of 120 gives 0.25. Missing properties
        // or an initial value of 0 leave the bar empty instead of dividing by zero.
        battleStaminaBar->setPercent(full != 0 ? static_cast<float>(stamina) / static_cast<float>(full) : 0.f);
    }
    if (tableView) {
        // These pointers share ownership with self while pointing at the menu's data source and
        // delegate parts.
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
        tableView->reloadData();
    }
}

// Can be run again at any time: the partition is stable, so unchanged leaders leave the order as
// it was. With no guild the counts are 0 and the lock is open.
void QVWDEnemiesMenu::prepareEnemies() {
    const auto guild = enemyGuild();
    enemies = qvwdenemies::leadersFirst(std::move(enemies), guild.get());
    const auto props = QVSharedGameProperties::current();
    lock_ = qvwdenemies::defenseLock(guild ? guild->numDefenseLeadersStanding() : 0, guild ? guild->numDefenseLeaders() : 0,
                                     props ? props->wdMinStandingDefenseLeaders : 0);
    // The order and the lock are already stored by now, so rows are still right when the menu has
    // no description label.
    if (!descriptionLabel) return;
    // The text gives the number that must fall in all, not how many are left. With 5 leaders and 3
    // required it reads "Defeat 3 of the 5" whether 5 or 3 still stand.
    if (lock_.locked)
        descriptionLabel->setTitle(XKLocalizedDynamicString("Defeat %1$d of the %2$d defense leaders to attack other enemies",
                                                            {Value(lock_.required), Value(lock_.total)}));
    hideView(descriptionLabel, !lock_.locked);
}

// Section 0 is the single barrier or bunker row; section 1 holds one row per enemy.
int QVWDEnemiesMenu::numberOfRowsInSection(platform::ui::TableView&, int section) {
    return section == 0 ? 1 : static_cast<int>(enemies.size());
}

std::optional<double> QVWDEnemiesMenu::heightForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    // The sign is tested before the cast, because a negative row would turn into a huge index. The
    // barrier or bunker row and normal players fall through to the common height.
    if (path.section == 1 && path.row() >= 0 && static_cast<std::size_t>(path.row()) < enemies.size() &&
        isDefenseLeader(*enemies[static_cast<std::size_t>(path.row())]))
        return kDefenseLeaderRowHeight;
    // The menu's own table height wins when it is positive; otherwise the height of the asking
    // table is used.
    if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
    return table.rowHeight();
}

std::shared_ptr<platform::ui::TableViewCell> QVWDEnemiesMenu::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto self = sharedAs<QVWDEnemiesMenu>();
    if (path.section == 0) {
        // With health left the barrier is shown. Once its health is 0, or when there is no
        // fortification, the bunker takes the same row.
        if (fortification && fortification->currentHealth != 0) {
            // With no row to reuse, or one of another class, the cast gives null and a new cell is
            // made.
            auto cell = std::dynamic_pointer_cast<QVWDEnemyListWallCell>(table.dequeueReusableCell(kWallCellIdentifier));
            if (!cell) cell = QVWDEnemyListWallCell::create(kWallCellIdentifier);
            cell->setupWithFortificationInfo(fortification, self);
            return cell;
        }
        auto cell = std::dynamic_pointer_cast<QVWDEnemyListBunkerCell>(table.dequeueReusableCell(kBunkerCellIdentifier));
        if (!cell) cell = QVWDEnemyListBunkerCell::create(kBunkerCellIdentifier);
        cell->setupWithParent(self);
        return cell;
    }
    // A negative row is read as 0, and a row past the end gives a null enemy, which the cell's
    // setup shows as an empty row.
    const std::size_t row = static_cast<std::size_t>(std::max(0, path.row()));
    const auto enemy = row < enemies.size() ? enemies[row] : nullptr;
    const bool leader = enemy && isDefenseLeader(*enemy);
    // Leaders and normal players have separate reuse identifiers because their configuration is
    // applied only when a cell is created. With a shared one, a leader could get a row styled for
    // a normal player.
    const char* identifier = leader ? kDefenseLeaderCellIdentifier : kNormalPlayerCellIdentifier;
    auto cell = std::dynamic_pointer_cast<QVWDEnemyListPlayerCell>(table.dequeueReusableCell(identifier));
    if (!cell)
        cell = QVWDEnemyListPlayerCell::create(identifier, leader ? QVWDEnemyListPlayerCell::kDefenseLeaderConfiguration
                                                                  : QVWDEnemyListPlayerCell::kNormalPlayerConfiguration);
    cell->setupCellWithEnemyInfo(enemy, self);
    return cell;
}

// The enemies stay those copied on load; only their order, the lock and its text are renewed. The
// reload then sets the rows up again, which lifts the covers once enough leaders have fallen and
// updates the leaders' titles.
void QVWDEnemiesMenu::worldDominationEnemyStandingDefenseLeaderChanged() {
    prepareEnemies();
    if (tableView) tableView->reloadData();
}
