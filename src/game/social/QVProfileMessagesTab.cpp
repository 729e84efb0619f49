/*
 * Runs the whisper tab of the profile: a grid of chat partners, a grid with the chosen partner's
 * messages, and an input bar. players_ and chatHistory_ hold what the grids show; selecting a
 * partner or receiving an inbox event updates them, and refreshView() then redraws. Sent text goes
 * to the chat manager and is not added to the grid here; the screen follows the inbox event. The
 * tab serves as data source and delegate for both grids and tells them apart by their inner view.
 * While the keyboard is up, the input bar and the message grid are moved, then put back from saved
 * frames.
 */
#include "game/social/QVProfileMessagesTab.h"

#include <algorithm>
#include <mutex>

#include "game/menus/QVMenuSupport.h"
#include "game/session/QVChatManager.h"
#include "game/social/QVChatInfoDialog.h"
#include "game/social/QVChatMenu.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVChatTextField.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"
#include "platform/ui/Keyboard.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/XKLocalizer.h"

using platform::Value;

namespace {

void describeQVProfileMessagesPlayerCell(platform::ClassInfo& i) {
    using C = QVProfileMessagesPlayerCell;
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, textLabel);
    XK_PROPERTY(i, C, dateFormat);
}

void describeMessageCell(platform::ClassInfo& i) {
    using C = QVProfileMessagesMessageCell;
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, dateLabel);
    XK_PROPERTY(i, C, textLabel);
    XK_PROPERTY(i, C, dateFormat);
}

void describeQVProfileMessagesTab(platform::ClassInfo& i) {
    using T = QVProfileMessagesTab;
    XK_PROPERTY(i, T, playersCollectionView);
    XK_PROPERTY(i, T, messagesCollectionView);
    XK_PROPERTY(i, T, messageInputImageView);
    XK_PROPERTY(i, T, textField);
    XK_PROPERTY(i, T, sendButton);
    XK_PROPERTY(i, T, messageMaxLength);
    i.addMethod("didTapSendButton:", platform::bindMethod(&T::didTapSendButton));
}

// Null when there is no chat manager, so each caller tests the result.
std::shared_ptr<QVMessagesInbox> inbox() {
    auto manager = QVChatManager::sharedInstance();
    return manager ? manager->chatInbox() : nullptr;
}

std::string dateText(double unixTimestamp, const std::string& format) {
    auto localizer = XKLocalizer::sharedInstance();
    return localizer ? localizer->stringfromDate(platform::Date::fromUnix(unixTimestamp), format) : std::string();
}

// Reads the keyboard's end frame from the notification. A missing or malformed entry gives
// nullopt, while a missing number inside it counts as 0.
std::optional<platform::Rect> keyboardFrame(const platform::Notification& n) {
    const Value* f = n.userInfo.find(platform::ui::kKeyboardFrameEndUserInfoKey);
    if (!f || !f->isDictionary()) return std::nullopt;
    const auto& d = f->dictionary();
    const auto num = [&](const char* key) {
        const Value* v = d.find(key);
        return v ? v->doubleValue() : 0.0;
    };
    return platform::Rect{num("x"), num("y"), num("width"), num("height")};
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVProfileMessagesPlayerCell, QVCollectionViewCell, describeQVProfileMessagesPlayerCell)
PLATFORM_CLASS_IMPL_WITH(QVProfileMessagesMessageCell, QVCollectionViewCell, describeMessageCell)
PLATFORM_CLASS_IMPL_WITH(QVProfileMessagesTab, QVProfileTab, describeQVProfileMessagesTab)

// --- texts ----------------------------------------------------------------------------------------

std::string qvmessages::playerCellText(std::uint32_t unread, const std::string& lastMessageDate) {
    // The values are parameters of the texts, never formats of their own.
    if (unread >= 2) return XKLocalizedDynamicString("%1$d new messages!", {Value(static_cast<std::int64_t>(unread))});
    // One unread message has a text of its own, because the counted text is plural: 3 gives "3 new
    // messages!", 1 gives "1 new message!", and 0 falls through to the date of the last message.
    if (unread == 1) return kit::translateString("1 new message!");
    return XKLocalizedDynamicString("Last message %1$s", {Value(lastMessageDate)});
}

// Plain text goes to the selected partner: "hi" with Raven selected becomes "/w Raven hi". A typed
// whisper command names its own target, so it is sent unchanged even when someone else is
// selected. With nobody selected the text also goes out as typed.
std::string qvmessages::outgoingText(const std::string& typed, const std::optional<std::string>& selectedPlayer, bool isWhisperCommand) {
    if (isWhisperCommand || !selectedPlayer) return typed;
    return "/w " + *selectedPlayer + " " + typed;
}

// --- partner cell ---------------------------------------------------------------------------------

void QVProfileMessagesPlayerCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    // The base class runs first, and then the cell adopts its labels into the content view.
    qvAdoptControls(*contentView(), sharedAs<QVProfileMessagesPlayerCell>(), {nameLabel, textLabel});
}

// Stores everything the cell shows, so refreshView() can redraw it without going back to the
// inbox.
void QVProfileMessagesPlayerCell::setPlayerName(const std::string& name, double timestamp, std::uint32_t unread, bool selected) {
    playerName = name;
    unixTimestamp = timestamp;
    unreadMessages = unread;
    isSelected = selected;
    refreshView();
}

void QVProfileMessagesPlayerCell::refreshView() {
    // Selection wins over unread messages, and unread messages win over the inactive look. The
    // local name hides the member, hence this->style below.
    const char* style = isSelected ? kActiveConfiguration : unreadMessages > 0 ? kNewMessagesConfiguration : kInactiveConfiguration;
    // The configuration is switched only when the style changes. The titles are set after it, so
    // they have the last word over any text it brings.
    if (this->style != style) {
        this->style = style;
        setConfigurationName(style);
    }
    if (nameLabel) nameLabel->setTitle(playerName);
    if (textLabel) textLabel->setTitle(qvmessages::playerCellText(unreadMessages, getDateInfoText(unixTimestamp)));
}

std::string QVProfileMessagesPlayerCell::getDateInfoText(double timestamp) const { return dateText(timestamp, dateFormat); }

// --- message cell ---------------------------------------------------------------------------------

void QVProfileMessagesMessageCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVProfileMessagesMessageCell>(), {nameLabel, dateLabel, textLabel});
}

void QVProfileMessagesMessageCell::setChatModel(const std::shared_ptr<QVChatModel>& model) {
    chatModel_ = model;
    refreshView();
}

void QVProfileMessagesMessageCell::refreshView() {
    // Without a model the cell keeps the texts it has.
    if (!chatModel_) return;
    if (nameLabel) nameLabel->setTitle(chatModel_->senderName.value_or(""));
    // The cell names itself as the target for taps on links in the message, and
    // formatRunWasTapped() passes them on to the tab.
    if (textLabel) textLabel->setTitleWithHyperlinks(chatModel_->message, std::dynamic_pointer_cast<XKFormatRunTarget>(shared_from_this()));
    if (dateLabel) dateLabel->setTitle(getDateInfoText(chatModel_->unixTimestamp));
}

std::string QVProfileMessagesMessageCell::getDateInfoText(double timestamp) const { return dateText(timestamp, dateFormat); }

void QVProfileMessagesMessageCell::formatRunWasTapped(XKFormatRun& run) {
    // The target is held weakly, so a tap that comes after the tab is gone does nothing.
    if (auto t = target.lock()) t->formatRunWasTapped(run);
}

// --- tab ------------------------------------------------------------------------------------------

void QVProfileMessagesTab::initWithProfileMenu(const std::shared_ptr<QVProfileMenu>& menu) {
    profileMenu = menu;
    // The observer is given a plain pointer, which the destructor must take back.
    QVKeyboardObserver::sharedInstance()->addDelegate(this);
    // Subscribing needs a shared pointer to the tab, so this method cannot be called from a
    // constructor.
    QVBroadcaster::sharedInstance().addEventListener(&QVProfileMessagesTab::onMessageInboxReceived, sharedAs<QVProfileMessagesTab>(),
                                                     QVMsgMessageInboxReceivedEvent::kType);
}

// Undoes the links made in initWithProfileMenu() and viewDidLoad(), so the keyboard observer, the
// field and the grids no longer call a tab that is gone.
QVProfileMessagesTab::~QVProfileMessagesTab() {
    QVKeyboardObserver::sharedInstance()->removeDelegate(this);
    if (textField) textField->setDelegate({});
    for (const auto& grid : {playersCollectionView, messagesCollectionView})
        if (grid) {
            grid->setDataSource(nullptr);
            grid->setDelegate(nullptr);
        }
}

void QVProfileMessagesTab::viewDidLoad() {
    QVProfileTab::viewDidLoad();
    auto self = sharedAs<QVProfileMessagesTab>();
    qvAdoptControls(*view(), self, {playersCollectionView, messagesCollectionView, messageInputImageView, textField, sendButton});
    for (const auto& grid : {playersCollectionView, messagesCollectionView}) {
        if (!grid) continue;
        // The empty-state label may have no parent yet, and it is added only then, so one already
        // placed stays where it is.
        if (grid->emptyText && !grid->emptyText->superview()) view()->addSubview(grid->emptyText);
        // These pointers share ownership with self but point at the interface part of the tab that
        // each grid needs.
        grid->setDataSource(std::shared_ptr<XKCollectionViewDataSource>(self, this));
        grid->setDelegate(std::shared_ptr<XKCollectionViewDelegate>(self, this));
    }
    if (textField) textField->setDelegate(std::shared_ptr<platform::ui::TextFieldDelegate>(self, this));
    // A snapshot of the partners; onMessageInboxReceived() takes a new one.
    if (auto in = inbox()) players_ = in->getSortedPlayers();
    // The tab starts with nobody selected and an empty history, so the message grid shows its
    // empty text.
    chatHistory_ = QVChatHistory::create();
    selectedPlayer.reset();
    refreshView();
}

bool QVProfileMessagesTab::isMessagesEmptyTextShown() const {
    return messagesCollectionView && messagesCollectionView->emptyText && !messagesCollectionView->emptyText->isHidden();
}

void QVProfileMessagesTab::showMessagesEmptyText(bool shown) {
    if (messagesCollectionView) setShown(messagesCollectionView->emptyText, shown);
}

// Redraws from players_ and chatHistory_ as they stand, so callers update those two first.
void QVProfileMessagesTab::refreshView() {
    if (messagesCollectionView) messagesCollectionView->reloadData();
    showMessagesEmptyText(!chatHistory_ || chatHistory_->count() == 0);
    if (playersCollectionView) {
        playersCollectionView->reloadData();
        setShown(playersCollectionView->emptyText, players_.empty());
    }
    scrollMessagesToBottom();
}

void QVProfileMessagesTab::selectPlayer(const std::string& name) {
    selectedPlayer = name;
    auto in = inbox();
    auto conversation = in ? in->messagesForPlayer(name) : nullptr;
    // A partner with no conversation yet gets an empty history, as when a whisper has just been
    // sent to someone new.
    chatHistory_ = conversation ? conversation : QVChatHistory::create();
    // Marked read before the redraw, because the partner cells ask the inbox for their unread
    // counts while drawing.
    if (in) in->readAllMessagesForPlayer(name);
    refreshView();
}

void QVProfileMessagesTab::scrollMessagesToBottom() {
    if (!messagesCollectionView) return;
    // The grid must know the current count before it is asked to scroll to the last item.
    messagesCollectionView->reloadData();
    const bool empty = !chatHistory_ || chatHistory_->count() == 0;
    showMessagesEmptyText(empty);
    // Items count from zero, so with 5 messages the target is item 4. An empty history would give
    // -1, which is why it is skipped.
    if (!empty)
        messagesCollectionView->scrollToItemAtIndexPath({0, static_cast<int>(chatHistory_->count()) - 1}, platform::ui::ScrollPosition::None,
                                                        false);
}

int QVProfileMessagesTab::numberOfSections(platform::ui::CollectionView& view) {
    // Both grids share this data source, so the view that asks is compared with each grid's inner
    // view. A view that is neither gets no sections.
    const bool ours = (playersCollectionView && playersCollectionView->collectionView().get() == &view) ||
                      (messagesCollectionView && messagesCollectionView->collectionView().get() == &view);
    return ours ? 1 : 0;
}

int QVProfileMessagesTab::numberOfItemsInSection(platform::ui::CollectionView& view, int) {
    if (playersCollectionView && playersCollectionView->collectionView().get() == &view) return static_cast<int>(players_.size());
    if (messagesCollectionView && messagesCollectionView->collectionView().get() == &view)
        return chatHistory_ ? static_cast<int>(chatHistory_->count()) : 0;
    return 0;
}

std::shared_ptr<platform::ui::CollectionViewCell> QVProfileMessagesTab::cellForItem(platform::ui::CollectionView& view,
                                                                                    platform::ui::IndexPath path) {
    // Negative items are turned away before the cast, which would wrap them into huge indexes.
    if (path.item < 0) return nullptr;
    const auto index = static_cast<std::size_t>(path.item);
    if (playersCollectionView && playersCollectionView->collectionView().get() == &view) {
        // A row past the end of the current list gets no cell.
        if (index >= players_.size()) return nullptr;
        auto cell = std::dynamic_pointer_cast<QVProfileMessagesPlayerCell>(
            playersCollectionView->dequeueReusableCellWithClass(QVProfileMessagesPlayerCell::staticClassInfo(), path));
        if (!cell) return nullptr;
        const std::string& name = players_[index];
        auto in = inbox();
        // Date and unread count are read from the inbox at drawing time, while the order of
        // partners comes from the players_ snapshot.
        auto conversation = in ? in->messagesForPlayer(name) : nullptr;
        auto newest = conversation ? conversation->mostRecentChatModel() : nullptr;
        cell->setPlayerName(name, newest ? newest->unixTimestamp : 0, in ? in->unreadMessagesForPlayer(name) : 0,
                            selectedPlayer && *selectedPlayer == name);
        return cell;
    }
    if (messagesCollectionView && messagesCollectionView->collectionView().get() == &view) {
        if (!chatHistory_ || index >= chatHistory_->count()) return nullptr;
        auto cell = std::dynamic_pointer_cast<QVProfileMessagesMessageCell>(
            messagesCollectionView->dequeueReusableCellWithClass(QVProfileMessagesMessageCell::staticClassInfo(), path));
        if (!cell) return nullptr;
        // Set each time, since the cell may be new, and before the model, so that links in the
        // message already have somewhere to send their taps.
        cell->target = std::shared_ptr<XKFormatRunTarget>(sharedAs<QVProfileMessagesTab>(), this);
        cell->setChatModel(chatHistory_->chatModelAtIndex(index));
        return cell;
    }
    return nullptr;
}

// A tap on a partner opens that conversation; a tap on a message opens a dialog about its sender.
void QVProfileMessagesTab::collectionViewDidSelectItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) {
    if (path.item < 0) return;
    const auto index = static_cast<std::size_t>(path.item);
    if (playersCollectionView && playersCollectionView->collectionView().get() == &view) {
        if (index < players_.size()) selectPlayer(players_[index]);
        return;
    }
    if (messagesCollectionView && messagesCollectionView->collectionView().get() == &view) {
        if (!chatHistory_ || index >= chatHistory_->count()) return;
        const auto model = chatHistory_->chatModelAtIndex(index);
        // Sender id and name are optional in the model, and a missing one is passed as empty text.
        QVChatInfoDialog::initWithPlayerId(model->senderId.value_or(""), model->senderName.value_or(""),
                                           qvchat::reportEmailString(*model, "whisper"))
            ->show();
    }
}

void QVProfileMessagesTab::didTapSendButton() {
    // Copied before the next line clears the field.
    const std::string text = textField ? textField->text() : std::string();
    if (textField) textField->setText("");
    auto manager = QVChatManager::sharedInstance();
    if (!manager) return;
    const auto whisper = manager->parseWhisperMessage(text);
    // A player name in the parse result is what marks the text as a whisper command.
    const bool isCommand = !whisper.playerName.empty();
    // The server's echo of a whisper to someone new opens that conversation.
    if (isCommand) switchToPlayer = whisper.playerName;
    // switchToPlayer is set only for commands: text for the selected partner needs no switch, as
    // that conversation is already open.
    manager->sendMessage(qvmessages::outgoingText(text, selectedPlayer, isCommand), std::nullopt);
}

void QVProfileMessagesTab::onMessageInboxReceived(QVMsgMessageInboxReceivedEvent& event) {
    auto in = inbox();
    if (!in) return;
    // A message from the partner on screen counts as read at once, so the redraw below does not
    // flag it as new. An event without a message skips this.
    if (event.chatModel && selectedPlayer && event.chatModel->senderName == *selectedPlayer) in->readAllMessagesForPlayer(*selectedPlayer);
    // Taken before any switch, so that selectPlayer() draws the partner grid from the new list.
    players_ = in->getSortedPlayers();
    if (switchToPlayer) {
        // Copied first, because reset() destroys the stored string. Clearing it makes the switch
        // happen once, and later events leave the selection alone.
        const std::string name = *switchToPlayer;
        switchToPlayer.reset();
        selectPlayer(name);
    }
    refreshView();
}

void QVProfileMessagesTab::formatRunWasTapped(XKFormatRun& run) {
    // The profile menu closes before the link runs, so it does not cover what the link opens.
    if (auto menu = profileMenu.lock()) menu->hide();
    QVHyperlinkAction::runLinkOfRun(run);
}

std::optional<bool> QVProfileMessagesTab::textFieldShouldReturn(platform::ui::TextField& field) {
    // The return key only puts the keyboard away. Sending is left to the button.
    field.resignFirstResponder();
    return false;
}

std::optional<bool> QVProfileMessagesTab::textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                                          const std::string& replacement) {
    // The length limit applies to this tab's own field, and edits in another field are allowed.
    if (!textField || textField->textField().get() != &field) return true;
    // The current length is counted in UTF-16 units, so a character outside the basic plane, such
    // as many emoji, counts as two.
    return qvchat::changeFits(platform::utf16Length(field.text()), range.length, replacement, messageMaxLength);
}

void QVProfileMessagesTab::keyboardWillGoUp(const platform::Notification& n) {
    if (textField) textField->setText("");
    // The layout needs both the bar and the grid; the field and the button are optional and tested
    // one by one.
    if (!isViewLoaded() || !messageInputImageView || !messagesCollectionView) return;
    const auto frame = keyboardFrame(n);
    if (!frame) return;
    // The keyboard's frame is in window coordinates, so its top edge is converted to this view's
    // before any sums.
    const double k = view()->convertFromWindow({frame->x, frame->y}).y;
    // The resting frames are saved only on the first rise. A second notice with the keyboard
    // already up would otherwise save the raised frames as the resting ones. All positions below
    // start from the saved frames, so repeated notices do not add up.
    if (!keyboardDidGoUp_) {
        savedInputFrame_ = messageInputImageView->frame();
        savedGridFrame_ = messagesCollectionView->frame();
        if (textField) savedFieldFrame_ = textField->frame();
        if (sendButton) savedSendFrame_ = sendButton->frame();
    }
    auto input = savedInputFrame_;
    // The bar ends 5 above the keyboard: with the keyboard's top at 400 and a bar 50 high, its y
    // is 345.
    input.y = k - input.height - 5;
    messageInputImageView->setFrame(input);
    // The field and the send button sit on the input bar: they rise with it.
    const double lift = input.y - savedInputFrame_.y;
    // Moved by the same distance as the bar, so the offset between them is kept: a bar going from
    // 700 to 345 lifts by -355, and a field at 710 lands at 355.
    if (textField) textField->setFrame({savedFieldFrame_.x, savedFieldFrame_.y + lift, savedFieldFrame_.width, savedFieldFrame_.height});
    if (sendButton) sendButton->setFrame({savedSendFrame_.x, savedSendFrame_.y + lift, savedSendFrame_.width, savedSendFrame_.height});
    auto grid = savedGridFrame_;
    // The grid keeps its top and shrinks. With the keyboard's top at 400, the grid at 100 and a
    // bar 50 high, it gets 205, ending 40 above the bar. The lower bound prevents a negative
    // height when there is little room.
    grid.height = std::max(0.0, k - grid.y - input.height - 45);
    messagesCollectionView->setFrame(grid);
    // Hidden while things move; scrollMessagesToBottom() decides again once the keyboard has
    // settled.
    showMessagesEmptyText(false);
    keyboardDidGoUp_ = true;
}

void QVProfileMessagesTab::keyboardDidGoUp(const platform::Notification&) {
    // The grid has its smaller height by now, so the last message can be scrolled into view.
    scrollMessagesToBottom();
}

void QVProfileMessagesTab::keyboardWillGoDown(const platform::Notification&) {
    // Without a rise before it there are no saved frames to restore, and applying them would
    // misplace the controls.
    if (!keyboardDidGoUp_ || !messageInputImageView || !messagesCollectionView) return;
    messageInputImageView->setFrame(savedInputFrame_);
    if (textField) textField->setFrame(savedFieldFrame_);
    if (sendButton) sendButton->setFrame(savedSendFrame_);
    messagesCollectionView->setFrame(savedGridFrame_);
    showMessagesEmptyText(false);
    // Cleared so that the next rise saves the resting frames afresh.
    keyboardDidGoUp_ = false;
}

// Shows the empty text again if it is due, and brings the last message into the restored grid.
void QVProfileMessagesTab::keyboardDidGoDown(const platform::Notification&) { scrollMessagesToBottom(); }

void qvRegisterProfileMessagesTab() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        // The list holds pointers because an initializer list cannot hold references.
        for (const platform::ClassInfo* info : {&QVProfileMessagesTab::staticClassInfo(), &QVProfileMessagesPlayerCell::staticClassInfo(),
                                                &QVProfileMessagesMessageCell::staticClassInfo()})
            r.registerClass(*info);
    });
}
