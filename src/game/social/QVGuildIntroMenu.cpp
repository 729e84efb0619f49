/*
 * Runs the guild screen for a player without a guild, from choosing a tab to sending the server
 * commands. The menu makes its tabs by class name, and a tab gets initWithParent before its view
 * is asked for, because loading the view reads what was stored there. The Join tab turns the
 * replies of the list and search commands into rows, and a tapped row opens the details of the
 * guild its cell holds. A search starts in its own dialog, passes through the menu as delegate and
 * ends in the Join tab, even if the Create tab was showing. A guild created here closes the menu
 * through the tab's weak parent reference and opens the guild's own menu.
 */
#include "game/social/QVGuildIntroMenu.h"

#include <algorithm>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVNameDialogs.h"
#include "game/model/QVPlayer.h"
#include "game/social/QVChatMenu.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVTextField.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/ui/TextInput.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Value;

namespace {

void describeQVGuildIntroTab(platform::ClassInfo& i) {
    // Openers that make a tab by class name set it up with this.
    i.addMethod("initWithParent:options:", [](platform::Object& self, const std::vector<Value>& a) {
        // The arguments arrive untyped, so each is checked before it is unpacked. A receiver of
        // another class yields an empty Value, a missing or non-object parent becomes null, and
        // missing options stay nullopt.
        auto* t = dynamic_cast<QVGuildIntroTab*>(&self);
        if (!t) return Value();
        std::shared_ptr<XKDialog> parent;
        if (!a.empty() && a[0].isObject()) parent = std::dynamic_pointer_cast<XKDialog>(a[0].object());
        std::optional<platform::Dictionary> options;
        if (a.size() > 1 && a[1].isDictionary()) options = a[1].dictionary();
        // The call is virtual: a Join tab reached through this base-class method still runs its
        // own override and reads its options.
        t->initWithParent(parent, options);
        return Value(t->shared_from_this());
    });
}

void describeQVJoinGuildCell(platform::ClassInfo& i) {
    using C = QVJoinGuildCell;
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, membersLabel);
    XK_PROPERTY(i, C, powerLabel);
}

void describeJoin(platform::ClassInfo& i) {
    using T = QVJoinGuildTab;
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, blockingView);
    XK_PROPERTY(i, T, centerOfDialog);
    XK_PROPERTY(i, T, joinAllGuildsButton);
    i.addMethod("didTapJoinAllGuildsButton:", platform::bindMethod(&T::didTapJoinAllGuildsButton));
}

void describeQVCreateGuildTab(platform::ClassInfo& i) {
    using T = QVCreateGuildTab;
    XK_PROPERTY(i, T, nameTextField);
    XK_PROPERTY(i, T, createGuildButton);
    i.addMethod("didTapCreateGuildButton:", platform::bindMethod(&T::didTapCreateGuildButton));
}

void describeQVGuildIntroMenu(platform::ClassInfo& i) {
    using M = QVGuildIntroMenu;
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, joinGuildButton);
    XK_PROPERTY(i, M, createGuildButton);
    XK_PROPERTY(i, M, searchButton);
    i.addMethod("didTapJoinGuildButton:", platform::bindMethod(&M::didTapJoinGuildButton));
    i.addMethod("didTapCreateGuildButton:", platform::bindMethod(&M::didTapCreateGuildButton));
    i.addMethod("didTapSearchButton:", platform::bindMethod(&M::didTapSearchButton));
    // The clone is a newly made menu and takes over nothing from this one, not even the selected
    // tab. The cast is there because a Value holds a platform::Object.
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* d = dynamic_cast<M*>(&self);
        return d ? Value(std::static_pointer_cast<platform::Object>(d->debugCloneDialog())) : Value();
    });
}

void describeSearch(platform::ClassInfo& i) {
    using D = QVGuildSearchDialog;
    XK_PROPERTY(i, D, textField);
    XK_PROPERTY(i, D, infoLabel);
    XK_PROPERTY(i, D, searchButton);
    i.addMethod("didTapSearchButton:", platform::bindMethod(&D::didTapSearchButton));
    // Unlike the menu's clone, this one keeps a link: the new dialog reports to the same delegate
    // as the old one.
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* d = dynamic_cast<D*>(&self);
        return d ? Value(std::static_pointer_cast<platform::Object>(d->debugCloneDialog())) : Value();
    });
}

// True only when the game property is on and the local player still has a default name. Missing
// properties or a missing player count as false, so the tap that asks goes ahead.
bool mustChangeNameFirst() {
    auto props = QVSharedGameProperties::sharedInstance();
    auto player = QVPlayerCommon::localPlayerCommon();
    return props && props->enableForceNameChange && player && player->isDefaultName();
}

// The guild summaries of a reply's list; anything else in it is left out with a log line.
std::vector<std::shared_ptr<QVGuildSummary>> summariesOf(const Value& list) {
    std::vector<std::shared_ptr<QVGuildSummary>> out;
    // A value that is no array gives an empty list. The failed search depends on this when it
    // passes Value() to clear the rows.
    if (!list.isArray()) return out;
    for (const auto& v : list.array()) {
        auto summary = v.isObject() ? std::dynamic_pointer_cast<QVGuildSummary>(v.object()) : nullptr;
        if (summary)
            out.push_back(summary);
        else
            platform::logInfo("Guild list: an entry that is no guild summary was left out");
    }
    return out;
}

}  // namespace

// In each line the second name is the C++ base class from the header and the third is the function
// above that describes the class. Keep them in step when a base class changes.
PLATFORM_CLASS_IMPL_WITH(QVGuildIntroTab, XKViewController, describeQVGuildIntroTab)
PLATFORM_CLASS_IMPL_WITH(QVJoinGuildCell, QVTableViewCell, describeQVJoinGuildCell)
PLATFORM_CLASS_IMPL_WITH(QVJoinGuildTab, QVGuildIntroTab, describeJoin)
PLATFORM_CLASS_IMPL_WITH(QVCreateGuildTab, QVGuildIntroTab, describeQVCreateGuildTab)
PLATFORM_CLASS_IMPL_WITH(QVGuildIntroMenu, XKDialog, describeQVGuildIntroMenu)
PLATFORM_CLASS_IMPL_WITH(QVGuildSearchDialog, QVDialog, describeSearch)

// --- tag ------------------------------------------------------------------------------------------

std::string qvguild::guildTagForName(const std::string& name) {
    // Counted in UTF-16 units like the name's limit; a character is never cut in two.
    const std::string prefix = name.substr(0, platform::utf8OffsetForUtf16(name, 3));
    // Upper-casing comes after the cut. "Dragons" gives "Dra" and then "DRA"; "Al" gives "AL" and
    // one "X" from the loop, so "ALX"; an empty name gives "XXX".
    std::string tag = platform::uppercaseStringGetter(prefix);
    for (std::size_t n = platform::utf16Length(prefix); n < 3; ++n) tag += 'X';
    return tag;
}

// --- tabs -----------------------------------------------------------------------------------------

void QVGuildIntroTab::initWithParent(const std::shared_ptr<XKDialog>& parent, const std::optional<platform::Dictionary>&) {
    // The base keeps only the parent and ignores the options. A subclass that reads options
    // overrides this and calls it as well, as the Join tab does.
    parent_ = parent;
}

std::shared_ptr<QVJoinGuildCell> QVJoinGuildCell::create() {
    auto cell = make<QVJoinGuildCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // The configuration comes before the adoption because nothing else here creates the labels,
    // and the list below copies their pointers as they stand. A label that is still null is
    // skipped when a summary is set.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->nameLabel, cell->membersLabel, cell->powerLabel});
    return cell;
}

void QVJoinGuildCell::setGuildSummary(const std::shared_ptr<QVGuildSummary>& summary) {
    // The summary is stored even when it is null. The labels then keep their text, but a tap finds
    // no summary and opens nothing.
    guildSummary_ = summary;
    if (!summary) return;
    if (nameLabel) nameLabel->setTitle(summary->guildName);
    if (membersLabel) membersLabel->setTitle(std::to_string(summary->memberCount));
    if (powerLabel) powerLabel->setTitle(QVUtilsCommon::formattedStringFromResourceAmount(summary->power, true));
}

void QVJoinGuildTab::initWithParent(const std::shared_ptr<XKDialog>& parent, const std::optional<platform::Dictionary>& options) {
    QVGuildIntroTab::initWithParent(parent, options);
    // Reset first, so that a missing key, or a value that is neither number nor bool, means the
    // list is loaded. Only an explicit false value, like the one the menu passes for a search,
    // turns the load off.
    loadGuildListOnInit = true;
    if (options)
        if (const Value* v = options->find(kLoadGuildListOnInitKey); v && (v->isNumber() || v->isBool())) loadGuildListOnInit = v->boolValue(true);
}

QVJoinGuildTab::~QVJoinGuildTab() {
    // The table is shared and may outlive the tab, so both of its links back to the tab are cut
    // here.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void QVJoinGuildTab::viewDidLoad() {
    QVGuildIntroTab::viewDidLoad();
    auto self = sharedAs<QVJoinGuildTab>();
    qvAdoptControls(*view(), self, {tableView, blockingView, centerOfDialog, joinAllGuildsButton});
    if (tableView) {
        // The aliasing constructor points at the interface part of the tab while sharing the tab's
        // own reference count. A separate shared_ptr made from "this" would delete the tab a
        // second time.
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    }
    setBlocking(false);
    auto props = QVSharedGameProperties::sharedInstance();
    setShown(joinAllGuildsButton, props && props->enableRequestJoinAllGuilds);
    // Comes after the table has its data source, so a reply finds a table that can show it. This
    // first load does not raise the blocking view; only a search does.
    if (loadGuildListOnInit) QVLoadGuildListCommand::loadGuildListWithDelegate(self);
}

void QVJoinGuildTab::setBlocking(bool on) { setShown(blockingView, on); }

void QVJoinGuildTab::searchForGuild(const std::string& text) {
    // Raised after the view has loaded, since viewDidLoad lowers it. The menu keeps this order by
    // selecting the tab, which loads the view into the wrapper, before it calls this method.
    setBlocking(true);
    QVFindGuildByNameCommand::findGuildByNameWithDelegate(sharedAs<QVJoinGuildTab>(), text);
}

void QVJoinGuildTab::showGuilds(const Value& list) {
    // The rows are replaced before the reload because the table's callbacks read guilds_ during
    // it. List and search replies share this path, so the reply that arrives last decides what is
    // shown.
    guilds_ = summariesOf(list);
    if (tableView) tableView->reloadData();
    setBlocking(false);
}

void QVJoinGuildTab::serviceDidFinishLoadGuildList(const Value& v) { showGuilds(v); }
// A failed list load only lifts the blocking view; rows already shown stay.
void QVJoinGuildTab::serviceDidFinishLoadGuildListWithError(const std::string&) { setBlocking(false); }
void QVJoinGuildTab::serviceDidFinishFindGuildByName(const Value& v) { showGuilds(v); }
// A failed search clears the table, so rows from an earlier list are not taken for its result.
void QVJoinGuildTab::serviceDidFinishFindGuildByNameWithError(const std::string&) { showGuilds(Value()); }

std::shared_ptr<platform::ui::TableViewCell> QVJoinGuildTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVJoinGuildCell>(table.dequeueReusableCell(QVJoinGuildCell::kIdentifier));
    if (!cell) cell = QVJoinGuildCell::create();
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < guilds_.size()) cell->setGuildSummary(guilds_[path.row()]);
    return cell;
}

void QVJoinGuildTab::didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    // The guild is taken from the cell and not from guilds_, so the details match what the row
    // displays. The table may have no cell for the path, hence the check.
    auto cell = std::dynamic_pointer_cast<QVJoinGuildCell>(table.cellForRow(path));
    if (cell && cell->guildSummary()) QVJoinGuildDetailsMenu::initWithGuildSummary(cell->guildSummary(), false)->show();
}

void QVJoinGuildTab::didTapJoinAllGuildsButton() {
    // The name comes first: the dialog is shown in place of the request, and the player has to tap
    // again afterwards.
    if (mustChangeNameFirst()) {
        QVShouldChangeNameDialog::create()->show();
        return;
    }
    platform::Array ids;
    // The ids come from the rows now in the tab, so after a search only the guilds found are
    // asked. summariesOf drops empty entries, which is why g needs no null check.
    for (const auto& g : guilds_) ids.push_back(Value(g->guildId));
    QVSendJoinRequestsCommand::sendJoinRequestsWithDelegate(sharedAs<QVJoinGuildTab>(), ids);
}

void QVJoinGuildTab::serviceDidFinishSendJoinRequests() {
    const platform::Dictionary entry{{"format", Value(0)},
                                     {"color", qvFloatingColorValue(*QVColor::greenPrimaryColor())},
                                     {"value", Value(kit::translateString("ALLIANCE REQUESTS SENT"))}};
    // The message floats over centerOfDialog, or over the whole view when the layout has none. The
    // rows stay as they are.
    QVBroadcaster::sharedInstance().dispatchEvent(
        std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(centerOfDialog ? centerOfDialog : view(), platform::Array{Value(entry)}));
}

QVCreateGuildTab::~QVCreateGuildTab() {
    if (nameTextField) nameTextField->setDelegate({});
}

void QVCreateGuildTab::viewDidLoad() {
    QVGuildIntroTab::viewDidLoad();
    auto self = sharedAs<QVCreateGuildTab>();
    qvAdoptControls(*view(), self, {nameTextField, createGuildButton});
    if (nameTextField) {
        nameTextField->setDelegate(std::shared_ptr<platform::ui::TextFieldDelegate>(self, this));
        if (auto f = nameTextField->textField()) f->autocorrectionType = 1;
    }
}

// Uses the same rule as the create command, so a tag shown from here matches the one sent for the
// same text. Without a text field it is "XXX".
std::string QVCreateGuildTab::createGuildTag() const { return qvguild::guildTagForName(nameTextField ? nameTextField->text() : std::string()); }

void QVCreateGuildTab::didTapCreateGuildButton() {
    // The name goes as typed: the server judges it.
    const std::string name = nameTextField ? nameTextField->text() : std::string();
    // The name was read once, so the tag sent belongs to exactly the name sent. An empty name is
    // sent too, with the tag "XXX".
    QVCreateGuildCommand::createGuildWithDelegate(sharedAs<QVCreateGuildTab>(), name, qvguild::guildTagForName(name), "");
}

void QVCreateGuildTab::serviceDidFinishCreateGuild() {
    // Hiding may release the menu and, with it, this tab, so no member is used after it. If the
    // menu is already gone, the guild menu still opens.
    if (auto parent = parent_.lock()) parent->hide();
    qvShowMenuNamed("QVGuildMenu");
}

std::optional<bool> QVCreateGuildTab::textFieldShouldReturn(platform::ui::TextField& field) {
    // Return only closes the keyboard; creating the guild takes a tap on the button.
    field.resignFirstResponder();
    return false;
}

std::optional<bool> QVCreateGuildTab::textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                                      const std::string& replacement) {
    // The limit holds for the name field alone; a change in another field passes. As an example,
    // 30 units of which 2 are replaced by 5 would make 33, above the 32 allowed.
    if (!nameTextField || nameTextField->textField().get() != &field) return true;
    return qvchat::changeFits(platform::utf16Length(field.text()), range.length, replacement, qvguild::kMaxGuildNameLength);
}

// --- intro menu -----------------------------------------------------------------------------------

void QVGuildIntroMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVGuildIntroMenu>(), {wrapperView, buttonBar, joinGuildButton, createGuildButton, searchButton});
    // The bar is filled only if it has no buttons yet. The order matters: a button's place is the
    // index into tabDialogs, Join at 0 and Create at 1.
    if (buttonBar && buttonBar->buttons().empty())
        for (const auto& b : {joinGuildButton, createGuildButton})
            if (b) buttonBar->addButton(b);
    // A negative index, meaning no button is selected, becomes 0. Since selectedTabIndex starts at
    // -1, selecting tab 0 here is not mistaken for a repeat.
    const std::int32_t index = buttonBar ? std::max<std::int32_t>(0, buttonBar->selectedIndex()) : 0;
    selectTab(index, std::nullopt);
}

void QVGuildIntroMenu::selectTab(std::int32_t index, const std::optional<platform::Dictionary>& options) {
    if (index == selectedTabIndex) return;
    if (index < 0 || static_cast<std::size_t>(index) >= tabDialogs.size()) {
        platform::logInfo("Guild intro tab %d ignored", index);
        return;
    }
    // On failure the method leaves before changing anything, so the old tab, its view and the
    // index stay together.
    auto tab = std::dynamic_pointer_cast<QVGuildIntroTab>(qvMakeObjectNamed(tabDialogs[index]));
    if (!tab) {
        platform::logInfo("%s not available", tabDialogs[index].c_str());
        return;
    }
    // Must come before tab->view() below: loading the Join tab's view starts the list load unless
    // the options have already turned it off.
    tab->initWithParent(sharedAs<XKDialog>(), options);
    if (buttonBar) buttonBar->setSelectedIndex(index);
    if (wrapperView) {
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        wrapperView->setWrappedView(tab->view());
    }
    // This reference keeps the new tab alive and drops the old one, whose view has left the
    // wrapper by now.
    selectedTab = tab;
    selectedTabIndex = index;
}

void QVGuildIntroMenu::didTapJoinGuildButton() {
    platform::logInfo("Select Tab 0!");
    selectTab(0, std::nullopt);
}

void QVGuildIntroMenu::didTapCreateGuildButton() {
    platform::logInfo("Select Tab 1!");
    selectTab(1, std::nullopt);
}

void QVGuildIntroMenu::didTapSearchButton() {
    // The dialog holds the menu strongly as its delegate, so the menu stays alive for as long as
    // the search dialog does.
    QVGuildSearchDialog::initWithDelegate(std::shared_ptr<QVGuildSearchDialogProtocol>(sharedAs<QVGuildIntroMenu>(), this))->show();
}

void QVGuildIntroMenu::searchForGuild(const std::string& text) {
    if (text.empty()) return;
    if (buttonBar) buttonBar->setSelectedIndex(0);
    // A new Join tab must not load the full list, because that reply could arrive after the search
    // and replace its results. If the Join tab is already showing, this call does nothing and the
    // search runs in that tab.
    selectTab(0, platform::Dictionary{{QVJoinGuildTab::kLoadGuildListOnInitKey, Value(false)}});
    // The cast gives null when the Join tab could not be made, and the search is then dropped.
    if (auto join = std::dynamic_pointer_cast<QVJoinGuildTab>(selectedTab)) join->searchForGuild(text);
}

void QVGuildIntroMenu::show() {
    // Each push here is matched by removeDialog in hide, so the two overrides must change
    // together.
    QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), true, QVHUDStack::kMenuStack);
    XKDialog::show();
}

void QVGuildIntroMenu::hide() {
    auto self = sharedAs<QVGuildIntroMenu>();  // the stack may hold the last reference
    QVHUDStack::sharedInstance()->removeDialog(self);
    XKDialog::hide();
}

// --- search dialog --------------------------------------------------------------------------------

std::shared_ptr<QVGuildSearchDialog> QVGuildSearchDialog::initWithDelegate(const std::shared_ptr<QVGuildSearchDialogProtocol>& delegate) {
    auto d = create();
    d->delegate = delegate;
    return d;
}

QVGuildSearchDialog::~QVGuildSearchDialog() {
    if (textField) textField->setDelegate({});
}

void QVGuildSearchDialog::viewDidLoad() {
    QVDialog::viewDidLoad();
    auto self = sharedAs<QVGuildSearchDialog>();
    qvAdoptControls(*view(), self, {textField, infoLabel, searchButton});
    if (textField) {
        textField->setDelegate(std::shared_ptr<platform::ui::TextFieldDelegate>(self, this));
        if (auto f = textField->textField()) {
            f->autocorrectionType = 1;
            f->returnKeyType = platform::ui::kReturnKeyDone;
        }
    }
}

bool QVGuildSearchDialog::textFieldDidBeginEditing(platform::ui::TextField&) {
    // Each time the field gains focus its text is cleared, so a new search starts from nothing.
    if (textField) textField->setText("");
    return true;
}

std::optional<bool> QVGuildSearchDialog::textFieldShouldReturn(platform::ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void QVGuildSearchDialog::didTapSearchButton() {
    // The text is copied before the dialog hides, and no member is used afterwards. Hiding first
    // also means the dialog is closed by the time the menu changes tabs.
    const std::string text = textField ? textField->text() : std::string();
    auto target = delegate;  // hiding may release this dialog
    hide();
    if (target) target->searchForGuild(text);
}

void qvRegisterGuildIntroMenus() {
    static std::once_flag once;
    // Further calls do nothing. The tab classes have to be here because tabDialogs names them only
    // as strings.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVGuildIntroTab::staticClassInfo(), &QVJoinGuildCell::staticClassInfo(),
                                                &QVJoinGuildTab::staticClassInfo(), &QVCreateGuildTab::staticClassInfo(),
                                                &QVGuildIntroMenu::staticClassInfo(), &QVGuildSearchDialog::staticClassInfo()})
            r.registerClass(*info);
    });
}
