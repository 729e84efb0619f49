/*
 * Lays out the invasion screens as a dialog that swaps tab controllers inside a wrapper view, plus
 * a second dialog for choosing a base and a popup announcing the event. The tabs act as their own
 * data sources and command delegates, so a server answer lands in the tab that shows it. The base
 * chooser reports back to the main tab through a small protocol, and the show-more cell does the
 * same towards the ranking tab. Both of those links are weak pointers, so a dialog or cell does
 * not keep its listener alive. Throughout, a town id of 0 stands for "no base".
 */
#pragma once
// The invasions dialog: a tab bar over the player's invasion (its base, its launch), the invasion
// event's ranking and its prizes. Each tab is built afresh every time it is selected. The base that
// defends is remembered on the device.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVEventCommands.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class QVEvent;
class QVInvasion;
class QVLeaderboardPagedList;
class QVLootStaticObject;
class QVTimeWidget;
class QVTown;
class XKButtonBar;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKMarkedupLabel;
class XKWrapperView;

namespace qvinvasions {
// The remembered base is found again by this exact string. With a different key, an id stored
// earlier would no longer be read, and the lookup would give 0 as if no base had been chosen.
constexpr const char* kDefendingTownKey = "invasion_defending_town_id";
// The stored id as a number; anything else (or nothing) reads 0.
std::int32_t storedDefendingTownId();
// The stored id while the local player still owns that town, else 0.
std::int32_t savedDefendingTownId();
// The local player's town of that id, or none.
std::shared_ptr<QVTown> ownTown(std::int32_t townId);
// "SELECT BASE" without a base, else "CHANGE BASE" (not yet localized).
const char* changeBaseTitleKey(std::int32_t currentTownId);
}  // namespace qvinvasions

class QVInvasionsMainMenu : public XKDialog {
    PLATFORM_CLASS(QVInvasionsMainMenu)
public:
    // The values are positions in tabClasses(): Rewards is 2 and its class is the third name
    // there. A new or moved tab has to be changed in both places.
    enum Tab : std::int32_t { Main = 0, Ranking = 1, Rewards = 2 };
    // These are class names in string form, so the compiler does not notice when one of the
    // classes is renamed. The list is built anew on each call.
    static std::vector<std::string> tabClasses() { return {"QVInvasionsMainTab", "QVInvasionsRankingTab", "QVInvasionsRewardsTab"}; }

    static std::shared_ptr<QVInvasionsMainMenu> create() { return initWithTab(Main); }
    static std::shared_ptr<QVInvasionsMainMenu> initWithTab(std::int32_t tab);
    std::shared_ptr<QVInvasionsMainMenu> debugCloneDialog() const;

    // Builds the tab of that index anew; an index outside the tabs is ignored with a log line.
    void selectTab(std::int32_t index);
    // The three handlers share one private helper and differ in the pair they hand it: their own
    // button and the matching Tab value as fallback index. A wrong pair would open another tab
    // than the one tapped.
    void didTapMainTabButton() { selectTabOf(mainTabButton, Main); }
    void didTapRankingTabButton() { selectTabOf(rankingTabButton, Ranking); }
    void didTapRewardsTabButton() { selectTabOf(rewardsTabButton, Rewards); }

    // Returns a reference to the member, so after another selectTab() the same reference shows the
    // new controller. Copy the pointer if the earlier tab has to stay alive.
    const std::shared_ptr<XKViewController>& selectedTab() const { return selectedTab_; }
    std::int32_t selectedTabIndex() const { return selectedTabIndex_; }

    std::int32_t initialTab = Main;
    // These pointers start out null. Code that can run before the view has loaded, or with a
    // layout lacking one of the controls, has to test them.
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<QVButton> mainTabButton, rankingTabButton, rewardsTabButton;

protected:
    void viewDidLoad() override;

private:
    void selectTabOf(const std::shared_ptr<QVButton>& button, std::int32_t fallback);
    std::shared_ptr<XKViewController> selectedTab_;
    std::int32_t selectedTabIndex_ = Main;
};

// The answer channel of the base chooser, implemented below by QVInvasionsMainTab. It is a
// separate interface so that the chooser needs no knowledge of the tab.
struct QVInvasionsSelectDefendingBaseProtocol {
    virtual ~QVInvasionsSelectDefendingBaseProtocol() = default;
    virtual void didSelectDefendingBase(const std::shared_ptr<QVTown>& town) = 0;
};

// Owns the invasion being shown and the base chosen to defend. It is itself the delegate of the
// get and start commands and of the base chooser, so three kinds of answer can arrive here, at
// different times, and change the same fields.
class QVInvasionsMainTab : public XKViewController,
                           public QVGetInvasionCommandProtocol,
                           public QVStartInvasionCommandProtocol,
                           public QVInvasionsSelectDefendingBaseProtocol {
    PLATFORM_CLASS(QVInvasionsMainTab)
public:
    static std::shared_ptr<QVInvasionsMainTab> create();
    ~QVInvasionsMainTab() override;

    void update(QVEvent& event);
    void updateTimer();
    void refreshView();
    // Goes through the variant that checks ownership. If town 17 was stored and has since been
    // lost, this gives 0 and not 17.
    std::int32_t getSavedDefendingTownId() const { return qvinvasions::savedDefendingTownId(); }
    void didTapLaunchButton();
    void didTapChangeBaseButton();
    void didSelectDefendingBase(const std::shared_ptr<QVTown>& town) override;

    // The callbacks come in pairs, one for an answer and one for an error, for each of the two
    // commands. A state entered when a command is sent, such as a blocking view or launching_, has
    // to be left in both halves of its pair, or a failure would leave the tab stuck in it.
    void serviceDidFinishGetInvasion(const platform::Value& v) override;
    void serviceDidFinishGetInvasionWithError(const std::string& reason) override;
    void serviceDidFinishStartInvasion(const platform::Value& v) override;
    void serviceDidFinishStartInvasionWithError(const std::string& reason) override;

    // A launch was sent and has not been answered.
    bool launching() const { return launching_; }

    std::shared_ptr<QVInvasion> invasion;
    // 0 while no base is chosen, the same convention as the stored-id functions, so it can be
    // passed straight to changeBaseTitleKey().
    std::int32_t currentDefendingTownId = 0;

    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<XKLabel> currentDefendingBaseLabel, invasionInProgressLabel;
    std::shared_ptr<XKMarkedupLabel> invasionLabel, survivalPointsLabel;
    std::shared_ptr<QVButton> launchButton, changeBaseButton;
    std::shared_ptr<platform::ui::View> blockingView;

protected:
    void viewDidLoad() override;

private:
    void setBlocking(bool on);
    void takeInvasion(const platform::Value& v);
    // Private with a read-only accessor, so code outside can ask whether a launch is pending but
    // cannot alter it.
    bool launching_ = false;
};

class QVInvasionsSelectDefendingBaseCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVInvasionsSelectDefendingBaseCell)
public:
    static std::shared_ptr<QVInvasionsSelectDefendingBaseCell> create() { return makeConfigured<QVInvasionsSelectDefendingBaseCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    // The using declaration above keeps the base class's other overloads of this name callable.
    // Without it, this override would hide them.
    void awakeFromConfiguration() override;

    void setTown(const std::shared_ptr<QVTown>& town);
    void refreshView();
    // Null when no town was set or the town no longer exists, so callers have to test the result.
    std::shared_ptr<QVTown> town() const { return town_.lock(); }

    std::shared_ptr<XKDynamicLabel> townNameLabel, unitValueLabel;

private:
    // Weak, so a cell kept for reuse does not prolong a town's life. While the chooser is open,
    // the strong pointers are in its towns vector.
    std::weak_ptr<QVTown> town_;
};

// Shows the towns the player can pick from and acts as data source and delegate of its own
// collection view. The choice leaves through selectTownAt().
class QVInvasionsSelectDefendingBaseMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVInvasionsSelectDefendingBaseMenu)
public:
    static constexpr const char* kSelectConfiguration = "Invasions Select Defending Base Menu";
    static constexpr const char* kChangeConfiguration = "Invasions Change Defending Base Menu";

    // Without a delegate there is nobody to receive the choice, and no town counts as the current
    // one.
    static std::shared_ptr<QVInvasionsSelectDefendingBaseMenu> create() { return initWithDelegate(nullptr, nullptr); }
    static std::shared_ptr<QVInvasionsSelectDefendingBaseMenu> initWithDelegate(const std::shared_ptr<QVInvasionsSelectDefendingBaseProtocol>& delegate,
                                                                                const std::shared_ptr<QVTown>& currentDefendingTown);
    // The weak delegate is locked first. If its owner is already gone, the copy is made with a
    // null delegate.
    std::shared_ptr<QVInvasionsSelectDefendingBaseMenu> debugCloneDialog() const { return initWithDelegate(delegate_.lock(), currentDefendingTown); }
    ~QVInvasionsSelectDefendingBaseMenu() override;

    XKConfigurationPtr defaultConfiguration() const override;

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    // An item's index is its index in towns: with three towns the items are 0 to 2. After towns
    // changes, the collection view has to be reloaded, or it could ask for an item past the end.
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(towns.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;
    // The cell's town goes to the delegate and the dialog closes.
    void selectTownAt(std::size_t index);

    std::shared_ptr<QVTown> currentDefendingTown;
    std::vector<std::shared_ptr<QVTown>> towns;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKDynamicLabel> currentDefendingBaseLabel;

protected:
    void viewDidLoad() override;

private:
    // Weak because the tab that opened the dialog may be replaced while the dialog is up. lock()
    // then gives null, which has to be tested before the choice is reported.
    std::weak_ptr<QVInvasionsSelectDefendingBaseProtocol> delegate_;
};

// --- ranking and prizes ------------------------------------------------------------------------------

struct QVInvasionsRankingShowMoreCellDelegate {
    virtual ~QVInvasionsRankingShowMoreCellDelegate() = default;
    // Takes no argument: the cell reports just the tap, and the listener decides what loading more
    // means.
    virtual void didTapShowMoreButton() = 0;
};

class QVInvasionsRankingCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVInvasionsRankingCell)
public:
    static std::shared_ptr<QVInvasionsRankingCell> create() { return makeConfigured<QVInvasionsRankingCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // A guild's row shows its rank, name and score too; a value that is no row empties the cell.
    void setPlayerLeaderboardEntry(const platform::Value& entry);
    // Fills the row from plain values for callers without a leaderboard entry. Rank and points are
    // both 32-bit integers, so swapping them compiles without complaint; rank comes first.
    void setPlayerName(const std::string& name, std::int32_t rank, std::int32_t survivalPoints);
    void changeFontColorsAsPlayer(bool isPlayer);
    bool highlighted() const { return highlighted_; }

    std::shared_ptr<XKLabel> rankLabel, playerNameLabel, survivalPointsLabel;

private:
    // Kept beside the font colours so that the state of a row can be asked for without reading
    // colours back from labels.
    bool highlighted_ = false;
};

class QVInvasionsRankingSeparatorCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVInvasionsRankingSeparatorCell)
public:
    static std::shared_ptr<QVInvasionsRankingSeparatorCell> create() { return makeConfigured<QVInvasionsRankingSeparatorCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
};

class QVInvasionsRankingShowMoreCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVInvasionsRankingShowMoreCell)
public:
    static std::shared_ptr<QVInvasionsRankingShowMoreCell> create() { return makeConfigured<QVInvasionsRankingShowMoreCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;
    // Stored as a weak pointer. The tab holds the collection view and that holds its cells, so a
    // strong pointer back to the tab would close a circle and none of them would be freed.
    void setDelegate(const std::shared_ptr<QVInvasionsRankingShowMoreCellDelegate>& delegate) { delegate_ = delegate; }
    void didTapShowMoreButton();

    std::shared_ptr<QVButton> showMoreButton;

private:
    std::weak_ptr<QVInvasionsRankingShowMoreCellDelegate> delegate_;
};

// Shows the ranking through a paged list: the list supplies the entries, and the tab turns them
// into rows, separators and the show-more row.
class QVInvasionsRankingTab : public XKViewController,
                              public XKCollectionViewDataSource,
                              public XKCollectionViewDelegate,
                              public QVInvasionsRankingShowMoreCellDelegate {
    PLATFORM_CLASS(QVInvasionsRankingTab)
public:
    static std::shared_ptr<QVInvasionsRankingTab> create();
    ~QVInvasionsRankingTab() override;

    void didTapShowMoreButton() override;
    // Whether the show-more row is shown, and whether the own row is.
    bool checkMaxEntryReached() const;
    bool checkLeaderboardForPlayer() const;
    // The list starts out null, so a caller that may come before the view has loaded has to test
    // it.
    const std::shared_ptr<QVLeaderboardPagedList>& list() const { return list_; }
    // A page is asked for and not yet answered.
    bool pageOut() const { return pageOut_; }

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    // None in the event's announcement.
    std::shared_ptr<QVEventLeaderboardStaticObject> event;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<platform::ui::View> blockingView;

protected:
    void viewDidLoad() override;

private:
    void setBlocking(bool on);
    std::shared_ptr<QVLeaderboardPagedList> list_;
    // Separate from the list itself, so the tab can tell a page under way from a list that has
    // simply ended.
    bool pageOut_ = false;
};

class QVInvasionsRewardsTab : public XKViewController,
                              public XKCollectionViewDataSource,
                              public XKCollectionViewDelegate,
                              public QVGetLeaderboardInfoCommandProtocol {
    PLATFORM_CLASS(QVInvasionsRewardsTab)
public:
    static std::shared_ptr<QVInvasionsRewardsTab> create();
    ~QVInvasionsRewardsTab() override;

    void fillRewardsList();
    void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) override;
    void serviceDidFinishGetLeaderboardInfoWithError(const std::string& reason) override;

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    // The number of items follows lootItems alone, so a prize has to be in that vector before the
    // collection view is reloaded.
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVEventLeaderboardStaticObject> event;
    // Starts null and belongs to the answer of the leaderboard info command, so code that fills
    // the prizes has to cope with its absence.
    std::shared_ptr<QVLeaderboardInfo> leaderboardInfo;
    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    std::vector<QVEventLeaderboardRewardStaticObject::Band> rankings;

    std::shared_ptr<QVCollectionView> collectionView;

protected:
    void viewDidLoad() override;
};

// The invasion event's announcement: its dates and every prize with the places that win it.
class QVInvasionsPromoMenu : public XKDialog, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVInvasionsPromoMenu)
public:
    static constexpr const char* kPopupName = "pre_event_invasions";
    // Looks up the active event at the moment of the call. That lookup can give null, and the null
    // is passed on.
    static std::shared_ptr<QVInvasionsPromoMenu> create() { return initWithEventLeaderboardStaticObject(QVEventLeaderboardStaticObject::getActiveEvent()); }
    static std::shared_ptr<QVInvasionsPromoMenu> initWithEventLeaderboardStaticObject(const std::shared_ptr<QVEventLeaderboardStaticObject>& event);
    // Reuses the event of this popup and does not look up the active one, so the copy shows the
    // same event even if another has become active.
    std::shared_ptr<QVInvasionsPromoMenu> debugCloneDialog() const { return initWithEventLeaderboardStaticObject(event); }
    ~QVInvasionsPromoMenu() override;

    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value& data);

    void loadLootItems();
    void didTapOkayButton() { hide(); }

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVEventLeaderboardStaticObject> event;
    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    std::vector<QVEventLeaderboardRewardStaticObject::Band> rankings;

    // In the common Unicode pattern notation this gives an abbreviated month and a day without
    // leading zero, such as "Mar 5". It is a member, so one popup can use another format without
    // affecting the rest.
    std::string dateFormat = "MMM d";
    std::shared_ptr<XKLabel> dateLabel;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> okayButton;

protected:
    void viewDidLoad() override;
};

// Registers the invasions dialog, its tabs, cells, the base choice and the announcement popup.
void qvRegisterInvasionsMenus();
