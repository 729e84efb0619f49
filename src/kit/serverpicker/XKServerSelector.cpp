/*
 * Runs the kit's server selector from downloading the list to setting the base server address. The
 * list comes from the service, else from the last saved copy, else from the one in the bundle; if
 * none can be read, or the build has no list service, production is chosen. The parsed entries go
 * into serversArray, and didLoadList shows them once the view exists and starts the countdown
 * dialog if a saved default matches. A row opens the details dialog, with the custom row asking
 * for an address first. Confirming works out the address and ends in selectAddress, which acts
 * once and then calls onSelect.
 */
#include "kit/serverpicker/XKServerSelector.h"

#include <algorithm>

#include "kit/JSONValue.h"
#include "kit/XKServerConfig.h"
#include "kit/config/XKConfiguration.h"
#include "kit/serverpicker/GSPModel.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"

namespace pui = platform::ui;

namespace {
void describeSelector(platform::ClassInfo& i) {
    using S = XKServerSelectorViewController;
    gsp::describeScreen<S>(i);
    // These two strings are the actions named in viewDidLoad and in
    // createConfirmationDialogWithItem; a change here must be made there as well.
    i.addMethod("refreshServerTable:", platform::bindMethod(&S::refreshServerTable));
    i.addMethod("updateDefaultServer:", platform::bindMethod(&S::updateDefaultServer));
}

// The same three names are added at the end of loadServerListWithData. Their addresses are
// complete, so addressForServer uses this test to leave them unchanged.
bool isFixedTestServer(const std::string& name) { return name == "production" || name == "localhost" || name == "beta"; }
}  // namespace

PLATFORM_CLASS_IMPL(XKServerSelectorConfirmationDialog, GSPConfirmationDialog)
PLATFORM_CLASS_IMPL(XKServerSelectorTableCell, GSPTableCell)
PLATFORM_CLASS_IMPL(XKServerSelectorRootViewController, GSPRootViewController)
PLATFORM_CLASS_IMPL_WITH(XKServerSelectorViewController, XKViewController, describeSelector)

// --- dialog, cell, root ---

std::shared_ptr<XKServerSelectorConfirmationDialog> XKServerSelectorConfirmationDialog::create() {
    auto dialog = make<XKServerSelectorConfirmationDialog>();
    dialog->setConfiguration(XKConfiguration::configurationNamed("XKServerSelectorConfirmationDialog"));
    // The selector finds its open dialog by this tag among the subviews and keeps no pointer to
    // it.
    dialog->setTag(kTag);
    return dialog;
}

void XKServerSelectorConfirmationDialog::configureWithKitServer(const XKServerInfoPtr& info, int layout) {
    // The whole server is kept because the selector reads it back on confirm to build the address;
    // the base dialog stores just the name.
    kitInfo_ = info;
    configureWithKitItem(info, layout);
}

void XKServerSelectorConfirmationDialog::confirm() {
    auto sw = defaultSwitch();
    // The name is filled in just when the server should be the saved default. An empty optional
    // still confirms the server, but saves nothing.
    std::optional<std::string> name;
    if (sw && sw->isOn() && kitInfo_) name = kitInfo_->serverName;
    if (auto d = selectorDelegate_.lock()) d->didServerSelectorConfirm(name);
}

void XKServerSelectorConfirmationDialog::cancel() {
    if (auto d = selectorDelegate_.lock()) d->didServerSelectorCancel();
}

std::shared_ptr<XKServerSelectorTableCell> XKServerSelectorTableCell::create() {
    auto cell = make<XKServerSelectorTableCell>();
    cell->setConfiguration(XKConfiguration::configurationNamed("XKServerSelectorTableCell"));
    return cell;
}

std::shared_ptr<XKServerSelectorRootViewController> XKServerSelectorRootViewController::create() {
    auto root = std::make_shared<XKServerSelectorRootViewController>();
    root->setNavigationBarHidden(true);
    return root;
}

// --- selector ---

std::shared_ptr<XKServerSelectorRootViewController> XKServerSelectorViewController::serverSelectionForWindow(
    const std::shared_ptr<pui::Window>& window, Callback onSelect, const std::string& gameKey) {
    auto root = XKServerSelectorRootViewController::create();
    // Without a window the root is still built and returned, but its view is not placed anywhere.
    if (window) {
        window->makeKeyWindow();
        auto view = root->view();
        view->setFrame(window->bounds());
        window->addSubview(view);
    }
    auto selector = std::make_shared<XKServerSelectorViewController>();
    selector->gameKey = gameKey;
    // Read before the download starts, since didLoadList looks for this name when it decides
    // whether to open the countdown.
    selector->defaultServerName = readSelectionSavedServerName();
    // Kept first: a build without the list service goes on to production at once.
    selector->onSelect = std::move(onSelect);
    selector->downloadServerListWithGameKey(gameKey);
    root->pushViewController(selector, false);
    return root;
}

XKServerSelectorViewController::~XKServerSelectorViewController() {
    // The request, the countdown and the alert can outlive this controller, so they are stopped or
    // detached here before they can call back.
    if (task_) task_->cancel();
    if (auto dialog = confirmationDialog()) dialog->stopTimer();
    if (customAlert_) customAlert_->setDelegate({});
}

void XKServerSelectorViewController::viewDidLoad() {
    XKViewController::viewDidLoad();
    screenSize = view()->bounds().size();
    // Built before the pending list is handled at the end, because didLoadList reloads this table.
    table_ = gsp::makeServerTable(sharedAs<XKViewController>(), tableWrapper, this, this, refreshControl, "refreshServerTable:");
    setTitleMessage("Select a server");
    // Set again from the stored text: the list can arrive before the labels exist, and a warning
    // such as "offline" would then have reached the field but not the label.
    setWarningMessage(warningMessage);
    // The download starts before the controller is pushed, so its result may have been waiting for
    // the view.
    if (listPending_) didLoadList();
}

void XKServerSelectorViewController::setTitleMessage(const std::string& title) {
    titleMessage = title;
    if (headerLabel) headerLabel->setTitle(" " + title);
}

void XKServerSelectorViewController::setWarningMessage(const std::string& warning) {
    warningMessage = warning;
    if (warningLabel) warningLabel->setTitle(warning);
}

std::optional<std::string> XKServerSelectorViewController::readSelectionSavedServerName() {
    auto saved = platform::UserDefaults::standard().objectForKey(GSPModel::kDefaultServerKey);
    // A value of another type under the key counts as no saved default.
    if (saved && saved->isString()) return saved->string();
    return std::nullopt;
}

void XKServerSelectorViewController::saveSelectionWithServerName(const std::string& name) {
    auto& d = platform::UserDefaults::standard();
    d.setString(GSPModel::kDefaultServerKey, name);
    d.synchronize();
}

void XKServerSelectorViewController::removeSavedServer() {
    auto& d = platform::UserDefaults::standard();
    d.removeObject(GSPModel::kDefaultServerKey);
    d.synchronize();
}

// --- the list ---

void XKServerSelectorViewController::downloadServerListWithGameKey(const std::string& key) {
    receivedData.clear();
    // The earlier request is dropped first, so a pull-to-refresh does not leave two replies
    // competing to fill the list.
    if (task_) task_->cancel();
    task_.reset();
    auto url = GSPModel::serverListURL(key);
    if (!url) {
        // A build without the list service: nothing to choose from, so the game goes on to production.
        platform::logError("Cannot find server selector server url, you are not supposed to run server selector on non-QA builds");
        selectAddress(XKServerConfig::sharedInstance().productionServerURL().value_or(""));
        return;
    }
    platform::HttpRequest request;
    request.url = *url;
    request.timeout = GSPModel::kTimeout;
    // The request may finish after the picker has gone; the weak pointer lets the controller die
    // and the reply then ends at once.
    std::weak_ptr<XKServerSelectorViewController> weak = sharedAs<XKServerSelectorViewController>();
    task_ = platform::HttpClient::shared().send(std::move(request), [weak](platform::HttpResult result) {
        auto self = weak.lock();
        if (!self) return;
        if (!result.ok()) {
            platform::logInfo("Download server list failed - %s", result.error->localizedDescription().c_str());
            // A failed request and an empty body are handled alike, by falling back to the stored
            // lists.
            self->loadServerListDataFromFile();
            return;
        }
        self->receivedData = std::move(result.response->body);
        if (self->receivedData.empty()) {
            self->loadServerListDataFromFile();
            return;
        }
        auto parsed = JSONValue(self->receivedData);
        if (!parsed || !parsed->isArray()) {
            // Only a list is kept as the cached copy.
            platform::logWarning("server selector: the downloaded list is not a JSON list");
            return;
        }
        // The raw text is saved, not the filtered servers, so a changed ignore list also applies
        // to the cached copy. The result is not checked: a failed write does not keep the new list
        // from being shown.
        self->saveServerListDataToFile(self->receivedData);
        self->hasDownloadSucceeded = true;
        // Clears an "offline" or "backup" left by an earlier attempt.
        self->setWarningMessage("");
        self->loadServerListWithData(*parsed);
        self->didLoadList();
    });
}

std::filesystem::path XKServerSelectorViewController::getServerListJsonFileFullPath() {
    return platform::Paths::library() / "Documentation" / kListFile;
}

// Creates the folder first, as it may not exist on a first run. The write is atomic so that an
// interrupted save does not leave half a list for loadServerListDataFromFile.
bool XKServerSelectorViewController::saveServerListDataToFile(const std::string& data) {
    const auto path = getServerListJsonFileFullPath();
    platform::Paths::ensureDir(path.parent_path());
    if (platform::writeFileAtomically(path, data)) return true;
    platform::logWarning("server selector: could not write %s", path.c_str());
    return false;
}

void XKServerSelectorViewController::loadServerListDataFromFile() {
    std::string text;
    std::optional<platform::Value> parsed;
    // The cached copy must be readable and parse to a list before it is used. If it is damaged,
    // the bundled copy replaces both the parsed value and the warning text.
    if (platform::readFile(getServerListJsonFileFullPath(), text) && (parsed = JSONValue(text)) && parsed->isArray()) {
        setWarningMessage("offline");
    } else if (auto backup = platform::Bundle::main().contentsOfResource("server_list", "json")) {
        parsed = JSONValue(*backup);
        setWarningMessage("backup");
    } else {
        platform::logError("server_list.json does not exist");
        selectAddress(XKServerConfig::sharedInstance().productionServerURL().value_or(""));
        return;
    }
    if (!parsed || !loadServerListWithData(*parsed)) {
        platform::logWarning("server selector: the saved server list is not a JSON list");
        return;
    }
    didLoadList();
}

bool XKServerSelectorViewController::loadServerListWithData(const platform::Value& list) {
    // Emptied before the type check, so a value that is not a list leaves no servers and returns
    // false.
    serversArray.clear();
    if (!list.isArray()) return false;
    const auto& ignored = XKServerConfig::sharedInstance().ignoreServerList();
    // A missing value, or one that is not a string, becomes empty text, so a partly filled entry
    // is still listed.
    auto text = [](const platform::Value* v) { return v && v->isString() ? v->string() : std::string(); };
    for (const platform::Value& entry : list.array()) {
        const platform::Value* name = entry.isDictionary() ? entry.find("name") : nullptr;
        const platform::Value* ip = entry.isDictionary() ? entry.find("ip_address") : nullptr;
        // Name and address are the two values an entry cannot do without; one bad entry is skipped
        // and the rest still load.
        if (!name || !name->isString() || !ip || !ip->isString()) {
            platform::logWarning("server list: skipped an entry without a text \"name\" and \"ip_address\"");
            continue;
        }
        // Any ignore-list text inside the name leaves the server out.
        if (ignored && std::any_of(ignored->begin(), ignored->end(),
                                   [&](const std::string& s) { return name->string().find(s) != std::string::npos; }))
            continue;
        auto info = XKServerInfo::create();
        info->serverName = name->string();
        info->ipAddress = ip->string();
        // The state must be exactly "running"; a missing state counts as unreachable.
        info->isReachable = text(entry.find("state")) == "running";
        if (const platform::Value* deploy = entry.find("last_deploy"); deploy && deploy->isDictionary() && deploy->size() > 0) {
            // Shortens the commit to six characters, so "a1b2c3d4e5" becomes "a1b2c3". A shorter
            // text is kept whole, and an empty one is fine because the start position is zero.
            info->gitCommit = text(deploy->find("git_commit")).substr(0, 6);
            info->gitBranch = text(deploy->find("git_branch"));
            info->setMessage(text(deploy->find("message")));
            info->owner = text(deploy->find("owner"));
            info->dataset = text(deploy->find("dataset"));
            // A missing date is passed on as an empty value, so the setter is called either way.
            info->setDataValidDatetime(deploy->find("data_valid_datetime") ? *deploy->find("data_valid_datetime") : platform::Value());
            info->setDeployDatetime(deploy->find("deploy_datetime") ? *deploy->find("deploy_datetime") : platform::Value());
        }
        serversArray.push_back(std::move(info));
    }
    // Newest deploy first, entries without a readable date last. Deploys of 2 March, no date and 5
    // March come out as 5 March, 2 March, no date. Two undated entries compare as equal, and the
    // stable sort keeps them in list order.
    std::stable_sort(serversArray.begin(), serversArray.end(), [](const XKServerInfoPtr& a, const XKServerInfoPtr& b) {
        auto da = gsp::parseDateFromSQLDateString(a->deployDatetime()), db = gsp::parseDateFromSQLDateString(b->deployDatetime());
        if (da && db) return *da > *db;
        return da.has_value() && !db.has_value();
    });
    const auto& config = XKServerConfig::sharedInstance();
    // Added after the sort and past the ignore list, so the fixed servers stay at the end in this
    // order and cannot be filtered out. An address that is not configured becomes empty text.
    addTestServerWithServerName("production", config.productionServerURL().value_or(""));
    addTestServerWithServerName("localhost", config.localhostURL().value_or(""));
    addTestServerWithServerName("beta", config.betaServerURL().value_or(""));
    return true;
}

void XKServerSelectorViewController::addTestServerWithServerName(const std::string& name, const std::string& url) {
    auto info = XKServerInfo::create();
    info->serverName = name;
    info->ipAddress = url;
    serversArray.push_back(std::move(info));
}

// Built from the saved address at each call and not kept in serversArray, so the row, the dialog
// and a saved default see the latest address. The address doubles as the message, which makes it
// visible in the cell.
XKServerInfoPtr XKServerSelectorViewController::customServerInfo() const {
    auto info = XKServerInfo::create();
    info->serverName = GSPModel::kCustomServerName;
    info->ipAddress = platform::UserDefaults::standard().stringForKey(kCustomAddressKey);
    info->setMessage(info->ipAddress);
    return info;
}

void XKServerSelectorViewController::setCustomServerAddress(const std::string& address) {
    auto& d = platform::UserDefaults::standard();
    d.setString(kCustomAddressKey, address);
    d.synchronize();
}

void XKServerSelectorViewController::didLoadList() {
    if (!isViewLoaded()) {
        // Without a view there is no table to reload and nowhere to put a dialog; viewDidLoad
        // calls this again when the flag is set.
        listPending_ = true;
        return;
    }
    listPending_ = false;
    table_->reloadData();
    if (refreshControl) refreshControl->endRefreshing();
    // Cleared first, so a default server that has left the list does not start from an earlier
    // result.
    defaultServerInfo.reset();
    if (defaultServerName) {
        // The custom server is not in the array, so a search would miss it; it is rebuilt from the
        // saved address.
        if (*defaultServerName == GSPModel::kCustomServerName) {
            defaultServerInfo = customServerInfo();
        } else {
            for (const auto& s : serversArray)
                if (s->serverName == *defaultServerName) {
                    // The first match wins. Since the fixed servers come last, a downloaded server
                    // with the same name is taken before them.
                    defaultServerInfo = s;
                    break;
                }
        }
    }
    // Also after a pull-to-refresh.
    if (defaultServerInfo) createConfirmationDialogWithItem(defaultServerInfo, GSPConfirmationDialog::kLayoutCountdown);
}

void XKServerSelectorViewController::refreshServerTable() { downloadServerListWithGameKey(gameKey); }

// --- dialog ---

std::shared_ptr<XKServerSelectorConfirmationDialog> XKServerSelectorViewController::confirmationDialog() const {
    // The destructor calls this too, possibly before a view was loaded; the check avoids asking
    // for one.
    if (!isViewLoaded()) return nullptr;
    for (const auto& v : const_cast<XKServerSelectorViewController*>(this)->view()->subviews())
        if (v->tag() == XKServerSelectorConfirmationDialog::kTag)
            if (auto d = std::dynamic_pointer_cast<XKServerSelectorConfirmationDialog>(v)) return d;
    return nullptr;
}

XKServerInfoPtr XKServerSelectorViewController::getCurrentSelectedServerInfo() const {
    auto dialog = confirmationDialog();
    return dialog ? dialog->kitServerInfo() : nullptr;
}

void XKServerSelectorViewController::createConfirmationDialogWithItem(const XKServerInfoPtr& info, int layout) {
    if (!info) return;
    // One dialog at a time: the lookup returns the first tagged subview, so an older dialog left
    // in place would be the one confirmed.
    removeConfirmationDialog();
    auto dialog = XKServerSelectorConfirmationDialog::create();
    // This pointer shares ownership with the controller but points to its protocol base. The
    // dialog holds it weakly, so it does not keep the controller alive.
    dialog->setSelectorDelegate(std::shared_ptr<XKServerSelectorConfirmationDialogProtocol>(
        sharedAs<XKServerSelectorViewController>(), static_cast<XKServerSelectorConfirmationDialogProtocol*>(this)));
    // Placed in the view before it is configured, because configuring may start the countdown and
    // the confirmation looks for the dialog among the subviews.
    view()->addSubview(dialog);
    dialog->configureWithKitServer(info, layout);
    if (auto sw = dialog->defaultSwitch()) {
        sw->addTarget(shared_from_this(), "updateDefaultServer:", pui::kControlEventValueChanged);
        sw->setOn(defaultServerName && *defaultServerName == info->serverName);
    }
    // Comes last, as removing an earlier dialog sets the title back to the list's.
    setTitleMessage("Server detail");
}

void XKServerSelectorViewController::removeConfirmationDialog() {
    auto dialog = confirmationDialog();
    if (!dialog) return;
    // Stopped explicitly, so the countdown cannot confirm a server whose dialog has been taken
    // away.
    dialog->stopTimer();
    dialog->removeFromSuperview();
    setTitleMessage("Select a server");
}

// Acts as soon as the switch changes, without waiting for OK. Field and saved setting change
// together, so the next dialog and the next run agree. Turning the switch off clears the default
// whichever server it named.
void XKServerSelectorViewController::updateDefaultServer() {
    auto dialog = confirmationDialog();
    if (!dialog || !dialog->kitServerInfo()) return;
    auto sw = dialog->defaultSwitch();
    if (sw && sw->isOn()) {
        defaultServerName = dialog->kitServerInfo()->serverName;
        saveSelectionWithServerName(*defaultServerName);
    } else {
        defaultServerName.reset();
        removeSavedServer();
    }
}

std::string XKServerSelectorViewController::addressForServer(const XKServerInfo& server) {
    // Decided by name alone, before the tag is looked at, so a custom tag does not alter the fixed
    // addresses.
    if (isFixedTestServer(server.serverName)) return server.ipAddress;
    const auto& tag = XKServerConfig::sharedInstance().customServerTag();
    // A configured tag takes precedence over the server's own name when the address is built; an
    // empty tag counts as none. The custom server goes this way too, with the typed text as its IP
    // address.
    if (tag && !tag->empty()) return GSPModel::generateQAserverURLWithIP(server.ipAddress, *tag);
    return GSPModel::generateQAserverURLWithIPServerName(server.ipAddress, server.serverName);
}

void XKServerSelectorViewController::didServerSelectorConfirm(const std::optional<std::string>& serverName) {
    auto keep = shared_from_this();
    // Must be read before the dialog is removed, since the selected server is found through the
    // open dialog. With no dialog there is nothing to confirm.
    auto info = getCurrentSelectedServerInfo();
    if (!info) return;
    if (serverName) saveSelectionWithServerName(*serverName);
    const std::string address = addressForServer(*info);
    removeConfirmationDialog();
    selectAddress(address);
}

void XKServerSelectorViewController::selectAddress(const std::string& address) {
    // The first address wins. The flag is set before the callback, so a late download result or a
    // second confirmation cannot run onSelect again.
    if (selected_) return;
    selected_ = true;
    // Updated before onSelect, so the callback already sees the chosen server.
    XKServerConfig::sharedInstance().updateBaseServerURL(address);
    platform::logInfo("server selector: base server address %s", address.c_str());
    // The callback may release the picker; this reference keeps the controller, and the function
    // being run, alive until it returns.
    auto keep = shared_from_this();
    if (onSelect) onSelect();
}

// --- custom address and table ---

void XKServerSelectorViewController::alertViewClickedButtonAtIndex(pui::AlertView& alert, int buttonIndex) {
    if (&alert != customAlert_.get()) return;
    // The alert is still used below after the member is cleared, so this copy holds it until the
    // method ends.
    auto keep = customAlert_;
    customAlert_.reset();
    if (buttonIndex == alert.cancelButtonIndex()) return;
    auto field = alert.textFieldAtIndex(0);
    // Saved before the dialog opens, because customServerInfo reads the address back from the
    // defaults. Cancel returned earlier, leaving the previous address as it was.
    setCustomServerAddress(field ? field->text() : std::string());
    createConfirmationDialogWithItem(customServerInfo(), GSPConfirmationDialog::kLayoutDetails);
}

XKServerInfoPtr XKServerSelectorViewController::serverAtRow(int row) const {
    if (row < 0) return nullptr;
    if (static_cast<std::size_t>(row) < serversArray.size()) return serversArray[static_cast<std::size_t>(row)];
    // The row just past the array is the custom server: with five servers, rows 0 to 4 come from
    // the array, row 5 is custom and row 6 gives null.
    return static_cast<std::size_t>(row) == serversArray.size() ? customServerInfo() : nullptr;
}

std::shared_ptr<pui::TableViewCell> XKServerSelectorViewController::cellForRow(pui::TableView& table, pui::IndexPath path) {
    // The cast turns a missing cell, or one of another class, into null, and a new one is then
    // made.
    auto cell = std::dynamic_pointer_cast<XKServerSelectorTableCell>(table.dequeueReusableCell(GSPTableCell::kReuseIdentifier));
    if (!cell) cell = XKServerSelectorTableCell::create();
    cell->setKitServerInfo(serverAtRow(path.row()));
    return cell;
}

void XKServerSelectorViewController::didSelectRow(pui::TableView& table, pui::IndexPath path) {
    table.deselectRow(path, true);
    auto info = serverAtRow(path.row());
    if (!info) return;
    if (info->serverName == GSPModel::kCustomServerName) {
        // Kept as a member so that the click handler can recognise this alert and the destructor
        // can detach it. The dialog opens later, from that handler, once an address has been
        // entered.
        customAlert_ = pui::AlertView::create("Input IP address", "", std::weak_ptr<platform::Object>(shared_from_this()), "Cancel", {"Ok"});
        customAlert_->setAlertViewStyle(pui::AlertViewStyle::PlainTextInput);
        customAlert_->show();
        return;
    }
    createConfirmationDialogWithItem(info, GSPConfirmationDialog::kLayoutDetails);
}
