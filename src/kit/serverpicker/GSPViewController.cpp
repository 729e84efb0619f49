/*
 * Runs the server picker from download to chosen address. Loading the view starts the model's
 * download, and the model's notifications lead to the list being shown, a retry alert, or
 * production being used at once. A tapped row or the saved default opens a confirmation dialog,
 * with an address prompt first for the custom row. Confirming a server and falling back to
 * production both end in finishWithAddress, which stores the base address and runs the completion.
 * The content-server variant replaces the model and dialog through virtual methods and saves its
 * extra address just before the dialog closes.
 */
#include "kit/serverpicker/GSPViewController.h"

#include "kit/XKServerConfig.h"
#include "kit/serverpicker/GSPScreen.h"
#include "kit/config/XKConfiguration.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace pui = platform::ui;

namespace {
// Actions are sent by name, so these strings must match the ones given to the refresh control in
// viewDidLoad and to the switch in openDialog.
void describePicker(platform::ClassInfo& i) {
    using P = GSPViewController;
    gsp::describeScreen<P>(i);
    i.addMethod("didPullToRefresh:", platform::bindMethod(&P::didPullToRefresh));
    i.addMethod("didTriggerDefaultServerSwitch:", platform::bindMethod(&P::didTriggerDefaultServerSwitch));
}
}  // namespace

PLATFORM_CLASS_IMPL(GSPRootViewController, platform::ui::NavigationController)
PLATFORM_CLASS_IMPL_WITH(GSPViewController, XKViewController, describePicker)
PLATFORM_CLASS_IMPL(GSPViewControllerWithCDN, GSPViewController)

std::shared_ptr<GSPRootViewController> GSPRootViewController::create() {
    auto root = std::make_shared<GSPRootViewController>();
    root->setNavigationBarHidden(true);
    return root;
}

// --- creation ---

std::shared_ptr<GSPRootViewController> GSPViewController::serverSelection(Callback onSelect, const std::string& gameKey,
                                                                          const std::shared_ptr<pui::Window>& window) {
    auto root = GSPRootViewController::create();
    // Without a window the root's view is not attached here, and showing the returned controller
    // is left to the caller.
    if (window) {
        window->makeKeyWindow();
        auto view = root->view();
        view->setFrame(window->bounds());
        window->addSubview(view);
    }
    root->pushViewController(initWithGameKey(gameKey, std::move(onSelect)), false);
    return root;
}

std::shared_ptr<GSPViewController> GSPViewController::initWithGameKey(const std::string& gameKey, Callback onSelect) {
    auto picker = std::make_shared<GSPViewController>();
    picker->setUp(gameKey, std::move(onSelect));
    return picker;
}

// Kept out of the constructor because it needs shared_from_this, which works only once a
// shared_ptr owns the object, and because the virtual model creation must reach the subclass.
void GSPViewController::setUp(const std::string& gameKey, Callback onSelect) {
    model = createModelWithGameKey(gameKey);
    // The ignored names are in place before viewDidLoad starts the first download.
    if (const auto& ignored = XKServerConfig::sharedInstance().ignoreServerList())
        model->ignoreServersSet.insert(ignored->begin(), ignored->end());
    onSelect_ = std::move(onSelect);
    // The handlers hold the picker weakly so that they do not keep it alive themselves. Each one
    // locks the pointer first and does nothing once the picker is gone.
    std::weak_ptr<GSPViewController> weak = sharedAs<GSPViewController>();
    auto& center = platform::NotificationCenter::defaultCenter();
    auto self = shared_from_this();
    center.addObserver(
        self, GSPModel::kEmergencyOffNotification,
        [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->loadProductionServer();
        },
        model);
    center.addObserver(
        self, GSPModel::kLoadSucceededNotification,
        [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->didServerListLoadSucceed();
        },
        model);
    center.addObserver(
        self, GSPModel::kLoadFailedNotification,
        [weak](const platform::Notification& n) {
            auto s = weak.lock();
            if (!s) return;
            // Missing details become "" and 0. As 0 is not kNotConnectedCode, such a failure goes
            // to production.
            const platform::Value* message = n.userInfo.find("message");
            const platform::Value* code = n.userInfo.find("code");
            s->didServerListLoadFailed(message ? message->stringValue() : std::string(), code ? code->intValue() : 0);
        },
        model);
}

// The dialog and the prompt may be held elsewhere for longer than the picker, so the countdown is
// stopped and the prompt's delegate cleared.
GSPViewController::~GSPViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (confirmDialog) confirmDialog->stopTimer();
    if (customAlert_) customAlert_->setDelegate({});
}

std::shared_ptr<GSPModel> GSPViewController::createModelWithGameKey(const std::string& gameKey) { return GSPModel::initWithGameKey(gameKey); }

// Virtual, so that openDialog works unchanged with the variant's dialog.
std::shared_ptr<GSPConfirmationDialog> GSPViewController::makeDialog() {
    auto dialog = GSPConfirmationDialog::create();
    dialog->setConfiguration(XKConfiguration::configurationNamed("GSPConfirmationDialog"));
    return dialog;
}

std::shared_ptr<pui::TableView> GSPViewController::tableView() const { return table_; }

void GSPViewController::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto root = view();
    table_ = gsp::makeServerTable(sharedAs<XKViewController>(), tableWrapper, this, this, refreshControl, "didPullToRefresh:");
    if (warningLabel) warningLabel->setTitle(warningMessage);
    // Hidden until the first list arrives: a failure goes to production without showing it.
    root->setHidden(true);
    // Started last, because the outcome handlers use the table and the refresh control created
    // above.
    model->downloadServerList();
}

// --- download outcomes ---

void GSPViewController::didServerListLoadSucceed() {
    // The test servers must be added before the table reloads and before the saved default is
    // looked up, as it may be one of them.
    model->addFixedTestServers();
    // The flag is read before it is cleared. On a first load a saved default opens the countdown
    // dialog; after a pull the list is only refreshed, so the user is not sent off to a server
    // while browsing.
    const bool fromPull = refreshing_;
    refreshing_ = false;
    view()->setHidden(false);
    table_->reloadData();
    setTitleMessage("Select a server");
    refreshControl->endRefreshing();
    platform::logInfo("server picker: %zu QA servers listed", model->qaServersArray.size());
    if (!fromPull) {
        if (auto server = model->getDefaultServer()) openDialog(server, GSPConfirmationDialog::kLayoutCountdown);
    }
}

void GSPViewController::didServerListLoadFailed(const std::string& message, std::int64_t code) {
    refreshing_ = false;
    if (refreshControl) refreshControl->endRefreshing();
    // Being offline is the one failure that does not end the picker. Dropping the address prompt
    // here also means a late tap on it is ignored. Since refreshing_ is already false, a
    // successful retry counts as a first load and may open the countdown dialog.
    if (code == GSPModel::kNotConnectedCode) {
        customAlert_.reset();
        auto alert = pui::AlertView::create("No Internet Connection", "Please make sure you are connected to the Internet and try again");
        std::weak_ptr<GSPViewController> weak = sharedAs<GSPViewController>();
        alert->addButton("Retry", [weak] {
            if (auto s = weak.lock()) s->model->downloadServerList();
        });
        alert->show();
        return;
    }
    // Any other failure ends the picker with production, after a pull as well as on the first
    // load.
    platform::logInfo("server picker: %s; using production", message.c_str());
    loadProductionServer();
}

// With no production address configured, the base address is set to "".
void GSPViewController::loadProductionServer() {
    finishWithAddress(XKServerConfig::sharedInstance().productionServerURL().value_or(""));
}

void GSPViewController::finishWithAddress(const std::string& address) {
    // The completion starts the game: it runs once whatever taps or timers follow.
    if (selected_) return;
    // Set before the completion runs, so a call made from inside it returns early.
    selected_ = true;
    // The address is stored first, so that it is in place when the completion starts the game.
    XKServerConfig::sharedInstance().updateBaseServerURL(address);
    platform::logInfo("server picker: base server address %s", address.c_str());
    // The completion may release the last outside reference to the picker; this one keeps it alive
    // until the call returns.
    auto keep = shared_from_this();
    if (onSelect_) onSelect_();
}

void GSPViewController::didPullToRefresh() {
    // Stays set until the success or failure handler clears it.
    refreshing_ = true;
    model->downloadServerList();
}

void GSPViewController::setTitleMessage(const std::string& title) {
    titleMessage = title;
    if (headerLabel) headerLabel->setTitle(" " + title);
}

// --- dialog ---

void GSPViewController::openDialog(const GSPServerInfoPtr& info, int layout) {
    // A saved default that is not in the lists gives null, and then no dialog opens.
    if (!info) return;
    // Closing the earlier dialog stops its countdown, so two dialogs cannot both confirm.
    closeDialog();
    auto dialog = makeDialog();
    confirmDialog = dialog;
    dialog->setDelegate(std::shared_ptr<GSPConfirmationDialogProtocol>(sharedAs<GSPViewController>(),
                                                                       static_cast<GSPConfirmationDialogProtocol*>(this)));
    view()->addSubview(dialog);
    dialog->configureWithItem(info, layout);
    if (auto sw = dialog->defaultSwitch()) {
        sw->addTarget(shared_from_this(), "didTriggerDefaultServerSwitch:", pui::kControlEventValueChanged);
        // The switch starts on only when the saved default has this server's name.
        sw->setOn(model->defaultServerName && *model->defaultServerName == info->name());
    }
    // Has to come after closeDialog, which sets the title back to the list's.
    setTitleMessage("Server detail");
}

void GSPViewController::closeDialog() {
    if (!confirmDialog) return;
    // The field is emptied before the dialog is taken down, so a call arriving meanwhile finds no
    // open dialog. The local pointer keeps the dialog alive until it is removed.
    auto dialog = std::move(confirmDialog);
    confirmDialog.reset();
    dialog->stopTimer();
    dialog->removeFromSuperview();
    setTitleMessage("Select a server");
}

// Acts on the server in the open dialog. Switching off removes the saved default, and the choice
// is saved at once, even if the dialog is then cancelled.
void GSPViewController::didTriggerDefaultServerSwitch() {
    if (!confirmDialog || !confirmDialog->serverInfo()) return;
    auto sw = confirmDialog->defaultSwitch();
    if (sw && sw->isOn())
        model->setDefaultServerName(confirmDialog->serverInfo()->name());
    else
        model->removeDefaultServer();
}

void GSPViewController::didGSPCancel() { closeDialog(); }

void GSPViewController::didGSPConfirmServer(const std::string&) {
    // Holds the picker through the whole sequence, since the completion at the end may let go of
    // it.
    auto keep = shared_from_this();
    if (!confirmDialog || !confirmDialog->serverInfo()) return;
    confirmDialog->stopTimer();
    // The address and the variant's typed text are both read from the open dialog, so these two
    // steps must come before closeDialog clears it.
    const std::string address = model->serverAddressForServer(*confirmDialog->serverInfo());
    willConfirm();
    closeDialog();
    finishWithAddress(address);
}

// --- custom address ---

void GSPViewController::alertViewClickedButtonAtIndex(pui::AlertView& alert, int buttonIndex) {
    // Only the current address prompt is handled; a replaced or dropped one no longer matches.
    if (&alert != customAlert_.get()) return;
    // The field may hold the last reference to the alert, which is still used below after the
    // field is cleared.
    auto keep = customAlert_;
    customAlert_.reset();
    if (buttonIndex == alert.cancelButtonIndex()) return;
    auto field = alert.textFieldAtIndex(0);
    // The text is stored first, because the custom server is then built from the model's current
    // address. Cancel returns earlier and leaves the stored address as it was.
    model->setCustomIPAddress(field ? field->text() : std::string());
    openDialog(model->createCustomServerInfo(), GSPConfirmationDialog::kLayoutDetails);
}

// --- table ---

int GSPViewController::numberOfRowsInSection(pui::TableView&, int section) { return model->getRowsCountForSection(section); }

// A cell is created when the queue has none of the right type. The server is set on both paths, so
// a reused cell does not keep its former row's content.
std::shared_ptr<pui::TableViewCell> GSPViewController::cellForRow(pui::TableView& table, pui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<GSPTableCell>(table.dequeueReusableCell(GSPTableCell::kReuseIdentifier));
    if (!cell) cell = GSPTableCell::create();
    cell->setServerInfo(model->getServerInfoByIndex(path.row(), path.section));
    return cell;
}

std::shared_ptr<pui::View> GSPViewController::viewForHeaderInSection(pui::TableView& table, int section) {
    return gsp::sectionHeader(table.bounds().width, GSPModel::getSectionNameByIndex(section));
}

void GSPViewController::didSelectRow(pui::TableView& table, pui::IndexPath path) {
    table.deselectRow(path, true);
    auto info = model->getServerInfoByIndex(path.row(), path.section);
    if (!info) return;
    // The custom row has no fixed address, so it asks for one first. The prompt is kept in
    // customAlert_ for the click handler to recognize, and the dialog opens from there.
    if (info->name() == GSPModel::kCustomServerName) {
        customAlert_ = pui::AlertView::create("Input IP address", "", std::weak_ptr<platform::Object>(shared_from_this()), "Cancel", {"Ok"});
        customAlert_->setAlertViewStyle(pui::AlertViewStyle::PlainTextInput);
        customAlert_->show();
        return;
    }
    openDialog(info, GSPConfirmationDialog::kLayoutDetails);
}

// --- content-server variant ---

std::shared_ptr<GSPViewControllerWithCDN> GSPViewControllerWithCDN::initWithGameKey(const std::string& gameKey, Callback onSelect) {
    // Creates the variant type before setUp runs, so the overridden createModelWithGameKey
    // supplies the model with the content-server address.
    auto picker = std::make_shared<GSPViewControllerWithCDN>();
    picker->setUp(gameKey, std::move(onSelect));
    return picker;
}

std::shared_ptr<GSPModel> GSPViewControllerWithCDN::createModelWithGameKey(const std::string& gameKey) {
    return GSPModelWithCDN::initWithGameKey(gameKey);
}

std::shared_ptr<GSPConfirmationDialog> GSPViewControllerWithCDN::makeDialog() {
    auto dialog = GSPConfirmationDialogWithCDN::create();
    dialog->setConfiguration(XKConfiguration::configurationNamed("GSPConfirmationDialogWithCDN"));
    if (dialog->cdnTextField) {
        // The field starts with the saved address, so confirming without an edit stores the same
        // text again.
        if (auto m = std::dynamic_pointer_cast<GSPModelWithCDN>(model)) dialog->cdnTextField->setText(m->cdnAddress());
    }
    return dialog;
}

void GSPViewControllerWithCDN::willConfirm() {
    auto dialog = std::dynamic_pointer_cast<GSPConfirmationDialogWithCDN>(confirmDialog);
    auto m = std::dynamic_pointer_cast<GSPModelWithCDN>(model);
    if (!dialog || !m) return;
    // When the configured dialog has no text field, the saved address is used in place of typed
    // text.
    const std::string typed = dialog->cdnTextField ? dialog->cdnTextField->text() : m->cdnAddress();
    m->setCDNAddress(typed);
    if (auto base = GSPModelWithCDN::cdnBaseURL(typed)) XKServerConfig::sharedInstance().updateBaseCDNURL(*base);
}
