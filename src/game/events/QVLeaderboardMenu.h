#pragma once
// The leaderboards dialog: the general player board, the general guild board and, while a timed
// event runs or has just ended, that event's board, each a tab built afresh on every selection.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVGuildCommands.h"
#include "game/events/QVLeaderboardPagedList.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKKitViews.h"
#include "platform/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class QVButton;
class QVEvent;
class QVEventLeaderboardStaticObject;
class QVGuildLeaderboardEntry;
class QVGuildSummary;
class QVTextField;
class QVTimeWidget;
class QVTimer;
class XKAsyncImageView;
class XKButtonBar;
class XKImageRun;
class XKImageView;
class XKLabel;
class XKTextRun;
class XKWrapperView;

namespace qvleaderboards {
// The event tab is there only for an event past its announcement that is not the guild war.
bool hasEventTab(const QVEventLeaderboardStaticObject* event);
std::vector<std::string> tabClasses(const QVEventLeaderboardStaticObject* event);
// The tab an initial index opens: itself when the dialog has it, else the first.
std::int32_t initialTab(std::int32_t requested, std::size_t tabCount);
// "-" for an unranked row, else the whole number with digit grouping.
std::string rankText(std::int64_t rank);
std::string scoreText(double score);
// Whether a guild board row is the local player's guild.
bool isLocalGuild(const std::string& guildId);
// The guild summary a guild board row opens its details with.
std::shared_ptr<QVGuildSummary> summaryOf(const QVGuildLeaderboardEntry& entry);
// The same for the local player's own guild row (an empty summary without a guild).
std::shared_ptr<QVGuildSummary> localGuildSummary();
// What every board's row has, whether a player's or a guild's: a cell of the other kind shows
// these and leaves its own columns empty. Nothing for a value that is no board row.
struct Row {
    std::int64_t rank = 0;
    std::string name;
    double score = 0;
    bool local = false;  // the local player or the local player's guild
};
std::optional<Row> rowOf(const platform::Value& entry);
// A board row's rank, name and score in those labels (each may be absent), empty for no row.
void showRow(const std::optional<Row>& row, XKLabel* rank, XKLabel* name, XKLabel* score);
}  // namespace qvleaderboards

struct QVLeaderboardShowMoreDelegate {
    virtual ~QVLeaderboardShowMoreDelegate() = default;
    virtual void didTapShowMoreButton() = 0;
};

class QVLeaderboardsPlayerCell : public XKTableViewCell {
    PLATFORM_CLASS(QVLeaderboardsPlayerCell)
public:
    static constexpr const char* kIdentifier = "LeaderboardPlayerCellIdentifier";
    static std::shared_ptr<QVLeaderboardsPlayerCell> create();
    using XKTableViewCell::XKTableViewCell;

    // A guild's row shows its rank, name and score with the player columns empty; a value that
    // is no row empties the cell.
    void setLeaderboardCell(const platform::Value& entry);
    void setLeaderboardCellAsPlayerWithRank(std::int32_t rank, std::int32_t score);
    void changeFontColorsAsPlayer(bool isPlayer);
    bool highlighted() const { return highlighted_; }

    std::shared_ptr<XKLabel> rankLabel, nameLabel, basesLabel, strengthLabel, levelLabel;

private:
    bool highlighted_ = false;
};

class QVLeaderboardsGuildCell : public QVTableViewCell {
    PLATFORM_CLASS(QVLeaderboardsGuildCell)
public:
    static constexpr const char* kIdentifier = "LeaderboardsGuildCellIdentifier";
    static std::shared_ptr<QVLeaderboardsGuildCell> create();
    using QVTableViewCell::QVTableViewCell;

    // A player's row (an event board of players) shows its rank, name and score with no member
    // count and opens nothing; a value that is no row empties the cell.
    void setLeaderboardCell(const platform::Value& entry);
    void setLeaderboardCellAsPlayerGuildWithRank(std::int32_t rank, std::int32_t score);
    void changeFontColorsAsPlayer(bool isPlayer);
    bool highlighted() const { return highlighted_; }

    std::shared_ptr<XKLabel> rankLabel, nameLabel, membersLabel, strengthLabel, recruitingLabel;
    std::shared_ptr<QVGuildSummary> guildSummary;

private:
    bool highlighted_ = false;
};

class QVLeaderboardSeparatorCell : public XKTableViewCell {
    PLATFORM_CLASS(QVLeaderboardSeparatorCell)
public:
    static constexpr const char* kIdentifier = "LeaderboardSeparatorCellIdentifier";
    static constexpr const char* kPlayer = "Leaderboard Separator Player";
    static constexpr const char* kGuild = "Leaderboard Separator Guild";
    static std::shared_ptr<QVLeaderboardSeparatorCell> create();
    using XKTableViewCell::XKTableViewCell;
    void configureNamed(const char* name);

private:
    std::string configured_;
};

class QVLeaderboardShowMoreCell : public XKTableViewCell {
    PLATFORM_CLASS(QVLeaderboardShowMoreCell)
public:
    static constexpr const char* kIdentifier = "LeaderboardShowMoreCellIdentifier";
    static std::shared_ptr<QVLeaderboardShowMoreCell> create();
    using XKTableViewCell::XKTableViewCell;
    void setDelegate(const std::shared_ptr<QVLeaderboardShowMoreDelegate>& delegate) { delegate_ = delegate; }
    void didTapShowMoreButton();

    std::shared_ptr<QVButton> showMoreButton;

private:
    std::weak_ptr<QVLeaderboardShowMoreDelegate> delegate_;
};

// No screen makes it; kept for its layout.
class QVLeaderboardsEventCell : public QVTableViewCell {
    PLATFORM_CLASS(QVLeaderboardsEventCell)
public:
    static std::shared_ptr<QVLeaderboardsEventCell> create() {
        return make<QVLeaderboardsEventCell>(platform::ui::TableViewCellStyle::Default, std::string());
    }
    using QVTableViewCell::QVTableViewCell;
};

// What the three boards share: a paged list drawn in a table, its blocking view and texts.
class QVLeaderboardsTab : public XKViewController,
                          public platform::ui::TableViewDataSource,
                          public platform::ui::TableViewDelegate,
                          public QVLeaderboardShowMoreDelegate {
    PLATFORM_CLASS(QVLeaderboardsTab)
public:
    ~QVLeaderboardsTab() override;

    const std::shared_ptr<QVLeaderboardPagedList>& list() const { return list_; }
    void didTapShowMoreButton() override;
    bool checkMaxEntryReached() const { return list_ && !list_->showMore(); }

    int numberOfRowsInSection(platform::ui::TableView&, int) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<XKLabel> descriptionLabel, metricLabel;
    std::shared_ptr<platform::ui::View> blockingView;

protected:
    // Player rows or guild rows; the board and its end time (0: the general boards).
    void makeList(std::int32_t leaderboardId, QVLeaderboardPagedList::Board board, double endTime);
    void adoptTableAndBlocking();
    void setBlocking(bool on);
    bool guildRows() const { return list_ && board_ == QVLeaderboardPagedList::Board::Guilds; }
    // A guild row (an entry or the own row) opens its details.
    void openGuildRow(platform::ui::TableView& table, platform::ui::IndexPath path);

    std::shared_ptr<QVLeaderboardPagedList> list_;
    QVLeaderboardPagedList::Board board_ = QVLeaderboardPagedList::Board::Players;
};

class QVLeaderboardsPlayerTab : public QVLeaderboardsTab {
    PLATFORM_CLASS(QVLeaderboardsPlayerTab)
public:
    static std::shared_ptr<QVLeaderboardsPlayerTab> create();
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    void checkLeaderboardForPlayer() {}

protected:
    void viewDidLoad() override;
};

class QVGuildTableKeyboardFit;

class QVLeaderboardsGuildTab : public QVLeaderboardsTab,
                               public platform::ui::TextFieldDelegate,
                               public QVFindGuildByNameCommandProtocol {
    PLATFORM_CLASS(QVLeaderboardsGuildTab)
public:
    static std::shared_ptr<QVLeaderboardsGuildTab> create();
    ~QVLeaderboardsGuildTab() override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override { openGuildRow(table, path); }
    void checkLeaderboardForPlayerGuild() {}

    void didTapSearchButton();
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField&) override;
    void serviceDidFinishFindGuildByName(const platform::Value& v) override;
    void serviceDidFinishFindGuildByNameWithError(const std::string& reason) override;

    std::shared_ptr<QVTextField> textField;
    std::shared_ptr<platform::ui::View> wrapperView;
    std::shared_ptr<QVButton> searchButton;

protected:
    void viewDidLoad() override;

private:
    // While a search is typed the list ends above the keys.
    std::unique_ptr<QVGuildTableKeyboardFit> keyboardFit_;
};

class QVLeaderboardsEventTab : public QVLeaderboardsTab {
    PLATFORM_CLASS(QVLeaderboardsEventTab)
public:
    static constexpr const char* kLeagueConfiguration = "League Leaderboard Event Tab";
    static constexpr const char* kConfiguration = "Leaderboard Event Tab";
    static std::shared_ptr<QVLeaderboardsEventTab> create();

    XKConfigurationPtr defaultConfiguration() const override;
    void onPreRender(QVEvent& event);
    void didTapEventInfoButton();
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    void checkLeaderboardForPlayer() {}
    // The league and panels of a board reply, before the rows follow.
    void showLeague(std::int32_t leagueTier);

    // Held weakly: the table's rows outlive nothing of it.
    std::weak_ptr<QVEventLeaderboardStaticObject> event;
    bool isEventOver = false;
    std::shared_ptr<QVTimer> timer;

    std::shared_ptr<platform::ui::View> wrapperView;
    std::shared_ptr<XKImageRun> imageRun;
    std::shared_ptr<XKTextRun> titleRun;
    std::shared_ptr<XKLabel> titleLabel, description;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<XKImageView> subBar, leaguePanelImageView, noGuildPanelImageView;
    std::shared_ptr<XKAsyncImageView> leagueIcon;
    std::shared_ptr<XKLabel> leagueNameLabel;
    std::shared_ptr<QVButton> eventInfoButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVEventLeaderboardStaticObject> strongEvent_;
};

class QVLeaderboardMenu : public XKDialog {
    PLATFORM_CLASS(QVLeaderboardMenu)
public:
    static std::shared_ptr<QVLeaderboardMenu> create() { return initWithInitialTabIndex(0); }
    static std::shared_ptr<QVLeaderboardMenu> initWithInitialTabIndex(std::int32_t index);
    // What "initWithInitialTabIndex:" does on a dialog made by class name.
    void setUp(std::int32_t index);
    std::shared_ptr<QVLeaderboardMenu> debugCloneDialog() const { return initWithInitialTabIndex(selectedTabIndex); }

    void show() override;
    void hide() override;
    void selectTab(std::int32_t index);
    void didTapPlayerTabButton() { selectTab(0); }
    void didTapGuildTabButton() { selectTab(1); }
    void didTapEventTabButton() { selectTab(2); }

    const std::vector<std::string>& tabClasses() const { return tabClasses_; }
    const std::shared_ptr<XKViewController>& selectedTab() const { return selectedTab_; }

    std::int32_t selectedTabIndex = 0;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<QVButton> playerTabButton, guildTabButton, eventTabButton;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::string> tabClasses_;
    bool setUp_ = false;
    std::shared_ptr<XKViewController> selectedTab_;
};

void qvRegisterLeaderboardMenu();
