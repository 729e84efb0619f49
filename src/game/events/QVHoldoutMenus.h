/*
 * Lets a player look into a contested hex, order armies there and follow the event's standings and
 * prizes. The rules about leagues, tabs, sorting and visible strongholds are free functions in
 * qvholdout that take plain values or a town, while the dialogs and tabs turn their results into
 * rows and labels. The main menu names its tabs by class and hands the chosen one a dictionary
 * holding the town. Towns and tiles are held weakly throughout, so code must lock them and check
 * for null. Town notices drive the redraw: dialogs hide when the town is deleted, tabs rebuild
 * their rows instead.
 */
#pragma once
// The holdout event's screens: the stronghold hex's context menu with its league rule, and the
// tabbed holdout dialog (allied armies, incoming armies, ranking, prizes, or the list of the
// event's strongholds when opened without one), with the pre-event prize dialog.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVEventCommands.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVLeaderboardPagedList.h"
#include "game/map/QVTile.h"
#include "game/menus/QVMapContextMenus.h"
#include "game/model/QVIncomingArmy.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/reports/QVReportsIncomingArmiesTab.h"
#include "game/reports/QVReportsTab.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"
#include "platform/ui/TableView.h"

// These names are used here only behind shared_ptr or a reference, which needs no full type. A
// source file that calls into one of them has to include its header itself.
class QVButton;
class QVEvent;
class QVGuildSummary;
class QVTabButton;
class QVTimeWidget;
class QVTimer;
class XKAsyncImageView;
class XKButtonBar;
class XKDynamicLabel;
class XKImageRun;
class XKImageView;
class XKLabel;
class XKMarkedupLabel;
class XKTextRun;
class XKWrapperView;
struct QVCommanderDisplayInterface;

// One stronghold of the server's list.
class QVStrongholdSlot : public platform::Object {
    PLATFORM_CLASS(QVStrongholdSlot)
public:
    // A member that is no number reads 0; a name that is no text is absent.
    static std::shared_ptr<QVStrongholdSlot> initWithDictionary(const platform::Dictionary& row);
    // The league tier of its hill row; 0 without one.
    std::int32_t leagueTier() const;

    std::string playerId;
    std::optional<std::string> guildId, guildName;
    // Zero is both the default and what a member that is no number reads as, so a 0 here can't be
    // told from a coordinate or id that really is 0. The tier isn't stored: leagueTier() works it
    // out from the hill row.
    std::int32_t hillId = 0, hexX = 0, hexY = 0;
};

// One army stationed at a stronghold.
class QVHoldoutBaseSlot : public platform::Object {
    PLATFORM_CLASS(QVHoldoutBaseSlot)
public:
    // The strings are taken by value, so a caller that is done with its own can move them in. The
    // commander is shared and const: the slot keeps it alive for as long as a row may show it, but
    // can't change it.
    static std::shared_ptr<QVHoldoutBaseSlot> initWithPlayerId(std::string playerId, std::string playerName, std::int32_t armyId,
                                                               std::shared_ptr<const QVCommanderDisplayInterface> commander,
                                                               std::int32_t unitValue);
    std::string playerId, playerName;
    std::int32_t armyId = 0;
    std::shared_ptr<const QVCommanderDisplayInterface> commander;
    std::int32_t unitValue = 0;
};

namespace qvholdout {
// Why the player may not attack a stronghold of that tier: 0 no alliance, 1 the alliance has no
// league, 2 the stronghold's league is above the player's; none when the attack may go on.
std::optional<std::int32_t> leagueError(bool hasGuild, std::int32_t playerTier, std::int32_t strongholdTier);
// The tab classes with and without a stronghold, and a caller's tab number as an index of them.
std::vector<std::string> tabClasses(bool withStronghold);
// The two tab lists differ, so the same number can mean another tab in each. The result is an
// index of tabClasses called with the same withStronghold; mixing the flags would select the wrong
// tab.
std::int32_t tabToIndex(std::int32_t tab, bool withStronghold);
// The local player's armies stationed at the stronghold, then the allied ones; none unless held.
std::vector<std::shared_ptr<QVHoldoutBaseSlot>> alliedSlots(const QVTown* stronghold);
// The armies still marching on the stronghold, in the sorting field's order.
std::vector<std::shared_ptr<QVIncomingArmy>> incomingArmies(const QVTown* stronghold, std::int32_t field, bool descending);
// Remaining time, sooner first; equal times (or none on both) by army id, so the order holds.
int compareIncomingArmyTimes(const QVIncomingArmy& a, const QVIncomingArmy& b);
// The result is a signed int and not a yes or no, so a sort predicate has to test its sign.
// Returned as a bool, a negative and a positive result would both read as true and break the
// ordering.
int compareIncomingArmyBehaviors(const QVIncomingArmy& a, const QVIncomingArmy& b);
int compareIncomingArmies(const QVIncomingArmy& a, const QVIncomingArmy& b, std::int32_t field, bool descending);
// The strongholds a player of that league sees: none without an alliance or a league, else those
// whose tier is at most the player's.
std::vector<std::shared_ptr<QVStrongholdSlot>> visibleStrongholds(const platform::Value& list, bool hasGuild, std::int32_t playerTier);
// The locations tab's empty text; none while there are rows.
std::optional<std::string> locationsEmptyText(bool hasGuild, std::int32_t playerTier, bool hasSlots, bool serverHadStrongholds);
// "x,y" as players read a hex.
std::string locationText(std::int32_t hexX, std::int32_t hexY);
}  // namespace qvholdout

// The stronghold hex's menu. A tap on attack can be interrupted by the question about breaking
// immunity, whose answer comes back through the two breakingImmunityDialog methods, so an attack
// may be ordered later than the tap that chose it. The town can change or vanish while the menu is
// open, and its delegate notices refresh or hide the menu.
class QVHoldoutContextMenu : public QVContextDialog, public QVBreakingImmunityDialogProtocol, public QVTownDelegate {
    PLATFORM_CLASS(QVHoldoutContextMenu)
public:
    static std::shared_ptr<QVHoldoutContextMenu> initWithTile(const std::shared_ptr<QVTile>& tile);
    // Starts from the tile alone and copies no other state, so an attack type already chosen is
    // not carried over. Once the tile is gone, lock() gives null and initWithTile receives that
    // null.
    std::shared_ptr<QVHoldoutContextMenu> debugCloneDialog() const { return initWithTile(tile_.lock()); }

    void refreshView();
    void didTapAttackButton();
    void didTapReinforceButton();
    void didTapViewButton();
    void attackStrongholdWithAttackType(QVAttackType type);
    void breakingImmunityDialogContinue() override;
    void breakingImmunityDialogCancel() override;
    // The town passed in is ignored, since the menu reads its own. This can run many times while
    // the menu is open, so refreshView must set the whole state each time and not add to what an
    // earlier call left.
    void townChanged(const std::shared_ptr<QVTown>&) override { refreshView(); }
    void townDeleted(const std::shared_ptr<QVTown>&) override { hide(); }

    QVAttackType attackType() const { return attackType_; }
    // Null once the tile has been destroyed. The returned pointer keeps the tile alive while the
    // caller holds it, so use it briefly and don't store it.
    std::shared_ptr<QVTile> tile() const { return tile_.lock(); }

    std::shared_ptr<XKMarkedupLabel> leagueLabel, ownerLabel;
    std::shared_ptr<QVButton> viewButton, reinforceButton, attackButton;

protected:
    void viewDidLoad() override;

private:
    void orderWithAttackType(QVAttackType type);
    std::weak_ptr<QVTile> tile_;
    std::weak_ptr<QVTown> stronghold_;
    std::shared_ptr<QVEventLeagueStaticObject> league_;
    // The continue and cancel callbacks carry no arguments, so the type chosen before the question
    // has to be kept here until the answer arrives. None means no attack type has been chosen.
    QVAttackType attackType_ = QVAttackType::None;
};

class QVHoldoutLeagueTooLowMenu : public XKDialog {
    PLATFORM_CLASS(QVHoldoutLeagueTooLowMenu)
public:
    // The code is a value from qvholdout::leagueError, where 0 is a refusal too (no alliance) and
    // not success. A player of tier 2 at a stronghold of tier 3 gets 2. When the function gives no
    // value the attack may go on and there is no code to pass here.
    static std::shared_ptr<QVHoldoutLeagueTooLowMenu> initWithLeagueError(std::int32_t code);
    std::shared_ptr<QVHoldoutLeagueTooLowMenu> debugCloneDialog() const { return initWithLeagueError(leagueError); }
    void didTapOkayButton() { hide(); }

    std::int32_t leagueError = 0;
    std::shared_ptr<XKLabel> errorLabel;
    std::shared_ptr<QVButton> okayButton;

protected:
    void viewDidLoad() override;
};

// What a holdout tab is made with: {"stronghold": town}, or nothing.
struct QVHoldoutTabOptions {
    virtual ~QVHoldoutTabOptions() = default;
    // A tab is made in two steps: create() takes no arguments, then this call hands over what the
    // tab is about. The dictionary may lack a stronghold, so an implementation has to accept that
    // and leave its weak town empty.
    virtual void initWithDictionary(const platform::Dictionary& options) = 0;
};

// The tabbed dialog. setUp fixes whether there is a stronghold, and that decides the tab list and
// which tab a caller's number means; selectTab then puts one tab's controller in place. One
// controller is held at a time, in selectedTab_. The tabs listen to the town by themselves, so the
// menu's own notices concern the frame around them.
class QVHoldoutMainMenu : public XKDialog, public QVTownDelegate {
    PLATFORM_CLASS(QVHoldoutMainMenu)
public:
    // Two layouts for one class, as the allies tab needs a stronghold and the locations tab stands
    // in when there is none. The strings are lookup names, so a change here must be matched in the
    // configuration data.
    static constexpr const char* kAlliesConfiguration = "Holdout Main Menu With Allies Tab";
    static constexpr const char* kLocationsConfiguration = "Holdout Main Menu With Locations Tab";
    static std::shared_ptr<QVHoldoutMainMenu> create() { return initWithTab(0, nullptr); }
    static std::shared_ptr<QVHoldoutMainMenu> initWithTile(const std::shared_ptr<QVTile>& tile) { return initWithTab(0, tile); }
    // The tile may be null, as create() shows, and then the dialog opens without a stronghold. The
    // tab is the caller's number, which must go through tabToIndex before it can index tabs().
    static std::shared_ptr<QVHoldoutMainMenu> initWithTab(std::int32_t tab, const std::shared_ptr<QVTile>& tile);
    // What "initWithTab:tile:" does on a menu made by class name.
    void setUp(std::int32_t tab, const std::shared_ptr<QVTile>& tile);
    std::shared_ptr<QVHoldoutMainMenu> debugCloneDialog() const;

    XKConfigurationPtr defaultConfiguration() const override;
    void show() override;
    void hide() override;
    // Takes an index of tabs(), not the tab number that initWithTab receives.
    void selectTab(std::int32_t index);
    void refreshView();
    // Unlike the other tap handlers this one takes arguments: the tab buttons share it, and the
    // arguments tell which of them was tapped. They come from outside the class, so their count
    // and kind need checking before use.
    void didTapTabButton(const std::vector<platform::Value>& arguments);
    void didTapSensorTowerButton();
    void didTapReinforceButton();
    void townChanged(const std::shared_ptr<QVTown>&) override { refreshView(); }
    void townDeleted(const std::shared_ptr<QVTown>&) override { hide(); }

    // Reads the flag and not the weak pointer, so it can still be true when stronghold() already
    // gives null. Test stronghold() before using the town, and use this one to decide which tab
    // list applies.
    bool hasStronghold() const { return withStronghold_; }
    std::shared_ptr<QVTown> stronghold() const { return stronghold_.lock(); }
    // Built from the stronghold while it lives: the menu never keeps it alive.
    platform::Dictionary options() const;
    const std::vector<std::string>& tabs() const { return tabs_; }
    // Returns a reference to the member itself, which changes when another tab is selected. Copy
    // the pointer if the tab must outlive that change.
    const std::shared_ptr<XKViewController>& selectedTab() const { return selectedTab_; }
    std::int32_t initialTabIndex = 0;

    std::shared_ptr<QVButton> reinforceButton, sensorTowerButton;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<XKWrapperView> wrapperView;
    // Allies and locations tabs belong to different configurations, and these pointers start out
    // null. Code that handles the buttons as a group should allow for one that was not set.
    std::shared_ptr<QVButton> alliesTabButton, incomingTabButton, locationsTabButton, rankingTabButton, rewardsTabButton;

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<QVTile> tile_;
    std::weak_ptr<QVTown> stronghold_;
    // An expired weak pointer can't tell "opened without a stronghold" from "the stronghold has
    // gone since", and the two cases use different tab lists. The separate flag keeps that choice
    // steady for the menu's life.
    bool withStronghold_ = false, setUp_ = false;
    std::vector<std::string> tabs_;
    // Held by its controller base class. QVHoldoutTabOptions is a separate base of the tabs, so
    // reaching initWithDictionary from here takes a dynamic cast across to it.
    std::shared_ptr<XKViewController> selectedTab_;
};

// One stationed army's row, with a button to send it home. The tap leads to a question first, and
// the answer comes back through confirmed, so the cell has to remember between the two that a
// question is open.
class QVHoldoutAlliesCell : public QVTableViewCell, public QVGenericConfirmationDialogDelegate {
    PLATFORM_CLASS(QVHoldoutAlliesCell)
public:
    static constexpr const char* kIdentifier = "HoldoutAlliesCellIdentifier";
    static std::shared_ptr<QVHoldoutAlliesCell> create();
    using QVTableViewCell::QVTableViewCell;

    // The delegate is typed as a plain object because there are two ways home, one for the
    // player's own army and one for an ally's, each reporting to its own protocol. It is kept
    // weakly: the tab owns the table and its cells, and a strong pointer back would keep them all
    // alive.
    void setSlot(const std::shared_ptr<QVHoldoutBaseSlot>& slot, const std::shared_ptr<platform::Object>& delegate);
    void refreshView();
    void didTapCommanderInfoButton();
    void didTapSendHomeButton();
    void confirmed(bool yes) override;
    const std::shared_ptr<QVHoldoutBaseSlot>& slot() const { return slot_; }
    // A send-home is on its way: the list is rebuilt when it ends.
    bool sending() const { return sending_; }

    std::shared_ptr<XKLabel> playerNameLabel, commanderNameLabel, unitValueLabel;
    std::shared_ptr<XKDynamicLabel> commanderLevelLabel;
    std::shared_ptr<QVButton> commanderInfoButton, sendHomeButton;

private:
    std::shared_ptr<QVHoldoutBaseSlot> slot_;
    std::weak_ptr<platform::Object> delegate_;
    bool asking_ = false, sending_ = false;
};

// Lists the armies stationed at the stronghold. The end of either send-home command, good or bad,
// and both town notices lead to the same reload, so the rows are rebuilt from the town's present
// state and never patched one by one.
class QVHoldoutAlliesTab : public XKViewController,
                           public QVHoldoutTabOptions,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public QVSendArmyHomeCommandProtocol,
                           public QVSendAlliedStrongholdArmyHomeCommandProtocol,
                           public QVTownDelegate {
    PLATFORM_CLASS(QVHoldoutAlliesTab)
public:
    static std::shared_ptr<QVHoldoutAlliesTab> create() { return platform::makeObject<QVHoldoutAlliesTab>(); }
    ~QVHoldoutAlliesTab() override;
    void initWithDictionary(const platform::Dictionary& options) override;
    void loadData();
    void refreshView();

    // The table trusts this count and then asks for rows by number. Whoever replaces slots must
    // refresh the table right after, or it may ask for a row beyond the end.
    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(slots.size()); }
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    void serviceDidFinishSendArmyHome() override { reload(); }
    void serviceDidFinishSendAlliedStrongholdArmyHome() override { reload(); }
    // The refusal's popup tells why; the rows are made anew so their buttons take taps again.
    void serviceDidFinishSendArmyHomeWithError(const std::string&) override { reload(); }
    void serviceDidFinishSendAlliedStrongholdArmyHomeWithError(const std::string&) override { reload(); }
    void townChanged(const std::shared_ptr<QVTown>&) override { reload(); }
    // Reloads where the dialogs hide: the tab can't close itself, and the main menu gets its own
    // notice and does that. Until then alliedSlots has to cope with a town that is no longer
    // there.
    void townDeleted(const std::shared_ptr<QVTown>&) override { reload(); }

    std::vector<std::shared_ptr<QVHoldoutBaseSlot>> slots;
    std::shared_ptr<XKDynamicLabel> armiesLabel, locationLabel;
    std::shared_ptr<XKAsyncImageView> leagueImageView;
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<platform::ui::View> blockingView;

protected:
    void viewDidLoad() override;

private:
    // The order matters: loadData fills slots and refreshView shows them. The other way round, the
    // table would show the rows from before the change.
    void reload() {
        loadData();
        refreshView();
    }
    std::weak_ptr<QVTown> stronghold_;
    std::shared_ptr<QVEventLeagueStaticObject> league_;
};

class QVHoldoutIncomingTab;

// Adds to the reports cell a way back to the holdout tab. The tab itself is told here only of
// armies added, while word that an army is gone reaches the cell showing it, and parent_ is how
// the cell can pass that on. The pointer is weak because the tab owns the table that holds the
// cell.
class QVHoldoutIncomingCell : public QVReportsIncomingArmyCell {
    PLATFORM_CLASS(QVHoldoutIncomingCell)
public:
    static constexpr const char* kIdentifier = "HoldoutIncomingCell";
    static std::shared_ptr<QVHoldoutIncomingCell> create(const std::shared_ptr<QVHoldoutIncomingTab>& parent);
    using QVReportsIncomingArmyCell::QVReportsIncomingArmyCell;
    void incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>& army) override;

private:
    std::weak_ptr<QVHoldoutIncomingTab> parent_;
};

// Lists the armies on the march. A new army, a new sorting order and a town change all end in
// refresh, which has to build the list anew through qvholdout::incomingArmies.
class QVHoldoutIncomingTab : public QVReportsTab,
                             public QVHoldoutTabOptions,
                             public QVPlayerCommonDelegate,
                             public QVTownDelegate,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVHoldoutIncomingTab)
public:
    static std::shared_ptr<QVHoldoutIncomingTab> create() { return platform::makeObject<QVHoldoutIncomingTab>(); }
    ~QVHoldoutIncomingTab() override;
    void initWithDictionary(const platform::Dictionary& options) override;
    void refresh();
    // The new army may be bound for another place, so it is not inserted directly. Rebuilding
    // applies the stronghold filter and the sorting in one go.
    void incomingArmyAdded(const std::shared_ptr<QVIncomingArmy>&) override { refresh(); }
    void sortingOrderChanged() override { refresh(); }
    void townChanged(const std::shared_ptr<QVTown>&) override { refresh(); }
    void townDeleted(const std::shared_ptr<QVTown>&) override { refresh(); }

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(incomingArmies.size()); }
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

    // Shares ownership, so an army deleted elsewhere stays valid here until the next refresh drops
    // it. The member has the same name as the function in qvholdout, so calls to that one must
    // name the namespace.
    std::vector<std::shared_ptr<QVIncomingArmy>> incomingArmies;
    std::shared_ptr<QVTableView> tableView;

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<QVTown> stronghold_;
};

class QVHoldoutRankingCell : public QVTableViewCell {
    PLATFORM_CLASS(QVHoldoutRankingCell)
public:
    static constexpr const char* kIdentifier = "HoldoutRankingCellIdentifier";
    static std::shared_ptr<QVHoldoutRankingCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setLeaderboardEntry(const platform::Value& entry);
    // The second way to fill a row: the player's own alliance has a rank and a score at hand but
    // no server entry. Since a reused cell may have held the other kind, each way has to set the
    // labels and the colours afresh.
    void setAsPlayerGuildWithRank(std::int32_t rank, std::int32_t score);
    void changeFontColorsAsPlayer(bool isPlayer);
    bool highlighted() const { return highlighted_; }

    std::shared_ptr<XKLabel> rankLabel, guildNameLabel, scoreLabel;
    std::shared_ptr<QVGuildSummary> guildSummary;

private:
    bool highlighted_ = false;
};

// A row that carries no data. Its own identifier keeps it from being handed out again as a ranking
// row.
class QVHoldoutRankingSeparatorCell : public QVTableViewCell {
    PLATFORM_CLASS(QVHoldoutRankingSeparatorCell)
public:
    static constexpr const char* kIdentifier = "HoldoutRankingSeparatorCellIdentifier";
    static std::shared_ptr<QVHoldoutRankingSeparatorCell> create() {
        return make<QVHoldoutRankingSeparatorCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    }
    using QVTableViewCell::QVTableViewCell;
};

struct QVHoldoutRankingShowMoreCellDelegate {
    virtual ~QVHoldoutRankingShowMoreCellDelegate() = default;
    virtual void didTapShowMoreButton() = 0;
};

// Passes its tap on to the delegate, which does the loading. The delegate is weak, since the tab
// owns this cell through its table, so the tap must do nothing once the tab is gone.
class QVHoldoutRankingShowMoreCell : public QVTableViewCell {
    PLATFORM_CLASS(QVHoldoutRankingShowMoreCell)
public:
    static constexpr const char* kIdentifier = "HoldoutRankingShowMoreCellIdentifier";
    static std::shared_ptr<QVHoldoutRankingShowMoreCell> create();
    using QVTableViewCell::QVTableViewCell;
    void setDelegate(const std::shared_ptr<QVHoldoutRankingShowMoreCellDelegate>& d) { delegate_ = d; }
    void didTapShowMoreButton();

    std::shared_ptr<QVButton> showMoreButton;

private:
    std::weak_ptr<QVHoldoutRankingShowMoreCellDelegate> delegate_;
};

// Shows one league's standings, loaded page by page through list_. showLeague chooses the tier,
// and the show-more row asks for the next page while pageRequested_ holds back a second request.
class QVHoldoutRankingTab : public XKViewController,
                            public QVHoldoutTabOptions,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate,
                            public QVHoldoutRankingShowMoreCellDelegate {
    PLATFORM_CLASS(QVHoldoutRankingTab)
public:
    static std::shared_ptr<QVHoldoutRankingTab> create() { return platform::makeObject<QVHoldoutRankingTab>(); }
    ~QVHoldoutRankingTab() override;
    void initWithDictionary(const platform::Dictionary& options) override;
    void onPreRender(QVEvent& event);
    void didTapShowMoreButton() override;
    void showLeague(std::int32_t leagueTier);
    const std::shared_ptr<QVLeaderboardPagedList>& list() const { return list_; }
    // A page is on its way: another tap would ask for the same rows again.
    bool pageRequested() const { return pageRequested_; }

    // Not simply the number of entries: separator, own-alliance and show-more rows can stand among
    // them. This method, heightForRow, cellForRow and didSelectRow must agree on which row number
    // is which kind, so change them together.
    int numberOfRowsInSection(platform::ui::TableView&, int) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    bool isEventOver = false;
    std::shared_ptr<QVTimer> timer;
    std::shared_ptr<platform::ui::View> blockingView;
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<XKImageRun> titleImageRun;
    std::shared_ptr<XKTextRun> titleTextRun;
    std::shared_ptr<XKLabel> titleLabel, descriptionLabel, metricLabel, leagueNameLabel;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<XKImageView> subBar, leaguePanelImageView, noGuildPanelImageView;
    std::shared_ptr<XKAsyncImageView> leagueIconImageView;

protected:
    void viewDidLoad() override;

private:
    void setBlocking(bool on);
    std::shared_ptr<QVEventLeaderboardStaticObject> event_;
    std::shared_ptr<QVLeaderboardPagedList> list_;
    bool pageRequested_ = false;
};

class QVHoldoutRewardsCell : public QVLeaderboardEventCell {
    PLATFORM_CLASS(QVHoldoutRewardsCell)
public:
    static std::shared_ptr<QVHoldoutRewardsCell> create() { return makeConfigured<QVHoldoutRewardsCell>(); }
    using QVLeaderboardEventCell::QVLeaderboardEventCell;

protected:
    // This cell names no separate layouts for prizes with and without a description, so whatever
    // reads these two names must accept null.
    const char* withDescriptionConfiguration() const override { return nullptr; }
    const char* withoutDescriptionConfiguration() const override { return nullptr; }
};

class QVHoldoutPreEventCell : public QVLeaderboardEventCell {
    PLATFORM_CLASS(QVHoldoutPreEventCell)
public:
    static std::shared_ptr<QVHoldoutPreEventCell> create() { return makeConfigured<QVHoldoutPreEventCell>(); }
    using QVLeaderboardEventCell::QVLeaderboardEventCell;

protected:
    const char* withDescriptionConfiguration() const override { return "Holdout Pre Event Cell With Description"; }
    const char* withoutDescriptionConfiguration() const override { return "Holdout Pre Event Cell Without Description"; }
};

namespace qvholdout {
// The event's prizes for one league (every row when no league is set).
QVEventLeaderboardRewardStaticObject::LootsAndRanks prizes(const QVEventLeaderboardStaticObject& event,
                                                           const std::shared_ptr<QVEventLeagueStaticObject>& league);
}  // namespace qvholdout

// Joins the event's prizes for one league with leaderboard info that comes back from a command.
// The reply can arrive after the view is up, so leaderboardInfo may still be null when the tab is
// first drawn, and fillRewardsList must be fit to run again later.
class QVHoldoutRewardsTab : public XKViewController,
                            public QVHoldoutTabOptions,
                            public XKCollectionViewDataSource,
                            public XKCollectionViewDelegate,
                            public QVGetLeaderboardInfoCommandProtocol {
    PLATFORM_CLASS(QVHoldoutRewardsTab)
public:
    static std::shared_ptr<QVHoldoutRewardsTab> create() { return platform::makeObject<QVHoldoutRewardsTab>(); }
    ~QVHoldoutRewardsTab() override;
    void initWithDictionary(const platform::Dictionary& options) override;
    void refreshView();
    void fillRewardsList();
    void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) override;

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVEventLeaderboardStaticObject> eventLeaderboardStaticObject;
    std::shared_ptr<QVEventLeagueStaticObject> eventLeagueStaticObject;
    std::shared_ptr<QVLeaderboardInfo> leaderboardInfo;
    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    // numberOfItemsInSection counts lootItems alone, so both lists have to be refilled together.
    // Bands left from an earlier league would otherwise stand beside the wrong prizes.
    std::vector<qveventdialogs::Band> rankings;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<platform::ui::View> blockingView;
    std::shared_ptr<XKDynamicLabel> leagueLabel;
    std::shared_ptr<XKLabel> noGuildWarningLabel;
    std::shared_ptr<XKImageView> prizesPanelImageView;

protected:
    void viewDidLoad() override;
};

// Shows the prizes in a dialog of its own before the event, with the same data and the same late
// reply as the rewards tab. The two classes share no base for this, so a change to how one fills
// its list usually has to be made in the other as well.
class QVHoldoutPreEventMenu : public XKDialog,
                              public XKCollectionViewDataSource,
                              public XKCollectionViewDelegate,
                              public QVGetLeaderboardInfoCommandProtocol {
    PLATFORM_CLASS(QVHoldoutPreEventMenu)
public:
    static constexpr const char* kPopupName = "pre_event_holdout";
    static std::shared_ptr<QVHoldoutPreEventMenu> initWithEventLeaderboardStaticObject(const std::shared_ptr<QVEventLeaderboardStaticObject>& event);
    // Passes a null event, so initWithEventLeaderboardStaticObject has to accept one.
    static std::shared_ptr<QVHoldoutPreEventMenu> create() { return initWithEventLeaderboardStaticObject(nullptr); }
    std::shared_ptr<QVHoldoutPreEventMenu> debugCloneDialog() const { return initWithEventLeaderboardStaticObject(eventLeaderboardStaticObject); }
    ~QVHoldoutPreEventMenu() override;

    // Static, because the question whether to show the popup comes before any menu exists.
    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value& data);

    void refreshView();
    void fillRewardsList();
    void didTapOkayButton() { hide(); }
    void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) override;

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVEventLeaderboardStaticObject> eventLeaderboardStaticObject;
    std::shared_ptr<QVEventLeagueStaticObject> eventLeagueStaticObject;
    std::shared_ptr<QVLeaderboardInfo> leaderboardInfo;
    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    std::vector<qveventdialogs::Band> rankings;
    std::shared_ptr<platform::ui::View> blockingView;
    std::shared_ptr<XKImageRun> titleImageRun;
    std::shared_ptr<XKTextRun> titleTextRun;
    // A date pattern with the short month and the day without a leading zero: the fifth of March
    // reads "Mar 5" in English. It holds neither year nor time.
    std::string dateFormat = "MMM d";
    std::shared_ptr<XKLabel> dateLabel, descriptionLabel;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> okayButton;

protected:
    void viewDidLoad() override;
};

class QVHoldoutLocationsCell : public QVTableViewCell {
    PLATFORM_CLASS(QVHoldoutLocationsCell)
public:
    static constexpr const char* kIdentifier = "HoldoutLocationsCellIdentifier";
    static std::shared_ptr<QVHoldoutLocationsCell> create();
    using QVTableViewCell::QVTableViewCell;

    // The cell keeps no slot, only the league, name and position taken from it. The slot's
    // alliance name may be absent while guildName here is a plain string, so that case needs a
    // text of its own.
    void setEventLeaderboardStaticObject(const std::shared_ptr<QVEventLeaderboardStaticObject>& event,
                                         const std::shared_ptr<QVStrongholdSlot>& slot);
    void refreshView();
    void didTapGoToBaseButton();

    std::shared_ptr<QVEventLeagueStaticObject> eventLeagueStaticObject;
    std::string guildName;
    std::int32_t locationX = 0, locationY = 0;
    std::shared_ptr<XKDynamicLabel> leagueLabel;
    std::shared_ptr<XKAsyncImageView> leagueImageView;
    std::shared_ptr<XKLabel> guildNameLabel, locationLabel;
    std::shared_ptr<QVButton> goToBaseButton;
};

// Asks the server for the event's strongholds and lists those the player's league may see. The
// reply passes through visibleStrongholds into slots; what is left out there never reaches the
// table.
class QVHoldoutLocationsTab : public XKViewController,
                              public QVHoldoutTabOptions,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate,
                              public QVGetStrongholdsCommandProtocol {
    PLATFORM_CLASS(QVHoldoutLocationsTab)
public:
    static std::shared_ptr<QVHoldoutLocationsTab> create() { return platform::makeObject<QVHoldoutLocationsTab>(); }
    ~QVHoldoutLocationsTab() override;
    void initWithDictionary(const platform::Dictionary& options) override;
    void refreshView();
    void serviceDidFinishGetStrongholds(const platform::Value& strongholds) override;
    void serviceDidFinishGetStrongholdsWithError(const std::string& reason) override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(slots.size()); }
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    std::vector<std::shared_ptr<QVStrongholdSlot>> slots;
    // Remembers what the server sent before the league filter. With strongholds of tiers 3 and 4
    // and a player of tier 2, slots ends up empty while this is true, and locationsEmptyText needs
    // that to tell "none for your league" from "none at all".
    bool hasStrongholds = false;
    std::shared_ptr<QVEventLeaderboardStaticObject> eventLeaderboardStaticObject;
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<platform::ui::View> blockingView;

protected:
    void viewDidLoad() override;
};

// Registers the holdout screens and the stronghold hex's menu with the map.
void qvRegisterHoldoutMenus();
