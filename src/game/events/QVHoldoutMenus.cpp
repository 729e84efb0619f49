/*
 * Drives the stronghold dialogs: a context menu on a map tile, a refusal shown when league rules
 * forbid an attack, and a tabbed main menu whose allies tab lists the armies standing at the
 * stronghold. A tile leads to its town, which each dialog holds weakly and locks again on every
 * use, so a vanished stronghold ends in an empty view or an ignored tap. Orders leave as requests
 * to the map menu opener, while sending an army home goes out as a command from its row. Reply
 * parsing, league rules and tab numbering are free functions the dialogs share.
 */
#include "game/events/QVHoldoutMenus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "game/commands/QVArmyCommands.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVMapOrders.h"
#include "game/menus/QVCommanderMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVArmy.h"
#include "game/records/QVGuildRecords.h"
#include "game/reports/QVReportsArmyRows.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"

using platform::Value;

namespace {

// A whole number from a reply: a number (held to 32 bits) or a text of digits; anything else 0.
std::int32_t wholeNumber(const Value* v) {
    // Fractions are cut towards zero, so 3.9 gives 3 and -3.9 gives -3; NaN and infinities give 0
    // before the cast can see them.
    if (!v) return 0;
    if (v->isNumber()) {
        const double d = v->doubleValue();
        return std::isfinite(d) ? platform::saturatingInt32(std::trunc(d)) : 0;
    }
    if (v->isString()) {
        const std::string& s = v->string();
        if (s.empty()) return 0;
        char* end = nullptr;
        const long long n = std::strtoll(s.c_str(), &end, 10);
        // strtoll stops at the first character it can't use, so comparing the end with the full
        // size rejects mixed text: "12" gives 12, "12a" gives 0. A number too long for 64 bits
        // comes back as the 64-bit limit and is then held to 32 bits.
        if (end != s.c_str() + s.size()) return 0;
        return platform::saturatingInt32(static_cast<double>(n));
    }
    return 0;
}

// Keeps a missing or non-text value (none) apart from an empty text, which is returned as it is.
std::optional<std::string> text(const Value* v) {
    if (v && v->isString()) return v->string();
    return std::nullopt;
}

// Null for a missing value, a value that isn't an object, and an object of another class, so
// callers need a single null check.
std::shared_ptr<QVTown> townOf(const Value* v) {
    return v && v->isObject() ? std::dynamic_pointer_cast<QVTown>(v->object()) : nullptr;
}

// Leagues belong to the running event: with no active event the result is null, and callers show
// an empty name or shield key.
std::shared_ptr<QVEventLeagueStaticObject> leagueForTier(std::int32_t tier) {
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    return event ? event->eventleagueForTier(tier) : nullptr;
}

void describeContextMenu(platform::ClassInfo& i) {
    using M = QVHoldoutContextMenu;
    XK_PROPERTY(i, M, leagueLabel);
    XK_PROPERTY(i, M, ownerLabel);
    XK_PROPERTY(i, M, viewButton);
    XK_PROPERTY(i, M, reinforceButton);
    XK_PROPERTY(i, M, attackButton);
    i.addMethod("didTapAttackButton:", platform::bindMethod(&M::didTapAttackButton));
    i.addMethod("didTapReinforceButton:", platform::bindMethod(&M::didTapReinforceButton));
    i.addMethod("didTapViewButton:", platform::bindMethod(&M::didTapViewButton));
    qvAddCloneMethod<M>(i);
}

void describeLeagueMenu(platform::ClassInfo& i) {
    using M = QVHoldoutLeagueTooLowMenu;
    XK_PROPERTY(i, M, errorLabel);
    XK_PROPERTY(i, M, okayButton);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    // The way in for callers that build the menu by class name: it fills the same field as the
    // static initializer. It has to run before the view loads, because viewDidLoad chooses the
    // texts from leagueError. A call without arguments means code 0.
    i.addMethod("initWithLeagueError:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->leagueError = a.empty() ? 0 : static_cast<std::int32_t>(a.front().intValue());
        return {};
    });
    qvAddCloneMethod<M>(i);
}

void describeQVHoldoutMainMenu(platform::ClassInfo& i) {
    using M = QVHoldoutMainMenu;
    XK_PROPERTY(i, M, reinforceButton);
    XK_PROPERTY(i, M, sensorTowerButton);
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, alliesTabButton);
    XK_PROPERTY(i, M, incomingTabButton);
    XK_PROPERTY(i, M, locationsTabButton);
    XK_PROPERTY(i, M, rankingTabButton);
    XK_PROPERTY(i, M, rewardsTabButton);
    // All five selectors share one handler. Which tab opens depends on the tapped button's tab
    // index, not on the selector, so a new tab needs its name here as well as an index given in
    // viewDidLoad.
    for (const char* name : {"didTapAlliesTabButton:", "didTapIncomingTabButton:", "didTapLocationsTabButton:", "didTapRankingTabButton:",
                             "didTapRewardsTabButton:"})
        i.addMethod(name, [](platform::Object& self, const std::vector<Value>& a) -> Value {
            if (auto* m = dynamic_cast<M*>(&self)) m->didTapTabButton(a);
            return {};
        });
    i.addMethod("didTapSensorTowerButton:", platform::bindMethod(&M::didTapSensorTowerButton));
    i.addMethod("didTapReinforceButton:", platform::bindMethod(&M::didTapReinforceButton));
    // Sets up an object that already exists, through the same setUp as initWithTab. A missing tab
    // counts as 0, and a missing tile, or one of another class, as no tile, which gives the menu
    // its tabs without a stronghold.
    i.addMethod("initWithTab:tile:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* m = dynamic_cast<M*>(&self);
        if (!m) return {};
        const std::int32_t tab = a.empty() ? 0 : static_cast<std::int32_t>(a[0].intValue());
        auto tile = a.size() > 1 && a[1].isObject() ? std::dynamic_pointer_cast<QVTile>(a[1].object()) : nullptr;
        m->setUp(tab, tile);
        return {};
    });
    qvAddCloneMethod<M>(i);
}

void describeAlliesCell(platform::ClassInfo& i) {
    using C = QVHoldoutAlliesCell;
    XK_PROPERTY(i, C, playerNameLabel);
    XK_PROPERTY(i, C, commanderNameLabel);
    XK_PROPERTY(i, C, unitValueLabel);
    XK_PROPERTY(i, C, commanderLevelLabel);
    XK_PROPERTY(i, C, commanderInfoButton);
    XK_PROPERTY(i, C, sendHomeButton);
    i.addMethod("didTapCommanderInfoButton:", platform::bindMethod(&C::didTapCommanderInfoButton));
    i.addMethod("didTapSendHomeButton:", platform::bindMethod(&C::didTapSendHomeButton));
}

void describeAlliesTab(platform::ClassInfo& i) {
    using T = QVHoldoutAlliesTab;
    XK_PROPERTY(i, T, armiesLabel);
    XK_PROPERTY(i, T, locationLabel);
    XK_PROPERTY(i, T, leagueImageView);
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, blockingView);
}


}  // namespace

PLATFORM_CLASS_IMPL(QVStrongholdSlot, platform::Object)
PLATFORM_CLASS_IMPL(QVHoldoutBaseSlot, platform::Object)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutContextMenu, QVContextDialog, describeContextMenu)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutLeagueTooLowMenu, XKDialog, describeLeagueMenu)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutMainMenu, XKDialog, describeQVHoldoutMainMenu)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutAlliesCell, QVTableViewCell, describeAlliesCell)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutAlliesTab, XKViewController, describeAlliesTab)

// --- records ---------------------------------------------------------------------------------------

std::shared_ptr<QVStrongholdSlot> QVStrongholdSlot::initWithDictionary(const platform::Dictionary& row) {
    auto slot = std::make_shared<QVStrongholdSlot>();
    slot->playerId = text(row.find("player_id")).value_or(std::string());
    // Guild id and name stay unset when the row has no text for them, whereas a missing player id
    // becomes an empty string and missing numbers become 0.
    slot->guildId = text(row.find("guild_id"));
    slot->guildName = text(row.find("guild_name"));
    slot->hillId = wholeNumber(row.find("hill_id"));
    slot->hexX = wholeNumber(row.find("hex_x"));
    slot->hexY = wholeNumber(row.find("hex_y"));
    return slot;
}

// The tier isn't part of the row: it is looked up by hill id in the static data on each call. An
// unknown hill gives 0.
std::int32_t QVStrongholdSlot::leagueTier() const {
    auto row = QVStrongholdStaticObject::getStrongholdWithHillId(hillId);
    return row ? row->leagueTier : 0;
}

std::shared_ptr<QVHoldoutBaseSlot> QVHoldoutBaseSlot::initWithPlayerId(std::string playerId, std::string playerName, std::int32_t armyId,
                                                                       std::shared_ptr<const QVCommanderDisplayInterface> commander,
                                                                       std::int32_t unitValue) {
    auto slot = std::make_shared<QVHoldoutBaseSlot>();
    slot->playerId = std::move(playerId);
    slot->playerName = std::move(playerName);
    slot->armyId = armyId;
    slot->commander = std::move(commander);
    slot->unitValue = unitValue;
    return slot;
}

// --- rules -----------------------------------------------------------------------------------------

std::optional<std::int32_t> qvholdout::leagueError(bool hasGuild, std::int32_t playerTier, std::int32_t strongholdTier) {
    // The result is a refusal code, and no value means the attack may go ahead. Code 0 is a real
    // refusal, so callers must test whether a value is present, not whether it is non-zero. The
    // order matters: without a guild the tier isn't looked at, and a tier of 0 or less (no league
    // yet) is caught before the comparison.
    if (!hasGuild) return 0;
    if (playerTier <= 0) return 1;
    // A smaller tier number is a higher league. A player in tier 3 is refused at a tier 4
    // stronghold with code 2, but may attack in tiers 3, 2 and 1.
    if (strongholdTier > playerTier) return 2;
    return std::nullopt;
}

// The position in this list is the tab's index. viewDidLoad lists its buttons in the same order
// and selectTab makes the class by the name at that index, so a change here must be made to the
// button lists too.
std::vector<std::string> qvholdout::tabClasses(bool withStronghold) {
    if (withStronghold) return {"QVHoldoutAlliesTab", "QVHoldoutIncomingTab", "QVHoldoutRankingTab", "QVHoldoutRewardsTab"};
    return {"QVHoldoutLocationsTab", "QVHoldoutRankingTab", "QVHoldoutRewardsTab"};
}

// Callers number tabs as in the longer list, where ranking is 2 and rewards is 3. Without a
// stronghold one tab (locations) stands in place of two (allies and incoming), so those move down
// by one: 2 becomes 1 and 3 becomes 2. Other numbers pass through unchecked; selectTab does the
// range check.
std::int32_t qvholdout::tabToIndex(std::int32_t tab, bool withStronghold) {
    if (!withStronghold && (tab == 2 || tab == 3)) return tab - 1;
    return tab;
}

// Joins two sources in a fixed order: first the local player's own deployed armies, then allied
// armies from the incoming list. The result is empty without a stronghold, without a player, or
// when the stronghold isn't allied. Both loops match armies to the stronghold through the town's
// player id.
std::vector<std::shared_ptr<QVHoldoutBaseSlot>> qvholdout::alliedSlots(const QVTown* stronghold) {
    std::vector<std::shared_ptr<QVHoldoutBaseSlot>> slots;
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!stronghold || !stronghold->isAlliedStronghold() || !player) return slots;
    const std::string target = stronghold->playerId();
    const std::string me = QVPlayerCommon::localPlayerId();
    for (const auto& army : player->deployedArmies()) {
        if (!army || !army->isAttackingStronghold() || army->targetPlayerId() != target) continue;
        // A deployed army stays in the list while it marches, so one still on its way, turned back
        // or heading home has to be left out; what remains is standing at the stronghold.
        if (army->isRedirectedToHomebase() || army->isReturningHome() || !army->hasReachedDestination()) continue;
        slots.push_back(QVHoldoutBaseSlot::initWithPlayerId(me, player->playerName(), army->armyId(), army->commander(), army->unitTotalValue()));
    }
    for (const auto& army : player->incomingArmyList()) {
        if (!army || !army->isAlly || !army->hasReachedDestination() || !army->isAttackingStronghold() || army->strongholdId() != target)
            continue;
        // An allied army carries its owner's id and name, either of which may be missing and then
        // becomes empty. The cell compares this id with the local player's to choose between the
        // two send-home commands.
        slots.push_back(QVHoldoutBaseSlot::initWithPlayerId(army->sourcePlayerId().value_or(std::string()),
                                                            army->sourcePlayerName().value_or(std::string()), army->armyId(),
                                                            army->commander(), army->unitTotalValue()));
    }
    return slots;
}

// --- context menu ------------------------------------------------------------------------------------

std::shared_ptr<QVHoldoutContextMenu> QVHoldoutContextMenu::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto menu = std::make_shared<QVHoldoutContextMenu>();
    menu->tile_ = tile;
    auto town = tile ? tile->town() : nullptr;
    menu->stronghold_ = town;
    if (town) {
        // The menu registers itself as a delegate, which needs a shared pointer to it, so this
        // happens here after make_shared and can't move into the constructor.
        town->addDelegate(menu);
        // The league is looked up once, at creation; refreshView reuses it and doesn't follow a
        // later change of event.
        menu->league_ = leagueForTier(town->leagueTier());
    }
    return menu;
}

void QVHoldoutContextMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::ui::View>>{leagueLabel, ownerLabel, viewButton, reinforceButton, attackButton})
        qvAdoptOutlet(*this, v);
    refreshView();
}

// Attack and the pair of view and reinforce exclude each other, depending on whether the
// stronghold is allied. When the town is gone the labels are emptied and the attack button shows,
// but its handler returns early.
void QVHoldoutContextMenu::refreshView() {
    auto town = stronghold_.lock();
    if (leagueLabel) leagueLabel->setTitleParameter1(Value(league_ ? league_->name : std::string()));
    if (ownerLabel) ownerLabel->setTitleParameter1(Value(town ? town->strongholdOccupyingGuildName() : std::string()));
    const bool allied = town && town->isAlliedStronghold();
    setShown(viewButton, allied);
    setShown(reinforceButton, allied);
    setShown(attackButton, !allied);
}

void QVHoldoutContextMenu::didTapAttackButton() {
    auto town = stronghold_.lock();
    if (!town) return;  // the stronghold is gone: nothing to attack
    auto player = QVPlayer::localPlayer();
    const bool hasGuild = player && player->hasGuild();
    const std::int32_t tier = player ? player->currentLeagueTier() : 0;
    // Tests for the presence of a code, so code 0 (no guild) opens the refusal too. With no local
    // player the guild flag is false, which gives that same code.
    if (const auto error = qvholdout::leagueError(hasGuild, tier, town->leagueTier())) {
        QVHoldoutLeagueTooLowMenu::initWithLeagueError(*error)->show();
        return;
    }
    orderWithAttackType(QVAttackType::Capture);
}

void QVHoldoutContextMenu::didTapReinforceButton() {
    if (!stronghold_.lock()) return;
    orderWithAttackType(QVAttackType::Reinforce);
}

// Places the order in one or two steps. If it would break the player's immunity, a dialog asks
// first with this menu as its delegate, and the order goes on from breakingImmunityDialogContinue.
// Otherwise the town choice opens at once.
void QVHoldoutContextMenu::orderWithAttackType(QVAttackType type) {
    // Remembered before the question is asked, because the dialog's answer comes back without the
    // type; without this, continuing couldn't tell a capture from a reinforcement.
    attackType_ = type;
    auto tile = tile_.lock();
    auto player = QVPlayer::localPlayer();
    if (player && tile && player->actionWillBreakImmunity(QVAttackType::AttackStronghold, tile)) {
        QVMapMenuRequest r;
        r.menuClass = "QVBreakingImmunityDialog";
        r.initializer = "initWithDelegate:";
        r.tile = tile;
        r.town = stronghold_.lock();
        r.hexX = tile->hexX();
        r.hexY = tile->hexY();
        r.delegate = sharedAs<QVHoldoutContextMenu>();
        QVMapMenuOpener::open(r);
        return;
    }
    attackStrongholdWithAttackType(type);
}

// Opens the choice of the town to send from, with the attack parameters built from the tile and
// this menu as the dialog to go back to. The tile is locked afresh, since it may have gone while
// the immunity question was open.
void QVHoldoutContextMenu::attackStrongholdWithAttackType(QVAttackType type) {
    auto tile = tile_.lock();
    if (!tile) return;
    QVMapMenuRequest r;
    r.menuClass = "QVTownSelectMenu";
    r.initializer = "initWithAttackParameters:backDialog:";
    r.tile = tile;
    r.town = stronghold_.lock();
    r.hexX = tile->hexX();
    r.hexY = tile->hexY();
    r.attackParameters = QVKRVAttackParameters::initWithTile(tile, type);
    r.backDialog = sharedAs<XKDialog>();
    QVMapMenuOpener::open(r);
}

// Resumes the order with the type that orderWithAttackType stored.
void QVHoldoutContextMenu::breakingImmunityDialogContinue() { attackStrongholdWithAttackType(attackType_); }

void QVHoldoutContextMenu::breakingImmunityDialogCancel() { hideAndDeselectTile(false, true); }

void QVHoldoutContextMenu::didTapViewButton() {
    auto tile = tile_.lock();
    if (!tile || !stronghold_.lock()) return;
    QVHoldoutMainMenu::initWithTile(tile)->show();
}

// --- league refusal --------------------------------------------------------------------------------

std::shared_ptr<QVHoldoutLeagueTooLowMenu> QVHoldoutLeagueTooLowMenu::initWithLeagueError(std::int32_t code) {
    auto menu = std::make_shared<QVHoldoutLeagueTooLowMenu>();
    menu->leagueError = code;
    return menu;
}

void QVHoldoutLeagueTooLowMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    qvAdoptOutlet(*this, errorLabel);
    qvAdoptOutlet(*this, okayButton);
    // The joined sentence is translated as a whole, not its two halves, so changing a word in
    // either half changes the text handed to translateString.
    const std::string tooLow = "You can only attack or control a stronghold that's in your league or a higher league. ";
    // Cases follow the codes of qvholdout::leagueError. Just code 0 replaces the title; 1 and 2
    // leave it as the dialog has it, and an unknown code leaves both texts alone.
    switch (leagueError) {
        case 0:
            setTitle(kit::translateString("NOT IN AN ALLIANCE!"));
            if (errorLabel) errorLabel->setTitle(kit::translateString("You must be part of an alliance to attack a stronghold!"));
            break;
        case 1:
            if (errorLabel) errorLabel->setTitle(kit::translateString(tooLow + "Your alliance does not have a league yet."));
            break;
        case 2:
            if (errorLabel) errorLabel->setTitle(kit::translateString(tooLow + "Find a higher-league stronghold to attack."));
            break;
        default:
            break;
    }
}

// --- main menu ---------------------------------------------------------------------------------------

std::shared_ptr<QVHoldoutMainMenu> QVHoldoutMainMenu::initWithTab(std::int32_t tab, const std::shared_ptr<QVTile>& tile) {
    auto menu = std::make_shared<QVHoldoutMainMenu>();
    menu->setUp(tab, tile);
    return menu;
}

// Must run before the view loads: the configuration, the tab list and the shown buttons all rest
// on withStronghold_. That flag is fixed here, so the tabs stay the same if the town goes away
// later. It needs the menu to be owned by a shared pointer already, as it hands itself to the town
// as a delegate.
void QVHoldoutMainMenu::setUp(std::int32_t tab, const std::shared_ptr<QVTile>& tile) {
    tile_ = tile;
    auto town = tile ? tile->town() : nullptr;
    stronghold_ = town;
    withStronghold_ = town != nullptr;
    tabs_ = qvholdout::tabClasses(withStronghold_);
    if (town) town->addDelegate(sharedAs<QVHoldoutMainMenu>());
    initialTabIndex = qvholdout::tabToIndex(tab, withStronghold_);
    // Tells show and viewDidLoad that the tab and tile are chosen, so their fallback to tab 0
    // without a tile doesn't overwrite them.
    setUp_ = true;
}

std::shared_ptr<QVHoldoutMainMenu> QVHoldoutMainMenu::debugCloneDialog() const {
    const std::int32_t index = buttonBar ? buttonBar->selectedIndex() : initialTabIndex;
    return initWithTab(index, tile_.lock());
}

// What each tab is given when it is made. The allies tab reads the same "stronghold" key; when the
// town is gone the key is left out and the tab sees no stronghold.
platform::Dictionary QVHoldoutMainMenu::options() const {
    platform::Dictionary options;
    if (auto town = stronghold_.lock()) options.set("stronghold", Value(std::static_pointer_cast<platform::Object>(town)));
    return options;
}

// The layout differs with and without a stronghold; if the named configuration isn't found, the
// dialog's general one is used.
XKConfigurationPtr QVHoldoutMainMenu::defaultConfiguration() const {
    if (auto c = XKConfiguration::configurationNamed(withStronghold_ ? kAlliesConfiguration : kLocationsConfiguration)) return c;
    return XKDialog::defaultConfiguration();
}

void QVHoldoutMainMenu::show() {
    // Comes before the dialog is shown, so that a menu made by class name without an initializer
    // still has its tabs and a settled withStronghold_.
    if (!setUp_) setUp(0, nullptr);
    QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), true, QVHUDStack::kMenuStack);
    XKDialog::show();
}

void QVHoldoutMainMenu::hide() {
    QVHUDStack::sharedInstance()->removeDialog(sharedAs<XKDialog>());
    XKDialog::hide();
}

void QVHoldoutMainMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    if (!setUp_) setUp(0, nullptr);
    qvAdoptControls(*view(), sharedAs<QVHoldoutMainMenu>(),
                    {wrapperView, buttonBar, reinforceButton, sensorTowerButton, alliesTabButton, incomingTabButton, locationsTabButton,
                     rankingTabButton, rewardsTabButton});
    // The bar holds the buttons of the tabs there are, in tab order.
    const auto buttons = withStronghold_ ? std::vector<std::shared_ptr<QVButton>>{alliesTabButton, incomingTabButton, rankingTabButton, rewardsTabButton}
                                         : std::vector<std::shared_ptr<QVButton>>{locationsTabButton, rankingTabButton, rewardsTabButton};
    setShown(alliesTabButton, withStronghold_);
    setShown(incomingTabButton, withStronghold_);
    setShown(locationsTabButton, !withStronghold_);
    // Buttons are added just when the bar has none, so a bar that already holds some isn't given
    // them twice. Each tab button gets its place in the list as its index, which didTapTabButton
    // later passes to selectTab: rewards gets 3 with a stronghold and 2 without.
    if (buttonBar && buttonBar->buttons().empty())
        for (std::size_t n = 0; n < buttons.size(); ++n)
            if (buttons[n]) {
                if (auto tb = std::dynamic_pointer_cast<QVTabButton>(buttons[n])) tb->setTabIndex(static_cast<std::int32_t>(n));
                buttonBar->addButton(buttons[n]);
            }
    if (buttonBar) buttonBar->setSelectedIndex(initialTabIndex);
    // Setting the bar's index doesn't build the tab's content, so selectTab is called as well,
    // with the index the bar now reports.
    selectTab(buttonBar ? buttonBar->selectedIndex() : initialTabIndex);
    refreshView();
}

// Makes a new tab controller on every call, so returning to a tab loads its data again. An index
// outside the list is logged and the current tab stays. The size comparison comes after the test
// for negatives because the cast to an unsigned type would turn -1 into a huge number.
void QVHoldoutMainMenu::selectTab(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tabs_.size()) {
        platform::logInfo("QVHoldoutMainMenu: tab %d ignored: %zu tabs", index, tabs_.size());
        return;
    }
    auto tab = std::dynamic_pointer_cast<XKViewController>(qvMakeObjectNamed(tabs_[static_cast<std::size_t>(index)]));
    // The options must arrive before view() is asked for below: the allies tab fills its slots
    // here, and its viewDidLoad then draws from them.
    if (auto* receiver = dynamic_cast<QVHoldoutTabOptions*>(tab.get())) receiver->initWithDictionary(options());
    if (buttonBar) buttonBar->setSelectedIndex(index);
    if (wrapperView) {
        // The old tab's view is taken out first, even if the new controller couldn't be made; in
        // that case nothing new is put in its place.
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        if (tab) wrapperView->setWrappedView(tab->view());
    }
    selectedTab_ = tab;
    // Without a stronghold there is nothing to reinforce, so the button is hidden here, while
    // refreshView merely enables or disables it.
    if (!withStronghold_) setShown(reinforceButton, false);
}

void QVHoldoutMainMenu::refreshView() {
    auto town = stronghold_.lock();
    if (reinforceButton) reinforceButton->setEnabled(town && town->isAlliedStronghold());
}

void QVHoldoutMainMenu::didTapTabButton(const std::vector<Value>& arguments) {
    auto button = std::dynamic_pointer_cast<QVTabButton>(qvTappedButton(arguments));
    if (button) selectTab(button->tabIndex());
}

void QVHoldoutMainMenu::didTapSensorTowerButton() {
    auto menu = qvMakeMenuNamed("QVReportsMenu");
    if (!menu) return;
    // The reports menu is made by name, so its tab initializer is looked up before it is called;
    // if it isn't there, the menu opens on its own default.
    if (menu->classInfo().findMethod("initWithTab:")) platform::callMethod(*menu, "initWithTab:", {Value(2)});
    menu->show();
}

void QVHoldoutMainMenu::didTapReinforceButton() {
    auto tile = tile_.lock();
    if (!tile || !stronghold_.lock()) return;
    // A strong reference is taken before hide, which removes the menu from the HUD stack and may
    // drop an owner. It keeps the menu alive to serve as the back dialog. The checks above come
    // first, so the menu stays open when the tile or stronghold has gone.
    auto self = sharedAs<QVHoldoutMainMenu>();
    hide();
    QVMapMenuRequest r;
    r.menuClass = "QVTownSelectMenu";
    r.initializer = "initWithAttackParameters:backDialog:";
    r.tile = tile;
    r.town = stronghold_.lock();
    r.hexX = tile->hexX();
    r.hexY = tile->hexY();
    r.attackParameters = QVKRVAttackParameters::initWithTile(tile, QVAttackType::Reinforce);
    r.backDialog = self;
    QVMapMenuOpener::open(r);
}

// --- allies tab --------------------------------------------------------------------------------------

QVHoldoutAlliesTab::~QVHoldoutAlliesTab() {
    // The table calls back into this object for rows and heights, so both links are cut in case
    // the table outlives it.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

// Takes the stronghold from the main menu's options and loads the armies before the view exists.
// Without a stronghold, loadData still runs and leaves the list empty.
void QVHoldoutAlliesTab::initWithDictionary(const platform::Dictionary& options) {
    auto town = townOf(options.find("stronghold"));
    stronghold_ = town;
    if (town) {
        town->addDelegate(sharedAs<QVHoldoutAlliesTab>());
        league_ = leagueForTier(town->leagueTier());
    }
    loadData();
}

void QVHoldoutAlliesTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVHoldoutAlliesTab>();
    qvAdoptControls(*view(), self, {armiesLabel, locationLabel, leagueImageView, tableView, blockingView});
    if (tableView) {
        if (tableView->superview()) qvreports::showEmptyTextOver(*tableView->superview(), tableView);
        // These pointers share ownership with self but point at the base class part of this
        // object, so they don't start a second reference count.
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    }
    refreshView();
}

// Takes a snapshot of the armies. refreshView draws from it without counting again, so a change in
// the armies shows up after another call to this method.
void QVHoldoutAlliesTab::loadData() {
    auto town = stronghold_.lock();
    slots = qvholdout::alliedSlots(town.get());
}

void QVHoldoutAlliesTab::refreshView() {
    setShown(blockingView, false);
    auto town = stronghold_.lock();
    // With no stronghold the position falls back to hex 0, 0 before it is turned into the
    // coordinates players see.
    const auto friendly = qv_hex_to_friendly(town ? town->hexX() : 0, town ? town->hexY() : 0);
    if (locationLabel) locationLabel->setTitleParameter1(Value(friendly.x), Value(friendly.y));
    if (armiesLabel) armiesLabel->setTitleParameter1(Value(static_cast<std::int64_t>(slots.size())), Value(50));
    if (leagueImageView) {
        if (locationLabel) {
            auto location = leagueImageView->location();
            // Puts the shield just right of the location text, so the label must have its new
            // coordinates before its width is measured. With the label at 20 and a text 83.2 wide,
            // the shield goes to 20 + 84 + 5 = 109.
            location.offset.horizontal = static_cast<float>(locationLabel->location().offset.horizontal + std::ceil(locationLabel->titleWidth()) + 5);
            leagueImageView->setLocation(location);
        }
        qveventdialogs::showShield(leagueImageView.get(), league_ ? league_->baseCacheKey : std::string());
    }
    const bool allied = town && town->isAlliedStronghold();
    if (tableView) {
        // The table counts as empty also when the stronghold is no longer allied, even if slots
        // still holds armies from the last load. The lost-control text is therefore tested first
        // and wins over the one for no armies.
        qvreports::reloadRows(*tableView, !allied || slots.empty());
        if (!allied)
            qvreports::setTextIfChanged(tableView->emptyText, kit::translateString("Your alliance has lost control of this Stronghold!"));
        else if (slots.empty())
            qvreports::setTextIfChanged(tableView->emptyText, kit::translateString("No allied armies at this Stronghold!"));
    }
}

std::optional<double> QVHoldoutAlliesTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    return qvreports::configuredRowHeight(tableView);
}

std::shared_ptr<platform::ui::TableViewCell> QVHoldoutAlliesTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVHoldoutAlliesCell>(table.dequeueReusableCell(QVHoldoutAlliesCell::kIdentifier));
    if (!cell) cell = QVHoldoutAlliesCell::create();
    // A row outside the current slots gets a cell whose slot isn't set here, instead of reading
    // past the end of the list.
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < slots.size())
        cell->setSlot(slots[static_cast<std::size_t>(path.row())], sharedAs<QVHoldoutAlliesTab>());
    return cell;
}

// --- allies cell -------------------------------------------------------------------------------------

std::shared_ptr<QVHoldoutAlliesCell> QVHoldoutAlliesCell::create() {
    auto cell = make<QVHoldoutAlliesCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // The configuration is applied before the controls are adopted, since applying it is what can
    // fill in the outlets listed below.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->playerNameLabel, cell->commanderNameLabel, cell->unitValueLabel, cell->commanderLevelLabel, cell->commanderInfoButton,
                     cell->sendHomeButton});
    return cell;
}

void QVHoldoutAlliesCell::setSlot(const std::shared_ptr<QVHoldoutBaseSlot>& slot, const std::shared_ptr<platform::Object>& delegate) {
    // The flags belong to the army on show, so a recycled cell given another slot starts afresh.
    // The pointers are compared: setting the same slot object again keeps a pending request and
    // its disabled button.
    if (slot_ != slot) asking_ = sending_ = false;
    slot_ = slot;
    delegate_ = delegate;
    refreshView();
}

void QVHoldoutAlliesCell::refreshView() {
    if (!slot_) return;
    // Players may send home their own armies; for someone else's, the guild rank must allow it. A
    // missing player, member or rank counts as not allowed. A request already under way disables
    // the button in either case.
    bool allowed = slot_->playerId == QVPlayerCommon::localPlayerId();
    if (!allowed) {
        auto player = QVPlayerCommon::localPlayerCommon();
        auto member = player ? player->guildMember() : nullptr;
        auto rank = member ? member->definition() : nullptr;
        allowed = rank && rank->isAllowedToSendStrongholdArmyHome();
    }
    if (sendHomeButton) sendHomeButton->setEnabled(allowed && !sending_);
    qvreports::setTextIfChanged(playerNameLabel, slot_->playerName);
    qvreports::setTextIfChanged(commanderNameLabel, slot_->commander ? platform::uppercaseStringGetter(slot_->commander->name()) : std::string());
    if (commanderLevelLabel) commanderLevelLabel->setTitleParameter1(Value(slot_->commander ? slot_->commander->currentLevel() : 0));
    qvreports::setTextIfChanged(unitValueLabel, QVUtilsCommon::formattedStringFromResourceAmount(slot_->unitValue, true));
}

void QVHoldoutAlliesCell::didTapCommanderInfoButton() {
    if (slot_ && slot_->commander) QVCommanderInfoMenu::initWithCommander(slot_->commander)->show();
}

void QVHoldoutAlliesCell::didTapSendHomeButton() {
    // One question, and one request, per army: a second tap before the answer does nothing.
    if (!slot_ || asking_ || sending_) return;
    // Set before the dialog appears and cleared in confirmed, whichever way the question is
    // answered.
    asking_ = true;
    platform::Dictionary params;
    params.set("configuration_name", Value(std::string("Holdout Send Army Home Confirmation Menu")));
    params.set("title_text", Value(kit::translateString("REALLY SEND HOME?")));
    params.set("body_text", Value(kit::translateString("Confirm that you really want to send this army back to its base of origin.")));
    params.set("yes_text", Value(kit::translateString("CONFIRM")));
    params.set("no_text", Value(kit::translateString("CANCEL")));
    QVGenericConfirmationDialog::createWithParams(std::move(params),
                                                  std::shared_ptr<QVGenericConfirmationDialogDelegate>(sharedAs<QVHoldoutAlliesCell>(), this))
        ->show();
}

void QVHoldoutAlliesCell::confirmed(bool yes) {
    asking_ = false;
    // The answer may be no, or the cell may have no slot or a request already under way; each of
    // these ends here without a command.
    if (!yes || !slot_ || sending_) return;
    auto delegate = delegate_.lock();
    // Stays set after the command goes out, so the refreshes that follow keep the button disabled
    // until setSlot brings a different slot object.
    sending_ = true;
    if (sendHomeButton) sendHomeButton->setEnabled(false);
    // The player's own army is named by its id alone, while an ally's needs the owner's player id
    // as well. The delegate passed on is the one given to setSlot, here the allies tab, and not
    // this cell.
    if (slot_->playerId == QVPlayerCommon::localPlayerId())
        QVSendArmyHomeCommand::sendArmyHomeWithDelegate(delegate, slot_->armyId);
    else
        QVSendAlliedStrongholdArmyHomeCommand::sendAlliedStrongholdArmyHomeWithDelegate(delegate, slot_->playerId, slot_->armyId);
}

// --- registration ----------------------------------------------------------------------------------

void qvRegisterHoldoutTabs();

// Makes the classes known by name, which selectTab relies on when it builds tabs from their class
// names, so this must run before a main menu opens. Classes and tabs are registered once however
// often it is called; the context menu's opener is set on each call.
void qvRegisterHoldoutMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVStrongholdSlot::staticClassInfo(), &QVHoldoutBaseSlot::staticClassInfo(), &QVHoldoutContextMenu::staticClassInfo(),
              &QVHoldoutLeagueTooLowMenu::staticClassInfo(), &QVHoldoutMainMenu::staticClassInfo(), &QVHoldoutAlliesCell::staticClassInfo(),
              &QVHoldoutAlliesTab::staticClassInfo()})
            r.registerClass(*info);
        qvRegisterHoldoutTabs();
    });
    QVMapMenuOpener::registerMenu("QVHoldoutContextMenu", [](const QVMapMenuRequest& req) { QVHoldoutContextMenu::initWithTile(req.tile)->show(); });
}
