#pragma once
// The developer server picker's screen: the list of deployed QA servers and fixed test servers,
// the confirmation dialog, pull-to-refresh, and the saved default that starts by itself. The
// chosen address becomes the base server address, then the completion runs once.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/serverpicker/GSPModel.h"
#include "kit/serverpicker/GSPScreen.h"
#include "kit/serverpicker/GSPViews.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"

namespace platform::ui {
class Window;
}

// The pickers' root: the navigation bar hidden, landscape only.
class GSPRootViewController : public platform::ui::NavigationController {
    PLATFORM_CLASS(GSPRootViewController)
public:
    static std::shared_ptr<GSPRootViewController> create();
    unsigned supportedInterfaceOrientations() const override { return (1u << 3) | (1u << 4); }
};

class GSPViewController : public XKViewController,
                          public platform::ui::TableViewDataSource,
                          public platform::ui::TableViewDelegate,
                          public GSPConfirmationDialogProtocol,
                          public platform::ui::AlertViewDelegate {
    PLATFORM_CLASS(GSPViewController)
public:
    using Callback = std::function<void()>;

    // Shows a root controller in the window with a new picker pushed; the caller keeps the root
    // for as long as the picker may show.
    static std::shared_ptr<GSPRootViewController> serverSelection(Callback onSelect, const std::string& gameKey,
                                                                  const std::shared_ptr<platform::ui::Window>& window);
    static std::shared_ptr<GSPViewController> initWithGameKey(const std::string& gameKey, Callback onSelect);
    GSPViewController() = default;
    ~GSPViewController() override;

    std::shared_ptr<GSPModel> model;
    std::shared_ptr<GSPConfirmationDialog> confirmDialog;
    std::shared_ptr<XKLabel> headerLabel, warningLabel;
    std::shared_ptr<XKWrapperView> tableWrapper;
    std::shared_ptr<platform::ui::RefreshControl> refreshControl;
    std::string titleMessage, warningMessage;
    bool downloadFailed = false;

    std::shared_ptr<platform::ui::TableView> tableView() const;
    bool hasSelected() const { return selected_; }

    // Download outcomes.
    void didServerListLoadSucceed();
    void didServerListLoadFailed(const std::string& message, std::int64_t code);
    void loadProductionServer();
    void didPullToRefresh();
    void didTriggerDefaultServerSwitch();
    // Opens the dialog of a server over the screen (closing one already open).
    void openDialog(const GSPServerInfoPtr& info, int layout);
    void closeDialog();
    void setTitleMessage(const std::string& title);

    // Dialog.
    void didGSPCancel() override;
    void didGSPConfirmServer(const std::string& serverName) override;
    // Custom address alert.
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

    // Table.
    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return gsp::kRowHeight; }
    std::optional<double> heightForHeaderInSection(platform::ui::TableView&, int) override { return 24; }
    std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

protected:
    virtual std::shared_ptr<GSPModel> createModelWithGameKey(const std::string& gameKey);
    virtual std::shared_ptr<GSPConfirmationDialog> makeDialog();
    // The address is stored; the variant stores its content server first.
    virtual void willConfirm() {}
    void finishWithAddress(const std::string& address);
    void viewDidLoad() override;
    void setUp(const std::string& gameKey, Callback onSelect);

private:
    Callback onSelect_;
    bool refreshing_ = false;
    bool selected_ = false;
    std::shared_ptr<platform::ui::TableView> table_;
    std::shared_ptr<platform::ui::AlertView> customAlert_;
};

// The content-server variant: its dialog takes a content-server address too.
class GSPViewControllerWithCDN : public GSPViewController {
    PLATFORM_CLASS(GSPViewControllerWithCDN)
public:
    static std::shared_ptr<GSPViewControllerWithCDN> initWithGameKey(const std::string& gameKey, Callback onSelect);

protected:
    std::shared_ptr<GSPModel> createModelWithGameKey(const std::string& gameKey) override;
    std::shared_ptr<GSPConfirmationDialog> makeDialog() override;
    void willConfirm() override;
};
