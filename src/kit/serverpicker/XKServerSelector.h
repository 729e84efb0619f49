#pragma once
// The kit's own, older server selector: one list of the deployed QA servers and the test servers
// with the custom server as its last row, a cached copy of the last good list for when the
// service cannot be reached, and the confirmation dialog and cell of the developer picker. The
// game opens the developer picker; this one is kept for the kit's other users.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/serverpicker/GSPScreen.h"
#include "kit/serverpicker/GSPServerInfo.h"
#include "kit/serverpicker/GSPViewController.h"
#include "kit/serverpicker/GSPViews.h"
#include "platform/HttpClient.h"
#include "platform/ui/AlertView.h"

class XKServerSelectorConfirmationDialogProtocol {
public:
    virtual ~XKServerSelectorConfirmationDialogProtocol() = default;
    virtual void didServerSelectorCancel() = 0;
    // The name only while the dialog's default switch is on.
    virtual void didServerSelectorConfirm(const std::optional<std::string>& serverName) = 0;
};

class XKServerSelectorConfirmationDialog : public GSPConfirmationDialog {
    PLATFORM_CLASS(XKServerSelectorConfirmationDialog)
public:
    static constexpr int kTag = 100;
    static std::shared_ptr<XKServerSelectorConfirmationDialog> create();
    using GSPConfirmationDialog::GSPConfirmationDialog;

    void setSelectorDelegate(std::weak_ptr<XKServerSelectorConfirmationDialogProtocol> d) { selectorDelegate_ = std::move(d); }
    const XKServerInfoPtr& kitServerInfo() const { return kitInfo_; }
    void configureWithKitServer(const XKServerInfoPtr& info, int layout);

protected:
    void confirm() override;
    void cancel() override;

private:
    std::weak_ptr<XKServerSelectorConfirmationDialogProtocol> selectorDelegate_;
    XKServerInfoPtr kitInfo_;
};

class XKServerSelectorTableCell : public GSPTableCell {
    PLATFORM_CLASS(XKServerSelectorTableCell)
public:
    static std::shared_ptr<XKServerSelectorTableCell> create();
    using GSPTableCell::GSPTableCell;
};

class XKServerSelectorRootViewController : public GSPRootViewController {
    PLATFORM_CLASS(XKServerSelectorRootViewController)
public:
    static std::shared_ptr<XKServerSelectorRootViewController> create();
};

class XKServerSelectorViewController : public XKViewController,
                                       public platform::ui::TableViewDataSource,
                                       public platform::ui::TableViewDelegate,
                                       public XKServerSelectorConfirmationDialogProtocol,
                                       public platform::ui::AlertViewDelegate {
    PLATFORM_CLASS(XKServerSelectorViewController)
public:
    using Callback = std::function<void()>;
    static constexpr const char* kCustomAddressKey = "XK_CUSTOM_SERVER_ADDRESS_KEY";
    static constexpr const char* kListFile = "server_list.json";

    // Shows a root controller in the window with the selector pushed; its download starts at once.
    static std::shared_ptr<XKServerSelectorRootViewController> serverSelectionForWindow(const std::shared_ptr<platform::ui::Window>& window,
                                                                                       Callback onSelect, const std::string& gameKey);
    XKServerSelectorViewController() = default;
    ~XKServerSelectorViewController() override;

    std::vector<XKServerInfoPtr> serversArray;
    std::optional<std::string> defaultServerName;
    XKServerInfoPtr defaultServerInfo;
    std::string gameKey, receivedData;
    bool hasDownloadSucceeded = false;
    Callback onSelect;
    std::shared_ptr<XKLabel> headerLabel, warningLabel;
    std::shared_ptr<XKWrapperView> tableWrapper;
    std::shared_ptr<platform::ui::RefreshControl> refreshControl;
    std::string titleMessage, warningMessage;
    platform::Size screenSize;
    bool hasSelected() const { return selected_; }
    std::shared_ptr<platform::ui::TableView> tableView() const { return table_; }

    void downloadServerListWithGameKey(const std::string& key);
    // The list from a parsed reply or file; false when it is not a list.
    bool loadServerListWithData(const platform::Value& list);
    void loadServerListDataFromFile();
    bool saveServerListDataToFile(const std::string& data);
    // Library/Documentation/server_list.json.
    static std::filesystem::path getServerListJsonFileFullPath();
    void addTestServerWithServerName(const std::string& name, const std::string& url);
    XKServerInfoPtr customServerInfo() const;
    // Stored as typed.
    void setCustomServerAddress(const std::string& address);
    void createConfirmationDialogWithItem(const XKServerInfoPtr& info, int layout);
    std::shared_ptr<XKServerSelectorConfirmationDialog> confirmationDialog() const;
    XKServerInfoPtr getCurrentSelectedServerInfo() const;
    void updateDefaultServer();
    void removeConfirmationDialog();
    void refreshServerTable();
    // The base server address a confirmation of `server` stores.
    static std::string addressForServer(const XKServerInfo& server);

    static std::optional<std::string> readSelectionSavedServerName();
    static void saveSelectionWithServerName(const std::string& name);
    static void removeSavedServer();

    void didServerSelectorCancel() override { removeConfirmationDialog(); }
    void didServerSelectorConfirm(const std::optional<std::string>& serverName) override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(serversArray.size()) + 1; }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return gsp::kRowHeight; }
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

protected:
    void viewDidLoad() override;

private:
    XKServerInfoPtr serverAtRow(int row) const;
    void setTitleMessage(const std::string& title);
    void setWarningMessage(const std::string& warning);
    // A list arrived (downloaded or read): shown, and the saved default opened with its countdown.
    void didLoadList();
    void selectAddress(const std::string& address);

    bool selected_ = false;
    bool listPending_ = false;
    std::optional<platform::HttpTask> task_;
    std::shared_ptr<platform::ui::TableView> table_;
    std::shared_ptr<platform::ui::AlertView> customAlert_;
};
