/*
 * Builds the bookmark dialogs and the button and cell they show bookmarks with, all over the list
 * in QVBookmarks. The describe functions expose fields and tap handlers by name; each viewDidLoad
 * then adopts the configured controls and targets the buttons at its dialog. Saves and deletes go
 * to QVBookmarks, and the edit list reloads when bookmarksChanged reports back. A cell reports the
 * start and end of a rename to that list, which resets the row edited before and shifts its table
 * around the keyboard.
 */
#include "game/social/QVBookmarkMenus.h"

#include <algorithm>
#include <mutex>

#include "game/hud/QVBaseHUD.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVArmyOrderDialogs.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVTextLimits.h"
#include "game/records/QVWorldBounds.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVResponders.h"
#include "game/ui/QVTextField.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Value;

namespace {

void describeQVBookmarkSelectButton(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVBookmarkSelectButton, nameLabel);
    XK_PROPERTY(i, QVBookmarkSelectButton, locationLabel);
}

void describeQVBookmarksMenu(platform::ClassInfo& i) {
    using M = QVBookmarksMenu;
    XK_PROPERTY(i, M, buttonGrid);
    XK_PROPERTY(i, M, infoLabel);
    XK_PROPERTY(i, M, editButton);
    // A CGRect goes through wrappedProperty rather than XK_PROPERTY, as do the toolbar rect and
    // the keyboard insets below.
    i.addProperty(xk::wrappedProperty("scrollViewFrame", &M::scrollViewFrame));
    // The handler wants a typed button, so the argument is converted here. An empty list, a value
    // that is no object or an object of another class all become a null button, and the tap then
    // only hides the panel.
    i.addMethod("didTapBookmarkButton:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto* menu = dynamic_cast<M*>(&self);
        auto button = !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVBookmarkSelectButton>(a[0].object()) : nullptr;
        if (menu) menu->didTapBookmarkButton(button);
        return {};
    });
    i.addMethod("didTapEditButton:", platform::bindMethod(&M::didTapEditButton));
    i.addMethod("didTapGoToLocationButton:", platform::bindMethod(&M::didTapGoToLocationButton));
    qvAddCloneMethod<M>(i);
}

void describeQVCreateBookmarkMenu(platform::ClassInfo& i) {
    using M = QVCreateBookmarkMenu;
    XK_PROPERTY(i, M, textField);
    XK_PROPERTY(i, M, infoLabel);
    XK_PROPERTY(i, M, setButton);
    XK_PROPERTY(i, M, cancelButton);
    i.addMethod("didTapSetBookmarkButton:", platform::bindMethod(&M::didTapSetBookmarkButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&M::didTapCancelButton));
    qvAddCloneMethod<M>(i);
}

void describeQVEditBookmarkCell(platform::ClassInfo& i) {
    using C = QVEditBookmarkCell;
    XK_PROPERTY(i, C, backgroundImageView);
    XK_PROPERTY(i, C, locationLabel);
    XK_PROPERTY(i, C, textField);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, deleteButton);
    XK_PROPERTY(i, C, nameMaxLength);
    XK_PROPERTY(i, C, renameButton);
    i.addProperty(xk::wrappedProperty("keyboardToolbarRect", &C::keyboardToolbarRect));
    i.addMethod("didTapRenameButton:", platform::bindMethod(&C::didTapRenameButton));
    i.addMethod("didTapDeleteButton:", platform::bindMethod(&C::didTapDeleteButton));
}

void describeEdit(platform::ClassInfo& i) {
    using M = QVEditBookmarksMenu;
    XK_PROPERTY(i, M, tableView);
    XK_PROPERTY(i, M, keyboardToolbarEnabled);
    i.addProperty(xk::wrappedProperty("edgeInsetsWithKeyboard", &M::edgeInsetsWithKeyboard));
    i.addMethod("didTapCloseButton:", platform::bindMethod(&M::didTapCloseButton));
    qvAddCloneMethod<M>(i);
}

// The dialog keeps its insets as UIEdgeInsets while the table view takes the platform's type; the
// order is top, left, bottom, right.
platform::ui::EdgeInsets edgeInsets(const UIEdgeInsets& i) { return {i.top, i.left, i.bottom, i.right}; }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBookmarkSelectButton, QVButton, describeQVBookmarkSelectButton)
PLATFORM_CLASS_IMPL_WITH(QVBookmarksMenu, QVEmptyLowerBarPanel, describeQVBookmarksMenu)
PLATFORM_CLASS_IMPL_WITH(QVCreateBookmarkMenu, XKDialog, describeQVCreateBookmarkMenu)
PLATFORM_CLASS_IMPL_WITH(QVEditBookmarkCell, XKTableViewCell, describeQVEditBookmarkCell)
PLATFORM_CLASS_IMPL_WITH(QVEditBookmarksMenu, XKDialog, describeEdit)

// --- bookmark button -------------------------------------------------------------------------------

std::shared_ptr<QVBookmarkSelectButton> QVBookmarkSelectButton::initWithBookmark(const std::shared_ptr<QVBookmark>& bookmark) {
    auto b = create();
    // The configuration goes in before the bookmark because it supplies the labels. setNeedsLayout
    // then has layoutSubviews write the name and coordinates into them.
    if (const auto c = b->defaultConfiguration()) xkSetConfiguration(b, c);
    b->bookmark_ = bookmark;
    b->setNeedsLayout();
    return b;
}

void QVBookmarkSelectButton::awakeFromConfiguration() {
    QVButton::awakeFromConfiguration();
    // A label that already has a superview stays where it was placed; only loose ones become
    // children of the button.
    for (const std::shared_ptr<platform::ui::View>& v : {std::shared_ptr<platform::ui::View>(nameLabel), std::shared_ptr<platform::ui::View>(locationLabel)})
        if (v && !v->superview()) addSubview(v);
}

void QVBookmarkSelectButton::layoutSubviews() {
    QVButton::layoutSubviews();
    // Titles are written during layout, so without a bookmark the labels keep the text they had.
    if (!bookmark_) return;
    if (nameLabel) nameLabel->setTitle(bookmark_->name);
    // The label shows the player's coordinates, so 12 and 34 read "(12,34)". The camera move uses
    // hexX and hexY instead.
    if (locationLabel) locationLabel->setTitle("(" + std::to_string(bookmark_->userHexX) + "," + std::to_string(bookmark_->userHexY) + ")");
}

// --- panel -----------------------------------------------------------------------------------------

std::shared_ptr<QVBookmarksMenu> QVBookmarksMenu::create() {
    auto m = std::make_shared<QVBookmarksMenu>();
    QVBookmarks::loadBookmarks();
    // The listener needs a shared_ptr to the panel, which exists only once make_shared has
    // returned. A panel built without create() would not close with the context dialogs.
    QVBroadcaster::sharedInstance().addEventListener(&QVBookmarksMenu::onDismissContextDialogs, m, QVContextDialog::kDismissContextDialogsEvent);
    return m;
}

QVBookmarksMenu::~QVBookmarksMenu() {
    // The radar goes with the panel.
    if (auto hud = QVBaseHUD::sharedInstance()) hud->bookmarksMenuClosed();
}

void QVBookmarksMenu::viewDidLoad() {
    QVEmptyLowerBarPanel::viewDidLoad();
    const auto self = sharedAs<QVBookmarksMenu>();
    // scrollView is not among the described properties, so it is built here from the configured
    // scrollViewFrame unless code has set one before. It must exist before loadBookmarks, which
    // puts the grid inside it.
    if (!scrollView) {
        const CGRect& f = scrollViewFrame;
        scrollView = platform::ui::ScrollView::create({f.origin.x, f.origin.y, f.size.width, f.size.height});
        scrollView->setClipsToBounds(true);
    }
    qvAdoptControls(*view(), self, {scrollView, infoLabel, editButton});
    targetButtons(*view(), self);
    loadBookmarks();
    // The destructor sends the matching bookmarksMenuClosed.
    if (auto hud = QVBaseHUD::sharedInstance()) hud->bookmarksMenuOpened();
}

void QVBookmarksMenu::loadBookmarks() {
    // Filled once: the panel does not follow later changes of the list.
    if (filled_ || !buttonGrid) return;
    // Set only once a grid is known to exist, so a call that came too early does not block the
    // real one.
    filled_ = true;
    buttonGrid->setTarget(sharedAs<QVBookmarksMenu>());
    if (!buttonGrid->superview() && scrollView) scrollView->addSubview(buttonGrid);
    std::shared_ptr<QVBookmarkSelectButton> last;
    for (const auto& b : QVBookmarks::allBookmarks()) {
        if (!b) continue;
        last = QVBookmarkSelectButton::initWithBookmark(b);
        buttonGrid->addButton(last);
    }
    const auto count = buttonGrid->buttons().size();
    // The last button's frame stands for all of them, since each is laid out from the same class
    // configuration.
    const platform::Rect size = last ? last->frame() : platform::Rect{};
    // Spacing is counted for every button, the last one too: three buttons 80 wide give (80 + 10)
    // * 3 = 270. An empty grid gives 0.
    const double width = (size.width + kButtonSpacing) * static_cast<double>(count);
    if (scrollView) scrollView->setContentSize({width, size.height});
    buttonGrid->setFrame({0, 0, width, size.height});
    // An empty grid still gets one column, so the count passed on is never 0.
    buttonGrid->setColumns(static_cast<unsigned>(std::max<std::size_t>(1, count)));
    buttonGrid->setRows(1);
}

std::vector<std::shared_ptr<QVBookmarkSelectButton>> QVBookmarksMenu::bookmarkButtons() const {
    std::vector<std::shared_ptr<QVBookmarkSelectButton>> out;
    // Buttons of another class in the grid are left out; without a grid the result is empty.
    if (buttonGrid)
        for (const auto& b : buttonGrid->buttons())
            if (auto s = std::dynamic_pointer_cast<QVBookmarkSelectButton>(b)) out.push_back(s);
    return out;
}

void QVBookmarksMenu::didTapBookmarkButton(const std::shared_ptr<QVBookmarkSelectButton>& button) {
    const auto self = sharedAs<QVBookmarksMenu>();  // the hide may release the panel
    if (button && button->bookmark()) {
        const auto& b = *button->bookmark();
        const auto game = QVGameCommon::sharedInstance();
        // Works on hexX and hexY, not on the player's coordinates shown on the button. Without a
        // game or a camera the panel still closes.
        if (game && game->camera()) game->camera()->moveCamera(qvPlanePointOfHex(b.hexX, b.hexY));
    }
    hide();
}

void QVBookmarksMenu::didTapEditButton() {
    // Keeps the panel alive to the end of the method, since hide() may drop the last reference to
    // it.
    const auto self = sharedAs<QVBookmarksMenu>();
    QVEditBookmarksMenu::create()->show();
    hide();
}

// Unlike the other taps, this one does not hide the panel itself.
void QVBookmarksMenu::didTapGoToLocationButton() { QVGotoLocationMenu::create()->show(); }

void QVBookmarksMenu::onDismissContextDialogs(QVEvent&) {
    // The event reaches the panel from create() on, so it can arrive while the panel is not open.
    if (isOpen()) hide();
}

// --- create ----------------------------------------------------------------------------------------

std::shared_ptr<QVCreateBookmarkMenu> QVCreateBookmarkMenu::initWithHexX(std::int32_t hexX, std::int32_t hexY) {
    auto m = create();
    m->hexX = hexX;
    m->hexY = hexY;
    // This bookmark is only a way to get the player's coordinates for the hex: userHexX and
    // userHexY are read, the name is left empty, and the reference goes when the method returns.
    const auto friendly = QVBookmark::savedWithHexX(hexX, hexY, {});
    m->friendlyX = friendly->userHexX;
    m->friendlyY = friendly->userHexY;
    return m;
}

const platform::ClassInfo& QVCreateBookmarkMenu::viewClass() const { return QVDialogView::staticClassInfo(); }

void QVCreateBookmarkMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVCreateBookmarkMenu>();
    qvAdoptControls(*view(), self, {textField, infoLabel, setButton, cancelButton});
    targetButtons(*view(), self);
    // Needs the coordinates set by initWithHexX before the view loads; a dialog from plain
    // create() would show 0 and 0.
    if (infoLabel) infoLabel->setTitleParameter1(Value(friendlyX), Value(friendlyY));
    if (!textField) return;
    qvFillEntry(*textField);
    // The coordinates serve as the suggested name. "(12,34)" takes 7 of the 25 characters a name
    // may have.
    textField->setText("(" + std::to_string(friendlyX) + "," + std::to_string(friendlyY) + ")");
    // Names are the player's own words: no autocorrection (trait 1, "no").
    if (const auto& inner = textField->textField()) inner->autocorrectionType = 1;
    // Set after the suggested name is in place; from here on the dialog judges each change against
    // the length limit.
    textField->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self));
}

void QVCreateBookmarkMenu::didTapSetBookmarkButton() {
    platform::logInfo("didTapSetBookmarkButton");
    const auto self = sharedAs<QVCreateBookmarkMenu>();
    // hexX and hexY say which hex is saved; the friendly pair is for display. The name goes out as
    // typed, even when empty, and without a text field it is empty too.
    QVBookmarks::saveLocationAsBookmarkHexX(hexX, hexY, textField ? textField->text() : std::string());
    hide();
}

void QVCreateBookmarkMenu::didTapCancelButton() {
    platform::logInfo("didTapCancelButton");
    hide();
}

std::optional<bool> QVCreateBookmarkMenu::textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                                          const std::string& replacement) {
    // Judges the text as it would be after the change. The limit is kept here while typing, and
    // the tap on the set button does not check it again.
    return qvTextChangeFits(field.text(), range, replacement, kMaxNameLength);
}

std::optional<bool> QVCreateBookmarkMenu::textFieldShouldReturn(platform::ui::TextField& field) {
    // Return only closes the keyboard here; saving waits for the set button. In the edit cell
    // Return saves.
    field.resignFirstResponder();
    return true;
}

// --- edit cell -------------------------------------------------------------------------------------

std::shared_ptr<QVEditBookmarkCell> QVEditBookmarkCell::create() {
    // The identifier has to be the one cellForRow dequeues with, or cells would not be reused.
    auto cell = make<QVEditBookmarkCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->backgroundImageView, cell->locationLabel, cell->nameLabel, cell->textField,
                                                 cell->renameButton, cell->deleteButton});
    targetButtons(*cell->contentView(), cell);
    if (cell->textField) {
        qvFillEntry(*cell->textField);
        // The delegate is a shared_ptr to the cell itself, so this is done in the factory and not
        // in a constructor.
        cell->textField->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(cell));
    }
    // Brings a cell without a bookmark into its resting look: labels shown, text field hidden.
    cell->refresh();
    return cell;
}

void QVEditBookmarkCell::setBookmark(const std::shared_ptr<QVBookmark>& bookmark, std::uint32_t index) {
    bookmark_ = bookmark;
    // The list dialog tells cells apart by this index, so it has to follow the row each time the
    // cell is reused.
    index_ = index;
    refresh();
}

// Derives what is shown from editing_ and bookmark_, so each change of either must be followed by
// a call. The text field and the two labels take turns: one side is hidden while the other shows.
void QVEditBookmarkCell::refresh() {
    if (renameButton) renameButton->setEnabled(!editing_);
    setShown(nameLabel, !editing_);
    setShown(locationLabel, !editing_);
    setShown(textField, editing_);
    if (!bookmark_) return;
    if (nameLabel) nameLabel->setTitle(bookmark_->name);
    // The town's entry can be neither renamed nor deleted. Hiding the buttons is the visible half;
    // both tap handlers check isTown() as well.
    setShown(renameButton, !bookmark_->isTown());
    setShown(deleteButton, !bookmark_->isTown());
    if (locationLabel) locationLabel->setTitle(std::to_string(bookmark_->userHexX) + "," + std::to_string(bookmark_->userHexY));
}

void QVEditBookmarkCell::reset() {
    if (!editing_) return;
    // Cleared before the keyboard is released, because textFieldDidEndEditing reports to the
    // dialog only if it finds this flag set.
    editing_ = false;
    if (textField && textField->textField()) {
        // Its end of editing must not report back: this is no edit of the player's.
        const auto self = sharedAs<QVEditBookmarkCell>();
        textField->setDelegate({});
        textField->textField()->resignFirstResponder();
        // Put back for the next rename; without it the length limit and the save on Return would
        // no longer reach the cell.
        textField->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self));
    }
    refresh();
}

void QVEditBookmarkCell::didTapRenameButton() {
    if (!bookmark_ || bookmark_->isTown()) return;
    // The flag and the refresh come first so that the text field is visible before it takes the
    // keyboard.
    editing_ = true;
    refresh();
    if (textField) {
        // Starts from the stored name each time, so text left from an abandoned rename does not
        // come back.
        textField->setText(bookmark_->name);
        if (const auto& inner = textField->textField()) platform::ui::Keyboard::shared().becomeFirstResponder(inner);
    }
    // The dialog is held weakly and may be gone. If it is there, it resets the row that was being
    // edited before.
    if (const auto d = delegate.lock()) d->didBeginEditCell(*this);
}

void QVEditBookmarkCell::didTapDeleteButton() {
    // The row is not taken out here; it goes when bookmarksChanged reloads the table.
    if (bookmark_ && !bookmark_->isTown()) QVBookmarks::removeBookmark(*bookmark_);
}

bool QVEditBookmarkCell::textFieldDidEndEditing(platform::ui::TextField&) {
    // The old value tells an edit by the player from a field that was already reset. The refresh
    // brings the label back with the stored name, not the typed one.
    const bool was = editing_;
    editing_ = false;
    refresh();
    if (was)
        if (const auto d = delegate.lock()) d->didEndEditCell(*this);
    return true;
}

std::optional<bool> QVEditBookmarkCell::textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                                        const std::string& replacement) {
    // The limit comes from the configurable nameMaxLength, where the create dialog uses a
    // constant.
    return qvTextChangeFits(field.text(), range, replacement, nameMaxLength);
}

std::optional<bool> QVEditBookmarkCell::textFieldShouldReturn(platform::ui::TextField& field) {
    // Only Return saves; closing the keyboard any other way ("Done" too) drops the typed name.
    const std::string text = field.text();
    // Releasing the keyboard ends the edit and calls back into the cell and the dialog. The text
    // is copied before that, and self keeps the cell alive until the save is done.
    const auto self = sharedAs<QVEditBookmarkCell>();
    field.resignFirstResponder();
    // A rename is a save on the same hex with a new name.
    if (bookmark_) QVBookmarks::saveLocationAsBookmarkHexX(bookmark_->hexX, bookmark_->hexY, text);
    return true;
}

void QVEditBookmarkCell::setKeyboardToolbarEnabled(bool on) {
    // cellForRow calls this for each cell it hands out, so an unchanged value returns early. The
    // rect is read only when the value changes and must be configured by then.
    if (on == keyboardToolbarEnabled_) return;
    keyboardToolbarEnabled_ = on;
    const CGRect& r = keyboardToolbarRect;
    if (textField) textField->setKeyboardDoneToolbar(on, {r.origin.x, r.origin.y, r.size.width, r.size.height});
}

// --- edit list -------------------------------------------------------------------------------------

std::shared_ptr<QVEditBookmarksMenu> QVEditBookmarksMenu::create() {
    auto m = std::make_shared<QVEditBookmarksMenu>();
    // Registered before the list is copied, so a change after the copy arrives through
    // bookmarksChanged.
    QVBookmarks::addDelegate(m);
    m->bookmarks_ = QVBookmarks::allBookmarks();
    // The observer gets a raw pointer, which the destructor has to take back.
    QVKeyboardObserver::sharedInstance()->addDelegate(m.get());
    return m;
}

QVEditBookmarksMenu::~QVEditBookmarksMenu() {
    // The table is shared and may outlive the dialog, so it is cut off from it first.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
    // Without this the observer would keep a pointer to a destroyed dialog and call it on the next
    // keyboard event.
    QVKeyboardObserver::sharedInstance()->removeDelegate(this);
}

void QVEditBookmarksMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVEditBookmarksMenu>();
    // Made here when the configuration gives none, so the lines below can use it unchecked.
    if (!tableView) tableView = QVTableView::create();
    qvAdoptControls(*view(), self, {tableView});
    targetButtons(*view(), self);
    // The aliasing constructor shares ownership with self while pointing at the interface inside
    // the dialog.
    tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
    tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    tableView->reloadData();
}

void QVEditBookmarksMenu::didTapCloseButton() { hide(); }

void QVEditBookmarksMenu::bookmarksChanged(const std::vector<std::shared_ptr<QVBookmark>>&) {
    // Replaced before the reload, because the row count and the cells are both read from
    // bookmarks_. The table may still be null if the view has not loaded.
    bookmarks_ = QVBookmarks::allBookmarks();
    if (tableView) tableView->reloadData();
}

std::optional<double> QVEditBookmarksMenu::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    // A positive rowHeight on the table applies to every row; otherwise the dialog gives no height
    // of its own.
    if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
    return std::nullopt;
}

std::shared_ptr<platform::ui::TableViewCell> QVEditBookmarksMenu::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVEditBookmarkCell>(table.dequeueReusableCell(QVEditBookmarkCell::kIdentifier));
    if (!cell) {
        cell = QVEditBookmarkCell::create();
        // Set once when the cell is made; a reused cell keeps it.
        cell->delegate = std::static_pointer_cast<QVEditBookmarkCellProtocol>(sharedAs<QVEditBookmarksMenu>());
    }
    const int row = path.row();
    // A row outside the list leaves the cell as it was instead of reading past the end.
    if (row >= 0 && static_cast<std::size_t>(row) < bookmarks_.size()) cell->setBookmark(bookmarks_[static_cast<std::size_t>(row)], static_cast<std::uint32_t>(row));
    cell->setKeyboardToolbarEnabled(keyboardToolbarEnabled);
    return cell;
}

void QVEditBookmarksMenu::didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    // A tap on another row stops the edit silently. On the edited row itself the edit ends through
    // the call below, which does report back.
    if (auto cell = editing_.lock(); cell && static_cast<int>(cell->index()) != path.row()) cell->reset();
    findAndResignFirstResponder();
    // Forgotten so that the next keyboard does not scroll to an old row.
    scrollTarget_.reset();
}

void QVEditBookmarksMenu::didBeginEditCell(QVEditBookmarkCell& cell) {
    auto previous = editing_.lock();
    if (previous && previous->index() == cell.index()) return;
    // reset() does not report back, so didEndEditCell cannot interfere while editing_ moves to the
    // new cell.
    if (previous) previous->reset();
    editing_ = cell.sharedAs<QVEditBookmarkCell>();
    // Only noted here; keyboardDidGoUp does the scrolling.
    scrollTarget_ = platform::ui::IndexPath{0, static_cast<int>(cell.index())};
}

void QVEditBookmarksMenu::didEndEditCell(QVEditBookmarkCell& cell) {
    // Cleared only if the ending cell is still the current one, so a late end from another row
    // does not drop the new edit.
    if (auto current = editing_.lock(); current && current->index() == cell.index()) editing_.reset();
}

void QVEditBookmarksMenu::keyboardWillGoUp(const platform::Notification&) {
    if (!tableView) return;
    tableMoved_ = true;
    const auto inset = tableView->contentInset();
    // Read before the keyboard's insets overwrite it, as this is what keyboardWillGoDown puts
    // back.
    savedInsets_ = {static_cast<float>(inset.top), static_cast<float>(inset.left), static_cast<float>(inset.bottom), static_cast<float>(inset.right)};
    tableView->setContentInset(edgeInsets(edgeInsetsWithKeyboard));
}

void QVEditBookmarksMenu::keyboardDidGoUp(const platform::Notification&) {
    // Waits until the keyboard is up and the insets from keyboardWillGoUp apply. Without a target
    // the table stays where it is.
    if (tableView && scrollTarget_) tableView->scrollToRow(*scrollTarget_, platform::ui::ScrollPosition::None, false);
}

void QVEditBookmarksMenu::keyboardWillGoDown(const platform::Notification&) {
    // Until a first keyboardWillGoUp has saved something, savedInsets_ is all zeros and must not
    // be applied.
    if (tableMoved_ && tableView) tableView->setContentInset(edgeInsets(savedInsets_));
}

void QVEditBookmarksMenu::keyboardDidGoDown(const platform::Notification&) { scrollTarget_.reset(); }

bool QVEditBookmarksMenu::touchesEnded(const std::vector<platform::Touch>&, const platform::TouchEvent&) {
    // Closing the keyboard this way drops a typed name, since only Return saves.
    findAndResignFirstResponder();
    return false;
}

void QVEditBookmarksMenu::findAndResignFirstResponder() {
    // Before the view has loaded there is no field that could hold the keyboard.
    if (!isViewLoaded()) return;
    qvResignFirstResponderWithin(*view());
}

// --- registration ----------------------------------------------------------------------------------

void qvRegisterBookmarkMenus() {
    static std::once_flag once;
    // Only the class registrations sit behind the flag; the map opener and the radar hook below
    // are set on each call. QVBookmark is registered along with the screens.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVBookmarkSelectButton::staticClassInfo(), &QVBookmarksMenu::staticClassInfo(),
                                                &QVCreateBookmarkMenu::staticClassInfo(), &QVEditBookmarkCell::staticClassInfo(),
                                                &QVEditBookmarksMenu::staticClassInfo(), &QVBookmark::staticClassInfo()})
            r.registerClass(*info);
    });
    // Lets the map open the dialog by name, for the hex carried in the request.
    QVMapMenuOpener::registerMenu("QVCreateBookmarkMenu", [](const QVMapMenuRequest& req) {
        QVCreateBookmarkMenu::initWithHexX(req.hexX, req.hexY)->show();
    });
    qvInstallBookmarksOnRadar();
}
