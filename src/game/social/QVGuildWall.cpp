/*
 * Drives the guild wall and the join request list, each as a table whose rows come from a list
 * held by the tab or its guild. User actions go out as guild commands with the tab or cell as
 * delegate. A wall reply carries the list of posts and replaces the tab's copy, while an answered
 * join request triggers a reload of the player's guild, and a changed guild reaches the tabs
 * through guildChanged. Cells are built on demand, reused, and refilled for the row they show. The
 * controls are pointers that may be empty, so they are tested before use.
 */
#include "game/social/QVGuildWall.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVGuild.h"
#include "game/session/QVChatLinks.h"
#include "game/session/QVGameCommon.h"
#include "game/social/QVGuildMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVTextField.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFont.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/ui/Keyboard.h"

using platform::Value;

namespace {

// Publishes the cell's controls and tap handler by name. The handler's key is plain text, so the
// compiler can't check it against whatever looks it up: renaming the method here does not rename
// the key.
void describeMessagesCell(platform::ClassInfo& i) {
    using C = QVGuildMessagesCell;
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, messageLabel);
    XK_PROPERTY(i, C, timeAgoLabel);
    XK_PROPERTY(i, C, deleteButton);
    i.addMethod("didTapDeleteButton:", platform::bindMethod(&C::didTapDeleteButton));
}

void describeMessages(platform::ClassInfo& i) {
    using T = QVGuildMessagesTab;
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, textField);
    XK_PROPERTY(i, T, blockingView);
    XK_PROPERTY(i, T, postButton);
    i.addMethod("didTapPostButton:", platform::bindMethod(&T::didTapPostButton));
}

void describeRequestCell(platform::ClassInfo& i) {
    using C = QVGuildRequestCell;
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, townsLabel);
    XK_PROPERTY(i, C, powerLabel);
    XK_PROPERTY(i, C, acceptButton);
    XK_PROPERTY(i, C, rejectButton);
    i.addMethod("didTapAcceptButton:", platform::bindMethod(&C::didTapAcceptButton));
    i.addMethod("didTapRejectButton:", platform::bindMethod(&C::didTapRejectButton));
}

// The two method keys match those of the request cell but belong to another class: here they reach
// the handlers that act on the whole list, in the cell those for a single player.
void describeRequests(platform::ClassInfo& i) {
    using T = QVGuildRequestsTab;
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, acceptAllButton);
    XK_PROPERTY(i, T, rejectAllButton);
    XK_PROPERTY(i, T, attackPointsLabel);
    i.addMethod("didTapAcceptButton:", platform::bindMethod(&T::didTapAcceptButton));
    i.addMethod("didTapRejectButton:", platform::bindMethod(&T::didTapRejectButton));
}

// Built on first use and then shared. Both the input check and the cell layout measure with it, so
// a change of font or size moves both together.
const XKFont& wallFont() {
    static const XKFont font("EurostileBold", 22);
    return font;
}

// Post ages should be taken against the server's clock, as a wrongly set device clock would shift
// them. The device's time is only the fallback for when there is no timer manager.
double serverNow() {
    if (auto timers = QVTimerManager::timerManager()) return timers->serverTime().unixTime();
    return platform::Clock::shared()->wallTime();
}

// No delegate is passed, so the caller hears nothing back from the load itself. The tabs take up
// new guild data in guildChanged.
void reloadWallGuild() { QVLoadPlayerGuildCommand::loadPlayerGuildWithDelegate(nullptr); }

}  // namespace

// Each class is tied to its describe function above; qvRegisterGuildWall then hands the resulting
// class infos to the registry.
PLATFORM_CLASS_IMPL_WITH(QVGuildMessagesCell, QVTableViewCell, describeMessagesCell)
PLATFORM_CLASS_IMPL_WITH(QVGuildMessagesTab, XKViewController, describeMessages)
PLATFORM_CLASS_IMPL_WITH(QVGuildRequestCell, XKTableViewCell, describeRequestCell)
PLATFORM_CLASS_IMPL_WITH(QVGuildRequestsTab, XKViewController, describeRequests)

// --- rules ----------------------------------------------------------------------------------------

bool qvguild::wallInputFits(const std::string& current, std::size_t rangeLength, const std::string& replacement) {
    // The height limit counts lines of the wall's assumed line height: our substitute font sets its
    // lines taller, which would leave room for one line where two are meant to fit.
    const auto size = XKLabel::constrainedSizeForMessage(current + replacement, {920, 100}, wallFont());
    const double line = XKLabel::constrainedSizeForMessage("X", {920, 100}, wallFont()).height;
    // Rounding absorbs small differences between the height of a block and a whole number of
    // lines. A line height of zero gives zero lines, which avoids the division and leaves the
    // length check to decide.
    const double lines = line > 0 ? std::round(size.height / line) : 0;
    if (lines * kWallLineHeight > kMaxWallPostHeight) return false;
    const std::size_t length = platform::utf16Length(current), added = platform::utf16Length(replacement);
    // Clamped so that the unsigned subtraction below can't wrap when the range is longer than the
    // text. With 198 units present, replacing 3 by 5 gives 198 + 5 - 3 = 200, which is just
    // allowed.
    const std::size_t removed = std::min(rangeLength, length);
    return length + added - removed <= kMaxWallPostLength;
}

bool qvguild::wallPostAllowed(const std::string& text) {
    return !qvlinks::containsServerLinkMarkup(text);
}

// --- keyboard -------------------------------------------------------------------------------------

QVGuildTableKeyboardFit::QVGuildTableKeyboardFit(std::weak_ptr<platform::ui::View> table) : table_(std::move(table)) {
    // The observer is given this object's address, so the destructor must take it out again, or a
    // later keyboard notice would go to a destroyed object.
    QVKeyboardObserver::sharedInstance()->addDelegate(this);
}

QVGuildTableKeyboardFit::~QVGuildTableKeyboardFit() { QVKeyboardObserver::sharedInstance()->removeDelegate(this); }

void QVGuildTableKeyboardFit::keyboardWillGoUp(const platform::Notification& n) {
    auto table = table_.lock();
    const Value* f = n.userInfo.find(platform::ui::kKeyboardFrameEndUserInfoKey);
    // Leaves before anything is saved or moved when the table is gone, is not in a view, or the
    // notice has no usable frame. Without a superview the keyboard's position can't be converted.
    if (!table || !table->superview() || !f || !f->isDictionary()) return;
    const Value* y = f->dictionary().find("y");
    if (!y) return;
    // Saved only on the first notice. The keyboard can announce itself again while up, for
    // instance with a new height, and the table's frame is then already shortened; taking that one
    // would lose the full height.
    if (!saved_) saved_ = table->frame();
    // The keyboard's top comes in window coordinates, the table's frame in those of its superview,
    // so the two can be compared only after this conversion.
    const double top = table->superview()->convertFromWindow({0, y->doubleValue()}).y;
    auto frame = *saved_;
    // Worked out from the saved frame each time, so the table can also grow again: with y 100 and
    // height 500, a top at 400 gives 300, and a later top at 450 gives 350. A top above the table
    // gives 0, not a negative height.
    frame.height = std::max(0.0, std::min(static_cast<double>(frame.height), top - frame.y));
    table->setFrame(frame);
}

void QVGuildTableKeyboardFit::keyboardWillGoDown(const platform::Notification&) {
    auto table = table_.lock();
    if (table && saved_) table->setFrame(*saved_);
    // Cleared even if the table is gone, so that the next rise of the keyboard records the frame
    // the table has then.
    saved_.reset();
}

// --- wall -----------------------------------------------------------------------------------------

std::shared_ptr<QVGuildMessagesCell> QVGuildMessagesCell::create() {
    auto cell = make<QVGuildMessagesCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // Must come before the controls are adopted: the list below copies the control pointers as
    // they stand at that moment.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->nameLabel, cell->messageLabel, cell->timeAgoLabel, cell->deleteButton});
    return cell;
}

// Both are kept as weak references, so a cell waiting for reuse does not keep the tab or the link
// handler alive.
void QVGuildMessagesCell::setDelegate(const std::shared_ptr<platform::Object>& delegate, const std::shared_ptr<XKFormatRunTarget>& target) {
    delegate_ = delegate;
    target_ = target;
}

// Fills the cell for one post and is called again on the same cell for other posts, so what
// depends on the post has to be set anew. A null message leaves the cell as it was.
void QVGuildMessagesCell::setMessage(const std::shared_ptr<QVGuildWallMessage>& message) {
    if (!message) return;
    postId_ = message->messageId;
    // Texts of other players are values, never formats.
    if (nameLabel) nameLabel->setTitle(message->posterUsername + ":");
    if (messageLabel) {
        const auto width = messageLabel->frame().width, height = messageLabel->frame().height;
        // The cell names itself as the target for link taps and passes them on in
        // formatRunWasTapped, so the label needs no knowledge of the real handler.
        messageLabel->setTitleWithHyperlinks(message->message, std::dynamic_pointer_cast<XKFormatRunTarget>(shared_from_this()));
        // The label receives the text with its link markup, but the measuring is done on the plain
        // text. Counting the markup, which is not shown, would make the label too tall.
        const auto size = XKLabel::constrainedSizeForMessage(XKLabel::getPlainTextFromHyperlinks(message->message), {width, height}, wallFont());
        auto frame = messageLabel->frame();
        frame.height = static_cast<float>(size.height);
        messageLabel->setFrame(frame);
    }
    if (timeAgoLabel)
        timeAgoLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromHours(message->deltaSinceMessageCreated(serverNow()) / 3600)));
    if (deleteButton) {
        auto player = QVPlayerCommon::localPlayerCommon();
        const auto rank = qvguild::localRank();
        const bool own = player && message->posterId == player->playerId();
        // Set in both directions, since a reused cell may still carry the state of another post.
        // Without a local player nothing counts as one's own, and without a rank there is no right
        // to delete others' posts, so the button is then hidden.
        deleteButton->setHidden(!(own || (rank && rank->isAllowedToDeleteMessages())));
    }
}

// Only asks; nothing is deleted until the dialog calls confirmed with true.
void QVGuildMessagesCell::didTapDeleteButton() {
    platform::Dictionary params{{"title_text", Value(kit::translateString("REMOVE POST"))},
                                {"body_text", Value(kit::translateString("Are you sure you want to remove this post?"))},
                                {"yes_text", Value(kit::translateString("DELETE"))},
                                {"no_text", Value(kit::translateString("CANCEL"))}};
    // This pointer shares ownership with the cell but points at its dialog delegate base, so the
    // cell stays alive for as long as the dialog holds it.
    QVGenericConfirmationDialog::createWithParams(std::move(params), std::shared_ptr<QVGenericConfirmationDialogDelegate>(
                                                                         sharedAs<QVGuildMessagesCell>(), this))
        ->show();
}

void QVGuildMessagesCell::confirmed(bool yes) {
    if (!yes) return;
    // The id goes back as the server wrote it: a whole number stays one.
    Value id = postId_;
    if (id.isDouble()) {
        const double d = id.doubleValue();
        // A whole double becomes an integer, so 1234.0 is sent as 1234, while 12.5 stays a double.
        // The bound lies just below 2^53 (about 9.007e15), up to which a double holds whole
        // numbers exactly. Infinite and NaN values are kept out, as casting them to an integer is
        // undefined.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) id = Value(static_cast<long long>(d));
    }
    QVDeleteGuildWallPostCommand::deleteGuildWallPost(delegate_.lock(), id);
}

// Hands the tap to the target given in setDelegate; if that is gone, the tap is dropped.
void QVGuildMessagesCell::formatRunWasTapped(XKFormatRun& run) {
    if (auto t = target_.lock()) t->formatRunWasTapped(run);
}

std::shared_ptr<QVGuildMessagesTab> QVGuildMessagesTab::create() {
    auto tab = std::make_shared<QVGuildMessagesTab>();
    // Done here and not in a constructor, because the player is given a shared pointer to the tab,
    // which does not exist until construction has finished. Without a local player the tab is
    // still returned, but is not registered for guild changes.
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(tab);
    return tab;
}

// The table and the field are shared objects and may outlive the tab, so their links back to it
// are cut here.
QVGuildMessagesTab::~QVGuildMessagesTab() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
    if (textField) textField->setDelegate({});
}

void QVGuildMessagesTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVGuildMessagesTab>();
    qvAdoptControls(*view(), self, {tableView, textField, postButton, blockingView});
    if (textField) textField->setDelegate(std::shared_ptr<platform::ui::TextFieldDelegate>(self, this));
    if (tableView) {
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    }
    // Covers the wall until the first list arrives or fails; both replies lift it. It is shown
    // before the request is sent, so that even an immediate reply finds it in place and can hide
    // it.
    if (blockingView) blockingView->setHidden(false);
    if (tableView) keyboardFit_ = std::make_unique<QVGuildTableKeyboardFit>(tableView);
    // Comes last, when the table is connected and the reply can be shown at once.
    QVGetGuildWallPostsCommand::getGuildWallPosts(self);
}

bool QVGuildMessagesTab::isBlocking() const { return blockingView && !blockingView->isHidden(); }

void QVGuildMessagesTab::didTapPostButton() {
    const std::string text = textField ? textField->text() : std::string();
    if (text.empty()) return;
    if (!qvguild::wallPostAllowed(text)) {
        // Left in the field for the player to mend, with the reason.
        platform::logInfo("Guild wall: a post holding a server link was not sent");
        QVErrorPopup::createWithErrorString("GUILD_WALL_POST_HAS_LINK")->show();
        return;
    }
    QVAddGuildWallPostCommand::addGuildWallPost(sharedAs<QVGuildMessagesTab>(), text);
    // A non-empty text can only have come from the field, so the pointer is not null here. The
    // field is emptied as soon as the command is issued; the new post appears in the table only
    // once a reply brings the list.
    textField->setText("");
    if (auto f = textField->textField()) f->resignFirstResponder();
}

std::optional<bool> QVGuildMessagesTab::textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                                        const std::string& replacement) {
    // Edits of any field other than the wall's input are let through unchecked.
    if (!textField || textField->textField().get() != &field) return true;
    // Only the length of the replaced range matters, not its place. A refused edit is refused
    // whole: a paste that is too long is not cut to size.
    return qvguild::wallInputFits(field.text(), range.length, replacement);
}

// The return key closes the keyboard without posting; sending is left to the post button.
std::optional<bool> QVGuildMessagesTab::textFieldShouldReturn(platform::ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// The server's list replaces the old one entirely and keeps its order. A value that is no array
// leaves the wall empty, and unusable entries are skipped, so five entries with one bad give four
// rows. The table is reloaded afterwards because it takes its row count from posts_.
void QVGuildMessagesTab::replacePosts(const Value& list) {
    posts_.clear();
    if (list.isArray())
        for (const auto& v : list.array()) {
            auto post = v.isObject() ? std::dynamic_pointer_cast<QVGuildWallMessage>(v.object()) : nullptr;
            if (post)
                posts_.push_back(post);
            else
                platform::logInfo("Guild wall: an entry that is no wall post was left out");
        }
    if (tableView) tableView->reloadData();
}

void QVGuildMessagesTab::serviceDidFinishGetGuildWallPostsWithPosts(const Value& v) {
    replacePosts(v);
    if (blockingView) blockingView->setHidden(true);
}

// The posts held so far stay as they are; only the cover is lifted, so that the tab can be used.
void QVGuildMessagesTab::serviceDidFinishGetGuildWallPostsWithError(const std::string&) {
    if (blockingView) blockingView->setHidden(true);
}

// Posting and deleting answer with a list too, so no post is added or removed locally and the
// table shows what the server sent.
void QVGuildMessagesTab::serviceDidFinishAddGuildWallPostWithPosts(const Value& v) { replacePosts(v); }
void QVGuildMessagesTab::serviceDidFinishDeleteGuildWallPostWithPosts(const Value& v) { replacePosts(v); }

// The guild itself is not read here. The reload makes the cells run setMessage again, which works
// out anew who may see the delete button after a change of rank.
void QVGuildMessagesTab::guildChanged(const std::shared_ptr<QVGuild>&) {
    if (tableView) tableView->reloadData();
}

std::shared_ptr<platform::ui::TableViewCell> QVGuildMessagesTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVGuildMessagesCell>(table.dequeueReusableCell(QVGuildMessagesCell::kIdentifier));
    if (!cell) {
        cell = QVGuildMessagesCell::create();
        // Needed only for a new cell, as a reused one has kept its links. The tab becomes the
        // receiver of the delete command's reply.
        cell->setDelegate(sharedAs<QVGuildMessagesTab>(), target.lock());
    }
    // The row is checked against the current list, since an index outside it would read past the
    // end of the vector. The cell is then returned without being refilled.
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < posts_.size()) cell->setMessage(posts_[path.row()]);
    return cell;
}

// --- join requests --------------------------------------------------------------------------------

std::shared_ptr<QVGuildRequestCell> QVGuildRequestCell::create() {
    auto cell = make<QVGuildRequestCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->nameLabel, cell->townsLabel, cell->powerLabel, cell->acceptButton, cell->rejectButton});
    return cell;
}

// The request is stored even when null, which makes the two buttons do nothing. Otherwise they act
// on the player whose request was set last.
void QVGuildRequestCell::setGuildJoinRequest(const std::shared_ptr<QVGuildJoinRequest>& request) {
    request_ = request;
    if (!request) return;
    if (nameLabel) nameLabel->setTitle(request->playerName);
    if (townsLabel) townsLabel->setTitle(std::to_string(request->numberOfTowns));
    if (powerLabel) powerLabel->setTitle(QVUtilsCommon::formattedStringFromResourceAmount(request->strength, true));
}

void QVGuildRequestCell::didTapAcceptButton() {
    platform::logInfo("ACCEPT");
    if (request_) acceptJoinRequest(request_->playerId);
}

void QVGuildRequestCell::didTapRejectButton() {
    platform::logInfo("REJECT");
    if (request_) rejectJoinRequest(request_->playerId);
}

void QVGuildRequestCell::acceptJoinRequest(const std::string& playerId) {
    // The cell itself is the delegate, so the reply comes back to it and starts the guild reload.
    // The row is not removed here; that follows from the guild's new list of requests.
    QVAcceptJoinRequestCommand::acceptJoinRequestWithDelegate(sharedAs<QVGuildRequestCell>(), playerId);
}

void QVGuildRequestCell::rejectJoinRequest(const std::string& playerId) {
    QVRejectJoinRequestCommand::rejectJoinRequestWithDelegate(sharedAs<QVGuildRequestCell>(), playerId);
}

void QVGuildRequestCell::serviceDidFinishAcceptJoinRequest() { reloadWallGuild(); }
void QVGuildRequestCell::serviceDidFinishRejectJoinRequest() { reloadWallGuild(); }

std::shared_ptr<QVGuildRequestsTab> QVGuildRequestsTab::create() {
    auto tab = std::make_shared<QVGuildRequestsTab>();
    if (auto player = QVPlayerCommon::localPlayerCommon()) {
        player->addDelegate(tab);
        // Takes the guild the player has now, because guildChanged reports only later changes and
        // the list would be empty until then.
        tab->guild_ = player->guild();
    }
    return tab;
}

QVGuildRequestsTab::~QVGuildRequestsTab() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void QVGuildRequestsTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVGuildRequestsTab>();
    qvAdoptControls(*view(), self, {tableView, acceptAllButton, rejectAllButton, attackPointsLabel});
    if (tableView) {
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    }
    refreshView();
}

std::vector<std::shared_ptr<QVGuildJoinRequest>> QVGuildRequestsTab::requests() const {
    return guild_ ? guild_->joinRequests() : std::vector<std::shared_ptr<QVGuildJoinRequest>>{};
}

// Brings buttons and table in line with the guild's requests. The buttons for all requests are
// enabled only when there is at least one to act on.
void QVGuildRequestsTab::refreshView() {
    const bool any = !requests().empty();
    if (acceptAllButton) acceptAllButton->setEnabled(any);
    if (rejectAllButton) rejectAllButton->setEnabled(any);
    if (tableView) tableView->reloadData();
}

void QVGuildRequestsTab::guildChanged(const std::shared_ptr<QVGuild>& guild) {
    // Stored before the refresh, as requests() reads it there. A null guild gives an empty list
    // and disabled buttons.
    guild_ = guild;
    refreshView();
}

// The command is given only the delegate and no list of players, so the rows on screen play no
// part in which requests are accepted.
void QVGuildRequestsTab::didTapAcceptButton() { QVAcceptAllJoinRequestsCommand::acceptAllJoinRequestsWithDelegate(sharedAs<QVGuildRequestsTab>()); }
void QVGuildRequestsTab::didTapRejectButton() { QVRejectAllJoinRequestsCommand::rejectAllJoinRequestsWithDelegate(sharedAs<QVGuildRequestsTab>()); }
void QVGuildRequestsTab::serviceDidFinishAcceptAllJoinRequests() { reloadWallGuild(); }
void QVGuildRequestsTab::serviceDidFinishRejectAllJoinRequests() { reloadWallGuild(); }

std::shared_ptr<platform::ui::TableViewCell> QVGuildRequestsTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVGuildRequestCell>(table.dequeueReusableCell(QVGuildRequestCell::kIdentifier));
    if (!cell) {
        cell = QVGuildRequestCell::create();
        cell->parent = sharedAs<QVGuildRequestsTab>();
    }
    // One copy serves both the range check and the access, so the two can't disagree about the
    // length.
    const auto list = requests();
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < list.size()) cell->setGuildJoinRequest(list[path.row()]);
    return cell;
}

// May be called repeatedly and from several places; the flag lets the registration run once. It
// has to happen before the classes are looked up in the registry.
void qvRegisterGuildWall() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVGuildMessagesCell::staticClassInfo(), &QVGuildMessagesTab::staticClassInfo(),
                                                &QVGuildRequestCell::staticClassInfo(), &QVGuildRequestsTab::staticClassInfo()})
            r.registerClass(*info);
    });
}
