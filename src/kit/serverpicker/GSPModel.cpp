/*
 * Holds the data behind a server picker: the downloaded QA servers, the fixed test servers and the
 * remembered choice. initWithGameKey restores saved settings, downloadServerList starts a
 * transfer, and didFinishDownload checks the answer, fills the lists and posts a notification for
 * success, failure or emergency-off. The row methods then serve the lists to a table, and
 * serverAddressForServer turns a chosen entry into a URL. Loading a list also empties the test
 * servers, so addFixedTestServers has to be called after it. The CDN variant adds a separately
 * stored content-server address.
 */
#include "kit/serverpicker/GSPModel.h"

#include <algorithm>

#include "kit/JSONValue.h"
#include "kit/XKServerConfig.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/StringUtils.h"
#include "platform/UserDefaults.h"

PLATFORM_CLASS_IMPL(GSPModel, platform::Object)
PLATFORM_CLASS_IMPL(GSPModelWithCDN, GSPModel)

namespace {
std::string lowercased(std::string s) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

std::shared_ptr<GSPModel> GSPModel::initWithGameKey(const std::string& gameKey) {
    auto model = std::make_shared<GSPModel>();
    model->gameKey = gameKey;
    auto& defaults = platform::UserDefaults::standard();
    // Without a saved string the name stays unset, which getDefaultServer answers with null.
    if (auto saved = defaults.objectForKey(kDefaultServerKey); saved && saved->isString()) model->defaultServerName = saved->string();
    model->customIPAddress = defaults.stringForKey(kCustomAddressKey);
    model->customServerTag = XKServerConfig::sharedInstance().customServerTag();
    return model;
}

GSPModel::~GSPModel() {
    // A transfer still running has nobody left to report to.
    if (task_) task_->cancel();
}

std::optional<std::string> GSPModel::serverListURL(const std::string& gameKey) {
    // A launch option takes precedence over the address in the bundle.
    std::string base = platform::LaunchOptions::current().serverListURL;
    if (base.empty()) {
        auto text = platform::Bundle::main().contentsOfResource("server_selector_url", "txt");
        if (!text) return std::nullopt;
        // A line break at the end of the text file would otherwise land in the middle of the URL.
        base = std::string(platform::trimWhitespace(*text));
    }
    // Base "B" and key "Demo" give "B/servers/demo/.json".
    return base + "/servers/" + lowercased(gameKey) + "/.json";
}

void GSPModel::downloadServerList() {
    receivedData.clear();
    // An earlier transfer is cancelled so that its answer does not compete with the new one.
    if (task_) task_->cancel();
    task_.reset();
    // Callbacks hold the model weakly, so a pending transfer does not keep it alive after the
    // picker is closed.
    std::weak_ptr<GSPModel> weak = sharedAs<GSPModel>();
    auto loop = platform::MainLoop::mainShared();
    auto url = serverListURL(gameKey);
    if (!url || !platform::Reachability::shared()->isReachable()) {
        // Reported from the loop, as a transfer's outcome would be.
        const bool offline = url.has_value();
        loop->post([weak, offline] {
            auto self = weak.lock();
            if (!self) return;
            if (offline)
                self->postFailure("Download server list failed: the device is not connected to the Internet", kNotConnectedCode);
            else
                self->postFailure("Download server list failed: the bundle has no server_selector_url.txt", 0);
        });
        return;
    }
    platform::HttpRequest request;
    request.url = *url;
    request.timeout = kTimeout;
    // Kept so that the next download or the destructor can cancel it.
    task_ = platform::HttpClient::shared().send(
        std::move(request),
        [weak](platform::HttpResult result) {
            if (auto self = weak.lock()) self->didFinishDownload(std::move(result));
        },
        loop);
}

// Logs the failure and posts it with its message and code; failures without a transfer error of
// their own use code 0.
void GSPModel::postFailure(const std::string& message, std::int64_t code) {
    platform::logInfo("server picker: %s (code %lld)", message.c_str(), static_cast<long long>(code));
    platform::NotificationCenter::defaultCenter().post(kLoadFailedNotification, shared_from_this(),
                                                       platform::Dictionary{{"message", platform::Value(message)},
                                                                            {"code", platform::Value(static_cast<long long>(code))}});
}

void GSPModel::didFinishDownload(platform::HttpResult result) {
    // An observer may release the last other reference while handling a notification; this one
    // keeps the model alive to the end of the method.
    auto keep = shared_from_this();
    if (!result.ok()) {
        const platform::Error& error = *result.error;
        postFailure("Download server list failed: " + error.localizedDescription(), error.code);
        return;
    }
    receivedData = std::move(result.response->body);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Tested before parsing, as the keyword is a reply of its own and not a server list. The whole
    // body must match exactly.
    if (receivedData == kEmergencyOffKeyword) {
        platform::logInfo("server picker: the list service answered the emergency-off keyword");
        center.post(kEmergencyOffNotification, keep);
        return;
    }
    if (receivedData.empty()) {
        postFailure("Received empty data", 0);
        return;
    }
    auto parsed = JSONValue(receivedData);
    // A document that is not a list is refused like one that does not parse.
    if (!parsed || !loadServerListWithJsonObject(*parsed)) {
        postFailure("Failed to parse downloaded data to json", 0);
        return;
    }
    center.post(kLoadSucceededNotification, keep);
}

bool GSPModel::loadServerListWithJsonObject(const platform::Value& list) {
    // Both lists are emptied before the type test, so a refused document leaves no old servers
    // behind.
    qaServersArray.clear();
    testServersArray.clear();
    if (!list.isArray()) return false;
    for (const platform::Value& entry : list.array()) {
        auto info = GSPServerInfo::initWithJsonObject(entry);
        // Entries that give no server info and names on the ignore list are skipped without
        // failing the load.
        if (!info || ignoreServersSet.count(info->name())) continue;
        qaServersArray.push_back(std::move(info));
    }
    // Newest deployment first; entries without a readable deployment time last.
    std::stable_sort(qaServersArray.begin(), qaServersArray.end(), [](const GSPServerInfoPtr& a, const GSPServerInfoPtr& b) {
        // Two entries without a date count as equal, and the stable sort keeps them in their
        // received order. Undated A, Monday's B and Tuesday's C come out as C, B, A.
        auto da = gsp::parseDateFromSQLDateString(a->field(GSPServerInfo::kDeployDatetime));
        auto db = gsp::parseDateFromSQLDateString(b->field(GSPServerInfo::kDeployDatetime));
        if (da && db) return *da > *db;
        return da.has_value() && !db.has_value();
    });
    return true;
}

void GSPModel::addTestServerWithServerName(const std::string& name, const std::string& url) {
    testServersArray.push_back(GSPServerInfo::initWithDictionary(
        platform::Dictionary{{GSPServerInfo::kName, platform::Value(name)}, {GSPServerInfo::kIPAddress, platform::Value(url)}}));
}

void GSPModel::addFixedTestServers() {
    // The order here is the row order in the table. Each call appends four entries without looking
    // for earlier ones. The custom entry gets its address when it is read, from
    // createCustomServerInfo.
    const auto& config = XKServerConfig::sharedInstance();
    addTestServerWithServerName("production", config.productionServerURL().value_or(""));
    addTestServerWithServerName("beta", config.betaServerURL().value_or(""));
    addTestServerWithServerName("localhost", config.localhostURL().value_or(""));
    addTestServerWithServerName(kCustomServerName, "");
}

GSPServerInfoPtr GSPModel::getDefaultServer() const {
    if (!defaultServerName) return nullptr;
    // The custom server is built from the saved address, so it is available before any list has
    // been loaded.
    if (*defaultServerName == kCustomServerName) return createCustomServerInfo();
    // QA servers are searched first and win when a test server has the same name. A saved name in
    // neither list gives null, for instance before the download is done.
    for (const auto* list : {&qaServersArray, &testServersArray})
        for (const auto& info : *list)
            if (info->name() == *defaultServerName) return info;
    return nullptr;
}

bool GSPModel::isQAserver(const std::string& name) const {
    return std::any_of(qaServersArray.begin(), qaServersArray.end(), [&](const GSPServerInfoPtr& i) { return i->name() == name; });
}

void GSPModel::setDefaultServerName(const std::string& name) {
    // The copy in memory and the stored setting are changed together, so the choice holds now and
    // after a restart.
    defaultServerName = name;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(kDefaultServerKey, name);
    defaults.synchronize();
}

void GSPModel::removeDefaultServer() {
    defaultServerName.reset();
    auto& defaults = platform::UserDefaults::standard();
    defaults.removeObject(kDefaultServerKey);
    defaults.synchronize();
}

void GSPModel::setCustomIPAddress(const std::string& typed) {
    customIPAddress = "http://" + typed + "/";
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(kCustomAddressKey, customIPAddress);
    defaults.synchronize();
}

GSPServerInfoPtr GSPModel::createCustomServerInfo() const {
    // Built anew on each call so that it carries the address typed last; the address doubles as
    // the message.
    return GSPServerInfo::initWithDictionary(platform::Dictionary{{GSPServerInfo::kName, platform::Value(kCustomServerName)},
                                                                  {GSPServerInfo::kIPAddress, platform::Value(customIPAddress)},
                                                                  {GSPServerInfo::kMessage, platform::Value(customIPAddress)}});
}

int GSPModel::getRowsCountForSection(int section) const {
    // Section value 1 is the test list and other values fall to the QA list; getServerInfoByIndex
    // must choose the same way or rows and counts would disagree.
    return static_cast<int>(getGSPTableSectionFromInteger(section) == 1 ? testServersArray.size() : qaServersArray.size());
}

GSPServerInfoPtr GSPModel::getServerInfoByIndex(int row, int section) const {
    // A reference, not a copy: the comparison of addresses below depends on it to tell which list
    // was chosen.
    const auto& list = getGSPTableSectionFromInteger(section) == 1 ? testServersArray : qaServersArray;
    // A row outside the list, such as one asked for after a reload has shortened it, gives null.
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return nullptr;
    const auto& info = list[static_cast<std::size_t>(row)];
    // The stored custom entry is only a placeholder, so a fresh one with the current address is
    // returned in its place.
    if (&list == &testServersArray && info->name() == kCustomServerName) return createCustomServerInfo();
    return info;
}

std::string GSPModel::getSectionNameByIndex(int section) { return section == 1 ? "Testing Servers" : "QA Servers"; }

std::string GSPModel::generateQAserverURLWithIP(const std::string& ip, const std::string& tag) { return "http://" + ip + "/" + tag + "/"; }

std::string GSPModel::generateQAserverURLWithIPServerName(const std::string& ip, const std::string& name) {
    // The tag is the part between the first two dashes. In "qa-rel12-east" they are at 2 and 8, so
    // five characters from position 3 give "rel12".
    const auto first = name.find('-');
    const auto second = first == std::string::npos ? std::string::npos : name.find('-', first + 1);
    if (second == std::string::npos) {
        platform::logWarning("server picker: QA server \"%s\" has no tag between two \"-\" and no custom_server_tag is set; using http://%s/",
                             name.c_str(), ip.c_str());
        // With fewer than two dashes there is no tag, and the URL stops at the host.
        return "http://" + ip + "/";
    }
    return generateQAserverURLWithIP(ip, name.substr(first + 1, second - first - 1));
}

std::string GSPModel::serverAddressForServer(const GSPServerInfo& server) const {
    const std::string name = server.name();
    // Servers outside the QA list already store a complete address, which is returned as it is. A
    // QA entry's address is used as a host that still needs a scheme and a tag.
    if (!isQAserver(name)) return server.field(GSPServerInfo::kIPAddress);
    const std::string ip = server.field(GSPServerInfo::kIPAddress);
    // A configured tag overrides the one in the server's name, for QA servers alone.
    if (customServerTag) return generateQAserverURLWithIP(ip, *customServerTag);
    return generateQAserverURLWithIPServerName(ip, name);
}

// --- content-server variant ---

std::shared_ptr<GSPModelWithCDN> GSPModelWithCDN::initWithGameKey(const std::string& gameKey) {
    auto model = std::make_shared<GSPModelWithCDN>();
    // The base factory creates a plain GSPModel, so its settings are copied into the derived
    // object. A field newly set there must be copied here as well.
    auto plain = GSPModel::initWithGameKey(gameKey);
    model->gameKey = plain->gameKey;
    model->defaultServerName = plain->defaultServerName;
    model->customIPAddress = plain->customIPAddress;
    model->customServerTag = plain->customServerTag;
    return model;
}

std::string GSPModelWithCDN::cdnAddress() const { return platform::UserDefaults::standard().stringForKey(kCDNAddressKey); }

void GSPModelWithCDN::setCDNAddress(const std::optional<std::string>& address) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(kCDNAddressKey, address.value_or(""));
    // Nothing is cached in the model; cdnAddress reads the stored setting on each call.
    defaults.synchronize();
}

std::optional<std::string> GSPModelWithCDN::cdnBaseURL(const std::string& address) {
    if (address.empty()) return std::nullopt;
    const std::string withScheme = address.find("http://") == std::string::npos ? "http://" + address : address;
    return withScheme + "/";
}
