#pragma once
// The guild screen of a player without a guild: a Join tab (the server's guild list or a name
// search, one row per guild, a join request to all of them at once) and a Create tab (a name, the
// tag derived from it), with a search dialog that asks for a guild name. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVGuildCommands.h"
#include "game/records/QVGuildRecords.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class QVButton;
class QVTextField;
class XKButtonBar;
class XKLabel;
class XKWrapperView;

namespace qvguild {
// The tag of a new guild: the name's first three characters upper-cased, padded with "X" to three
// (blanks count as characters).
std::string guildTagForName(const std::string& name);
// The longest guild name, in UTF-16 units.
inline constexpr std::size_t kMaxGuildNameLength = 32;
}  // namespace qvguild

class QVGuildSearchDialogProtocol {
public:
    virtual ~QVGuildSearchDialogProtocol() = default;
    virtual void searchForGuild(const std::string& text) = 0;
};

// What each intro tab is: made by class name with the intro menu and the options.
class QVGuildIntroTab : public XKViewController {
    PLATFORM_CLASS(QVGuildIntroTab)
public:
    virtual void initWithParent(const std::shared_ptr<XKDialog>& parent, const std::optional<platform::Dictionary>& options);

protected:
    // The intro menu owns its tab: the tab refers back without owning it.
    std::weak_ptr<XKDialog> parent_;
};

class QVJoinGuildCell : public QVTableViewCell {
    PLATFORM_CLASS(QVJoinGuildCell)
public:
    static constexpr const char* kIdentifier = "JoinGuildCellIdentifier";
    static std::shared_ptr<QVJoinGuildCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setGuildSummary(const std::shared_ptr<QVGuildSummary>& summary);
    const std::shared_ptr<QVGuildSummary>& guildSummary() const { return guildSummary_; }

    std::shared_ptr<XKLabel> nameLabel, membersLabel, powerLabel;

private:
    std::shared_ptr<QVGuildSummary> guildSummary_;
};

class QVJoinGuildTab : public QVGuildIntroTab,
                       public QVLoadGuildListCommandProtocol,
                       public QVFindGuildByNameCommandProtocol,
                       public QVSendJoinRequestsCommandProtocol,
                       public platform::ui::TableViewDataSource,
                       public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVJoinGuildTab)
public:
    static constexpr const char* kLoadGuildListOnInitKey = "load_guild_list_on_init";
    static std::shared_ptr<QVJoinGuildTab> create() { return platform::makeObject<QVJoinGuildTab>(); }
    ~QVJoinGuildTab() override;

    void initWithParent(const std::shared_ptr<XKDialog>& parent, const std::optional<platform::Dictionary>& options) override;
    void searchForGuild(const std::string& text);
    void didTapJoinAllGuildsButton();

    void serviceDidFinishLoadGuildList(const platform::Value& v) override;
    void serviceDidFinishLoadGuildListWithError(const std::string& reason) override;
    void serviceDidFinishFindGuildByName(const platform::Value& v) override;
    void serviceDidFinishFindGuildByNameWithError(const std::string& reason) override;
    void serviceDidFinishSendJoinRequests() override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(guilds_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    // Rows as tall as the layout says: the table's own default is shorter than a guild's labels.
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override {
        if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
        return std::nullopt;
    }

    const std::vector<std::shared_ptr<QVGuildSummary>>& guilds() const { return guilds_; }
    bool loadGuildListOnInit = true;

    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<platform::ui::View> blockingView, centerOfDialog;
    std::shared_ptr<QVButton> joinAllGuildsButton;

protected:
    void viewDidLoad() override;

private:
    void showGuilds(const platform::Value& list);
    void setBlocking(bool on);
    std::vector<std::shared_ptr<QVGuildSummary>> guilds_;
};

class QVCreateGuildTab : public QVGuildIntroTab, public QVCreateGuildCommandProtocol, public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(QVCreateGuildTab)
public:
    static std::shared_ptr<QVCreateGuildTab> create() { return platform::makeObject<QVCreateGuildTab>(); }
    ~QVCreateGuildTab() override;

    std::string createGuildTag() const;
    void didTapCreateGuildButton();
    void serviceDidFinishCreateGuild() override;

    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;

    std::shared_ptr<QVTextField> nameTextField;
    std::shared_ptr<QVButton> createGuildButton;

protected:
    void viewDidLoad() override;
};

class QVGuildIntroMenu : public XKDialog, public QVGuildSearchDialogProtocol {
    PLATFORM_CLASS(QVGuildIntroMenu)
public:
    static std::shared_ptr<QVGuildIntroMenu> create() { return platform::makeObject<QVGuildIntroMenu>(); }
    std::shared_ptr<QVGuildIntroMenu> debugCloneDialog() const { return create(); }

    // The shown index again does nothing (its options are ignored); else a new tab of that class.
    void selectTab(std::int32_t index, const std::optional<platform::Dictionary>& options);
    void didTapJoinGuildButton();
    void didTapCreateGuildButton();
    void didTapSearchButton();
    void searchForGuild(const std::string& text) override;

    // On the HUD's menu stack with the bottom HUD left showing.
    void show() override;
    void hide() override;

    std::vector<std::string> tabDialogs{"QVJoinGuildTab", "QVCreateGuildTab"};
    std::int32_t selectedTabIndex = -1;
    std::shared_ptr<XKViewController> selectedTab;

    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<QVButton> joinGuildButton, createGuildButton, searchButton;

protected:
    void viewDidLoad() override;
};

class QVGuildSearchDialog : public QVDialog, public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(QVGuildSearchDialog)
public:
    static std::shared_ptr<QVGuildSearchDialog> create() { return platform::makeObject<QVGuildSearchDialog>(); }
    static std::shared_ptr<QVGuildSearchDialog> initWithDelegate(const std::shared_ptr<QVGuildSearchDialogProtocol>& delegate);
    std::shared_ptr<QVGuildSearchDialog> debugCloneDialog() const { return initWithDelegate(delegate); }
    ~QVGuildSearchDialog() override;

    void didTapSearchButton();
    bool textFieldDidBeginEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;

    std::shared_ptr<QVGuildSearchDialogProtocol> delegate;
    std::shared_ptr<QVTextField> textField;
    std::shared_ptr<XKLabel> infoLabel;
    std::shared_ptr<QVButton> searchButton;

protected:
    void viewDidLoad() override;
};

void qvRegisterGuildIntroMenus();
