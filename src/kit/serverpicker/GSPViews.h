#pragma once
// The server pickers' views: the table cell of one server and the confirmation dialog with its
// two layouts (details, and the countdown that starts a saved default by itself).
#include <memory>
#include <string>

#include "kit/serverpicker/GSPServerInfo.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKTextField.h"
#include "platform/MainLoop.h"
#include "platform/ui/Switch.h"

namespace gsp {
// #34DD00 for a reachable server (or valid data), #FF5353 otherwise.
platform::Color statusColor(bool good);
// The texts the cell and the dialog share.
std::string detailText(const std::string& owner, const std::string& branch, const std::string& commit, const std::string& dataset,
                       const std::string& deployed);
// The message at full opacity, or "No message" at half opacity.
void showMessage(XKLabel* label, const std::string& message);
}  // namespace gsp

class GSPConfirmationDialogProtocol {
public:
    virtual ~GSPConfirmationDialogProtocol() = default;
    virtual void didGSPCancel() = 0;
    virtual void didGSPConfirmServer(const std::string& serverName) = 0;
};

class GSPTableCell : public XKTableViewCell {
    PLATFORM_CLASS(GSPTableCell)
public:
    static constexpr const char* kReuseIdentifier = "ServerCell";
    static std::shared_ptr<GSPTableCell> create();
    GSPTableCell() : XKTableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {}

    std::shared_ptr<XKLabel> serverNameLabel, serverDataValidDatetimeLabel, gitBranchLabel, gitCommitLabel, messageLabel;
    // Adds a configured label to the cell's content.
    void adopt(const std::shared_ptr<XKLabel>& label);

    const GSPServerInfoPtr& serverInfo() const { return serverInfo_; }
    void setServerInfo(GSPServerInfoPtr info);
    // The kit selector's cell shows its typed server, the data-valid time as text.
    void setKitServerInfo(const XKServerInfoPtr& info);

private:
    void show(const std::string& name, bool reachable, const std::string& branch, const std::string& commit,
              const std::string& time, const platform::Color& timeColor, const std::string& message);
    GSPServerInfoPtr serverInfo_;
};

// The dialog. Its timer and its delegate never keep it or the picker alive: the countdown stops
// when the dialog leaves the screen or dies, and the delegate is held weakly.
class GSPConfirmationDialog : public XKView {
    PLATFORM_CLASS(GSPConfirmationDialog)
public:
    enum Layout { kLayoutDetails = 0, kLayoutCountdown = 1 };
    static constexpr float kCountdownSeconds = 3.0f;
    static constexpr double kTick = 0.01;

    static std::shared_ptr<GSPConfirmationDialog> create() { return make<GSPConfirmationDialog>(); }
    explicit GSPConfirmationDialog(const Rect& frame = {});
    ~GSPConfirmationDialog() override;

    std::shared_ptr<XKLabel> serverNameLabel, dataValidDatetimeLabel, messageLabel, serverDetailLabel, countdownLabel, defaultTextRun;
    std::shared_ptr<XKView> setAsDefaultView, countdownBar, buttonsGroup;
    std::shared_ptr<XKWrapperView> defaultSwitchWrapper;
    std::shared_ptr<XKButton> cancelButton, confirmButton;
    // Puts a configured part in its parent (the dialog, or the default row, or the button group).
    void adopt(const std::shared_ptr<platform::ui::View>& part, XKView* parent = nullptr);
    void adoptButton(const std::shared_ptr<XKButton>& button);
    // The switch inside the wrapper (made when the configuration gave none).
    std::shared_ptr<platform::ui::Switch> defaultSwitch() const;

    void setDelegate(std::weak_ptr<GSPConfirmationDialogProtocol> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<GSPConfirmationDialogProtocol> delegate() const { return delegate_.lock(); }

    const GSPServerInfoPtr& serverInfo() const { return serverInfo_; }
    int layout() const { return layout_; }
    float currentCountdown() const { return currentCountdown_; }
    bool isCountingDown() const { return timer_.isActive(); }

    void configureWithItem(const GSPServerInfoPtr& info, int layout);
    // The kit selector's dialog: the same layouts and countdown over its typed server.
    void configureWithKitItem(const XKServerInfoPtr& info, int layout);
    void updateDefaultSwitch(bool on);
    void updateCounter();
    void didTapOKButton();
    void didTapCancelButton();
    void stopTimer() { timer_.cancel(); }

    void layoutSubviews() override;
    void didMoveToSuperview() override;

protected:
    virtual void confirm();
    virtual void cancel();
    void startLayout(int layout);
    std::string confirmedName_;

private:
    std::weak_ptr<GSPConfirmationDialogProtocol> delegate_;
    GSPServerInfoPtr serverInfo_;
    int layout_ = kLayoutDetails;
    float currentCountdown_ = kCountdownSeconds;
    platform::TimerHandle timer_;
};

// The content-server variant adds a text field for the content server's address.
class GSPConfirmationDialogWithCDN : public GSPConfirmationDialog {
    PLATFORM_CLASS(GSPConfirmationDialogWithCDN)
public:
    static std::shared_ptr<GSPConfirmationDialogWithCDN> create() { return make<GSPConfirmationDialogWithCDN>(); }
    using GSPConfirmationDialog::GSPConfirmationDialog;
    std::shared_ptr<XKTextField> cdnTextField;
    void setCDNTextField(std::shared_ptr<XKTextField> field);
};
