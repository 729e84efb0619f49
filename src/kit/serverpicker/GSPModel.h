#pragma once
// The developer server picker's model: downloads the list of deployed QA servers of the game from
// the server-list service, adds the fixed test servers, and keeps the saved default server and the
// typed custom address. Download outcomes are posted as notifications with the model as sender.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/serverpicker/GSPServerInfo.h"
#include "platform/HttpClient.h"
#include "platform/Object.h"

class GSPModel : public platform::Object {
    PLATFORM_CLASS(GSPModel)
public:
    static constexpr const char* kEmergencyOffNotification = "GSP_NOTIFICATION_EMERGENCY_OFF";
    static constexpr const char* kLoadSucceededNotification = "GSP_NOTIFICATION_SERVER_LIST_LOAD_SUCCEEDED";
    // User info {"message": text, "code": integer}.
    static constexpr const char* kLoadFailedNotification = "GSP_NOTIFICATION_SERVER_LIST_LOAD_FAILED";
    static constexpr const char* kDefaultServerKey = "XK_SERVER_SELECTOR_KEY";
    static constexpr const char* kCustomAddressKey = "GSP_CUSTOM_SERVER_ADDRESS_USER_DEFAULT_KEY";
    // The code of a download while the device has no network.
    static constexpr std::int64_t kNotConnectedCode = -1009;
    static constexpr double kTimeout = 5;
    static constexpr const char* kEmergencyOffKeyword = "secret";
    static constexpr const char* kCustomServerName = "custom";

    static std::shared_ptr<GSPModel> initWithGameKey(const std::string& gameKey);
    GSPModel() = default;
    ~GSPModel() override;

    std::string gameKey;
    std::set<std::string> ignoreServersSet;
    std::optional<std::string> defaultServerName;
    std::string customIPAddress;
    // The server settings' path tag of QA addresses, in place of the tag in a server's name.
    std::optional<std::string> customServerTag;
    std::string receivedData;
    std::vector<GSPServerInfoPtr> qaServersArray;    // section 0
    std::vector<GSPServerInfoPtr> testServersArray;  // section 1

    // The list service's address of this game: the --server-list flag's, else the bundle's
    // "server_selector_url.txt"; none when neither is there.
    static std::optional<std::string> serverListURL(const std::string& gameKey);

    // Starts a download (dropping one under way); the outcome is posted.
    void downloadServerList();
    bool isDownloading() const { return task_ && !task_->isFinished(); }
    // The QA list from a reply; false (lists left empty) when the reply is not a list.
    bool loadServerListWithJsonObject(const platform::Value& list);
    // Appends production, beta, localhost and custom to the test list.
    void addFixedTestServers();
    void addTestServerWithServerName(const std::string& name, const std::string& url);

    // The saved default among the current servers (the custom server for "custom"), or null.
    GSPServerInfoPtr getDefaultServer() const;
    bool isQAserver(const std::string& name) const;
    void setDefaultServerName(const std::string& name);
    void removeDefaultServer();
    // Stores the typed text as "http://<text>/".
    void setCustomIPAddress(const std::string& typed);
    GSPServerInfoPtr createCustomServerInfo() const;

    int getRowsCountForSection(int section) const;
    // The custom row always gives the current custom server.
    GSPServerInfoPtr getServerInfoByIndex(int row, int section) const;
    static std::string getSectionNameByIndex(int section);
    static int getGSPTableSectionFromInteger(int section) { return section == 1 ? 1 : 0; }

    // "http://<ip>/<tag>/".
    static std::string generateQAserverURLWithIP(const std::string& ip, const std::string& tag);
    // The tag is the name's text between its first and second "-"; a name without two "-" gives
    // "http://<ip>/" and a log line.
    static std::string generateQAserverURLWithIPServerName(const std::string& ip, const std::string& name);
    // The base server address a confirmation of `server` stores.
    std::string serverAddressForServer(const GSPServerInfo& server) const;

protected:
    void postFailure(const std::string& message, std::int64_t code);
    void didFinishDownload(platform::HttpResult result);

private:
    std::optional<platform::HttpTask> task_;
};

// The content-server variant keeps a custom content-server address as well.
class GSPModelWithCDN : public GSPModel {
    PLATFORM_CLASS(GSPModelWithCDN)
public:
    static constexpr const char* kCDNAddressKey = "CDN_USER_DEFAULT_KEY";
    static std::shared_ptr<GSPModelWithCDN> initWithGameKey(const std::string& gameKey);
    std::string cdnAddress() const;
    // Null stores "".
    void setCDNAddress(const std::optional<std::string>& address);
    // "http://" put in front unless present, then "/" appended; none for an empty address.
    static std::optional<std::string> cdnBaseURL(const std::string& address);
};
