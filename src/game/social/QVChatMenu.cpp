/*
 * Runs the tabbed chat screen. The menu picks the channel of a tab and builds a new view at each
 * selection; the view copies the known history, feeds its table from that copy and shows one
 * message in each cell. Live messages arrive as broadcast events and are inserted into the copy,
 * whereas a history event makes the menu rebuild its tab. Sent text goes to the chat manager.
 * While the keyboard is up, the view moves its input bar and shortens the table, and may raise the
 * whole dialog.
 */
#include "game/social/QVChatMenu.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVNameDialogs.h"
#include "game/menus/QVSupportMenus.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVChatLinks.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVGameCommon.h"
#include "game/social/QVChatInfoDialog.h"
#include "game/social/QVGuildIntroMenu.h"
#include "game/social/QVIgnoreListMenu.h"
#include "game/social/QVMessagesBadgeView.h"
#include "game/social/QVProfileMessagesTab.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVChatTextField.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKFont.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/ui/Keyboard.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Value;

namespace {

// Lives as long as the process and is not written to disk, so a new menu opens on the last tab but
// a new run starts at 0.
std::int32_t& remembered() {
    static std::int32_t tab = 0;
    return tab;
}

std::shared_ptr<QVConnectionManager> connection() {
    auto game = QVGameCommon::sharedInstance();
    return game ? game->connectionManager() : nullptr;
}

std::optional<std::string> channelForTab(std::int32_t tab) {
    // Null here also stands for a missing connection; for the world and guild tabs the view then
    // shows its notice instead of a table.
    auto c = connection();
    if (!c) return std::nullopt;
    switch (tab) {
        case qvchat::kWorld: return c->chatWorldChannel();
        case qvchat::kGuild: return c->chatGuildChannel();
        default: return c->chatPrivateChannel();
    }
}

std::string valueText(const Value& v) {
    if (v.isString()) return v.string();
    // Integers are printed directly and keep every digit. Other numbers lose their fraction, so
    // 12.7 gives "12".
    if (v.isInteger()) return std::to_string(v.intValue());
    if (v.isNumber()) {
        const double d = v.doubleValue();
        // Casting a double that does not fit is undefined, so huge, infinite and NaN values give
        // empty text instead.
        return std::isfinite(d) && std::fabs(d) < 9e15 ? std::to_string(static_cast<std::int64_t>(d)) : std::string();
    }
    return {};
}

// The keyboard's final frame from its notification, in window coordinates.
std::optional<platform::Rect> keyboardFrame(const platform::Notification& n) {
    const Value* f = n.userInfo.find(platform::ui::kKeyboardFrameEndUserInfoKey);
    if (!f || !f->isDictionary()) return std::nullopt;
    const auto& d = f->dictionary();
    const auto num = [&](const char* key) {
        const Value* v = d.find(key);
        // A coordinate the notification lacks counts as 0 and does not reject the whole frame.
        return v ? v->doubleValue() : 0.0;
    };
    return platform::Rect{num("x"), num("y"), num("width"), num("height")};
}

void describeQVChatViewCell(platform::ClassInfo& i) {
    using C = QVChatViewCell;
    XK_PROPERTY(i, C, headerLabel);
    XK_PROPERTY(i, C, messageLabel);
    XK_PROPERTY(i, C, timeLabel);
    i.addProperty(xk::wrappedProperty("messageConstrainSize", &C::messageConstrainSize));
}

void describeQVChatView(platform::ClassInfo& i) {
    using V = QVChatView;
    XK_PROPERTY(i, V, textField);
    XK_PROPERTY(i, V, chatInputImageView);
    XK_PROPERTY(i, V, chatTableView);
    XK_PROPERTY(i, V, noGuildLabel);
    XK_PROPERTY(i, V, sendButton);
    XK_PROPERTY(i, V, messageMaxLength);
    XK_PROPERTY(i, V, messageDefaultFont);
    i.addProperty(xk::wrappedProperty("messageConstrainSize", &V::messageConstrainSize));
    i.addProperty(xk::wrappedProperty("messageOffset", &V::messageOffset));
    i.addMethod("didTapSendButton:", platform::bindMethod(&V::didTapSendButton));
}

void describeQVChatMenu(platform::ClassInfo& i) {
    using M = QVChatMenu;
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, worldChatButton);
    XK_PROPERTY(i, M, guildChatButton);
    XK_PROPERTY(i, M, privateChatButton);
    i.addMethod("didTapWorldChatTabButton:", platform::bindMethod(&M::didTapWorldChatTabButton));
    i.addMethod("didTapGuildChatTabButton:", platform::bindMethod(&M::didTapGuildChatTabButton));
    i.addMethod("didTapPrivateChatTabButton:", platform::bindMethod(&M::didTapPrivateChatTabButton));
    i.addMethod("selectTab:", [](platform::Object& self, const std::vector<Value>& a) {
        // Without an argument this passes -1, which selectTab takes as no choice.
        if (auto* m = dynamic_cast<M*>(&self)) m->selectTab(static_cast<std::int32_t>(a.empty() ? -1 : a[0].intValue(-1)));
        return Value();
    });
    i.addMethod("beginInputWithMessage:", [](platform::Object& self, const std::vector<Value>& a) {
        if (auto* m = dynamic_cast<M*>(&self); m && !a.empty() && a[0].isString()) m->beginInputWithMessage(a[0].string());
        return Value();
    });
    // Openers that make the menu by class name give the tab and the prepared message with this.
    i.addMethod("initWithChatViewType:message:", [](platform::Object& self, const std::vector<Value>& a) {
        auto* m = dynamic_cast<M*>(&self);
        if (!m) return Value();
        // Here -1 makes setUp leave the remembered tab as it is.
        const auto tab = static_cast<std::int32_t>(a.empty() ? -1 : a[0].intValue(-1));
        std::optional<std::string> message;
        if (a.size() > 1 && a[1].isString()) message = a[1].string();
        m->setUp(tab, message);
        return Value(m->shared_from_this());
    });
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* d = dynamic_cast<M*>(&self);
        return d ? Value(std::static_pointer_cast<platform::Object>(d->debugCloneDialog())) : Value();
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVChatViewCell, XKTableViewCell, describeQVChatViewCell)
PLATFORM_CLASS_IMPL_WITH(QVChatView, XKViewController, describeQVChatView)
PLATFORM_CLASS_IMPL_WITH(QVChatMenu, XKDialog, describeQVChatMenu)

// --- helpers --------------------------------------------------------------------------------------

std::int32_t qvchat::rememberedTab() { return remembered(); }
void qvchat::setRememberedTab(std::int32_t tab) { remembered() = tab; }

// Tells whether an edit keeps the text within maxLength, counted in UTF-16 units, so a character
// outside the basic plane counts as two. With 8 units, 3 of them replaced and a limit of 10, 5 are
// kept: a replacement of 5 fits and one of 6 does not.
bool qvchat::changeFits(std::size_t currentLength, std::size_t rangeLength, const std::string& replacement, std::size_t maxLength) {
    // The sizes are unsigned, so a range longer than the text would wrap to a huge number without
    // this test.
    const std::size_t kept = currentLength > rangeLength ? currentLength - rangeLength : 0;
    return kept + platform::utf16Length(replacement) <= maxLength;
}

// Replaces control characters and Unicode line breaks with spaces, working on the UTF-8 bytes.
// "a\nb" becomes "a b", and a CR LF pair becomes two spaces. A sequence of several bytes shrinks
// to one space, so the output never outgrows the reserved size.
std::string qvchat::singleLine(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // Bytes of multi-byte UTF-8 characters are all 0x80 or higher, so this test cannot hit
        // part of one.
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
            out += ' ';  // the C1 controls, the next-line character among them
            // Skips the second byte of the pair; copied alone it would leave broken UTF-8. The
            // branch below skips two for the same reason.
            ++i;
        } else if (c == 0xE2 && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(value[i + 2]) == 0xA8 || static_cast<unsigned char>(value[i + 2]) == 0xA9)) {
            out += ' ';  // the line and paragraph separators
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Builds the text that accompanies an abuse report: the default e-mail lines with the message's
// details put in after the first.
std::string qvchat::reportEmailString(const QVChatModel& model, const std::string& channel) {
    auto lines = RGEmailViewController::defaultEmailInfoArray();
    // Each value passes through singleLine, so a message containing a line break cannot start a
    // line that reads like another field.
    const auto line = [](const char* label, const std::string& value) { return std::string(label) + ": " + singleLine(value) + "\n"; };
    const std::vector<std::string> inserted = {
        line("Body", model.message),
        line("Channel", channel),
        line("Abuser ID", model.senderId.value_or("")),
        line("Abuser Name", model.senderName.value_or("")),
        line("Msg Created Time", QVUtilsCommon::stringFromDate(platform::Date::fromUnix(model.unixTimestamp))),
        line("Msg ID", valueText(model.msgId)),
    };
    // begin() + 1 is valid only when there is a first line; for an empty list the details become
    // the whole text.
    const auto at = lines.empty() ? lines.end() : lines.begin() + 1;
    lines.insert(at, inserted.begin(), inserted.end());
    return RGEmailViewController::emailStringFromArray(lines);
}

// --- cell -----------------------------------------------------------------------------------------

std::shared_ptr<QVChatViewCell> QVChatViewCell::create() {
    auto cell = make<QVChatViewCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // The configuration comes before the adoption below, which takes the label pointers as they
    // are at that moment.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->headerLabel, cell->messageLabel, cell->timeLabel});
    return cell;
}

void QVChatViewCell::setChatModel(const std::shared_ptr<QVChatModel>& model) {
    chatModel_ = model;
    // A null model is remembered, but the labels keep what they showed.
    if (!model) return;
    if (headerLabel) {
        // Cells are reused for other rows, and without this the new name would be added after the
        // old one.
        headerLabel->removeFormatRuns();
        nameTextRun = XKTextRun::create(model->displayName(), model->labelColor());
        headerLabel->addFormatRun(nameTextRun);
    }
    // The cell is the target of the message's links, so a tap on one comes back through
    // formatRunWasTapped.
    if (messageLabel)
        messageLabel->setTitleWithHyperlinks(model->message, std::dynamic_pointer_cast<XKFormatRunTarget>(shared_from_this()),
                                             {messageConstrainSize.width, messageConstrainSize.height});
    if (timeLabel) timeLabel->setTitle(model->displayedTimestamp());
}

void QVChatViewCell::formatRunWasTapped(XKFormatRun& run) { QVHyperlinkAction::runLinkOfRun(run); }

// --- view -----------------------------------------------------------------------------------------

std::shared_ptr<QVChatView> QVChatView::initWithChannel(const std::optional<std::string>& channel, std::int32_t type,
                                                        const std::optional<std::string>& message,
                                                        const std::shared_ptr<QVChatViewProtocol>& delegate) {
    auto v = create();
    v->chatChannel = channel;
    v->initialMessage = message;
    v->delegate = delegate;
    // The view's own copy: it keeps every line it showed while it lives.
    v->chatHistory_ = QVChatHistory::create();
    if (auto manager = QVChatManager::sharedInstance()) {
        // A channel without known history leaves the empty one made above, so the pointer is set
        // in either case.
        if (channel)
            if (auto h = manager->chatHistoryForChannel(*channel)) v->chatHistory_ = QVChatHistory::initWithChatHistory(h);
        // The inbox is merged whatever the tab, so private messages also appear among the world
        // and guild lines.
        if (auto inbox = manager->inboxMessagesHistory()) v->chatHistory_->mergeWithChatHistory(inbox);
    }
    v->type = type;
    v->autoscroll = true;
    // The observer is given a plain pointer, which the destructor has to take back.
    QVKeyboardObserver::sharedInstance()->addDelegate(v.get());
    auto& b = QVBroadcaster::sharedInstance();
    b.addEventListener(&QVChatView::onChatReceived, v, QVMsgChatReceivedEvent::kType);
    b.addEventListener(&QVChatView::onMessageInboxReceived, v, QVMsgMessageInboxReceivedEvent::kType);
    return v;
}

// The field and the table can outlive the view if something else holds them, so their links back
// to it are cleared along with the observer's pointer.
QVChatView::~QVChatView() {
    QVKeyboardObserver::sharedInstance()->removeDelegate(this);
    if (textField) textField->setDelegate({});
    if (chatTableView) {
        chatTableView->setDataSource(nullptr);
        chatTableView->setDelegate(nullptr);
    }
}

void QVChatView::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVChatView>();
    // A view made by class name has not passed through initWithChannel and has no history yet.
    if (!chatHistory_) chatHistory_ = QVChatHistory::create();
    qvAdoptControls(*view(), self, {chatTableView, chatInputImageView, textField, sendButton, noGuildLabel});
    if (chatTableView) {
        // The empty text belongs to the table but is placed beside it, unless it already has a
        // parent.
        if (chatTableView->emptyText && !chatTableView->emptyText->superview()) view()->addSubview(chatTableView->emptyText);
        // These pointers share ownership with self while pointing at one of its base interfaces.
        chatTableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        chatTableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    }
    if (textField) textField->setDelegate(std::shared_ptr<platform::ui::TextFieldDelegate>(self, this));
    setShown(noGuildLabel, false);
    // World and guild chat need a channel. Without one the table and input are hidden, a notice
    // takes their place and the rest of the setup is skipped. The private tab goes on, as its
    // lines come from the inbox.
    if (type != qvchat::kPrivate && (!chatChannel || chatChannel->empty())) {
        for (const auto& v : std::vector<std::shared_ptr<platform::ui::View>>{textField, chatInputImageView, chatTableView, sendButton})
            setShown(v, false);
        if (chatTableView) setShown(chatTableView->emptyText, false);
        if (noGuildLabel) {
            noGuildLabel->setTitle(kit::translateString(type == qvchat::kWorld ? "World chat is currently down." : "You are not in an alliance."));
            noGuildLabel->setHidden(false);
        }
        return;
    }
    if (type == qvchat::kPrivate)
        if (auto manager = QVChatManager::sharedInstance()) manager->chatInbox()->readAllMessages();
    // Only puts the prepared text in place; beginInputWithMessage is the call that also asks for
    // the keyboard.
    if (initialMessage && textField) textField->setText(*initialMessage);
    refreshView();
}

bool QVChatView::isEmptyTextShown() const { return chatTableView && chatTableView->emptyText && !chatTableView->emptyText->isHidden(); }

void QVChatView::showEmptyTextIfNeeded() {
    // Only the private tab shows this text; an empty world or guild list stays blank.
    if (chatTableView) setShown(chatTableView->emptyText, type == qvchat::kPrivate && chatHistory_ && chatHistory_->count() == 0);
}

void QVChatView::beginInputWithMessage(const std::string& message) {
    if (!textField) return;
    // Replaces whatever was typed so far.
    textField->setText(message);
    if (auto f = textField->textField()) f->becomeFirstResponder();
}

void QVChatView::refreshView() {
    if (!chatTableView) return;
    chatTableView->reloadData();
    showEmptyTextIfNeeded();
    // With autoscroll off the reader has moved away from the end, and a new message must not pull
    // the list down.
    if (autoscroll) scrollTableToBottom();
}

void QVChatView::scrollTableToBottom() {
    // Set before the early return, so an empty list follows its first message once one arrives.
    autoscroll = true;
    if (!chatTableView || !chatHistory_ || chatHistory_->count() == 0) return;
    // Some callers come here without refreshView, and the table must know the current row count
    // before it is asked for the last row.
    chatTableView->reloadData();
    // The last row's end in view: in a list lower than that row, its last line rather than its header.
    chatTableView->scrollToRow(platform::ui::IndexPath(0, static_cast<int>(chatHistory_->count()) - 1), platform::ui::ScrollPosition::Bottom,
                               false);
}

// Decides after a scroll whether the list follows new messages: only if the newest one is among
// the visible cells. With five messages that is row 4. The comparison goes by the cell's model, as
// a cell here does not know its row.
void QVChatView::updateAutoscroll() {
    if (!chatHistory_ || chatHistory_->count() == 0) {
        autoscroll = true;
        return;
    }
    const int last = static_cast<int>(chatHistory_->count()) - 1;
    bool atEnd = false;
    if (chatTableView)
        for (const auto& c : chatTableView->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<QVChatViewCell>(c); cell && cell->chatModel() == chatHistory_->chatModelAtIndex(last))
                atEnd = true;
    autoscroll = atEnd;
    // When only part of the last row is visible, this brings its end into view.
    if (atEnd) scrollTableToBottom();
}

// Stops following for as long as a finger moves the list, so arriving messages do not shift it
// under the reader.
void QVChatView::scrollViewWillBeginDragging(platform::ui::ScrollView&) { autoscroll = false; }
void QVChatView::scrollViewDidEndDragging(platform::ui::ScrollView&, bool) { updateAutoscroll(); }
// Checked again here because after release the list may glide on and rest somewhere else.
void QVChatView::scrollViewDidEndDecelerating(platform::ui::ScrollView&) { updateAutoscroll(); }

void QVChatView::onChatReceived(QVMsgChatReceivedEvent& event) {
    const auto& model = event.chatModel;
    if (!model || !chatHistory_) return;
    // Private messages are taken by every tab. Others need a channel on both sides and an exact
    // match, so a view without a channel drops them.
    if (!model->isPrivateMessage() && !(chatChannel && model->channel && *model->channel == *chatChannel)) return;
    chatHistory_->insertChatModel(model);
    refreshView();
}

void QVChatView::onMessageInboxReceived(QVMsgMessageInboxReceivedEvent& event) {
    if (!event.chatModel || !chatHistory_) return;
    // Inbox messages are inserted without a channel check, in line with the merge done when the
    // view was made.
    chatHistory_->insertChatModel(event.chatModel);
    refreshView();
}

int QVChatView::numberOfRowsInSection(platform::ui::TableView&, int) {
    return chatHistory_ ? static_cast<int>(chatHistory_->count()) : 0;
}

std::optional<double> QVChatView::heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    // Rows outside the history get no height of their own, which also keeps the lookup below
    // within bounds.
    if (!chatHistory_ || path.row() < 0 || static_cast<std::size_t>(path.row()) >= chatHistory_->count()) return std::nullopt;
    const auto model = chatHistory_->chatModelAtIndex(path.row());
    // The row's text as its cell draws it: the cell's font, bounds and link texts.
    if (!sizingCell_) sizingCell_ = QVChatViewCell::create();
    if (sizingCell_->messageLabel) {
        // The label is sized by setting the message, so its frame may be read only afterwards. A
        // label 40 high with an offset of 18 gives a row of 58. The sizing cell is kept for later
        // rows and never enters the table.
        sizingCell_->setChatModel(model);
        return sizingCell_->messageLabel->frame().height + messageOffset.height;
    }
    // Used only when the cell has no message label: the plain text is then measured with the
    // configured font or, failing that, Helvetica 22, which is made once and kept.
    if (!messageDefaultFont) messageDefaultFont = std::make_shared<XKFont>("Helvetica", 22);
    const auto size = XKLabel::constrainedSizeForMessage(model->plainText(), {messageConstrainSize.width, messageConstrainSize.height},
                                                         *messageDefaultFont);
    return size.height + messageOffset.height;
}

std::shared_ptr<platform::ui::TableViewCell> QVChatView::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    // A reused cell still carries its former message until setChatModel overwrites it.
    auto cell = std::dynamic_pointer_cast<QVChatViewCell>(table.dequeueReusableCell(QVChatViewCell::kIdentifier));
    if (!cell) cell = QVChatViewCell::create();
    if (chatHistory_ && path.row() >= 0 && static_cast<std::size_t>(path.row()) < chatHistory_->count())
        cell->setChatModel(chatHistory_->chatModelAtIndex(path.row()));
    return cell;
}

void QVChatView::didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    if (!chatHistory_ || path.row() < 0 || static_cast<std::size_t>(path.row()) >= chatHistory_->count()) return;
    const auto model = chatHistory_->chatModelAtIndex(path.row());
    // The report is built from the tapped message itself, so the card complains about exactly that
    // line.
    const std::string report = qvchat::reportEmailString(*model, chatChannel.value_or(""));
    // A message without a sender id passes an empty one, for which the card sends no request.
    QVChatInfoDialog::initWithPlayerId(model->senderId.value_or(""), model->senderName.value_or(""), report)->show();
}

void QVChatView::didTapSendButton() {
    auto props = QVSharedGameProperties::sharedInstance();
    auto player = QVPlayerCommon::localPlayerCommon();
    // A player still using the default name is asked to change it first. The typed text stays in
    // the field, and the keyboard is put away.
    if (props && props->enableForceNameChange && player && player->isDefaultName()) {
        QVShouldChangeNameDialog::create()->show();
        if (textField)
            if (auto f = textField->textField()) f->resignFirstResponder();
        return;
    }
    // Read before the field is cleared on the next line; the field is emptied whatever becomes of
    // the sending.
    const std::string text = textField ? textField->text() : std::string();
    if (textField) textField->setText("");
    // The delegate hears of the message before the manager gets it.
    if (auto d = delegate.lock()) d->willSendChatMessage();
    if (auto manager = QVChatManager::sharedInstance()) manager->sendMessage(text, chatChannel);
    // Sending returns the list to its end, even if the player had scrolled up to read.
    autoscroll = true;
    refreshView();
}

std::optional<bool> QVChatView::textFieldShouldReturn(platform::ui::TextField& field) {
    // The return key only closes the keyboard; sending is left to the button.
    field.resignFirstResponder();
    return false;
}

std::optional<bool> QVChatView::textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                                const std::string& replacement) {
    // Fields other than the view's own are not limited here.
    if (!textField || textField->textField().get() != &field) return true;
    return qvchat::changeFits(platform::utf16Length(field.text()), range.length, replacement, messageMaxLength);
}

// Fits the input bar and the table above the keyboard. It may be called again while the keyboard
// is up, for example when its height changes; the positions are then worked out anew from the
// saved frames and do not add up.
void QVChatView::keyboardWillGoUp(const platform::Notification& n) {
    if (!isViewLoaded() || !chatInputImageView || !chatTableView) return;
    const auto frame = keyboardFrame(n);
    if (!frame) return;
    setShown(chatTableView->emptyText, false);
    // The frames are saved only on the first call; later ones would save positions that have
    // already moved and make them the resting place.
    if (!keyboardIsVisible_) {
        savedInputFrame_ = chatInputImageView->frame();
        savedTableFrame_ = chatTableView->frame();
        if (textField) savedFieldFrame_ = textField->frame();
        if (sendButton) savedSendFrame_ = sendButton->frame();
        riseOverKeyboard(frame->y);
    }
    // Converted after the dialog has risen, because the result depends on where the view now
    // stands in the window.
    const double k = view()->convertFromWindow({frame->x, frame->y}).y;
    auto input = savedInputFrame_;
    // For a bar at y 400 and 50 high with the keyboard top at 300, this gives min(400, 250) = 250.
    // With the top at 500 it gives 400, so the bar never sinks below its own place.
    input.y = std::min(savedInputFrame_.y, k - input.height);
    chatInputImageView->setFrame(input);
    // The field and the send button sit on the input bar: they rise with it.
    const double lift = input.y - savedInputFrame_.y;
    if (textField) textField->setFrame({savedFieldFrame_.x, savedFieldFrame_.y + lift, savedFieldFrame_.width, savedFieldFrame_.height});
    if (sendButton) sendButton->setFrame({savedSendFrame_.x, savedSendFrame_.y + lift, savedSendFrame_.width, savedSendFrame_.height});
    auto table = savedTableFrame_;
    // The table keeps its top and loses height from below. It never grows past its saved height,
    // and the outer bound stops a negative height when there is no room.
    table.height = std::max(0.0, std::min(savedTableFrame_.height, input.y - kTableGapOverInput - table.y));
    chatTableView->setFrame(table);
    chatTableView->setContentSize({table.width, table.height});
    scrollTableToBottom();
    // Set last, since the saving above depends on it still being false on the first call.
    keyboardIsVisible_ = true;
}

void QVChatView::riseOverKeyboard(double keyboardTop) {
    // On a phone the keyboard takes half the screen: the whole dialog rises, at most to the top
    // of the screen, so that the list keeps room above the input bar.
    auto menu = std::dynamic_pointer_cast<XKViewController>(delegate.lock());
    // The dialog is found through the delegate. If that is no view controller with a loaded view
    // inside a parent, nothing rises here and the bar alone makes room.
    auto dialog = menu && menu->isViewLoaded() ? menu->view() : nullptr;
    auto outer = dialog ? dialog->superview() : nullptr;
    // Forgets an earlier dialog, so that keyboardWillGoDown does not put a frame back that this
    // call never saved.
    risenDialog_.reset();
    if (!outer) return;
    const double inputBottom = view()->convertToWindow({0, savedInputFrame_.y + savedInputFrame_.height}).y;
    const double top = dialog->convertToWindow({0, 0}).y;
    // All three values are in window coordinates. With the bar's bottom at 700, the keyboard at
    // 450 and the dialog's top at 100, 250 are wanted but only 100 granted; the remaining 150 come
    // from moving the bar inside the dialog.
    const double lift = std::clamp(inputBottom - keyboardTop, 0.0, std::max(0.0, top));
    if (lift <= 0) return;
    // The size of one window point in the parent's own units. If the parent is drawn at half size
    // this is 2, and a lift of 100 points moves the frame by 200.
    const double perPoint = outer->convertFromWindow({0, 1}).y - outer->convertFromWindow({0, 0}).y;
    savedDialogFrame_ = dialog->frame();
    dialog->setFrame({savedDialogFrame_.x, savedDialogFrame_.y - lift * perPoint, savedDialogFrame_.width, savedDialogFrame_.height});
    risenDialog_ = dialog;
}

// Puts back the frames saved by keyboardWillGoUp. Without a matching rise there is nothing valid
// to restore, so the call is ignored.
void QVChatView::keyboardWillGoDown(const platform::Notification&) {
    if (!keyboardIsVisible_ || !chatInputImageView || !chatTableView) return;
    setShown(chatTableView->emptyText, false);
    // The dialog is held weakly and may be gone by now; its frame is then skipped.
    if (auto dialog = risenDialog_.lock()) dialog->setFrame(savedDialogFrame_);
    risenDialog_.reset();
    chatInputImageView->setFrame(savedInputFrame_);
    if (textField) textField->setFrame(savedFieldFrame_);
    if (sendButton) sendButton->setFrame(savedSendFrame_);
    chatTableView->setFrame(savedTableFrame_);
    chatTableView->setContentSize({savedTableFrame_.width, savedTableFrame_.height});
    scrollTableToBottom();
    keyboardIsVisible_ = false;
}

// --- menu -----------------------------------------------------------------------------------------

std::shared_ptr<QVChatMenu> QVChatMenu::initWithChatViewType(std::int32_t type, const std::optional<std::string>& message) {
    auto m = std::make_shared<QVChatMenu>();
    // Cannot move into the constructor: setUp registers the menu by shared pointer, which exists
    // only once make_shared has returned.
    m->setUp(type, message);
    return m;
}

// May be called repeatedly: later calls update the tab and the message but do not register again,
// as a second registration would rebuild the tab twice for each event.
void QVChatMenu::setUp(std::int32_t type, const std::optional<std::string>& message) {
    if (type != -1) qvchat::setRememberedTab(type);
    initialMessage = message;
    if (listening_) return;
    listening_ = true;
    auto self = sharedAs<QVChatMenu>();
    auto& b = QVBroadcaster::sharedInstance();
    b.addEventListener(&QVChatMenu::onChatHistoryReceived, self, QVMsgChatHistoryReceivedEvent::kType);
    b.addEventListener(&QVChatMenu::onMessageInboxHistoryReceived, self, QVMsgMessageInboxHistoryReceivedEvent::kType);
}

void QVChatMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVChatMenu>();
    // Covers a menu made by class name whose initializer was not called; -1 and its own message
    // leave both settings as they are.
    if (!listening_) setUp(-1, initialMessage);
    qvAdoptControls(*view(), self, {wrapperView, buttonBar, worldChatButton, guildChatButton, privateChatButton});
    // Buttons already in the bar are kept. Their order has to follow the tab numbers, because the
    // tab is used directly as the selected index.
    if (buttonBar && buttonBar->buttons().empty())
        for (const auto& b : {worldChatButton, guildChatButton, privateChatButton})
            if (b) buttonBar->addButton(b);
    auto props = QVSharedGameProperties::sharedInstance();
    // Only the button is hidden; selectTab still accepts the private tab.
    if (privateChatButton) privateChatButton->setHidden(!(props && props->enableChatWhisper));
    const std::int32_t tab = qvchat::rememberedTab();
    if (buttonBar) buttonBar->setSelectedIndex(tab);
    selectTab(tab);
}

// Builds a new view even for the tab already shown, and the history handlers rely on that. -1
// means no choice and returns silently, while other numbers out of range are logged.
void QVChatMenu::selectTab(std::int32_t tab) {
    if (tab == -1) return;
    if (tab < qvchat::kWorld || tab > qvchat::kPrivate) {
        platform::logInfo("Chat tab %d ignored", tab);
        return;
    }
    selectedTabIndex = tab;
    qvchat::setRememberedTab(tab);
    if (buttonBar) buttonBar->setSelectedIndex(tab);
    // The prepared message is given to every view built, not just the first.
    auto view = QVChatView::initWithChannel(channelForTab(tab), tab, initialMessage,
                                            std::static_pointer_cast<QVChatViewProtocol>(sharedAs<QVChatMenu>()));
    if (wrapperView) {
        // The former view is taken out before the wrapper gets the new one, or both could remain
        // on screen.
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        wrapperView->setWrappedView(view->view());
    }
    // The wrapper is given only the view, so this member keeps its controller alive. Assigning it
    // also releases the menu's hold on the former one.
    selectedTab = view;
}

void QVChatMenu::beginInputWithMessage(const std::string& message) {
    // Does nothing until a tab has been selected.
    if (selectedTab) selectedTab->beginInputWithMessage(message);
}

// A view copies its history when it is made, so a history that arrives later is shown by building
// the tab again.
void QVChatMenu::onChatHistoryReceived(QVEvent&) { selectTab(selectedTabIndex); }
void QVChatMenu::onMessageInboxHistoryReceived(QVEvent&) { selectTab(selectedTabIndex); }

void QVChatMenu::show() {
    // Joins the menu stack before it is shown; hide takes it off again.
    QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), true, QVHUDStack::kMenuStack);
    XKDialog::show();
}

void QVChatMenu::hide() {
    auto self = sharedAs<QVChatMenu>();  // the HUD and the stack may hold the last references
    if (auto hud = QVBaseHUD::sharedInstance()) hud->chatMenuClosed();
    QVHUDStack::sharedInstance()->removeDialog(self);
    // The base class comes last, after the HUD and the stack have let go; `self` keeps the object
    // alive up to here.
    XKDialog::hide();
}

std::optional<bool> QVChatMenu::textFieldShouldReturn(platform::ui::TextField&) {
    // For a field that has the menu itself as delegate, the return key closes the whole menu,
    // unlike the chat view's own field.
    hide();
    return true;
}

// Has to run before any of these screens is made by class name. The once flags let it be called
// repeatedly without registering the classes again.
void qvRegisterChatScreens() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVChatMenu::staticClassInfo(), &QVChatView::staticClassInfo(), &QVChatViewCell::staticClassInfo()})
            r.registerClass(*info);
    });
    static std::once_flag badge;
    std::call_once(badge, [] { platform::ClassRegistry::shared().registerClass(QVMessagesBadgeView::staticClassInfo()); });
    qvRegisterChatInfoDialog();
    qvRegisterIgnoreListMenu();
    qvRegisterProfileMessagesTab();
    qvRegisterGuildIntroMenus();
}
