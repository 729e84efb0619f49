/*
 * Shows whisper conversations in a profile tab made of two collection views and a text field. The
 * tab itself implements the data source and delegate interfaces, and since their calls name the
 * view concerned, one object can answer for both lists. Partner cells take their content through
 * setPlayerName and message cells through setChatModel, and both have a refreshView that can draw
 * from what is stored. The message cell and the tab both accept taps on formatted runs, so a tap
 * can be handed from the cell to the tab.
 */
#pragma once
// The profile's whisper inbox: the conversation partners, newest conversation first with their
// unread counts, and the selected conversation with a field that whispers to that partner.
// Conversations are read only when selected. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/menus/QVProfileMenu.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVKeyboardObserver.h"
#include "kit/ui/XKFormattedText.h"
#include "platform/ui/TextField.h"

// These types appear below only behind pointers and references, so naming them is enough; code
// that uses their members has to include their own headers.
class QVButton;
class QVChatHistory;
class QVChatModel;
class QVChatTextField;
class QVMsgMessageInboxReceivedEvent;
class XKImageView;
class XKLabel;

namespace qvmessages {
// The partner cell's line: "%1$d new messages!" for two or more, "1 new message!" for one, else
// "Last message %1$s" with the date text.
std::string playerCellText(std::uint32_t unread, const std::string& lastMessageDate);
// What the tab sends for a typed text: a plain text to the selected partner becomes a whisper
// command; a whisper command and a text without a partner go as typed.
std::string outgoingText(const std::string& typed, const std::optional<std::string>& selectedPlayer, bool isWhisperCommand);
}  // namespace qvmessages

class QVProfileMessagesPlayerCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVProfileMessagesPlayerCell)
public:
    // The texts are lookup keys for style configurations, so changing one means renaming the
    // configuration with it.
    static constexpr const char* kActiveConfiguration = "Profile Messages Player Active Cell";
    static constexpr const char* kNewMessagesConfiguration = "Profile Messages Player Inactive New Messages Cell";
    static constexpr const char* kInactiveConfiguration = "Profile Messages Player Inactive Cell";
    static std::shared_ptr<QVProfileMessagesPlayerCell> create() { return makeConfigured<QVProfileMessagesPlayerCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    // An override hides any other overloads the base has under this name; the using line above
    // keeps them callable on this class.
    void awakeFromConfiguration() override;

    void setPlayerName(const std::string& name, double unixTimestamp, std::uint32_t unreadMessages, bool selected);
    void refreshView();
    std::string getDateInfoText(double unixTimestamp) const;

    // These fields mirror the arguments of setPlayerName, so the cell can be redrawn without
    // asking the tab again.
    std::string playerName;
    double unixTimestamp = 0;
    std::uint32_t unreadMessages = 0;
    bool isSelected = false;
    std::shared_ptr<XKLabel> nameLabel, textLabel;
    // The pattern has a twelve-hour clock and no year, giving for example "Mar 5, 02:07 PM", so
    // dates a year apart can read the same.
    std::string dateFormat = "MMM d, hh:mm a";
    // The style configuration last applied.
    std::string style;
};

class QVProfileMessagesMessageCell : public QVCollectionViewCell, public XKFormatRunTarget {
    PLATFORM_CLASS(QVProfileMessagesMessageCell)
public:
    static std::shared_ptr<QVProfileMessagesMessageCell> create() { return makeConfigured<QVProfileMessagesMessageCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // The model is private here, unlike the partner cell's public values, so outside code replaces
    // it only through this setter; chatModel() gives null until one is set.
    void setChatModel(const std::shared_ptr<QVChatModel>& model);
    const std::shared_ptr<QVChatModel>& chatModel() const { return chatModel_; }
    void refreshView();
    std::string getDateInfoText(double unixTimestamp) const;
    void formatRunWasTapped(XKFormatRun& run) override;

    std::shared_ptr<XKLabel> nameLabel, dateLabel, textLabel;
    std::string dateFormat = "MMM d, hh:mm a";
    // Weak, so the cell does not keep the receiver of its taps alive; lock it at each use and
    // expect null when it is unset or gone.
    std::weak_ptr<XKFormatRunTarget> target;

private:
    std::shared_ptr<QVChatModel> chatModel_;
};

class QVProfileMessagesTab : public QVProfileTab,
                             public XKCollectionViewDataSource,
                             public XKCollectionViewDelegate,
                             public platform::ui::TextFieldDelegate,
                             public QVKeyboardObserverProtocol,
                             public XKFormatRunTarget {
    PLATFORM_CLASS(QVProfileMessagesTab)
public:
    static std::shared_ptr<QVProfileMessagesTab> create() { return platform::makeObject<QVProfileMessagesTab>(); }
    ~QVProfileMessagesTab() override;

    // The menu comes as a shared pointer, but the profileMenu field is weak, so a menu that owns
    // its tabs forms no ownership cycle with them.
    void initWithProfileMenu(const std::shared_ptr<QVProfileMenu>& menu) override;
    void refreshView();
    void selectPlayer(const std::string& name);
    void scrollMessagesToBottom();
    void didTapSendButton();
    void onMessageInboxReceived(QVMsgMessageInboxReceivedEvent& event);
    void formatRunWasTapped(XKFormatRun& run) override;

    // Both lists have the same view type, so the view argument has to be compared with the two
    // collection view fields to know which list is asking.
    int numberOfSections(platform::ui::CollectionView& view) override;
    int numberOfItemsInSection(platform::ui::CollectionView& view, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;
    // The range is the part about to be replaced, so the resulting length is the present length
    // less the range plus the replacement: 158 characters with 3 replaced by 5 make 160.
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    void keyboardWillGoUp(const platform::Notification& n) override;
    void keyboardDidGoUp(const platform::Notification&) override;
    void keyboardWillGoDown(const platform::Notification& n) override;
    void keyboardDidGoDown(const platform::Notification&) override;

    const std::vector<std::string>& players() const { return players_; }
    const std::shared_ptr<QVChatHistory>& chatHistory() const { return chatHistory_; }
    bool isMessagesEmptyTextShown() const;

    std::weak_ptr<QVProfileMenu> profileMenu;
    // An empty optional means no partner, which differs from a partner with an empty name;
    // outgoingText takes the selection in this same form.
    std::optional<std::string> selectedPlayer, switchToPlayer;
    // The trailing underscore separates this flag from the method keyboardDidGoUp, since a data
    // member and a method cannot share one name.
    bool keyboardDidGoUp_ = false;

    // The view pointers are null in a new tab, so a method that can run before the view has loaded
    // must allow for that.
    std::shared_ptr<QVCollectionView> playersCollectionView, messagesCollectionView;
    std::shared_ptr<XKImageView> messageInputImageView;
    std::shared_ptr<QVChatTextField> textField;
    std::shared_ptr<QVButton> sendButton;
    std::uint32_t messageMaxLength = 160;

protected:
    void viewDidLoad() override;

private:
    void showMessagesEmptyText(bool shown);
    std::vector<std::string> players_;
    std::shared_ptr<QVChatHistory> chatHistory_;
    // These start as default rectangles, not as a real layout, so frames have to be saved before
    // any are restored from here.
    platform::Rect savedInputFrame_{}, savedGridFrame_{}, savedFieldFrame_{}, savedSendFrame_{};
};

void qvRegisterProfileMessagesTab();
