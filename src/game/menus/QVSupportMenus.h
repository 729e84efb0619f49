#pragma once
// Reaching support and seeing what is installed: the support dialog, in which the player
// describes a problem that then goes to the mail composer with a block of diagnostic lines, the
// composer that fills recipient, subject and body and builds that block, and the about box.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/XKDialog.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MailComposer.h"
#include "platform/ui/TextView.h"

class QVButton;
class QVTextView;
class XKImageView;
class XKLabel;

class RGEmailViewController : public platform::ui::MailComposeViewController {
    PLATFORM_CLASS(RGEmailViewController)
public:
    // The bundle's "QVSupportEmail".
    static constexpr const char* kSupportAddressKey = "QVSupportEmail";
    static std::shared_ptr<RGEmailViewController> create() { return platform::makeObject<RGEmailViewController>(); }

    // Fills and presents the composer when the device can send mail; otherwise does nothing.
    void showEmailView(const std::string& subject, const std::string& message, const std::string& toEmail,
                       const std::weak_ptr<platform::ui::MailComposeViewControllerDelegate>& delegate);
    // Landscape only (3 and 4).
    bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 3 || orientation == 4; }

    static std::string supportAddress();
    // Status 200 to 208: how many of the spending thresholds the amount reaches.
    static int spendingTier(double usdSpent);

    // The eleven diagnostic lines, each ending in a line feed.
    static std::vector<std::string> defaultEmailInfoArray();
    // The lines between two rules.
    static std::string emailStringFromArray(const std::vector<std::string>& lines);
    static std::string dashes();
    static std::string timeStampString();
    static std::string playerIdString();
    static std::string allianceIdString();
    static std::string deviceIdString();
    static std::string deviceString();
    static std::string statusString();
    static std::string clientString();
    static std::string clientVersionString();
    static std::string clientBuildString();
    static std::string gameDataVersionString();
    static std::string gameDataHashString();
};

class QVContactSupportDialog : public XKDialog,
                               public platform::ui::MailComposeViewControllerDelegate,
                               public platform::ui::TextViewDelegate,
                               public platform::ui::AlertViewDelegate {
    PLATFORM_CLASS(QVContactSupportDialog)
public:
    static constexpr std::size_t kMaxTextLength = 5000;  // UTF-16 code units
    static constexpr const char* kIssueReportSubject = "Korvane Issue Report";
    static constexpr const char* kSentMessage = "Our support team has been notified of the issue. Thank you!";

    static std::shared_ptr<QVContactSupportDialog> create() { return platform::makeObject<QVContactSupportDialog>(); }
    const platform::ClassInfo& viewClass() const override;

    void didTapSendButton();
    void didTapCancelButton();
    std::shared_ptr<QVContactSupportDialog> debugCloneDialog() const { return create(); }

    std::optional<bool> textViewShouldChangeText(platform::ui::TextView& view, platform::ui::TextRange range,
                                                 const std::string& replacement) override;
    void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& controller, platform::ui::MailComposeResult result,
                                        const std::optional<platform::Error>& error) override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

    const std::string& metadataString() const { return metadataString_; }
    void setMetadataString(std::string s) { metadataString_ = std::move(s); }
    const std::string& subject() const { return subject_; }
    void setSubject(std::string s) { subject_ = std::move(s); }
    const std::shared_ptr<RGEmailViewController>& emailViewController() const { return emailViewController_; }

    std::shared_ptr<QVTextView> textView;
    std::shared_ptr<XKImageView> chatInput;
    std::shared_ptr<QVButton> sendButton, cancelButton;

protected:
    void viewDidLoad() override;

private:
    std::string metadataString_, subject_;
    std::shared_ptr<RGEmailViewController> emailViewController_;
};

class QVAboutMenu : public XKDialog {
    PLATFORM_CLASS(QVAboutMenu)
public:
    static std::shared_ptr<QVAboutMenu> create() { return platform::makeObject<QVAboutMenu>(); }
    std::shared_ptr<QVAboutMenu> debugCloneDialog() const { return create(); }

    std::shared_ptr<XKLabel> clientVersionLabel, dataVersionLabel, buildLabel;

protected:
    void viewDidLoad() override;
};
