/*
 * Runs the guild screens on callbacks: commands, panels and dialogs answer through the protocol
 * classes that the tabs and menus inherit. QVGuildMenu asks for the guild in create, takes the
 * details or an error in its two load callbacks, and keeps the shown tab in selectedTab, with the
 * tab buttons all going through selectTab. The General tab reports back to its host through a weak
 * delegate, while the Members tab serves its table from its own member list. The details and rank
 * dialogs are each made for one QVGuildMember, which they hold by shared pointer. The rank and
 * filter rules sit apart as free functions in qvguild, taking what they decide on as arguments.
 */
#pragma once
// The guild screen of a player in a guild: a menu with General, Members, (Join requests,) Messages
// tabs chosen from the player's rank once the guild has loaded; the members' details and the rank
// chooser opened from a member row. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVGuildCommands.h"
#include "game/hud/QVHUDPanels.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVGuildRecords.h"
#include "game/social/QVGuildBank.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

// Forward declarations are enough here because these types appear only behind pointers and
// references. Code that calls into one of them needs its full header. The one strict case is a
// unique_ptr member, whose deleter must see the whole type.
class QVButton;
class QVCheckbox;
class QVEvent;
class QVGuildTableKeyboardFit;
class QVGuildRankStaticObject;
class QVRadioButtonField;
class QVTextField;
class XKButtonBar;
class XKDynamicLabel;
class XKWrapperView;

namespace qvguild {
inline constexpr const char* kLeaderButtonBar = "Guild Menu Leader Button Bar";
inline constexpr const char* kMemberButtonBar = "Guild Menu Member Button Bar";

// The menu's tab classes in tab order for a rank that may (or may not) accept join requests.
std::vector<std::string> tabClassesFor(bool acceptsJoinRequests);
// A world-domination war runs: the feature on and an active world-domination event that is not in
// its post-event period.
bool isWarInProgress();
// Every word's first letter upper-case, the rest lower-case.
std::string capitalizedWords(const std::string& text);
// The members whose name equals the filter exactly (all for none or ""), by rank order then name.
std::vector<std::shared_ptr<QVGuildMember>> membersMatching(const std::vector<std::shared_ptr<QVGuildMember>>& members,
                                                            const std::optional<std::string>& filter);
// Whether the change-rank button shows on a member's row: never on my own; always for the
// leader; else when my rank may change ranks and stands strictly above theirs.
bool showsChangeRank(bool ownRow, bool iAmLeader, const QVGuildRankStaticObject* myRank, std::int32_t theirOrder);
// Whether a rank of that order may be chosen in the rank menu.
bool rankChoosable(bool iAmLeader, const QVGuildRankStaticObject* myRank, std::int32_t rankOrder);
// The local player's rank row in the local guild (none without a member record).
std::shared_ptr<QVGuildRankStaticObject> localRank();
}  // namespace qvguild

// The way back from the General tab to its host. QVGuildMenu implements it, so the tab can report
// that the player has left without knowing the menu's type.
class QVGuildGeneralTabDelegate {
public:
    virtual ~QVGuildGeneralTabDelegate() = default;
    virtual void playerLeftGuild() = 0;
};

// A caption run from the configuration, then a value run that setTitle fills.
class QVGuildGeneralTabInformationLabel : public XKLabel {
    PLATFORM_CLASS(QVGuildGeneralTabInformationLabel)
public:
    static std::shared_ptr<QVGuildGeneralTabInformationLabel> create();
    using XKLabel::XKLabel;
    void setTitle(const std::optional<std::string>& title) override;
    // Gives an empty string while there is no value run, so a caller can't tell a missing run from
    // a run with empty text.
    std::string value() const { return dynamicRun ? dynamicRun->text() : std::string(); }

    // Both stay null until they are assigned, so code that reads them has to check first, as
    // value() does.
    std::shared_ptr<XKTextRun> staticRun, dynamicRun;

private:
    void applyRuns();
};

// Leaving is asynchronous and spread over several callbacks: confirmed brings the dialog's answer,
// and the leave command then ends in either serviceDidFinishLeaveGuild or the WithError variant
// with a reason. The other two protocols bring changes from the bank and boosts panels, which this
// tab owns as shared pointers.
class QVGuildGeneralTab : public XKViewController,
                          public QVLeaveGuildCommandProtocol,
                          public QVGenericConfirmationDialogDelegate,
                          public QVBoostsPanelDelegate,
                          public QVGuildBankPanelProtocol {
    PLATFORM_CLASS(QVGuildGeneralTab)
public:
    static std::shared_ptr<QVGuildGeneralTab> create();

    void didTapLeaveButton();
    void confirmed(bool yes) override;
    void serviceDidFinishLeaveGuild() override;
    void serviceDidFinishLeaveGuildWithError(const std::string& reason) override;
    void bankPanelDidUpdate() override;
    void boostsPanelStoreDidPurchase() override;
    void positionPanels();
    void refreshView();

    // Weak because the menu holds its shown tab strongly through selectedTab; a shared pointer
    // back to the menu would form a cycle and neither would be freed. Lock it and check the result
    // before each call, as the host may already be gone.
    std::weak_ptr<QVGuildGeneralTabDelegate> delegate;
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    std::shared_ptr<QVGuildGeneralTabInformationLabel> nameLabel, leaderLabel, membersLabel, powerLabel;
    std::shared_ptr<QVBoostsPanel> boostsPanel;
    std::shared_ptr<QVGuildBankPanel> bankPanel;
    std::shared_ptr<QVButton> leaveButton;
    float boostPanelYOffset = 0, footerYOffset = 0;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVGuild> guild_;
};

class QVGuildMemberCell : public QVTableViewCell {
    PLATFORM_CLASS(QVGuildMemberCell)
public:
    static constexpr const char* kIdentifier = "GuildMemberCellIdentifier";
    static std::shared_ptr<QVGuildMemberCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setMember(const std::shared_ptr<QVGuildMember>& member);
    // Returns a reference to the cell's own pointer, so it follows the next setMember. Copy the
    // shared_ptr to keep hold of a member beyond that.
    const std::shared_ptr<QVGuildMember>& guildMember() const { return member_; }

    std::shared_ptr<XKLabel> nameLabel, positionLabel, townsLabel, powerLabel, defenseLeaderLabel;

private:
    std::shared_ptr<QVGuildMember> member_;
};

// Acts as the table's data source and delegate at once, so the row count, the cells and the row
// taps have to agree on one list, members_. The filter text, guild changes and defense leader
// events reach it through separate methods.
class QVGuildMembersTab : public XKViewController,
                          public QVPlayerCommonDelegate,
                          public platform::ui::TableViewDataSource,
                          public platform::ui::TableViewDelegate,
                          public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(QVGuildMembersTab)
public:
    static std::shared_ptr<QVGuildMembersTab> create();
    // Declared here and defined out of line because keyboardFit_ is a unique_ptr to a type that is
    // only forward declared. An inline or defaulted body in this header would need the complete
    // type and fail to compile.
    ~QVGuildMembersTab() override;

    void loadMembersWithFilter(const std::optional<std::string>& filter);
    void didTapSearchButton();
    void onDefenseLeadersUpdated(QVEvent& event);
    void guildChanged(const std::shared_ptr<QVGuild>& guild) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;

    // Ignores the section, so the count is right for a table with a single section. With 12
    // members after filtering it answers 12, and valid rows are 0 to 11; when members_ changes,
    // the table has to be reloaded or its rows no longer match the vector.
    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(members_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override {
        // Reads the tab's own tableView, not the table passed in. A rowHeight of 60 is returned as
        // 60, while a missing table or a height of 0 or less gives nullopt, meaning this delegate
        // names no height.
        if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
        return std::nullopt;
    }

    const std::vector<std::shared_ptr<QVGuildMember>>& members() const { return members_; }

    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<QVTextField> searchTextField;
    std::shared_ptr<XKLabel> attackPointsLabel;
    std::shared_ptr<QVButton> searchButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVGuild> guild_;
    // The rows currently shown, after any filter, so its size can be smaller than the guild's.
    std::vector<std::shared_ptr<QVGuildMember>> members_;
    std::unique_ptr<QVGuildTableKeyboardFit> keyboardFit_;
};

// A caption run and a value run, both from the configuration.
class QVGuildMemberDetailsLabel : public XKLabel {
    PLATFORM_CLASS(QVGuildMemberDetailsLabel)
public:
    static std::shared_ptr<QVGuildMemberDetailsLabel> create() { return make<QVGuildMemberDetailsLabel>(); }
    using XKLabel::XKLabel;
    void setDetailNameText(const std::string& text);
    void setDetailValueText(const std::string& text);
    // Empty both when the value run is missing and when its text is empty.
    std::string detailValueText() const { return detailValue ? detailValue->text() : std::string(); }

    std::shared_ptr<XKTextRun> detailName, detailValue;

private:
    void applyRuns();
};

// Made through initWithMember, since create passes no member and leaves member_ null. It also
// listens for guild changes, because the guild can change while the dialog is open.
class QVGuildMemberDetailsMenu : public QVDialog, public QVPlayerCommonDelegate, public QVRemovePlayerFromGuildCommandProtocol {
    PLATFORM_CLASS(QVGuildMemberDetailsMenu)
public:
    static std::shared_ptr<QVGuildMemberDetailsMenu> create() { return platform::makeObject<QVGuildMemberDetailsMenu>(); }
    static std::shared_ptr<QVGuildMemberDetailsMenu> initWithMember(const std::shared_ptr<QVGuildMember>& member);
    // The clone is a new dialog on the same QVGuildMember object, not on a copy, so both see later
    // changes to that member.
    std::shared_ptr<QVGuildMemberDetailsMenu> debugCloneDialog() const { return initWithMember(member_); }

    void updateView();
    void didTapDismissButton();
    void didTapChangeRankButton();
    void didTapMessageButton();
    void serviceDidFinishRemovePlayerFromGuild() override;
    void guildChanged(const std::shared_ptr<QVGuild>& guild) override;

    const std::shared_ptr<QVGuildMember>& member() const { return member_; }

    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel;
    std::shared_ptr<QVGuildMemberDetailsLabel> onlineLabel, townsLabel, rankLabel, resourcesDonatedLabel, itemsDonatedLabel,
        attackPointsLabel;
    std::shared_ptr<QVButton> dismissButton, changeRankButton, messageButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVGuildMember> member_;
};

// Offers the ranks as a fixed set of rows with one checkbox, name and description each. Choosing
// and sending are separate steps: the new rank goes out through a command whose success arrives in
// serviceDidFinishUpdateGuildMemberRank.
class QVGuildMemberRankMenu : public QVDialog, public QVUpdateGuildMemberRankCommandProtocol {
    PLATFORM_CLASS(QVGuildMemberRankMenu)
public:
    // Must match the numbered views below, rankCheckbox1 to rankCheckbox5 with their names and
    // descriptions. Raising it to 6 also takes a sixth view of each kind.
    static constexpr int kRows = 5;
    static std::shared_ptr<QVGuildMemberRankMenu> create() { return platform::makeObject<QVGuildMemberRankMenu>(); }
    static std::shared_ptr<QVGuildMemberRankMenu> initWithMember(const std::shared_ptr<QVGuildMember>& member);
    std::shared_ptr<QVGuildMemberRankMenu> debugCloneDialog() const { return initWithMember(member_); }

    void didTapSetRankButton();
    // Only closes the dialog; no rank change is sent from here.
    void didTapCancelButton() { hide(); }
    void serviceDidFinishUpdateGuildMemberRank() override;
    std::int32_t memberRankIndex() const;
    // Takes one rank and the three views of its row, so the same code can fill any of the numbered
    // rows.
    void setupRank(const std::shared_ptr<QVGuildRankStaticObject>& rank, const std::shared_ptr<QVCheckbox>& checkbox,
                   const std::shared_ptr<XKLabel>& nameLabel, const std::shared_ptr<XKLabel>& descriptionLabel);

    const std::vector<std::shared_ptr<QVGuildRankStaticObject>>& ranks() const { return ranks_; }
    const std::shared_ptr<QVRadioButtonField>& radioField() const { return radio_; }

    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<QVCheckbox> rankCheckbox1, rankCheckbox2, rankCheckbox3, rankCheckbox4, rankCheckbox5;
    std::shared_ptr<XKLabel> rankName1, rankName2, rankName3, rankName4, rankName5;
    std::shared_ptr<XKLabel> rankDescription1, rankDescription2, rankDescription3, rankDescription4, rankDescription5;
    std::shared_ptr<QVButton> setRankButton, cancelButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVGuildMember> member_;
    std::vector<std::shared_ptr<QVGuildRankStaticObject>> ranks_;
    std::shared_ptr<QVRadioButtonField> radio_;
};

// Owns the loaded guild details and the shown tab. It is also the target for taps on formatted
// text runs and the General tab's delegate.
class QVGuildMenu : public XKDialog,
                    public QVLoadPlayerGuildCommandProtocol,
                    public QVGuildGeneralTabDelegate,
                    public XKFormatRunTarget {
    PLATFORM_CLASS(QVGuildMenu)
public:
    // Asks for the player's guild at once.
    static std::shared_ptr<QVGuildMenu> create();
    // Goes through create, so the clone loads the guild again and shares neither the details nor
    // the selected tab with this menu.
    std::shared_ptr<QVGuildMenu> debugCloneDialog() const { return create(); }

    void selectTab(std::int32_t index);
    // The button's tag picks the tab, and the literal is used only when the button is null. The
    // literals 0 to 3 follow the list with Join requests in it; without that tab Messages sits at
    // 2 instead of 3, which is why a live button's tag comes first.
    void didTapGeneralTabButton() { selectTab(generalTabButton ? tagOf(generalTabButton) : 0); }
    void didTapMembersTabButton() { selectTab(membersTabButton ? tagOf(membersTabButton) : 1); }
    void didTapRequestsTabButton() { selectTab(requestsTabButton ? tagOf(requestsTabButton) : 2); }
    void didTapMessagesTabButton() { selectTab(messagesTabButton ? tagOf(messagesTabButton) : 3); }
    void didTapRecruitMembersButton();
    void didTapDefenseLeaderButton();

    void serviceDidFinishLoadPlayerGuild(const std::shared_ptr<QVGuildDetails>& details) override;
    void serviceDidFinishLoadPlayerGuildWithError(const std::string& reason) override;
    void playerLeftGuild() override;
    void formatRunWasTapped(XKFormatRun& run) override;

    // On the HUD's menu stack with the bottom HUD left showing.
    void show() override;
    void hide() override;

    // Null until details have been stored, so check it, above all while isLoading() is true.
    const std::shared_ptr<QVGuildDetails>& guildDetails() const { return guildDetails_; }
    bool isLoading() const { return loading_; }

    std::vector<std::string> tabDialogs;
    std::shared_ptr<XKViewController> selectedTab;
    // Starts at -1, which is no valid tab, so that a first selection of tab 0 still differs from
    // the current index.
    std::int32_t selectedTabIndex = -1;

    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<QVButton> generalTabButton, membersTabButton, requestsTabButton, messagesTabButton, recruitMembersButton,
        defenseLeaderButton;
    std::shared_ptr<platform::ui::View> blockingView;

protected:
    void viewDidLoad() override;

private:
    static std::int32_t tagOf(const std::shared_ptr<QVButton>& b);
    void buildTabs();
    std::shared_ptr<QVGuildDetails> guildDetails_;
    // Starts true because create sends the request at once, so the menu is waiting from the
    // outset. It is kept apart from loaded_, since a load that has ended need not have succeeded:
    // false in both can stand for a failed one.
    bool loading_ = true;
    bool loaded_ = false;
    bool tabsBuilt_ = false;
};

void qvRegisterGuildMenus();
