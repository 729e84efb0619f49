/*
 * Joins table-based tabs to the guild commands: each tab is its table's data source and delegate
 * and also receives the replies of the commands it sends. The wall tab owns its list of posts,
 * whereas the request tab reads its rows from the guild it holds. The cells start the actions on a
 * single post or player. Tabs and cells should be made with their create functions, which also do
 * the registration and setup that a plain constructor leaves out.
 */
#pragma once
// Two tabs of the guild menu: the guild wall (the members' posts as the server lists them, an
// input line, deletion of one's own posts or, with the right, anyone's) and the join requests
// (accept or reject one player or all). Main thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVGuildCommands.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVGuildRecords.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVKeyboardObserver.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKFormattedText.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class QVButton;
class QVTextField;
class XKDynamicLabel;
class XKLabel;

namespace qvguild {
// Counted in UTF-16 units, so a character outside the basic plane, such as many emoji, uses up two
// of them.
inline constexpr std::size_t kMaxWallPostLength = 200;
// Lies between two and three lines of kWallLineHeight: 44 fits, 66 does not. Changing either
// constant can therefore change the number of lines allowed.
inline constexpr double kMaxWallPostHeight = 46;
inline constexpr double kWallLineHeight = 22;
// Whether a change of the wall's input keeps within its limits: the text with the replacement
// appended, laid out in the wall's font within 920 x 100, must take at most 46 points at 22 points
// a line (two lines), and the changed text must stay within 200 UTF-16 units.
bool wallInputFits(const std::string& current, std::size_t rangeLength, const std::string& replacement);
// Players may not post the server's own links (guild, crate, allied speed-up, address), in any
// letter case.
bool wallPostAllowed(const std::string& text);
}  // namespace qvguild

// Keeps a tab's table above the keys while its field is edited: the table ends at the keyboard's
// top and gets its frame back when the keys go.
class QVGuildTableKeyboardFit : public QVKeyboardObserverProtocol {
public:
    // Registers with the keyboard observer for as long as the object lives.
    explicit QVGuildTableKeyboardFit(std::weak_ptr<platform::ui::View> table);
    ~QVGuildTableKeyboardFit() override;
    // Not copyable, since the observer knows the object by its address: a copy would never have
    // been registered, yet its destructor would try to remove it.
    QVGuildTableKeyboardFit(const QVGuildTableKeyboardFit&) = delete;
    QVGuildTableKeyboardFit& operator=(const QVGuildTableKeyboardFit&) = delete;
    void keyboardWillGoUp(const platform::Notification& n) override;
    void keyboardWillGoDown(const platform::Notification& n) override;

private:
    // Weak, so this helper never keeps the table alive; notices that come after the table is gone
    // change nothing.
    std::weak_ptr<platform::ui::View> table_;
    // The table's full frame while the keyboard is up, and empty otherwise. That it is empty is
    // what tells the first notice from later ones.
    std::optional<platform::Rect> saved_;
};

// One row of the wall. It keeps only the id of its post and puts the rest into its controls, so
// the tab may replace its list without the cell holding on to an old message. It stands between
// the label's links and the real tap handler, and between the confirmation dialog and the delete
// command.
class QVGuildMessagesCell : public QVTableViewCell, public XKFormatRunTarget, public QVGenericConfirmationDialogDelegate {
    PLATFORM_CLASS(QVGuildMessagesCell)
public:
    // Used both to build the cell and to ask the table for a reusable one. The two must agree, or
    // finished cells would not be found again.
    static constexpr const char* kIdentifier = "GuildMessagesCellIdentifier";
    static std::shared_ptr<QVGuildMessagesCell> create();
    using QVTableViewCell::QVTableViewCell;

    // To be called once after creation: the delegate receives the delete command's reply, the
    // target the taps on links.
    void setDelegate(const std::shared_ptr<platform::Object>& delegate, const std::shared_ptr<XKFormatRunTarget>& target);
    void setMessage(const std::shared_ptr<QVGuildWallMessage>& message);
    void didTapDeleteButton();
    // The dialog's answer; only true sends the delete command.
    void confirmed(bool yes) override;
    void formatRunWasTapped(XKFormatRun& run) override;

    const platform::Value& postId() const { return postId_; }

    std::shared_ptr<XKLabel> nameLabel, messageLabel;
    std::shared_ptr<XKDynamicLabel> timeAgoLabel;
    std::shared_ptr<QVButton> deleteButton;

private:
    // Kept as a general value because the id may arrive as a number or in another form; confirmed
    // turns whole doubles back into integers before sending.
    platform::Value postId_;
    std::weak_ptr<platform::Object> delegate_;
    std::weak_ptr<XKFormatRunTarget> target_;
};

// The wall tab. It asks for the posts when its view loads and from then on replaces its list with
// the one in each reply, so the rows follow the server and not local edits.
class QVGuildMessagesTab : public XKViewController,
                           public QVPlayerCommonDelegate,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public platform::ui::TextFieldDelegate,
                           public QVGetGuildWallPostsCommandProtocol,
                           public QVAddGuildWallPostCommandProtocol,
                           public QVDeleteGuildWallPostCommandProtocol {
    PLATFORM_CLASS(QVGuildMessagesTab)
public:
    static std::shared_ptr<QVGuildMessagesTab> create();
    ~QVGuildMessagesTab() override;

    void didTapPostButton();
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;

    void serviceDidFinishGetGuildWallPostsWithPosts(const platform::Value& v) override;
    void serviceDidFinishGetGuildWallPostsWithError(const std::string& reason) override;
    void serviceDidFinishAddGuildWallPostWithPosts(const platform::Value& v) override;
    void serviceDidFinishDeleteGuildWallPostWithPosts(const platform::Value& v) override;
    void guildChanged(const std::shared_ptr<QVGuild>& guild) override;

    // Rows map one to one onto posts_, so any change of that list has to be followed by a reload
    // of the table.
    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(posts_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    // Uses the table's own row height if one is set. An empty result means that this tab gives no
    // height.
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override {
        if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
        return std::nullopt;
    }

    const std::vector<std::shared_ptr<QVGuildWallMessage>>& posts() const { return posts_; }
    // True while the cover is shown, which is until the first request for posts has been answered;
    // false if there is no such view.
    bool isBlocking() const;

    // Receives taps on links in posts. It is read when a cell is built, so it has to be set before
    // the table asks for its first rows; cells already built keep the old one.
    std::weak_ptr<XKFormatRunTarget> target;
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<QVTextField> textField;
    std::shared_ptr<platform::ui::View> blockingView;
    std::shared_ptr<QVButton> postButton;

protected:
    void viewDidLoad() override;

private:
    void replacePosts(const platform::Value& list);
    // Holds no null entries, as replacePosts leaves out what is not a wall post. The cells can
    // thus be filled without a further test.
    std::vector<std::shared_ptr<QVGuildWallMessage>> posts_;
    // Created only if there is a table. Owned by the tab, so its registration with the keyboard
    // observer ends with the tab.
    std::unique_ptr<QVGuildTableKeyboardFit> keyboardFit_;
};

// Declared ahead because the cell below holds a weak reference to the tab that is defined after
// it.
class QVGuildRequestsTab;

// One row of the request list. It sends the command for its own player and receives the reply
// itself; success leads to a reload of the guild.
class QVGuildRequestCell : public XKTableViewCell, public QVAcceptJoinRequestCommandProtocol, public QVRejectJoinRequestCommandProtocol {
    PLATFORM_CLASS(QVGuildRequestCell)
public:
    static constexpr const char* kIdentifier = "GuildRequestCellIdentifier";
    static std::shared_ptr<QVGuildRequestCell> create();
    using XKTableViewCell::XKTableViewCell;

    void setGuildJoinRequest(const std::shared_ptr<QVGuildJoinRequest>& request);
    const std::shared_ptr<QVGuildJoinRequest>& guildJoinRequest() const { return request_; }
    void didTapAcceptButton();
    void didTapRejectButton();
    void acceptJoinRequest(const std::string& playerId);
    void rejectJoinRequest(const std::string& playerId);
    void serviceDidFinishAcceptJoinRequest() override;
    void serviceDidFinishRejectJoinRequest() override;

    // Weak, because the tab leads to the table and its cells; a strong reference back could keep
    // them all alive.
    std::weak_ptr<QVGuildRequestsTab> parent;
    std::shared_ptr<XKLabel> nameLabel, townsLabel, powerLabel;
    std::shared_ptr<QVButton> acceptButton, rejectButton;

private:
    // Shared with the guild's list, so the player's id is still at hand for a tap even if the
    // guild has dropped the request meanwhile.
    std::shared_ptr<QVGuildJoinRequest> request_;
};

// The request tab. It keeps no list of its own: rows, count and button states are derived from
// guild_ each time, so replacing the guild and calling refreshView is enough to update it.
class QVGuildRequestsTab : public XKViewController,
                           public QVPlayerCommonDelegate,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public QVAcceptAllJoinRequestsCommandProtocol,
                           public QVRejectAllJoinRequestsCommandProtocol {
    PLATFORM_CLASS(QVGuildRequestsTab)
public:
    static std::shared_ptr<QVGuildRequestsTab> create();
    ~QVGuildRequestsTab() override;

    void refreshView();
    void didTapAcceptButton();
    void didTapRejectButton();
    void guildChanged(const std::shared_ptr<QVGuild>& guild) override;
    void serviceDidFinishAcceptAllJoinRequests() override;
    void serviceDidFinishRejectAllJoinRequests() override;

    // Asks the guild anew each time, so a guild whose requests change needs a refreshView before
    // the table's rows match again.
    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(requests().size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override {
        if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
        return std::nullopt;
    }

    // Returned by value; empty when there is no guild.
    std::vector<std::shared_ptr<QVGuildJoinRequest>> requests() const;

    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<QVButton> acceptAllButton, rejectAllButton;
    std::shared_ptr<XKLabel> attackPointsLabel;

protected:
    void viewDidLoad() override;

private:
    // The guild last reported, or null for a player without one. It is set in create and replaced
    // in guildChanged.
    std::shared_ptr<QVGuild> guild_;
};

// Enters the four classes of this header in the class registry; calls after the first have no
// effect.
void qvRegisterGuildWall();
