#pragma once
// The chat dialog over the map: world, guild and private tabs, one chat view at a time. A view
// shows a copy of its channel's history with the player's whispers merged in, newest at the
// bottom, and an input bar; tapping a line opens the sender's card with an abuse report prepared.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/ui/QVKeyboardObserver.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKFormattedText.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class QVButton;
class QVChatHistory;
class QVChatModel;
class QVChatTextField;
class QVEvent;
class QVMsgChatReceivedEvent;
class QVMsgMessageInboxReceivedEvent;
class XKButtonBar;
class XKFont;
class XKImageView;
class XKLabel;
class XKTextRun;
class XKWrapperView;

namespace qvchat {
enum ViewType : std::int32_t { kWorld = 0, kGuild = 1, kPrivate = 2 };

// The tab a chat menu opened with -1 shows: process-wide, 0 at start.
std::int32_t rememberedTab();
void setRememberedTab(std::int32_t tab);

// Whether a change of `rangeLength` units of a text `currentLength` units long by a replacement
// keeps it within `maxLength` (all in UTF-16 units).
bool changeFits(std::size_t currentLength, std::size_t rangeLength, const std::string& replacement, std::size_t maxLength);

// Another player's text put on one line of the support mail: line breaks and other control
// characters become blanks, so that no value can forge a line of its own.
std::string singleLine(const std::string& value);

// The abuse report of a chat line: the support-mail lines with the message's own lines inserted
// after the first.
std::string reportEmailString(const QVChatModel& model, const std::string& channel);
}  // namespace qvchat

class QVChatViewProtocol {
public:
    virtual ~QVChatViewProtocol() = default;
    virtual void willSendChatMessage() {}
};

class QVChatViewCell : public XKTableViewCell, public XKFormatRunTarget {
    PLATFORM_CLASS(QVChatViewCell)
public:
    static constexpr const char* kIdentifier = "ChatViewCellIdentifier";
    // Made with its default configuration.
    static std::shared_ptr<QVChatViewCell> create();
    using XKTableViewCell::XKTableViewCell;

    void setChatModel(const std::shared_ptr<QVChatModel>& model);
    const std::shared_ptr<QVChatModel>& chatModel() const { return chatModel_; }
    void formatRunWasTapped(XKFormatRun& run) override;

    std::shared_ptr<XKTextRun> nameTextRun;
    std::shared_ptr<XKLabel> headerLabel, messageLabel, timeLabel;
    CGSize messageConstrainSize{400, 200};

private:
    std::shared_ptr<QVChatModel> chatModel_;
};

class QVChatView : public XKViewController,
                   public platform::ui::TextFieldDelegate,
                   public platform::ui::TableViewDataSource,
                   public platform::ui::TableViewDelegate,
                   public QVKeyboardObserverProtocol {
    PLATFORM_CLASS(QVChatView)
public:
    static std::shared_ptr<QVChatView> create() { return platform::makeObject<QVChatView>(); }
    static std::shared_ptr<QVChatView> initWithChannel(const std::optional<std::string>& channel, std::int32_t type,
                                                       const std::optional<std::string>& message,
                                                       const std::shared_ptr<QVChatViewProtocol>& delegate);
    QVChatView() = default;
    ~QVChatView() override;

    void beginInputWithMessage(const std::string& message);
    void refreshView();
    void scrollTableToBottom();
    void updateAutoscroll();
    void didTapSendButton();
    void onChatReceived(QVMsgChatReceivedEvent& event);
    void onMessageInboxReceived(QVMsgMessageInboxReceivedEvent& event);

    int numberOfRowsInSection(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(platform::ui::ScrollView&) override;

    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;

    void keyboardWillGoUp(const platform::Notification& n) override;
    void keyboardDidGoUp(const platform::Notification&) override { showEmptyTextIfNeeded(); }
    void keyboardWillGoDown(const platform::Notification& n) override;
    void keyboardDidGoDown(const platform::Notification&) override { showEmptyTextIfNeeded(); }

    const std::shared_ptr<QVChatHistory>& chatHistory() const { return chatHistory_; }
    bool isEmptyTextShown() const;

    std::optional<std::string> chatChannel;
    std::int32_t type = qvchat::kWorld;
    std::optional<std::string> initialMessage;
    std::weak_ptr<QVChatViewProtocol> delegate;
    bool autoscroll = true;

    std::shared_ptr<QVChatTextField> textField;
    std::shared_ptr<XKImageView> chatInputImageView;
    std::shared_ptr<QVTableView> chatTableView;
    std::shared_ptr<XKLabel> noGuildLabel;
    std::shared_ptr<QVButton> sendButton;
    std::uint32_t messageMaxLength = 160;
    std::shared_ptr<XKFont> messageDefaultFont;
    CGSize messageConstrainSize{400, 200};
    CGSize messageOffset{0, 40};

protected:
    void viewDidLoad() override;

private:
    void showEmptyTextIfNeeded();
    std::shared_ptr<QVChatHistory> chatHistory_;
    // Lays out a line as a row's cell would, to measure it with the cell's own font and bounds.
    std::shared_ptr<QVChatViewCell> sizingCell_;
    void riseOverKeyboard(double keyboardTop);
    static constexpr double kTableGapOverInput = 6;
    bool keyboardIsVisible_ = false;
    platform::Rect savedInputFrame_{}, savedTableFrame_{}, savedFieldFrame_{}, savedSendFrame_{}, savedDialogFrame_{};
    std::weak_ptr<platform::ui::View> risenDialog_;  // the dialog moved up while the keyboard is up
};

class QVChatMenu : public XKDialog, public QVChatViewProtocol, public platform::ui::TextFieldDelegate {
    PLATFORM_CLASS(QVChatMenu)
public:
    static std::shared_ptr<QVChatMenu> create() { return initWithChatViewType(-1, std::nullopt); }
    static std::shared_ptr<QVChatMenu> initWithChatViewType(std::int32_t type, const std::optional<std::string>& message);
    // What "initWithChatViewType:message:" does on a menu made by class name.
    void setUp(std::int32_t type, const std::optional<std::string>& message);
    std::shared_ptr<XKDialog> debugCloneDialog() const { return initWithChatViewType(selectedTabIndex, initialMessage); }

    // -1 does nothing; else a fresh view of that tab from the manager's histories.
    void selectTab(std::int32_t tab);
    void didTapWorldChatTabButton() { selectTab(qvchat::kWorld); }
    void didTapGuildChatTabButton() { selectTab(qvchat::kGuild); }
    void didTapPrivateChatTabButton() { selectTab(qvchat::kPrivate); }
    void beginInputWithMessage(const std::string& message);
    void willSendChatMessage() override { initialMessage.reset(); }
    void onChatHistoryReceived(QVEvent& event);
    void onMessageInboxHistoryReceived(QVEvent& event);

    // Pushed on the HUD's menu stack; hiding tells the HUD first.
    void show() override;
    void hide() override;
    bool wantsDarkBackground() const override { return false; }
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField&) override;

    std::vector<std::string> tabDialogs{"QVChatView", "QVChatView", "QVChatView"};
    std::shared_ptr<QVChatView> selectedTab;
    std::int32_t selectedTabIndex = -1;
    std::optional<std::string> initialMessage;

    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<QVButton> worldChatButton, guildChatButton, privateChatButton;

protected:
    void viewDidLoad() override;

private:
    bool listening_ = false;
};

// Registers the chat screens by class name.
void qvRegisterChatScreens();
