/*
 * Runs a dialog made of a table of switches and a column of buttons. The entries come in through
 * setMenuEntries(), the table asks for a cell per entry, and a cell reads its state from the user
 * defaults and hands a flip of the switch back to its entry. The buttons open other menus by class
 * name, open the support dialog, or log in to and out of Facebook. Log-out takes two steps, a
 * question and then confirmed(), while the button's title follows the broadcast log-in and log-out
 * events.
 */
#include "game/menus/QVSettingsMenu.h"

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVSupportMenus.h"
#include "game/session/QVSocialNetworkAccount.h"
#include "game/ui/QVButton.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEvent.h"

namespace {

using platform::Value;

// One constant serves both the registration below and the switch's target in setMenuEntry(), so
// the two names cannot drift apart.
constexpr const char* kToggledAction = "toggled:";

void describeQVSettingsCell(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVSettingsCell, nameLabel);
    i.addMethod(kToggledAction, platform::bindMethod(&QVSettingsCell::toggled));
}

// The method names are plain strings, so the compiler does not check them against whoever calls by
// name; a method renamed here needs its callers changed too.
void describeQVSettingsMenu(platform::ClassInfo& i) {
    using M = QVSettingsMenu;
    XK_PROPERTY(i, M, tableView);
    XK_PROPERTY(i, M, facebookButton);
    XK_PROPERTY(i, M, tosButton);
    XK_PROPERTY(i, M, helpButton);
    XK_PROPERTY(i, M, ignoreListButton);
    XK_PROPERTY(i, M, changeWorldButton);
    XK_PROPERTY(i, M, aboutButton);
    XK_PROPERTY(i, M, contactSupportButton);
    XK_PROPERTY(i, M, transferGameButton);
    XK_PROPERTY(i, M, gameCenterButton);
    i.addMethod("didTapTosButton:", platform::bindMethod(&M::didTapTosButton));
    i.addMethod("didTapHelpButton:", platform::bindMethod(&M::didTapHelpButton));
    i.addMethod("didTapIgnoreListButton:", platform::bindMethod(&M::didTapIgnoreListButton));
    i.addMethod("didTapChangeWorldButton:", platform::bindMethod(&M::didTapChangeWorldButton));
    i.addMethod("didTapAboutButton:", platform::bindMethod(&M::didTapAboutButton));
    i.addMethod("didTapContactSupportButton:", platform::bindMethod(&M::didTapContactSupportButton));
    i.addMethod("didTapTransferGameButton:", platform::bindMethod(&M::didTapTransferGameButton));
    i.addMethod("didTapGameCenterButton:", platform::bindMethod(&M::didTapGameCenterButton));
    i.addMethod("didTapFacebookButton:", platform::bindMethod(&M::didTapFacebookButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        // A fresh menu from the current layout, with the same entries.
        auto* menu = dynamic_cast<M*>(&self);
        // An object of another class gives an empty value instead of a clone.
        if (!menu) return Value();
        // debugCloneDialog() in the class makes a bare menu, so the entries are passed on here.
        // The list is copied but the entry objects are shared by both menus.
        auto clone = M::create();
        clone->setMenuEntries(menu->menuEntries());
        return Value(std::static_pointer_cast<platform::Object>(clone));
    });
}

std::string localized(const char* key) { return XKLocalizedDynamicString(key, {}); }

// Makes the named menu, calls its set-up methods that it answers, and shows it.
std::shared_ptr<XKDialog> openMenu(const std::string& className, const std::vector<std::pair<const char*, Value>>& setup = {}) {
    auto menu = qvMakeMenuNamed(className);
    // A name that yields no menu ends here with null, so a caller that uses the result must check
    // it first.
    if (!menu) return nullptr;
    // The set-up runs before show(), so the menu has its values when it appears. A menu that lacks
    // one of the methods is shown without that setting.
    for (const auto& [method, arg] : setup)
        if (menu->classInfo().findMethod(method)) platform::callMethod(*menu, method, {arg});
    menu->show();
    return menu;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVSettingsCell, XKTableViewCell, describeQVSettingsCell)
PLATFORM_CLASS_IMPL_WITH(QVSettingsMenu, XKDialog, describeQVSettingsMenu)

// --- cell -----------------------------------------------------------------------------------------

std::shared_ptr<QVSettingsCell> QVSettingsCell::create() {
    auto cell = make<QVSettingsCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // The configuration is applied first because it may supply the name label; a label is made in
    // code when it did not. The switch is made here in either case.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    if (!cell->nameLabel) cell->nameLabel = XKLabel::create();
    cell->toggle = platform::ui::Switch::create();
    qvAdoptControls(*cell->contentView(), cell, {cell->nameLabel, cell->toggle});
    return cell;
}

void QVSettingsCell::setMenuEntry(const std::shared_ptr<QVSettingsMenuEntry>& entry) {
    menuEntry_ = entry;
    // With a null entry the cell keeps the title and switch state it had, and toggled() then does
    // nothing.
    if (!entry) return;
    if (nameLabel) nameLabel->setTitle(entry->name());
    toggle->setTransform(platform::ui::AffineTransform::scale(kSwitchScale, kSwitchScale));
    auto& defaults = platform::UserDefaults::standard();
    // Asking for the object first tells "nothing stored" apart from a stored false. For a default
    // of true, a stored false leaves the switch off, while a missing key turns it on and writes
    // true.
    if (auto stored = defaults.objectForKey(entry->storageKey())) {
        toggle->setOn(stored->boolValue(entry->defaultValue()));
    } else {
        toggle->setOn(entry->defaultValue());
        defaults.setBool(entry->storageKey(), entry->defaultValue());
    }
    toggle->addTarget(sharedAs<QVSettingsCell>(), kToggledAction, platform::ui::kControlEventValueChanged);
}

void QVSettingsCell::layoutSubviews() {
    // The base class lays out first, so the bounds read below are those of the finished row.
    XKTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // For a content view 600 wide and 90 high the centre falls at 530, 45.
    toggle->setCenter({bounds.size().width - kSwitchRightInset, bounds.size().height / 2});
}

void QVSettingsCell::toggled() {
    // The cell writes nothing itself; the entry stores the value, and a cell without an entry
    // ignores the tap.
    if (menuEntry_) menuEntry_->setValue(toggle->isOn());
}

// --- menu -----------------------------------------------------------------------------------------

void QVSettingsMenu::setMenuEntries(std::vector<std::shared_ptr<QVSettingsMenuEntry>> entries) {
    menuEntries_ = std::move(entries);
    // Entries may be set before the view exists; the reload in viewDidLoad() then picks them up.
    if (tableView) tableView->reloadData();
}

void QVSettingsMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVSettingsMenu>();
    if (!tableView) tableView = QVTableView::create();
    qvAdoptControls(*view(), self,
                    {tableView, facebookButton, tosButton, helpButton, ignoreListButton, changeWorldButton, aboutButton,
                     contactSupportButton, transferGameButton, gameCenterButton});
    // These pointers share ownership with the menu but point at its interface base, which is what
    // the table expects from a class with several bases.
    tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
    tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    tableView->reloadData();
    if (facebookButton) {
        // With the connection turned off the button is hidden and no listeners are added, since
        // there is no title to keep up to date.
        if (!QVSharedGameProperties::current()->enableFacebookConnect) {
            facebookButton->setHidden(true);
        } else {
            // The title is set from the present state once; later changes arrive through the two
            // events below.
            facebookButton->setTitle(localized(QVSocialNetworkAccount::sharedIsLoggedIn() ? "LOG OUT OF FACEBOOK" : "LOG IN TO FACEBOOK"));
            auto& broadcaster = QVBroadcaster::sharedInstance();
            broadcaster.addEventListener(&QVSettingsMenu::onFacebookDidLogin, self, "qvMsgFbLogin");
            broadcaster.addEventListener(&QVSettingsMenu::onFacebookDidLogout, self, "qvMsgFbLogout");
        }
    }
}

void QVSettingsMenu::onFacebookDidLogin(QVEvent&) {
    if (facebookButton) facebookButton->setTitle(localized("LOG OUT OF FACEBOOK"));
}

void QVSettingsMenu::onFacebookDidLogout(QVEvent&) {
    if (facebookButton) facebookButton->setTitle(localized("LOG IN TO FACEBOOK"));
}

std::optional<double> QVSettingsMenu::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    if (tableView && tableView->rowHeight > 0) return tableView->rowHeight;
    // Without a positive row height in the table, no answer is given and the choice of height is
    // left to the table view.
    return std::nullopt;
}

std::shared_ptr<platform::ui::TableViewCell> QVSettingsMenu::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVSettingsCell>(table.dequeueReusableCell(QVSettingsCell::kIdentifier));
    if (!cell) cell = QVSettingsCell::create();
    // An index outside the list still yields a cell, so the table gets no null; it just receives
    // no entry here.
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < menuEntries_.size()) cell->setMenuEntry(menuEntries_[path.row()]);
    return cell;
}

void QVSettingsMenu::didTapTosButton() {
    auto help = openMenu("QVHelpMenu", {{"setUrl:", Value(QVSharedGameProperties::current()->tosUrl)}});
    // The terms use the same menu class as the help page, with another address and this title in
    // place of its own.
    if (help) help->setTitle(localized("TERMS OF SERVICE"));
}

void QVSettingsMenu::didTapHelpButton() { openMenu("QVHelpMenu", {{"setUrl:", Value(QVSharedGameProperties::current()->helpUrl)}}); }
void QVSettingsMenu::didTapIgnoreListButton() { openMenu("QVIgnoreListMenu"); }
void QVSettingsMenu::didTapChangeWorldButton() { openMenu("QVChooseWorldMenu"); }
void QVSettingsMenu::didTapAboutButton() { openMenu("QVAboutMenu"); }

void QVSettingsMenu::didTapContactSupportButton() {
    auto dialog = QVContactSupportDialog::create();
    // The default mail details are joined into one string and go along with the report as its
    // metadata.
    dialog->setMetadataString(RGEmailViewController::emailStringFromArray(RGEmailViewController::defaultEmailInfoArray()));
    dialog->setSubject(QVContactSupportDialog::kIssueReportSubject);
    dialog->show();
}

void QVSettingsMenu::didTapTransferGameButton() { QVUtilsCommon::showAlertError("Not Implemented"); }
void QVSettingsMenu::didTapGameCenterButton() { QVUtilsCommon::showAlertError("Not Implemented"); }

void QVSettingsMenu::didTapFacebookButton() {
    auto account = QVSocialNetworkAccount::shared();
    if (!account) return;
    // Logging in needs no question. The title does not change here but when the log-in event
    // arrives.
    if (!account->isLoggedIn()) {
        account->login();
        return;
    }
    platform::Dictionary params{{"body_text", Value(localized("Log out of Facebook?"))},
                                {"yes_text", Value(localized("YES"))},
                                {"no_text", Value(localized("NO"))}};
    // This menu is the question's delegate, so the answer comes back in confirmed().
    QVGenericConfirmationDialog::createWithParams(std::move(params), sharedAs<QVSettingsMenu>())->show();
}

void QVSettingsMenu::confirmed(bool yes) {
    if (!yes) return;
    // The account is fetched again because the answer comes later than the tap and it may be gone
    // by then.
    if (auto account = QVSocialNetworkAccount::shared()) account->logout();
}
